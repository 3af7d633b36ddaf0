#include "hub/hub.h"

#include <cstdlib>

#include "hub/modules.h"
#include "hub/views/v_vazevev.h"
#include "platform/platform.h"
#include "platform/registry.h"

#ifndef HUB_ASSET_DIR
#define HUB_ASSET_DIR "assets"
#endif

namespace hub {

std::string DefaultAssetDir() {
  if (const char* dir = std::getenv("HUB_ASSET_DIR"); dir && *dir) return dir;
  return HUB_ASSET_DIR;
}

// env_ refers to toolkit_, which is constructed after it: only its address is taken here.
Hub::Hub(platform::Platform& platform, std::string assetDir)
    : env_{platform, toolkit_, assetDir.empty() ? DefaultAssetDir() : std::move(assetDir)},
      toolkit_(env_) {}

Hub::~Hub() {
  platform::ModuleRegistry& registry = env_.platform.registry;
  std::vector<std::string> names = {"tests", "interface", "v_vazevev", "v_loader"};
  for (const auto& name : v_vazevev::Screens()) names.push_back(name);
  for (const auto& name : v_vazevev::Widgets()) names.push_back(name);
  for (const auto& dialog : v_vazevev::InGameDialogs()) names.push_back(dialog.first);
  // Widgets and screens first (they may refer to the roots), the view root last.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (registry.Global(*it)) registry.SetGlobal(*it, nullptr);
  }
}

std::unique_ptr<Hub> StartHub(platform::Platform& platform, const std::string& assetDir) {
  auto hub = std::make_unique<Hub>(platform, assetDir);
  RegisterHubModules(platform.registry, hub->Env());
  hub->Toolkit().Start();
  return hub;
}

}  // namespace hub
