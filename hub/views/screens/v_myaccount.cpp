#include "hub/views/screens/v_myaccount.h"

#include "hub/models/m_account.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/views/v_vazevev.h"
#include "platform/platform.h"

namespace hub {

static const ModuleRegistration registration{ScreenModule<v_myaccount>(
    90, &v_myaccount::Init, &m_vazevev::Account, &m_vazevev::Interface, &m_vazevev::Net)};

v_myaccount::v_myaccount(HubEnv& env) : screen_base(env, kName, kTag) {}

void v_myaccount::Init(m_account& account, m_interface& interface, m_net& net) {
  account_ = &account;
  interface_ = &interface;
  net_ = &net;
  Trace("Loaded!");
}

void v_myaccount::PreOpen(const platform::Value& parameters) {
  (void)parameters;
  openScope_.Subscribe(m_interface::Event_Interface_SystemBack_Pressed);
}

void v_myaccount::Close(const platform::Value& parameters) {
  screen_base::Close(parameters);
}

}  // namespace hub
