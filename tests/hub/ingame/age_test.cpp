// The age confirmation over a running game: ok, the birthday change and its save with every
// outcome (success, refusal, offline, no answer in time), and the save-waiting indicator.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hub/ingame/ingame_fixture.h"
#include "hub/models/m_net.h"
#include "hub/vazevev/vazevev.h"
#include "hub/views/ingame/v_ingamedialog.h"
#include "platform/game_host.h"
#include "platform/input.h"
#include "platform/scene.h"

namespace igtest {
namespace {

class AgeTest : public InGameTest {
 protected:
  void SetUp() override {
    InGameTest::SetUp();
    SetDeviceBirth();
  }
  // A player under 16 with the device copy of the profile.
  void SetDeviceBirth() {
    Value account = p.store.Find("zurireza/local", "name", "account");
    account["data"]["birth"] = "2015-01-01";
    account["data"]["lessSixteen"] = true;
    p.store.Update("zurireza/local", "name", "account", Value{{"data", account["data"]}});
  }
  hub::v_ingamedialog& Age() { return *Global<hub::v_ingamedialog>("v_ingamedialog"); }
  // Opens the confirmation, then the picker with its cancel button.
  void OpenPicker() {
    ShowInGame("v_ingamedialog", "sixteen_confirm");
    ASSERT_NE(Shown("sixteen_confirm"), nullptr);
    Shown("sixteen_confirm")->cancelCallback();
    ASSERT_TRUE(Interface().IsDialogTypeOpened("change_birthday"));
  }
  // The picker's ok with the date on its drums.
  void Pick(const Value& date) {
    auto picker = Shown("change_birthday");
    ASSERT_NE(picker, nullptr);
    picker->currentDate = date;
    picker->acceptCallback({picker->currentDate});
  }
  Value YearsAgo(int years, int days = 0) {
    Value today = Toolkit().GetCurrentDate();
    today["year"] = today["year"].get<int>() - years;
    today["day"] = today["day"].get<int>() + days;
    return today;
  }
  bool InputOn() {
    return p.te.scene.InterfaceLayer().TakesInput() && p.te.scene.HubLevel().TakesInput();
  }
  std::vector<Value> Errors() { return bus.Payloads("Event_Interface_Dialog_SetErrors"); }
};

TEST_F(AgeTest, OkClosesTheConfirmationAndSavesNothing) {
  ShowInGame("v_ingamedialog", "sixteen_confirm");
  EXPECT_TRUE(OnScreen("layout_v_dialog_sixteen_confirm_root_album_1")) << "landscape layout";
  Shown("sixteen_confirm")->acceptCallback({});
  EXPECT_FALSE(Interface().IsDialogTypeOpened("sixteen_confirm"));
  EXPECT_EQ(Requests("user/save"), 0u);
  EXPECT_EQ(p.store.Find("zurireza/local", "name", "account")["data"]["birth"], "2015-01-01");
}

TEST_F(AgeTest, AYoungerBirthdayOnlyClosesThePickerAndSixteenYearsIsSaved) {
  OpenPicker();
  Pick(YearsAgo(16, 1));
  EXPECT_FALSE(Interface().IsDialogTypeOpened("change_birthday"));
  EXPECT_TRUE(Interface().IsDialogTypeOpened("sixteen_confirm")) << "on top again";
  EXPECT_EQ(Requests("user/save"), 0u);
  EXPECT_TRUE(Errors().empty());
  EXPECT_TRUE(InputOn());

  Shown("sixteen_confirm")->cancelCallback();
  const Value birthday = YearsAgo(16);
  Pick(birthday);
  ASSERT_EQ(Requests("user/save"), 1u);
  EXPECT_EQ(LastBody("user/save"), (Value{{"birth", hub::m_account::FormatBirth(birthday)}}));
  EXPECT_TRUE(Age().IsSaving());
  EXPECT_FALSE(p.te.scene.InterfaceLayer().TakesInput());
  EXPECT_FALSE(p.te.scene.HubLevel().TakesInput());
}

TEST_F(AgeTest, TheSaveEndsWithInputBackWhateverComes) {
  enum class Comes { kAnswer, kNoAnswer, kTooLate };
  struct Case {
    const char* name;
    Comes comes;
    Value body;  // the answer of "user/save"
    bool saved;
    const char* error;  // under the picker; "" for none
  };
  const Value profile{{"usertype", "user"}, {"userName", "Pat"}, {"birth", "2004-01-01"}};
  const Case cases[] = {
      {"saved", Comes::kAnswer, Value{{"status", true}, {"user", profile}}, true, ""},
      {"refused", Comes::kAnswer, Value{{"status", false}, {"message", "Not allowed"}}, false,
       "Not allowed"},
      {"refused silently", Comes::kAnswer, Value{{"status", false}}, false, ""},
      // The answer comes after the bounded wait: the picker has been given back already.
      {"too late", Comes::kTooLate, Value{{"status", true}, {"user", profile}}, false,
       "str_ingame_error_noanswer"},
      // No connection: the server client goes offline and never calls back (last: the hub
      // stays offline).
      {"offline", Comes::kNoAnswer, nullptr, false, "str_ingame_error_noanswer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bus.Clear();
    SetDeviceBirth();
    while (Dialog().IsDialogShowed()) Interface().HideDialog();
    OpenPicker();
    Pick(YearsAgo(20));
    ASSERT_TRUE(Age().IsSaving());
    EXPECT_FALSE(InputOn());
    const std::string url = itest::kAuth + "api/user/save";
    if (c.comes == Comes::kTooLate) p.te.FastForward(hub::v_ingamedialog::kSaveWait + 0.1);
    if (c.comes == Comes::kNoAnswer) {
      ASSERT_TRUE(p.http.RespondTo(url, std::nullopt));
    } else {
      ASSERT_TRUE(p.http.RespondTo(url, hubtest::Json(200, c.body)));
    }
    p.te.Advance(0.1);
    EXPECT_FALSE(Age().IsSaving());
    EXPECT_TRUE(InputOn());
    EXPECT_EQ(Interface().IsDialogTypeOpened("change_birthday"), !c.saved);
    EXPECT_EQ(Interface().IsDialogTypeOpened("sixteen_confirm"), !c.saved);
    EXPECT_EQ(Interface().IsDialogTypeOpened("info"), c.saved);
    const std::vector<Value> errors = Errors();
    if (*c.error) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0]["errorsList"], Value::array({c.error}));
      EXPECT_EQ(errors[0]["dialogType"], "change_birthday");
    } else {
      EXPECT_TRUE(errors.empty());
    }
    const Value data = p.store.Find("zurireza/local", "name", "account")["data"];
    EXPECT_EQ(data.contains("birth"), !c.saved) << "only a save drops the device copy's birth";
    if (c.saved) {
      EXPECT_EQ(Shown("info")->text, "str_dialog_info_userdata");
      EXPECT_TRUE(Shown("info")->autohide);
    }
  }
}

