// Server-clock dates, the birthday check and the time texts. Dates are read as local time;
// this binary runs in UTC so the expected texts are fixed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "hub/vazevev/vazevev.h"
#include "hub_fixture.h"

namespace {

using hub::vazevev;
using platform::Value;

// Runs during static initialisation, before main starts the tests, and tzset makes the C library
// take up the new zone. Without it the local-time texts below would shift with the machine's zone.
const bool kUtc = [] {
  setenv("TZ", "UTC", 1);
  tzset();
  return true;
}();

// timegm reads the fields as UTC whatever TZ says. tm counts years from 1900 and months from 0, so
// Utc(2001, 2, 3) fills in 101, 1, 3. The noon default keeps date-only cases well away from
// midnight.
int64_t Utc(int year, int month, int day, int hour = 12, int min = 0, int sec = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  return static_cast<int64_t>(timegm(&tm));
}

// Performs no range check, which lets the tests build impossible dates such as month 13.
Value Date(int year, int month, int day) {
  return Value{{"year", year}, {"month", month}, {"day", day}};
}

class DatesTest : public hubtest::HubTest {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no date is compared in the wrong
    // zone.
    ASSERT_TRUE(kUtc);
    CreateHub();
  }
};

TEST_F(DatesTest, CurrentDateFromTheServerClockElseTheDeviceClock) {
  p.deviceClock.Set(Utc(2001, 2, 3));
  EXPECT_EQ(Toolkit().GetCurrentDate(), Date(2001, 2, 3)) << "offline: the device's date";
  // The device clock still says 2001 here, so this also shows that a server time, once set, takes
  // precedence.
  p.serverClock.Set(hubtest::kSomeUnixTime);
  EXPECT_EQ(Toolkit().GetCurrentDate(), Date(2024, 3, 7));
  // 7 March plus 30 days is "37 March"; less March's 31 days that is 6 April.
  p.te.FastForward(86400.0 * 30);  // the server clock runs on the engine's time
  EXPECT_EQ(Toolkit().GetCurrentDate(), Date(2024, 4, 6));
}

TEST_F(DatesTest, BirthdayTable) {
  struct Case {
    int64_t today;
    Value birth;
    const char* result;
    const char* why;
  };
  // Sixteen full years must have passed, by month and day as well as by year. 2084 + 16 = 2100,
  // which divides by 100 but not by 400 and so has no leap day.
  const Case cases[] = {
      {Utc(2024, 3, 7), Date(2008, 3, 7), "valid", "16 from the birthday itself"},
      {Utc(2024, 3, 7), Date(2008, 3, 8), "non_valid", "one day short"},
      {Utc(2024, 3, 7), Date(2008, 4, 1), "non_valid", "a month short"},
      {Utc(2024, 3, 7), Date(2007, 12, 31), "valid", "the last day of the year before"},
      {Utc(2024, 3, 7), Date(2009, 1, 1), "non_valid", "15"},
      {Utc(2024, 3, 7), Date(1950, 6, 1), "valid", "well over 16"},
      {Utc(2100, 2, 28), Date(2084, 2, 29), "non_valid", "no 29 February in 2100"},
      {Utc(2100, 3, 1), Date(2084, 2, 29), "valid", "so it counts from 1 March"},
  };
  for (const Case& c : cases) {
    p.serverClock.Set(c.today);
    EXPECT_EQ(Toolkit().CheckBirthdayValid(c.birth), c.result) << c.why;
  }
}

TEST_F(DatesTest, BirthdayOfflineUsesTheDeviceDateAndRefusesBadRecords) {
  p.deviceClock.Set(Utc(2024, 3, 7));
  EXPECT_EQ(Toolkit().CheckBirthdayValid(Date(2008, 3, 7)), "valid");
  EXPECT_EQ(Toolkit().CheckBirthdayValid(Date(2008, 3, 8)), "non_valid");
  // Nothing at all, a text, a record without its day, and a year given as text.
  for (const Value& bad : {Value(), Value("2008-03-07"), Value{{"year", 2008}, {"month", 3}},
                           Value{{"year", "2008"}, {"month", 3}, {"day", 7}}}) {
    // An under-age date also yields "non_valid", so the error line is what tells a refusal apart.
    // Clearing first stops an earlier row's line from passing for this one.
    trace.Clear();
    EXPECT_EQ(Toolkit().CheckBirthdayValid(bad), "non_valid") << bad.dump();
    EXPECT_TRUE(trace.Contains("[ERROR] CheckBirthdayValid")) << bad.dump();
  }
}

