/*
 * Describes which values each animatable property drives and samples keyframe tracks over time. A
 * track packs its keys into one flat array of doubles when constructed. Sampling then finds the
 * two keys around a time, shapes the progress between them with ApplyCurve and blends each value
 * linearly by the result. Times outside the keys hold the first or last key.
 */
#include "platform/animation.h"

#include <algorithm>

namespace platform {

namespace {
// One bit per independent component, so a compound property is the OR of its parts. Position is 1
// | 2 = 3, and ANDing it with kX gives a nonzero overlap.
enum Channel : uint32_t {
  kChX = 1u << 0,
  kChY = 1u << 1,
  kChScaleX = 1u << 2,
  kChScaleY = 1u << 3,
  kChRotation = 1u << 4,
  kChAlpha = 1u << 5,
  kChWidth = 1u << 6,
  kChHeight = 1u << 7,
  kChCropW = 1u << 8,
  kChCropH = 1u << 9,
  kChScroll = 1u << 10,
  kChColor = 1u << 11,
};
}  // namespace

int AnimValueCount(AnimProperty property) {
  switch (property) {
    case AnimProperty::kPosition:
    case AnimProperty::kScale:
      return 2;
    case AnimProperty::kColor:
      return 4;
    default:
      return 1;
  }
}

uint32_t AnimChannels(AnimProperty property) {
  switch (property) {
    case AnimProperty::kX:
      return kChX;
    case AnimProperty::kY:
      return kChY;
    case AnimProperty::kPosition:
      return kChX | kChY;
    case AnimProperty::kScaleX:
      return kChScaleX;
    case AnimProperty::kScaleY:
      return kChScaleY;
    case AnimProperty::kScale:
      return kChScaleX | kChScaleY;
    case AnimProperty::kRotation:
      return kChRotation;
    case AnimProperty::kAlpha:
      return kChAlpha;
    case AnimProperty::kWidth:
      return kChWidth;
    case AnimProperty::kHeight:
      return kChHeight;
    case AnimProperty::kCropWidth:
      return kChCropW;
    case AnimProperty::kCropHeight:
      return kChCropH;
    case AnimProperty::kScrollPosition:
      return kChScroll;
    case AnimProperty::kColor:
      return kChColor;
  }
  return 0;
}

const char* AnimPropertyName(AnimProperty property) {
  switch (property) {
    case AnimProperty::kX:
      return "x";
    case AnimProperty::kY:
      return "y";
    case AnimProperty::kPosition:
      return "position";
    case AnimProperty::kScaleX:
      return "scale_x";
    case AnimProperty::kScaleY:
      return "scale_y";
    case AnimProperty::kScale:
      return "scale";
    case AnimProperty::kRotation:
      return "rotation";
    case AnimProperty::kAlpha:
      return "alpha";
    case AnimProperty::kWidth:
      return "w";
    case AnimProperty::kHeight:
      return "h";
    case AnimProperty::kCropWidth:
      return "crop_width";
    case AnimProperty::kCropHeight:
      return "crop_height";
    case AnimProperty::kScrollPosition:
      return "scroll_position";
    case AnimProperty::kColor:
      return "color";
  }
  return "?";
}

// Input is clamped to 0..1, and each curve maps 0 to 0 and 1 to 1. At t = 0.5, curve 1 gives 0.25,
// curve 2 gives 0.75 and curve 3 gives 0.5; other numbers are linear.
double ApplyCurve(int curve, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch (curve) {
    case 1:
      return t * t;
    case 2:
      return t * (2.0 - t);
    case 3:
      return t * t * (3.0 - 2.0 * t);
    default:
      return t;
  }
}

// Each key is stored as time, curve, then count_ values, so Stride() has to equal 2 + count_.
// Missing values become 0 and surplus ones are dropped. Keys are kept in the order given, and
// Sample expects ascending times.
AnimTrack::AnimTrack(const std::vector<AnimKey>& keys, size_t count)
    : count_(std::min(count, kMaxAnimValues)) {
  data_.reserve(keys.size() * Stride());
  for (const AnimKey& key : keys) {
    data_.push_back(key.time);
    data_.push_back(key.curve);
    for (size_t v = 0; v < count_; ++v)
      data_.push_back(v < key.values.size() ? key.values[v] : 0.0);
  }
}

// Returns how many values were written, so out needs room for count_ doubles. An empty track
// returns 0 and leaves out untouched.
size_t AnimTrack::Sample(double time, double* out) const {
  if (data_.empty()) return 0;
  const size_t stride = Stride();
  const size_t keys = data_.size() / stride;
  const double* first = data_.data();
  auto copy = [&](const double* key) {
    std::copy_n(key + 2, count_, out);
    return count_;
  };
  if (time <= first[0]) return copy(first);
  for (size_t i = 1; i < keys; ++i) {
    const double* to = first + i * stride;
    // The strict comparison means a time equal to a key's moves on to the next segment. When two
    // keys share a time, the later one wins there, giving an instant jump.
    if (time < to[0]) {
      const double* from = to - stride;
      double span = to[0] - from[0];
      // The curve belongs to the key being approached. From value 10 at time 1 to value 20 at time
      // 3 with curve 1, time 2 gives f = 0.25 and a result of 12.5.
      double f = span > 0.0 ? ApplyCurve(static_cast<int>(to[1]), (time - from[0]) / span) : 1.0;
      for (size_t v = 0; v < count_; ++v) {
        double a = from[2 + v];
        out[v] = a + (to[2 + v] - a) * f;
      }
      return count_;
    }
  }
  return copy(first + (keys - 1) * stride);
}

}  // namespace platform
