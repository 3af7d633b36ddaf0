// v_header: the header bar. For now: its layout, and the status of the current scene that
// the model root hands it after every switch.
#pragma once

#include <optional>
#include <string>

#include "hub/views/view_base.h"

namespace hub {

class v_header : public widget_base, public scene_status_module {
 public:
  static constexpr const char* kName = "v_header";
  static constexpr const char* kTag = "[HEADER]";

  // Loading the module loads its layout; the view root attaches the root object "v_header" to
  // the interface layer after Init.
  explicit v_header(HubEnv& env);
  // Called by the model root after every scene switch with the new scene.
  void ChangeStatus(const std::optional<std::string>& scene) override;
  const std::optional<std::string>& Status() const { return status_; }

 private:
  std::optional<std::string> status_;
};

}  // namespace hub
