// Small helpers the catalogue models share for reading and writing their records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/value.h"

namespace hub::catalogue {

using platform::Value;

// A stored list: the list itself, or an empty list for 0, nothing or any other value.
inline Value ReadList(const Value& v) {
  return v.is_array() ? v : Value::array();
}
// The stored form of a list: 0 when it is empty (or not a list).
inline Value StoreList(const Value& list) {
  return (list.is_array() && !list.empty()) ? list : Value(0);
}
// A game id: a whole number above 0 (a numeric text is not an id).
inline std::optional<int64_t> GameIdOf(const Value& v) {
  auto id = platform::AsInt(v);
  if (!id || *id <= 0) return std::nullopt;
  return id;
}
inline std::optional<int64_t> GameIdField(const Value& record, const char* key) {
  if (!record.is_object() || !record.contains(key)) return std::nullopt;
  return GameIdOf(record[key]);
}
// Ids compared as text: 12 and "12" are equal.
inline std::optional<std::string> IdText(const Value& v) {
  if (auto n = platform::AsInt(v)) return std::to_string(*n);
  if (v.is_string()) return v.get<std::string>();
  return std::nullopt;
}
// A game counts as played when its `date_of_play` is a number.
inline std::optional<double> PlayDate(const Value& game) {
  if (!game.is_object()) return std::nullopt;
  auto it = game.find("date_of_play");
  if (it == game.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace hub::catalogue
