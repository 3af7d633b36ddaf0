// v_keyboard: the on-screen keyboard. For now only its layout.
#pragma once

#include <optional>
#include <string>

#include "hub/views/view_base.h"

namespace hub {

class v_keyboard : public widget_base {
 public:
  static constexpr const char* kName = "v_keyboard";
  static constexpr const char* kTag = "[KEYBOARD]";

  // Loading the module loads its layout; the view root attaches the root object "v_keyboard" to
  // the interface layer after Init.
  explicit v_keyboard(HubEnv& env);
};

}  // namespace hub
