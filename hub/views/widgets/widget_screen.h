// The screen a widget on the interface layer lays itself out on. In the hub that is the
// application's size; over a running game (orientation not "portrait", platform not "pc") the
// widget is drawn in landscape on an interface layer that the host has scaled, so the widget's
// root undoes that scale (on "ios" the layer's basis is 1024 x 768) and moves 58 pixels left on
// an "iPhone X".
#pragma once

#include <initializer_list>
#include <string>

#include "hub/hub_env.h"
#include "platform/geometry.h"

namespace platform {
class Object;
}

namespace hub {

struct WidgetScreen {
  platform::Size size;  // W x H in pixels of the widget's root
  double scale = 1.0;   // the scale factor s
  bool inGame = false;
};

// Reads the screen; in the in-game mode also attaches the root object `root` under the
// interface layer with the layer's scale undone.
WidgetScreen LayOutWidgetRoot(HubEnv& env, const std::string& root);

// The dimming of a modal widget: the centred dimming sprite `back` stretched over the screen and
// each of `catchers` given an input rectangle over it, both around the widget's centre. In the
// hub that is `screen`, the screen the widget was laid out for. Over a running game
// (`overGame`) it is the whole screen as it is now: a widget kept from the hub keeps the
// portrait layout it got at the hub's start, and the host scales and moves the interface layer
// for the turned screen, so that layout's dimming would cover a column in the middle of the
// game and let presses beside it through. Null objects, and objects whose transform cannot be
// undone, are left as they are.
void FitDimming(HubEnv& env, bool overGame, platform::Size screen, platform::Object* back,
                std::initializer_list<platform::Object*> catchers);

}  // namespace hub

#include <memory>

#include "platform/bus.h"
#include "platform/platform.h"
#include "platform/registry.h"

namespace hub {

// A widget loaded again (the in-game hosts reload a missing root) takes over the global name
// from the earlier instance, whose subscriptions end: two instances never answer one message.
template <class T>
void TakeOverGlobal(HubEnv& env, T& self, const std::string& name) {
  platform::ModuleRegistry& registry = env.platform.registry;
  std::shared_ptr<T> earlier = registry.GlobalAs<T>(name);
  if (earlier && earlier.get() != &self) earlier->Retire();
  if (std::shared_ptr<T> me = self.weak_from_this().lock()) registry.SetGlobal(name, me);
}

}  // namespace hub
