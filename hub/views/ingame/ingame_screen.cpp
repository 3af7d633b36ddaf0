/*
 * Measures the screen, hangs a dialog's root on the interface layer with that layer's own scale
 * and shift cancelled, loads shared widgets on demand and keeps a failing press handler from
 * reaching the game. ReadLayerFrame builds on ReadBasis for iOS, and AttachOverGame divides by
 * what it returns, which is why both readers replace a zero scale with 1. Nothing is cached: each
 * call reads the environment and the scene again, so a caller that needs stable figures keeps its
 * own copy.
 */
#include "hub/views/ingame/ingame_screen.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/modules.h"
#include "hub/vazevev/vazevev.h"
#include "hub/views/widgets/v_dialog.h"
#include "hub/views/widgets/v_keyboard.h"
#include "hub/views/widgets/v_waiting.h"
#include "platform/facts.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/scene.h"

namespace hub::ingame {

Basis ReadBasis(HubEnv& env) {
  const platform::Size app = env.toolkit.GetAppSize();
  Basis b;
  b.W = app.w;
  b.H = app.h;
  b.backX = b.W / kDesignWidth;
  b.backY = b.H / kDesignHeight;
  // The smaller factor keeps the whole design on the screen: 1366 x 1024 gives min(0.5, 0.667) =
  // 0.5.
  b.s = std::min(b.backX, b.backY);
  // Callers divide by s, as the terms page does for its panel, so a screen size of zero must not
  // reach them as a zero factor.
  if (b.s <= 0) b.s = 1;
  return b;
}

LayerFrame ReadLayerFrame(HubEnv& env) {
  const platform::PlatformFacts& facts = env.platform.facts;
  platform::Object& layer = env.platform.scene.InterfaceLayer();
  LayerFrame f{layer.ScaleX(), layer.ScaleY(), layer.X()};
  if (facts.platform == "ios") {
    const Basis b = ReadBasis(env);
    f.scaleX = b.W / kIosBasisWidth;
    f.scaleY = b.H / kIosBasisHeight;
    if (facts.deviceModel == "iPhone X") f.x = kIPhoneXDiff;
  }
  if (f.scaleX == 0) f.scaleX = 1;
  if (f.scaleY == 0) f.scaleY = 1;
  return f;
}

void AttachOverGame(HubEnv& env, platform::Object& root) {
  const LayerFrame f = ReadLayerFrame(env);
  platform::Scene& scene = env.platform.scene;
  scene.Attach(root, scene.InterfaceLayer());
  root.SetVisible(true);
  root.SetInput(true);
  // Scaling by the inverse makes one unit of the root one screen pixel. With a layer scale of 2
  // and a shift of 58, the root gets scale 0.5 and x = -29, and lands at 58 + 2 * -29 = 0.
  root.SetScale(1 / f.scaleX, 1 / f.scaleY);
  // The position is in the layer's units: the layer's shift in screen pixels, undone.
  root.SetX(-f.x / f.scaleX);
}

void DetachFromGame(HubEnv& env, platform::Object& root) {
  env.platform.scene.Detach(root);
  root.SetVisible(false);
  root.SetInput(false);
}

bool LoadWidgetIfMissing(HubEnv& env, const std::string& name) {
  platform::Scene& scene = env.platform.scene;
  // False covers both "already there" and "could not be loaded", so the result does not tell
  // whether the widget is usable.
  if (scene.Find(name)) return false;
  m_vazevev* root = env.toolkit.GetModelRoot();
  m_interface* interface = root ? root->Interface() : nullptr;
  if (!interface) return false;
  // A new instance: one loaded before whose root is gone is replaced as the global (the
  // dialog layer and the waiting indicator end the earlier one's subscriptions themselves).
  platform::ModuleRegistry& registry = env.platform.registry;
  std::shared_ptr<platform::Module> module = registry.Global(name)
                                                 ? registry.LoadInstance(ViewPath(name))
                                                 : registry.LoadGlobal(ViewPath(name), name);
  // The cast selects the Init to call: the keyboard also takes the root and net models, the other
  // two only the interface model.
  if (auto keyboard = std::dynamic_pointer_cast<v_keyboard>(module)) {
    registry.SetGlobal(name, keyboard);
    if (m_net* net = root->Net()) keyboard->Init(*interface, *root, *net);
  } else if (auto waiting = std::dynamic_pointer_cast<v_waiting>(module)) {
    waiting->Init(*interface);
  } else if (auto dialogs = std::dynamic_pointer_cast<v_dialog>(module)) {
    dialogs->Init(*interface);
  } else {
    env.toolkit.Trace("[ERROR] in-game: no widget module at", ViewPath(name));
    return false;
  }
  // A widget laid out for the game puts itself on the layer; one laid out as in the hub is put
  // there as the view root does at start.
  if (platform::Object* object = scene.Find(name); object && !object->IsOnStage()) {
    scene.Attach(*object, scene.InterfaceLayer());
  }
  return true;
}

void RunProtected(HubEnv& env, const char* tag, const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    env.toolkit.Trace("[ERROR] [VIEW]", tag, "a press handler failed:", e.what());
  } catch (...) {
    env.toolkit.Trace("[ERROR] [VIEW]", tag, "a press handler failed");
  }
}

void SetPressAction(HubEnv& env, const Scope& scope, const std::string& object, const char* tag,
                    std::function<void()> action) {
  // The object is looked up once, at binding, so its layout must be loaded by then.
  platform::Object* o = env.platform.scene.Find(object);
  if (!o) {
    env.toolkit.Trace("[ERROR] [VIEW]", tag, "no object", object);
    return;
  }
  // The handler keeps tag as a bare pointer and env by reference; both must outlive it, so pass a
  // string of static lifetime as the tag.
  o->SetPressHandler(
      scope.Guard([&env, tag, action = std::move(action)](const platform::PointerEvent&) {
        RunProtected(env, tag, action);
      }));
}

double DrawnWidth(HubEnv& env, const std::string& object) {
  return env.toolkit.GetObjectDrawSize(object).w;
}

double DrawnHeight(HubEnv& env, const std::string& object) {
  return env.toolkit.GetObjectDrawSize(object).h;
}

}  // namespace hub::ingame
