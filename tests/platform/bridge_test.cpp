// The phone bridge: the desktop stand-ins and the recording double.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "headless/recording_bridge.h"
#include "headless/spies.h"
#include "platform/bus.h"
#include "platform/files.h"
#include "platform/phone_bridge.h"
#include "platform/trace.h"

namespace {

namespace fs = std::filesystem;
using platform::Value;

// A file that cannot be read comes back as empty text, so the comparison in the test fails instead
// of the helper.
std::string ReadFile(const fs::path& path) {
  return platform::ReadFileText(path.string()).value_or("");
}

// Makes the parent folders first. The temporary stream closes at the end of its statement, so the
// data is complete before anything reads or runs the file.
void WriteFile(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// A final newline adds no empty entry: "a\nb\n" gives two lines, so the size equals the number of
// records written.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Gives each test a temporary folder for data and assets, with a bus and a trace watched by spies.
// Answers wait in the bridge until Pump, so tests check for silence first, then pump and compare.
class DesktopBridgeTest : public ::testing::Test {
 protected:
  DesktopBridgeTest() : trace_([](std::string_view) {}), bus_(trace_), spy_(bus_), traces_(trace_) {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/bridge_test_XXXXXX";
    root_ = mkdtemp(tmpl);
    options_.dataDir = (root_ / "data").string();
    options_.assetDir = (root_ / "assets").string();
    // Built from the options as they are now. Tests that change options_ later make a bridge of
    // their own.
    bridge_ = std::make_unique<platform::DesktopPhoneBridge>(options_, bus_, trace_);
  }
  ~DesktopBridgeTest() override {
    // The bridge goes before its folder does, so it cannot use files that are already removed.
    bridge_.reset();
    fs::remove_all(root_);
  }

  // A stand-in browser that writes its argument count and arguments, one per line.
  std::string FakeBrowser() {
    const fs::path script = root_ / "browser.sh";
    // The count comes first because it tells one argument from several: a URL that was split would
    // give a number other than 1.
    WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" +
                          (root_ / "browser.out").string() + "\"\n");
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }

  fs::path root_;
  // Declaration order matters: the bus needs the trace, the spies need both, and the bridge comes
  // last. Destruction runs the other way round.
  platform::Trace trace_;
  platform::Bus bus_;
  headless::BusSpy spy_;
  headless::TraceSpy traces_;
  platform::DesktopPhoneBridge::Options options_;
  std::unique_ptr<platform::DesktopPhoneBridge> bridge_;
};

TEST_F(DesktopBridgeTest, AnalyticsAppendsOneJsonLinePerEvent) {
  Value click = Value::object();
  click["button_source"] = "tab";
  click["tab_name"] = "club";
  click["game_id"] = "empty";
  bridge_->LogAnalytics("ClickButton", click, true);
  // A null value counts as a record without fields and is written as {}. An array or an empty key,
  // as further down, writes no line at all.
  bridge_->LogAnalytics("StartGame", Value(), false);
  // Line breaks in the key and in a value must be escaped, or this event would take several lines
  // and break the one-per-line format.
  bridge_->LogAnalytics("Text \"quoted\"\nnewline", Value{{"v", "a\nb"}}, true);
  bridge_->LogAnalytics("", click, true);                    // no key
  bridge_->LogAnalytics("Bad", Value::array({1, 2}), true);  // no record

  const auto lines = Lines(ReadFile(bridge_->AnalyticsPath()));
  ASSERT_EQ(lines.size(), 3u);
  // The fields keep the order in which they were set: game_id comes last, where sorting would put
  // it before tab_name.
  EXPECT_EQ(
      lines[0],
      R"({"event":"ClickButton","fields":{"button_source":"tab","tab_name":"club","game_id":"empty"},"flag":true})");
  EXPECT_EQ(lines[1], R"({"event":"StartGame","fields":{},"flag":false})");
  auto third = platform::ParseJson(lines[2]);
  ASSERT_TRUE(third);
  EXPECT_EQ((*third)["fields"]["v"], "a\nb");

  // A second bridge on the same folder appends.
  platform::DesktopPhoneBridge again(options_, bus_, trace_);
  again.LogAnalytics("ClickPlay", Value::object(), true);
  EXPECT_EQ(Lines(ReadFile(bridge_->AnalyticsPath())).size(), 4u);
}

TEST_F(DesktopBridgeTest, ConsentIsStoredInTheDataFolder) {
  EXPECT_FALSE(bridge_->GetConsent());
  bridge_->SetConsent(true);
  // A second bridge on the same folder reads the answer, which proves that it is stored on disk
  // and not just held in memory.
  EXPECT_TRUE(platform::DesktopPhoneBridge(options_, bus_, trace_).GetConsent());
  bridge_->SetConsent(false);
  EXPECT_FALSE(bridge_->GetConsent());
  WriteFile(fs::path(options_.dataDir) / "consent", "garbage");
  // Content that cannot be understood counts as no consent, the same as having no file.
  EXPECT_FALSE(bridge_->GetConsent());
}

TEST_F(DesktopBridgeTest, LegalTextsByPageAndLanguage) {
  const fs::path legal = root_ / "assets" / "legal";
  WriteFile(legal / "terms_en.txt", "English terms");
  WriteFile(legal / "terms_de.txt", "Deutsche Bedingungen");
  WriteFile(legal / "privacy_en.txt", "English privacy");
  // Lies one folder above the legal pages, just where the page "../secret" would lead, so that
  // case has a real file to find if the name were used as a path.
  WriteFile(root_ / "assets" / "secret_en.txt", "not a legal page");

  struct Case {
    std::string page, language;
    std::optional<std::string> text;
  };
  // A language without a file falls back to English, as "de" and "pt-BR" do for privacy. A
  // malformed or empty language gets no text instead of the fallback.
  const std::vector<Case> cases = {
      {"terms", "en", "English terms"},     {"terms", "de", "Deutsche Bedingungen"},
      {"privacy", "de", "English privacy"}, {"privacy", "pt-BR", "English privacy"},
      {"policy", "en", std::nullopt},       {"../secret", "en", std::nullopt},
      {"terms", "../../x", std::nullopt},   {"terms", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bridge_->LegalText(c.page, c.language), c.text) << c.page << " " << c.language;
  }
}

TEST_F(DesktopBridgeTest, ProjectLegalTextsExist) {
  // Points at the project's real assets. English is the fallback language, so these two pages must
  // exist for the other languages to have something to fall back on.
  options_.assetDir = HUB_ASSET_DIR;
  platform::DesktopPhoneBridge bridge(options_, bus_, trace_);
  for (const char* page : {"terms", "privacy"}) {
    auto text = bridge.LegalText(page, "en");
    ASSERT_TRUE(text) << page;
    EXPECT_FALSE(text->empty());
  }
}

TEST_F(DesktopBridgeTest, MessageBoxIsAnsweredFromPump) {
  std::vector<int> answers;
  auto record = [&](int i) { answers.push_back(i); };
  bridge_->ShowMessageBox("Title", "Body", {"One", "Two"}, record);
  // With no presenter the first button, index 0, is chosen; a box without buttons can only be
  // closed, which is reported as -1.
  bridge_->ShowMessageBox("Title", "Body", {}, record);
  EXPECT_TRUE(answers.empty()) << "never inside the call";
  bridge_->Pump();
  EXPECT_EQ(answers, (std::vector<int>{0, -1}));

  // A presenter draws the box and answers later; extra buttons are dropped.
  std::vector<std::string> shown;
  std::function<void(int)> later;
  bridge_->SetMessageBoxPresenter([&](const std::string&, const std::string&,
                                      const std::vector<std::string>& buttons,
                                      std::function<void(int)> reply) {
    shown = buttons;
    later = std::move(reply);
  });
  answers.clear();
  bridge_->ShowMessageBox("T", "B", {"1", "2", "3", "4"}, record);
  EXPECT_EQ(shown, (std::vector<std::string>{"1", "2", "3"}));
  // Once a presenter is set, Pump no longer picks an answer by itself; the box stays open until
  // the reply comes.
  bridge_->Pump();
  EXPECT_TRUE(answers.empty());
  // The reply is only noted here. The caller hears of it at the next Pump, so its callback does
  // not run inside the presenter's code.
  later(2);
  later(1);  // a second reply is ignored
  bridge_->Pump();
  EXPECT_EQ(answers, (std::vector<int>{2}));

  bridge_->ShowMessageBox("T", "B", {"only"}, record);
  later(5);  // no such button: closed
  bridge_->Pump();
  EXPECT_EQ(answers, (std::vector<int>{2, -1}));

  bridge_->ShowMessageBox("T", "B", {"only"}, record);
  // The reply function outlives the bridge here, as it may when a window closes late, so it must
  // notice that the bridge is gone before using it.
  bridge_.reset();
  later(0);  // the bridge is gone: nothing happens
}

TEST_F(DesktopBridgeTest, SocialSignInIsAnsweredOnceWithTheProvidersToken) {
  std::vector<std::string> asked;
  bridge_->SetSocialProvider([&](const std::string& provider) {
    asked.push_back(provider);
    return platform::SocialIdentity{"dev-google-1", "dev@example.test", "tok-SECRET-123"};
  });
  bridge_->SocialSignIn("google");
  // An unknown provider name is answered with an error without asking the provider function, so
  // asked holds google alone.
  bridge_->SocialSignIn("myspace");
  EXPECT_FALSE(spy_.Sent(platform::kEventSignCallBackInfo));
  bridge_->Pump();

  const auto answers = spy_.Payloads(platform::kEventSignCallBackInfo);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], (Value{{"result", "complete"},
                               {"id", "dev-google-1"},
                               {"email", "dev@example.test"},
                               {"token", "tok-SECRET-123"}}));
  EXPECT_EQ(answers[1], (Value{{"result", "error"}}));
  EXPECT_EQ(asked, std::vector<std::string>{"google"});
  // The token travels in the bus payload but must not turn up in a trace line.
  EXPECT_EQ(traces_.CountContaining("tok-SECRET"), 0u);

  // With no provider function set, even a known name ends in an error, so the caller still gets
  // its answer.
  bridge_->SetSocialProvider(nullptr);
  bridge_->SocialSignIn("apple");
  bridge_->Pump();
  EXPECT_EQ(spy_.Payloads(platform::kEventSignCallBackInfo).back(), (Value{{"result", "error"}}));
}

