#include "hub/views/screens/v_settings.h"

#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_settings.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/views/v_vazevev.h"
#include "platform/platform.h"

namespace hub {

static const ModuleRegistration registration{ScreenModule<v_settings>(
    40, &v_settings::Init, &m_vazevev::Settings, &m_vazevev::Interface, &m_vazevev::Net)};

v_settings::v_settings(HubEnv& env) : screen_base(env, kName, kTag) {}

void v_settings::Init(m_settings& settings, m_interface& interface, m_net& net) {
  settings_ = &settings;
  interface_ = &interface;
  net_ = &net;
  Trace("Loaded!");
}

void v_settings::PreOpen(const platform::Value& parameters) {
  (void)parameters;
  openScope_.Subscribe(m_interface::Event_Interface_SystemBack_Pressed);
}

void v_settings::Close(const platform::Value& parameters) {
  screen_base::Close(parameters);
}

}  // namespace hub
