#include "platform/animation.h"

#include <algorithm>

namespace platform {

namespace {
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

size_t SampleKeysInto(const std::vector<AnimKey>& keys, double time, double* out, size_t capacity) {
  auto copy = [out, capacity](const std::vector<double>& values) {
    const size_t n = std::min(values.size(), capacity);
    std::copy_n(values.begin(), n, out);
    return n;
  };
  if (keys.empty()) return 0;
  if (time <= keys.front().time) return copy(keys.front().values);
  for (size_t i = 1; i < keys.size(); ++i) {
    const AnimKey& to = keys[i];
    if (time < to.time) {
      const AnimKey& from = keys[i - 1];
      double span = to.time - from.time;
      double f = span > 0.0 ? ApplyCurve(to.curve, (time - from.time) / span) : 1.0;
      const size_t n = std::min(to.values.size(), capacity);
      for (size_t v = 0; v < n; ++v) {
        double a = v < from.values.size() ? from.values[v] : to.values[v];
        out[v] = a + (to.values[v] - a) * f;
      }
      return n;
    }
  }
  return copy(keys.back().values);
}

std::vector<double> SampleKeys(const std::vector<AnimKey>& keys, double time) {
  size_t most = 0;
  for (const AnimKey& key : keys) most = std::max(most, key.values.size());
  std::vector<double> out(most);
  out.resize(SampleKeysInto(keys, time, out.data(), most));
  return out;
}

}  // namespace platform
