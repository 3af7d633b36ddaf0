// v_ingamesignup: the sign-up form shown over a running game.
// For now the shared stand-in (Init and Show only); the dialog comes with the accounts feature.
#pragma once

#include "hub/views/ingame/ingame_dialog_stub.h"

namespace hub {

class v_ingamesignup : public ingame_dialog_stub {
 public:
  static constexpr const char* kName = "v_ingamesignup";
  static constexpr const char* kTag = "[ingamesignup]";

  explicit v_ingamesignup(HubEnv& env) : ingame_dialog_stub(env, kTag) {}
};

}  // namespace hub
