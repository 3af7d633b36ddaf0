// Equality, lists and texts of the toolkit.
#include <string>

#include "hub/vazevev/vazevev.h"

namespace hub {

bool vazevev::Equals(const Value& a, const Value& b) {
  return platform::DeepEquals(a, b, true);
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
