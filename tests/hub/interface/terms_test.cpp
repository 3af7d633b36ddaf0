// The terms overlay: opening on a page, the lines built from the legal text and reused, the
// slider and the container following each other over a long text and over one that fits, the
// consent button, closing, and the events it logs. And the age confirmation's two layouts, its
// buttons and its policy link in the hub and over a running game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bars_fixture.h"
#include "hub/models/m_gameslist.h"
#include "hub/views/dialogs/dialog_kind.h"
#include "hub/views/widgets/v_terms.h"
#include "platform/scene.h"

namespace {

using itest::BarsTest;
using platform::Value;

std::string Lines(int n, const std::string& word = "Line") {
  std::string text;
  for (int i = 1; i <= n; ++i) text += word + " " + std::to_string(i) + "\n";
  return text;
}

// Two texts drive these tests: sixty terms lines that overflow the scroll container, and a short
// privacy page that fits in it. Tests open a page through the interface, then compare three things
// that have to agree: the overlay's own state, the container's position and children, and the
// thumb's place between Min() and Max().
class TermsTest : public BarsTest {
 protected:
  // The texts go into the bridge before the base set-up and SetLongText, so that whatever those
  // steps read finds them in place.
  void SetUp() override {
    p.bridge.SetLegalText("terms", "en", Lines(60, "A fairly long sentence of the terms, line"));
    // Between the three visible lines lie an empty one, one of spaces and one with a tab, so each
    // form of blank line is covered.
    p.bridge.SetLegalText("privacy", "en", "Privacy\n\n   \nfirst\n\t\nsecond\n");
    BarsTest::SetUp();
    Interface().SetLongText();
  }
  hub::v_terms& Terms() { return *Global<hub::v_terms>("v_terms"); }
  platform::ScrollContainer& Box() {
    return *p.te.scene.Get<platform::ScrollContainer>("scc_v_terms");
  }
  platform::Object& Thumb() { return *p.te.scene.Find("spr_v_terms_slider_scroller"); }
  // The wait lets the opening finish, so that taps and positions are read from a settled overlay.
  void Open(const std::string& page) {
    Interface().TermsOfUseShow(Value{{"button", page}});
    p.te.Advance(0.3);
  }
  // The texts of the container's line objects, in order.
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (platform::Object* child : Box().Children()) {
      // The cast is unchecked, so call Shown() just on a page whose children are all Text objects.
      out.push_back(child->Name() + ":" + static_cast<platform::Text*>(child)->GetText());
    }
    return out;
  }
};

TEST_F(TermsTest, OpensOnTheAskedPageLockingTheScreensBeneath) {
  const double s = Toolkit().GetScaleFactor();
  Open("privacy");
  EXPECT_TRUE(Terms().IsTermsShowed());
  EXPECT_EQ(Terms().Page(), "privacy");
  EXPECT_TRUE(OnScreen("layout_v_terms"));
  EXPECT_FALSE(p.te.scene.Find("obj_level_hub")->TakesInput());
  // The marker sits right of the middle for the privacy page: with a width of 1080 and s = 1 that
  // is 540 + 320 = 860.
  EXPECT_DOUBLE_EQ(p.te.scene.Find("obj_v_terms_buttons_active")->X(),
                   Toolkit().GetAppSize().w / 2 + 320 * s);
  EXPECT_EQ(TextOf("txt_v_terms_buttons_button"), p.strings.Get("str_terms_privacy"));
  EXPECT_EQ(
      Clicks(),
      (std::vector<std::vector<std::string>>{Click("privacy", "empty", "empty", "settings")}));

  // A second show logs again and keeps the page.
  Open("terms");
  // The overlay is already up, so the request for "terms" is logged but does not switch the page;
  // switching is done by the tabs inside it.
  EXPECT_EQ(Terms().Page(), "privacy");
  EXPECT_EQ(Clicks().size(), 2u);

  p.te.bus.Send(hub::m_interface::Event_Interface_SceneTerms_Hide);
  p.te.Advance(0.3);
  EXPECT_FALSE(Terms().IsTermsShowed());
  EXPECT_FALSE(OnScreen("layout_v_terms"));
  EXPECT_TRUE(p.te.scene.Find("obj_level_hub")->TakesInput());
  // The last field of a close event is the page being left, here still "privacy", unlike the
  // opening event, which carries the place it was opened from.
  EXPECT_EQ(Clicks().back(), Click("close", "empty", "empty", "privacy"));
  // A hide while hidden does nothing and logs nothing.
  p.te.bus.Send(hub::m_interface::Event_Interface_SceneTerms_Hide);
  // Two shows and one close make three; the hide sent while hidden must not add a fourth.
  EXPECT_EQ(Clicks().size(), 3u);
}