TEST_F(DesktopBridgeTest, BrowserGetsTheUrlAsOneArgumentWithoutAShell) {
  options_.browserProgram = FakeBrowser();
  platform::DesktopPhoneBridge bridge(options_, bus_, trace_);
  // A shell would split or expand the quotes, &, |, ; and $() in this address. A count of 1 and an
  // unchanged line show that it reached the program as plain text.
  const std::string url =
      "https://example.test/a?q=$(touch%20" + (root_ / "pwned").string() + ")&b='x'|;`id`";
  ASSERT_TRUE(bridge.OpenUrl(url));
  // Waits for the child to end, so its output file is complete before it is read.
  bridge.ReapChildren(true);
  EXPECT_EQ(Lines(ReadFile(root_ / "browser.out")), (std::vector<std::string>{"1", url}));
  EXPECT_FALSE(fs::exists(root_ / "pwned"));
  EXPECT_EQ(bridge.RunningChildren(), 0u);

  // Only web addresses get through: other schemes, a bare host name, blanks or line breaks, a
  // leading dash and an empty string are turned down. The count below shows that none of them
  // started a program.
  for (const char* refused : {"javascript:alert(1)", "file:///etc/passwd", "example.test",
                              "http://a b", "http://a\nb", "-h", ""}) {
    EXPECT_FALSE(bridge.OpenUrl(refused)) << refused;
  }
  EXPECT_EQ(bridge.RunningChildren(), 0u);
}

