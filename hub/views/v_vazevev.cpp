/*
 * Builds the hub's view side in stages and then moves screens in and out of the scene container.
 * Initialize comes first, as it stores the root model that InitModules and the message handlers
 * dereference; LoadModules creates the screens, and InitModules connects them to their models and
 * announces that the views are ready. After that, scene messages drive OnSceneUpdated. Apart from
 * this, ButtonInit turns scene objects into buttons that share one remembered press.
 */
#include "hub/views/v_vazevev.h"

#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/modules.h"
#include "hub/views/v_loader.h"
#include "platform/facts.h"
#include "platform/game_host.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace hub {

namespace {

const ModuleRegistration registration{
    {"v_vazevev", kViewRootPath, ModuleKind::kViewRoot, 0, FactoryOf<v_vazevev>(), {}}};

// Keeps the order in which the module table gives the entries.
std::vector<std::string> NamesOf(ModuleKind kind) {
  std::vector<std::string> names;
  for (const ModuleEntry* entry : ModulesOf(kind)) names.push_back(entry->name);
  return names;
}

}  // namespace

const std::vector<std::string>& v_vazevev::Screens() {
  // Built on the first call and kept for the whole run, so the first call has to come after the
  // modules' static registrations; a module registered later would not appear. The two lists below
  // work the same way.
  static const std::vector<std::string> screens = NamesOf(ModuleKind::kScreen);
  return screens;
}

const std::vector<std::string>& v_vazevev::Widgets() {
  static const std::vector<std::string> widgets = NamesOf(ModuleKind::kWidget);
  return widgets;
}

const std::vector<std::pair<std::string, std::string>>& v_vazevev::InGameDialogs() {
  static const std::vector<std::pair<std::string, std::string>> dialogs = [] {
    std::vector<std::pair<std::string, std::string>> list;
    for (const ModuleEntry* entry : ModulesOf(ModuleKind::kInGameDialog)) {
      list.emplace_back(entry->name, entry->path);
    }
    return list;
  }();
  return dialogs;
}

v_vazevev::v_vazevev(HubEnv& env) : env_(env), scope_(env.platform.bus) {}

v_vazevev::~v_vazevev() = default;

void v_vazevev::Initialize(m_vazevev& root) {
  root_ = &root;
  platform::Scene& scene = env_.platform.scene;
  platform::Object* container = scene.Find(kSceneContainer);
  // A container already in the scene is used as it is; otherwise an empty one is created under the
  // hub level.
  if (!container)
    container = scene.Create(platform::Kind::kPlain, kSceneContainer, &scene.HubLevel());
  if (container && env_.platform.facts.deviceModel == "iPhone X") {
    container->SetX(0);
    scene.InterfaceLayer().SetX(0);
  }

  // A loader already in the registry is reused, so that a second instance is not created. If
  // loading fails too, the error is traced and the rest of the set-up still runs.
  auto loader = env_.platform.registry.GlobalAs<v_loader>(v_loader::kName);
  if (!loader) {
    loader = std::dynamic_pointer_cast<v_loader>(
        env_.platform.registry.LoadGlobal(ViewPath(v_loader::kName), v_loader::kName));
  }
  if (loader) {
    loader->Init(root);
  } else {
    Trace("[ERROR] no loader screen at", ViewPath(v_loader::kName));
  }

  const platform::Size scaled = env_.toolkit.GetScaledAppSize();
  const platform::Size app = env_.toolkit.GetAppSize();
  // The level takes the ratio of scaled to plain size on each axis: 1000 by 2000 scaled to 500 by
  // 1000 gives 0.5 and 0.5. The test prevents a division by zero and leaves the scale alone while
  // the app size is empty.
  if (app.w > 0 && app.h > 0) scene.HubLevel().SetScale(scaled.w / app.w, scaled.h / app.h);

  scope_.Subscribe(
      m_vazevev::Event_Scene_Updated,
      [this](const std::string&, const platform::Payload& payload) { OnSceneUpdated(payload); });
  scope_.Subscribe(
      m_net::Event_Net_Online,
      [this](const std::string&, const platform::Payload& payload) { OnNetOnline(payload); });
  Trace("Loaded!");
}

void v_vazevev::LoadModules() {
  auto& registry = env_.platform.registry;
  for (const ModuleEntry* entry : ModulesOf(ModuleKind::kScreen)) {
    // Loading only creates the screen; its models come later, in InitModules. A failed load is
    // traced and the loop goes on with the next screen.
    if (!registry.LoadGlobal(entry->path, entry->name)) {
      Trace("[ERROR] no screen module at", entry->path);
    }
  }
  for (const auto& [name, path] : InGameDialogs()) {
    if (!env_.platform.host.RegisterDialog(name, path)) {
      Trace("[ERROR] the game host refused the dialog", name);
    }
  }
  Trace("Modules Loaded!");
}

