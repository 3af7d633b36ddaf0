// Time for the loop: the desktop runner uses the monotonic clock, tests a virtual one.
#pragma once

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since an arbitrary start.
  virtual double Now() const = 0;
};

class MonotonicClock final : public Clock {
 public:
  MonotonicClock();
  double Now() const override;

 private:
  double origin_;
};

class VirtualClock final : public Clock {
 public:
  double Now() const override { return now_; }
  void Advance(double seconds) { now_ += seconds; }
  void Set(double now) { now_ = now; }

 private:
  double now_ = 0.0;
};

}  // namespace platform
