// Start-up and the loader's frames, each against a bare baseline in the same run.
//
// BM_StartupToGamesList: the hub's own CPU from nothing (the store file opened, the platform
// and the hub made and started) through the loader until the games list is the current scene,
// with 1,000 ready games already in the store. The platform is headless (no renderer, no pixel
// work; text metrics from the real fonts); the servers' sign-in answers are scripted and the
// catalogue requests stay pending, so no sync runs. Time is virtual: the loader's 4.5 s are
// ticked back to back at 60 Hz. Baseline: a bare load of the same 1,000 documents (SQLite
// open, one select, each document parsed). Counters: "startup_ms" (CPU to the list shown, goal
// at most 50), "before_list_ms" (CPU up to the moment the loader asks for the list, so without
// the list's build), "bare_load_ms", "ratio" = startup / bare load and "ratio_before_list",
// and "longest_tick_ms".
//
// BM_LoaderFrame: one frame of the loader at 540 x 960 on the software target (the engine's
// tick with the spinner turning, then the renderer's frame) against a single full-screen
// opaque fill of the same target; medians of the CPU time per frame. Counters "loader_us"
// (goal at most 1,000), "fill_us", "ratio" = loader / fill, "unchanged_us" (a frame in which
// nothing changed) and "longest_frame_ms".
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "headless/scripted_host.h"
#include "headless/scripted_http.h"
#include "hub/catalogue/catalogue_servers.h"
#include "hub/hub.h"
#include "hub/live_platform.h"
#include "hub/models/m_vazevev.h"
#include "hub/vazevev/vazevev.h"
#include "platform/host_fixture.h"
#include "platform/scene.h"
#include "platform/store.h"
#include "platform/trace.h"
#include "platform/value.h"
#include "sdl/fonts.h"
#include "sdl/images.h"
#include "sdl/renderer.h"
#include "sdl/targets.h"

namespace {

using platform::Value;
namespace fs = std::filesystem;

constexpr int kGames = 1000;
constexpr int kSeries = 40;
constexpr double kFrame = 1.0 / 60;
constexpr const char* kGamesCollection = "zurireza/games";

// CPU seconds of the whole process (every thread the platform may run).
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

Value GameRecord(int id) {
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
  return record;
}

using HeadlessPlatform = hubtest::PlatformOf<headless::ScriptedHttp, headless::ScriptedHost>;

// The store file a previous run of the hub left: its defaults and 1,000 ready games.
struct StoredCatalogue {
  hosttest::TempDir dir{"hub-startup-bench-"};
  fs::path seeded = dir.path / "seeded.db";
  fs::path store = dir.path / "store.db";

  StoredCatalogue() {
    platform::Trace trace([](std::string_view) {});
    platform::DocumentStore s(seeded.string(), hub::DefaultAssetDir() + "/store_defaults.json",
                              trace);
    platform::DocumentStore::Batch batch(s);
    for (int id = 1; id <= kGames; ++id) s.Insert(kGamesCollection, GameRecord(id));
    batch.Commit();
  }
  // A fresh copy of the seeded file for one start.
  void Fresh() const { fs::copy_file(seeded, store, fs::copy_options::overwrite_existing); }
};

// The bare load of the stored games: open, select, parse every document.
size_t BareLoad(const fs::path& path) {
  sqlite3* db = nullptr;
  size_t parsed = 0;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, doc FROM documents WHERE collection = ?1 ORDER BY id", -1,
                       &st, nullptr);
    sqlite3_bind_text(st, 1, kGamesCollection, -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
      if (!doc.is_discarded()) ++parsed;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return parsed;
}

// Everything the desktop runner makes before the hub that is not the hub's own: the fonts.
struct Fonts {
  platform::Trace trace{[](std::string_view) {}};
  std::shared_ptr<platform::FontLibrary> library =
      std::make_shared<platform::FontLibrary>(platform::FontLibrary::kDefaultFontPath, trace);
};

void BM_StartupToGamesList(benchmark::State& state) {
  StoredCatalogue catalogue;
  Fonts fonts;
  std::vector<double> startup, beforeList, bare;
  double longest = 0;
  int ticks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    catalogue.Fresh();
    state.ResumeTiming();

    const double t0 = CpuSeconds();
    double asked = 0;
    auto p = std::make_unique<HeadlessPlatform>(
        hubtest::PlatformOptions{.storePath = catalogue.store.string(), .pumpChat = false});
    p->te.trace.SetSink([&asked](std::string_view line) {
      if (asked == 0 && line.find("[LOADER]") != std::string_view::npos &&
          line.find("SceneSwitch") != std::string_view::npos) {
        asked = CpuSeconds();
      }
    });
    p->te.scene.SetTextMetrics(std::make_shared<platform::TtfTextMetrics>(fonts.library));
    p->bridge.SetStoredConsent(true);
    cattest::AnswerSignInAlways(*p);
    auto hub = hubtest::NewHub(*p);
    hub->Toolkit().Start();
    hub::m_vazevev& root = *hub->Toolkit().GetModelRoot();
    ticks = 0;
    while (root.SceneGetCurrent() != "v_gameslist" && ticks < 60 * 30) {
      const double a = CpuSeconds();
      p->te.Tick(kFrame);
      longest = std::max(longest, CpuSeconds() - a);
      ++ticks;
    }
    const double t1 = CpuSeconds();

    state.PauseTiming();
    if (root.SceneGetCurrent() != "v_gameslist" || asked == 0) {
      state.SkipWithError("the loader never opened the games list");
      return;
    }
    if (p->store.Count(kGamesCollection) != kGames) {
      state.SkipWithError("the store lost games");
      return;
    }
    hub.reset();
    p.reset();
    catalogue.Fresh();
    state.ResumeTiming();

    const double b0 = CpuSeconds();
    const size_t loaded = BareLoad(catalogue.store);
    const double b1 = CpuSeconds();
    if (loaded != static_cast<size_t>(kGames)) {
      state.SkipWithError("the bare load did not read 1,000 games");
      return;
    }
    startup.push_back(t1 - t0);
    beforeList.push_back(asked - t0);
    bare.push_back(b1 - b0);
  }
  const double s = Median(startup), b = Median(beforeList), l = Median(bare);
  state.counters["startup_ms"] = s * 1000;
  state.counters["before_list_ms"] = b * 1000;
  state.counters["bare_load_ms"] = l * 1000;
  state.counters["ratio"] = l > 0 ? s / l : 0;
  state.counters["ratio_before_list"] = l > 0 ? b / l : 0;
  state.counters["longest_tick_ms"] = longest * 1000;
  state.counters["ticks"] = ticks;
}
BENCHMARK(BM_StartupToGamesList)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The hub on the loader: the servers never answer, so the loader keeps waiting for the
// network with its spinner turning.
struct LoaderHub {
  static constexpr int kWidth = 540;
  static constexpr int kHeight = 960;

