// Form-field validators. Lengths count bytes of the UTF-8 text, not characters.
#include <string>

#include "hub/vazevev/vazevev.h"
#include "platform/value.h"

namespace hub {

namespace {

constexpr size_t kNameMin = 6;
constexpr size_t kNameMax = 30;
constexpr size_t kEmailMax = 40;
constexpr size_t kPasswordMin = 6;
constexpr int kAdultAge = 16;

// The characters that names and passwords refuse.
constexpr std::string_view kRefused = "\"\\|/[]:;=,+*?<>`'";

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
// ASCII punctuation: the printable characters that are neither letters, digits nor blank.
bool IsAsciiPunct(char c) {
  return c >= '!' && c <= '~' && !IsAsciiAlnum(c);
}
bool InLocalRun(char c) {
  return IsAsciiAlnum(c) || c == '.';
}
bool InDomainRun(char c) {
  return IsAsciiAlnum(c) || IsAsciiPunct(c);
}

}  // namespace

// Whether the text ends with [A-Za-z0-9.]+ @ [A-Za-z0-9 punctuation]+ \. [A-Za-z0-9]+ . The
// last run holds no dot, so its dot is the text's last dot; the run before it may hold at
// signs, so any at sign inside it that has a letter, digit or dot right before it will do.
// Linear in the text's length.
bool vazevev::MatchesEmailPattern(std::string_view text) {
  const size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || dot + 1 >= text.size()) return false;
  for (size_t i = dot + 1; i < text.size(); ++i) {
    if (!IsAsciiAlnum(text[i])) return false;
  }
  // Walk back over the domain run; every at sign in it with at least one character between
  // it and the dot, and a local-run character before it, makes a match.
  for (size_t j = dot; j-- > 0;) {
    const char c = text[j];
    if (!InDomainRun(c)) break;
    if (c == '@' && j + 1 < dot && j >= 1 && InLocalRun(text[j - 1])) return true;
  }
  return false;
}

bool vazevev::HasRefusedSymbol(std::string_view text) {
  return text.find_first_of(kRefused) != std::string_view::npos;
}

std::string vazevev::CheckEmailValid(std::string_view text) {
  if (text.empty()) return EMPTY_FIELD;
  if (text.size() > kEmailMax) return TOO_LONG_FIELD;
  const size_t at = text.find('@');
  if (at == std::string_view::npos || !MatchesEmailPattern(text)) return NON_VALID_FIELD;
  if (text[0] == '.' || IsSpace(text[0])) return NON_VALID_FIELD;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsSpace(text[i])) return NON_VALID_FIELD;
    if (text[i] == '.' && i + 1 < text.size() && (text[i + 1] == '.' || text[i + 1] == '@')) {
      return NON_VALID_FIELD;
    }
  }
  // The domain part runs from the first at sign to the next one (or the end); the label
  // tested is the one after its first dot.
  const size_t next = text.find('@', at + 1);
  std::string_view domain =
      text.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
  const size_t firstDot = domain.find('.');
  if (firstDot == std::string_view::npos) return NON_VALID_FIELD;
  std::string_view rest = domain.substr(firstDot + 1);
  std::string_view label = rest.substr(0, rest.find('.'));
  if (label.size() < 2 || label.size() > 63) return NON_VALID_FIELD;
  return VALID_FIELD;
}

std::string vazevev::CheckNameValid(std::string_view text) {
  if (IsStringEmpty(text)) return EMPTY_FIELD;
  if (text.size() > kNameMax) return TOO_LONG_FIELD;
  if (text.size() < kNameMin) return TOO_SHORT_FIELD;
  if (HasRefusedSymbol(text)) return NON_VALID_SYMBOLS;
  return VALID_FIELD;
}

std::string vazevev::CheckPasswordValid(std::string_view text) {
  if (IsStringEmpty(text)) return EMPTY_FIELD;
  if (text.size() < kPasswordMin) return TOO_SHORT_FIELD;
  if (HasRefusedSymbol(text)) return NON_VALID_SYMBOLS;
  return VALID_FIELD;
}

// 16 or older from the birthday itself; a birthday on 29 February counts from 1 March in a
// year without that day. A record without a whole year, month and day is refused.
std::string vazevev::CheckBirthdayValid(const Value& date) const {
  auto year = platform::ReadInt(date, "year");
  auto month = platform::ReadInt(date, "month");
  auto day = platform::ReadInt(date, "day");
  if (!year || !month || !day) {
    Trace(
        "[ERROR] CheckBirthdayValid: the date needs a whole year, "
        "month and day");
    return NON_VALID_FIELD;
  }
  Value today = GetCurrentDate();
  const int64_t ty = platform::GetInt(today, "year", 0);
  const int64_t tm = platform::GetInt(today, "month", 0);
  const int64_t td = platform::GetInt(today, "day", 0);
  const int64_t age = ty - *year;
  if (age < kAdultAge) return NON_VALID_FIELD;
  if (age == kAdultAge && (tm < *month || (tm == *month && td < *day))) return NON_VALID_FIELD;
  return VALID_FIELD;
}

}  // namespace hub
