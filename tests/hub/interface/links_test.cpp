// The link bar per room, page icons, and the pointer popup: tooltip and self-hiding notice,
// where the body hangs, what replaces what, and the event each popup logs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bars_fixture.h"
#include "hub/views/screens/v_interface.h"
#include "hub/views/widgets/v_footer.h"
#include "hub/views/widgets/v_terms.h"
#include "platform/scene.h"

namespace {

using itest::BarsTest;
using platform::Value;

// Each test calls the hub's interface, moves the test clock by hand and then looks scene objects
// up by name. Bars carry their room as a name suffix, so several can stand at once, while all
// popups share the one object that Popup() finds, so a second Point call reuses what the first one
// showed.
class LinksTest : public BarsTest {
 protected:
  hub::v_terms& Terms() { return *Global<hub::v_terms>("v_terms"); }
  platform::Object* Popup() { return p.te.scene.Find("obj_int_popup"); }
  // With the defaults this shows a tooltip: pointer, close cross, no timer, and a text width limit
  // of 650. Passing true for notice gives the kind that ignores taps and closes itself.
  void Point(double x, double y, const std::string& text, std::optional<double> width = {},
             bool notice = false) {
    Interface().ShowPopup(Value{{"x", x}, {"y", y}}, text, width, notice);
  }
};

TEST_F(LinksTest, EachRoomGetsOneCopyMadeOnceAndAgainAfterClosing) {
  const double s = Toolkit().GetScaleFactor();
  const auto size = Toolkit().GetAppSize();
  Interface().CreateTermsPanel("settings");
  platform::Object* first = p.te.scene.Find("obj_v_termsofuse_root_settings");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Parent(), &p.te.scene.InterfaceLayer());
  EXPECT_DOUBLE_EQ(first->X(), size.w / 2);
  // The bar stands a scaled 382 above the bottom edge: with a height of 1920 and s = 1 that is y =
  // 1538.
  EXPECT_DOUBLE_EQ(first->Y(), size.h - (232 + 150) * s);
  EXPECT_EQ(first->Depth(), -50);
  // Counted so that a repeated call which leaves extra objects behind is caught even when the
  // lookup by name still returns the first root.
  const size_t objects = p.te.scene.ObjectCount();
  Interface().CreateTermsPanel("settings");
  EXPECT_EQ(p.te.scene.Find("obj_v_termsofuse_root_settings"), first);
  EXPECT_EQ(p.te.scene.ObjectCount(), objects);

  Interface().CloseTermsPanel("settings");
  EXPECT_FALSE(p.te.scene.Exists("obj_v_termsofuse_root_settings"));
  EXPECT_FALSE(p.te.scene.Exists("txt_v_termsofuse_terms_settings"));
  // Closing must also forget that the room had its bar; otherwise the call would be taken for a
  // repeat and make nothing.
  Interface().CreateTermsPanel("settings");
  ASSERT_TRUE(p.te.scene.Exists("obj_v_termsofuse_root_settings"));

  // Each copy's links open the overlay on their page.
  for (const char* page : {"terms", "privacy"}) {
    SCOPED_TRACE(page);
    Tap(std::string("obj_v_termsofuse_") + page + "_input_settings");
    EXPECT_TRUE(Terms().IsTermsShowed());
    EXPECT_EQ(Terms().Page(), page);
    // An overlay that is already open keeps its page on a second show, so without this hide the
    // privacy round would still read "terms".
    p.te.bus.Send(hub::m_interface::Event_Interface_SceneTerms_Hide);
    p.te.Advance(0.3);
  }
}

