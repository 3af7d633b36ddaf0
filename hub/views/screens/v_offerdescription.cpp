#include "hub/views/screens/v_offerdescription.h"

#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_offerdescription.h"
#include "hub/views/v_vazevev.h"
#include "hub/views/view_util.h"
#include "platform/platform.h"

namespace hub {

template <class... A>
void v_offerdescription::Trace(const A&... args) const {
  if (auto* view = env_.toolkit.GetViewRoot()) view->Trace(kTag, args...);
}

v_offerdescription::v_offerdescription(HubEnv& env) : env_(env) {
  LoadModuleLayout(env_, kName);
}

v_offerdescription::~v_offerdescription() {
  env_.platform.bus.UnsubscribeAll(this);
}

void v_offerdescription::Init(m_offerdescription& offerDescription, m_interface& interface,
                              m_net& net) {
  offerDescription_ = &offerDescription;
  interface_ = &interface;
  net_ = &net;
  Trace("Loaded!");
}

}  // namespace hub