TEST_F(DesktopBridgeTest, MissingBrowserIsAFailureNotACrash) {
  options_.browserProgram = (root_ / "no-such-browser").string();
  platform::DesktopPhoneBridge bridge(options_, bus_, trace_);
  // The failed start is known before OpenUrl returns, so the caller can react to the result at
  // once.
  EXPECT_FALSE(bridge.OpenUrl("https://example.test/"));
  EXPECT_GE(traces_.CountContaining("[ERROR]"), 1u);
}

TEST_F(DesktopBridgeTest, MailWindowOpensAMailLinkAndClosesLater) {
  options_.browserProgram = FakeBrowser();
  platform::DesktopPhoneBridge bridge(options_, bus_, trace_);
  EXPECT_FALSE(bridge.OpenMailWindow(Value{{"subject", "no receiver"}}));
  // The payload key is spelled "reciever", and callers must use that spelling; a call without it
  // is refused.
  ASSERT_TRUE(bridge.OpenMailWindow(Value{
      {"subject", "Help & id 42"}, {"reciever", "support@example.test"}, {"message", "a b"}}));
  bridge.ReapChildren(true);
  // Subject and body are percent-encoded, so the & in "Help & id 42" becomes %26 and cannot be
  // taken for the start of the next field.
  EXPECT_EQ(Lines(ReadFile(root_ / "browser.out")),
            (std::vector<std::string>{
                "1", "mailto:support@example.test?subject=Help%20%26%20id%2042&body=a%20b"}));
  EXPECT_FALSE(spy_.Sent(platform::kEventMailWindowClosed));
  bridge.Pump();
  // Exactly one close event: the refused call above leaves nothing for Pump to report.
  EXPECT_EQ(spy_.Payloads(platform::kEventMailWindowClosed),
            std::vector<Value>{(Value{{"result", "DONE"}})});
}

