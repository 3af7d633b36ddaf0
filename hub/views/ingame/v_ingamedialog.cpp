#include "hub/views/ingame/v_ingamedialog.h"

#include "hub/module_table.h"

namespace hub {

namespace {
const ModuleRegistration registration{ViewModule<v_ingamedialog>(ModuleKind::kInGameDialog, 40)};
}  // namespace

}  // namespace hub
