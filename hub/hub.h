// The hub's entry for a host program: registers every module and starts the hub.
//
//   auto hub = hub::StartHub(platform);   // keep it for the whole run
//   while (running) engine.Tick(dt);
#pragma once

#include <memory>
#include <string>

#include "hub/hub_env.h"
#include "hub/vazevev/vazevev.h"

namespace platform {
struct Platform;
}

namespace hub {

// Owns what the hub needs for its run: the module environment and the entry module. The
// modules themselves are kept by the registry (globals) and by the roots.
class Hub {
 public:
  Hub(platform::Platform& platform, std::string assetDir);
  // Drops the hub's globals from the registry first, so that no module outlives the
  // environment it refers to. The registry must not load hub modules afterwards.
  ~Hub();
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  HubEnv& Env() { return env_; }
  vazevev& Toolkit() { return toolkit_; }

 private:
  HubEnv env_;
  vazevev toolkit_;
};

// Registers every hub module with the platform's registry and calls Start of vazevev. The
// platform must outlive the returned object, and the returned object must outlive the run.
// `assetDir` empty: DefaultAssetDir().
std::unique_ptr<Hub> StartHub(platform::Platform& platform, const std::string& assetDir = {});

}  // namespace hub