TEST_F(DesktopBridgeTest, HostCommandsFromTheBusReachTheHandlerUntraced) {
  std::vector<std::pair<std::string, Value>> got;
  // The commands reach the handler during Send, with no Pump in between, and Commands keeps the
  // same list.
  bridge_->SetCommandHandler(
      [&](const std::string& name, const Value& payload) { got.emplace_back(name, payload); });
  bus_.Send(platform::kCommandApplicationChangeUserId, Value{{"userId", 987654}});
  bus_.Send(platform::kCommandApplicationRestart);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, "Command_Application_Change_UserId");
  EXPECT_EQ(got[0].second["userId"], 987654);
  EXPECT_EQ(got[1].first, "Command_Application_Restart");
  EXPECT_EQ(bridge_->Commands(), got);
  EXPECT_TRUE(traces_.Contains("Command_Application_Restart"));
  // The trace names a command but not its payload, which keeps the user id out of the log.
  EXPECT_EQ(traces_.CountContaining("987654"), 0u);
}

TEST_F(DesktopBridgeTest, SmallHandoffs) {
  std::string pasted;
  bool quit = false;
  bridge_->SetClipboardFunction([&](const std::string& text) { pasted = text; });
  bridge_->SetQuitFunction([&] { quit = true; });
  bridge_->SetClipboard("player-123");
  bridge_->Quit();
  EXPECT_EQ(pasted, "player-123");
  EXPECT_TRUE(quit);
  EXPECT_TRUE(bridge_->QuitRequested());

  bool accepted = false;
  // On the desktop the window is accepted at the next Pump, which also stores the consent.
  bridge_->ShowConsentWindow([&] { accepted = true; });
  EXPECT_FALSE(accepted);
  bridge_->Pump();
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(bridge_->GetConsent());

  bridge_->EmitApplicationResumed();
  bridge_->EmitApplicationUnpaused();
  bridge_->EmitAndroidBackPressed();
  // The list covers the whole test, so the clipboard, quit and consent steps must have sent
  // nothing on the bus.
  EXPECT_EQ(spy_.Names(),
            (std::vector<std::string>{"Event_Application_Resumed", "Event_Application_Unpaused",
                                      "Event_Android_BackPressed"}));
}

// --- The recording double ---