// Needs Initialize for root_ and LoadModules for the screens it looks up in the registry. One
// failing module does not stop the others.
void v_vazevev::InitModules() {
  auto& registry = env_.platform.registry;
  m_vazevev& r = *root_;
  // Each screen's Init with the models it uses.
  for (const ModuleEntry* entry : ModulesOf(ModuleKind::kScreen)) {
    auto screen = registry.Global(entry->name);
    // A screen that was not loaded and an entry without an init function both count as
    // kWrongModule, so neither pointer is used when null.
    const InitResult result =
        screen && entry->init ? entry->init(*screen, r) : InitResult::kWrongModule;
    if (result == InitResult::kWrongModule) {
      Trace("[ERROR] InitModules: no screen", entry->name);
    } else if (result == InitResult::kMissingModel) {
      Trace("[ERROR] InitModules: a model of", entry->name, "is missing");
    }
  }

  platform::Scene& scene = env_.platform.scene;
  for (const ModuleEntry* entry : ModulesOf(ModuleKind::kWidget)) {
    const std::string& name = entry->name;
    // The cast also rejects a module that loaded but is not a widget_module; such an entry is
    // neither initialised nor attached.
    auto widget = std::dynamic_pointer_cast<widget_module>(registry.LoadGlobal(entry->path, name));
    if (!widget) {
      Trace("[ERROR] no widget module at", entry->path);
      continue;
    }
    // Without both models the widget skips Init, yet its root object is still attached below.
    if (r.Interface() && r.Net()) {
      widget->Init(*r.Interface(), r, *r.Net());
    } else {
      Trace("[ERROR] InitModules: the widgets need the interface model and the server client");
    }
    if (platform::Object* object = scene.Find(name)) {
      scene.Attach(*object, scene.InterfaceLayer());
    } else {
      Trace("[ERROR] no root object", name);
    }
  }
  // Sent last, because the loader takes this message as the sign that it may switch, and by then
  // the loops over screens and widgets are done.
  env_.platform.bus.Send(m_vazevev::Event_View_Initialized);
  Trace("Modules Initializied!");
}

// The old screen leaves the container and closes before the new one prepares; the new one
// prepares before it is attached, and opens once it is in place. A record naming the same
// screen as scene and prev closes and reopens it.
void v_vazevev::OnSceneUpdated(const platform::Payload& payload) {
  const platform::Value& record = payload.value;
  const std::optional<std::string> prev = platform::ReadString(record, "prev");
  const std::optional<std::string> next = platform::ReadString(record, "scene");
  const platform::Value* found =
      record.is_object() && record.contains("parameters") ? &record["parameters"] : nullptr;
  // A record without "parameters", or one that is not an object, passes a null value to Close,
  // PreOpen and Open.
  const platform::Value parameters = found ? *found : platform::Value();
  auto& registry = env_.platform.registry;
  platform::Scene& scene = env_.platform.scene;

  if (prev) {
    auto module = registry.GlobalAs<scene_module>(*prev);
    // An unknown previous screen is traced only; the next one still opens. A record with prev
    // "v_loader" and scene "v_gameslist" detaches and closes the first, then prepares, attaches
    // and opens the second.
    if (!module) {
      Trace("[ERROR] scene switch: no screen", *prev);
    } else {
      if (platform::Object* object = scene.Find(*prev)) scene.Detach(*object);
      module->Close(parameters);
    }
  }
  if (next) {
    auto module = registry.GlobalAs<scene_module>(*next);
    platform::Object* container = scene.Find(kSceneContainer);
    if (!module || !container) {
      Trace("[ERROR] scene switch: no screen", *next);
      return;
    }
    module->PreOpen(parameters);
    if (platform::Object* object = scene.Find(*next)) {
      scene.Attach(*object, *container);
    } else {
      Trace("[ERROR] scene switch: no root object", *next);
    }
    module->Open(parameters);
  }
}

void v_vazevev::OnNetOnline(const platform::Payload& payload) {
  // Only a value read as true counts as online; any other result brings up the reconnect dialog.
  if (platform::ReadBool(payload.value, "online") == true) return;
  if (m_interface* interface = root_->Interface()) interface->ShowDialogReconnect();
}

bool v_vazevev::ButtonInit(const std::string& object, std::function<void()> handler) {
  platform::Scene& scene = env_.platform.scene;
  platform::Object* button = scene.Find(object);
  if (!button) {
    Trace("[ERROR] ButtonInit: no object", object);
    return false;
  }
  // The scene keeps the handlers below and may call them after this view root is gone, so each
  // tests the token before it touches a member.
  std::weak_ptr<const char> alive = scope_.Token();
  // The names come from the event's target, not from the binding: a clone of the button
  // carries these handlers too and must count as an object of its own.
  button->SetPressHandler([this, alive, object](const platform::PointerEvent& event) {
    if (alive.expired()) return;
    pressed_ = event.target ? event.target->Name() : object;
    // Covers a release that lands away from the button, where its release handler does not run.
    // Without it the old press would stay remembered.
    env_.platform.scene.GetInput().WaitRelease([this, alive](const platform::PointerEvent&) {
      if (!alive.expired()) pressed_.reset();
    });
  });
  // Copies of the release handler, such as those a clone carries, share this one function object
  // and any state inside it.
  auto shared = std::make_shared<std::function<void()>>(std::move(handler));
  button->SetReleaseHandler([this, alive, object, shared](const platform::PointerEvent& event) {
    if (alive.expired()) return;
    const std::string& released = event.target ? event.target->Name() : object;
    // Press and release must name the same object: a press on one button released over another
    // runs neither handler.
    if (pressed_ == released && *shared) {
      try {
        (*shared)();
      } catch (...) {
        // A failing handler goes no further than itself; the button stays bound.
      }
    }
    // The handler may have destroyed the view root, so the token is tested again before pressed_
    // is written.
    if (!alive.expired()) pressed_.reset();
  });
  return true;
}

}  // namespace hub
