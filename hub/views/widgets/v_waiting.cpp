#include "hub/views/widgets/v_waiting.h"

#include "hub/module_table.h"
#include "hub/views/v_vazevev.h"
#include "platform/bus.h"
#include "platform/platform.h"

namespace hub {

namespace {
const ModuleRegistration registration{ViewModule<v_waiting>(ModuleKind::kWidget, 50)};
}  // namespace

v_waiting::v_waiting(HubEnv& env) : widget_base(env, kName, kTag) {}

}  // namespace hub
