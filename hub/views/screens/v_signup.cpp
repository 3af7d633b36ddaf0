#include "hub/views/screens/v_signup.h"

#include "hub/models/m_account.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/views/v_vazevev.h"
#include "hub/views/view_util.h"
#include "platform/platform.h"

namespace hub {

template <class... A>
void v_signup::Trace(const A&... args) const {
  if (auto* view = env_.toolkit.GetViewRoot()) view->Trace(kTag, args...);
}

v_signup::v_signup(HubEnv& env) : env_(env) {
  LoadModuleLayout(env_, kName);
}

v_signup::~v_signup() {
  env_.platform.bus.UnsubscribeAll(this);
  env_.platform.bus.UnsubscribeAll(&openOwner_);
}

void v_signup::Init(m_account& account, m_interface& interface, m_net& net) {
  account_ = &account;
  interface_ = &interface;
  net_ = &net;
  Trace("Loaded!");
}

void v_signup::PreOpen(const platform::Value& parameters) {
  (void)parameters;
  env_.platform.bus.Subscribe(m_interface::Event_Interface_SystemBack_Pressed, &openOwner_,
                              [](const std::string&, const platform::Payload&) {});
  interface_->SetFooterActive(platform::Value{{"active", false}});
}

void v_signup::Close(const platform::Value& parameters) {
  (void)parameters;
  env_.platform.bus.UnsubscribeAll(&openOwner_);
  interface_->SetFooterActive(platform::Value{{"active", true}});
}

}  // namespace hub
