#include "hub/views/widgets/v_terms.h"

#include "hub/module_table.h"
#include "hub/views/v_vazevev.h"
#include "platform/bus.h"
#include "platform/platform.h"

namespace hub {

static const ModuleRegistration registration{ViewModule<v_terms>(ModuleKind::kWidget, 30)};

v_terms::v_terms(HubEnv& env) : widget_base(env, kName, kTag) {}

}  // namespace hub
