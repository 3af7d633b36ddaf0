/*
 * Binds module paths to factories in the platform's registry. RegisterHubModules goes through the
 * shared modules, models, views and in-game dialogs, using Add for classes built from the hub
 * environment and AddPlain for those that take nothing. Each call hands over a factory and builds
 * no module itself, so the order of the calls is not an order of construction. The paths come from
 * the same constants and helpers that loading code can use, which keeps both sides in step.
 */
#include "hub/modules.h"

#include <memory>

#include "hub/hub_env.h"
#include "hub/models/m_account.h"
#include "hub/models/m_club.h"
#include "hub/models/m_gamedescription.h"
#include "hub/models/m_gameseries.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_loader.h"
#include "hub/models/m_net.h"
#include "hub/models/m_notifications.h"
#include "hub/models/m_offerdescription.h"
#include "hub/models/m_offers.h"
#include "hub/models/m_settings.h"
#include "hub/models/m_vazevev.h"
#include "hub/shared/interface.h"
#include "hub/shared/tests.h"
#include "hub/views/ingame/v_ingamedialog.h"
#include "hub/views/ingame/v_ingamesignin.h"
#include "hub/views/ingame/v_ingamesignup.h"
#include "hub/views/ingame/v_ingameterms.h"
#include "hub/views/screens/v_club.h"
#include "hub/views/screens/v_gamedescription.h"
#include "hub/views/screens/v_gameslist.h"
#include "hub/views/screens/v_interface.h"
#include "hub/views/screens/v_myaccount.h"
#include "hub/views/screens/v_offerdescription.h"
#include "hub/views/screens/v_offers.h"
#include "hub/views/screens/v_seriedescription.h"
#include "hub/views/screens/v_settings.h"
#include "hub/views/screens/v_signin.h"
#include "hub/views/screens/v_signup.h"
#include "hub/views/v_loader.h"
#include "hub/views/v_vazevev.h"
#include "hub/views/widgets/v_dialog.h"
#include "hub/views/widgets/v_footer.h"
#include "hub/views/widgets/v_header.h"
#include "hub/views/widgets/v_keyboard.h"
#include "hub/views/widgets/v_terms.h"
#include "hub/views/widgets/v_waiting.h"
#include "platform/registry.h"

namespace hub {

namespace {

// T needs a constructor that accepts HubEnv&. The lambda captures env by reference, so each
// instance made later works on the same environment rather than on a copy of it.
template <class T>
void Add(platform::ModuleRegistry& registry, const std::string& path, HubEnv& env) {
  registry.Register(path, [&env] { return std::make_shared<T>(env); });
}

// For types with a default constructor. The lambda captures nothing, so these factories do not
// depend on the lifetime of the environment.
template <class T>
void AddPlain(platform::ModuleRegistry& registry, const std::string& path) {
  registry.Register(path, [] { return std::make_shared<T>(); });
}

}  // namespace

void RegisterHubModules(platform::ModuleRegistry& registry, HubEnv& env) {
  // tests and interface declare no constructor that takes an environment, which is why they go
  // through AddPlain.
  AddPlain<tests>(registry, kTestsModulePath);
  AddPlain<interface>(registry, kSharedInterfacePath);

  // The model root and the models.
  Add<m_vazevev>(registry, kModelRootPath, env);
  // The model prefix already ends in "mod_m_", so the bare name is passed: "loader" becomes
  // "assets/vazevev/scripts/models/mod_m_loader". Passing "m_loader" would register a path with
  // the "m_" doubled.
  Add<m_loader>(registry, ModelPath("loader"), env);
  Add<m_net>(registry, ModelPath("net"), env);
  Add<m_notifications>(registry, ModelPath("notifications"), env);
  Add<m_interface>(registry, ModelPath("interface"), env);
  Add<m_gameslist>(registry, ModelPath("gameslist"), env);
  Add<m_gameseries>(registry, ModelPath("gameseries"), env);
  Add<m_offers>(registry, ModelPath("offers"), env);
  Add<m_settings>(registry, ModelPath("settings"), env);
  Add<m_gamedescription>(registry, ModelPath("gamedescription"), env);
  Add<m_offerdescription>(registry, ModelPath("offerdescription"), env);
  Add<m_club>(registry, ModelPath("club"), env);
  Add<m_account>(registry, ModelPath("account"), env);

  // The view root, the screens and the widgets.
  Add<v_vazevev>(registry, kViewRootPath, env);
  // The view prefix ends in "mod_", so here the name keeps its "v_": "v_loader" becomes
  // "assets/vazevev/scripts/views/mod_v_loader".
  Add<v_loader>(registry, ViewPath("v_loader"), env);
  Add<v_interface>(registry, ViewPath("v_interface"), env);
  Add<v_gameslist>(registry, ViewPath("v_gameslist"), env);
  Add<v_offers>(registry, ViewPath("v_offers"), env);
  Add<v_settings>(registry, ViewPath("v_settings"), env);
  Add<v_gamedescription>(registry, ViewPath("v_gamedescription"), env);
  Add<v_seriedescription>(registry, ViewPath("v_seriedescription"), env);
  Add<v_offerdescription>(registry, ViewPath("v_offerdescription"), env);
  Add<v_club>(registry, ViewPath("v_club"), env);
  Add<v_myaccount>(registry, ViewPath("v_myaccount"), env);
  Add<v_signin>(registry, ViewPath("v_signin"), env);
  Add<v_signup>(registry, ViewPath("v_signup"), env);
  // Screens, widgets and in-game dialogs share one flat path prefix; the source folders they live
  // in play no part. Their names must therefore differ across all three groups, or the later
  // registration would take the place of the earlier one.
  Add<v_header>(registry, ViewPath("v_header"), env);
  Add<v_footer>(registry, ViewPath("v_footer"), env);
  Add<v_terms>(registry, ViewPath("v_terms"), env);
  Add<v_keyboard>(registry, ViewPath("v_keyboard"), env);
  Add<v_waiting>(registry, ViewPath("v_waiting"), env);
  Add<v_dialog>(registry, ViewPath("v_dialog"), env);

  // The dialogs the game host shows over a running game.
  Add<v_ingamesignin>(registry, ViewPath("v_ingamesignin"), env);
  Add<v_ingamesignup>(registry, ViewPath("v_ingamesignup"), env);
  Add<v_ingameterms>(registry, ViewPath("v_ingameterms"), env);
  Add<v_ingamedialog>(registry, ViewPath("v_ingamedialog"), env);
}

}  // namespace hub
