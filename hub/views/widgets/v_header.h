// v_header: the header bar. For now: its layout, and the status of the current scene that
// the model root hands it after every switch.
#pragma once

#include <optional>
#include <string>

#include "hub/contracts.h"
#include "hub/hub_env.h"

namespace hub {

class v_header : public widget_module, public scene_status_module {
 public:
  static constexpr const char* kName = "v_header";
  static constexpr const char* kTag = "[HEADER]";

  // Loading the module loads its layout; the view root attaches the root object "v_header" to
  // the interface layer after Init.
  explicit v_header(HubEnv& env);
  ~v_header() override;
  void Init(m_interface& interface, m_vazevev& root, m_net& net) override;
  // Called by the model root after every scene switch with the new scene.
  void ChangeStatus(const std::optional<std::string>& scene) override;
  const std::optional<std::string>& Status() const { return status_; }

 private:
  template <class... A>
  void Trace(const A&... args) const;

  HubEnv& env_;
  m_interface* interface_ = nullptr;
  m_vazevev* root_ = nullptr;
  m_net* net_ = nullptr;
  std::optional<std::string> status_;
};

}  // namespace hub
