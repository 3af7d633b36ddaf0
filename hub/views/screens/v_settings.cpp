#include "hub/views/screens/v_settings.h"

#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_settings.h"
#include "hub/views/v_vazevev.h"
#include "hub/views/view_util.h"
#include "platform/platform.h"

namespace hub {

template <class... A>
void v_settings::Trace(const A&... args) const {
  if (auto* view = env_.toolkit.GetViewRoot()) view->Trace(kTag, args...);
}

v_settings::v_settings(HubEnv& env) : env_(env) {
  LoadModuleLayout(env_, kName);
}

v_settings::~v_settings() {
  env_.platform.bus.UnsubscribeAll(this);
  env_.platform.bus.UnsubscribeAll(&openOwner_);
}

void v_settings::Init(m_settings& settings, m_interface& interface, m_net& net) {
  settings_ = &settings;
  interface_ = &interface;
  net_ = &net;
  Trace("Loaded!");
}

void v_settings::PreOpen(const platform::Value& parameters) {
  (void)parameters;
  env_.platform.bus.Subscribe(m_interface::Event_Interface_SystemBack_Pressed, &openOwner_,
                              [](const std::string&, const platform::Payload&) {});
}

void v_settings::Close(const platform::Value& parameters) {
  (void)parameters;
  env_.platform.bus.UnsubscribeAll(&openOwner_);
}

}  // namespace hub
