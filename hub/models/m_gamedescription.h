// m_gamedescription: the game-page model.
// For now it only keeps the model root; its behaviour comes with the feature it belongs to.
#pragma once

#include "hub/contracts.h"
#include "hub/hub_env.h"

namespace hub {

class m_gamedescription : public model_module {
 public:
  static constexpr const char* kTag = "[GAMEDESCRIPTION]";

  explicit m_gamedescription(HubEnv& env) : env_(env) {}
  void Initialize(m_vazevev& root) override;

 private:
  HubEnv& env_;
  m_vazevev* root_ = nullptr;
};

}  // namespace hub
