// The rules the form dialogs apply, apart from their objects: which error a field shows after
// a key, the password form's three-field check, and the date picker's drums.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/value.h"

namespace hub::forms {

// The string id shown under a field for a validator result: "str_field_error_" + result + "_"
// + field type ("player_name", "email" or "password"); nothing for "valid".
std::optional<std::string> FieldErrorId(std::string_view result, std::string_view fieldType);

// ---- Password form ---------------------------------------------------------------------------
// The three fields of the password form by their types.
constexpr const char* kOldPassword = "old_password";
constexpr const char* kNewPassword = "new_password";
constexpr const char* kRepeatPassword = "repeat_password";
constexpr const char* kNonEquals = "nonequals";

struct PasswordTexts {
  std::string oldPassword, newPassword, repeatPassword;
};
// Every field is checked on every key: the old password must not be empty, the new one and its
// repeat must each pass CheckPasswordValid and be equal. The failure shown is the edited
// field's own when it has one, else the first other field's (old, new, repeat): a validator
// result, or "nonequals" for a new or repeated password that is valid but differs from the
// other one. Nothing when all hold, which is when OK may pass.
std::optional<std::string> PasswordFailure(const PasswordTexts& texts, std::string_view edited);

// ---- Date picker -----------------------------------------------------------------------------
namespace drum {

constexpr double kCell = 94;         // design units per row
constexpr double kOverscroll = 235;  // how far a drum may be dragged past either end
constexpr double kSnapSecondsPerCell = 0.02;

// The container's y that brings row `row` (from 1) to the selection line.
inline double RowY(int row) {
  return -(row - 1) * kCell;
}
// A dragged container's y held to 2.5 rows past either end.
double ClampDrag(double y, int rows);
// The row a drum released at `y` snaps to: the nearest row (half-way takes the smaller
// number), the first or last row past either end.
int RowAt(double y, int rows);
// The time the snap from `from` to `to` takes: 0.02 s per cell.
double SnapSeconds(double from, double to);

}  // namespace drum

// Holds each field of {year, month, day} in range so that it is a real date: the year between
// startYear + 1 and currentYear, the month 1 to 12, then the day within that month of that year.
// A field that is missing or not a whole number counts as its least value.
void NormalizeDate(platform::Value& date, int startYear, int currentYear);

}  // namespace hub::forms
