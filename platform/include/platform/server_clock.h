// Wall-clock time for the hub.
//
// ServerClock: the server's time. Set() takes the server's Unix seconds; Now() is that value
// plus the time elapsed on the given Clock since; nothing before the first Set().
// DeviceClock: the device's own time (SystemDeviceClock), or a settable one for tests.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace platform {

class Clock;
class Trace;

// The local broken-down time of Unix seconds (localtime_r); nothing when it cannot be
// represented.
std::optional<std::tm> LocalTimeOf(int64_t unixSeconds);

class ServerClock {
 public:
  explicit ServerClock(const Clock& clock, Trace* trace = nullptr) : clock_(clock), trace_(trace) {}

  // A negative time is traced and ignored.
  void Set(int64_t unixSeconds);
  bool IsSet() const { return set_; }
  std::optional<int64_t> Now() const;
  std::optional<std::tm> LocalTime() const;

 private:
  const Clock& clock_;
  Trace* trace_;
  bool set_ = false;
  int64_t base_ = 0;
  double setAt_ = 0;
};

class DeviceClock {
 public:
  virtual ~DeviceClock() = default;
  virtual int64_t Now() const = 0;  // Unix seconds
  std::optional<std::tm> LocalTime() const { return LocalTimeOf(Now()); }
};

class SystemDeviceClock final : public DeviceClock {
 public:
  int64_t Now() const override;
};

class SettableDeviceClock final : public DeviceClock {
 public:
  explicit SettableDeviceClock(int64_t now = 0) : now_(now) {}
  int64_t Now() const override { return now_; }
  void Set(int64_t now) { now_ = now; }
  void Advance(int64_t seconds) { now_ += seconds; }

 private:
  int64_t now_;
};

}  // namespace platform
