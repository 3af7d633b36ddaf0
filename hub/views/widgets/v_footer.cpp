#include "hub/views/widgets/v_footer.h"

#include "hub/views/v_vazevev.h"
#include "hub/views/view_util.h"
#include "platform/bus.h"
#include "platform/platform.h"

namespace hub {

template <class... A>
void v_footer::Trace(const A&... args) const {
  if (auto* view = env_.toolkit.GetViewRoot()) view->Trace(kTag, args...);
}

v_footer::v_footer(HubEnv& env) : env_(env) {
  LoadModuleLayout(env_, kName);
}

v_footer::~v_footer() {
  env_.platform.bus.UnsubscribeAll(this);
}

void v_footer::Init(m_interface& interface, m_vazevev& root, m_net& net) {
  interface_ = &interface;
  root_ = &root;
  net_ = &net;
  Trace("Loaded!");
}

}  // namespace hub
