#include "hub/views/ingame/ingame_dialog_stub.h"

#include "hub/vazevev/vazevev.h"

namespace hub {

void ingame_dialog_stub::Init() {
  initialized_ = true;
  env_.toolkit.Trace("[VIEW]", tag_, "Init");
}

void ingame_dialog_stub::Show(const platform::Value& param) {
  lastParam_ = param;
  env_.toolkit.Trace("[VIEW]", tag_, "Show");
}

}  // namespace hub
