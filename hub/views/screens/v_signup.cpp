#include "hub/views/screens/v_signup.h"

#include "hub/models/m_account.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/views/v_vazevev.h"
#include "platform/platform.h"

namespace hub {

static const ModuleRegistration registration{ScreenModule<v_signup>(
    110, &v_signup::Init, &m_vazevev::Account, &m_vazevev::Interface, &m_vazevev::Net)};

v_signup::v_signup(HubEnv& env) : screen_base(env, kName, kTag) {}

void v_signup::Init(m_account& account, m_interface& interface, m_net& net) {
  account_ = &account;
  interface_ = &interface;
  net_ = &net;
  Trace("Loaded!");
}

void v_signup::PreOpen(const platform::Value& parameters) {
  (void)parameters;
  openScope_.Subscribe(m_interface::Event_Interface_SystemBack_Pressed);
  interface_->SetFooterActive(platform::Value{{"active", false}});
}

void v_signup::Close(const platform::Value& parameters) {
  screen_base::Close(parameters);
  interface_->SetFooterActive(platform::Value{{"active", true}});
}

}  // namespace hub