TEST_F(DatesTest, TimeTextAndUnixRecordNeedTheServerClock) {
  // Before the server clock is set there is no time to give, and even a date passed in comes back
  // as null; further down the same date is returned as it was.
  EXPECT_EQ(Toolkit().getTimeDMY(), std::nullopt);
  EXPECT_TRUE(Toolkit().ConvertTimeInUnix().is_null());
  EXPECT_TRUE(Toolkit().ConvertTimeInUnix(Date(2020, 1, 1)).is_null());

  p.serverClock.Set(hubtest::kSomeUnixTime);
  // The year is cut to its last two digits and nothing is padded with zeros, hence 9:5:3.
  EXPECT_EQ(Toolkit().getTimeDMY(), "24.3.7 9:5:3");
  const Value now = Toolkit().ConvertTimeInUnix();
  EXPECT_EQ(now,
            (Value{{"year", 2024}, {"month", 3}, {"day", 7}, {"hour", 9}, {"min", 5}, {"sec", 3}}));
  // Round trip: the record read back as local time must give the very second it came from.
  EXPECT_EQ(vazevev::ToUnixSeconds(now), hubtest::kSomeUnixTime);
  EXPECT_EQ(Toolkit().ConvertTimeInUnix(Date(2020, 1, 1)), Date(2020, 1, 1)) << "unchanged";

  // Outside 2000-2099 the year is still the clock's own.
  p.serverClock.Set(Utc(2105, 1, 2, 3, 4, 5));
  // 2105 % 100 = 5 and 1999 % 100 = 99, while the record keeps the full year.
  EXPECT_EQ(Toolkit().getTimeDMY(), "5.1.2 3:4:5");
  EXPECT_EQ(Toolkit().ConvertTimeInUnix()["year"], 2105);
  p.serverClock.Set(Utc(1999, 12, 31, 23, 59, 59));
  EXPECT_EQ(Toolkit().ConvertTimeInUnix()["year"], 1999);
  EXPECT_EQ(Toolkit().getTimeDMY(), "99.12.31 23:59:59");
}

TEST(DatesPlainTest, ToUnixSecondsRefusesWhatIsNoDate) {
  ASSERT_TRUE(kUtc);
  // Absent hour, min and sec count as zero. As 0 is a real result, failure has to be nullopt.
  EXPECT_EQ(vazevev::ToUnixSeconds(Date(1970, 1, 1)), 0);
  for (const Value& bad :
       {Value(), Value{{"year", 2024}}, Date(2024, 13, 1), Date(2024, 0, 1), Date(2024, 1, 32),
        Date(1800, 1, 1), Value{{"year", 2024}, {"month", 1}, {"day", 1}, {"hour", 24}}}) {
    EXPECT_EQ(vazevev::ToUnixSeconds(bad), std::nullopt) << bad.dump();
  }
}

TEST(DatesPlainTest, CalendarYearTable) {
  struct Case {
    int year;
    int february;
  };
  // Century years are leap years only when 400 divides them: 2000 is, 1900 and 2100 are not.
  for (const Case& c : {Case{2000, 29}, Case{2024, 29}, Case{1900, 28}, Case{2100, 28},
                        Case{2023, 28}, Case{1996, 29}}) {
    const std::vector<int> months = vazevev::GetCalendarYear(c.year);
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months[1], c.february) << c.year;
    int days = 0;
    for (int m : months) days += m;
    // The other eleven months add up to 365 - 28 = 337 days.
    EXPECT_EQ(days, 337 + c.february) << c.year;
  }
}

TEST(DatesPlainTest, TimeBySecsTable) {
  struct Case {
    int64_t seconds;
    const char* text;
  };
  // 3725 = 1 x 3600 + 2 x 60 + 5. Hours do not wrap at a day, so 360000 / 3600 gives 100, and a
  // negative count shows as zero.
  for (const Case& c : {Case{0, "00:00:00"}, Case{59, "00:00:59"}, Case{3725, "01:02:05"},
                        Case{86399, "23:59:59"}, Case{360000, "100:00:00"}, Case{-5, "00:00:00"}}) {
    EXPECT_EQ(vazevev::getTimeBySecs(c.seconds), c.text) << c.seconds;
  }
}

}  // namespace
