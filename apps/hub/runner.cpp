/*
 * Runs the hub from start-up to exit. Prepare sets up once what outlives a session: the locked
 * data folder, the script, the configuration or in-process servers, the window or offscreen
 * target, fonts and images. Run then plays sessions one after another for as long as they end by
 * asking for a restart. Each session gets its own renderer, and a window or headless loop ticks
 * its engine and plays the script, whose position carries over restarts. Fail records the exit
 * code that the loops hand back.
 */
#include "runner.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/bus.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/prosody_server.h"
#include "platform/scene.h"
#include "platform/value.h"
#include "sdl/events.h"
#include "sdl/fonts.h"
#include "sdl/images.h"
#include "sdl/renderer.h"
#include "sdl/targets.h"
#include "session.h"

#ifdef HUB_HAVE_HUB
#include "hub/models/m_gameslist.h"
#include "hub/models/m_offers.h"
#include "hub/models/m_vazevev.h"
#include "hub/names.h"
#include "platform/store.h"
#endif

#ifdef HUB_HAVE_DEVSERVER
#include "devserver/devserver.h"
#else
namespace devserver {
// A build without the development servers: the runner then needs --config.
class DevServer {};
}  // namespace devserver
#endif

namespace runner {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Process-wide because a signal handler has no Runner to reach; atomic because it can be set at
// any moment while the loops read it.
std::atomic<bool> gStop{false};

double MillisecondsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

std::string Fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// The development servers' lines come from their own threads.
void ServerLine(std::string_view line) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  // The precision argument is needed: a string_view need not end in a null character.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace

Runner::Runner(RunnerOptions options, EnvLookup env)
    : options_(std::move(options)), env_(std::move(env)), start_(Clock::now()) {}

Runner::~Runner() {
  // The session's objects hold no SDL resources; the renderers' textures go before the
  // targets they were made on, the servers last.
  session_.reset();
  shotRenderer_.reset();
  renderer_.reset();
  target_.reset();
  window_.reset();
  fonts_.reset();
#ifdef HUB_HAVE_DEVSERVER
  // Prepare may have failed before any server was made. The chat server goes after this one, whose
  // archive callback reads the chat server's data folder.
  if (server_) server_->Stop();
#endif
  chatServer_.reset();
}

// Called from main's signal handler, so it does nothing beyond storing the flag; the loops notice
// it through SessionOver.
void Runner::RequestStop() {
  gStop.store(true);
}

void Runner::Say(const std::string& message, bool error) {
  messages_.push_back(message);
  std::fprintf(error ? stderr : stdout, "hub: %s\n", message.c_str());
  // Flushed at once, because stdout is buffered when it goes to a pipe or a file.
  std::fflush(error ? stderr : stdout);
}

// Returns the code so that callers can write return Fail(...). It is also kept in exitCode_ for
// RunStep, which can only report true or false and leaves the loops to return the code.
int Runner::Fail(int code, const std::string& message) {
  trace_.Line("[ERROR] runner: " + message);
  Say(message, true);
  exitCode_ = code;
  return code;
}

void Runner::Phase(const char* name, Clock::time_point since) {
  trace_.Line(std::string("[RUNNER] startup ") + name + ": " + Fixed(MillisecondsSince(since), 1) +
              " ms");
}

// Called after each render and shot, but logs once per Runner: a restarted session does not report
// a first frame again. The time counts from the Runner's construction.
void Runner::FirstFrame() {
  if (firstFrameSeen_) return;
  firstFrameSeen_ = true;
  Phase("first frame", start_);
}

int Runner::Run() {
  // The flag outlives a Runner, so one left set by an earlier run would end this one at once.
  gStop.store(false);
  // The log is opened before Prepare so that start-up failures are written to it too.
  if (!options_.logFile.empty() && !trace_.SetLogFile(options_.logFile)) {
    return Fail(2, "cannot write the log file " + options_.logFile);
  }
  if (int code = Prepare(); code != 0) return code;
  while (true) {
    int code = RunSession();
    // Must be read before the session is destroyed on the next line. A stop signal outranks a
    // restart the hub asked for.
    const bool restart = session_ && session_->RestartRequested() && !gStop.load();
    session_.reset();
    if (code != 0 || !restart) return code;
    trace_.Line("[RUNNER] the hub asked for a restart: starting afresh");
  }
}

// ---------------------------------------------------------------------------------------------
// Start-up

int Runner::Prepare() {
  // Returns 0 or the exit code: 2 where the caller must supply something else, such as a readable
  // script or configuration, and 1 where a start-up step itself failed. It runs once per Run, so
  // nothing here is repeated on a restart.
  std::error_code ec;
  assetDir_ = options_.assetDir.empty() ? DefaultAssetDir(env_) : options_.assetDir;
  if (!fs::is_directory(assetDir_, ec)) {
    return Fail(2, "no assets folder at " + assetDir_ + " (give one with --assets DIR)");
  }
  dataDir_ = options_.dataDir.empty() ? DefaultDataDir(env_) : options_.dataDir;
  if (!fs::is_directory(dataDir_, ec)) {
    fs::create_directories(dataDir_, ec);
    if (ec) return Fail(1, "cannot make the data folder " + dataDir_ + ": " + ec.message());
  }
  std::string lockError;
  // Taken before anything else touches the folder. The lock is a member, so it spans restarts and
  // not just one session.
  switch (dataLock_.Take(dataDir_, lockError)) {
    case DataFolderLock::Result::kTaken:
      break;
    case DataFolderLock::Result::kInUse:
      return Fail(1, "the data folder " + dataDir_ +
                         " is in use by another hub; close that one first (or give another "
                         "folder with --data DIR)");
    case DataFolderLock::Result::kFailed:
      return Fail(1, "cannot lock the data folder: " + lockError);
  }
  // The folder holds the device id and the login: the owner's alone, whoever made it.
  fs::permissions(dataDir_, fs::perms::owner_all, fs::perm_options::replace, ec);
  // Only traced: the run goes on with the permissions the folder has. Setting them is needed
  // besides main's umask, which affects new files and folders but not a folder that already
  // exists.
  if (ec) trace_.Line("[ERROR] runner: cannot make the data folder private: " + ec.message());

  // The script is read and checked before servers or a window start, so a mistake in its last line
  // shows at once and not halfway through the run.
  if (!options_.scriptFile.empty()) {
    std::string error;
    const std::optional<std::string> text = platform::ReadFileText(options_.scriptFile);
    if (!text) return Fail(2, "cannot read the script " + options_.scriptFile);
    if (!ParseScript(*text, steps_, error)) return Fail(2, options_.scriptFile + ": " + error);
    for (const ScriptStep& step : steps_) {
      if (step.op == ScriptStep::Op::kShot && options_.screenshotDir.empty()) {
        return Fail(2, options_.scriptFile + ": line " + std::to_string(step.line) +
                           ": shot needs --screenshot DIR");
      }
    }
  }
  if (!options_.screenshotDir.empty()) {
    fs::create_directories(options_.screenshotDir, ec);
    // The folder test decides, not the error of the creation above.
    if (!fs::is_directory(options_.screenshotDir, ec)) {
      return Fail(1, "cannot make the screenshot folder " + options_.screenshotDir);
    }
  }

  language_ = options_.language ? *options_.language : LanguageFromEnvironment(env_);
  // For "de" the file strings_de.json must exist in the assets folder; otherwise the run falls
  // back to en, which is not checked itself.
  if (language_ != "en" && !fs::exists(assetDir_ + "/strings_" + language_ + ".json", ec)) {
    trace_.Line("[RUNNER] no string table for the language '" + language_ + "': using en");
    language_ = "en";
  }

  if (!options_.configFile.empty()) {
    platform::Config config;
    if (!config.LoadFile(options_.configFile)) {
      return Fail(2, "cannot read the configuration " + options_.configFile +
                         " (a JSON object is expected)");
    }
    config_ = config.Root();
  } else {
#ifdef HUB_HAVE_DEVSERVER
    const Clock::time_point t = Clock::now();
    // Starts first, because the development servers' options below need its data folder and
    // conference name.
    chatServer_ = std::make_unique<platform::ProsodyServer>();
    std::string chatError;
    if (!chatServer_->Start(&chatError)) {
      return Fail(1, "the chat server did not start: " + chatError);
    }
    trace_.Line("[RUNNER] chat server on 127.0.0.1:" + std::to_string(chatServer_->Port()));
    devserver::Options so;
    so.fixtureDir = assetDir_ + "/devserver";
    if (options_.serverTrace) so.trace = ServerLine;
    // Captures the folder and the conference, not the chat server object, so the callback needs no
    // access to chatServer_ when it is called.
    so.chatArchive = [dataDir = chatServer_->DataDir(),
                      conference = chatServer_->Conference()](const std::string& room) {
      return platform::ProsodyServer::ReadRoomArchive(dataDir, conference, room);
    };
    server_ = std::make_unique<devserver::DevServer>();
    if (!server_->Start(so)) {
      return Fail(1, "the development servers did not start (fixture " + so.fixtureDir + ")");
    }
    // The chat keys are added to the servers' own configuration, so ReadChatSettings finds them in
    // the same place as those of a --config file.
    platform::Config config(server_->Config());
    config.Set(kChatAddressKey, "127.0.0.1");
    config.Set(kChatPortKey, chatServer_->Port());
    config.Set(kChatDomainKey, chatServer_->Domain());
    config.Set(kChatConferenceKey, chatServer_->Conference());
    config_ = config.Root();
    // Keeps the port the servers actually got. When SetServers starts them again they come back on
    // it, and the addresses already handed out in config_ stay right.
    so.port = server_->Port();
    serverOptions_ = std::make_shared<devserver::Options>(so);
    trace_.Line("[RUNNER] development servers on 127.0.0.1:" + std::to_string(server_->Port()));
    Phase("servers", t);
#else
    return Fail(2, "this build has no development servers: give --config FILE");
#endif
  }

  // Needs config_, which either branch above has filled in by now.
  ReadChatSettings();

  Clock::time_point t = Clock::now();
  if (options_.headless) {
    target_ = std::make_unique<platform::OffscreenTarget>(options_.width, options_.height);
    if (!target_->Ok()) return Fail(1, target_->Error());
    Phase("window (offscreen)", t);
  } else {
    std::string error;
    window_ = platform::SdlWindow::Open("Game hub", options_.width, options_.height, error);
    if (!window_) {
      return Fail(1, error + "; without a display run with --headless --screenshot DIR");
    }
    // SDL delivers typed characters as text events only while text input is on.
    SDL_StartTextInput();
    trace_.Line("[RUNNER] window renderer: " + window_->DriverName() +
                (window_->HasVSync() ? " (vsync)" : ""));
    Phase("window", t);
  }

  t = Clock::now();
  // Fonts and images belong to the Runner and are shared by its renderers and by successive
  // sessions, so a restart does not load them anew.
  fonts_ = std::make_shared<platform::FontLibrary>(
      options_.fontPath.empty() ? platform::FontLibrary::kDefaultFontPath : options_.fontPath,
      trace_);
  Phase("fonts", t);
  images_ = std::make_shared<platform::ImageCache>(assetDir_, trace_);
  return 0;
}

void Runner::ReadChatSettings() {
  // Leaves chat_ unset when the address or port is missing or the port is out of range; the run
  // goes on without chat settings. Domain and conference are optional and keep the defaults of
  // XmppChatSettings.
  const platform::Config config(config_);
  const auto address = config.GetString(kChatAddressKey);
  const platform::Value* port = config.Find(kChatPortKey);
  if (!address || !port) {
    trace_.Line("[RUNNER] the configuration names no chat server");
    return;
  }
  const auto number = platform::AsInt(*port);
  // Checked before the cast to 16 bits, where 70000 would quietly become 4464.
  if (!number || *number <= 0 || *number > 65535) {
    trace_.Line("[ERROR] runner: the chat server's port is not a port number");
    return;
  }
  platform::XmppChatSettings chat;
  chat.address = *address;
  chat.port = static_cast<uint16_t>(*number);
  if (auto domain = config.GetString(kChatDomainKey)) chat.domain = *domain;
  if (auto conference = config.GetString(kChatConferenceKey)) chat.conference = *conference;
  chat_ = chat;
}

// ---------------------------------------------------------------------------------------------
// Sessions

int Runner::RunSession() {
  // Builds one session from what Prepare left in the members, runs it to its end and returns its
  // exit code. The session itself is left alive, since Run still asks it whether to restart.
  SessionSettings settings;
  settings.facts = FactsFor(options_);
  settings.windowWidth = options_.width;
  settings.windowHeight = options_.height;
  if (const PlatformProfile* profile = FindPlatformProfile(options_.platform)) {
    settings.stageWidth = profile->stageWidth;
    settings.stageHeight = profile->stageHeight;
  }
  settings.facts.language = language_;
  // The pc profile names no OS version, so SDL's name for the desktop platform fills the gap.
  if (settings.facts.osVersion.empty()) settings.facts.osVersion = SDL_GetPlatform();
  trace_.SetEditor(options_.editor);
  if (settings.facts.platform != "pc" || options_.editor) {
    trace_.Line("[RUNNER] platform " + settings.facts.platform + " (" + settings.facts.deviceModel +
                ", window " + std::to_string(options_.width) + " x " +
                std::to_string(options_.height) + ", bottom inset " +
                std::to_string(settings.facts.bottomInset) + ")" +
                (options_.editor ? ", inside the editor" : ""));
  }
  settings.config = config_;
  settings.chat = chat_;
  settings.assetDir = assetDir_;
  settings.dataDir = dataDir_;
  // "true" is the standard program that does nothing and succeeds, so a headless run opens no
  // links unless --browser names a program.
  settings.browser = options_.browser.empty() && options_.headless ? "true" : options_.browser;
  settings.sound = !options_.headless;
  if (window_) {
    settings.clipboard = [](const std::string& text) { SDL_SetClipboardText(text.c_str()); };
  }
#ifdef HUB_HAVE_DEVSERVER
  if (server_) {
    // The callback keeps a plain pointer, which holds because the session is destroyed before the
    // server, both in Run and in the destructor.
    devserver::DevServer* server = server_.get();
    settings.social =
        [server](const std::string& provider) -> std::optional<platform::SocialIdentity> {
      auto identity = server->IssueSocialIdentity(provider, "desktop.player@example.com");
      if (!identity) return std::nullopt;
      return platform::SocialIdentity{identity->subject, identity->email, identity->id};
    };
  }
#endif

  session_ = std::make_unique<Session>(settings, trace_);
  platform::Scene& scene = session_->GetScene();
  // Set before StartHub, so the hub's first layout already measures texts with the fonts the
  // renderer draws with.
  scene.SetTextMetrics(std::make_shared<platform::TtfTextMetrics>(fonts_));
  renderer_ = std::make_unique<platform::SdlRenderer>(
      window_ ? window_->Renderer() : target_->Renderer(), fonts_, images_, trace_);
  shotRenderer_.reset();
  if (window_) {
    // The callback looks up the session's scene and renderer_ through this each time, so it keeps
    // working when the turn handler replaces the renderer.
    session_->SetRenderer([this] {
      platform::Scene& s = session_->GetScene();
      const bool painted = renderer_->Render(s).painted;
      const std::string& cursor = s.GetInput().CurrentCursorPath();
      window_->SetCursorImage(cursor.empty() ? nullptr : images_->Get(cursor));
      // A frame like the last one is still on screen: nothing to present.
      if (painted) window_->Present();
      FirstFrame();
    });
  } else {
    session_->SetRenderer([this] {
      renderer_->Render(session_->GetScene());
      FirstFrame();
    });
  }

  // A launched game turns the screen (standin_game.h): the window or the offscreen frame
  // turns with it, and a fixed stage is stretched over the turned window.
  session_->SetTurnHandler([this, settings](int w, int h) {
    // The stage keeps its size and only its scale changes: a 1024 x 768 stage on a window turned
    // to 1170 x 540 gets about 1.143 by 0.703. The settings are captured by value because the
    // handler lives as long as the session, past the end of this function.
    if (settings.stageWidth > 0 && settings.stageHeight > 0) {
      session_->GetScene().AppRoot().SetScale(w / settings.stageWidth, h / settings.stageHeight);
    }
    // Renderers go before the targets they draw on; shots are then taken at the new size.
    options_.width = w;
    // Shot creates a missing offscreen target from these two, so they must hold the new size.
    options_.height = h;
    shotRenderer_.reset();
    // With a window, renderer_ draws on the window, which is only resized; dropping target_ is
    // enough to make the next shot build a new one. Headless, renderer_ draws on target_ itself,
    // so both are replaced, the renderer first.
    if (window_) {
      target_.reset();
      SDL_SetWindowSize(window_->Window(), w, h);
      renderer_->Invalidate();
    } else {
      renderer_.reset();
      target_ = std::make_unique<platform::OffscreenTarget>(w, h);
      renderer_ =
          std::make_unique<platform::SdlRenderer>(target_->Renderer(), fonts_, images_, trace_);
    }
    trace_.Line("[RUNNER] screen turned to " + std::to_string(w) + " x " + std::to_string(h));
  });

  const Clock::time_point t = Clock::now();
  if (!session_->StartHub()) return Fail(1, "the hub did not start (see the trace)");
  Phase("hub", t);
  // Said twice on purpose: on stderr for the terminal and in a box for the player. The box needs
  // no answer, so its reply is null.
  if (session_->GetPlatform().store.FellBack()) {
    Say(kStoreUnavailableText, true);
    session_->Bridge().ShowMessageBox(kStoreUnavailableTitle, kStoreUnavailableText, {"OK"},
                                      nullptr);
  }
  int code = window_ ? RunWindowLoop() : RunHeadlessLoop();
  // No tick may follow this, as the session's render callback uses renderer_.
  renderer_.reset();
  shotRenderer_.reset();
  return code;
}

bool Runner::SessionOver() const {
  return gStop.load() || session_->QuitRequested() || session_->RestartRequested();
}

int Runner::RunWindowLoop() {
  platform::EventTranslator::Hooks hooks;
  hooks.quit = [this] { session_->RequestQuit(); };
  hooks.back = [this] { session_->Bridge().EmitAndroidBackPressed(); };
  hooks.resumed = [this] { session_->Bridge().EmitApplicationResumed(); };
  hooks.unpaused = [this] { session_->Bridge().EmitApplicationUnpaused(); };
  hooks.clipboard = []() -> std::string {
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    // The text SDL returns belongs to the caller and must be released with SDL_free, hence the
    // copy.
    SDL_free(text);
    return out;
  };
  platform::EventTranslator translator(session_->GetScene().GetInput(), hooks);

  const Clock::time_point begin = Clock::now();
  Clock::time_point last = begin, nextFrame = begin;
  Clock::time_point stepDue = begin;  // a script's advance holds the next step until then
  // One turn per frame: handle the waiting events, tick the engine, play at most one script step,
  // check --quit-after and sleep until the next frame is due.
  while (!SessionOver()) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      // F9 stops the development servers, or starts them again, to try the hub offline.
      if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F9 && !event.key.repeat) {
        std::string error;
        const bool running = server_ && server_->IsRunning();
        if (!SetServers(!running, error)) Say(error, true);
        continue;
      }
      // The window's contents may be gone: the next frame paints even if nothing changed.
      if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
        renderer_->Invalidate();
      }
      translator.Handle(event);
    }
    // An event may just have closed the window or asked for a restart; no further tick runs then.
    if (SessionOver()) break;

    const Clock::time_point now = Clock::now();
    double dt = std::chrono::duration<double>(now - last).count();
    last = now;
    // A long stall, such as three seconds of suspension, moves the hub on by a quarter of a second
    // and not by the whole gap.
    session_->GetEngine().Tick(std::clamp(dt, 0.0, 0.25));

    // With one step per frame the engine ticks between two steps, so what a tap set off can happen
    // before the next step. nextStep_ moves on before the step runs, so a step that causes a
    // restart is not played again.
    if (nextStep_ < steps_.size() && Clock::now() >= stepDue) {
      const ScriptStep& step = steps_[nextStep_++];
      if (step.op == ScriptStep::Op::kAdvance) {
        // An advance only sets a due time here. RunStep would play it in Advance, which ticks in a
        // loop of its own without polling the window's events.
        stepDue = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(step.seconds));
      } else if (!RunStep(step)) {
        return exitCode_;
      }
    }
    // Counted from the start of this loop, so a restarted session gets the full time again.
    if (options_.quitAfter &&
        std::chrono::duration<double>(Clock::now() - begin).count() >= *options_.quitAfter) {
      trace_.Line("[RUNNER] quitting after " + Fixed(*options_.quitAfter, 1) + " s");
      break;
    }
    // Each deadline follows from the previous one and not from the current time, so small
    // oversleeps do not add up to a slower rate.
    nextFrame +=
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameSeconds));
    if (nextFrame < Clock::now()) nextFrame = Clock::now();  // late: do not race to catch up
    std::this_thread::sleep_until(nextFrame);
  }
  return 0;
}

