#include "hub/views/screens/v_seriedescription.h"

#include "hub/models/m_gameseries.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/views/v_vazevev.h"
#include "hub/views/view_util.h"
#include "platform/platform.h"

namespace hub {

template <class... A>
void v_seriedescription::Trace(const A&... args) const {
  if (auto* view = env_.toolkit.GetViewRoot()) view->Trace(kTag, args...);
}

v_seriedescription::v_seriedescription(HubEnv& env) : env_(env) {
  LoadModuleLayout(env_, kName);
}

v_seriedescription::~v_seriedescription() {
  env_.platform.bus.UnsubscribeAll(this);
}

void v_seriedescription::Init(m_gameseries& gameSeries, m_gameslist& gamesList,
                              m_interface& interface, m_net& net) {
  gameSeries_ = &gameSeries;
  gamesList_ = &gamesList;
  interface_ = &interface;
  net_ = &net;
  Trace("Loaded!");
}

}  // namespace hub
