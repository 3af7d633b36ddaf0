#include "hub/views/screens/v_myaccount.h"

#include "hub/models/m_account.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/views/v_vazevev.h"
#include "hub/views/view_util.h"
#include "platform/platform.h"

namespace hub {

template <class... A>
void v_myaccount::Trace(const A&... args) const {
  if (auto* view = env_.toolkit.GetViewRoot()) view->Trace(kTag, args...);
}

v_myaccount::v_myaccount(HubEnv& env) : env_(env) {
  LoadModuleLayout(env_, kName);
}

v_myaccount::~v_myaccount() {
  env_.platform.bus.UnsubscribeAll(this);
  env_.platform.bus.UnsubscribeAll(&openOwner_);
}

void v_myaccount::Init(m_account& account, m_interface& interface, m_net& net) {
  account_ = &account;
  interface_ = &interface;
  net_ = &net;
  Trace("Loaded!");
}

void v_myaccount::PreOpen(const platform::Value& parameters) {
  (void)parameters;
  env_.platform.bus.Subscribe(m_interface::Event_Interface_SystemBack_Pressed, &openOwner_,
                              [](const std::string&, const platform::Payload&) {});
}

void v_myaccount::Close(const platform::Value& parameters) {
  (void)parameters;
  env_.platform.bus.UnsubscribeAll(&openOwner_);
}

}  // namespace hub
