// Records of the hub: store records, server answers, message payloads and scene parameters.
// Absent and null both mean "nothing"; false is not nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Value = nlohmann::ordered_json;

class Trace;

// True when the value is absent (null) — the hub's "nothing".
inline bool IsNothing(const Value& v) {
  return v.is_null();
}

// Deep equality. Numbers by value and exactly: 1 equals 1.0, and a whole number equals a
// floating value only when that value is exactly the number. Texts and flags by value, lists
// element by element, records by the same keys (in any order) with equal values; values of
// different types are never equal. With `emptyListIsRecord`, an empty list equals an empty
// record (for code that reads lists as records keyed 1..n).
bool DeepEquals(const Value& a, const Value& b, bool emptyListIsRecord = false);

// Parses JSON text without throwing; nothing when the text is not JSON.
std::optional<Value> ParseJson(std::string_view text);

// Serialises without throwing (invalid UTF-8 is replaced).
std::string DumpJson(const Value& v, int indent = -1);

// Checked readers for data from outside. Each returns nothing when `record` is not an
// object, the key is absent or null, or the value has the wrong type. A whole-number
// reader accepts integers and floating values with no fractional part.
std::optional<int64_t> ReadInt(const Value& record, std::string_view key);
std::optional<double> ReadNumber(const Value& record, std::string_view key);
std::optional<std::string> ReadString(const Value& record, std::string_view key);
std::optional<bool> ReadBool(const Value& record, std::string_view key);
const Value* ReadObject(const Value& record, std::string_view key);
const Value* ReadArray(const Value& record, std::string_view key);
// The member of whatever type; null when `record` is not an object or has no such key (where
// `record.value(key, Value())` would throw for a record that is not an object).
const Value& ReadField(const Value& record, std::string_view key);

// Same as the readers above, with a default; a value of the wrong type (not an absent one)
// is traced as "[ERROR] <context>: field '<key>' ..." when a trace is given.
int64_t GetInt(const Value& record, std::string_view key, int64_t def, Trace* trace = nullptr,
               std::string_view context = {});
double GetNumber(const Value& record, std::string_view key, double def, Trace* trace = nullptr,
                 std::string_view context = {});
std::string GetString(const Value& record, std::string_view key, std::string def = {},
                      Trace* trace = nullptr, std::string_view context = {});
bool GetBool(const Value& record, std::string_view key, bool def, Trace* trace = nullptr,
             std::string_view context = {});

// A whole number held by a value itself (integer or integral float); nothing otherwise.
std::optional<int64_t> AsInt(const Value& v);

// Releases values a slice at a time: dropping a catalogue of thousands of records at once
// holds a tick for tens of milliseconds. Lists and records are taken apart from their end,
// one member at a time; the budget counts members.
class ValueReleaser {
 public:
  // Takes `value` and releases about `budget` of its members now; true when all of it is gone.
  bool Drop(Value value, std::size_t budget);
  // Releases about `budget` more members of what is held; true once nothing is held.
  bool Step(std::size_t budget);
  bool Empty() const { return held_.empty(); }

 private:
  std::vector<Value> held_;
};

}  // namespace platform
