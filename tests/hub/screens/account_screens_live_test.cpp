// The account screens against the development servers over loopback HTTP, on the desktop
// platform: the player types through the platform's own text input (the on-screen keyboard is
// off there). Sign up by e-mail from the account page, which then shows the new profile; sign
// in with a wrong password (the server's refusal shows under the login), then the right one,
// which opens the account page again. A social sign-in with a development identity, after a
// forged token was refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "devserver/devserver.h"
#include "headless/spies.h"
#include "hub/catalogue/live_hub.h"
#include "hub/live_server_test.h"
#include "hub/models/m_account.h"
#include "platform/input.h"
#include "platform/phone_bridge.h"
#include "platform/scene.h"

namespace {

namespace fs = std::filesystem;
using platform::Value;

class AccountScreensLiveTest : public hubtest::LiveServerTest {
 protected:
  void SetUp() override {
    LiveServerTest::SetUp();
    if (HasFatalFailure()) return;
    live_ = std::make_unique<catlive::LiveHub>(server_.Config(), dir_);
    trace_ = std::make_unique<headless::TraceSpy>(live_->te.trace);
    live_->bridge.SetStoredConsent(true);
    live_->Start();
    ASSERT_TRUE(live_->RunUntil([&] { return Scene() == "v_gameslist" && Idle(); }))
        << "the hub never reached the games list";
  }
  void TearDown() override {
    if (HasFailure())
      for (const auto& l : trace_->Lines()) std::cerr << l << "\n";
    trace_.reset();
    live_.reset();
    LiveServerTest::TearDown();
  }

  hub::m_vazevev& Root() { return *live_->hubObject->Toolkit().GetModelRoot(); }
  std::optional<std::string> Scene() {
    return live_->hubObject->Toolkit().GetModelRoot() ? Root().SceneGetCurrent() : std::nullopt;
  }
  bool Idle() { return live_->Net().GetSheduledRequestsCount() == 0; }
  std::string Text(const std::string& name) {
    auto* t = live_->te.scene.Get<platform::Text>(name);
    return t ? t->GetText() : "";
  }
  bool Shown(const std::string& name) {
    platform::Object* o = live_->te.scene.Find(name);
    return o && o->IsShown();
  }
  // Taps once the object takes the press (the waiting indicator covers the screen while
  // requests are outstanding).
  void Tap(const std::string& name) {
    ASSERT_TRUE(live_->RunUntil([&] { return live_->te.Tap(name); })) << name;
  }
  // A field's press area, then the text typed as on the desktop's keyboard, then Enter.
  void TypeInto(const std::string& area, const std::string& text) {
    Tap(area);
    live_->te.input.TypeText(text);
    live_->te.input.Enter();
  }

  std::unique_ptr<catlive::LiveHub> live_;
  std::unique_ptr<headless::TraceSpy> trace_;
};

TEST_F(AccountScreensLiveTest, SignUpThenSignInWithAWrongAndTheRightPassword) {
  // The guest's account page, opened from the settings.
  Root().SceneSwitch("v_settings");
  Root().SceneSwitch("v_myaccount");
  ASSERT_TRUE(Shown("obj_v_myaccount_signup")) << "a guest sees the guest face";
  Tap("layout_v_myaccount_signup");
  ASSERT_EQ(Scene(), "v_signup");

  TypeInto("layout_v_signup_player_name_button", "live.player@example.com");
  TypeInto("layout_v_signup_password_button", "secret12");
  EXPECT_EQ(Text("ted_v_signup_password_show"), "********");
  Tap("layout_v_signup_signup");
  // A success returns to the saved room, the account page, which shows the new profile.
  ASSERT_TRUE(live_->RunUntil([&] {
    return Scene() == "v_myaccount" && Text("txt_v_myaccount_email") == "live.player@example.com";
  })) << "the page never showed the new profile";
  EXPECT_TRUE(Shown("obj_v_myaccount_player_name"));
  EXPECT_FALSE(Shown("obj_v_myaccount_signup"));
  EXPECT_EQ(Text("txt_v_myaccount_player_name"), "live.player");
  EXPECT_EQ(Root().Account()->GetUserRole(), "user");

  // Change player: the sign-in screen.
  Tap("layout_v_myaccount_change_player_button");
  ASSERT_EQ(Scene(), "v_signin");
  TypeInto("layout_v_signin_player_name_button", "live.player@example.com");
  TypeInto("layout_v_signin_password_button", "secret13");
  Tap("layout_v_signin_signin");
  ASSERT_TRUE(live_->RunUntil([&] { return Shown("txt_v_signin_player_name_error"); }))
      << "the refusal never showed";
  EXPECT_EQ(Text("txt_v_signin_player_name_error"), "Wrong login or password");
  EXPECT_EQ(Scene(), "v_signin");

  // Once the waiting indicator has closed, the field takes the mended password.
  Tap("layout_v_signin_password_button");
  live_->te.input.Backspace();
  live_->te.input.TypeText("2");
  EXPECT_EQ(Text("ted_v_signin_password_show"), "********");
  live_->te.input.Enter();
  Tap("layout_v_signin_signin");
  ASSERT_TRUE(live_->RunUntil([&] {
    return Scene() == "v_myaccount" && Text("txt_v_myaccount_email") == "live.player@example.com";
  })) << "the right password never opened the account page";
  EXPECT_FALSE(Shown("txt_v_signin_player_name_error"));

  // What the player typed reached no trace line.
  for (const char* typed : {"secret12", "secret13", "live.player@example.com"}) {
    EXPECT_FALSE(trace_->Contains(typed)) << typed;
  }
  EXPECT_GT(trace_->CountContaining("Press button"), 0u) << "the trace was recorded";
}

TEST_F(AccountScreensLiveTest, SocialSignInWithADevelopmentIdentityAndAForgedOne) {
  Root().SceneSwitch("v_settings");
  Root().SceneSwitch("v_myaccount");
  Tap("obj_v_myaccount_signin");
  ASSERT_EQ(Scene(), "v_signin");

  // A token the servers never issued is refused; the player stays a guest.
  Tap("layout_v_signin_social_google");
  ASSERT_EQ(live_->bridge.PendingSignIns(), 1u);
  live_->bridge.SendSignCallBack(platform::PhoneBridge::SignCallBackPayload(
      platform::SocialIdentity{"g-1", "forger@example.com", "forged"}));
  ASSERT_TRUE(live_->RunUntil([&] { return Shown("txt_v_signin_player_name_error"); }));
  EXPECT_EQ(Text("txt_v_signin_player_name_error"), "The social sign-in was refused");
  EXPECT_EQ(Root().Account()->GetUserRole(), "guest");

  auto identity = server_.IssueSocialIdentity("google", "social.player@example.com");
  ASSERT_TRUE(identity);
  Tap("layout_v_signin_social_google");
  live_->bridge.SendSignCallBack(platform::PhoneBridge::SignCallBackPayload(
      platform::SocialIdentity{identity->id, identity->email, identity->id}));
  ASSERT_TRUE(live_->RunUntil([&] {
    return Scene() == "v_myaccount" && Text("txt_v_myaccount_email") == "social.player@example.com";
  })) << "the development identity never signed in";
  EXPECT_EQ(Root().Account()->GetUserRole(), "user");
  EXPECT_FALSE(trace_->Contains(identity->id)) << "the identity token is a secret";
}

}  // namespace
