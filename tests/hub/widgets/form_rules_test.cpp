// The form dialogs' rules: error ids, the password form's check of all three fields, and the
// date picker's drums and dates.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "hub/views/dialogs/form_rules.h"

namespace {

using hub::forms::PasswordFailure;
using hub::forms::PasswordTexts;
using platform::Value;

TEST(FormRules, FieldErrorIdNamesResultAndField) {
  // A shown error is str_field_error_, the result, an underscore and the field, so a new result or
  // field needs a string under the joined id; "valid" yields no id at all.
  EXPECT_EQ(hub::forms::FieldErrorId("valid", "email"), std::nullopt);
  EXPECT_EQ(hub::forms::FieldErrorId("short", "player_name"), "str_field_error_short_player_name");
  EXPECT_EQ(hub::forms::FieldErrorId("non_valid", "email"), "str_field_error_non_valid_email");
}

TEST(FormRules, PasswordFormChecksAllThreeFieldsEditedFirst) {
  struct Case {
    const char* what;
    PasswordTexts texts;
    const char* edited;
    std::optional<std::string> failure;
  };
  // The texts stand in the order old, new, repeat. The edited field is judged first, by its own
  // check and then by comparing the two new passwords: "abc" with an empty repeat gives "short",
  // "secret1" with an empty repeat gives "nonequals". The other fields count only once it passes,
  // so an empty old password stays behind a short repeat that is being typed.
  const Case cases[] = {
      {"all good", {"oldpass", "secret1", "secret1"}, "repeat_password", std::nullopt},
      {"old empty", {"", "secret1", "secret1"}, "repeat_password", "empty"},
      {"old empty while typing it", {"", "secret1", "secret1"}, "old_password", "empty"},
      {"new too short", {"oldpass", "abc", ""}, "new_password", "short"},
      {"valid new, empty repeat", {"oldpass", "secret1", ""}, "new_password", "nonequals"},
      {"repeat differs", {"oldpass", "secret1", "secret2"}, "repeat_password", "nonequals"},
      {"repeat short shows before the old field",
       {"", "secret1", "sec"},
       "repeat_password",
       "short"},
      {"apostrophe", {"oldpass", "secr'et1", "secr'et1"}, "new_password", "symbols"},
      {"both new fields empty no longer pass", {"oldpass", "", ""}, "old_password", "empty"},
      {"an edited valid field shows another's failure",
       {"oldpass", "abc", "abc"},
       "old_password",
       "short"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PasswordFailure(c.texts, c.edited), c.failure) << c.what;
  }
}

TEST(FormRules, DrumSnapsToTheNearestRowAndHoldsDrags) {
  namespace drum = hub::forms::drum;
  struct Case {
    double y;
    int rows, row;
  };
  // Rows are 94 apart and y falls as the row number grows. RowY(5) - 47 lies midway between rows 5
  // and 6 and stays with 5; one unit further is nearer to 6.
  const Case cases[] = {
      {drum::RowY(5) - 47, 31, 5},  // half-way takes the smaller row
      {drum::RowY(5) - 48, 31, 6},
      {drum::RowY(5) + 10, 31, 5},
      {400, 31, 1},                    // past the first row
      {drum::RowY(12) - 300, 12, 12},  // past the last row
      {0, 1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(drum::RowAt(c.y, c.rows), c.row) << c.y;
  // A drag may overshoot either end by 235, two and a half rows. With 12 rows the last one sits at
  // -11 * 94 = -1034, so the lower limit is -1269.
  EXPECT_DOUBLE_EQ(drum::ClampDrag(1000, 12), 235);
  EXPECT_DOUBLE_EQ(drum::ClampDrag(-5000, 12), -11 * 94 - 235);
  EXPECT_DOUBLE_EQ(drum::ClampDrag(-100, 12), -100);
  // Three rows are 282 units and take 0.06 s; a drum already in place takes no time.
  EXPECT_DOUBLE_EQ(drum::SnapSeconds(-94 * 3, 0), 0.06);
  EXPECT_DOUBLE_EQ(drum::SnapSeconds(-50, -50), 0);
}

TEST(FormRules, NormalizedDatesAreRealDates) {
  struct Case {
    const char* what;
    Value date;
    Value expected;
  };
  // The start year itself is not on the drum: 1920 is held to 1927, the first year after it. The
  // year must be held before the day is checked, because 1920 has a 29 February and 1927 has not.
  const int start = 1926, current = 2026;
  const Case cases[] = {
      {"31 April becomes 30",
       {{"year", 2000}, {"month", 4}, {"day", 31}},
       {{"year", 2000}, {"month", 4}, {"day", 30}}},
      {"29 February in a leap year stays",
       {{"year", 2004}, {"month", 2}, {"day", 29}},
       {{"year", 2004}, {"month", 2}, {"day", 29}}},
      {"29 February in another year becomes 28",
       {{"year", 2005}, {"month", 2}, {"day", 29}},
       {{"year", 2005}, {"month", 2}, {"day", 28}}},
      {"a year before the drum is held, and its day checked in the held year",
       {{"year", 1920}, {"month", 2}, {"day", 29}},
       {{"year", 1927}, {"month", 2}, {"day", 28}}},
      {"a later year is held to the current one",
       {{"year", 2030}, {"month", 13}, {"day", 0}},
       {{"year", 2026}, {"month", 12}, {"day", 1}}},
      {"a future date in the current year stays",
       {{"year", 2026}, {"month", 12}, {"day", 31}},
       {{"year", 2026}, {"month", 12}, {"day", 31}}},
      {"missing fields take their least values",
       Value::object(),
       {{"year", 1927}, {"month", 1}, {"day", 1}}},
  };
  for (const Case& c : cases) {
    // NormalizeDate changes its argument in place and the table is const, so each row works on a
    // copy.
    Value date = c.date;
    hub::forms::NormalizeDate(date, start, current);
    EXPECT_EQ(date, c.expected) << c.what;
  }
}

}  // namespace
