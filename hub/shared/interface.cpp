/*
 * Enters the shared interface module in the module table at position 20, after tests, with a
 * factory that ignores the environment.
 */
#include "hub/shared/interface.h"

#include <memory>

#include "hub/module_table.h"

namespace hub {

namespace {
const ModuleRegistration registration{
    {"interface",
     kSharedInterfacePath,
     ModuleKind::kShared,
     20,
     [](HubEnv&) -> std::shared_ptr<platform::Module> { return std::make_shared<interface>(); },
     {}}};
}  // namespace

}  // namespace hub
