/*
 * Builds the hub's models from the module table and runs the stack of open scenes. Initialize must
 * run first, because it fills byName_, which the typed accessors and IsOnline look in; until then
 * they answer with nothing. A scene change enters through SceneSwitch, which queues it and passes
 * it to RunSceneSwitch, and that alters sceneQueue_, sends the bus event and informs the header.
 * models_ shares ownership of the models, while byName_ holds plain pointers to the same objects.
 */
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
#include "hub/module_table.h"
#include "hub/modules.h"
#include "platform/bus.h"
#include "platform/platform.h"
#include "platform/registry.h"

namespace hub {

// The constructor of this object adds the root to the module table during static initialisation,
// ahead of any start-up code that reads the table.
static const ModuleRegistration registration{
    {"m_vazevev", kModelRootPath, ModuleKind::kModelRoot, 0, FactoryOf<m_vazevev>(), {}}};

m_vazevev::m_vazevev(HubEnv& env) : env_(env) {}

m_vazevev::~m_vazevev() = default;

// A miss leaves the map unchanged and gives null. The template overload casts this result, so an
// unloaded model and one of another type look the same to its caller.
model_module* m_vazevev::Model(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

m_loader* m_vazevev::Loader() const {
  return Model<m_loader>("loader");
}
m_net* m_vazevev::Net() const {
  return Model<m_net>("net");
}
m_interface* m_vazevev::Interface() const {
  return Model<m_interface>("interface");
}
m_gameslist* m_vazevev::GamesList() const {
  return Model<m_gameslist>("gameslist");
}
m_gameseries* m_vazevev::GameSeries() const {
  return Model<m_gameseries>("gameseries");
}
m_offers* m_vazevev::Offers() const {
  return Model<m_offers>("offers");
}
m_settings* m_vazevev::Settings() const {
  return Model<m_settings>("settings");
}
m_gamedescription* m_vazevev::GameDescription() const {
  return Model<m_gamedescription>("gamedescription");
}
m_offerdescription* m_vazevev::OfferDescription() const {
  return Model<m_offerdescription>("offerdescription");
}
m_club* m_vazevev::Club() const {
  return Model<m_club>("club");
}
m_account* m_vazevev::Account() const {
  return Model<m_account>("account");
}

// Loads a separate instance of each model in its load position, keeps it, fills its slot and
// only then runs its Initialize, so the model can use the accessors of every model loaded
// before it.
void m_vazevev::Initialize() {
  // A second run would load new instances over the slots in use. The flag is set before the loop,
  // so a call made from inside a model's Initialize is refused too.
  if (initialized_) {
    Trace("[ERROR] Initialize: the models are loaded already");
    return;
  }
  initialized_ = true;
  for (const ModuleEntry* entry : ModulesOf(ModuleKind::kModel)) {
    std::shared_ptr<platform::Module> module = env_.platform.registry.LoadInstance(entry->path);
    auto model = std::dynamic_pointer_cast<model_module>(module);
    // The cast gives null for a failed load as well as for a module of another type. The slot then
    // stays absent, its accessor answers null, and the remaining models still load.
    if (!model) {
      Trace("[ERROR] no model module at", entry->path);
      continue;
    }
    models_.push_back(model);
    byName_[entry->name] = model.get();
    model->Initialize(*this);
  }
  Trace("Initialized!");
  // The client starts after the loop, so that every model that could be loaded has already run its
  // Initialize.
  if (m_net* net = Net()) net->Start();
  Trace("Loaded!");
}

std::optional<bool> m_vazevev::IsOnline() const {
  m_net* net = Net();
  if (!net) return std::nullopt;
  return net->IsOnline();
}

void m_vazevev::SceneSwitch(const std::optional<std::string>& scene, bool isBack,
                            const Value& parameters) {
  // Even an idle call goes through the queue, and the parameters are copied because a deferred
  // switch runs after its caller has returned. If the switch to A triggers requests for B and C,
  // both inner calls return at once and the outer loop runs B, then C.
  pendingSwitches_.push_back({scene, isBack, parameters});
  if (switching_) return;
  switching_ = true;
  while (!pendingSwitches_.empty()) {
    // The request leaves the queue before it runs, since the run itself may append further
    // requests.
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
  // Read before the stack changes; afterwards the top would already be the new scene.
  std::optional<std::string> prev = SceneGetCurrent();
  if (isBack) {
    // With the stack [a, b], a back step naming a leaves [a] and reports b as prev. The scene
    // given is reported but not compared with the new top, and on an empty stack the event still
    // goes out.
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
  // For [a, b, c] the index is 3 - 2 = 1, which is b. The size check above keeps the unsigned
  // subtraction from wrapping.
  return sceneQueue_[sceneQueue_.size() - 2];
}

}  // namespace hub
