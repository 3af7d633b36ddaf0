// The desktop runner: its command line, its scripts, its message boxes, and whole headless runs
// of the hub against the development servers started in-process.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "data_lock.h"
#include "headless/scripted_chat.h"
#include "headless/spies.h"
#include "headless/test_engine.h"
#include "message_box.h"
#include "options.h"
#include "platform/chat_service.h"
#include "platform/prosody_server.h"
#include "platform/store.h"
#include "platform/xmpp_chat.h"
#include "runner.h"
#include "script.h"
#include "sdl/images.h"
#include "sdl_fixture.h"
#include "session.h"

namespace sdl_test {
namespace {

using runner::ParseOptions;
using runner::ScriptStep;

// Table-driven: an empty expected text means the command line must parse with no error at all,
// otherwise the message only has to contain that text. Both spellings, "--size 320x480" and
// "--size=720x1280", appear among the accepted rows, so the parser has to keep supporting the two.
TEST(RunnerOptionsTest, FlagsAndTheirErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // a part of the message; empty: accepted
  };
  // Some flags are judged together and not one by one: "--headless" alone is refused because it
  // needs "--screenshot", and "--unpaced" alone because it needs "--headless". For the size, 320
  // passes as a width while 50 is refused, so a well-formed number can still be out of range.
  const Case cases[] = {
      {{}, ""},
      {{"--size", "320x480", "--data", "/tmp/d", "--lang", "DE"}, ""},
      {{"--size=720x1280", "--headless", "--screenshot=shots", "--unpaced"}, ""},
      {{"--headless"}, "--headless needs --screenshot"},
      {{"--unpaced"}, "--unpaced is for --headless"},
      {{"--size", "540"}, "--size takes"},
      {{"--size", "50x960"}, "--size takes"},
      {{"--size", "540x-960"}, "--size takes"},
      {{"--quit-after", "-1"}, "--quit-after takes"},
      {{"--quit-after", "soon"}, "--quit-after takes"},
      {{"--lang", "english"}, "--lang takes"},
      {{"--config"}, "--config takes a value"},
      {{"--headless=yes", "--screenshot", "s"}, "--headless takes no value"},
      {{"--fullscreen"}, "unknown argument '--fullscreen'"},
      {{"--platform", "ios", "--editor"}, ""},
      {{"--platform=android", "--size", "720x1600"}, ""},
      {{"--platform", "windows"}, "--platform takes pc, ios or android"},
      {{"--platform"}, "--platform takes"},
      {{"--editor=1"}, "--editor takes no value"},
  };
  for (const Case& c : cases) {
    runner::ParsedOptions p = ParseOptions(c.args);
    // The joined arguments serve only as the failure text, to show which row broke.
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    if (c.error.empty()) {
      EXPECT_EQ(p.error, "") << joined;
    } else {
      EXPECT_NE(p.error.find(c.error), std::string::npos) << joined << "-> " << p.error;
    }
  }
  // The language is given as "DE" and must come back as "de": the parser lowers the case.
  runner::RunnerOptions o = ParseOptions({"--size", "320x480", "--lang", "DE"}).options;
  EXPECT_EQ(o.width, 320);
  EXPECT_EQ(o.height, 480);
  EXPECT_EQ(o.language, "de");
  runner::RunnerOptions d = ParseOptions({}).options;
  EXPECT_EQ(d.width, 540) << "portrait 540 x 960 by default";
  EXPECT_EQ(d.height, 960);
  EXPECT_FALSE(d.headless);
  EXPECT_TRUE(ParseOptions({"--help"}).help);
}

// Checks two results of one command line: the window size in the options, and the facts that
// FactsFor derives from them for the hub. The two differ for ios, where a 540 x 1170 window is
// reported as a 1170 x 540 screen.
TEST(RunnerOptionsTest, PlatformFlagGivesThatPlatformsFactsAndWindow) {
  struct Case {
    std::vector<std::string> args;
    const char* platform;
    const char* model;
    const char* store;
    int windowW, windowH;
    // Kept apart from windowW and windowH because the ios rows swap the two sides, while the pc
    // and android rows repeat them.
    int screenW, screenH;  // as the platform's engine reports it at start
    // Follows the window size: 49 at a width of 540 and 98 at 1080, twice the width giving twice
    // the inset. The pc and android rows have none.
    int bottomInset;
  };
  // An explicit size wins over the platform's default wherever it stands: with "--size 1080x2400"
  // before "--platform android" the window stays 1080 x 2400 and does not fall back to the phone's
  // 540 x 1200.
  const Case cases[] = {
      {{}, "pc", "PC", "win", 540, 960, 540, 960, 0},
      // The phone's engine starts in landscape; the hub turns its size back to portrait.
      {{"--platform", "ios"}, "ios", "iPhone X", "apple", 540, 1170, 1170, 540, 49},
      {{"--platform", "ios", "--size", "1080x2340"},
       "ios",
       "iPhone X",
       "apple",
       1080,
       2340,
       2340,
       1080,
       98},
      {{"--size", "1080x2400", "--platform", "android"},
       "android",
       "Android phone",
       "google",
       1080,
       2400,
       1080,
       2400,
       0},
      {{"--platform", "android"}, "android", "Android phone", "google", 540, 1200, 540, 1200, 0},
      {{"--platform", "pc", "--size", "1080x1920"}, "pc", "PC", "win", 1080, 1920, 1080, 1920, 0},
  };
  for (const Case& c : cases) {
    runner::ParsedOptions p = ParseOptions(c.args);
    // Stops the test here on a parse error, since the facts below would be drawn from options that
    // were not accepted.
    ASSERT_EQ(p.error, "");
    platform::PlatformFacts f = runner::FactsFor(p.options);
    std::string what = c.platform + std::string(" ") + std::to_string(c.windowW);
    EXPECT_EQ(f.platform, c.platform) << what;
    EXPECT_EQ(f.deviceModel, c.model) << what;
    EXPECT_EQ(f.store, c.store) << what;
    EXPECT_EQ(p.options.width, c.windowW) << what;
    EXPECT_EQ(p.options.height, c.windowH) << what;
    EXPECT_EQ(f.screenWidth, c.screenW) << what;
    EXPECT_EQ(f.screenHeight, c.screenH) << what;
    EXPECT_EQ(f.bottomInset, c.bottomInset) << what;
    // Holds for the ios rows too, although their reported width is larger than their height.
    EXPECT_EQ(f.orientation, "portrait");
  }
  EXPECT_FALSE(ParseOptions({}).options.editor);
  EXPECT_TRUE(ParseOptions({"--editor"}).options.editor);
}

TEST(RunnerOptionsTest, LanguageAndDataFolderFromTheEnvironment) {
  using Env = std::map<std::string, std::string>;
  auto lookup = [](const Env& env) {
    return [env](const char* name) -> std::optional<std::string> {
      auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
  };
  struct Case {
    Env env;
    std::string language;
  };
  // The language is the part before the underscore, so "de_DE.UTF-8" gives "de". "C" and "POSIX"
  // name no language: alone they end in "en", but POSIX does not keep LANGUAGE from being used,
  // and its first entry wins. LC_ALL goes before LANG, and a value such as "1234" counts as no
  // language.
  const Case cases[] = {
      {{}, "en"},
      {{{"LANG", "de_DE.UTF-8"}}, "de"},
      {{{"LANG", "C.UTF-8"}}, "en"},
      {{{"LANG", "POSIX"}, {"LANGUAGE", "fr:en"}}, "fr"},
      {{{"LC_ALL", "pt_BR"}, {"LANG", "de_DE"}}, "pt"},
      {{{"LANG", "1234"}}, "en"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runner::LanguageFromEnvironment(lookup(c.env)), c.language);
  }
  EXPECT_EQ(runner::DefaultDataDir(lookup({{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/p"}})),
            "/x/data/gamehub");
  // The XDG base directory rules accept absolute paths only, so a relative XDG_DATA_HOME is passed
  // over and the folder is built from HOME.
  EXPECT_EQ(runner::DefaultDataDir(lookup({{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/p"}})),
            "/home/p/.local/share/gamehub");
}

// Covers what a parsed step holds and, in the table further down, how a bad script is reported.
// The parser works on the whole text before anything runs, so a mistake in the last line is found
// before the first step is carried out.
TEST(RunnerScriptTest, StepsAndErrors) {
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(
      runner::ParseScript("# a walk\n\nadvance 1.5\r\n  tap btn_v_loader_ok\n"
                          "type  two  blanks \nenter\nshot loader-2.final\nadvance 0",
                          steps, error))
      << error;
  // Eight lines give six steps: the comment and the blank line yield none, and the carriage return
  // and the leading blanks do not spoil the steps around them.
  ASSERT_EQ(steps.size(), 6u);
  EXPECT_EQ(steps[0].op, ScriptStep::Op::kAdvance);
  EXPECT_DOUBLE_EQ(steps[0].seconds, 1.5);
  EXPECT_EQ(steps[0].line, 3);
  EXPECT_EQ(steps[1].text, "btn_v_loader_ok");
  // Of the two blanks after "type" one is the separator and the other belongs to the text. The
  // inner double blank stays, while the blank at the end of the line is dropped.
  EXPECT_EQ(steps[2].text, " two  blanks") << "the text as written, minus one separator";
  EXPECT_EQ(steps[3].op, ScriptStep::Op::kEnter);
  EXPECT_EQ(steps[4].text, "loader-2.final");
  // Zero is a valid time; the table below shows that a negative one is not.
  EXPECT_DOUBLE_EQ(steps[5].seconds, 0);
  // The same vector is passed again, and its first entry must now be the "open" step: a parse
  // replaces the old steps and does not append to them.
  ASSERT_TRUE(runner::ParseScript("open series 3\nopen  offer 12", steps, error)) << error;
  EXPECT_EQ(steps[0].op, ScriptStep::Op::kOpen);
  EXPECT_EQ(steps[0].text, "series");
  EXPECT_EQ(steps[0].number, 3);
  EXPECT_EQ(steps[1].text, "offer");
  EXPECT_EQ(steps[1].number, 12);

  struct Case {
    const char* script;
    const char* error;
  };
  // Numbers must be whole words within range, so "2s", "2x" and "1e9" are refused, and offers
  // count from 1. A shot name becomes a file name in the screenshot folder, which is why slashes
  // and a leading dot are refused, while the inner dot of "loader-2.final" above is fine.
  const Case cases[] = {
      {"advance", "line 1: advance takes seconds"},
      {"advance -1", "line 1: advance takes seconds"},
      {"advance 2s", "line 1: advance takes seconds"},
      {"advance 1e9", "line 1: advance takes seconds"},
      {"advance 1\ntap", "line 2: tap takes one object name"},
      {"tap two names", "line 1: tap takes one object name"},
      {"type", "line 1: type takes the text"},
      {"enter now", "line 1: enter takes nothing"},
      {"shot ../escape", "line 1: shot takes a name"},
      {"shot a/b", "line 1: shot takes a name"},
      {"shot .hidden", "line 1: shot takes a name"},
      {"open", "line 1: open takes offer N or series ID"},
      {"open shop 1", "line 1: open takes offer N or series ID"},
      {"open offer 0", "line 1: open takes offer N or series ID"},
      {"open series 2x", "line 1: open takes offer N or series ID"},
      {"\n\nclick obj", "line 3: unknown step 'click'"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(runner::ParseScript(c.script, steps, error)) << c.script;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.script << " -> " << error;
    // A failed parse leaves no steps, not even the good ones before the error: "advance 1"
    // followed by a bare "tap" yields nothing to run.
    EXPECT_TRUE(steps.empty());
  }
}

// TapObject aims at a point on the screen and presses there, so the outcome depends on scale,
// visibility and what lies on top, not just on the object's name. The scene below has one object
// for each way a tap can fail.
TEST(RunnerScriptTest, TapsLandWhereAFingerWouldOrSayWhyNot) {
  headless::TestEngine te;
  std::vector<std::string> log;
  // Makes an 80 x 40 layout that hears input over its full size and logs its name on release, so
  // the log tells which object a tap really reached. A null parent leaves the object outside the
  // screen's tree.
  auto button = [&](const std::string& name, platform::Object* parent, double x) {
    auto* o = te.scene.Create<platform::Layout>(name, parent);
    o->SetPosition(x, 100);
    o->SetSize(80, 40);
    o->SetInputRect({0, 0, 80, 40});
    o->SetReleaseHandler([&log, name](const platform::PointerEvent&) { log.push_back(name); });
    return o;
  };
  auto* panel = te.scene.Create<platform::Layout>("lay_panel", &te.scene.HubLevel());
  // The scale makes the expected points differ from the plain coordinates: lay_covered at (100,
  // 100) lands at (200, 200) with a size of 160 x 80, so its middle is (280, 240). A tap that
  // ignored the parent's scale would miss it.
  panel->SetScale(2);
  button("lay_ok", panel, 10);
  button("lay_covered", panel, 100);
  // Over the middle of lay_covered (screen 200..360 x 200..280).
  button("lay_cover", &te.scene.InterfaceLayer(), 240)->SetY(220);
  button("lay_hidden", panel, 300)->SetVisible(false);
  // It gets a size but no input rectangle, so it can be seen and still not hear a press.
  te.scene.Create<platform::Sprite>("spr_deaf", &te.scene.HubLevel())->SetSize(10, 10);
  button("lay_stored", nullptr, 0);

  struct Case {
    const char* name;
    const char* error;  // empty: tapped
  };
  const Case cases[] = {
      {"lay_ok", ""},
      {"lay_nothing", "there is no object 'lay_nothing'"},
      {"lay_hidden", "'lay_hidden' is not on screen"},
      {"lay_stored", "'lay_stored' is not on screen"},
      {"lay_covered", "'lay_covered' is covered by 'lay_cover' at (280, 240)"},
      {"spr_deaf", "nothing hears a press on 'spr_deaf' at (0, 0) (it has no input rectangle)"},
  };
  for (const Case& c : cases) {
    log.clear();
    std::string error;
    EXPECT_EQ(runner::TapObject(te.scene, c.name, error), *c.error == 0) << c.name;
    // An empty expected text is found in any string, so for the tapped row it is the return value
    // and the log that decide.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << " -> " << error;
    // A refused tap must reach nobody: for lay_covered the log also shows that lay_cover was not
    // pressed in its place.
    EXPECT_EQ(log.size(), *c.error == 0 ? 1u : 0u) << c.name;
  }
}

// ---------------------------------------------------------------------------------------------

struct MessageBoxTest : ::testing::Test {
  // Declared before the overlay, which is built on this engine's scene: members are constructed in
  // this order and destroyed in the reverse one, so the scene outlives the boxes.
  headless::TestEngine te;
  runner::MessageBoxOverlay boxes{te.scene, 540, 960};
  // What the boxes answered, in order: the index of the button, or -1 for a box without buttons
  // closed by a tap.
  std::vector<int> answers;
  // What the hub's button heard; anything in here while a box is open means that input leaked
  // through.
  std::vector<std::string> beneath;

  void SetUp() override {
    // A hub button under the whole screen: it must hear nothing while a box is open.
    auto* button = te.scene.Create<platform::Layout>("lay_hub_button", &te.scene.InterfaceLayer());
    button->SetSize(540, 960);
    button->SetInputRect({0, 0, 540, 960});
    button->SetPressHandler([this](const platform::PointerEvent&) { beneath.push_back("press"); });
    button->SetReleaseHandler(
        [this](const platform::PointerEvent&) { beneath.push_back("release"); });
  }
  // Boxes are numbered from 1 in the order of these calls, and the tests use that number to name a
  // box's buttons.
  void Show(std::vector<std::string> buttons) {
    boxes.Show("Update", "A new version is ready.", buttons,
               [this](int index) { answers.push_back(index); });
  }
};

TEST_F(MessageBoxTest, ButtonsAnswerWithTheirIndexAndNothingBeneathHearsThem) {
  Show({"Later", "Update"});
  ASSERT_EQ(boxes.OpenCount(), 1u);
  EXPECT_TRUE(te.scene.Exists("txt_runner_msgbox_1_title"));
  te.Tap(platform::Point{5, 5});  // the backdrop: a box with buttons waits for one
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(boxes.OpenCount(), 1u);

  // The first argument is the box, counted from 1, the second the button, counted from 0: this is
  // "Update", so the answer is 1.
  EXPECT_TRUE(te.Tap(runner::MessageBoxOverlay::ButtonName(1, 1)));
  EXPECT_EQ(answers, (std::vector<int>{1}));
  EXPECT_EQ(boxes.OpenCount(), 0u);
  // One answer takes down the whole box, including the button that was not pressed.
  EXPECT_FALSE(te.scene.Exists(runner::MessageBoxOverlay::ButtonName(1, 0)));
  EXPECT_TRUE(beneath.empty());

  // The same point that the backdrop swallowed before now reaches the hub's button, so the earlier
  // silence came from the box and not from a badly placed button.
  te.Tap(platform::Point{5, 5});
  EXPECT_EQ(beneath, (std::vector<std::string>{"press", "release"})) << "open again when closed";
}

TEST_F(MessageBoxTest, BoxWithoutButtonsClosesAtATapAndLaterBoxesLieOnTop) {
  Show({});
  Show({"OK"});
  ASSERT_EQ(boxes.OpenCount(), 2u);
  // The second box is answered first because it lies on top. Its tap must not count for the box
  // beneath, which is still open and has not answered yet.
  EXPECT_TRUE(te.Tap(runner::MessageBoxOverlay::ButtonName(2, 0)));
  EXPECT_EQ(answers, (std::vector<int>{0}));
  // Far from any text, yet it closes the remaining box: without buttons there is nothing to
  // choose, so a tap on the backdrop is the answer, reported as -1.
  te.Tap(platform::Point{270, 900});
  EXPECT_EQ(answers, (std::vector<int>{0, -1}));
  EXPECT_EQ(boxes.OpenCount(), 0u);
  EXPECT_TRUE(beneath.empty());
}

// ---------------------------------------------------------------------------------------------

// A phone engine that stretches a fixed stage over the window scales the application root;
// boxes still cover the window in its own pixels and their buttons still answer a tap.
TEST_F(MessageBoxTest, BoxesKeepToWindowPixelsUnderAStretchedStage) {
  // Set before the box is shown. It models a 1024 x 768 stage stretched over a 540 x 960 window,
  // with unequal factors of about 0.53 and 1.25.
  te.scene.AppRoot().SetScale(540.0 / 1024, 960.0 / 768);
  Show({"Later", "Update"});
  auto* layout = te.scene.Find(runner::MessageBoxOverlay::LayoutName(1));
  ASSERT_NE(layout, nullptr);
  const platform::Affine t = layout->ScreenTransform();
  // The box's layout has to cancel the root's scale, so its far corner stays at the window's
  // corner. With the scale left in, (540, 960) would land near (285, 1200).
  const platform::Point far = t.Apply({540, 960});
  EXPECT_NEAR(far.x, 540, 1e-9);
  EXPECT_NEAR(far.y, 960, 1e-9);
  EXPECT_TRUE(te.Tap(runner::MessageBoxOverlay::ButtonName(1, 1)));
  EXPECT_EQ(answers, (std::vector<int>{1}));
  EXPECT_TRUE(beneath.empty());
}

TEST(RunnerSessionTest, DesktopStandInsArePluggedIn) {
  TempDir dir;
  platform::Trace trace{[](std::string_view) {}};
  runner::SessionSettings settings;
  settings.assetDir = runner::DefaultAssetDir(runner::ProcessEnvironment());
  settings.dataDir = dir.Path();
  std::string clipboard;
  // The callback holds a reference to the local string, which is declared before the session and
  // so outlives it.
  settings.clipboard = [&](const std::string& text) { clipboard = text; };
  runner::Session session(settings, trace);

  // Neither a button index nor the -1 of a box without buttons, so an untouched value cannot pass
  // for an answer.
  int answer = -2;
  session.Bridge().ShowMessageBox("Title", "Body", {"No", "Yes"}, [&](int i) { answer = i; });
  std::string error;
  ASSERT_TRUE(
      runner::TapObject(session.GetScene(), runner::MessageBoxOverlay::ButtonName(1, 1), error))
      << error;
  EXPECT_EQ(answer, -2) << "the answer comes from a later tick";
  // A box's answer is held back until the engine ticks, so callers of the bridge are never called
  // from inside the tap itself.
  session.GetEngine().Tick(1.0 / 60);
  EXPECT_EQ(answer, 1);

  session.Bridge().SetClipboard("copied");
  EXPECT_EQ(clipboard, "copied");

  EXPECT_FALSE(session.RestartRequested());
  // The request arrives over the platform's bus, not through the bridge as quitting does. In both
  // cases the session only raises a flag; the code that owns the session has to look at it and
  // act.
  session.GetPlatform().bus.Send(platform::kCommandApplicationRestart, platform::Value::object());
  EXPECT_TRUE(session.RestartRequested()) << "clearing all data restarts the hub";
  EXPECT_FALSE(session.QuitRequested());
  session.Bridge().Quit();
  EXPECT_TRUE(session.QuitRequested());
  EXPECT_TRUE(std::filesystem::exists(dir / runner::Session::kStoreFile));
}

TEST(RunnerSessionTest, ChatGoesToTheChatServerOfTheSettings) {
  TempDir dir;
  platform::Trace trace{[](std::string_view) {}};
  runner::SessionSettings settings;
  settings.assetDir = runner::DefaultAssetDir(runner::ProcessEnvironment());
  settings.dataDir = dir.Path();
  {
    // Lives in its own block so that it is gone before the second session opens the same data
    // folder.
    runner::Session standIn(settings, trace);
    // The two kinds of chat share one interface, so the cast is what tells which one the session
    // created.
    EXPECT_NE(dynamic_cast<headless::ScriptedChat*>(&standIn.Chat()), nullptr)
        << "no chat server: the stand-in";
  }

  platform::ProsodyServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  platform::XmppChatSettings chat;
  // The port, domain and conference are read back after a successful start, so the session
  // addresses the server that is really running.
  chat.port = server.Port();
  chat.domain = server.Domain();
  chat.conference = server.Conference();
  settings.chat = chat;
  runner::Session session(settings, trace);
  // Attached before Connect so that the answer cannot slip past unseen.
  headless::BusSpy events(session.GetPlatform().bus);
  session.Chat().Open("runner-device");
  session.Chat().Connect();
  // The engine's tick pumps the chat client.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Connecting needs real time and real ticks: without the ticks the chat client makes no
  // progress, and the time limit of 20 seconds turns a missing answer into a failure and not a
  // hang.
  while (!events.Sent(platform::kEventChatConnected) && std::chrono::steady_clock::now() < giveUp) {
    session.GetEngine().Tick(1.0 / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto answers = events.Payloads(platform::kEventChatConnected);
  // Checked before the element is read, and strict about the number: a second connected event
  // would also be an error.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]["result"], true);
}

// ---------------------------------------------------------------------------------------------
// Whole runs: the hub on the real desktop platform, headless, unpaced.

struct HeadlessRunTest : ::testing::Test {
  TempDir dir;

  // Keeps shots, data and script inside the test's own temporary folder. An empty script sets no
  // script file, so such a run needs quitAfter to end. Runs within one test share the data folder,
  // which the tests below use to look at a folder a former run has left.
  runner::RunnerOptions Options(const std::string& script) {
    runner::RunnerOptions o;
    o.headless = true;
    o.unpaced = true;
    o.screenshotDir = dir / "shots";
    o.dataDir = dir / "data";
    if (!script.empty()) {
      o.scriptFile = dir / "walk.txt";
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before a runner reads it.
      std::ofstream(o.scriptFile) << script;
    }
    return o;
  }
  int Run(const runner::RunnerOptions& o, std::vector<std::string>* messages = nullptr) {
    runner::Runner app(o);
    app.GetTrace().SetSink([](std::string_view) {});
    int code = app.Run();
    // Copied while the runner still exists; it is destroyed when this function returns.
    if (messages) *messages = app.Messages();
    return code;
  }
};

TEST_F(HeadlessRunTest, ScriptShotsAreWrittenAsPngsOfTheScreen) {
  runner::RunnerOptions o = Options("advance 0.5\nshot first\nadvance 0.2\nshot second\n");
  o.width = 360;
  o.height = 640;
  ASSERT_EQ(Run(o), 0);
  for (const char* name : {"first", "second"}) {
    std::string error;
    auto image = platform::LoadImageFile(dir / ("shots/" + std::string(name) + ".png"), error);
    ASSERT_NE(image, nullptr) << name << ": " << error;
    EXPECT_EQ(image->width, 360);
    EXPECT_EQ(image->height, 640);
    bool varied = false;
    // Starts at the second pixel and compares red, green and blue with the first one, leaving
    // alpha out, until one differs. A picture of a single colour, as from a screen that was never
    // painted, fails.
    for (size_t i = 4; i < image->rgba.size() && !varied; i += 4) {
      varied = std::memcmp(&image->rgba[i], &image->rgba[0], 3) != 0;
    }
    EXPECT_TRUE(varied) << name << " shows something";
  }
}

TEST_F(HeadlessRunTest, PhonePlatformInsideTheEditorReachesTheHub) {
  runner::ParsedOptions parsed = ParseOptions({"--platform", "ios", "--editor"});
  ASSERT_EQ(parsed.error, "");
  // The parsed options lack the headless settings and the temporary folders, so the fixture's
  // options are the base and only the four values under test are copied over.
  runner::RunnerOptions o = Options("advance 0.3\nshot phone\n");
  o.platform = parsed.options.platform;
  o.editor = parsed.options.editor;
  o.width = parsed.options.width;
  o.height = parsed.options.height;
  runner::Runner app(o);
  std::vector<std::string> lines;
  // Set before Run because the platform line is traced while the run starts.
  app.GetTrace().SetSink([&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_EQ(app.Run(), 0);
  EXPECT_TRUE(app.GetTrace().IsEditor()) << "the hub's trace says it runs inside the editor";
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "[RUNNER] platform ios (iPhone X, window 540 x 1170, bottom inset 49), "
                      "inside the editor"),
            lines.end());
  std::string error;
  auto shot = platform::LoadImageFile(dir / "shots/phone.png", error);
  ASSERT_NE(shot, nullptr) << error;
  EXPECT_EQ(shot->width, 540);
  EXPECT_EQ(shot->height, 1170);
}

TEST_F(HeadlessRunTest, WithoutAScriptOneShotAfterTheRun) {
  runner::RunnerOptions o = Options("");
  o.quitAfter = 0.25;
  ASSERT_EQ(Run(o), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "shots/hub.png"));
}

// The exit code tells the kinds of failure apart: 1 when a step fails during the run, 2 when the
// script or the configuration cannot be used at all.
TEST_F(HeadlessRunTest, FailuresNameTheirCauseAndEndTheRun) {
  struct Case {
    std::string script;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"advance 0.1\ntap obj_nowhere\nshot never", 1,
       "line 2: tap: there is no object 'obj_nowhere'"},
      {"type hello", 1, "line 1: type: no text edit has focus"},
      {"advance x", 2, "line 1: advance takes seconds"},
      {"advance 0.5\nopen series 999", 1, "line 2: open: there is no stored series 999"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> messages;
    EXPECT_EQ(Run(Options(c.script), &messages), c.code) << c.script;
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find(c.message), std::string::npos) << messages.back();
  }
  // In the first script the shot comes after the failing tap, so its absence shows that the run
  // ended at the failure and did not go on.
  EXPECT_FALSE(std::filesystem::exists(dir / "shots/never.png"));

  runner::RunnerOptions bad = Options("");
  bad.configFile = dir / "missing.json";
  std::vector<std::string> messages;
  EXPECT_EQ(Run(bad, &messages), 2);
  EXPECT_NE(messages.back().find("cannot read the configuration"), std::string::npos);
}

TEST_F(HeadlessRunTest, ChatServerIsStartedWithTheServersOrTakenFromTheConfiguration) {
  const platform::Value hosts = {{"mobile_hub",
                                  {{"api_host", "http://127.0.0.1:9/a/"},
                                   {"auth_host", "http://127.0.0.1:9/b/"},
                                   {"cdn_host", "http://127.0.0.1:9/c/"},
                                   {"history_host", "http://127.0.0.1:9/d/"}}}};
  struct Case {
    const char* name;
    platform::Value config;  // null: no file, the runner's own servers
    const char* traced;
    const char* notTraced;
  };
  platform::Value withChat = hosts;
  withChat["chat"] = {{"address", "127.0.0.1"}, {"port", 9}};
  platform::Value badPort = hosts;
  // A port has 16 bits, so 70000 is above the highest possible value, 65535.
  badPort["chat"] = {{"address", "127.0.0.1"}, {"port", 70000}};
  // The chat server has three sources: without a file the runner starts its own, a file with a
  // "chat" part names one, and a file without it means no chat. A row needs both texts because one
  // of them alone could not tell these apart.
  const Case cases[] = {
      {"own servers", nullptr, "[RUNNER] chat server on 127.0.0.1:", "[RUNNER] no chat server"},
      {"file without a chat server", hosts, "[RUNNER] no chat server", "chat server on"},
      {"file naming one", withChat, "[RUNNER] startup hub", "[RUNNER] no chat server"},
      {"file with a bad port", badPort, "the chat server's port is not a port number",
       "chat server on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runner::RunnerOptions o = Options("");
    o.quitAfter = 0.1;
    if (!c.config.is_null()) {
      o.configFile = dir / "config.json";
      std::ofstream(o.configFile) << platform::DumpJson(c.config);
    }
    runner::Runner app(o);
    std::vector<std::string> lines;
    app.GetTrace().SetSink([&](std::string_view line) { lines.emplace_back(line); });
    // Holds for the bad port too: it is traced and the hub runs on, unlike the missing
    // configuration file above, which ends the run with 2.
    ASSERT_EQ(app.Run(), 0);
    auto has = [&](const char* part) {
      return std::any_of(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(has(c.traced));
    EXPECT_FALSE(has(c.notTraced));
  }
}

// ---------------------------------------------------------------------------------------------
// The data folder: private, one hub at a time, and a store that cannot be used this session.

struct Entry {
  std::string bytes;  // empty for a folder
  unsigned mode = 0;
  // Catches a file that was rewritten with the same bytes, which the content alone would not show.
  int64_t mtimeNs = 0;
  bool operator==(const Entry&) const = default;
};

// Every file and folder under `root`, by path below it.
std::map<std::string, Entry> Snapshot(const std::string& root) {
  std::map<std::string, Entry> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st {};
    // Reads the entry itself and does not follow a symbolic link to its target.
    EXPECT_EQ(::lstat(e.path().c_str(), &st), 0);
    Entry entry;
    // Drops the bits for the kind of file and keeps the permissions, so the value compares
    // directly with 0700 or 0600.
    entry.mode = st.st_mode & 07777;
    // Widened to 64 bits before multiplying: 2 seconds and 5 nanoseconds become 2000000005, which
    // already exceeds a signed 32-bit number.
    entry.mtimeNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      entry.bytes = bytes.str();
    }
    out[std::filesystem::relative(e.path(), root).string()] = entry;
  }
  return out;
}

TEST_F(HeadlessRunTest, PreMadeDataFolderIsMadePrivateWithEveryFileInIt) {
  const std::string data = dir / "data";
  ASSERT_TRUE(std::filesystem::create_directory(data));
  // Set explicitly because the mode of a newly created folder depends on the process's umask; the
  // test needs it to be open to others at the start.
  ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
  runner::RunnerOptions o = Options("");
  o.quitAfter = 0.5;
  ASSERT_EQ(Run(o), 0);

  struct stat st {};
  // The folder itself is checked here since Snapshot lists only what lies below it.
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const auto entries = Snapshot(data);
  // Names the files that must exist, so the loop over the modes below cannot pass on an empty
  // folder.
  for (const char* name : {"store.sqlite", "device_id", runner::DataFolderLock::kFileName}) {
    EXPECT_TRUE(entries.count(name)) << name << " was written";
  }
  for (const auto& [name, entry] : entries) {
    const bool folder = std::filesystem::is_directory(std::filesystem::path(data) / name);
    EXPECT_EQ(entry.mode, folder ? 0700u : 0600u) << name;
  }
}

TEST_F(HeadlessRunTest, SecondHubOnAFolderInUseExitsAndChangesNothing) {
  runner::RunnerOptions o = Options("");
  o.quitAfter = 0.25;
  ASSERT_EQ(Run(o), 0);
  const std::string data = dir / "data";
  // Taken after a complete run, when the folder already holds its lock file, so the comparison
  // covers that file as well.
  const auto before = Snapshot(data);

  {
    // Holder and refused hub share one process here, so the lock has to shut out a second taker in
    // the same process too. POSIX fcntl record locks would not do that.
    runner::DataFolderLock first;  // the lock a running hub holds
    std::string error;
    ASSERT_EQ(first.Take(data, error), runner::DataFolderLock::Result::kTaken) << error;
    std::vector<std::string> messages;
    EXPECT_EQ(Run(o, &messages), 1);
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("the data folder " + data + " is in use by another hub"),
              std::string::npos)
        << messages.back();
    // Includes modes and times: the hub that is turned away must leave before it touches anything,
    // be it the store or the lock file.
    EXPECT_EQ(Snapshot(data), before);
  }
  // Once the first hub is gone the folder is free again.
  EXPECT_EQ(Run(o), 0);
}

TEST_F(HeadlessRunTest, StoreHeldByAnotherProgramRunsOnMemoryAndTellsThePlayer) {
  runner::RunnerOptions first = Options("");
  first.quitAfter = 0.25;
  // This run creates the store and its documents table, which the insert below needs.
  ASSERT_EQ(Run(first), 0);
  const std::string store = dir / "data/store.sqlite";
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(store.c_str(), &holder), SQLITE_OK);
  // With the exclusive locking mode SQLite keeps its file lock after COMMIT, so the store stays
  // blocked until the connection closes, while the new row is already saved. In the normal mode
  // the commit would release the file and the run would find a usable store.
  ASSERT_EQ(sqlite3_exec(holder,
                         "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                         "INSERT INTO documents (collection, doc) "
                         "VALUES ('mark', '{\"name\":\"kept\"}'); COMMIT;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);

  // The box is there to be answered.
  std::vector<std::string> messages;
  // The tap doubles as a check: if no box were open the step would fail and the run would return
  // 1. A result of 0 thus means that the box appeared, was answered and the hub ran on.
  EXPECT_EQ(Run(Options("advance 0.3\ntap " + runner::MessageBoxOverlay::ButtonName(1, 0) +
                        "\nadvance 0.1\n"),
                &messages),
            0)
      << (messages.empty() ? "" : messages.back());
  EXPECT_NE(std::find(messages.begin(), messages.end(), runner::Runner::kStoreUnavailableText),
            messages.end());
  // Has to come before the store is opened again, as the lock would otherwise still be in force.
  sqlite3_close(holder);

  // The file was left alone: the next run finds what was in it.
  platform::Trace trace{[](std::string_view) {}};
  platform::DocumentStore again(store, "", trace);
  EXPECT_TRUE(again.IsPersistent());
  EXPECT_EQ(again.Find("mark", "name", "kept"), platform::Value({{"name", "kept"}}));
  // Written by the first run and still there, so the run on memory neither replaced nor emptied
  // the file.
  EXPECT_FALSE(again.Find("zurireza/local", "name", "installing_queue").is_null());
}

}  // namespace
}  // namespace sdl_test
