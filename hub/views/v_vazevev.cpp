#include "hub/views/v_vazevev.h"

#include "hub/models/m_account.h"
#include "hub/models/m_club.h"
#include "hub/models/m_gamedescription.h"
#include "hub/models/m_gameseries.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_offerdescription.h"
#include "hub/models/m_offers.h"
#include "hub/models/m_settings.h"
#include "hub/models/m_vazevev.h"
#include "hub/modules.h"
#include "hub/views/screens/v_club.h"
#include "hub/views/screens/v_gamedescription.h"
#include "hub/views/screens/v_gameslist.h"
#include "hub/views/screens/v_interface.h"
#include "hub/views/screens/v_myaccount.h"
#include "hub/views/screens/v_offerdescription.h"
#include "hub/views/screens/v_offers.h"
#include "hub/views/screens/v_seriedescription.h"
#include "hub/views/screens/v_settings.h"
#include "hub/views/screens/v_signin.h"
#include "hub/views/screens/v_signup.h"
#include "hub/views/v_loader.h"
#include "platform/facts.h"
#include "platform/game_host.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace hub {

const std::vector<std::string>& v_vazevev::Screens() {
  static const std::vector<std::string> screens = {"v_interface",
                                                   "v_gameslist",
                                                   "v_offers",
                                                   "v_settings",
                                                   "v_gamedescription",
                                                   "v_seriedescription",
                                                   "v_offerdescription",
                                                   "v_club",
                                                   "v_myaccount",
                                                   "v_signin",
                                                   "v_signup"};
  return screens;
}

const std::vector<std::string>& v_vazevev::Widgets() {
  static const std::vector<std::string> widgets = {"v_header",   "v_footer",  "v_terms",
                                                   "v_keyboard", "v_waiting", "v_dialog"};
  return widgets;
}

const std::vector<std::pair<std::string, std::string>>& v_vazevev::InGameDialogs() {
  static const std::vector<std::pair<std::string, std::string>> dialogs = {
      {"v_ingamesignin", "assets/vazevev/scripts/views/mod_v_ingamesignin"},
      {"v_ingamesignup", "assets/vazevev/scripts/views/mod_v_ingamesignup"},
      {"v_ingameterms", "assets/vazevev/scripts/views/mod_v_ingameterms"},
      {"v_ingamedialog", "assets/vazevev/scripts/views/mod_v_ingamedialog"},
  };
  return dialogs;
}

v_vazevev::v_vazevev(HubEnv& env) : env_(env) {}

v_vazevev::~v_vazevev() {
  *alive_ = false;
  if (root_) env_.platform.bus.UnsubscribeAll(this);
}

void v_vazevev::Initialize(m_vazevev& root) {
  root_ = &root;
  platform::Scene& scene = env_.platform.scene;
  platform::Object* container = scene.Find(kSceneContainer);
  if (!container)
    container = scene.Create(platform::Kind::kPlain, kSceneContainer, &scene.HubLevel());
  if (container && env_.platform.facts.deviceModel == "iPhone X") {
    container->SetX(0);
    scene.InterfaceLayer().SetX(0);
  }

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
  if (app.w > 0 && app.h > 0) scene.HubLevel().SetScale(scaled.w / app.w, scaled.h / app.h);

  auto& bus = env_.platform.bus;
  bus.Subscribe(
      m_vazevev::Event_Scene_Updated, this,
      [this](const std::string&, const platform::Payload& payload) { OnSceneUpdated(payload); });
  bus.Subscribe(
      m_net::Event_Net_Online, this,
      [this](const std::string&, const platform::Payload& payload) { OnNetOnline(payload); });
  Trace("Loaded!");
}

void v_vazevev::LoadModules() {
  auto& registry = env_.platform.registry;
  for (const std::string& name : Screens()) {
    if (!registry.LoadGlobal(ViewPath(name), name)) {
      Trace("[ERROR] no screen module at", ViewPath(name));
    }
  }
  for (const auto& [name, path] : InGameDialogs()) {
    if (!env_.platform.host.RegisterDialog(name, path)) {
      Trace("[ERROR] the game host refused the dialog", name);
    }
  }
  Trace("Modules Loaded!");
}