TEST_F(TermsTest, BlankLinesMakeNoObjectsAndPagesReuseLinesByNumber) {
  Open("privacy");
  // Numbers count the lines kept, not those of the source: "first" is the fourth line of the text
  // but becomes txt_v_terms2.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"txt_v_terms1:Privacy", "txt_v_terms2:first",
                                               "txt_v_terms3:second"}));
  Tap("obj_v_terms_buttons_terms");
  EXPECT_EQ(Terms().LineCount(), 60);
  // The three privacy lines are among the sixty, rewritten with the new text; had they been left
  // in place beside new ones there would be 63.
  EXPECT_EQ(Box().Children().size(), 60u);
  platform::Object* line1 = p.te.scene.Find("txt_v_terms1");
  Tap("obj_v_terms_buttons_privacy");
  // The same pointer proves that the object was given new text and not destroyed and made again.
  EXPECT_EQ(p.te.scene.Find("txt_v_terms1"), line1);
  EXPECT_EQ(Box().Children().size(), 3u);
  // The lines beyond the page stay, detached.
  ASSERT_TRUE(p.te.scene.Exists("txt_v_terms60"));
  EXPECT_FALSE(p.te.scene.Find("txt_v_terms60")->IsOnStage());
  EXPECT_EQ(Clicks().back(), Click("privacy", "empty", "empty", "settings"));
}

TEST_F(TermsTest, SliderAndTextFollowEachOtherOverALongText) {
  Open("terms");
  // The rest of the test depends on this: below 1 the text is taller than its box, and only then
  // can the slider move.
  ASSERT_LT(Box().VisibleFraction(), 1);
  EXPECT_DOUBLE_EQ(Thumb().Y(), Terms().Min());
  EXPECT_DOUBLE_EQ(Box().Position(), 0);

  // Thumb travel maps linearly to the position. With Min 100 and Max 500 the span is 400, and a
  // drag of 200 puts the thumb at 300 and the text at 0.5.
  const double span = Terms().Max() - Terms().Min();
  Terms().DragSliderBy(span / 2);
  EXPECT_NEAR(Box().Position(), 0.5, 1e-9);
  Terms().DragSliderBy(span * 5);  // past the end
  EXPECT_DOUBLE_EQ(Thumb().Y(), Terms().Max());
  EXPECT_DOUBLE_EQ(Box().Position(), 1);
  // Overshoot must not be remembered. The drag before ran from 0.5 to a nominal 5.5 spans; taking
  // 5 off that would leave the thumb in the middle, while counting from the clamped end takes it
  // to Min.
  Terms().DragSliderBy(-span * 5);
  EXPECT_DOUBLE_EQ(Thumb().Y(), Terms().Min());
  EXPECT_DOUBLE_EQ(Box().Position(), 0);

  // Scrolling the text moves the thumb.
  Box().SetPosition01(0.25);
  // The same mapping in reverse: with the example span of 400, a position of 0.25 puts the thumb
  // 100 below Min. Moving it must not in turn shift the text.
  EXPECT_NEAR(Thumb().Y(), Terms().Min() + 0.25 * span, 1e-9);

  // A page switch goes back to the top.
  Tap("obj_v_terms_buttons_terms");
  // The tab tapped is that of the page already open, so even choosing the same page again resets
  // the scroll.
  EXPECT_DOUBLE_EQ(Thumb().Y(), Terms().Min());
  EXPECT_DOUBLE_EQ(Box().Position(), 0);
}

TEST_F(TermsTest, ATextThatFitsKeepsTheThumbAtItsStart) {
  Open("privacy");
  // At 1 or more the whole text is visible and there is nothing to scroll, so the thumb has to
  // stay at Min whatever asks it to move.
  ASSERT_GE(Box().VisibleFraction(), 1);
  Terms().DragSliderBy(200);
  EXPECT_DOUBLE_EQ(Thumb().Y(), Terms().Min());
  EXPECT_DOUBLE_EQ(Box().Position(), 0);
  // The update that runs from the container's side must leave the thumb alone too, not just the
  // slider's drag.
  Terms().DragScroll();
  EXPECT_DOUBLE_EQ(Thumb().Y(), Terms().Min());
}