TEST(RecordingBridgeTest, RecordsCallsAndPlaysTheAnswersItWasGiven) {
  // The double needs only a bus. It keeps a log of calls and answers from values the test sets;
  // what has no scripted answer stays open until the test gives one.
  platform::Trace trace([](std::string_view) {});
  platform::Bus bus(trace);
  headless::BusSpy spy(bus);
  headless::RecordingBridge bridge(bus);

  bridge.SetConnectivity(0);
  bridge.SetLegalText("terms", "en", "T");
  EXPECT_EQ(bridge.ConnectivityProbe(), 0);
  EXPECT_EQ(bridge.LegalText("terms", "en"), "T");
  EXPECT_EQ(bridge.LegalText("privacy", "en"), std::nullopt);
  bridge.LogAnalytics("ClickPlay", Value{{"game_id", 3}}, true);
  bus.Send(platform::kCommandApplicationRestart);

  // Message boxes: scripted, or answered by the test.
  std::vector<int> answers;
  bridge.ShowMessageBox("t", "b", {"a", "b", "c"}, [&](int i) { answers.push_back(i); });
  EXPECT_EQ(bridge.OpenMessageBoxes(), 1u);
  // An answer given by the test arrives at once. The second try returns false because no box is
  // open any more.
  EXPECT_TRUE(bridge.AnswerMessageBox(2));
  EXPECT_FALSE(bridge.AnswerMessageBox(0));
  // From here on boxes are answered with index 1, but only at Pump, so answers still holds just
  // the 2 before it.
  bridge.SetMessageBoxAnswer(1);
  bridge.ShowMessageBox("t", "b", {"a", "b"}, [&](int i) { answers.push_back(i); });
  EXPECT_EQ(answers, std::vector<int>{2});
  bridge.Pump();
  EXPECT_EQ(answers, (std::vector<int>{2, 1}));

  // Social sign-in: waits for the test, or answers from Pump once scripted.
  bridge.SocialSignIn("fb");
  // Pump does not answer a sign-in nobody scripted; it stays pending until SendSignCallBack.
  bridge.Pump();
  EXPECT_FALSE(spy.Sent(platform::kEventSignCallBackInfo));
  EXPECT_EQ(bridge.PendingSignIns(), 1u);
  bridge.SendSignCallBack(Value{{"result", "cancel"}});
  bridge.SetSocialAnswer(platform::SocialIdentity{"g-1", "", "tok"});
  bridge.SocialSignIn("google");
  bridge.Pump();
  const auto signs = spy.Payloads(platform::kEventSignCallBackInfo);
  ASSERT_EQ(signs.size(), 2u);
  EXPECT_EQ(signs[0]["result"], "cancel");
  // The scripted identity has an empty e-mail address, and the payload leaves the entry out
  // instead of sending an empty one.
  EXPECT_EQ(signs[1], (Value{{"result", "complete"}, {"id", "g-1"}, {"token", "tok"}}));

  // Mail window: opens or not, and closes with the scripted result.
  bridge.SetMailWindowOpens(false);
  // A refused mail window sends no close event later, so the first payload below belongs to the
  // second call.
  EXPECT_FALSE(bridge.OpenMailWindow(Value{{"subject", "s"}}));
  bridge.SetMailWindowOpens(true);
  bridge.SetMailResult("ERROR");
  EXPECT_TRUE(bridge.OpenMailWindow(Value{{"subject", "s"}}));
  EXPECT_FALSE(spy.Sent(platform::kEventMailWindowClosed));
  bridge.Pump();
  EXPECT_EQ(spy.Payloads(platform::kEventMailWindowClosed)[0]["result"], "ERROR");

  EXPECT_EQ(bridge.Count("SocialSignIn"), 2u);
  EXPECT_EQ(bridge.Args("SocialSignIn")[1]["provider"], "google");
  EXPECT_EQ(bridge.Args("LogAnalytics")[0],
            (Value{{"key", "ClickPlay"}, {"fields", {{"game_id", 3}}}, {"flag", true}}));
  // Commands sent over the bus are logged next to the direct calls, under the name HostCommand.
  EXPECT_EQ(bridge.Args("HostCommand")[0]["name"], "Command_Application_Restart");
  EXPECT_EQ(bridge.Args("ShowMessageBox")[0]["buttons"], (Value{"a", "b", "c"}));
  // The first entry is the probe, although two setters ran before it: scripting the double does
  // not count as a call.
  EXPECT_EQ(bridge.Calls().front().method, "ConnectivityProbe");
}

TEST(RecordingBridgeTest, ConsentWindowAcceptsWhenToldTo) {
  platform::Trace trace([](std::string_view) {});
  platform::Bus bus(trace);
  headless::RecordingBridge bridge(bus);
  int accepted = 0;
  bridge.ShowConsentWindow([&] { ++accepted; });
  // Unlike the desktop bridge, the double leaves the window open at Pump unless told to accept, so
  // a test can look at the time before consent.
  bridge.Pump();
  EXPECT_EQ(accepted, 0);
  EXPECT_FALSE(bridge.GetConsent());
  // Accepting by hand runs the callback and sets the consent at once. With
  // SetConsentWindowAccepts(true) the next window is accepted at Pump instead.
  EXPECT_TRUE(bridge.AcceptConsentWindow());
  EXPECT_EQ(accepted, 1);
  EXPECT_TRUE(bridge.GetConsent());

  bridge.SetConsentWindowAccepts(true);
  bridge.ShowConsentWindow([&] { ++accepted; });
  bridge.Pump();
  EXPECT_EQ(accepted, 2);
}

}  // namespace
