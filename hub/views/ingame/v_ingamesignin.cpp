#include "hub/views/ingame/v_ingamesignin.h"

#include "hub/vazevev/vazevev.h"

namespace hub {

void v_ingamesignin::Init() {
  initialized_ = true;
  env_.toolkit.Trace("[VIEW]", kTag, "Init");
}

void v_ingamesignin::Show(const platform::Value& param) {
  lastParam_ = param;
  env_.toolkit.Trace("[VIEW]", kTag, "Show");
}

}  // namespace hub