TEST_F(TermsTest, DraggingTheThumbWithThePointerScrolls) {
  Open("terms");
  const platform::Point at = Thumb().ScreenPosition();
  // The pointer goes far past the track, so the clamp is tested through real input as well as
  // through DragSliderBy.
  p.te.Drag(at, platform::Point{at.x, at.y + 10000});
  EXPECT_DOUBLE_EQ(Thumb().Y(), Terms().Max());
  EXPECT_DOUBLE_EQ(Box().Position(), 1);
  // A suspension left on after the release would hold back later drag gestures.
  EXPECT_FALSE(p.te.scene.GetInput().DragGesturesSuspended());
}

TEST_F(TermsTest, AcceptStoresConsentClosesAndIsGoneFromThenOn) {
  const double s = Toolkit().GetScaleFactor();
  // Consent has to be missing before the overlay opens, because that decides whether the accept
  // button is shown.
  p.bridge.SetStoredConsent(false);
  Open("terms");
  EXPECT_TRUE(OnScreen("obj_v_terms_buttons_accept"));
  // Measured while the button takes up its room; the second opening is compared with it.
  const double shortRange = Terms().Max() - Terms().Min();
  Tap("obj_v_terms_buttons_accept");
  EXPECT_TRUE(p.bridge.GetConsent());
  EXPECT_FALSE(Terms().IsTermsShowed());
  // Accepting closes along the same path as the cross, so it logs an ordinary close of the current
  // page.
  EXPECT_EQ(Clicks().back(), Click("close", "empty", "empty", "terms"));
  p.te.Advance(0.3);

  Open("terms");
  EXPECT_FALSE(OnScreen("obj_v_terms_buttons_accept"));
  // Without the button the slider gains its space: at s = 0.5 the range grows by 140.
  EXPECT_NEAR(Terms().Max() - Terms().Min(), shortRange + 280 * s, 1e-6);
}

TEST_F(TermsTest, CloseButtonCloses) {
  Open("terms");
  Tap("spr_v_terms_cancel");
  EXPECT_FALSE(Terms().IsTermsShowed());
}

class TermsIosTest : public TermsTest {
 protected:
  // Set in the constructor because the test framework runs SetUp after it, so the hub is set up
  // with the platform already changed.
  TermsIosTest() { p.facts.platform = "ios"; }
};

TEST_F(TermsIosTest, TermsPageEndsWithTheLicenceLinkThatOpensTheBrowser) {
  Open("terms");
  // Sixty text lines plus two more children on this platform, the last of them the link.
  ASSERT_EQ(Box().Children().size(), 62u);
  EXPECT_EQ(Box().Children().back()->Name(), "txt_v_terms_buttons_appleterms");
  // The link lies at the end of a long text, so it must be scrolled into view before a tap can
  // reach it.
  Box().SetPosition01(1);
  Tap("txt_v_terms_buttons_appleterms");
  EXPECT_EQ(p.bridge.Count("OpenUrl"), 1u);
  Tap("obj_v_terms_buttons_privacy");
  // The two extra children belong to the terms page and must leave with it.
  EXPECT_EQ(Box().Children().size(), 3u);
}

// ---- The age confirmation ---------------------------------------------------------------------

class SixteenTest : public TermsTest {};

TEST_F(SixteenTest, OkAndCancelCallFirstAndCloseOnlyWithAutohide) {
  struct Case {
    const char* button;
    bool autohide;
    const char* called;
    // The opposite of autohide in all four cases: the button calls back either way, and the flag
    // alone decides whether the dialog stays.
    bool openAfter;
  };
  const Case cases[] = {
      {"obj_v_dialog_sixteen_confirm_button_ok_1", false, "accept", true},
      {"obj_v_dialog_sixteen_confirm_button_ok_1", true, "accept", false},
      {"obj_v_dialog_sixteen_confirm_button_cancel_1", false, "cancel", true},
      {"obj_v_dialog_sixteen_confirm_button_cancel_1", true, "cancel", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.autohide ? " autohide" : ""));
    std::vector<std::string> calls;
    // Starts empty, so the comparison with true fails both when no callback ran and when the
    // dialog was closed before its callback.
    std::optional<bool> openDuring;
    auto params = std::make_shared<hub::dialogParams>();
    params->autohide = c.autohide;
    // The callbacks hold references to this round's locals. The loop at the end of the round hides
    // every dialog, which keeps an open one from meeting the next round's, whose objects have the
    // same names.
    params->acceptCallback = [&](const auto&) {
      calls.push_back("accept");
      openDuring = Interface().IsDialogTypeOpened("sixteen_confirm");
    };
    params->cancelCallback = [&] {
      calls.push_back("cancel");
      openDuring = Interface().IsDialogTypeOpened("sixteen_confirm");
    };
    Show("sixteen_confirm", params);
    EXPECT_TRUE(OnScreen("layout_v_dialog_sixteen_confirm_root_1"));
    EXPECT_FALSE(OnScreen("layout_v_dialog_sixteen_confirm_root_album_1"));
    Tap(c.button);
    EXPECT_EQ(calls, std::vector<std::string>{c.called});
    EXPECT_EQ(openDuring, true);
    EXPECT_EQ(Interface().IsDialogTypeOpened("sixteen_confirm"), c.openAfter);
    while (Dialog().IsDialogShowed()) Interface().HideDialog();
  }
}

