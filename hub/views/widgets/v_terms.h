// v_terms: the terms overlay. For now only its layout.
#pragma once

#include <optional>
#include <string>

#include "hub/views/view_base.h"

namespace hub {

class v_terms : public widget_base {
 public:
  static constexpr const char* kName = "v_terms";
  static constexpr const char* kTag = "[TERMS]";

  // Loading the module loads its layout; the view root attaches the root object "v_terms" to
  // the interface layer after Init.
  explicit v_terms(HubEnv& env);
};

}  // namespace hub
