// The loop a bench drives: one step per tick, either at a fixed tick rate (sleeping out the
// rest of each tick, as the hub's frame loop does) or back to back, with a time bound. A run
// that reaches its bound reports failure, so that a cut-short run never passes for a time.
// Every step's duration is kept: the longest is what a player would feel as a frozen frame.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace bench {

class TickLoop {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr double kHubRate = 60;

  // `ticksPerSecond` 0: the steps run back to back.
  TickLoop(double ticksPerSecond, std::chrono::seconds bound)
      : period_(ticksPerSecond > 0 ? 1.0 / ticksPerSecond : 0), bound_(bound) {}

  // Runs `step` once per tick until `done` holds; false when the bound passed first.
  template <class Step, class Done>
  bool Run(Step step, Done done) {
    const auto start = Clock::now();
    auto next = start;
    while (!done()) {
      const auto t0 = Clock::now();
      if (t0 - start > bound_) return false;
      step();
      const auto t1 = Clock::now();
      longest_ = std::max(longest_, std::chrono::duration<double>(t1 - t0).count());
      if (period_ > 0) {
        next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period_));
        if (next > t1) {
          std::this_thread::sleep_until(next);
        } else {
          next = t1;  // a late tick: the next one starts now, as a frame loop would
        }
      }
    }
    return true;
  }

  double LongestTickSeconds() const { return longest_; }
  // Sets the counter "longest_tick_ms" of `state`.
  void Report(benchmark::State& state) const {
    state.counters["longest_tick_ms"] = longest_ * 1000;
  }

 private:
  double period_;
  std::chrono::seconds bound_;
  double longest_ = 0;
};

}  // namespace bench
