// m_offerdescription: the offer page's model. Trace tag "[OFFERDESCRIPTION]".
#pragma once

#include "hub/models/model_base.h"
#include "platform/value.h"

namespace hub {

class m_offerdescription : public model_base {
 public:
  using Value = platform::Value;
  static constexpr const char* kTag = "[OFFERDESCRIPTION]";

  explicit m_offerdescription(HubEnv& env) : model_base(env, kTag) {}
  void Initialize(m_vazevev& root) override;

  void OpenGameDescription(const Value& game);
  // The ready games whose id the offer's `gameIds` lists (ids compared as text), in the order
  // of the ready games; a game listed twice comes twice.
  Value GetOfferGamesList(const Value& offer) const;
};

}  // namespace hub
