// v_waiting: the waiting indicator. For now only its layout.
#pragma once

#include <optional>
#include <string>

#include "hub/views/view_base.h"

namespace hub {

class v_waiting : public widget_base {
 public:
  static constexpr const char* kName = "v_waiting";
  static constexpr const char* kTag = "[WAITING]";

  // Loading the module loads its layout; the view root attaches the root object "v_waiting" to
  // the interface layer after Init.
  explicit v_waiting(HubEnv& env);
};

}  // namespace hub
