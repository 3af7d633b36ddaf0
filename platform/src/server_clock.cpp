/*
 * Carries server time forward from the last accepted report: Set stores the value beside the
 * device clock's reading, and Now adds the whole seconds elapsed since, so there is no answer
 * before a first successful Set.
 */
#include "platform/server_clock.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "platform/clock.h"
#include "platform/trace.h"

namespace platform {

std::optional<std::tm> LocalTimeOf(int64_t unixSeconds) {
  if (unixSeconds < std::numeric_limits<std::time_t>::min() ||
      unixSeconds > std::numeric_limits<std::time_t>::max()) {
    return std::nullopt;
  }
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm out{};
  if (localtime_r(&t, &out) == nullptr) return std::nullopt;
  return out;
}

void ServerClock::Set(int64_t unixSeconds) {
  if (unixSeconds < 0) {
    if (trace_)
      trace_->Line("[CLOCK] [ERROR] Server time " + std::to_string(unixSeconds) + " ignored");
    return;
  }
  base_ = unixSeconds;
  setAt_ = clock_.Now();
  set_ = true;
}

std::optional<int64_t> ServerClock::Now() const {
  if (!set_) return std::nullopt;
  // A device reading earlier than setAt_ counts as no time passed, so the result never falls below
  // base_. With base_ 1000 and 2.9 seconds elapsed, the answer is 1002.
  const double elapsed = std::max(0.0, clock_.Now() - setAt_);
  return base_ + static_cast<int64_t>(std::floor(elapsed));
}

std::optional<std::tm> ServerClock::LocalTime() const {
  auto now = Now();
  if (!now) return std::nullopt;
  return LocalTimeOf(*now);
}

int64_t SystemDeviceClock::Now() const {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace platform
