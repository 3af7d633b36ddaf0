// Server-clock dates and time texts.
#include <chrono>
#include <cstdio>
#include <ctime>

#include "hub/hub_env.h"
#include "hub/vazevev/vazevev.h"
#include "platform/platform.h"
#include "platform/server_clock.h"

namespace hub {

namespace {

// std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes year
// 2024, month 1.
platform::Value DateRecord(const std::tm& tm) {
  return platform::Value{
      {"year", 1900 + tm.tm_year}, {"month", tm.tm_mon + 1}, {"day", tm.tm_mday}};
}

}  // namespace

vazevev::Value vazevev::GetCurrentDate() const {
  // The server's time comes first and the device's is the fallback. With neither, the fixed date
  // below still gives callers a complete record.
  if (auto server = P().serverClock.LocalTime()) return DateRecord(*server);
  if (auto device = P().deviceClock.LocalTime()) return DateRecord(*device);
  Trace("[ERROR] GetCurrentDate: no clock gives a date");
  return Value{{"year", 1970}, {"month", 1}, {"day", 1}};
}

std::vector<int> vazevev::GetCalendarYear(int year) {
  std::vector<int> lengths;
  for (unsigned month = 1; month <= 12; ++month) {
    // The calendar works out the last day, leap years included: February gives 29 for 2024 and 28
    // for 2023. January is at index 0 of the result.
    const std::chrono::year_month_day_last last{std::chrono::year{year} /
                                                std::chrono::month{month} / std::chrono::last};
    lengths.push_back(static_cast<int>(static_cast<unsigned>(last.day())));
  }
  return lengths;
}

std::optional<std::string> vazevev::getTimeDMY() const {
  auto tm = P().serverClock.LocalTime();
  if (!tm) return std::nullopt;
  char buf[64];
  // Numbers are not padded and the year keeps two digits: 5 March 2024 at 09:05:07 gives "24.3.5
  // 9:5:7".
  std::snprintf(buf, sizeof buf, "%d.%d.%d %d:%d:%d", (1900 + tm->tm_year) % 100, tm->tm_mon + 1,
                tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec);
  return std::string(buf);
}

vazevev::Value vazevev::ConvertTimeInUnix(const Value& date) const {
  auto tm = P().serverClock.LocalTime();
  // Without server time the answer is null even when a date was passed in; with it, a given date
  // comes back unchanged.
  if (!tm) return nullptr;
  if (!date.is_null()) return date;
  return Value{{"year", 1900 + tm->tm_year}, {"month", tm->tm_mon + 1}, {"day", tm->tm_mday},
               {"hour", tm->tm_hour},        {"min", tm->tm_min},       {"sec", tm->tm_sec}};
}

std::optional<int64_t> vazevev::ToUnixSeconds(const Value& date) {
  auto year = platform::ReadInt(date, "year");
  auto month = platform::ReadInt(date, "month");
  auto day = platform::ReadInt(date, "day");
  // Year, month and day are required, while a missing time part counts as 0.
  if (!year || !month || !day) return std::nullopt;
  auto hour = platform::ReadInt(date, "hour").value_or(0);
  auto min = platform::ReadInt(date, "min").value_or(0);
  auto sec = platform::ReadInt(date, "sec").value_or(0);
  // Checked before the casts to int, so no large value is cut short. Second 60 admits a leap
  // second. Day 31 passes for any month, and mktime carries the excess over: 31 April becomes 1
  // May.
  if (*year < 1900 || *year > 9999 || *month < 1 || *month > 12 || *day < 1 || *day > 31 ||
      hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 60) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = static_cast<int>(*year - 1900);
  tm.tm_mon = static_cast<int>(*month - 1);
  tm.tm_mday = static_cast<int>(*day);
  tm.tm_hour = static_cast<int>(hour);
  tm.tm_min = static_cast<int>(min);
  tm.tm_sec = static_cast<int>(sec);
  // A negative value lets mktime decide whether daylight saving applies. The fields are read as
  // local time of the process.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // mktime reports failure as -1, so the second just before the epoch also gives nothing.
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<int64_t>(t);
}

std::string vazevev::getTimeBySecs(int64_t seconds) {
  // Negative spans show as zero. Hours do not wrap at a day: 3725 gives "01:02:05" and 90000 gives
  // "25:00:00".
  if (seconds < 0) seconds = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return buf;
}

}  // namespace hub
