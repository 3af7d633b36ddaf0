// The games list with 1,000 games against bare baselines in the same run.
//
// BM_BuildList: the first build of the list (banners and 40 rows of 25 tiles, every clone
// made) against creating the same number of bare scene objects as the build added, in a scene
// of its own. Counter "ratio" = build time / bare time (goal: at most 2); "objects" the objects
// the build made.
//
// BM_ScrollFrame: one frame of the hub (engine tick: timers, animations, pumps; no renderer)
// while the list scrolls a little each frame, against an idle frame of the same hub. Counter
// "ratio" (goal: at most 1.5) and "frame_ms", the scrolling frame's time in milliseconds
// (reported: under 2 ms on the development machine is the aim).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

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
  ListHub() : PlatformOf(hubtest::PlatformOptions{.hostLoadsDialogs = false, .pumpChat = false}) {
    te.trace.SetSink([](std::string_view) {});
    for (int id = 1; id <= kGames; ++id) {
      Value record{
          {"id", id},
          {"ready", true},
          {"installed", id % 7 == 0},
          {"name", "Game " + std::to_string(id)},
          {"series_id", "Series " + std::to_string(id % kSeries)},
          {"number_in_series", id / kSeries},
          {"icon", "http://127.0.0.1:9/icon.png"},
          {"bannerUrl", "http://127.0.0.1:9/banner.png"},
          {"bannerText", "Banner"},
          {"app_size", 1048576},
          {"packets",
           Value::array({Value{{"ID", "p"}, {"size", 1048576}, {"hash", std::string(64, 'a')}}})}};
      if (id <= 5) record["bannerSlotNumber"] = id;
      store.Insert("zurireza/games", record);
    }
    hubObject = hubtest::NewHub(*this);
    hubObject->Toolkit().Start();
    te.Advance(hub::vazevev::kModulesDelay + 0.05);
  }
  ~ListHub() { hubObject.reset(); }
  hub::v_gameslist& List() { return *registry.GlobalAs<hub::v_gameslist>("v_gameslist"); }
  // The scene switch that opens the list builds it.
  void OpenList() { hubObject->Toolkit().GetModelRoot()->SceneSwitch("v_gameslist"); }

  std::unique_ptr<hub::Hub> hubObject;
};

void BM_BuildList(benchmark::State& state) {
  double buildSeconds = 0;
  double bareSeconds = 0;
  size_t objects = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto listHub = std::make_unique<ListHub>();
    const size_t before = listHub->te.scene.ObjectCount();
    state.ResumeTiming();

    auto t0 = Clock::now();
    listHub->OpenList();
    auto t1 = Clock::now();

    state.PauseTiming();
    objects = listHub->te.scene.ObjectCount() - before;
    if (listHub->List().RowKeys().size() != static_cast<size_t>(kSeries)) {
      state.SkipWithError("the list did not build 40 rows");
      return;
    }
    platform::Trace trace([](std::string_view) {});
    auto bare = std::make_unique<platform::Scene>(trace);
    platform::Object* parent = &bare->HubLevel();
    state.ResumeTiming();

    auto t2 = Clock::now();
    for (size_t i = 0; i < objects; ++i) {
      bare->Create(platform::Kind::kPlain, "obj_bare_" + std::to_string(i), parent);
    }
    auto t3 = Clock::now();

    state.PauseTiming();
    buildSeconds += std::chrono::duration<double>(t1 - t0).count();
    bareSeconds += std::chrono::duration<double>(t3 - t2).count();
    bare.reset();
    listHub.reset();
    state.ResumeTiming();
  }
  state.counters["ratio"] = bareSeconds > 0 ? buildSeconds / bareSeconds : 0;
  state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_BuildList)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ScrollFrame(benchmark::State& state) {
  ListHub listHub;
  listHub.OpenList();
  listHub.te.Advance(2);  // remote-image hand-overs and the first carousel wait under way
  auto* list = listHub.te.scene.Get<platform::ScrollContainer>("scc_v_gameslist_list");
  if (!list) {
    state.SkipWithError("no list");
    return;
  }
  constexpr double kFrame = 1.0 / 60;
  double scrollSeconds = 0;
  double idleSeconds = 0;
  int64_t frames = 0;
  double position = 0;
  // Blocks of scrolling and idle frames, in turns, the first of each pair alternating (the
  // block that comes first pays for more of the periodic work), so that both see the same
  // timers, image hand-overs and carousel.
  constexpr int kBlock = 30;
  auto scrolling = [&] {
    auto t0 = Clock::now();
    for (int i = 0; i < kBlock; ++i) {
      position += 0.001;
      if (position > 1) position = 0;
      list->SetPosition01(position);
      listHub.te.Tick(kFrame);
    }
    scrollSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
  };
  auto idle = [&] {
    auto t0 = Clock::now();
    for (int i = 0; i < kBlock; ++i) listHub.te.Tick(kFrame);
    idleSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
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
    frames += kBlock;
  }
  state.counters["ratio"] = idleSeconds > 0 ? scrollSeconds / idleSeconds : 0;
  state.counters["frame_ms"] = frames > 0 ? scrollSeconds / frames * 1000 : 0;
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMicrosecond)->Iterations(40)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
