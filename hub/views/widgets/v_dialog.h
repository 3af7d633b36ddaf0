// v_dialog: the dialog layer. For now only its layout.
#pragma once

#include <optional>
#include <string>

#include "hub/views/view_base.h"

namespace hub {

class v_dialog : public widget_base {
 public:
  static constexpr const char* kName = "v_dialog";
  static constexpr const char* kTag = "[DIALOG]";

  // Loading the module loads its layout; the view root attaches the root object "v_dialog" to
  // the interface layer after Init.
  explicit v_dialog(HubEnv& env);
};

}  // namespace hub
