#include "hub/views/widgets/v_keyboard.h"

#include "hub/views/v_vazevev.h"
#include "hub/views/view_util.h"
#include "platform/bus.h"
#include "platform/platform.h"

namespace hub {

template <class... A>
void v_keyboard::Trace(const A&... args) const {
  if (auto* view = env_.toolkit.GetViewRoot()) view->Trace(kTag, args...);
}

v_keyboard::v_keyboard(HubEnv& env) : env_(env) {
  LoadModuleLayout(env_, kName);
}

v_keyboard::~v_keyboard() {
  env_.platform.bus.UnsubscribeAll(this);
}

void v_keyboard::Init(m_interface& interface, m_vazevev& root, m_net& net) {
  interface_ = &interface;
  root_ = &root;
  net_ = &net;
  Trace("Loaded!");
}

}  // namespace hub
