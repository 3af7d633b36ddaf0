#include "hub/views/screens/v_interface.h"

#include "hub/models/m_interface.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/views/v_vazevev.h"
#include "platform/platform.h"

namespace hub {

static const ModuleRegistration registration{
    ScreenModule<v_interface>(10, &v_interface::Init, &m_vazevev::Interface)};

v_interface::v_interface(HubEnv& env) : view_base(env, kName, kTag) {}

void v_interface::Init(m_interface& interface) {
  interface_ = &interface;
  Trace("Loaded!");
}

}  // namespace hub
