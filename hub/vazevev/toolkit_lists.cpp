// Equality, lists and texts of the toolkit.
#include <string>

#include "hub/vazevev/vazevev.h"

namespace hub {

namespace {

bool IsRecord(const platform::Value& v) {
  return v.is_object() || v.is_array();
}

bool RecordsEqual(const platform::Value& a, const platform::Value& b) {
  if (a.empty() && b.empty()) return true;  // an empty list is an empty record
  if (a.is_array() != b.is_array()) return false;
  if (a.size() != b.size()) return false;
  if (a.is_array()) {
    for (size_t i = 0; i < a.size(); ++i) {
      if (!vazevev::Equals(a[i], b[i])) return false;
    }
    return true;
  }
  // Same number of keys, and every key of `a` in `b` with an equal value: then `b` has no
  // key that `a` lacks (keys are unique).
  for (auto it = a.begin(); it != a.end(); ++it) {
    auto other = b.find(it.key());
    if (other == b.end() || !vazevev::Equals(it.value(), *other)) return false;
  }
  return true;
}

}  // namespace

bool vazevev::Equals(const Value& a, const Value& b) {
  if (a.is_number() && b.is_number()) {
    if (a.is_number_float() || b.is_number_float()) return a.get<double>() == b.get<double>();
    if (a.is_number_unsigned() && b.is_number_unsigned()) {
      return a.get<uint64_t>() == b.get<uint64_t>();
    }
    if (a.is_number_unsigned() || b.is_number_unsigned()) {
      const Value& u = a.is_number_unsigned() ? a : b;
      const Value& s = a.is_number_unsigned() ? b : a;
      int64_t sv = s.get<int64_t>();
      return sv >= 0 && static_cast<uint64_t>(sv) == u.get<uint64_t>();
    }
    return a.get<int64_t>() == b.get<int64_t>();
  }
  if (IsRecord(a) && IsRecord(b)) return RecordsEqual(a, b);
  if (a.type() != b.type()) return false;
  return a == b;
}

int vazevev::FindElementIndex(const Value& list, const Value& value, bool fromEnd) {
  if (!list.is_array()) return 0;
  const int n = static_cast<int>(list.size());
  if (fromEnd) {
    for (int i = n - 1; i >= 0; --i) {
      if (Equals(list[static_cast<size_t>(i)], value)) return i + 1;
    }
  } else {
    for (int i = 0; i < n; ++i) {
      if (Equals(list[static_cast<size_t>(i)], value)) return i + 1;
    }
  }
  return 0;
}

void vazevev::ArraySub(const Value& remove, Value& list) {
  if (!remove.is_array() || !list.is_array()) return;
  Value kept = Value::array();
  for (const auto& element : list) {
    bool found = false;
    for (const auto& r : remove) {
      if (r == element) {
        found = true;
        break;
      }
    }
    if (!found) kept.push_back(element);
  }
  list = std::move(kept);
}

// The pieces between separators, in order: a leading or doubled separator gives an empty
// piece, a separator at the end a last empty piece, an empty text no piece at all, and a
// separator that is not exactly one character never matches (the text is one piece).
std::vector<std::string> vazevev::StringDivide(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  if (separator.size() != 1) {
    pieces.emplace_back(text);
    return pieces;
  }
  const char sep = separator[0];
  size_t start = 0;
  while (true) {
    size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      break;
    }
    pieces.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  return pieces;
}

bool vazevev::IsStringEmpty(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
  }
  return true;
}

}  // namespace hub
