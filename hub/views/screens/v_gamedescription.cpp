#include "hub/views/screens/v_gamedescription.h"

#include "hub/models/m_gamedescription.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/views/v_vazevev.h"
#include "hub/views/view_util.h"
#include "platform/platform.h"

namespace hub {

template <class... A>
void v_gamedescription::Trace(const A&... args) const {
  if (auto* view = env_.toolkit.GetViewRoot()) view->Trace(kTag, args...);
}

v_gamedescription::v_gamedescription(HubEnv& env) : env_(env) {
  LoadModuleLayout(env_, kName);
}

v_gamedescription::~v_gamedescription() {
  env_.platform.bus.UnsubscribeAll(this);
}

void v_gamedescription::Init(m_gamedescription& gameDescription, m_gameslist& gamesList,
                             m_interface& interface, m_net& net) {
  gameDescription_ = &gameDescription;
  gamesList_ = &gamesList;
  interface_ = &interface;
  net_ = &net;
  Trace("Loaded!");
}

}  // namespace hub
