/*
 * Keeps module factories by path and shared modules by name. LoadInstance calls the path's factory
 * on each request, while LoadGlobal does so only for a name not held yet and then hands out the
 * stored module.
 */
#include "platform/registry.h"

namespace platform {

void ModuleRegistry::Register(const std::string& path, Factory factory) {
  factories_[path] = std::move(factory);
}

std::shared_ptr<Module> ModuleRegistry::LoadInstance(const std::string& path) const {
  auto it = factories_.find(path);
  if (it == factories_.end()) return nullptr;
  return it->second();
}

std::shared_ptr<Module> ModuleRegistry::LoadGlobal(const std::string& path,
                                                   const std::string& name) {
  // The name alone decides: a held module is returned whatever the path.
  if (auto it = globals_.find(name); it != globals_.end()) return it->second;
  auto module = LoadInstance(path);
  // A null result isn't stored, so a later call tries again.
  if (module) globals_[name] = module;
  return module;
}

std::shared_ptr<Module> ModuleRegistry::Global(const std::string& name) const {
  auto it = globals_.find(name);
  return it == globals_.end() ? nullptr : it->second;
}

void ModuleRegistry::SetGlobal(const std::string& name, std::shared_ptr<Module> module) {
  globals_[name] = std::move(module);
}

}  // namespace platform
