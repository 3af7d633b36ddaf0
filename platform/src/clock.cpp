/*
 * Gives the seconds since the clock object was built, read from the steady clock, so changes to
 * the system time don't move it.
 */
#include "platform/clock.h"

#include <chrono>

namespace platform {

namespace {
double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

MonotonicClock::MonotonicClock() : origin_(SteadySeconds()) {}
double MonotonicClock::Now() const {
  return SteadySeconds() - origin_;
}

}  // namespace platform
