// One run of the hub on the real desktop platform: every service composed into a
// platform::Platform, pumped from the engine's tick, and the hub started on it.
//
// The services: the engine (its own scene) on the runner's clock, the bus, the configuration
// given, the string table (the hub loads it), the facts of "pc", the module registry, the
// libcurl HTTP client, the SQLite document store "<data>/store.sqlite" seeded from
// "<assets>/store_defaults.json", the secret store and the device id in the data folder, the
// file game host (with the runner's stand-in game, standin_game.h), the desktop phone bridge
// (its message boxes drawn by MessageBoxOverlay), the XMPP chat client against the chat server
// of the settings (a scripted stand-in when none is given), the sound player (SDL2_mixer, or the
// silent recording player for headless runs), and the server and device clocks. Remote images
// of sprites are fetched by a RemoteImageFetcher.
//
// Pumps, in the engine's slot order: HTTP; chat; game host and phone bridge; render (remote
// images handed over, then whatever the runner draws with).
//
// The bridge's quit and the host command "Command_Application_Restart" (sent when all data was
// cleared) end the session; the runner then quits or starts a fresh session.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "message_box.h"
#include "platform/bus.h"
#include "platform/chat_service.h"
#include "platform/config.h"
#include "platform/device_identity.h"
#include "platform/engine.h"
#include "platform/facts.h"
#include "platform/game_host.h"
#include "platform/http.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/secret_store.h"
#include "platform/server_clock.h"
#include "platform/sound.h"
#include "platform/store.h"
#include "platform/strings.h"
#include "platform/trace.h"
#include "platform/xmpp_chat.h"
#include "sdl/images.h"
#include "standin_game.h"

#ifdef HUB_HAVE_HUB
#include "hub/hub.h"
#endif

namespace runner {

struct SessionSettings {
  platform::PlatformFacts facts;
  platform::Value config = platform::Value::object();
  std::string assetDir;
  std::string dataDir;
  std::string browser;  // empty: the bridge's default
  // The desktop's clipboard (nothing when unset).
  std::function<void(const std::string&)> clipboard;
  // Identities for the social sign-in (every sign-in fails when unset).
  platform::DesktopPhoneBridge::SocialProvider social;
  // The window in pixels (0: the facts' screen size), and the fixed stage the engine stretches
  // over it (0: the window's own pixels): the application root is scaled to fit the stage to
  // the window.
  int windowWidth = 0;
  int windowHeight = 0;
  double stageWidth = 0;
  double stageHeight = 0;
  // The chat server; nothing: a scripted stand-in that only echoes one's own messages.
  std::optional<platform::XmppChatSettings> chat;
  // Sounds through SDL2_mixer; false (headless runs): the silent recording player.
  bool sound = false;
};

class Session {
 public:
  static constexpr const char* kStoreFile = "store.sqlite";
  static constexpr const char* kStandInText = "txt_runner_hub";

  Session(const SessionSettings& settings, platform::Trace& trace);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Starts the hub; where the hub is not part of the build, shows a stand-in hub level (a text
  // "hub"). False (and traced) when starting failed.
  bool StartHub();

  // What the runner draws with, called from the render pump after remote images are handed
  // over.
  void SetRenderer(std::function<void()> render);
  // Called with the new screen size when a launched game turns the screen, and back.
  void SetTurnHandler(std::function<void(int, int)> turn) { turn_ = std::move(turn); }

  platform::Engine& GetEngine() { return engine_; }
  platform::Scene& GetScene() { return engine_.GetScene(); }
  platform::DesktopPhoneBridge& Bridge() { return bridge_; }
  platform::Platform& GetPlatform() { return platform_; }
  platform::RemoteImageFetcher& Images() { return images_; }
  MessageBoxOverlay& Boxes() { return boxes_; }
  platform::ChatService& Chat() { return *chat_; }

  bool QuitRequested() const { return quit_; }
  bool RestartRequested() const { return restart_; }
  void RequestQuit() { quit_ = true; }

#ifdef HUB_HAVE_HUB
  // The running hub (null before StartHub).
  hub::Hub* GetHub() {
    return hub_.get();
  }
#endif

 private:
  platform::Trace& trace_;
  std::string assetDir_;
  platform::Bus bus_;
  platform::Engine engine_;
  platform::Config config_;
  platform::Strings strings_;
  platform::PlatformFacts facts_;
  platform::ModuleRegistry registry_;
  platform::CurlHttpClient http_;
  platform::DocumentStore store_;
  platform::FileSecretStore secrets_;
  platform::FileGameHost host_;
  StandInGameHost gameHost_;  // what the hub is given: host_ with the stand-in game
  platform::DesktopPhoneBridge bridge_;
  std::unique_ptr<platform::ChatService> chat_;
  std::unique_ptr<platform::Sound> sound_;
  platform::FileDeviceIdentity device_;
  platform::ServerClock serverClock_;
  platform::SystemDeviceClock deviceClock_;
  platform::Platform platform_;
  platform::RemoteImageFetcher images_;
  MessageBoxOverlay boxes_;
  std::function<void(int, int)> turn_;
  StandInGame game_;
  bool quit_ = false;
  bool restart_ = false;
#ifdef HUB_HAVE_HUB
  // Last: the hub goes before the services it uses.
  std::unique_ptr<hub::Hub> hub_;
#endif
};

}  // namespace runner
