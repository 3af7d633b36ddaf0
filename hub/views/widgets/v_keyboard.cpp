#include "hub/views/widgets/v_keyboard.h"

#include "hub/module_table.h"
#include "hub/views/v_vazevev.h"
#include "platform/bus.h"
#include "platform/platform.h"

namespace hub {

namespace {
const ModuleRegistration registration{ViewModule<v_keyboard>(ModuleKind::kWidget, 40)};
}  // namespace

v_keyboard::v_keyboard(HubEnv& env) : widget_base(env, kName, kTag) {}

}  // namespace hub
