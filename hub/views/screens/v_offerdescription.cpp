#include "hub/views/screens/v_offerdescription.h"

#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_offerdescription.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/views/v_vazevev.h"
#include "platform/platform.h"

namespace hub {

static const ModuleRegistration registration{
    ScreenModule<v_offerdescription>(70, &v_offerdescription::Init, &m_vazevev::OfferDescription,
                                     &m_vazevev::Interface, &m_vazevev::Net)};

v_offerdescription::v_offerdescription(HubEnv& env) : screen_base(env, kName, kTag) {}

void v_offerdescription::Init(m_offerdescription& offerDescription, m_interface& interface,
                              m_net& net) {
  offerDescription_ = &offerDescription;
  interface_ = &interface;
  net_ = &net;
  Trace("Loaded!");
}

}  // namespace hub
