#include "hub/views/widgets/v_dialog.h"

#include "hub/module_table.h"
#include "hub/views/v_vazevev.h"
#include "platform/bus.h"
#include "platform/platform.h"

namespace hub {

namespace {
const ModuleRegistration registration{ViewModule<v_dialog>(ModuleKind::kWidget, 60)};
}  // namespace

v_dialog::v_dialog(HubEnv& env) : widget_base(env, kName, kTag) {}

}  // namespace hub
