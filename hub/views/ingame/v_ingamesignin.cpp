#include "hub/views/ingame/v_ingamesignin.h"

#include "hub/module_table.h"

namespace hub {

static const ModuleRegistration registration{
    ViewModule<v_ingamesignin>(ModuleKind::kInGameDialog, 10)};

}  // namespace hub
