// The games list with 1,000 games against bare baselines in the same run.
//
// BM_BuildList: the first build of the list (banners and 40 rows of 25 tiles, every clone
// made) against creating the same number of bare scene objects as the build added, in a scene
// of its own once the hub is gone (after an untimed round, so that the build and its baseline
// both run in memory the process already holds: neither times page faults). The list spreads its
// build over ticks: the time is the opening plus every tick until the list shows the whole table
// (whole ticks, with whatever else the hub does in them). Counter "ratio" = build time / bare time
// (goal: at most 2); "objects" the objects the build made; "build_ms" and "bare_ms" the mean times
// of one build and of its baseline; "build_ticks" the ticks after the opening the build took,
// "longest_step_ms" its longest tick (or opening); "read_ms" the part of the build that reads the
// 1,000 ready games from the store (the build does it once, through the games-list model), timed
// again on its own. BM_BuildListAfterLoad: the same, with the list opened after the loader frame on
// which the games-list model reads the games and makes the list's tables (as the hub opens it).
//
// BM_ScrollFrame: one frame of the hub (engine tick: timers, animations, pumps; no renderer)
// while the list scrolls a little each frame, against an idle frame of the same hub: the median
// of each kind over 1,200 frames of each. Counter "ratio" (goal: at most 1.5) and "frame_ms",
// the median scrolling frame in milliseconds (reported: under 2 ms on the development machine
// is the aim).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench_games.h"
#include "headless/scripted_host.h"
#include "headless/scripted_http.h"
#include "hub/hub.h"
#include "hub/live_platform.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_vazevev.h"
#include "hub/vazevev/vazevev.h"
#include "hub/views/screens/v_gameslist.h"
#include "platform/scene.h"
#include "platform/store.h"
#include "platform/trace.h"
#include "platform/value.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::Value;

constexpr int kGames = 1000;
constexpr int kSeries = 40;

// A hub on the headless platform whose store holds 1,000 ready games in 40 series (25 each),
// some with banner slots; the games list is built once the screens are loaded.
struct ListHub : hubtest::PlatformOf<headless::ScriptedHttp, headless::ScriptedHost> {
  // `afterRead`: time passes until the games-list model has read the games and made its
  // tables, as it does on a loader frame before the list opens.
  explicit ListHub(bool afterRead = false)
      : PlatformOf(hubtest::PlatformOptions{.hostLoadsDialogs = false, .pumpChat = false}) {
    te.trace.SetSink([](std::string_view) {});
    for (int id = 1; id <= kGames; ++id) {
      store.Insert("zurireza/games", bench::StoredGame(id, kSeries));
    }
    hubObject = hubtest::NewHub(*this);
    hubObject->Toolkit().Start();
    te.Advance(hub::vazevev::kModulesDelay + 0.05);
    if (afterRead) te.Advance(hub::m_gameslist::kReadGamesDelay);
  }
  ~ListHub() { hubObject.reset(); }
  hub::v_gameslist& List() { return *registry.GlobalAs<hub::v_gameslist>("v_gameslist"); }
  // The scene switch that opens the list builds it.
  void OpenList() { hubObject->Toolkit().GetModelRoot()->SceneSwitch("v_gameslist"); }

  std::unique_ptr<hub::Hub> hubObject;
};

// `count` bare plain objects made in `scene`, the baseline of a build.
void CreateBare(platform::Scene& scene, size_t count) {
  platform::Object* parent = &scene.HubLevel();
  for (size_t i = 0; i < count; ++i) {
    scene.Create(platform::Kind::kPlain, "obj_bare_" + std::to_string(i), parent);
  }
}

// One untimed build and baseline before the timed runs: the allocator takes fresh pages from
// the system until the heap first reaches the size of a build, so without it the first bench in
// the process paid about a thousand first-touch page faults in its first build and its baseline
// and the benches after it none, and each bench's figures depended on its place in the run.
void WarmUp(bool afterRead) {
  ListHub listHub(afterRead);
  const size_t before = listHub.te.scene.ObjectCount();
  listHub.OpenList();
  while (listHub.List().Building()) listHub.te.Tick(1.0 / 60);
  platform::Trace trace([](std::string_view) {});
  platform::Scene bare(trace);
  CreateBare(bare, listHub.te.scene.ObjectCount() - before);
}

