// m_gamedescription: the game page's model (likes, the support link, the way back). Trace tag
// "[GAMEDESCRIPTION]".
// RateGame sends "likeTheGame/<id>" or "unlikeTheGame/<id>"; on an answer whose `status` is
// true a like appends the id when the stored likes lack it and an unlike removes every
// occurrence. Every answer then sends "Event_Gamedescription_RatingCallback" with the bare
// `status` (false when the answer has none). Each answer applies to its own request's game
// and value, whatever else is in flight.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "hub/models/model_base.h"
#include "platform/value.h"

namespace hub {

class m_gamedescription : public model_base {
 public:
  using Value = platform::Value;
  static constexpr const char* kTag = "[GAMEDESCRIPTION]";

  // The message field; set by Initialize.
  const char* Event_Gamedescription_RatingCallback = "";

  explicit m_gamedescription(HubEnv& env);
  void Initialize(m_vazevev& root) override;

  void RateGame(int64_t gameId, bool value);
  // Hands the page key to the settings' OpenUrl (the game page passes "email").
  void OpenUrl(const Value& arguments);
  // Where OpenUrl goes instead of the settings model (tests).
  void SetUrlOpener(std::function<void(const Value&)> opener) { urlOpener_ = std::move(opener); }
  void OpenGamesList();

 private:
  std::function<void(const Value&)> urlOpener_;
};

}  // namespace hub
