// m_settings: the settings model. Its Initialize keeps the root and subscribes to nothing;
// the settings behaviour comes with the accounts-and-settings feature.
#pragma once

#include "hub/models/model_base.h"

namespace hub {

class m_settings : public model_base {
 public:
  static constexpr const char* kTag = "[SETTINGS]";

  explicit m_settings(HubEnv& env) : model_base(env, kTag) {}
  void Initialize(m_vazevev& root) override;
};

}  // namespace hub
