#include "hub/views/ingame/v_ingamedialog.h"

#include "hub/module_table.h"

namespace hub {

static const ModuleRegistration registration{
    ViewModule<v_ingamedialog>(ModuleKind::kInGameDialog, 40)};

}  // namespace hub
