#include "hub/views/ingame/v_ingamesignup.h"

#include "hub/module_table.h"

namespace hub {

static const ModuleRegistration registration{
    ViewModule<v_ingamesignup>(ModuleKind::kInGameDialog, 20)};

}  // namespace hub
