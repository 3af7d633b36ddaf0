// v_ingamesignin: the sign-in form shown over a running game.
// The game host loads it by path, calls Init once before the first Show, then Show with each
// request's parameter. For now it only keeps the parameter of the last Show; the dialog comes
// with the accounts feature.
#pragma once

#include "hub/hub_env.h"
#include "platform/game_host.h"
#include "platform/value.h"

namespace hub {

class v_ingamesignin : public platform::InGameDialog {
 public:
  static constexpr const char* kName = "v_ingamesignin";
  static constexpr const char* kTag = "[ingamesignin]";

  explicit v_ingamesignin(HubEnv& env) : env_(env) {}
  void Init() override;
  void Show(const platform::Value& param) override;

  bool IsInitialized() const { return initialized_; }
  const platform::Value& LastParam() const { return lastParam_; }

 private:
  HubEnv& env_;
  bool initialized_ = false;
  platform::Value lastParam_;
};

}  // namespace hub
