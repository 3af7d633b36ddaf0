// v_ingamesignin: the sign-in form shown over a running game: a login (player name or e-mail) and a
// password, or a social provider. See ingame_form.h.
#pragma once

#include "hub/views/ingame/ingame_form.h"

namespace hub {

class v_ingamesignin : public ingame_form {
 public:
  static constexpr const char* kName = "v_ingamesignin";
  static constexpr const char* kTag = "[ingamesignin]";

  explicit v_ingamesignin(HubEnv& env);
};

}  // namespace hub
