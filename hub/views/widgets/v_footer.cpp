#include "hub/views/widgets/v_footer.h"

#include "hub/module_table.h"
#include "hub/views/v_vazevev.h"
#include "platform/bus.h"
#include "platform/platform.h"

namespace hub {

static const ModuleRegistration registration{ViewModule<v_footer>(ModuleKind::kWidget, 20)};

v_footer::v_footer(HubEnv& env) : widget_base(env, kName, kTag) {}

}  // namespace hub
