#include "hub/views/ingame/v_ingamesignup.h"

#include "hub/vazevev/vazevev.h"

namespace hub {

void v_ingamesignup::Init() {
  initialized_ = true;
  env_.toolkit.Trace("[VIEW]", kTag, "Init");
}

void v_ingamesignup::Show(const platform::Value& param) {
  lastParam_ = param;
  env_.toolkit.Trace("[VIEW]", kTag, "Show");
}

}  // namespace hub
