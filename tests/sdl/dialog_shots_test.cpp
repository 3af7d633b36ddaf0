// The dialog shots of apps/hub/shots/dialogs.txt (what scripts/dialog-shots runs), made by the
// desktop runner headless against its embedded development servers at both phone sizes. The
// script's expect steps check that each dialog's texts are on screen; here each shot must show
// its panel: more than one colour, and at the screen centre something other than the dimmed
// screen at the corner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runner.h"
#include "sdl/images.h"
#include "sdl_fixture.h"

namespace sdl_test {
namespace {

std::string ShotsScript() {
  const char* assets = std::getenv("HUB_ASSET_DIR");
  return std::string(assets ? assets : "assets") + "/../apps/hub/shots/dialogs.txt";
}

struct Pixel {
  uint8_t r, g, b;
  bool operator==(const Pixel&) const = default;
};

Pixel At(const platform::Image& image, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * image.width + x) * 4;
  return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
}

class DialogShotsTest : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(DialogShotsTest, EveryDialogShowsItsPanelAndItsTexts) {
  const auto [width, height] = GetParam();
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

  for (const char* name : {"info", "info_icon", "choice", "choice_stacked", "game_info",
                           "game_delete", "waiting", "connection", "reconnecting"}) {
    SCOPED_TRACE(name);
    std::string error;
    auto image = platform::LoadImageFile(dir / ("shots/" + std::string(name) + ".png"), error);
    ASSERT_NE(image, nullptr) << error;
    ASSERT_EQ(image->width, width);
    ASSERT_EQ(image->height, height);
    const Pixel corner = At(*image, 2, 2);
    EXPECT_FALSE(At(*image, width / 2, height / 2) == corner) << "the panel covers the centre";
    // Inside the panel's row more than one colour: texts, icons and buttons on the panel.
    std::vector<Pixel> seen;
    for (int y = height / 3; y < 2 * height / 3; y += 3) {
      for (int x = width / 4; x < 3 * width / 4; x += 3) {
        const Pixel p = At(*image, x, y);
        if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
      }
    }
    EXPECT_GT(seen.size(), 3u);
  }
}

INSTANTIATE_TEST_SUITE_P(PhoneSizes, DialogShotsTest,
                         ::testing::Values(std::pair{540, 960}, std::pair{1080, 1920}));

}  // namespace
}  // namespace sdl_test