TEST_F(LinksTest, BarInsideAHolderSitsAtItsOriginUnscaledAndTheLastBarTakesTheIcon) {
  const double s = Toolkit().GetScaleFactor();
  // The sign-up screen's holder, put on screen for the test.
  platform::Object* holder = p.te.scene.Find("obj_v_signup_terms");
  ASSERT_NE(holder, nullptr);
  p.te.scene.Attach(*holder, p.te.scene.InterfaceLayer());
  // An offset other than zero makes the checks below meaningful: the bar's 0, 0 is then its place
  // within the holder and not on the screen.
  holder->SetPosition(100, 200);
  holder->SetScale(1);
  Interface().CreateTermsPanel("signup", std::string("obj_v_signup_terms"));
  platform::Object* bar = p.te.scene.Find("obj_v_termsofuse_root_signup");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Parent(), holder);
  EXPECT_DOUBLE_EQ(bar->X(), 0);
  EXPECT_DOUBLE_EQ(bar->Y(), 0);
  // The bar's own scale is the inverse of the factor: s = 0.5 gives 2, which cancels an s applied
  // further up.
  EXPECT_DOUBLE_EQ(bar->ScaleX(), 1 / s);

  // The icon's name has no room suffix, so there is one for all bars, and making this second bar
  // takes it away from the signup copy.
  Interface().CreateTermsPanel("myaccount");
  platform::Object* icon = p.te.scene.Find("obj_int_header_pageicon_terms");
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->IsDescendantOf(*p.te.scene.Find("obj_v_termsofuse_root_myaccount")));
  EXPECT_EQ(p.te.scene.Get<platform::Sprite>("spr_int_header_pageicon_terms")->ImagePath(),
            "assets/vazevev/resources/page_icons/icon_terms");
  // The signup copy keeps its links.
  Tap("obj_v_termsofuse_privacy_input_signup");
  EXPECT_EQ(Terms().Page(), "privacy");
}

TEST_F(LinksTest, TooltipStaysUntilTheNextTapAndHangsOnTheSideAwayFromTheEdge) {
  const auto size = Toolkit().GetAppSize();
  const double s = Toolkit().GetScaleFactor();
  // Sounds played during set-up are dropped, so the exact comparison below sees just the popup's
  // own.
  p.sound.Clear();
  Point(size.w * 0.75, 100, "str_options_download_game");
  EXPECT_EQ(p.sound.Effects(), std::vector<std::string>{"assets/shared/audio/08"});
  // The click is not logged at the call itself but while the popup opens; after 0.11 s it is there
  // and the scale has reached s.
  EXPECT_TRUE(Clicks().empty());
  p.te.Advance(0.11);
  EXPECT_DOUBLE_EQ(Popup()->ScaleX(), s);
  EXPECT_EQ(Clicks(),
            (std::vector<std::vector<std::string>>{Click("info", "empty", "empty", "settings")}));
  // Upper half: the body hangs below, the pointer mirrored.
  EXPECT_GT(p.te.scene.Find("grd_int_popup_back")->Y(), 0);
  EXPECT_DOUBLE_EQ(p.te.scene.Find("spr_int_popup_point")->ScaleY(), -1);
  EXPECT_TRUE(OnScreen("spr_int_popup_close"));
  // No width was passed, so the default limit applies; the second popup below passes 800 and must
  // get that.
  EXPECT_EQ(p.te.scene.Get<platform::Text>("txt_int_popup")->WidthLimit(), 650);
  // Six seconds is longer than a notice lives, which shows that a tooltip has no closing timer.
  p.te.Advance(6);
  EXPECT_DOUBLE_EQ(Popup()->ScaleX(), s);

  p.te.Press(platform::Point{5, size.h - 5});
  p.te.Release(platform::Point{5, size.h - 5});
  p.te.Advance(0.11);
  EXPECT_DOUBLE_EQ(Popup()->ScaleX(), 0);
  // A closed popup stays in the scene at scale 0, so its input has to be switched off as well.
  EXPECT_FALSE(Popup()->TakesInput());

  // Lower half: the body stands above the anchor.
  Point(size.w * 0.75, size.h - 100, "Hello", 800);
  p.te.Advance(0.11);
  EXPECT_LT(p.te.scene.Find("grd_int_popup_back")->Y(), 0);
  EXPECT_DOUBLE_EQ(p.te.scene.Find("spr_int_popup_point")->ScaleY(), 1);
  EXPECT_EQ(p.te.scene.Get<platform::Text>("txt_int_popup")->WidthLimit(), 800);
}

