// Tap sounds, tap animations and remote images handed over one at a time.
#include <cctype>

#include "hub/hub_env.h"
#include "hub/vazevev/vazevev.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/sound.h"

namespace hub {

namespace {

// Key times and factors of the dip. The factors multiply the object's own alpha or scale, so they
// are not absolute values.
constexpr double kDipDown = 0.1;
constexpr double kDipEnd = 0.2;
constexpr double kAlphaDip = 0.7;
constexpr double kScaleDip = 0.98;

// Only the text is lowered, so the prefix must be given in lower case. The cast matters because
// tolower is undefined for negative char values.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string vazevev::SoundOfTap(int kind) {
  switch (kind) {
    case ButtonTap:
      return "assets/shared/audio/09";
    case LikeTap:
      return "assets/shared/audio/02";
    case UnlikeTap:
      return "assets/shared/audio/03";
    // An unknown kind gets the keyboard sound, so a path always comes back.
    case KeyboardTap:
    default:
      return "assets/shared/audio/01";
  }
}

void vazevev::PlayTapSound(int kind) {
  P().sound.PlayEffect(SoundOfTap(kind), false);
}

bool vazevev::IsTapAnimationRunning(const std::string& object) const {
  auto it = tapAnimations_.find(object);
  // An entry alone is not enough: the scene is asked too, so a leftover id of an ended animation
  // does not block the next tap.
  return it != tapAnimations_.end() && P().scene.IsAnimationRunning(it->second);
}

void vazevev::TapAnimation(int kind, const std::string& object) {
  // A tap during a running dip is ignored. Otherwise the start value would be read mid-dip: an
  // alpha of 1.0 caught at 0.7 would then return to 0.7 and stay there.
  if (IsTapAnimationRunning(object)) return;
  tapAnimations_.erase(object);
  if (kind != AlpAnimation && kind != ScaleAnimation) {
    Trace("[ERROR] TapAnimation: no animation kind", kind);
    return;
  }
  platform::Object* target = FindObject(object);
  if (!target) return;

  std::vector<platform::AnimKey> keys;
  platform::AnimProperty property;
  if (kind == AlpAnimation) {
    // An alpha of 0.5 dips to 0.35 and comes back to 0.5.
    const double s = target->Alpha();
    property = platform::AnimProperty::kAlpha;
    keys = {{0.0, 0, {s}}, {kDipDown, 0, {kAlphaDip * s}}, {kDipEnd, 0, {s}}};
  } else {
    // Each axis dips from and returns to its own scale.
    const double sx = target->ScaleX();
    const double sy = target->ScaleY();
    property = platform::AnimProperty::kScale;
    keys = {{0.0, 0, {sx, sy}},
            {kDipDown, 0, {kScaleDip * sx, kScaleDip * sy}},
            {kDipEnd, 0, {sx, sy}}};
  }
  // The callback holds its own copy of the name, since it runs after this call has returned, and
  // removes the entry when the animation ends.
  const platform::AnimationId id = P().scene.Animate(
      *target, property, std::move(keys), false, [this, object] { tapAnimations_.erase(object); });
  // An id of 0 is not recorded, so the next tap can try again.
  if (id != 0) tapAnimations_[object] = id;
}

void vazevev::SetDownloadableSprite(std::string_view sprite, std::string_view address) {
  if (!address.empty() && !StartsWithNoCase(address, "http://") &&
      !StartsWithNoCase(address, "https://")) {
    Trace("[ERROR] SetDownloadableSprite", std::string(sprite),
          ": only http and https images are loaded");
    return;
  }
  // While a hand-over is pending, requests wait in arrival order. Of three made together, the
  // first goes out at once, the second after one timer period and the third after two.
  if (lazyBusy_) {
    lazyQueue_.emplace_back(sprite, address);
    return;
  }
  HandOverRemoteImage(sprite, address);
}

// Gives the sprite its address and holds the next hand-over back until the timer has run.
void vazevev::HandOverRemoteImage(std::string_view sprite, std::string_view address) {
  // A sprite that is not in the scene is skipped but still uses up its turn, so the queue keeps
  // moving.
  if (auto* target = P().scene.Get<platform::Sprite>(sprite)) {
    target->SetRemoteUrl(std::string(address));
  }
  lazyBusy_ = true;
  const std::string timer = StartTimer(kLazyLoadTimer, Value(kLazyLoadPeriod), [this] {
    // Cleared first, so that an empty queue leaves the next request free to go out directly; the
    // nested call below sets it again when there is more to do.
    lazyBusy_ = false;
    if (lazyQueue_.empty()) return;
    auto [nextSprite, nextAddress] = std::move(lazyQueue_.front());
    lazyQueue_.pop_front();
    HandOverRemoteImage(nextSprite, nextAddress);
  });
  if (timer.empty()) lazyBusy_ = false;  // no timer to end the hand-over: never block the queue
}

}  // namespace hub
