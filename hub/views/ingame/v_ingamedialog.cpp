#include "hub/views/ingame/v_ingamedialog.h"

#include "hub/vazevev/vazevev.h"

namespace hub {

void v_ingamedialog::Init() {
  initialized_ = true;
  env_.toolkit.Trace("[VIEW]", kTag, "Init");
}

void v_ingamedialog::Show(const platform::Value& param) {
  lastParam_ = param;
  env_.toolkit.Trace("[VIEW]", kTag, "Show");
}

}  // namespace hub
