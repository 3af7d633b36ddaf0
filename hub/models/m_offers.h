// m_offers: the promotion-offers model. Trace tag "[offers]".
// On every "Event_Net_Online" whose `online` is true it asks for the offers
// ("offers?lang=LANG&store=STORE"). Each answer first empties the list; an answer whose
// `status` is true fills it with the answer's `offers` (records only). The list stays in
// memory; GetOffers gives nothing before the first answer.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "hub/models/model_base.h"
#include "platform/value.h"

namespace hub {

class m_offers : public model_base {
 public:
  using Value = platform::Value;
  static constexpr const char* kTag = "[offers]";

  explicit m_offers(HubEnv& env);
  void Initialize(m_vazevev& root) override;

  void UpdateOffers();
  // The offers list, or nothing (null) before the first answer. The argument has no effect.
  Value GetOffers(const Value& ignored = nullptr) const;
  // Opens the games list, scrolled to its "sales" row when `isNeedScroll` is true.
  void OpenGamesList(std::optional<bool> isNeedScroll = std::nullopt);
  void OpenGameDescription(const Value& game);
  void OpenOfferDescription(const Value& offer);

 private:
  void HandleOffersAnswer(const Value& result);

  Value offers_;  // null before the first answer
};

}  // namespace hub
