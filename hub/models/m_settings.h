// m_settings: the settings model. Its Initialize keeps the root and subscribes to nothing;
// the settings behaviour comes with the accounts-and-settings feature.
#pragma once

#include "hub/contracts.h"
#include "hub/hub_env.h"

namespace hub {

class m_settings : public model_module {
 public:
  static constexpr const char* kTag = "[SETTINGS]";

  explicit m_settings(HubEnv& env) : env_(env) {}
  void Initialize(m_vazevev& root) override;

 private:
  HubEnv& env_;
  m_vazevev* root_ = nullptr;
};

}  // namespace hub