int Runner::RunHeadlessLoop() {
  if (options_.scriptFile.empty()) {
    // Without a script the run is one stretch of time followed by one shot. A stop signal during
    // it skips the shot and still exits with 0.
    Advance(options_.quitAfter.value_or(kDefaultHeadlessSeconds));
    if (gStop.load()) return 0;
    std::string error;
    if (!Shot(kDefaultShotName, error)) return Fail(1, error);
    return 0;
  }
  // A restart keeps the script going where it was.
  while (nextStep_ < steps_.size() && !SessionOver()) {
    if (!RunStep(steps_[nextStep_++])) return exitCode_;
  }
  return 0;
}

void Runner::Advance(double seconds) {
  platform::Engine& engine = session_->GetEngine();
  // Rounds up to whole 60 Hz frames, then divides the time evenly so the ticks add up to it: 0.02
  // s is 1.2 frames, played as two ticks of 0.01 s. The small subtraction stops a rounding error
  // from turning an exact 3 frames into 4. Zero or negative seconds give a single tick of no
  // duration.
  const int ticks = seconds > 0 ? static_cast<int>(std::ceil(seconds / kFrameSeconds - 1e-9)) : 1;
  const double dt = seconds > 0 ? seconds / ticks : 0.0;
  const Clock::time_point begin = Clock::now();
  for (int i = 1; i <= ticks && !SessionOver(); ++i) {
    engine.Tick(dt);
    if (!options_.unpaced) {
      // Waits for a moment counted from the beginning, so a slow tick is made up by shorter sleeps
      // after it.
      std::this_thread::sleep_until(begin + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(dt * i)));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Script steps

bool Runner::RunStep(const ScriptStep& step) {
  // Runs one step and returns false once a failure has been reported through Fail, with the
  // script's name and line. The cases only fill in error.
  std::string error;
  bool ok = true;
  platform::Input& input = session_->GetScene().GetInput();
  switch (step.op) {
    case ScriptStep::Op::kAdvance:
      Advance(step.seconds);
      break;
    case ScriptStep::Op::kTap:
      ok = TapObject(session_->GetScene(), step.text, error);
      break;
    case ScriptStep::Op::kType:
      // Without a focused edit the text would have nowhere to go, so the script fails here and not
      // at some later check.
      if (!input.Focused()) {
        ok = false;
        error = "type: no text edit has focus (tap one first)";
      } else {
        input.TypeText(step.text);
      }
      break;
    case ScriptStep::Op::kEnter:
      if (!input.Focused()) {
        ok = false;
        error = "enter: no text edit has focus (tap one first)";
      } else {
        input.Enter();
      }
      break;
    case ScriptStep::Op::kShot:
      ok = Shot(step.text, error);
      break;
    case ScriptStep::Op::kSend: {
      platform::Bus& bus = session_->GetPlatform().bus;
      // A step without JSON sends the message with no payload at all; JSON that does not parse is
      // sent as a default Value.
      if (step.json.empty()) {
        bus.Send(step.text);
      } else {
        bus.Send(step.text, platform::ParseJson(step.json).value_or(platform::Value()));
      }
      break;
    }
    case ScriptStep::Op::kServers:
      // Any word other than "start" stops the servers.
      ok = SetServers(step.text == "start", error);
      break;
    case ScriptStep::Op::kExpect:
      ok = ExpectText(session_->GetScene(), step.text, step.json, error);
      break;
    case ScriptStep::Op::kOpen:
      ok = OpenPage(step.text, step.number, error);
      break;
  }
  if (!ok) {
    Fail(1, options_.scriptFile + ": line " + std::to_string(step.line) + ": " + error);
  }
  return ok;
}

bool Runner::OpenPage(const std::string& page, int64_t number, std::string& error) {
#ifdef HUB_HAVE_HUB
  // Goes through the hub's models directly, with no tap involved, so it works only once the hub
  // has created them; a script must advance far enough first.
  hub::m_vazevev* root =
      session_->GetHub() ? session_->GetHub()->Toolkit().GetModelRoot() : nullptr;
  if (!root || !root->Offers() || !root->GamesList()) {
    error = "open: the hub's models are not loaded yet";
    return false;
  }
  if (page == "offer") {
    const platform::Value offers = root->Offers()->GetOffers();
    const size_t count = offers.is_array() ? offers.size() : 0;
    // Offers are numbered from 1 in the order the model lists them: number 3 opens offers[2].
    // Anything but an array counts as no offers.
    if (static_cast<size_t>(number) > count) {
      error = "open: there is no offer " + std::to_string(number) + " (the servers sent " +
              std::to_string(count) + ")";
      return false;
    }
    root->Offers()->OpenOfferDescription(offers[static_cast<size_t>(number - 1)]);
    return true;
  }
  // For a series, number is the id in the store and not a position in a list.
  const platform::Value serie =
      session_->GetPlatform().store.Find(hub::names::kSeriesCollection, "id", number);
  if (!serie.is_object()) {
    error = "open: there is no stored series " + std::to_string(number);
    return false;
  }
  root->GamesList()->OpenSerieDescription(serie);
  return true;
#else
  (void)page;
  (void)number;
  error = "open: this runner is built without the hub";
  return false;
#endif
}

bool Runner::SetServers(bool running, std::string& error) {
#ifdef HUB_HAVE_DEVSERVER
  // Both are set only when Prepare started the servers itself; a run with --config ends in the
  // error below.
  if (server_ && serverOptions_) {
    if (!running) {
      server_->Stop();
      Say("development servers stopped (F9 starts them again)", false);
      // As when a phone comes back to the hub: it asks its servers at once and finds them gone.
      if (session_) session_->Bridge().EmitApplicationResumed();
      return true;
    }
    // Servers that already run are left alone and reported as a success, so a repeated start does
    // no harm.
    if (server_->IsRunning() || server_->Start(*serverOptions_)) {
      Say("development servers running on 127.0.0.1:" + std::to_string(server_->Port()), false);
      return true;
    }
    error = "servers: the development servers did not start again";
    return false;
  }
#endif
  (void)running;
  error = "servers: this run has no embedded development servers";
  return false;
}

bool Runner::Shot(const std::string& name, std::string& error) {
  if (options_.screenshotDir.empty()) {
    error = "shot: no --screenshot DIR was given";
    return false;
  }
  // In a window run the offscreen target is made at the first shot and kept for later ones; a
  // turned screen drops it.
  if (!target_) {
    target_ = std::make_unique<platform::OffscreenTarget>(options_.width, options_.height);
    if (!target_->Ok()) {
      error = "shot: " + target_->Error();
      return false;
    }
  }
  platform::SdlRenderer* renderer = renderer_.get();
  // The window's renderer cannot draw on the offscreen target, as SDL textures belong to the
  // renderer that made them, so shots use a second one. Headless, the session's own renderer
  // already draws on target_.
  if (window_) {
    if (!shotRenderer_) {
      shotRenderer_ =
          std::make_unique<platform::SdlRenderer>(target_->Renderer(), fonts_, images_, trace_);
    }
    renderer = shotRenderer_.get();
  }
  // What the last step changed shows in the shot, even when no tick ran since.
  renderer->Render(session_->GetScene());
  FirstFrame();
  const std::string path = (fs::path(options_.screenshotDir) / (name + ".png")).string();
  if (!target_->SavePng(path, error)) return false;
  trace_.Line("[RUNNER] shot " + path);
  Say("wrote " + path, false);
  return true;
}

}  // namespace runner
