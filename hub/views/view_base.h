// The bases of the hub's views, one per kind, over view_core (what every view shares):
//
//  - view_core: loads the layout assets/layouts/<name>.json (string ids in its texts become
//    the texts of the string table), the tagged Trace ("[VIEW]" and the view's tag, once the
//    view root exists), ButtonInit through the view root, Bind for the objects the view uses
//    (each is listed in Bindings with the kind the view expects), and `scope_`, the
//    subscriptions and callbacks that end with the view.
//  - view_base: a view that is neither a screen nor a widget (the link bar).
//  - screen_base: a screen; `openScope_` holds what lasts while the screen is open and ends at
//    Close (a screen that overrides Close calls screen_base::Close).
//  - widget_base: a widget; Init keeps the interface model, the model root and the server
//    client (a widget that overrides Init calls widget_base::Init).
//  - ingame_dialog_base: a dialog the game host shows over a running game.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hub/contracts.h"
#include "hub/hub_env.h"
#include "hub/scope.h"
#include "platform/game_host.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/value.h"

namespace hub {

class m_interface;
class m_net;
class m_vazevev;

// Loads assets/layouts/<module>.json into the detached storage, turns string ids ("str_...")
// in its texts into their texts, and returns its root object; a missing or broken file is
// traced and gives null. A root object of that name that exists already (the layout was
// loaded before) is returned as it is. The root object is named like the module unless
// `rootName` names it (the in-game dialogs' roots are "obj_<module>").
platform::Object* LoadModuleLayout(HubEnv& env, const std::string& module,
                                   const std::string& rootName = {});

// One analytics event "ClickButton" (hub group, flag true) with its five fields in their order;
// a field that does not apply is "empty".
struct ClickFields {
  std::string button_source = "empty";
  std::string tab_name = "empty";
  std::string game_id = "empty";
  std::string info_type = "empty";
  std::string popup_name = "empty";
};
void LogClickButton(HubEnv& env, const ClickFields& fields);

class view_core {
 public:
  // An object the view uses: its name and the kind it must have (any kind: nothing).
  struct Binding {
    std::string object;
    std::optional<platform::Kind> kind;
  };

  virtual ~view_core() = default;
  view_core(const view_core&) = delete;
  view_core& operator=(const view_core&) = delete;

  const char* ModuleName() const { return name_; }
  const std::vector<Binding>& Bindings() const { return bindings_; }

 protected:
  view_core(HubEnv& env, const char* name, const char* tag);

  template <class... A>
  void Trace(const A&... args) const {
    TraceValues({platform::Value(args)...});
  }
  // Binds the object as a button through the view root; the handler never runs once the view
  // is gone. False (traced) when there is no such object.
  bool ButtonInit(const std::string& object, std::function<void()> handler);
  // The object the view uses, declared with the kind it expects; null when it is missing.
  platform::Object* Bind(const std::string& object, platform::Kind kind);
  template <class T>
  T* Bind(const std::string& object) {
    return env_.platform.scene.As<T>(Bind(object, T::kKind));
  }

  HubEnv& env_;
  Scope scope_;

 private:
  void TraceValues(std::vector<platform::Value> args) const;

  const char* name_;
  const char* tag_;
  std::vector<Binding> bindings_;
};

class view_base : public platform::Module, public view_core {
 protected:
  using view_core::view_core;
};

class screen_base : public scene_module, public view_core {
 public:
  void Close(const platform::Value& parameters) override;

 protected:
  screen_base(HubEnv& env, const char* name, const char* tag);

  Scope openScope_;
};

class widget_base : public widget_module, public view_core {
 public:
  void Init(m_interface& interface, m_vazevev& root, m_net& net) override;

 protected:
  using view_core::view_core;

  m_interface* interface_ = nullptr;
  m_vazevev* root_ = nullptr;
  m_net* net_ = nullptr;
};

class ingame_dialog_base : public platform::InGameDialog {
 protected:
  ingame_dialog_base(HubEnv& env, const char* tag)
      : env_(env), scope_(env.platform.bus), tag_(tag) {}

  // One trace line with "[VIEW]" and the dialog's tag before the arguments.
  template <class... A>
  void Trace(const A&... args) const {
    TraceValues({platform::Value(args)...});
  }

  HubEnv& env_;
  Scope scope_;

 private:
  void TraceValues(std::vector<platform::Value> args) const;

  const char* tag_;
};

}  // namespace hub