namespace {

// Calls `init` with the screen and its models when the screen and every model exist.
template <class S, class... M>
void InitScreen(const v_vazevev& view, platform::ModuleRegistry& registry, const std::string& name,
                void (S::*init)(M&...), M*... models) {
  auto screen = registry.GlobalAs<S>(name);
  if (!screen) {
    view.Trace("[ERROR] InitModules: no screen", name);
    return;
  }
  if (((models == nullptr) || ...)) {
    view.Trace("[ERROR] InitModules: a model of", name, "is missing");
    return;
  }
  ((*screen).*init)(*models...);
}

}  // namespace

void v_vazevev::InitModules() {
  auto& registry = env_.platform.registry;
  m_vazevev& r = *root_;
  InitScreen(*this, registry, "v_interface", &v_interface::Init, r.Interface());
  InitScreen(*this, registry, "v_gameslist", &v_gameslist::Init, r.GamesList(), r.Interface(),
             r.Net());
  InitScreen(*this, registry, "v_offers", &v_offers::Init, r.Offers(), r.Interface(), r.GamesList(),
             r.Net());
  InitScreen(*this, registry, "v_settings", &v_settings::Init, r.Settings(), r.Interface(),
             r.Net());
  InitScreen(*this, registry, "v_gamedescription", &v_gamedescription::Init, r.GameDescription(),
             r.GamesList(), r.Interface(), r.Net());
  InitScreen(*this, registry, "v_seriedescription", &v_seriedescription::Init, r.GameSeries(),
             r.GamesList(), r.Interface(), r.Net());
  InitScreen(*this, registry, "v_offerdescription", &v_offerdescription::Init, r.OfferDescription(),
             r.Interface(), r.Net());
  InitScreen(*this, registry, "v_club", &v_club::Init, r.Club(), r.Interface(), r.GamesList(),
             r.Net());
  InitScreen(*this, registry, "v_myaccount", &v_myaccount::Init, r.Account(), r.Interface(),
             r.Net());
  InitScreen(*this, registry, "v_signin", &v_signin::Init, r.Account(), r.Interface(), r.Net());
  InitScreen(*this, registry, "v_signup", &v_signup::Init, r.Account(), r.Interface(), r.Net());

  platform::Scene& scene = env_.platform.scene;
  for (const std::string& name : Widgets()) {
    auto widget =
        std::dynamic_pointer_cast<widget_module>(registry.LoadGlobal(ViewPath(name), name));
    if (!widget) {
      Trace("[ERROR] no widget module at", ViewPath(name));
      continue;
    }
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
  const platform::Value parameters = found ? *found : platform::Value();
  auto& registry = env_.platform.registry;
  platform::Scene& scene = env_.platform.scene;

  if (prev) {
    auto module = registry.GlobalAs<scene_module>(*prev);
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
  std::weak_ptr<bool> alive = alive_;
  // The names come from the event's target, not from the binding: a clone of the button
  // carries these handlers too and must count as an object of its own.
  button->SetPressHandler([this, alive, object](const platform::PointerEvent& event) {
    if (alive.expired()) return;
    pressed_ = event.target ? event.target->Name() : object;
    env_.platform.scene.GetInput().WaitRelease([this, alive](const platform::PointerEvent&) {
      if (!alive.expired()) pressed_.reset();
    });
  });
  auto shared = std::make_shared<std::function<void()>>(std::move(handler));
  button->SetReleaseHandler([this, alive, object, shared](const platform::PointerEvent& event) {
    if (alive.expired()) return;
    const std::string& released = event.target ? event.target->Name() : object;
    if (pressed_ == released && *shared) {
      try {
        (*shared)();
      } catch (...) {
        // A failing handler goes no further than itself; the button stays bound.
      }
    }
    if (!alive.expired()) pressed_.reset();
  });
  return true;
}

}  // namespace hub
