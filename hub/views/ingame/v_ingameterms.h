// v_ingameterms: the terms reader shown over a running game.
// For now the shared stand-in (Init and Show only); the dialog comes with the accounts feature.
#pragma once

#include "hub/views/ingame/ingame_dialog_stub.h"

namespace hub {

class v_ingameterms : public ingame_dialog_stub {
 public:
  static constexpr const char* kName = "v_ingameterms";
  static constexpr const char* kTag = "[ingameterms]";

  explicit v_ingameterms(HubEnv& env) : ingame_dialog_stub(env, kTag) {}
};

}  // namespace hub
