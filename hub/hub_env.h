// What every hub module is given when it is created: the platform services and the toolkit
// module `vazevev`. The registry's factories capture one HubEnv for the whole run.
#pragma once

#include <string>

namespace platform {
struct Platform;
}

namespace hub {

class vazevev;

struct HubEnv {
  platform::Platform& platform;
  vazevev& toolkit;
  // The assets folder (layouts, string tables); "assets/..." resource names are under it.
  std::string assetDir;
};

// The assets folder of this run: the HUB_ASSET_DIR environment variable when set, else the
// folder the build was configured with.
std::string DefaultAssetDir();

}  // namespace hub
