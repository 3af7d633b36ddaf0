// What the in-game dialogs do until their forms exist: the game host loads each by path, calls
// Init once before the first Show, then Show with each request's parameter; the stand-in only
// keeps the parameter of the last Show. A real dialog derives from platform::InGameDialog
// instead.
#pragma once

#include "hub/hub_env.h"
#include "platform/game_host.h"
#include "platform/value.h"

namespace hub {

class ingame_dialog_stub : public platform::InGameDialog {
 public:
  void Init() override;
  void Show(const platform::Value& param) override;

  bool IsInitialized() const { return initialized_; }
  const platform::Value& LastParam() const { return lastParam_; }

 protected:
  ingame_dialog_stub(HubEnv& env, const char* tag) : env_(env), tag_(tag) {}

 private:
  HubEnv& env_;
  const char* tag_;
  bool initialized_ = false;
  platform::Value lastParam_;
};

}  // namespace hub
