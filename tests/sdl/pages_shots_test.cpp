// The promotion page, the offer page and the series page as a player sees them, painted by the
// desktop renderer from a headless hub at 540 x 960 and 1080 x 1920. The catalogue is seeded
// into the store (a series of five games, one installed, one downloading with a packet half
// done, one installed and updating) and the tiles' icons are the development servers' fixture
// pictures. Each picture must show more than a flat screen where the page's parts lie. With
// PAGE_SHOTS_DIR set the pictures are kept there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hub/hub_env.h"
#include "hub/screens/screens_fixture.h"
#include "platform/scene.h"
#include "sdl/fonts.h"
#include "sdl/images.h"
#include "sdl/renderer.h"
#include "sdl/targets.h"
#include "sdl_fixture.h"

namespace {

using platform::Value;

constexpr const char* kImages = "http://images.test/";

class PageShotsTest : public screentest::ScreensTest,
                      public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  PageShotsTest() {
    p.facts.screenWidth = GetParam().first;
    p.facts.screenHeight = GetParam().second;
  }

  void SetUp() override {
    ASSERT_TRUE(target_.Ok()) << target_.Error();
    p.te.scene.SetTextMetrics(std::make_shared<platform::TtfTextMetrics>(fonts_));
    renderer_ =
        std::make_unique<platform::SdlRenderer>(target_.Renderer(), fonts_, images_, p.te.trace);
    const char* keep = std::getenv("PAGE_SHOTS_DIR");
    dir_ = keep ? std::filesystem::path(keep) / ("pages-" + std::to_string(GetParam().first) + "x" +
                                                 std::to_string(GetParam().second))
                : std::filesystem::path(temp_.Path());
    std::filesystem::create_directories(dir_);
    StartAtList();
  }

  // A game of the series "Garden Tales" with three packets, the first `installed` installed.
  void SeedSeriesGame(int64_t id, int installed, bool gameInstalled) {
    const std::string number = std::to_string(id);
    Seed(id, 3, installed,
         Value{{"name", "Garden Tales " + number},
               {"series_id", "Garden Tales"},
               {"number_in_series", id},
               {"installed", gameInstalled},
               {"description",
                "Grow a garden from one seed to a green kingdom. Chapter " + number + "."},
               {"icon", kImages + std::string("game_0") + number + "_icon.png"}});
  }

  void SeedCatalogue() {
    SeedSeriesGame(1, 3, true);
    SeedSeriesGame(2, 1, false);
    SeedSeriesGame(3, 0, false);
    SeedSeriesGame(4, 0, false);
    SeedSeriesGame(5, 2, true);
    Store().Insert("zurireza/series", Value{{"id", 1},
                                            {"ready", true},
                                            {"name", "Garden Tales"},
                                            {"games", Value::array({1, 2, 3, 4, 5})},
                                            {"icon", 0}});
    SetQueue(Value::array(
        {Value{{"id", 2}, {"status", "process"}}, Value{{"id", 5}, {"status", "paused"}}}));
  }

  // Hands every sprite waiting for a fixture picture its pixels, as the image fetcher would.
  void DeliverImages() {
    p.te.Advance(0.5);
    std::vector<platform::Sprite*> waiting;
    std::vector<platform::Object*> open{&p.te.scene.AppRoot()};
    while (!open.empty()) {
      platform::Object* o = open.back();
      open.pop_back();
      open.insert(open.end(), o->Children().begin(), o->Children().end());
      if (o->GetKind() != platform::Kind::kSprite) continue;
      auto* sprite = static_cast<platform::Sprite*>(o);
      if (sprite->RemoteUrl().rfind(kImages, 0) == 0 && !sprite->IsLoaded()) {
        waiting.push_back(sprite);
      }
    }
    for (platform::Sprite* sprite : waiting) {
      const std::string url = sprite->RemoteUrl();
      std::string error;
      auto image = platform::LoadImageFile(
          hub::DefaultAssetDir() + "/devserver/images/" + url.substr(std::string(kImages).size()),
          error);
      ASSERT_TRUE(image) << error;
      sprite->RemoteImageArrived(url, image);
    }
  }

  // Paints the screen, keeps it as NAME.png and checks that the band [top, bottom) (shares of
  // the height) holds more than a few colours.
  void Shot(const std::string& name, double top, double bottom) {
    SCOPED_TRACE(name);
    p.te.Advance(0.4);
    renderer_->Render(p.te.scene);
    std::string error;
    ASSERT_TRUE(target_.SavePng((dir_ / (name + ".png")).string(), error)) << error;
    const platform::Image image = target_.Capture();
    std::vector<uint32_t> seen;
    const int w = static_cast<int>(image.width);
    const int h = static_cast<int>(image.height);
    for (int y = static_cast<int>(top * h); y < static_cast<int>(bottom * h); y += 3) {
      for (int x = 0; x < w; x += 3) {
        const size_t i = (static_cast<size_t>(y) * w + x) * 4;
        const uint32_t c = (image.rgba[i] << 16) | (image.rgba[i + 1] << 8) | image.rgba[i + 2];
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
      }
    }
    EXPECT_GT(seen.size(), 8u);
  }

  sdl_test::TempDir temp_;
  std::filesystem::path dir_;
  platform::OffscreenTarget target_{GetParam().first, GetParam().second};
  std::shared_ptr<platform::FontLibrary> fonts_ =
      std::make_shared<platform::FontLibrary>(platform::FontLibrary::kDefaultFontPath, p.te.trace);
  std::shared_ptr<platform::ImageCache> images_ =
      std::make_shared<platform::ImageCache>(hub::DefaultAssetDir(), p.te.trace);
  std::unique_ptr<platform::SdlRenderer> renderer_;
};

TEST_P(PageShotsTest, PromotionOfferAndSeriesPages) {
  SeedCatalogue();
  Rebuild();

  ASSERT_TRUE(p.te.Tap("obj_v_footer_button_offers"));
  ASSERT_EQ(Root().SceneGetCurrent(), "v_offers");
  Shot("promotion", 0.1, 0.9);

  Root().Offers()->OpenOfferDescription(
      Value{{"name", "Spring Sale"}, {"gameIds", Value::array({"1", "2", "3", "4", "5"})}});
  DeliverImages();
  ASSERT_EQ(Root().SceneGetCurrent(), "v_offerdescription");
  Shot("offer", 0.3, 0.8);

  Root().Offers()->OpenOfferDescription(Value{{"name", "Bakery Club"}, {"gameIds", "24"}});
  Shot("offer_empty", 0.02, 0.25);

  Games().OpenSerieDescription(Store().Find("zurireza/series", "id", 1));
  DeliverImages();
  p.te.bus.Send(hub::m_gameslist::Event_GamesList_DownloadProcess, Value{{"gameID", 2},
                                                                         {"packetID", "p1.pak"},
                                                                         {"status", "progress"},
                                                                         {"complete_bytes", 524288},
                                                                         {"total_bytes", 1048576}});
  ASSERT_EQ(Root().SceneGetCurrent(), "v_seriedescription");
  Shot("series_downloading", 0.2, 0.7);
}

INSTANTIATE_TEST_SUITE_P(PhoneSizes, PageShotsTest,
                         ::testing::Values(std::pair{540, 960}, std::pair{1080, 1920}));

}  // namespace
