// Whole platforms for hub tests and benchmarks: the headless engine, scene and doubles, with
// the HTTP client and the game host each either scripted or real, and the store in memory
// or in a file. Also the helpers that point the server client at a set of hosts and that run
// the loop until something holds.
//
//   hubtest::PlatformOf<platform::CurlHttpClient, headless::ScriptedHost> p;  // real HTTP
//   hubtest::PointAtServers(p.config, devServer.Config());
//   auto hub = hubtest::NewHub(p);
//   hub->Toolkit().Start();
//   ASSERT_TRUE(hubtest::RunUntil(p.te, [&] { return done; }, std::chrono::seconds(20)));
//
// The engine's pumps deliver the HTTP answers, the chat messages and the game host's
// reports, so late answers arrive from ticks as in the real loop. The server clock has no
// time until a test sets it; the device clock is settable.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "headless/recording_bridge.h"
#include "headless/scripted_chat.h"
#include "headless/scripted_host.h"
#include "headless/scripted_http.h"
#include "headless/test_engine.h"
#include "hub/hub.h"
#include "hub/modules.h"
#include "platform/chat_service.h"
#include "platform/config.h"
#include "platform/device_identity.h"
#include "platform/facts.h"
#include "platform/game_host.h"
#include "platform/http.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/secret_store.h"
#include "platform/server_clock.h"
#include "platform/sound.h"
#include "platform/store.h"
#include "platform/strings.h"
#include "platform/value.h"

namespace hubtest {

// 2024-03-07 09:05:03 UTC; tests that need a date read it back as local time.
inline constexpr int64_t kSomeUnixTime = 1709802303;

// What differs between the platforms the tests compose.
struct PlatformOptions {
  platform::PlatformFacts facts{};
  // The document store's database; a file path for a store that outlives the platform.
  std::string storePath = ":memory:";
  // The data folder of a real game host (platform::FileGameHost).
  std::string dataDir{};
  // The device's id; empty for the identity's own default.
  std::string deviceId{};
  // A secrets file that outlives the platform (as the desktop's data folder keeps it); empty
  // for secrets in memory.
  std::string secretsPath{};
  // A scripted game host loads, initialises and shows dialogs through the registry.
  bool hostLoadsDialogs = true;
  bool pumpChat = true;
  // A chat service of the test's own (the XMPP client against a local server); none: the
  // scripted one, `chat`.
  std::function<std::unique_ptr<platform::ChatService>(platform::Bus&, platform::Trace&)>
      makeChat{};
};

// A whole platform. `Http` is headless::ScriptedHttp or platform::CurlHttpClient; `Host` is
// headless::ScriptedHost or platform::FileGameHost.
template <class Http, class Host>
struct PlatformOf {
  explicit PlatformOf(PlatformOptions options = {})
      : facts(std::move(options.facts)),
        http(MakeHttp()),
        store(options.storePath, hub::DefaultAssetDir() + "/store_defaults.json", te.trace),
        host(MakeHost(options)),
        bridge(te.bus),
        chat(te.bus, te.trace),
        ownChat(options.makeChat ? options.makeChat(te.bus, te.trace) : nullptr),
        sound(&te.trace),
        fileSecrets(MakeFileSecrets(options.secretsPath)),
        device(MakeDevice(options.deviceId)),
        serverClock(te.engine, &te.trace),
        deviceClock(kSomeUnixTime),
        platform{te.engine,
                 te.scene,
                 te.bus,
                 te.trace,
                 config,
                 strings,
                 facts,
                 registry,
                 http,
                 store,
                 fileSecrets ? static_cast<platform::SecretStore&>(*fileSecrets) : secrets,
                 host,
                 bridge,
                 ChatOf(chat, ownChat),
                 sound,
                 device,
                 serverClock,
                 deviceClock} {
    te.engine.SetPump(platform::PumpSlot::kHttp, [this] {
      if constexpr (requires { http.Pump(0.0); }) {
        http.Pump(te.engine.TickSeconds());
      } else {
        http.Pump();
      }
    });
    if (options.pumpChat) {
      te.engine.SetPump(platform::PumpSlot::kChat, [this] { platform.chat.Pump(); });
    }
    te.engine.SetPump(platform::PumpSlot::kHost, [this] { host.Pump(); });
  }
  PlatformOf(const PlatformOf&) = delete;
  PlatformOf& operator=(const PlatformOf&) = delete;

