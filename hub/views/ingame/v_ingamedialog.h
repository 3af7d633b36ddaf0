// v_ingamedialog: the age confirmation and waiting dialog shown over a running game.
// For now the shared stand-in (Init and Show only); the dialog comes with the accounts feature.
#pragma once

#include "hub/views/ingame/ingame_dialog_stub.h"

namespace hub {

class v_ingamedialog : public ingame_dialog_stub {
 public:
  static constexpr const char* kName = "v_ingamedialog";
  static constexpr const char* kTag = "[ingamedialog]";

  explicit v_ingamedialog(HubEnv& env) : ingame_dialog_stub(env, kTag) {}
};

}  // namespace hub