TEST_F(LinksTest, NoticeIgnoresTapsFadesAfterTwoSecondsAndIsGoneAtFive) {
  const auto size = Toolkit().GetAppSize();
  Point(size.w / 2, size.h / 2, "Copied", {}, true);
  p.te.Advance(0.11);
  EXPECT_FALSE(OnScreen("spr_int_popup_point"));
  EXPECT_FALSE(OnScreen("spr_int_popup_close"));
  // The same kind of tap closes a tooltip; here the popup must still be up at the checks below.
  p.te.Press(platform::Point{5, 5});
  p.te.Release(platform::Point{5, 5});
  // The steps add up: 0.11 + 1.5 = 1.61 s, still before the fade begins at two seconds.
  p.te.Advance(1.5);
  EXPECT_DOUBLE_EQ(Popup()->Alpha(), 1);
  EXPECT_GT(Popup()->ScaleX(), 0);
  p.te.Advance(2.0);  // 3.6 s
  // Both bounds are strict to show a fade in progress, not a jump from 1 to 0.
  EXPECT_LT(Popup()->Alpha(), 1);
  EXPECT_GT(Popup()->Alpha(), 0);
  p.te.Advance(1.6);  // 5.2 s
  EXPECT_DOUBLE_EQ(Popup()->ScaleX(), 0);
}

TEST_F(LinksTest, ATooltipShownDuringANoticeCancelsItsFadeAndTimer) {
  const auto size = Toolkit().GetAppSize();
  const double s = Toolkit().GetScaleFactor();
  Point(size.w / 2, size.h / 2, "Copied", {}, true);
  // Three seconds in, the notice is partly faded and its closing timer is still running.
  p.te.Advance(3);
  Point(100, 100, "Tip");
  // Checked before any tick: the new popup must reset the alpha at once, not over an animation.
  EXPECT_DOUBLE_EQ(Popup()->Alpha(), 1);
  // This ends 7 s after the notice was shown, past its five-second limit, so a timer left running
  // would have closed the tip by now.
  p.te.Advance(4);
  EXPECT_DOUBLE_EQ(Popup()->Alpha(), 1);
  EXPECT_DOUBLE_EQ(Popup()->ScaleX(), s);
  EXPECT_EQ(TextOf("txt_int_popup"), "Tip");
  // And a notice replaces a tooltip, then closes itself.
  Point(size.w / 2, size.h / 2, "Notice", {}, true);
  p.te.Advance(5.2);
  EXPECT_DOUBLE_EQ(Popup()->ScaleX(), 0);
}

TEST_F(LinksTest, PageIconReplacesTheHoldersIconAndKeepsItsBack) {
  platform::Scene& sc = p.te.scene;
  // A bare holder is enough, since GetPageIcon finds it by name; no dialog has to be open.
  platform::Object* holder =
      sc.Create(platform::Kind::kPlain, "obj_v_messagebox_header_center_x", &sc.InterfaceLayer());
  sc.Create(platform::Kind::kSprite, "spr_v_messagebox_header_center_back_x", holder);
  sc.Create(platform::Kind::kSprite, "spr_old_icon_x", holder);
  Interface().GetPageIcon("terms", "obj_v_messagebox_header_center_x", std::string("x"));
  // The repeat must replace the icon made by the first call rather than add another.
  Interface().GetPageIcon("terms", "obj_v_messagebox_header_center_x", std::string("x"));
  EXPECT_FALSE(sc.Exists("spr_old_icon_x"));
  EXPECT_TRUE(sc.Exists("spr_v_messagebox_header_center_back_x"));
  ASSERT_TRUE(sc.Exists("obj_int_header_pageicon_terms_x"));
  EXPECT_EQ(sc.Find("obj_int_header_pageicon_terms_x")->Parent(), holder);
  // The two are the back and the new icon; a stacked duplicate would make three.
  EXPECT_EQ(holder->Children().size(), 2u);
}

}  // namespace
