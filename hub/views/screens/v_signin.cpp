#include "hub/views/screens/v_signin.h"

#include "hub/models/m_account.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/views/v_vazevev.h"
#include "hub/views/view_util.h"
#include "platform/platform.h"

namespace hub {

template <class... A>
void v_signin::Trace(const A&... args) const {
  if (auto* view = env_.toolkit.GetViewRoot()) view->Trace(kTag, args...);
}

v_signin::v_signin(HubEnv& env) : env_(env) {
  LoadModuleLayout(env_, kName);
}

v_signin::~v_signin() {
  env_.platform.bus.UnsubscribeAll(this);
  env_.platform.bus.UnsubscribeAll(&openOwner_);
}

void v_signin::Init(m_account& account, m_interface& interface, m_net& net) {
  account_ = &account;
  interface_ = &interface;
  net_ = &net;
  Trace("Loaded!");
}

void v_signin::PreOpen(const platform::Value& parameters) {
  (void)parameters;
  env_.platform.bus.Subscribe(m_interface::Event_Interface_SystemBack_Pressed, &openOwner_,
                              [](const std::string&, const platform::Payload&) {});
  interface_->SetFooterActive(platform::Value{{"active", false}});
}

void v_signin::Close(const platform::Value& parameters) {
  (void)parameters;
  env_.platform.bus.UnsubscribeAll(&openOwner_);
  interface_->SetFooterActive(platform::Value{{"active", true}});
}

}  // namespace hub
