// A hub on the headless engine with the real HTTP client, a document store in a file and the
// real game host writing packets under a data folder: what the catalogue's integration tests
// and their child process run against the development servers.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "hub/hub.h"
#include "hub/live_platform.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "platform/game_host.h"
#include "platform/http.h"

namespace catlive {

using platform::Value;

struct LiveHub : hubtest::PlatformOf<platform::CurlHttpClient, platform::FileGameHost> {
  // `hosts` is the development servers' configuration ({mobile_hub: {...}, version: {...}}).
  LiveHub(const Value& hosts, const std::string& dir)
      : PlatformOf(hubtest::PlatformOptions{.storePath = dir + "/store.db",
                                            .dataDir = dir + "/data",
                                            .deviceId = "c0ffee00c0ffee00c0ffee00c0ffee00"}) {
    hubtest::PointAtServers(config, hosts);
    hubObject = hubtest::NewHub(*this);
  }
  ~LiveHub() { hubObject.reset(); }

  void Start() { hubObject->Toolkit().Start(); }
  hub::m_gameslist& Games() { return *hubObject->Toolkit().GetModelRoot()->GamesList(); }
  hub::m_net& Net() { return *hubObject->Toolkit().GetModelRoot()->Net(); }

  // Runs the loop until `done` holds; the bound only keeps a broken run from hanging.
  template <class F>
  bool RunUntil(F done, int seconds = 60) {
    return hubtest::RunUntil(te, done, std::chrono::seconds(seconds));
  }

  std::unique_ptr<hub::Hub> hubObject;
};

}  // namespace catlive
