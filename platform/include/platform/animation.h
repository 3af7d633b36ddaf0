// Object animation: one property of a scene object moved through timed keys.
//
// An animation is a list of keys; each key has a time in seconds from the animation's start,
// a curve code and the property's values at that time (one value for most properties, two for
// kPosition and kScale, four for kColor). The curve of a key is the easing used on the way
// from the previous key to it:
//   0  linear                    f(t) = t
//   1  ease-in   (quadratic)     f(t) = t * t
//   2  ease-out  (quadratic)     f(t) = t * (2 - t)
//   3  ease-in-out (smoothstep)  f(t) = t * t * (3 - 2 * t)
// A code outside 0..3 is a traced error and runs as linear.
//
// Rules (Scene::Animate and friends carry them out):
// - The first key's values are applied when the animation starts; before a key's time is
//   reached the value moves from the previous key toward it; the last key's values are the end.
// - Reading the property while the animation runs gives the value of the last engine tick.
// - A once-animation ends after its last key: the last values are applied, the animation is
//   removed, then its end callback runs (it may start a new animation of the same property).
// - A looping animation starts over from its first key after its last key and never ends by
//   itself, so its end callback never runs.
// - Stopping an animation leaves the property at its current value and runs no callback.
// - A new animation of a property replaces a running one of the same object that moves any of
//   the same values (kScale replaces kScaleX, for example); the replaced one's callback never
//   runs.
// - Deleting the object drops its animations without callbacks.
// - Setting a property directly while it is animated does not stop the animation; the next
//   tick overwrites the value.
// Only running animations cost anything per tick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "absl/container/inlined_vector.h"

namespace platform {

enum class AnimProperty {
  kX,
  kY,
  kPosition,  // x, y
  kScaleX,
  kScaleY,
  kScale,  // scale x, scale y
  kRotation,
  kAlpha,
  kWidth,
  kHeight,
  kCropWidth,       // width of the object's crop rectangle
  kCropHeight,      // height of the object's crop rectangle
  kScrollPosition,  // a scroll container's position 0..1
  kColor,           // r, g, b, a
};

// How many values a key of this property carries.
int AnimValueCount(AnimProperty property);
// Bit set of the underlying values a property moves (used to find animations it replaces).
uint32_t AnimChannels(AnimProperty property);
const char* AnimPropertyName(AnimProperty property);

struct AnimKey {
  double time = 0.0;  // seconds from the start of the animation
  int curve = 0;      // 0 linear, 1 ease-in, 2 ease-out, 3 ease-in-out
  std::vector<double> values;
};

// The eased fraction of `t` (0..1) for a curve code; codes outside 0..3 are linear.
double ApplyCurve(int curve, double t);

// The most values a property carries (kColor's four).
constexpr size_t kMaxAnimValues = 4;

// An animation's keys laid out flat for sampling every tick: per key its time, curve and
// values side by side, held inline for short lists (a spinner's two keys), so sampling a
// thousand running animations reads no memory but their own records.
class AnimTrack {
 public:
  AnimTrack() = default;
  // Every key carries `count` values (at most kMaxAnimValues).
  AnimTrack(const std::vector<AnimKey>& keys, size_t count);
  double LastTime() const { return data_.empty() ? 0.0 : data_[data_.size() - Stride()]; }
  // The property's values at `time` seconds into the keys (clamped to the first and last
  // key) written to `out`; returns how many.
  size_t Sample(double time, double* out) const;

 private:
  size_t Stride() const { return count_ + 2; }
  size_t count_ = 0;
  absl::InlinedVector<double, 6> data_;
};

using AnimationId = uint64_t;  // 0 is "no animation"

}  // namespace platform
