/*
 * Registers the sign-up form and sets the shared form to three fields, with its link leading back
 * to the sign-in twin.
 */
#include "hub/views/ingame/v_ingamesignup.h"

#include "hub/module_table.h"

namespace hub {

static const ModuleRegistration registration{
    ViewModule<v_ingamesignup>(ModuleKind::kInGameDialog, 20)};

// Designated initialisers must follow the order in which Config declares its members.
v_ingamesignup::v_ingamesignup(HubEnv& env)
    : ingame_form(env, {.name = kName,
                        .tag = kTag,
                        .signUp = true,
                        .offset = 30,
                        .otherForm = "v_ingamesignin",
                        .otherLink = "tosignin",
                        .popupEvent = "SignUpPopup",
                        .sourceField = "reg_source",
                        .successField = "reg_success",
                        .buttonSource = "SignUp",
                        .popupName = "signup"}) {}

}  // namespace hub
