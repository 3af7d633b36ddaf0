// The bars and the small shared views as a player sees them, painted by the desktop renderer
// from a headless hub at 540 x 960 and 1080 x 1920: the footer on each tab, the header on the
// settings and on the game page with its menu, the link bar, a tooltip and a notice, the terms
// overlay scrolled to its middle, and the age confirmation. Each picture must show more than a
// flat screen where its view lies. With BAR_SHOTS_DIR set the pictures are kept there.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hub/interface/bars_fixture.h"
#include "hub/views/widgets/v_terms.h"
#include "hub_shots.h"
#include "platform/scene.h"

namespace {

using platform::Value;

class BarShotsTest : public itest::BarsTest,
                     public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  BarShotsTest() : BarsTest(sdl_test::PhoneFacts(GetParam())) {
    // The club's room is empty, so the club does not wait for its first message.
    p.http.Always("http://127.0.0.1:9/history/channelCreate", hubtest::Json(200, Value::object()));
  }

  void SetUp() override {
    ASSERT_TRUE(shots_.Ready());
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

  void Shot(const std::string& name, double top, double bottom) { shots_.Shot(name, top, bottom); }

  sdl_test::HubShots shots_{p.te, GetParam(), "BAR_SHOTS_DIR", "bars"};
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
