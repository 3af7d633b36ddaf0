#include "hub/views/screens/v_interface.h"

#include "hub/models/m_interface.h"
#include "hub/views/v_vazevev.h"
#include "hub/views/view_util.h"
#include "platform/platform.h"

namespace hub {

template <class... A>
void v_interface::Trace(const A&... args) const {
  if (auto* view = env_.toolkit.GetViewRoot()) view->Trace(kTag, args...);
}

v_interface::v_interface(HubEnv& env) : env_(env) {
  LoadModuleLayout(env_, kName);
}

v_interface::~v_interface() {
  env_.platform.bus.UnsubscribeAll(this);
}

void v_interface::Init(m_interface& interface) {
  interface_ = &interface;
  Trace("Loaded!");
}

}  // namespace hub
