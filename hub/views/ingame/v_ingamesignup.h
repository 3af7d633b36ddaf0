// v_ingamesignup: the sign-up form shown over a running game: an e-mail, a password and its repeat,
// or a social provider (which signs in). See ingame_form.h.
#pragma once

#include "hub/views/ingame/ingame_form.h"

namespace hub {

class v_ingamesignup : public ingame_form {
 public:
  static constexpr const char* kName = "v_ingamesignup";
  static constexpr const char* kTag = "[ingamesignup]";

  explicit v_ingamesignup(HubEnv& env);
};

}  // namespace hub
