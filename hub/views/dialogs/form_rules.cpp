/*
 * Pure rules without scene objects: validator results become string ids or failures, drum
 * positions become rows, and a date is forced into range. Each result depends only on the
 * arguments and the vazevev validators and calendar.
 */
#include "hub/views/dialogs/form_rules.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "hub/vazevev/vazevev.h"

namespace hub::forms {

std::optional<std::string> FieldErrorId(std::string_view result, std::string_view fieldType) {
  if (result == vazevev::VALID_FIELD) return std::nullopt;
  return "str_field_error_" + std::string(result) + "_" + std::string(fieldType);
}

// The edited field is asked first so that the message matches what the user is typing; the loop
// then skips it.
std::optional<std::string> PasswordFailure(const PasswordTexts& t, std::string_view edited) {
  auto pairFailure = [](const std::string& own,
                        const std::string& other) -> std::optional<std::string> {
    const std::string result = vazevev::CheckPasswordValid(own);
    if (result != vazevev::VALID_FIELD) return result;
    if (own != other) return std::string(kNonEquals);
    return std::nullopt;
  };
  auto failureOf = [&](std::string_view field) -> std::optional<std::string> {
    if (field == kOldPassword) {
      if (t.oldPassword.empty()) return std::string(vazevev::EMPTY_FIELD);
      return std::nullopt;
    }
    if (field == kNewPassword) return pairFailure(t.newPassword, t.repeatPassword);
    return pairFailure(t.repeatPassword, t.newPassword);
  };
  if (auto own = failureOf(edited)) return own;
  for (const char* field : {kOldPassword, kNewPassword, kRepeatPassword}) {
    if (field == edited) continue;
    if (auto other = failureOf(field)) return other;
  }
  return std::nullopt;
}

namespace drum {

double ClampDrag(double y, int rows) {
  return std::clamp(y, RowY(std::max(rows, 1)) - kOverscroll, kOverscroll);
}

int RowAt(double y, int rows) {
  rows = std::max(rows, 1);
  y = std::clamp(y, RowY(rows), 0.0);
  int r = static_cast<int>(std::floor(-y / kCell)) + 1;
  // Half-way stays on the smaller row because the test is strict: y = -47 gives row 1, as 47 > 47
  // fails, while y = -48 gives row 2.
  if (RowY(r) - y > kCell / 2) ++r;
  return std::clamp(r, 1, rows);
}

double SnapSeconds(double from, double to) {
  return kSnapSecondsPerCell * std::abs(to - from) / kCell;
}

}  // namespace drum

void NormalizeDate(platform::Value& date, int startYear, int currentYear) {
  if (!date.is_object()) date = platform::Value::object();
  auto field = [&](const char* key, int64_t least) {
    return platform::ReadInt(date, key).value_or(least);
  };
  // The upper bound is raised to at least startYear + 1, since std::clamp needs its bounds in
  // order. Year and month are settled before the day, whose limit depends on both: 31 February
  // 2023 becomes the 28th.
  const int64_t year = std::clamp<int64_t>(field("year", startYear + 1), startYear + 1,
                                           std::max(currentYear, startYear + 1));
  const int64_t month = std::clamp<int64_t>(field("month", 1), 1, 12);
  const int days = vazevev::GetCalendarYear(static_cast<int>(year))[month - 1];
  const int64_t day = std::clamp<int64_t>(field("day", 1), 1, days);
  date["year"] = year;
  date["month"] = month;
  date["day"] = day;
}

}  // namespace hub::forms
