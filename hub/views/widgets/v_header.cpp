#include "hub/views/widgets/v_header.h"

#include "hub/views/v_vazevev.h"
#include "hub/views/view_util.h"
#include "platform/bus.h"
#include "platform/platform.h"

namespace hub {

template <class... A>
void v_header::Trace(const A&... args) const {
  if (auto* view = env_.toolkit.GetViewRoot()) view->Trace(kTag, args...);
}

v_header::v_header(HubEnv& env) : env_(env) {
  LoadModuleLayout(env_, kName);
}

v_header::~v_header() {
  env_.platform.bus.UnsubscribeAll(this);
}

void v_header::Init(m_interface& interface, m_vazevev& root, m_net& net) {
  interface_ = &interface;
  root_ = &root;
  net_ = &net;
  Trace("Loaded!");
}

void v_header::ChangeStatus(const std::optional<std::string>& scene) {
  status_ = scene;
}

}  // namespace hub