TEST_F(SixteenTest, PolicyLinkInTheHubOpensTheOverlayAboveTheDialog) {
  Show("sixteen_confirm");
  Tap("txt_v_dialog_sixteen_confirm_policy_1");
  EXPECT_TRUE(Terms().IsTermsShowed());
  EXPECT_EQ(Terms().Page(), "privacy");
  // The overlay lies over the dialog and does not replace it, so closing the overlay brings the
  // user back to the unanswered question.
  EXPECT_TRUE(Interface().IsDialogTypeOpened("sixteen_confirm"));
  // The back key closes the overlay first, then the dialog, without callbacks.
  Back();
  EXPECT_FALSE(Terms().IsTermsShowed());
  EXPECT_TRUE(Interface().IsDialogTypeOpened("sixteen_confirm"));
  Back();
  EXPECT_FALSE(Interface().IsDialogTypeOpened("sixteen_confirm"));
}

TEST_F(SixteenTest, PolicyLinkWhileAGameRunsOpensTheInGameReaderOnItsPolicyPage) {
  // The game's record must be in the store before PlayGame(1), which refers to it by id.
  p.store.Insert("zurireza/games", Value{{"id", 1},
                                         {"ready", true},
                                         {"installed", true},
                                         {"name", "Game"},
                                         {"app_size", 10},
                                         {"packets", Value::array()}});
  // The scripted host has to accept the launch, or no game would count as running and the link
  // would take the hub's road.
  p.host.SetAcceptLaunch(true);
  ASSERT_TRUE(Root().GamesList()->PlayGame(1));
  ASSERT_TRUE(Interface().IsGameRunning());
  auto params = Show("sixteen_confirm");
  // The hub's level is hidden under the game: the link's press handler runs directly.
  Dialog().Kind("sixteen_confirm")->ButtonPress("policy", params);
  // Asserted first, since back() on an empty list is undefined.
  ASSERT_FALSE(p.host.Shows().empty());
  EXPECT_EQ(p.host.Shows().back().name, "v_ingameterms");
  // The in-game reader calls this page "policy", while the hub's overlay calls it "privacy"; the
  // two names are not interchangeable.
  EXPECT_EQ(p.host.Shows().back().param, "policy");
  EXPECT_FALSE(Terms().IsTermsShowed());
  EXPECT_TRUE(Interface().IsDialogTypeOpened("sixteen_confirm"));
  EXPECT_TRUE(Clicks().empty());
}

class SixteenInGameTest : public SixteenTest {
 protected:
  // Landscape is set before SetUp runs and selects the wide layout, whose objects have "album" in
  // their names.
  SixteenInGameTest() { p.facts.orientation = "landscape"; }
};

TEST_F(SixteenInGameTest, WideLayoutShowsAndOnlyItsControlsReact) {
  bool accepted = false;
  auto params = std::make_shared<hub::dialogParams>();
  params->acceptCallback = [&](const auto&) { accepted = true; };
  Show("sixteen_confirm", params);
  EXPECT_TRUE(OnScreen("layout_v_dialog_sixteen_confirm_root_album_1"));
  EXPECT_FALSE(OnScreen("layout_v_dialog_sixteen_confirm_root_1"));
  // Fails only if the tap finds its target and the callback also ran. A tap that finds nothing is
  // fine, and "accepted" is read after the tap because && evaluates left to right.
  EXPECT_FALSE(p.te.Tap("obj_v_dialog_sixteen_confirm_button_ok_1") && accepted);
  Tap("obj_v_dialog_sixteen_confirm_album_button_ok_1");
  EXPECT_TRUE(accepted);
}

}  // namespace
