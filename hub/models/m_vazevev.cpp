#include "hub/models/m_vazevev.h"

#include "hub/models/m_account.h"
#include "hub/models/m_club.h"
#include "hub/models/m_gamedescription.h"
#include "hub/models/m_gameseries.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_loader.h"
#include "hub/models/m_net.h"
#include "hub/models/m_notifications.h"
#include "hub/models/m_offerdescription.h"
#include "hub/models/m_offers.h"
#include "hub/models/m_settings.h"
#include "hub/modules.h"
#include "platform/bus.h"
#include "platform/platform.h"
#include "platform/registry.h"

namespace hub {

const std::vector<m_vazevev::ModelEntry>& m_vazevev::LoadOrder() {
  static const std::vector<ModelEntry> order = {
      {"loader", m_loader::kTag},
      {"net", m_net::kTag},
      {"notifications", m_notifications::kTag},
      {"interface", m_interface::kTag},
      {"gameslist", m_gameslist::kTag},
      {"gameseries", m_gameseries::kTag},
      {"offers", m_offers::kTag},
      {"settings", m_settings::kTag},
      {"gamedescription", m_gamedescription::kTag},
      {"offerdescription", m_offerdescription::kTag},
      {"club", m_club::kTag},
      {"account", m_account::kTag},
  };
  return order;
}

m_vazevev::m_vazevev(HubEnv& env) : env_(env) {}

m_vazevev::~m_vazevev() = default;

// Loads a separate instance of the model, keeps it, fills its slot and only then runs its
// Initialize, so the model can use the accessors of every model loaded before it.
template <class T>
T* m_vazevev::Load(const ModelEntry& entry) {
  const std::string path = ModelPath(entry.name);
  std::shared_ptr<platform::Module> module = env_.platform.registry.LoadInstance(path);
  auto model = std::dynamic_pointer_cast<model_module>(module);
  T* typed = dynamic_cast<T*>(model.get());
  if (!typed) {
    Trace("[ERROR] no model module at", path);
    return nullptr;
  }
  models_.push_back(model);
  return typed;
}

void m_vazevev::Initialize() {
  if (initialized_) {
    Trace("[ERROR] Initialize: the models are loaded already");
    return;
  }
  initialized_ = true;
  for (const ModelEntry& entry : LoadOrder()) {
    const std::string name = entry.name;
    model_module* model = nullptr;
    if (name == "loader")
      model = loader_ = Load<m_loader>(entry);
    else if (name == "net")
      model = net_ = Load<m_net>(entry);
    else if (name == "notifications")
      model = notifications_ = Load<m_notifications>(entry);
    else if (name == "interface")
      model = interface_ = Load<m_interface>(entry);
    else if (name == "gameslist")
      model = gamesList_ = Load<m_gameslist>(entry);
    else if (name == "gameseries")
      model = gameSeries_ = Load<m_gameseries>(entry);
    else if (name == "offers")
      model = offers_ = Load<m_offers>(entry);
    else if (name == "settings")
      model = settings_ = Load<m_settings>(entry);
    else if (name == "gamedescription")
      model = gameDescription_ = Load<m_gamedescription>(entry);
    else if (name == "offerdescription") {
      model = offerDescription_ = Load<m_offerdescription>(entry);
    } else if (name == "club")
      model = club_ = Load<m_club>(entry);
    else if (name == "account")
      model = account_ = Load<m_account>(entry);
    if (model) model->Initialize(*this);
  }
  Trace("Initialized!");
  if (net_) net_->Start();
  Trace("Loaded!");
}

std::optional<bool> m_vazevev::IsOnline() const {
  if (!net_) return std::nullopt;
  return net_->IsOnline();
}

void m_vazevev::SceneSwitch(const std::optional<std::string>& scene, bool isBack,
                            const Value& parameters) {
  pendingSwitches_.push_back({scene, isBack, parameters});
  if (switching_) return;
  switching_ = true;
  while (!pendingSwitches_.empty()) {
    PendingSwitch next = std::move(pendingSwitches_.front());
    pendingSwitches_.pop_front();
    RunSceneSwitch(next.scene, next.isBack, next.parameters);
  }
  switching_ = false;
}

void m_vazevev::RunSceneSwitch(const std::optional<std::string>& scene, bool isBack,
                               const Value& parameters) {
  auto& registry = env_.platform.registry;
  // Every scene opened must be a loaded screen; a name that is not one is refused whole.
  if (scene && !registry.GlobalAs<scene_module>(*scene)) {
    Trace("[ERROR] SceneSwitch: no loaded screen named", *scene);
    return;
  }
  std::optional<std::string> prev = SceneGetCurrent();
  if (isBack) {
    if (!sceneQueue_.empty()) sceneQueue_.pop_back();
  } else if (scene) {
    sceneQueue_.push_back(*scene);
  } else {
    Trace("[ERROR] SceneSwitch: a forward switch needs a scene");
    return;
  }
  Value payload = Value::object();
  if (scene) payload["scene"] = *scene;
  if (prev) payload["prev"] = *prev;
  if (!parameters.is_null()) payload["parameters"] = parameters;
  env_.platform.bus.Send(Event_Scene_Updated, platform::Payload(std::move(payload)));

  // The header bar is loaded only after the first switch.
  auto header = std::dynamic_pointer_cast<scene_status_module>(registry.Global("v_header"));
  if (header) header->ChangeStatus(scene);
}

std::optional<std::string> m_vazevev::SceneGetCurrent() const {
  if (sceneQueue_.empty()) return std::nullopt;
  return sceneQueue_.back();
}

std::optional<std::string> m_vazevev::SceneGetPrevious() const {
  if (sceneQueue_.size() < 2) return std::nullopt;
  return sceneQueue_[sceneQueue_.size() - 2];
}

}  // namespace hub
