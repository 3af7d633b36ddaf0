// The settings shots of apps/hub/shots/settings.txt (what scripts/settings-shots runs), made by
// the desktop runner headless against its embedded development servers at both phone sizes.
// The script's expect steps check the texts; here the settings shot must show the clear-data
// button's red frame and the sound knob, and each question (and the error of a deletion
// without an answer) its panel over the dimmed screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runner.h"
#include "sdl/images.h"
#include "sdl_fixture.h"

namespace sdl_test {
namespace {

std::string ShotsScript() {
  const char* assets = std::getenv("HUB_ASSET_DIR");
  return std::string(assets ? assets : "assets") + "/../apps/hub/shots/settings.txt";
}

struct Pixel {
  int r, g, b;
};

Pixel At(const platform::Image& image, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * image.width + x) * 4;
  return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
}

bool Near(Pixel p, Pixel q, int tolerance = 24) {
  return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance &&
         std::abs(p.b - q.b) <= tolerance;
}

// How many pixels of the image's middle column band lie near the colour.
int CountNear(const platform::Image& image, Pixel colour) {
  int n = 0;
  for (int y = 0; y < image.height; y += 2) {
    for (int x = 0; x < image.width; x += 2) n += Near(At(image, x, y), colour);
  }
  return n;
}

class SettingsShotsTest : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(SettingsShotsTest, ScreenAndQuestionsAreDrawn) {
  const int width = GetParam().first;
  const int height = GetParam().second;
  TempDir dir;
  runner::RunnerOptions o;
  o.headless = true;
  o.width = width;
  o.height = height;
  o.screenshotDir = dir / "shots";
  o.dataDir = dir / "data";
  o.scriptFile = ShotsScript();
  runner::Runner app(o);
  app.GetTrace().SetSink([](std::string_view) {});
  ASSERT_EQ(app.Run(), 0) << (app.Messages().empty() ? "" : app.Messages().back());

  auto load = [&](const char* name) {
    std::string error;
    auto image = platform::LoadImageFile(dir / ("shots/" + std::string(name) + ".png"), error);
    EXPECT_NE(image, nullptr) << name << ": " << error;
    if (image) {
      EXPECT_EQ(image->width, width);
      EXPECT_EQ(image->height, height);
    }
    return image;
  };
  const int area = width * height / 4;  // pixels sampled
  if (auto screen = load("settings")) {
    EXPECT_GT(CountNear(*screen, {0xe0, 0x5a, 0x4f}), area / 2000) << "the red frame";
    EXPECT_GT(CountNear(*screen, {0xf2, 0xb2, 0x33}), area / 400) << "the knob and the links";
  }
  for (const char* name : {"cleardata_first", "cleardata_second", "deletion_error"}) {
    SCOPED_TRACE(name);
    auto shot = load(name);
    if (!shot) continue;
    const Pixel corner = At(*shot, 2, 2);
    EXPECT_FALSE(Near(At(*shot, width / 2, height / 2), corner, 4)) << "the panel at the centre";
    EXPECT_GT(CountNear(*shot, {0xf2, 0xb2, 0x33}), area / 400) << "the OK button";
  }
}

INSTANTIATE_TEST_SUITE_P(PhoneSizes, SettingsShotsTest,
                         ::testing::Values(std::pair{540, 960}, std::pair{1080, 1920}));

}  // namespace
}  // namespace sdl_test
