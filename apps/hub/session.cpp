/*
 * Builds the engine, the services and the game host for one session and wires them together. The
 * services are gathered in platform_, which the game and the hub are given. From then on work is
 * driven by pumps set in the engine's slots: HTTP, chat, host with bridge, and rendering. Requests
 * to quit, restart or show a message box come back through callbacks set on the bridge. StartHub
 * is a separate call after construction, and destruction clears the pumps before anything else
 * goes.
 */
#include "session.h"

#include <exception>

#include "headless/scripted_chat.h"
#include "platform/scene.h"

#ifdef HUB_HAVE_MIXER
#include "sdl/mixer_sound.h"
#endif

namespace runner {

namespace {

platform::FileGameHost::Options HostOptions(const SessionSettings& s) {
  platform::FileGameHost::Options o;
  o.dataDir = s.dataDir;
  return o;
}

platform::DesktopPhoneBridge::Options BridgeOptions(const SessionSettings& s) {
  platform::DesktopPhoneBridge::Options o;
  o.dataDir = s.dataDir;
  o.assetDir = s.assetDir;
  // An empty setting leaves the bridge's own default program in place.
  if (!s.browser.empty()) o.browserProgram = s.browser;
  return o;
}

// Gives a sound object in every build and setting, because the constructor dereferences the result
// without a check.
std::unique_ptr<platform::Sound> MakeSound(const SessionSettings& s, platform::Trace& trace) {
#ifdef HUB_HAVE_MIXER
  if (s.sound) {
    return std::make_unique<platform::MixerSound>(platform::MixerSound::Options{s.assetDir, {}},
                                                  trace);
  }
#else
  (void)s;
#endif
  return std::make_unique<platform::RecordingSound>(&trace);
}

std::unique_ptr<platform::ChatService> MakeChat(const SessionSettings& s, platform::Bus& bus,
                                                platform::Trace& trace) {
  if (s.chat) return std::make_unique<platform::XmppChat>(bus, trace, *s.chat);
  trace.Line("[RUNNER] no chat server: the club runs on a stand-in that echoes one's own messages");
  return std::make_unique<headless::ScriptedChat>(bus, trace);
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here.
// platform_ calls into engine_ and dereferences chat_ and sound_, so those three must be declared
// before it.
Session::Session(const SessionSettings& s, platform::Trace& trace)
    : trace_(trace),
      assetDir_(s.assetDir),
      bus_(trace),
      engine_(bus_, trace),
      config_(s.config),
      facts_(s.facts),
      http_(trace),
      store_(s.dataDir + "/" + kStoreFile, s.assetDir + "/store_defaults.json", trace),
      secrets_(s.dataDir + "/" + platform::FileSecretStore::kFileName, trace),
      host_(HostOptions(s), bus_, trace, engine_, registry_),
      gameHost_(host_),
      bridge_(BridgeOptions(s), bus_, trace),
      chat_(MakeChat(s, bus_, trace)),
      sound_(MakeSound(s, trace)),
      device_(s.dataDir + "/" + platform::FileDeviceIdentity::kFileName, trace),
      serverClock_(engine_, &trace),
      platform_{engine_,      engine_.GetScene(),
                bus_,         trace,
                config_,      strings_,
                facts_,       registry_,
                http_,        store_,
                secrets_,     gameHost_,
                bridge_,      *chat_,
                *sound_,      device_,
                serverClock_, deviceClock_},
      images_(engine_.GetScene(), http_, trace),
      boxes_(engine_.GetScene(), s.windowWidth > 0 ? s.windowWidth : s.facts.screenWidth,
             s.windowHeight > 0 ? s.windowHeight : s.facts.screenHeight),
      game_(platform_, [this](int w, int h) {
        // turn_ is looked up at the time of the call, so it may be set after construction; while
        // it is empty the request is dropped.
        if (turn_) turn_(w, h);
      }) {
  // The game is built from platform_, which already refers to gameHost_, so the host can only
  // learn of its game afterwards.
  gameHost_.SetGame(&game_);
  // Requiring positive sizes avoids a division by zero and otherwise leaves the scale alone. The
  // axes scale separately: a 1000 by 500 stage in a 2000 by 1500 window gets 2 and 3.
  if (s.stageWidth > 0 && s.stageHeight > 0 && s.windowWidth > 0 && s.windowHeight > 0) {
    engine_.GetScene().AppRoot().SetScale(s.windowWidth / s.stageWidth,
                                          s.windowHeight / s.stageHeight);
  }
  bridge_.SetClipboardFunction(s.clipboard);
  bridge_.SetSocialProvider(s.social);
  bridge_.SetMessageBoxPresenter([this](const std::string& title, const std::string& body,
                                        const std::vector<std::string>& buttons,
                                        std::function<void(int)> reply) {
    boxes_.Show(title, body, buttons, std::move(reply));
  });
  // Quit and restart only set flags, so the session is not torn down from inside its own callback.
  bridge_.SetQuitFunction([this] { quit_ = true; });
  bridge_.SetCommandHandler([this](const std::string& name, const platform::Value&) {
    if (name == platform::kCommandApplicationRestart) restart_ = true;
  });

  engine_.SetPump(platform::PumpSlot::kHttp, [this] { http_.Pump(engine_.TickSeconds()); });
  engine_.SetPump(platform::PumpSlot::kChat, [this] { chat_->Pump(); });
  engine_.SetPump(platform::PumpSlot::kHost, [this] {
    host_.Pump();
    bridge_.Pump();
  });
  // Installs the render pump without a drawing function, so images are pumped even before a
  // renderer is set.
  SetRenderer(nullptr);
}

// The pumps capture this session, so a slot newly used in this class must be added to the list
// below. The hub is then dropped explicitly, while the services it was started on still exist.
Session::~Session() {
  // Nothing may be pumped while the services go.
  for (auto slot : {platform::PumpSlot::kHttp, platform::PumpSlot::kChat, platform::PumpSlot::kHost,
                    platform::PumpSlot::kRender}) {
    engine_.SetPump(slot, nullptr);
  }
#ifdef HUB_HAVE_HUB
  hub_.reset();
#endif
  bridge_.ReapChildren(false);
}

// Replaces the earlier render function. Images are pumped before drawing, so what that pump
// changes is in place for the same frame.
void Session::SetRenderer(std::function<void()> render) {
  engine_.SetPump(platform::PumpSlot::kRender, [this, render = std::move(render)] {
    images_.Pump();
    if (render) render();
  });
}

bool Session::StartHub() {
#ifdef HUB_HAVE_HUB
  // No exception leaves this function: each becomes false with a trace line. A null hub also gives
  // false, but without a line from here.
  try {
    hub_ = hub::StartHub(platform_, assetDir_);
  } catch (const std::exception& e) {
    trace_.Line(std::string("[ERROR] runner: the hub did not start: ") + e.what());
    return false;
  } catch (...) {
    trace_.Line("[ERROR] runner: the hub did not start");
    return false;
  }
  return hub_ != nullptr;
#else
  platform::Scene& scene = GetScene();
  auto* text = scene.Create<platform::Text>(kStandInText, &scene.HubLevel());
  if (!text) return false;
  text->SetText("hub");
  text->SetFontSize(facts_.screenWidth / 8.0);
  text->SetPosition(facts_.screenWidth / 2.0, facts_.screenHeight / 2.0);
  return true;
#endif
}

}  // namespace runner
