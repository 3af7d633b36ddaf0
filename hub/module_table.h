// The module table: every hub module registers itself here with one line in its own .cpp,
//
//   static const ModuleRegistration registration{ScreenModule<v_club>(80, &v_club::Init,
//       &m_vazevev::Club, &m_vazevev::Interface, &m_vazevev::GamesList, &m_vazevev::Net)};
//
// giving its name, module path, kind, load position, factory and how it is initialised. The
// registry factories (RegisterHubModules), the model root's load order and accessors, the view
// root's screens, widgets and in-game dialogs, and the hub's teardown all read this table.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hub/contracts.h"
#include "hub/hub_env.h"
#include "hub/modules.h"
#include "platform/registry.h"

namespace hub {

// In the order the hub builds them; teardown runs the view kinds in reverse.
enum class ModuleKind {
  kShared,       // loaded by the toolkit at start (the self-test and host-shared modules)
  kModelRoot,    // m_vazevev
  kModel,        // a model: a separate instance, Initialize(root) in load order
  kViewRoot,     // v_vazevev
  kLoader,       // the loader screen, initialised by the view root at start
  kScreen,       // a screen the view root loads and initialises 0.2 s after start
  kWidget,       // a widget on the interface layer, Init(interface, root, net)
  kInGameDialog  // registered with the game host by path
};

enum class InitResult { kDone, kWrongModule, kMissingModel };

struct ModuleEntry {
  using Factory = std::function<std::shared_ptr<platform::Module>(HubEnv&)>;
  using Init = std::function<InitResult(platform::Module&, m_vazevev&)>;

  std::string name;  // the model's name ("net") or the view's global name ("v_club")
  std::string path;  // the module path it is registered under
  ModuleKind kind;
  int position;  // load position within its kind
  Factory factory;
  Init init;  // screens: their typed Init with the models they use; empty otherwise
};

struct ModuleRegistration {
  explicit ModuleRegistration(ModuleEntry entry);
};

// Every registered module, by kind and then position.
const std::vector<ModuleEntry>& ModuleTable();
// The entries of one kind, in load position.
std::vector<const ModuleEntry*> ModulesOf(ModuleKind kind);
const ModuleEntry* FindModule(ModuleKind kind, const std::string& name);

template <class T>
ModuleEntry::Factory FactoryOf() {
  return [](HubEnv& env) -> std::shared_ptr<platform::Module> { return std::make_shared<T>(env); };
}

// A model loaded from ModelPath(name).
template <class T>
ModuleEntry ModelModule(const char* name, int position) {
  return {name, ModelPath(name), ModuleKind::kModel, position, FactoryOf<T>(), {}};
}

// A screen (global and root object T::kName) whose Init takes the models the given model-root
// accessors answer, in that order.
template <class T, class Root, class... M>
ModuleEntry ScreenModule(int position, void (T::*init)(M&...), M* (Root::*... models)() const) {
  ModuleEntry::Init call = [init, models...](platform::Module& module, m_vazevev& root) {
    auto* screen = dynamic_cast<T*>(&module);
    if (!screen) return InitResult::kWrongModule;
    Root& r = root;
    if ((((r.*models)() == nullptr) || ...)) return InitResult::kMissingModel;
    (screen->*init)(*(r.*models)()...);
    return InitResult::kDone;
  };
  return {T::kName, ViewPath(T::kName), ModuleKind::kScreen,
          position, FactoryOf<T>(),     std::move(call)};
}

// A view of another kind (loader, widget, in-game dialog), global and root object T::kName.
template <class T>
ModuleEntry ViewModule(ModuleKind kind, int position) {
  return {T::kName, ViewPath(T::kName), kind, position, FactoryOf<T>(), {}};
}

}  // namespace hub