TEST_F(AgeTest, OneHostSaveEndsEveryWaitShownBeforeIt) {
  ShowInGame("v_ingamedialog", "waiting");
  ShowInGame("v_ingamedialog", "waiting");
  EXPECT_TRUE(Waiting().IsWaitingShowed());
  p.te.bus.Send(platform::kEventResponseGetSave);
  EXPECT_FALSE(Waiting().IsWaitingShowed());
  Interface().ShowWaiting();
  p.te.bus.Send(platform::kEventResponseGetSave);
  EXPECT_TRUE(Waiting().IsWaitingShowed()) << "no wait of the dialog was left";
}

TEST_F(AgeTest, AnotherModeShowsNothingButLoadsAMissingDialogLayer) {
  ASSERT_TRUE(p.te.scene.Delete("v_dialog"));
  ShowInGame("v_ingamedialog", "something");
  EXPECT_NE(p.te.scene.Find("v_dialog"), nullptr);
  EXPECT_FALSE(Dialog().IsDialogShowed());
  EXPECT_FALSE(Waiting().IsWaitingShowed());
}

// The dialog layer and the waiting indicator kept from the hub keep its portrait layout, on
// an interface layer the host has scaled and moved for the turned screen: their dimming still
// covers the whole game and takes every press beside their panels, also on the desktop build,
// where the layer is never laid out for landscape. Back on the hub the dimming is the hub's.
class InGameDimmingTest : public InGameTest, public ::testing::WithParamInterface<const char*> {
 protected:
  InGameDimmingTest() : InGameTest(itest::Facts(GetParam())) {}

