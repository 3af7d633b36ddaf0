// What the in-game dialogs do until their forms exist: the game host loads each by path, calls
// Init once before the first Show, then Show with each request's parameter; the stand-in only
// keeps the parameter of the last Show. A real dialog derives from ingame_dialog_base instead.
#pragma once

#include "hub/views/view_base.h"
#include "platform/value.h"

namespace hub {

class ingame_dialog_stub : public ingame_dialog_base {
 public:
  void Init() override;
  void Show(const platform::Value& param) override;

  bool IsInitialized() const { return initialized_; }
  const platform::Value& LastParam() const { return lastParam_; }

 protected:
  using ingame_dialog_base::ingame_dialog_base;

 private:
  bool initialized_ = false;
  platform::Value lastParam_;
};

}  // namespace hub