void BuildList(benchmark::State& state, bool afterRead) {
  WarmUp(afterRead);
  double buildSeconds = 0;
  double bareSeconds = 0;
  double readSeconds = 0;
  double longestStep = 0;
  int buildTicks = 0;
  size_t objects = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto listHub = std::make_unique<ListHub>(afterRead);
    const size_t before = listHub->te.scene.ObjectCount();
    state.ResumeTiming();

    auto t0 = Clock::now();
    listHub->OpenList();
    auto t1 = Clock::now();
    const double step = std::chrono::duration<double>(t1 - t0).count();
    longestStep = std::max(longestStep, step);
    buildTicks = 0;
    while (listHub->List().Building()) {
      auto s0 = Clock::now();
      listHub->te.Tick(1.0 / 60);
      t1 = Clock::now();
      longestStep = std::max(longestStep, std::chrono::duration<double>(t1 - s0).count());
      ++buildTicks;
    }

    state.PauseTiming();
    objects = listHub->te.scene.ObjectCount() - before;
    if (listHub->List().RowKeys().size() != static_cast<size_t>(kSeries)) {
      state.SkipWithError("the list did not build 40 rows");
      return;
    }
    // The one read of the ready games from the store that the first build makes through the
    // games-list model, on its own.
    auto t4 = Clock::now();
    benchmark::DoNotOptimize(listHub->store.FindAll("zurireza/games", "ready", true));
    auto t5 = Clock::now();
    // The hub goes before the baseline is timed, so that the bare objects are made in memory the
    // process already holds, as the build's are. Made beside the hub, they took the heap past
    // its size at the end of the build, and as the allocator hands the top of the heap back to
    // the system after a build depending on its history, the baseline paid some 300-800 page
    // faults (up to 2 ms of 5) in some benches and none in others.
    listHub.reset();
    platform::Trace trace([](std::string_view) {});
    auto bare = std::make_unique<platform::Scene>(trace);
    state.ResumeTiming();

    auto t2 = Clock::now();
    CreateBare(*bare, objects);
    auto t3 = Clock::now();

    state.PauseTiming();
    buildSeconds += std::chrono::duration<double>(t1 - t0).count();
    bareSeconds += std::chrono::duration<double>(t3 - t2).count();
    readSeconds += std::chrono::duration<double>(t5 - t4).count();
    bare.reset();
    state.ResumeTiming();
  }
  state.counters["ratio"] = bareSeconds > 0 ? buildSeconds / bareSeconds : 0;
  state.counters["objects"] = static_cast<double>(objects);
  const double runs = static_cast<double>(state.iterations());
  state.counters["build_ms"] = buildSeconds * 1000 / runs;
  state.counters["bare_ms"] = bareSeconds * 1000 / runs;
  state.counters["read_ms"] = readSeconds * 1000 / runs;
  state.counters["build_ticks"] = buildTicks;
  state.counters["longest_step_ms"] = longestStep * 1000;
}
void BM_BuildList(benchmark::State& state) {
  BuildList(state, false);
}
BENCHMARK(BM_BuildList)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BuildListAfterLoad(benchmark::State& state) {
  BuildList(state, true);
}
BENCHMARK(BM_BuildListAfterLoad)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ScrollFrame(benchmark::State& state) {
  ListHub listHub;
  listHub.OpenList();
  while (listHub.List().Building()) listHub.te.Tick(1.0 / 60);
  listHub.te.Advance(2);  // remote-image hand-overs and the first carousel wait under way
  auto* list = listHub.te.scene.Get<platform::ScrollContainer>("scc_v_gameslist_list");
  if (!list) {
    state.SkipWithError("no list");
    return;
  }
  constexpr double kFrame = 1.0 / 60;
  // Each frame is timed on its own, scrolling and idle frames in turns, the first of each pair
  // alternating. The hub has periodic work (image hand-overs, the carousel, timers) that lands
  // on some frames and not others; the medians compare the typical frame of each kind.
  std::vector<double> scrollFrames, idleFrames;
  double position = 0;
  auto scrolling = [&] {
    auto t0 = Clock::now();
    position += 0.001;
    if (position > 1) position = 0;
    list->SetPosition01(position);
    listHub.te.Tick(kFrame);
    scrollFrames.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  };
  auto idle = [&] {
    auto t0 = Clock::now();
    listHub.te.Tick(kFrame);
    idleFrames.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  };
  bool scrollFirst = true;
  for (auto _ : state) {
    if (scrollFirst) {
      scrolling();
      idle();
    } else {
      idle();
      scrolling();
    }
    scrollFirst = !scrollFirst;
  }
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double scroll = median(scrollFrames);
  const double idleMedian = median(idleFrames);
  state.counters["ratio"] = idleMedian > 0 ? scroll / idleMedian : 0;
  state.counters["frame_ms"] = scroll * 1000;
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMicrosecond)->Iterations(1200)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
