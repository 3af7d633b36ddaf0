// v_footer: the footer tab bar. For now only its layout.
#pragma once

#include <optional>
#include <string>

#include "hub/views/view_base.h"

namespace hub {

class v_footer : public widget_base {
 public:
  static constexpr const char* kName = "v_footer";
  static constexpr const char* kTag = "[FOOTER]";

  // Loading the module loads its layout; the view root attaches the root object "v_footer" to
  // the interface layer after Init.
  explicit v_footer(HubEnv& env);
};

}  // namespace hub
