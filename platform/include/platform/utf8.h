// UTF-8 text measured and cut by whole characters (code points), bytes counted as bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

inline bool IsUtf8Continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The number of characters: bytes that do not continue a character.
inline size_t Utf8Count(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) {
    if (!IsUtf8Continuation(c)) ++n;
  }
  return n;
}

// Where the last character starts (0 for an empty text), so that erasing from there removes
// that whole character. Stray continuation bytes at the end go with the character before them.
inline size_t Utf8LastCharStart(std::string_view text) {
  if (text.empty()) return 0;
  size_t start = text.size() - 1;
  while (start > 0 && IsUtf8Continuation(static_cast<unsigned char>(text[start]))) --start;
  return start;
}

}  // namespace platform
