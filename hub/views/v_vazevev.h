// v_vazevev: the view root. It owns the scene container "obj_level_hub" under which the
// current screen is drawn, loads the loader screen at start and every other screen and widget
// 0.2 s later, gives each screen the models it uses, registers the in-game dialogs with the
// game host, attaches and detaches screens on every scene switch, answers every offline
// message with the reconnect dialog, and offers every view ButtonInit and Trace. Which
// screens, widgets and in-game dialogs there are, and in which order, the module table says.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hub/hub_env.h"
#include "hub/scope.h"
#include "hub/vazevev/vazevev.h"
#include "platform/bus.h"
#include "platform/registry.h"

namespace hub {

class m_vazevev;

class v_vazevev : public platform::Module {
 public:
  static constexpr const char* kSceneContainer = "obj_level_hub";

  // The screens LoadModules loads, in order (the loader is loaded by Initialize).
  static const std::vector<std::string>& Screens();
  // The widgets InitModules loads, in order.
  static const std::vector<std::string>& Widgets();
  // The in-game dialogs registered with the game host, in order: {name, module path}.
  static const std::vector<std::pair<std::string, std::string>>& InGameDialogs();

  explicit v_vazevev(HubEnv& env);
  ~v_vazevev() override;

  // Scene container, loader screen, level scale, the scene and online handlers.
  void Initialize(m_vazevev& root);
  // Loads the screens and registers the in-game dialogs.
  void LoadModules();
  // Initialises the screens, loads, initialises and attaches the widgets, then sends
  // "Event_View_Initialized".
  void InitModules();

  // Binds the object as a button: `handler` runs when the pointer is released over the object
  // after a press on it. One pressed object is remembered for the whole hub, so of two
  // buttons pressed at once only the one pressed last can fire. An exception thrown by the
  // handler ends it there, silently; the button stays bound. Binding again replaces the
  // earlier handler. False (traced) when there is no such object.
  bool ButtonInit(const std::string& object, std::function<void()> handler);
  // The same with further values handed to the handler at every release.
  template <class F, class A0, class... A>
  bool ButtonInit(const std::string& object, F handler, A0 first, A... rest) {
    return ButtonInit(object, std::function<void()>([handler, first, rest...]() mutable {
                        handler(first, rest...);
                      }));
  }
  // The object of the last press on a bound button, until a release clears it.
  const std::optional<std::string>& PressedObject() const { return pressed_; }

  // One trace line with "[VIEW]" before the arguments (views put their tag first).
  template <class... A>
  void Trace(const A&... args) const {
    env_.toolkit.Trace("[VIEW]", args...);
  }

 private:
  void OnSceneUpdated(const platform::Payload& payload);
  void OnNetOnline(const platform::Payload& payload);

  HubEnv& env_;
  m_vazevev* root_ = nullptr;
  std::optional<std::string> pressed_;
  // The root's subscriptions and its buttons' handlers end with it.
  Scope scope_;
};

}  // namespace hub
