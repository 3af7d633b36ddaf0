// v_ingamesignin: the sign-in form shown over a running game.
// For now the shared stand-in (Init and Show only); the dialog comes with the accounts feature.
#pragma once

#include "hub/views/ingame/ingame_dialog_stub.h"

namespace hub {

class v_ingamesignin : public ingame_dialog_stub {
 public:
  static constexpr const char* kName = "v_ingamesignin";
  static constexpr const char* kTag = "[ingamesignin]";

  explicit v_ingamesignin(HubEnv& env) : ingame_dialog_stub(env, kTag) {}
};

}  // namespace hub
