#include "hub/views/screens/v_seriedescription.h"

#include "hub/models/m_gameseries.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/views/v_vazevev.h"
#include "platform/platform.h"

namespace hub {

static const ModuleRegistration registration{ScreenModule<v_seriedescription>(
    60, &v_seriedescription::Init, &m_vazevev::GameSeries, &m_vazevev::GamesList,
    &m_vazevev::Interface, &m_vazevev::Net)};

v_seriedescription::v_seriedescription(HubEnv& env) : screen_base(env, kName, kTag) {}

void v_seriedescription::Init(m_gameseries& gameSeries, m_gameslist& gamesList,
                              m_interface& interface, m_net& net) {
  gameSeries_ = &gameSeries;
  gamesList_ = &gamesList;
  interface_ = &interface;
  net_ = &net;
  Trace("Loaded!");
}

}  // namespace hub
