// v_keyboard: the on-screen keyboard. For now only its layout.
#pragma once

#include <optional>
#include <string>

#include "hub/contracts.h"
#include "hub/hub_env.h"

namespace hub {

class v_keyboard : public widget_module {
 public:
  static constexpr const char* kName = "v_keyboard";
  static constexpr const char* kTag = "[KEYBOARD]";

  // Loading the module loads its layout; the view root attaches the root object "v_keyboard" to
  // the interface layer after Init.
  explicit v_keyboard(HubEnv& env);
  ~v_keyboard() override;
  void Init(m_interface& interface, m_vazevev& root, m_net& net) override;

 private:
  template <class... A>
  void Trace(const A&... args) const;

  HubEnv& env_;
  m_interface* interface_ = nullptr;
  m_vazevev* root_ = nullptr;
  m_net* net_ = nullptr;
};

}  // namespace hub
