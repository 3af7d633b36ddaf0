// Engine::Tick with 10,000 idle objects and 1,000 running timers (far deadlines) against an
// empty engine: idle objects and waiting timers must cost (almost) nothing per tick.
// Reported counter "ratio" = time per loaded tick / time per empty tick (goal <= 1.2), and
// "longest_tick_ms", the longest loaded tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/bus.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/trace.h"

namespace {

constexpr int kIdleObjects = 10000;
constexpr int kTimers = 1000;
constexpr int kTicksPerSample = 1000;

void Populate(platform::Scene& scene) {
  platform::Object* parent = &scene.HubLevel();
  for (int i = 0; i < kIdleObjects; ++i) {
    platform::Kind kind = (i % 3 == 0)   ? platform::Kind::kSprite
                          : (i % 3 == 1) ? platform::Kind::kText
                                         : platform::Kind::kLayout;
    platform::Object* o = scene.Create(kind, "obj_idle_" + std::to_string(i), parent);
    o->SetInputRect({0, 0, 10, 10});
    if (i % 100 == 0) parent = o;  // some depth, not one flat list
  }
  for (int i = 0; i < kTimers; ++i) {
    scene.StartTimer("tmr_far_" + std::to_string(i), 1e6 + i, [] {});
  }
}

// The mean seconds per tick; `longest` takes the longest single tick.
double SecondsPerTick(platform::Engine& engine, double& longest) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto before = start;
  for (int i = 0; i < kTicksPerSample; ++i) {
    engine.Tick(1.0 / 60.0);
    const auto after = Clock::now();
    longest = std::max(longest, std::chrono::duration<double>(after - before).count());
    before = after;
  }
  return std::chrono::duration<double>(before - start).count() / kTicksPerSample;
}

void BM_EngineTickIdleVsEmpty(benchmark::State& state) {
  platform::Trace trace{[](std::string_view) {}};
  platform::Bus bus{trace};
  platform::Engine empty{bus, trace};
  platform::Engine loaded{bus, trace};
  Populate(loaded.GetScene());
  for (platform::Engine* e : {&empty, &loaded}) {
    e->SetPump(platform::PumpSlot::kHttp, [] {});
    e->SetPump(platform::PumpSlot::kRender, [] {});
  }
  double emptyTotal = 0, loadedTotal = 0;
  double emptyLongest = 0, loadedLongest = 0;
  for (auto _ : state) {
    // Alternate the two so that drifts of the machine hit both alike.
    emptyTotal += SecondsPerTick(empty, emptyLongest);
    loadedTotal += SecondsPerTick(loaded, loadedLongest);
  }
  state.counters["longest_tick_ms"] = loadedLongest * 1000;
  state.counters["empty_ns"] = emptyTotal / static_cast<double>(state.iterations()) * 1e9;
  state.counters["loaded_ns"] = loadedTotal / static_cast<double>(state.iterations()) * 1e9;
  state.counters["ratio"] = emptyTotal > 0 ? loadedTotal / emptyTotal : 0.0;
}
BENCHMARK(BM_EngineTickIdleVsEmpty)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
