// A whole headless platform for hub tests, and a gtest fixture that runs the hub on it.
//
//   hubtest::HeadlessPlatform p;            // every service a double, time virtual
//   auto hub = hub::StartHub(p.platform);   // or use HubTest below
//   p.te.Advance(0.2);                      // timers, animations and the pumps run
//
// The engine's pumps deliver the scripted HTTP answers, the chat messages and the game
// host's reports, so late answers arrive from ticks as in the real loop. The store is an
// in-memory database seeded from assets/store_defaults.json; the server clock has no time
// until a test sets it; the device clock is settable.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "headless/recording_bridge.h"
#include "headless/scripted_chat.h"
#include "headless/scripted_host.h"
#include "headless/scripted_http.h"
#include "headless/spies.h"
#include "headless/test_engine.h"
#include "hub/hub.h"
#include "hub/modules.h"
#include "platform/config.h"
#include "platform/device_identity.h"
#include "platform/facts.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/secret_store.h"
#include "platform/server_clock.h"
#include "platform/sound.h"
#include "platform/store.h"
#include "platform/strings.h"

namespace hubtest {

// 2024-03-07 09:05:03 UTC; tests that need a date read it back as local time.
inline constexpr int64_t kSomeUnixTime = 1709802303;

struct HeadlessPlatform {
  explicit HeadlessPlatform(platform::PlatformFacts initialFacts = {})
      : facts(std::move(initialFacts)),
        store(":memory:", hub::DefaultAssetDir() + "/store_defaults.json", te.trace),
        host(te.bus, te.trace, &registry),
        bridge(te.bus),
        chat(te.bus, te.trace),
        sound(&te.trace),
        serverClock(te.engine, &te.trace),
        deviceClock(kSomeUnixTime),
        platform{te.engine, te.scene, te.bus, te.trace, config,      strings,
                 facts,     registry, http,   store,    secrets,     host,
                 bridge,    chat,     sound,  device,   serverClock, deviceClock} {
    te.engine.SetPump(platform::PumpSlot::kHttp, [this] { http.Pump(); });
    te.engine.SetPump(platform::PumpSlot::kChat, [this] { chat.Pump(); });
    te.engine.SetPump(platform::PumpSlot::kHost, [this] { host.Pump(); });
  }
  HeadlessPlatform(const HeadlessPlatform&) = delete;
  HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

  headless::TestEngine te;
  platform::Config config;
  platform::Strings strings;
  platform::PlatformFacts facts;
  platform::ModuleRegistry registry;
  headless::ScriptedHttp http;
  platform::DocumentStore store;
  platform::MemorySecretStore secrets;
  headless::ScriptedHost host;
  headless::RecordingBridge bridge;
  headless::ScriptedChat chat;
  platform::RecordingSound sound;
  platform::FixedDeviceIdentity device;
  platform::ServerClock serverClock;
  platform::SettableDeviceClock deviceClock;
  platform::Platform platform;
};

// Runs the hub on a HeadlessPlatform. Set `facts` before CreateHub/Start; replace a module
// with a double by registering it after CreateHub and before Start.
class HubTest : public ::testing::Test {
 protected:
  explicit HubTest(platform::PlatformFacts facts = {}) : p(std::move(facts)) {}

  // The hub's objects with every module registered, not started.
  void CreateHub() {
    if (hub) return;
    hub = std::make_unique<hub::Hub>(p.platform, hub::DefaultAssetDir());
    hub::RegisterHubModules(p.registry, hub->Env());
  }
  void Start() {
    CreateHub();
    hub->Toolkit().Start();
  }
  // Start-up and the 0.2 s after it: every screen and widget loaded.
  void StartAndLoad() {
    Start();
    p.te.Advance(hub::vazevev::kModulesDelay);
  }
  // Registers `T` (constructed with the hub's environment) under `path`.
  template <class T>
  void Replace(const std::string& path) {
    CreateHub();
    hub::HubEnv& env = hub->Env();
    p.registry.Register(path, [&env] { return std::make_shared<T>(env); });
  }

  hub::vazevev& Toolkit() { return hub->Toolkit(); }
  hub::m_vazevev& Root() { return *hub->Toolkit().GetModelRoot(); }
  hub::v_vazevev& View() { return *hub->Toolkit().GetViewRoot(); }
  template <class T>
  std::shared_ptr<T> Global(const std::string& name) {
    return p.registry.GlobalAs<T>(name);
  }

  HeadlessPlatform p;
  headless::BusSpy bus{p.te.bus};
  headless::TraceSpy trace{p.te.trace};
  std::unique_ptr<hub::Hub> hub;  // destroyed first
};

}  // namespace hubtest
