// m_offerdescription: the offer page's model. Trace tag "[OFFERDESCRIPTION]".
#pragma once

#include "hub/contracts.h"
#include "hub/hub_env.h"
#include "platform/value.h"

namespace hub {

class m_offerdescription : public model_module {
 public:
  using Value = platform::Value;
  static constexpr const char* kTag = "[OFFERDESCRIPTION]";

  explicit m_offerdescription(HubEnv& env) : env_(env) {}
  void Initialize(m_vazevev& root) override;

  void OpenGameDescription(const Value& game);
  // The ready games whose id the offer's `gameIds` lists (ids compared as text), in the order
  // of the ready games; a game listed twice comes twice.
  Value GetOfferGamesList(const Value& offer) const;

 private:
  HubEnv& env_;
  m_vazevev* root_ = nullptr;
};

}  // namespace hub
