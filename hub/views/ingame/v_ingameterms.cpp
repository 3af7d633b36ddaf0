#include "hub/views/ingame/v_ingameterms.h"

#include "hub/vazevev/vazevev.h"

namespace hub {

void v_ingameterms::Init() {
  initialized_ = true;
  env_.toolkit.Trace("[VIEW]", kTag, "Init");
}

void v_ingameterms::Show(const platform::Value& param) {
  lastParam_ = param;
  env_.toolkit.Trace("[VIEW]", kTag, "Show");
}

}  // namespace hub
