#include "hub/views/ingame/v_ingameterms.h"

#include "hub/module_table.h"

namespace hub {

static const ModuleRegistration registration{
    ViewModule<v_ingameterms>(ModuleKind::kInGameDialog, 30)};

}  // namespace hub
