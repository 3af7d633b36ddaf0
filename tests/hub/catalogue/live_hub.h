// A hub on the headless engine with the real HTTP client, a document store in a file and the
// real game host writing packets under a data folder: what the catalogue's integration tests
// and their child process run against the development servers.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "headless/recording_bridge.h"
#include "headless/scripted_chat.h"
#include "headless/test_engine.h"
#include "hub/hub.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/modules.h"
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

namespace catlive {

using platform::Value;

struct LiveHub {
  // `hosts` is the development servers' configuration ({mobile_hub: {...}, version: {...}}).
  LiveHub(const Value& hosts, const std::string& dir)
      : http(te.trace),
        store(dir + "/store.db", hub::DefaultAssetDir() + "/store_defaults.json", te.trace),
        host(platform::FileGameHost::Options{dir + "/data"}, te.bus, te.trace, te.engine, registry),
        bridge(te.bus),
        chat(te.bus, te.trace),
        sound(&te.trace),
        device("c0ffee00c0ffee00c0ffee00c0ffee00"),
        serverClock(te.engine, &te.trace),
        deviceClock(1709802303),
        platform{te.engine, te.scene, te.bus, te.trace, config,      strings,
                 facts,     registry, http,   store,    secrets,     host,
                 bridge,    chat,     sound,  device,   serverClock, deviceClock} {
    for (const char* key : {"api_host", "auth_host", "cdn_host", "history_host"}) {
      config.Set(std::string("mobile_hub.") + key, hosts["mobile_hub"][key]);
    }
    config.Set("version.currentVersion", hosts["version"]["currentVersion"]);
    te.engine.SetPump(platform::PumpSlot::kHttp, [this] { http.Pump(); });
    te.engine.SetPump(platform::PumpSlot::kChat, [this] { chat.Pump(); });
    te.engine.SetPump(platform::PumpSlot::kHost, [this] { host.Pump(); });
    hubObject = std::make_unique<hub::Hub>(platform, hub::DefaultAssetDir());
    hub::RegisterHubModules(registry, hubObject->Env());
  }
  ~LiveHub() { hubObject.reset(); }

  void Start() { hubObject->Toolkit().Start(); }
  hub::m_gameslist& Games() { return *hubObject->Toolkit().GetModelRoot()->GamesList(); }
  hub::m_net& Net() { return *hubObject->Toolkit().GetModelRoot()->Net(); }

  // Runs the loop until `done` holds; the bound only keeps a broken run from hanging.
  template <class F>
  bool RunUntil(F done, int seconds = 60) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      te.Tick(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  headless::TestEngine te;
  platform::Config config;
  platform::Strings strings;
  platform::PlatformFacts facts;
  platform::ModuleRegistry registry;
  platform::CurlHttpClient http;
  platform::DocumentStore store;
  platform::MemorySecretStore secrets;
  platform::FileGameHost host;
  headless::RecordingBridge bridge;
  headless::ScriptedChat chat;
  platform::RecordingSound sound;
  platform::FixedDeviceIdentity device;
  platform::ServerClock serverClock;
  platform::SettableDeviceClock deviceClock;
  platform::Platform platform;
  std::unique_ptr<hub::Hub> hubObject;
};

}  // namespace catlive
