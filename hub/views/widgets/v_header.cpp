#include "hub/views/widgets/v_header.h"

#include "hub/module_table.h"
#include "hub/views/v_vazevev.h"
#include "platform/bus.h"
#include "platform/platform.h"

namespace hub {

static const ModuleRegistration registration{ViewModule<v_header>(ModuleKind::kWidget, 10)};

v_header::v_header(HubEnv& env) : widget_base(env, kName, kTag) {}

void v_header::ChangeStatus(const std::optional<std::string>& scene) {
  status_ = scene;
}

}  // namespace hub
