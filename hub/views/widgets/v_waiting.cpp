#include "hub/views/widgets/v_waiting.h"

#include "hub/views/v_vazevev.h"
#include "hub/views/view_util.h"
#include "platform/bus.h"
#include "platform/platform.h"

namespace hub {

template <class... A>
void v_waiting::Trace(const A&... args) const {
  if (auto* view = env_.toolkit.GetViewRoot()) view->Trace(kTag, args...);
}

v_waiting::v_waiting(HubEnv& env) : env_(env) {
  LoadModuleLayout(env_, kName);
}

v_waiting::~v_waiting() {
  env_.platform.bus.UnsubscribeAll(this);
}

void v_waiting::Init(m_interface& interface, m_vazevev& root, m_net& net) {
  interface_ = &interface;
  root_ = &root;
  net_ = &net;
  Trace("Loaded!");
}

}  // namespace hub
