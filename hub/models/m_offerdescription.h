// m_offerdescription: the offer-description page model.
// For now it only keeps the model root; its behaviour comes with the feature it belongs to.
#pragma once

#include "hub/contracts.h"
#include "hub/hub_env.h"

namespace hub {

class m_offerdescription : public model_module {
 public:
  static constexpr const char* kTag = "[OFFERDESCRIPTION]";

  explicit m_offerdescription(HubEnv& env) : env_(env) {}
  void Initialize(m_vazevev& root) override;

 private:
  HubEnv& env_;
  m_vazevev* root_ = nullptr;
};

}  // namespace hub