  headless::TestEngine te;
  platform::Config config;
  platform::Strings strings;
  platform::PlatformFacts facts;
  platform::ModuleRegistry registry;
  Http http;
  platform::DocumentStore store;
  platform::MemorySecretStore secrets;  // unused when `fileSecrets` holds them
  Host host;
  headless::RecordingBridge bridge;
  headless::ScriptedChat chat;
  std::unique_ptr<platform::ChatService> ownChat;  // the test's own, when given
  platform::RecordingSound sound;
  std::optional<platform::FileSecretStore> fileSecrets;
  platform::FixedDeviceIdentity device;
  platform::ServerClock serverClock;
  platform::SettableDeviceClock deviceClock;
  platform::Platform platform;

 private:
  Http MakeHttp() {
    if constexpr (std::is_same_v<Http, platform::CurlHttpClient>) {
      return Http(te.trace);
    } else {
      return Http();
    }
  }
  Host MakeHost(const PlatformOptions& options) {
    if constexpr (std::is_same_v<Host, platform::FileGameHost>) {
      return Host(platform::FileGameHost::Options{options.dataDir}, te.bus, te.trace, te.engine,
                  registry);
    } else {
      return Host(te.bus, te.trace, options.hostLoadsDialogs ? &registry : nullptr);
    }
  }
  static platform::ChatService& ChatOf(headless::ScriptedChat& scripted,
                                       const std::unique_ptr<platform::ChatService>& own) {
    if (own) return *own;
    return scripted;
  }
  std::optional<platform::FileSecretStore> MakeFileSecrets(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return std::make_optional<platform::FileSecretStore>(path, te.trace);
  }
  static platform::FixedDeviceIdentity MakeDevice(const std::string& id) {
    if (id.empty()) return platform::FixedDeviceIdentity();
    return platform::FixedDeviceIdentity(id);
  }
};

// The hub's objects on `p` with every module registered, not started.
template <class P>
std::unique_ptr<hub::Hub> NewHub(P& p) {
  auto hub = std::make_unique<hub::Hub>(p.platform, hub::DefaultAssetDir());
  hub::RegisterHubModules(p.registry, hub->Env());
  return hub;
}

// Points the server client at `hosts`, shaped as the development servers' configuration:
// {"mobile_hub": {"api_host", "auth_host", "cdn_host", "history_host"},
//  "version": {"currentVersion"}}.
inline void PointAtServers(platform::Config& config, const platform::Value& hosts) {
  for (const char* key : {"api_host", "auth_host", "cdn_host", "history_host"}) {
    config.Set(std::string("mobile_hub.") + key, hosts["mobile_hub"][key]);
  }
  config.Set("version.currentVersion", hosts["version"]["currentVersion"]);
}

// The configuration PointAtServers takes, from one address per host.
inline platform::Value ServerHosts(const std::string& api, const std::string& auth,
                                   const std::string& cdn, const std::string& history,
                                   const std::string& version = "1.0.0.0") {
  return platform::Value{
      {"mobile_hub",
       {{"api_host", api}, {"auth_host", auth}, {"cdn_host", cdn}, {"history_host", history}}},
      {"version", {{"currentVersion", version}}}};
}

// Runs the loop in ticks of `step` seconds, with `pause` between them so that the work on
// other threads (servers, transfers) gets on, until `done` holds; false when `bound` passed
// first. The bound only keeps a broken run from hanging.
template <class F>
bool RunUntil(headless::TestEngine& te, F done, std::chrono::seconds bound, double step = 1.0 / 60,
              std::chrono::milliseconds pause = std::chrono::milliseconds(1)) {
  const auto giveUp = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    te.Tick(step);
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }
  return true;
}

// Answers with a JSON body, as a server would.
inline platform::HttpResponse Json(int status, const platform::Value& body) {
  return platform::HttpResponse::FromServer(status, std::string(platform::HttpReasonPhrase(status)),
                                            platform::DumpJson(body));
}

}  // namespace hubtest
