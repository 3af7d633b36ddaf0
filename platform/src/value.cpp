/*
 * Helpers around JSON values: parsing, dumping, comparing, reading typed fields and freeing large
 * values in steps. Field lookups share one helper that treats a missing key, a null and a
 * non-record alike. The Read functions answer a wrong type with an empty result, while the Get
 * functions return the caller's default and report the mismatch to the trace.
 */
#include "platform/value.h"

#include <cmath>
#include <iterator>
#include <limits>

#include "platform/trace.h"

namespace platform {

// Returns a reference into the record, or to a shared static null when there is nothing to find,
// so callers can chain lookups without checks.
const Value& ReadField(const Value& record, std::string_view key) {
  static const Value kNothing;
  if (!record.is_object()) return kNothing;
  auto it = record.find(key);
  return it == record.end() ? kNothing : *it;
}

std::optional<Value> ParseJson(std::string_view text) {
  Value v = Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  // Failure shows as a discarded value instead of an exception. The text "null" is valid JSON and
  // yields an optional that holds a null value.
  if (v.is_discarded()) return std::nullopt;
  return v;
}

// Takes ownership and starts freeing at once. The newest value sits on top of the stack, so it is
// taken apart before any left from earlier calls.
bool ValueReleaser::Drop(Value value, std::size_t budget) {
  held_.push_back(std::move(value));
  return Step(budget);
}

// Frees at most `budget` items and returns true once nothing is held. Nested containers go onto
// the stack held_ instead of being destroyed recursively, so depth doesn't use up the call stack.
// [[1]] takes four steps: move out the inner list, move out the 1, drop the empty inner list, drop
// the empty outer one.
bool ValueReleaser::Step(std::size_t budget) {
  std::size_t done = 0;
  while (!held_.empty() && done < budget) {
    Value& top = held_.back();
    ++done;
    if (!top.is_structured() || top.empty()) {
      held_.pop_back();
      continue;
    }
    Value member;
    if (top.is_array()) {
      // Taking from the back means no remaining elements have to shift.
      member = std::move(top.back());
      top.erase(top.size() - 1);
    } else {
      auto last = std::prev(top.end());
      member = std::move(last.value());
      top.erase(last);
    }
    // A list or record is taken apart in turn; anything else goes with this step.
    if (member.is_structured()) held_.push_back(std::move(member));  // `top` is unused after
  }
  return held_.empty();
}

std::string DumpJson(const Value& v, int indent) {
  // The replace handler substitutes invalid UTF-8, where the library's default would throw.
  return v.dump(indent, ' ', false, Value::error_handler_t::replace);
}

namespace {

bool NumbersEqual(const Value& a, const Value& b) {
  using T = Value::value_t;
  const T ta = a.type();
  const T tb = b.type();
  if (ta == T::number_float && tb == T::number_float) return a.get<double>() == b.get<double>();
  if (ta != T::number_float && tb != T::number_float) {
    if (ta == tb) {
      return ta == T::number_unsigned ? a.get<uint64_t>() == b.get<uint64_t>()
                                      : a.get<int64_t>() == b.get<int64_t>();
    }
    // One side is signed and the other unsigned, as when a 5 built from an int meets a parsed 5,
    // which the library stores as unsigned. The sign is checked first because -1 cast to uint64_t
    // would match the largest unsigned value.
    const Value& s = ta == T::number_integer ? a : b;
    const Value& u = ta == T::number_integer ? b : a;
    const int64_t sv = s.get<int64_t>();
    return sv >= 0 && static_cast<uint64_t>(sv) == u.get<uint64_t>();
  }
  // One whole number against one floating value: equal only when the floating value is that
  // exact whole number.
  const Value& f = ta == T::number_float ? a : b;
  const Value& w = ta == T::number_float ? b : a;
  const double d = f.get<double>();
  if (!std::isfinite(d) || std::floor(d) != d) return false;
  constexpr double kTwo63 = 9223372036854775808.0;
  if (w.type() == T::number_unsigned) {
    // The range is tested before the cast, since converting an out-of-range double is undefined.
    // Upper bounds are exclusive: 2^64 here and 2^63 below are exact doubles but one past the
    // largest integer.
    return d >= 0 && d < 2 * kTwo63 && static_cast<uint64_t>(d) == w.get<uint64_t>();
  }
  return d >= -kTwo63 && d < kTwo63 && static_cast<int64_t>(d) == w.get<int64_t>();
}

}  // namespace

// Numbers are compared by value before the type check, so 1 equals 1.0. The flag makes [] equal {}
// and is passed down, so it applies at every depth.
bool DeepEquals(const Value& a, const Value& b, bool emptyListIsRecord) {
  if (a.is_number() && b.is_number()) return NumbersEqual(a, b);
  // The container tests are needed because empty() is also true for null, which must not equal an
  // empty list.
  if (emptyListIsRecord && a.empty() && b.empty() && (a.is_array() || a.is_object()) &&
      (b.is_array() || b.is_object())) {
    return true;
  }
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Value::value_t::null:
      return true;
    case Value::value_t::boolean:
      return a.get<bool>() == b.get<bool>();
    case Value::value_t::string:
      return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    case Value::value_t::array: {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        if (!DeepEquals(a[i], b[i], emptyListIsRecord)) return false;
      }
      return true;
    }
    case Value::value_t::object: {
      // Keys are unique, so equal sizes plus finding each key of `a` in `b` prove that the key
      // sets match.
      if (a.size() != b.size()) return false;
      for (auto it = a.begin(); it != a.end(); ++it) {
        auto other = b.find(it.key());
        if (other == b.end() || !DeepEquals(it.value(), *other, emptyListIsRecord)) return false;
      }
      return true;
    }
    case Value::value_t::binary:
      return a == b;
    default:
      return false;
  }
}

