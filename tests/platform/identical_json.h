// Strict equality of two JSON values, for checking one parser against another: the same type
// at every level (a whole number stays signed or unsigned, 1 is not 1.0, -0.0 is not 0.0),
// the same keys in the same order, the same values.
#pragma once

#include <cmath>
#include <cstddef>

#include "platform/value.h"

namespace platformtest {

inline bool IdenticalJson(const platform::Value& a, const platform::Value& b) {
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!IdenticalJson(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
      if (x.key() != y.key() || !IdenticalJson(x.value(), y.value())) return false;
    }
    return true;
  }
  if (a.is_number_float()) {
    const double da = a.get<double>();
    const double db = b.get<double>();
    return da == db && std::signbit(da) == std::signbit(db);
  }
  return a == b;
}

}  // namespace platformtest
