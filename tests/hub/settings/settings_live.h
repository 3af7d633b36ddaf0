// A hub on the headless engine with the real HTTP client, the document store and the secrets
// in files and the real game host under a data folder: what the clear-data road runs against
// the development servers, in the test and in its child process.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "hub/hub.h"
#include "hub/live_platform.h"
#include "hub/models/m_account.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_net.h"
#include "hub/models/m_settings.h"
#include "hub/models/m_vazevev.h"
#include "platform/game_host.h"
#include "platform/http.h"
#include "platform/phone_bridge.h"

namespace settingslive {

using platform::Value;

// The game the player installs (two packets in the development servers' fixture).
inline constexpr int64_t kGame = 2;

struct LiveHub : hubtest::PlatformOf<platform::CurlHttpClient, platform::FileGameHost> {
  // `hosts` is the development servers' configuration ({mobile_hub: {...}, version: {...}}).
  LiveHub(const Value& hosts, const std::string& dir)
      : PlatformOf(hubtest::PlatformOptions{.storePath = dir + "/data/store.db",
                                            .dataDir = dir + "/data",
                                            .deviceId = "5e7741a95e7741a95e7741a95e7741a9",
                                            .secretsPath = dir + "/data/secrets.json"}) {
    bridge.SetStoredConsent(true);
    hubtest::PointAtServers(config, hosts);
    hubObject = hubtest::NewHub(*this);
    te.bus.Subscribe(hub::m_gameslist::Event_GamesList_Updated, this,
                     [this](const std::string&, const platform::Payload&) { ++synced; });
    te.bus.Subscribe(platform::kCommandApplicationRestart, &restarts,
                     [this](const std::string&, const platform::Payload&) { ++restarts; });
  }
  ~LiveHub() { hubObject.reset(); }

  void Start() { hubObject->Toolkit().Start(); }
  hub::m_vazevev& Root() { return *hubObject->Toolkit().GetModelRoot(); }
  hub::m_net& Net() { return *Root().Net(); }

  // Runs the loop until `done` holds; the bound only keeps a broken run from hanging.
  template <class F>
  bool RunUntil(F done, int seconds = 60) {
    return hubtest::RunUntil(te, done, std::chrono::seconds(seconds));
  }
  // Started, online, with the catalogue synced once and the loader past (the games list open).
  bool StartSynced() {
    Start();
    return RunUntil([this] {
      return synced > 0 && Net().OnlineState() == true &&
             Root().SceneGetCurrent() == std::optional<std::string>("v_gameslist");
    });
  }
  // Signs in or up with the account model; the login answer's `status`, or nothing.
  std::optional<bool> Login(bool signUp, const std::string& email, const std::string& password) {
    std::optional<bool> status;
    te.bus.Subscribe(hub::m_account::Event_User_LoggedIn, &status,
                     [&status](const std::string&, const platform::Payload& p) {
                       status = p.value.value("status", false);
                     });
    if (signUp) {
      Root().Account()->TrySignUp(Value{{"email", email}, {"password", password}});
    } else {
      Root().Account()->TrySignIn(Value{{"loginOrEmail", email}, {"password", password}});
    }
    RunUntil([&status] { return status.has_value(); });
    te.bus.Unsubscribe(hub::m_account::Event_User_LoggedIn, &status);
    return status;
  }
  // Installs the game and waits until it is installed.
  bool Install(int64_t game) {
    bool done = false;
    te.bus.Subscribe(hub::m_gameslist::Event_GamesList_DownloadComplete, &done,
                     [&done](const std::string&, const platform::Payload&) { done = true; });
    Root().GamesList()->InstallGame(game);
    const bool ok = RunUntil([&done] { return done; });
    te.bus.Unsubscribe(hub::m_gameslist::Event_GamesList_DownloadComplete, &done);
    return ok;
  }

  std::unique_ptr<hub::Hub> hubObject;
  int synced = 0;
  int restarts = 0;
};

}  // namespace settingslive