namespace {

// The pointer refers into the record, so it lasts only while the record lives and that field isn't
// changed or removed.
const Value* Field(const Value& record, std::string_view key) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(key);
  if (it == record.end() || it->is_null()) return nullptr;
  return &*it;
}

void WrongType(Trace* trace, std::string_view context, std::string_view key, const char* want,
               const Value& got) {
  if (trace == nullptr) return;
  std::string line = "[ERROR] ";
  line += context.empty() ? std::string_view("record") : context;
  line += ": field '";
  line += key;
  line += "' is not ";
  line += want;
  line += " (";
  line += got.type_name();
  line += ")";
  trace->Line(line);
}

}  // namespace

// Accepts whole numbers however they are stored: 3.0 gives 3, while 3.5 and unsigned values above
// the int64_t maximum give nothing.
std::optional<int64_t> AsInt(const Value& v) {
  if (v.is_number_integer()) {
    if (v.is_number_unsigned() &&
        v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return std::nullopt;
    }
    return v.get<int64_t>();
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    // 9.2e18 lies just under 2^63, about 9.223e18, which keeps the cast in range.
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.2e18) {
      return static_cast<int64_t>(d);
    }
  }
  return std::nullopt;
}

std::optional<int64_t> ReadInt(const Value& record, std::string_view key) {
  const Value* f = Field(record, key);
  if (f == nullptr) return std::nullopt;
  return AsInt(*f);
}

// Integers are accepted too and converted; beyond 2^53 the double may be rounded.
std::optional<double> ReadNumber(const Value& record, std::string_view key) {
  const Value* f = Field(record, key);
  if (f == nullptr || !f->is_number()) return std::nullopt;
  return f->get<double>();
}

std::optional<std::string> ReadString(const Value& record, std::string_view key) {
  const Value* f = Field(record, key);
  if (f == nullptr || !f->is_string()) return std::nullopt;
  return f->get<std::string>();
}

std::optional<bool> ReadBool(const Value& record, std::string_view key) {
  const Value* f = Field(record, key);
  if (f == nullptr || !f->is_boolean()) return std::nullopt;
  return f->get<bool>();
}

const Value* ReadObject(const Value& record, std::string_view key) {
  const Value* f = Field(record, key);
  return (f != nullptr && f->is_object()) ? f : nullptr;
}

const Value* ReadArray(const Value& record, std::string_view key) {
  const Value* f = Field(record, key);
  return (f != nullptr && f->is_array()) ? f : nullptr;
}

// A missing or null field gives the default silently; one that AsInt rejects is also traced. For
// {"n":"5"} with default 7 and no context, the result is 7 and the line reads "[ERROR] record:
// field 'n' is not a whole number (string)".
int64_t GetInt(const Value& record, std::string_view key, int64_t def, Trace* trace,
               std::string_view context) {
  const Value* f = Field(record, key);
  if (f == nullptr) return def;
  if (auto v = AsInt(*f)) return *v;
  WrongType(trace, context, key, "a whole number", *f);
  return def;
}

double GetNumber(const Value& record, std::string_view key, double def, Trace* trace,
                 std::string_view context) {
  const Value* f = Field(record, key);
  if (f == nullptr) return def;
  if (f->is_number()) return f->get<double>();
  WrongType(trace, context, key, "a number", *f);
  return def;
}

std::string GetString(const Value& record, std::string_view key, std::string def, Trace* trace,
                      std::string_view context) {
  const Value* f = Field(record, key);
  if (f == nullptr) return def;
  if (f->is_string()) return f->get<std::string>();
  WrongType(trace, context, key, "a text", *f);
  return def;
}

// Only true and false count as a flag; a 0 or 1 is reported and gives the default.
bool GetBool(const Value& record, std::string_view key, bool def, Trace* trace,
             std::string_view context) {
  const Value* f = Field(record, key);
  if (f == nullptr) return def;
  if (f->is_boolean()) return f->get<bool>();
  WrongType(trace, context, key, "a flag", *f);
  return def;
}

}  // namespace platform
