#include "hub/hub.h"

#include <cstdlib>

#include "hub/module_table.h"
#include "hub/modules.h"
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
  // In-game dialogs, widgets and screens first (they may refer to the roots), the view root
  // and the shared modules last; models are kept by the model root, not as globals.
  const std::vector<ModuleEntry>& table = ModuleTable();
  for (auto it = table.rbegin(); it != table.rend(); ++it) {
    if (it->kind == ModuleKind::kModel || it->kind == ModuleKind::kModelRoot) continue;
    if (registry.Global(it->name)) registry.SetGlobal(it->name, nullptr);
  }
}

std::unique_ptr<Hub> StartHub(platform::Platform& platform, const std::string& assetDir) {
  auto hub = std::make_unique<Hub>(platform, assetDir);
  RegisterHubModules(platform.registry, hub->Env());
  hub->Toolkit().Start();
  return hub;
}

}  // namespace hub
