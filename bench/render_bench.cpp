// A frame of the desktop renderer with 1,000 objects of which 50 are on screen, against a frame
// of just those 50: objects off screen must cost (almost) nothing.
// Reported counter "ratio" = time per loaded frame / time per frame of the 50 (goal <= 1.5), and
// "longest_frame_ms", the longest loaded frame. Every frame is painted in full (the renderer is
// told its target was lost).
//
// BM_UnchangedFrame: a frame of the loaded scene in which nothing changed (it paints and
// presents nothing) against a painted frame of the same scene. Counters "unchanged_us" (goal:
// at most 100) and "ratio" = unchanged / painted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "platform/bus.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/trace.h"
#include "sdl/fonts.h"
#include "sdl/images.h"
#include "sdl/renderer.h"
#include "sdl/targets.h"

namespace {

constexpr int kWidth = 540;
constexpr int kHeight = 960;
constexpr int kOnScreen = 50;
constexpr int kTotal = 1000;
constexpr int kFramesPerSample = 20;

// Every tenth object is a text, the others 48 x 48 sprites with an image; the first 50 are laid
// out on screen, the rest spread beyond its edges and below a scroll container's viewport.
void Populate(platform::Scene& scene, int count,
              const std::shared_ptr<const platform::Image>& art) {
  auto* list = scene.Create<platform::ScrollContainer>("scc_bench", &scene.HubLevel());
  list->SetPosition(0, 700);
  list->SetSize(kWidth, 200);
  for (int i = 0; i < count; ++i) {
    const bool onScreen = i < kOnScreen;
    platform::Object* parent = &scene.HubLevel();
    double x = 30 + (i % 10) * 52, y = 30 + (i / 10) * 60;
    if (!onScreen) {
      switch (i % 3) {
        case 0:  // right of the screen
          x = kWidth + 40 + (i % 17) * 30;
          break;
        case 1:  // below it
          y = kHeight + 40 + (i % 13) * 30;
          break;
        default:  // rows of the scroll container far below its viewport
          parent = list;
          x = 30;
          y = 0;
          break;
      }
    }
    const std::string name = "obj_bench_" + std::to_string(i);
    if (i % 10 == 9) {
      auto* t = scene.Create<platform::Text>(name, parent);
      t->SetText("Item " + std::to_string(i));
      t->SetFontSize(18);
      t->SetPosition(x, y);
    } else {
      auto* s = scene.Create<platform::Sprite>(name, parent);
      s->SetPixels(art);
      s->SetSize(48, 48);
      s->SetPosition(x, y);
      s->SetTint({0.3 + (i % 7) * 0.1, 0.5, 0.8, 1});
    }
  }
  // Push the container's rows past its viewport: a first row taller than the viewport.
  auto* spacer = scene.Create<platform::Layout>("lay_bench_spacer", nullptr);
  spacer->SetSize(kWidth, 400);
  scene.AttachAt(*spacer, *list, 0);
}

struct Frame {
  platform::Trace trace{[](std::string_view) {}};
  platform::Bus bus{trace};
  platform::Engine engine{bus, trace};
  platform::OffscreenTarget target{kWidth, kHeight};
  std::shared_ptr<platform::FontLibrary> fonts;
  std::unique_ptr<platform::SdlRenderer> renderer;

  Frame(int count, const std::shared_ptr<const platform::Image>& art) {
    fonts = std::make_shared<platform::FontLibrary>(platform::FontLibrary::kDefaultFontPath, trace);
    engine.GetScene().SetTextMetrics(std::make_shared<platform::TtfTextMetrics>(fonts));
    renderer = std::make_unique<platform::SdlRenderer>(target.Renderer(), fonts, nullptr, trace);
    Populate(engine.GetScene(), count, art);
    renderer->Render(engine.GetScene());  // textures made before timing
  }
  // The mean seconds per frame; `longest` keeps the longest single frame.
  double SecondsPerFrame() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto before = start;
    for (int i = 0; i < kFramesPerSample; ++i) {
      if (paint) renderer->Invalidate();
      renderer->Render(engine.GetScene());
      SDL_RenderFlush(target.Renderer());
      const auto after = Clock::now();
      longest = std::max(longest, std::chrono::duration<double>(after - before).count());
      before = after;
    }
    return std::chrono::duration<double>(before - start).count() / kFramesPerSample;
  }
  double longest = 0;
  bool paint = true;
};

void BM_RenderOffScreenObjectsVsOnScreenOnly(benchmark::State& state) {
  auto art = platform::SolidImage(48, 48, 255, 255, 255);
  Frame few(kOnScreen, art);
  Frame many(kTotal, art);
  platform::SdlRenderer::Stats stats = many.renderer->Render(many.engine.GetScene());
  if (stats.drawn != static_cast<size_t>(kOnScreen)) {
    state.SkipWithError("the loaded frame does not draw exactly the 50 objects on screen");
    return;
  }
  double fewTotal = 0, manyTotal = 0;
  for (auto _ : state) {
    // Alternate the two so that drifts of the machine hit both alike.
    fewTotal += few.SecondsPerFrame();
    manyTotal += many.SecondsPerFrame();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["on_screen_only_us"] = fewTotal / n * 1e6;
  state.counters["loaded_us"] = manyTotal / n * 1e6;
  state.counters["culled"] = static_cast<double>(stats.culled);
  state.counters["ratio"] = fewTotal > 0 ? manyTotal / fewTotal : 0.0;
  state.counters["longest_frame_ms"] = many.longest * 1000;
}
BENCHMARK(BM_RenderOffScreenObjectsVsOnScreenOnly)->Unit(benchmark::kMillisecond);

void BM_UnchangedFrame(benchmark::State& state) {
  auto art = platform::SolidImage(48, 48, 255, 255, 255);
  Frame painted(kTotal, art);
  Frame unchanged(kTotal, art);
  unchanged.paint = false;
  if (unchanged.renderer->Render(unchanged.engine.GetScene()).painted) {
    state.SkipWithError("a frame like the last one was painted again");
    return;
  }
  double paintedTotal = 0, unchangedTotal = 0;
  for (auto _ : state) {
    paintedTotal += painted.SecondsPerFrame();
    unchangedTotal += unchanged.SecondsPerFrame();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["painted_us"] = paintedTotal / n * 1e6;
  state.counters["unchanged_us"] = unchangedTotal / n * 1e6;
  state.counters["ratio"] = paintedTotal > 0 ? unchangedTotal / paintedTotal : 0.0;
  state.counters["longest_frame_ms"] = unchanged.longest * 1000;
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
