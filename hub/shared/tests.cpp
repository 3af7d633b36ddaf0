/*
 * Enters the self-test module in the module table at position 10, with a factory that ignores the
 * environment.
 */
#include "hub/shared/tests.h"

#include <memory>

#include "hub/module_table.h"

namespace hub {

namespace {
const ModuleRegistration registration{
    {"tests",
     kTestsModulePath,
     ModuleKind::kShared,
     10,
     [](HubEnv&) -> std::shared_ptr<platform::Module> { return std::make_shared<tests>(); },
     {}}};
}  // namespace

}  // namespace hub
