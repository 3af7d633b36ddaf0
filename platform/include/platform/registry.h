// The module registry: the system's module paths mapped to factories. A module is loaded
// either as a named global (one object, shared) or as a separate instance (a new object
// at every load).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform {

class Module {
 public:
  virtual ~Module() = default;
};

class ModuleRegistry {
 public:
  using Factory = std::function<std::shared_ptr<Module>()>;

  void Register(const std::string& path, Factory factory);
  bool Has(const std::string& path) const { return factories_.count(path) != 0; }

  // A new object of the module at `path`; null when no module is registered there.
  std::shared_ptr<Module> LoadInstance(const std::string& path) const;
  // Loads the module as the global `name` (once; a second load returns the same object).
  std::shared_ptr<Module> LoadGlobal(const std::string& path, const std::string& name);
  std::shared_ptr<Module> Global(const std::string& name) const;
  void SetGlobal(const std::string& name, std::shared_ptr<Module> module);

  template <class T>
  std::shared_ptr<T> GlobalAs(const std::string& name) const {
    return std::dynamic_pointer_cast<T>(Global(name));
  }

 private:
  std::map<std::string, Factory> factories_;
  std::map<std::string, std::shared_ptr<Module>> globals_;
};

}  // namespace platform
