#include "hub/views/screens/v_gamedescription.h"

#include "hub/models/m_gamedescription.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/views/v_vazevev.h"
#include "platform/platform.h"

namespace hub {

namespace {
const ModuleRegistration registration{
    ScreenModule<v_gamedescription>(50, &v_gamedescription::Init, &m_vazevev::GameDescription,
                                    &m_vazevev::GamesList, &m_vazevev::Interface, &m_vazevev::Net)};
}  // namespace

v_gamedescription::v_gamedescription(HubEnv& env) : screen_base(env, kName, kTag) {}

void v_gamedescription::Init(m_gamedescription& gameDescription, m_gameslist& gamesList,
                             m_interface& interface, m_net& net) {
  gameDescription_ = &gameDescription;
  gamesList_ = &gamesList;
  interface_ = &interface;
  net_ = &net;
  Trace("Loaded!");
}

}  // namespace hub
