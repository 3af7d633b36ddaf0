// The bars and the small shared views as a player sees them, painted by the desktop renderer
// from a headless hub at 540 x 960 and 1080 x 1920: the footer on each tab, the header on the
// settings and on the game page with its menu, the link bar, a tooltip and a notice, the terms
// overlay scrolled to its middle, and the age confirmation. Each picture must show more than a
// flat screen where its view lies. With BAR_SHOTS_DIR set the pictures are kept there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hub/interface/bars_fixture.h"
#include "hub/views/widgets/v_terms.h"
#include "platform/scene.h"
#include "sdl/fonts.h"
#include "sdl/images.h"
#include "sdl/renderer.h"
#include "sdl/targets.h"
#include "sdl_fixture.h"

namespace {

using platform::Value;

platform::PlatformFacts SizedFacts(std::pair<int, int> size) {
  platform::PlatformFacts facts = itest::Facts("android");
  facts.screenWidth = size.first;
  facts.screenHeight = size.second;
  return facts;
}

class BarShotsTest : public itest::BarsTest,
                     public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  BarShotsTest() : BarsTest(SizedFacts(GetParam())) {
    // The club's room is empty, so the club does not wait for its first message.
    p.http.Always("http://127.0.0.1:9/history/channelCreate", hubtest::Json(200, Value::object()));
  }

  void SetUp() override {
    ASSERT_TRUE(target_.Ok()) << target_.Error();
    p.te.scene.SetTextMetrics(std::make_shared<platform::TtfTextMetrics>(fonts_));
    renderer_ =
        std::make_unique<platform::SdlRenderer>(target_.Renderer(), fonts_, images_, p.te.trace);
    const char* keep = std::getenv("BAR_SHOTS_DIR");
    dir_ = keep ? std::filesystem::path(keep) / ("bars-" + std::to_string(GetParam().first) + "x" +
                                                 std::to_string(GetParam().second))
                : std::filesystem::path(temp_.Path());
    std::filesystem::create_directories(dir_);
    // The hub's own legal texts, as the desktop bridge reads them.
    for (const char* page : {"terms", "privacy"}) {
      std::ifstream in(hub::DefaultAssetDir() + "/legal/" + page + "_en.txt");
      std::stringstream text;
      text << in.rdbuf();
      p.bridge.SetLegalText(page, "en", text.str());
    }
    BarsTest::SetUp();
    Interface().SetLongText();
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

TEST_P(BarShotsTest, BarsOnTheirScenes) {
  Switch("v_gameslist");
  Shot("footer_games", 0.85, 1);
  Tap("obj_v_footer_button_offers");
  Shot("footer_offers", 0.85, 1);
  Tap("obj_v_footer_button_club");
  Shot("footer_club", 0.85, 1);
  Tap("obj_v_footer_button_settings");
  Interface().CreateTermsPanel("settings");
  Shot("header_settings_linkbar", 0, 0.05);
  Shot("linkbar_settings", 0.8, 0.85);
  Interface().CloseTermsPanel("settings");

  Switch("v_gameslist");
  Switch("v_gamedescription", Value{{"game", Value{{"id", 5}}}});
  Shot("header_gamepage", 0, 0.05);
  Tap("spr_v_header_button_share");
  Shot("header_options", 0.05, 0.15);
  Tap("obj_v_header_options_button_manage");
  Shot("popup_tooltip", 0.1, 0.25);
}

TEST_P(BarShotsTest, NoticeOverlayAndAgeDialog) {
  Switch("v_gameslist");
  const auto size = Toolkit().GetAppSize();
  Interface().ShowPopup(Value{{"x", size.w / 2}, {"y", size.h * 0.7}},
                        "The player id is copied to the clipboard.", std::nullopt, true);
  Shot("popup_notice", 0.55, 0.7);
  p.te.Advance(5);

  Interface().TermsOfUseShow(Value{{"button", "terms"}});
  p.te.Advance(0.3);
  auto terms = Global<hub::v_terms>("v_terms");
  terms->DragSliderBy((terms->Max() - terms->Min()) / 2);
  Shot("terms_middle", 0.3, 0.7);
  Tap("obj_v_terms_buttons_privacy");
  Shot("terms_privacy", 0.3, 0.7);
  Tap("spr_v_terms_cancel");

  Show("sixteen_confirm");
  Shot("sixteen_confirm", 0.3, 0.7);
  Tap("txt_v_dialog_sixteen_confirm_policy_1");
  Shot("sixteen_confirm_policy", 0.3, 0.7);
}

INSTANTIATE_TEST_SUITE_P(PhoneSizes, BarShotsTest,
                         ::testing::Values(std::pair{540, 960}, std::pair{1080, 1920}));

}  // namespace