  Fonts fonts;
  HeadlessPlatform p{hubtest::PlatformOptions{.pumpChat = false}};
  std::unique_ptr<hub::Hub> hub;
  platform::OffscreenTarget target{kWidth, kHeight};
  std::unique_ptr<platform::SdlRenderer> renderer;

  LoaderHub() {
    p.te.trace.SetSink([](std::string_view) {});
    p.te.scene.SetTextMetrics(std::make_shared<platform::TtfTextMetrics>(fonts.library));
    p.bridge.SetStoredConsent(true);
    p.http.SetUnmatched(headless::ScriptedHttp::Unmatched::kStayPending);
    hub = hubtest::NewHub(p);
    hub->Toolkit().Start();
    renderer = std::make_unique<platform::SdlRenderer>(
        target.Renderer(), fonts.library,
        std::make_shared<platform::ImageCache>(hub::DefaultAssetDir(), fonts.trace), fonts.trace);
    // Past the other modules' loading and the first frames (textures made, images decoded).
    for (int i = 0; i < 60; ++i) Frame();
  }
  ~LoaderHub() {
    renderer.reset();
    hub.reset();
  }
  bool OnLoader() { return hub->Toolkit().GetModelRoot()->SceneGetCurrent() == "v_loader"; }
  bool Frame() {
    p.te.Tick(kFrame);
    const bool painted = renderer->Render(p.te.scene).painted;
    SDL_RenderFlush(target.Renderer());
    return painted;
  }
};

void BM_LoaderFrame(benchmark::State& state) {
  LoaderHub loader;
  if (!loader.OnLoader()) {
    state.SkipWithError("the hub left the loader");
    return;
  }
  // The fill paints a target of its own, so that the loader's frames stay the renderer's.
  platform::OffscreenTarget fillTarget(LoaderHub::kWidth, LoaderHub::kHeight);
  SDL_Renderer* r = fillTarget.Renderer();
  auto fill = [r] {
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, 30, 42, 74, 255);
    SDL_RenderFillRect(r, nullptr);
    SDL_RenderFlush(r);
  };
  std::vector<double> frames, fills, unchanged;
  double longest = 0;
  bool fillFirst = false;
  for (auto _ : state) {
    // The two in turns, the first of each pair alternating, so that drifts hit both alike.
    auto frame = [&] {
      const double a = CpuSeconds();
      if (!loader.Frame())
        state.SkipWithError("a loader frame with the spinner turning painted nothing");
      const double d = CpuSeconds() - a;
      frames.push_back(d);
      longest = std::max(longest, d);
    };
    auto baseline = [&] {
      const double a = CpuSeconds();
      fill();
      fills.push_back(CpuSeconds() - a);
    };
    if (fillFirst) {
      baseline();
      frame();
    } else {
      frame();
      baseline();
    }
    fillFirst = !fillFirst;
  }
  // Unchanged frames: the renderer asked again without a tick.
  loader.Frame();
  for (int i = 0; i < 200; ++i) {
    const double a = CpuSeconds();
    if (loader.renderer->Render(loader.p.te.scene).painted) {
      state.SkipWithError("an unchanged frame was painted");
      return;
    }
    unchanged.push_back(CpuSeconds() - a);
  }
  if (!loader.OnLoader()) state.SkipWithError("the hub left the loader");
  const double f = Median(frames), b = Median(fills);
  state.counters["loader_us"] = f * 1e6;
  state.counters["fill_us"] = b * 1e6;
  state.counters["ratio"] = b > 0 ? f / b : 0;
  state.counters["unchanged_us"] = Median(unchanged) * 1e6;
  state.counters["longest_frame_ms"] = longest * 1000;
}
BENCHMARK(BM_LoaderFrame)->Unit(benchmark::kMicrosecond)->Iterations(600)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