  // The screen's four corners, a pixel inside.
  std::vector<platform::Point> Corners() const {
    const double w = p.facts.screenWidth, h = p.facts.screenHeight;
    return {{1, 1}, {w - 1, 1}, {1, h - 1}, {w - 1, h - 1}};
  }
  bool DrawnOver(const std::string& sprite, platform::Point at) {
    platform::Object* o = p.te.scene.Find(sprite);
    if (!o || !o->IsShown()) return false;
    platform::Affine inverse;
    if (!o->ScreenTransform().Invert(inverse)) return false;
    const platform::Point local = inverse.Apply(at);
    const platform::Rect box = o->LocalBox();
    return local.x >= box.x && local.x <= box.x + box.w && local.y >= box.y &&
           local.y <= box.y + box.h;
  }
  std::string HitAt(platform::Point at) {
    platform::Object* hit = p.te.scene.GetInput().HitTest(at.x, at.y);
    return hit ? hit->Name() : "nothing";
  }
};

TEST_P(InGameDimmingTest, CoversTheWholeTurnedScreen) {
  ASSERT_GT(p.facts.screenWidth, p.facts.screenHeight);
  ShowInGame("v_ingamedialog", "sixteen_confirm");
  ASSERT_NE(Shown("sixteen_confirm"), nullptr);
  Shown("sixteen_confirm")->cancelCallback();  // the birthday picker over it
  ASSERT_TRUE(Interface().IsDialogTypeOpened("change_birthday"));
  for (const platform::Point at : Corners()) {
    SCOPED_TRACE(testing::Message() << at.x << ", " << at.y);
    EXPECT_TRUE(DrawnOver("spr_v_dialog_back_sixteen_confirm_1", at));
    EXPECT_TRUE(DrawnOver("spr_v_dialog_back_change_birthday_2", at));
    EXPECT_EQ(HitAt(at), "obj_v_dialog_input_change_birthday_2");
  }
  while (Dialog().IsDialogShowed()) Interface().HideDialog();

  ShowInGame("v_ingamedialog", "waiting");
  ASSERT_TRUE(Waiting().IsWaitingShowed());
  for (const platform::Point at : Corners()) {
    SCOPED_TRACE(testing::Message() << at.x << ", " << at.y);
    EXPECT_TRUE(DrawnOver("spr_v_waiting_back", at));
    EXPECT_EQ(HitAt(at), "obj_v_waiting_input");
  }
  Interface().HideWaiting();

  // Back on the hub, a dialog shown again dims the portrait screen exactly.
  std::swap(p.facts.screenWidth, p.facts.screenHeight);
  p.te.scene.InterfaceLayer().SetScale(1);
  p.te.scene.InterfaceLayer().SetX(0);
  p.host.ReturnToHub();
  p.te.Advance(0.1);
  ASSERT_FALSE(Interface().IsGameRunning());
  Interface().ShowDialog("info");
  platform::Object* back = p.te.scene.Find("spr_v_dialog_back_info_1");
  ASSERT_NE(back, nullptr);
  EXPECT_DOUBLE_EQ(back->ScaleX(), 540.0 / 64);
  EXPECT_DOUBLE_EQ(back->ScaleY(), 960.0 / 64);
  for (const platform::Point at : Corners()) EXPECT_TRUE(DrawnOver("spr_v_dialog_back_info_1", at));
}

INSTANTIATE_TEST_SUITE_P(Platforms, InGameDimmingTest, ::testing::Values("android", "pc"));

}  // namespace
}  // namespace igtest
