// The waiting indicator: counted shows closed by one hide, the text of the first show, the
// spinner made once, the whole screen taken while shown, and the in-game layout.
#include <gtest/gtest.h>

#include <string>

#include "interface_fixture.h"
#include "platform/scene.h"

namespace {

using itest::InterfaceTest;
using platform::Value;

// Shows reach the indicator in two ways, by a direct interface call and by a bus event with a
// record, and both end in the same widget. The tests follow its counter, its text and its objects
// in the scene.
class WaitingTest : public InterfaceTest {
 protected:
  void ShowMessage(const Value& record) {
    p.te.bus.Send(hub::m_interface::Event_Interface_Waiting_Show, record);
  }
  // Looks one number past the twelve points expected, so a thirteenth would show up in the count.
  int Points() {
    int n = 0;
    for (int i = 1; i <= 13; ++i) {
      n += p.te.scene.Exists("spr_v_waiting_loading_" + std::to_string(i)) ? 1 : 0;
    }
    return n;
  }
};

TEST_F(WaitingTest, ShowsAreCountedAndOneHideClosesIt) {
  EXPECT_FALSE(Waiting().IsWaitingShowed());
  Interface().ShowWaiting("str_v_waiting_default");
  Interface().ShowWaiting("str_v_waiting_server");
  EXPECT_EQ(Waiting().Counter(), 2);
  EXPECT_TRUE(OnScreen("obj_v_waiting"));
  // The second show raised the counter but left the first text, so nested waits do not change what
  // the user reads.
  EXPECT_EQ(TextOf("txt_v_waiting_text"), "Please wait...");
  // One hide takes the counter from 2 straight to 0, so callers need not match every show with a
  // hide.
  Interface().HideWaiting();
  EXPECT_FALSE(Waiting().IsWaitingShowed());
  EXPECT_FALSE(OnScreen("obj_v_waiting"));
  Interface().HideWaiting();
  // A hide with nothing shown must not go to -1, or the next show would only bring the counter
  // back to 0.
  EXPECT_EQ(Waiting().Counter(), 0);

  // After a hide the next show takes its own text.
  Interface().ShowWaiting("str_v_waiting_server");
  EXPECT_EQ(TextOf("txt_v_waiting_text"), "Talking to the server...");
}

TEST_F(WaitingTest, TextsTable) {
  struct Case {
    const char* what;
    // Both an empty object and a null value are tried, since an event may be sent with no payload
    // at all.
    Value record;
    const char* shown;
  };
  const Case cases[] = {
      {"no message", Value::object(), "Please wait..."},
      {"no payload", Value(), "Please wait..."},
      {"a string id", Value{{"message", "str_messagebox_waiting_connection"}}, "Connecting..."},
      {"a ready text", Value{{"message", "Saving your name"}}, "Saving your name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowMessage(c.record);
    EXPECT_EQ(TextOf("txt_v_waiting_text"), c.shown);
    // Needed between cases: while the indicator is up the first text stays, and the next case
    // would read the old one.
    Interface().HideWaiting();
  }
}

TEST_F(WaitingTest, TheSpinnerIsMadeOnceAndGoesRound) {
  EXPECT_EQ(Points(), 0);
  Interface().ShowWaiting();
  EXPECT_EQ(Points(), 12);
  Interface().HideWaiting();
  Interface().ShowWaiting();
  // Hiding keeps the points, and the second show uses them again.
  EXPECT_EQ(Points(), 12);
  // Point 12 lies on the positive horizontal axis; the points start 0.1 s apart.
  const double r = hub::v_waiting::kLoadingRadius * Toolkit().GetScaleFactor();
  platform::Object* twelve = p.te.scene.Find("spr_v_waiting_loading_12");
  EXPECT_NEAR(twelve->X(), r, 1e-9);
  EXPECT_NEAR(twelve->Y(), 0, 1e-9);
  // At 0.5 s point 1 is running, but point 12 starts eleven steps of 0.1 s later, 1.1 s after it,
  // and is still at rest. The further second brings the clock to 1.5 s, when both run.
  p.te.Advance(0.5);
  EXPECT_TRUE(p.te.scene.IsAnimating(*p.te.scene.Find("spr_v_waiting_loading_1"),
                                     platform::AnimProperty::kAlpha));
  EXPECT_FALSE(p.te.scene.IsAnimating(*twelve, platform::AnimProperty::kAlpha));
  p.te.Advance(1.0);
  EXPECT_TRUE(p.te.scene.IsAnimating(*twelve, platform::AnimProperty::kAlpha));
}

TEST_F(WaitingTest, WhileShownItTakesEveryPress) {
  Interface().ShowWaiting();
  const platform::Size app = Toolkit().GetAppSize();
  // Two opposite corners and the middle stand for the whole screen.
  for (const platform::Point pt : {platform::Point{2, 2}, platform::Point{app.w / 2, app.h / 2},
                                   platform::Point{app.w - 2, app.h - 2}}) {
    platform::Object* hit = p.te.scene.GetInput().HitTest(pt.x, pt.y);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit->IsDescendantOf(*p.te.scene.Find("v_waiting"))) << hit->Name();
  }
}

TEST_F(WaitingTest, ADialogOpenedWhileWaitingLiesAboveIt) {
  Interface().ShowWaiting();
  Show("connection");
  // Taken at the button's own tap point, where the indicator would otherwise catch the press; the
  // hit must be the button itself.
  const platform::Point at = p.te.TapPoint("obj_v_dialog_connection_button_refresh_1");
  EXPECT_EQ(p.te.scene.GetInput().HitTest(at.x, at.y),
            p.te.scene.Find("obj_v_dialog_connection_button_refresh_1"));
}

class WaitingInGameTest : public InterfaceTest {
 protected:
  // The lambda builds the changed facts inside the initialiser, because the base class needs them
  // complete when it is constructed.
  WaitingInGameTest()
      : InterfaceTest([] {
          platform::PlatformFacts facts = itest::Facts("ios");
          facts.deviceModel = "iPhone X";
          facts.screenWidth = 1125;
          facts.screenHeight = 2436;
          return facts;
        }()) {}
};

TEST_F(WaitingInGameTest, OverAGameTheRootUndoesTheLayersScaleOnTheIosBasis) {
  // Orientation changes after set-up, so Init has to run again to lay the indicator out for a
  // game.
  p.facts.orientation = "landscape";
  Waiting().Init(Interface());
  platform::Object* root = p.te.scene.Find("v_waiting");
  const platform::Size app = Toolkit().GetAppSize();
  // Landscape makes the longer side the width, whichever way round the app size is reported.
  const double w = std::max(app.w, app.h);
  const double h = std::min(app.w, app.h);
  // Each axis gets its own scale: a width of 2048 gives 0.5, and the height is treated separately,
  // so the two may differ.
  EXPECT_DOUBLE_EQ(root->ScaleX(), 1024 / w);
  EXPECT_DOUBLE_EQ(root->ScaleY(), 768 / h);
  EXPECT_DOUBLE_EQ(root->X(), -58);
  // Centred in app units, as the root's scale is applied on top of this position.
  EXPECT_DOUBLE_EQ(p.te.scene.Find("obj_v_waiting")->X(), w / 2);
}

}  // namespace
