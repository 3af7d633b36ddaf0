// v_footer: the footer tab bar. For now only its layout.
#pragma once

#include <optional>
#include <string>

#include "hub/contracts.h"
#include "hub/hub_env.h"

namespace hub {

class v_footer : public widget_module {
 public:
  static constexpr const char* kName = "v_footer";
  static constexpr const char* kTag = "[FOOTER]";

  // Loading the module loads its layout; the view root attaches the root object "v_footer" to
  // the interface layer after Init.
  explicit v_footer(HubEnv& env);
  ~v_footer() override;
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
