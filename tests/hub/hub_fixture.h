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
#include <utility>

#include "headless/scripted_host.h"
#include "headless/scripted_http.h"
#include "headless/spies.h"
#include "hub/hub.h"
#include "hub/live_platform.h"
#include "platform/facts.h"

namespace hubtest {

// Every service a double, the store in memory.
struct HeadlessPlatform : PlatformOf<headless::ScriptedHttp, headless::ScriptedHost> {
  explicit HeadlessPlatform(platform::PlatformFacts initialFacts = {})
      : PlatformOf(PlatformOptions{.facts = std::move(initialFacts)}) {}
  // With other options: e.g. the store in a file.
  explicit HeadlessPlatform(PlatformOptions options) : PlatformOf(std::move(options)) {}
};

// Runs the hub on a HeadlessPlatform. Set `facts` before CreateHub/Start; replace a module
// with a double by registering it after CreateHub and before Start.
class HubTest : public ::testing::Test {
 protected:
  explicit HubTest(platform::PlatformFacts facts = {}) : p(std::move(facts)) {}
  explicit HubTest(PlatformOptions options) : p(std::move(options)) {}

  // The hub's objects with every module registered, not started.
  void CreateHub() {
    if (hub) return;
    hub = NewHub(p);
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
