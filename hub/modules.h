// The module paths start-up loads, and the registration of every module of the module table
// (hub/module_table.h) with the platform's registry.
#pragma once

#include <string>

namespace platform {
class ModuleRegistry;
}

namespace hub {

struct HubEnv;

// Where models and views are loaded from: the prefix plus the model's name ("net") or the
// view's global name ("v_gameslist").
inline constexpr const char* kModelPathPrefix = "assets/vazevev/scripts/models/mod_m_";
inline constexpr const char* kViewPathPrefix = "assets/vazevev/scripts/views/mod_";
inline constexpr const char* kModelRootPath = "assets/vazevev/scripts/models/mod_m_vazevev";
inline constexpr const char* kViewRootPath = "assets/vazevev/scripts/views/mod_v_vazevev";
inline constexpr const char* kSharedInterfacePath = "assets/shared/mod_interface";
inline constexpr const char* kTestsModulePath = "assets/tests/mod_tests";

inline std::string ModelPath(const std::string& name) {
  return kModelPathPrefix + name;
}
inline std::string ViewPath(const std::string& name) {
  return kViewPathPrefix + name;
}

// Registers a factory for every module in the module table (models, views, shared modules). The
// factories keep a reference to `env`, which must outlive the registry's use. A later
// registration under the same path replaces an earlier one, so a test can put a double in
// place of one module after calling this.
void RegisterHubModules(platform::ModuleRegistry& registry, HubEnv& env);

}  // namespace hub
