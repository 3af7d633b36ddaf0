#include "hub/models/m_interface.h"

#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "platform/bus.h"
#include "platform/facts.h"
#include "platform/platform.h"

namespace hub {

namespace {
const ModuleRegistration registration{ModelModule<m_interface>("interface", 40)};
}  // namespace

// The scale factor and the inset are read once, when the module is loaded.
m_interface::m_interface(HubEnv& env)
    : model_base(env, kTag),
      scale_(env.toolkit.GetScaleFactor()),
      bottomInset_(static_cast<double>(env.platform.facts.bottomInset)) {}

void m_interface::Initialize(m_vazevev& root) {
  Attach(root);
  scope_.Subscribe(m_vazevev::Event_Scene_Updated,
                   [this](const std::string&, const platform::Payload& payload) {
                     if (payload.value.is_null()) return;
                     env_.platform.bus.Send(Event_Interface_Scene_Updated, payload);
                   });
  Trace("Loaded!");
}

void m_interface::SceneSwitch(const std::optional<std::string>& scene, bool isBack,
                              const platform::Value& parameters) {
  root_->SceneSwitch(scene, isBack, parameters);
}

std::optional<std::string> m_interface::SceneGetCurrent() const {
  return root_->SceneGetCurrent();
}

std::optional<std::string> m_interface::SceneGetPrevious() const {
  return root_->SceneGetPrevious();
}

void m_interface::SetFooterActive(const platform::Value& data) {
  env_.platform.bus.Send(Event_Interface_SetFooter_Active, data);
}

void m_interface::ShowDialogReconnect() {
  env_.platform.bus.Send(Event_Interface_Dialog_Show,
                         platform::Value{{"dialogType", "connection"}});
}

}  // namespace hub
