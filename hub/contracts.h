// The contracts between the hub's roots and its modules.
//
//  - model_module: every model. Loaded by the model root as a separate instance, in a fixed
//    order; Initialize is called once, right after loading, with the root.
//  - scene_module: every screen. Loaded as the global of its name; the screen's global name,
//    scene name and root object name are one text. Init (typed per screen, with the models
//    the view root hands it) runs once at start; PreOpen, Open and Close run on scene
//    switches with the switch's parameters (Close gets those meant for the next screen).
//  - widget_module: the six widgets. Init with the interface model, the model root and the
//    server client; the root object named like the widget stays on the interface layer.
//  - scene_status_module: what the model root calls on the header bar after every switch.
//  - In-game dialogs are platform::InGameDialog modules (Init(), Show(param)) that the game
//    host loads by path.
//
// Modules build on one base per kind (hub/models/model_base.h, hub/views/view_base.h) and
// register themselves in the module table (hub/module_table.h).
#pragma once

#include <optional>
#include <string>

#include "platform/registry.h"
#include "platform/value.h"

namespace hub {

class m_vazevev;
class m_interface;
class m_net;

class model_module : public platform::Module {
 public:
  virtual void Initialize(m_vazevev& root) = 0;
};

class scene_module : public platform::Module {
 public:
  virtual void PreOpen(const platform::Value& parameters) { (void)parameters; }
  virtual void Open(const platform::Value& parameters) { (void)parameters; }
  virtual void Close(const platform::Value& parameters) { (void)parameters; }
};

class widget_module : public platform::Module {
 public:
  virtual void Init(m_interface& interface, m_vazevev& root, m_net& net) = 0;
};

// Implemented by the header bar: the model root tells it the scene of every switch.
class scene_status_module {
 public:
  virtual ~scene_status_module() = default;
  virtual void ChangeStatus(const std::optional<std::string>& scene) = 0;
};

}  // namespace hub
