/*
 * Registers the sign-in form and fills in its Config; layout, typing, sending and the wait for an
 * outcome are inherited from ingame_form.
 */
#include "hub/views/ingame/v_ingamesignin.h"

#include "hub/module_table.h"

namespace hub {

static const ModuleRegistration registration{
    ViewModule<v_ingamesignin>(ModuleKind::kInGameDialog, 10)};

// Config stores bare pointers, so each string here must have static lifetime.
v_ingamesignin::v_ingamesignin(HubEnv& env)
    : ingame_form(env, {.name = kName,
                        .tag = kTag,
                        .signUp = false,
                        .offset = 60,
                        .otherForm = "v_ingamesignup",
                        .otherLink = "tosignup",
                        .popupEvent = "SignInPopup",
                        .sourceField = "login_source",
                        .successField = "login_success",
                        .buttonSource = "SignIn",
                        .popupName = "signin"}) {}

}  // namespace hub
