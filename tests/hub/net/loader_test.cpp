// The loader screen's timelines: consent, the wait for the servers and the screens, the
// update-required window, the push prompt and the first switch to the games list.
#include <gtest/gtest.h>

#include "hub/models/m_loader.h"
#include "hub/net/net_fixture.h"
#include "hub/views/v_loader.h"

namespace nettest {
namespace {

using headless::ScriptedHttp;

// Drives the loader by moving the headless engine's clock by hand, so a test can look just before
// and just after the moment a step is due. Servers either answer at once, after FastServers(), or
// keep the pending rule of NetTest, where nothing comes back until the test calls Answer().
class LoaderTest : public NetTest {
 protected:
  explicit LoaderTest(const std::string& platformName = "pc") : NetTest(FactsFor(platformName)) {}

  // Servers that answer at once.
  void FastServers(const std::string& minVersion = "1.0.0.0") {
    p.http.Always(kLoginUrl, Json(200, TokenBody("acc-1", "ref-1")));
    p.http.Always(kSaveUrl, Json(200, SaveBody(Value::array())));
    p.http.Always(kVersionUrl, Json(200, Value{{"status", true}, {"min_version", minVersion}}));
    p.http.Always(kTimeUrl, Json(200, Value{{"status", true}, {"time", 1700000000}}));
    // Replaces the stay-pending rule set by NetTest's constructor, so a request to a URL other
    // than the four above doesn't wait for an answer that the test never gives.
    p.http.SetUnmatched(ScriptedHttp::Unmatched::kNotFound);
  }
  // With no current scene this gives an empty string, so a comparison with a scene name fails as a
  // normal expectation.
  std::string Scene() { return Root().SceneGetCurrent().value_or(""); }
  // Moves to `t` seconds after start-up.
  void AdvanceTo(double t) { p.te.Advance(t - p.te.Now() + start_); }
  void StartLoader() {
    // Taken before Start(), because AdvanceTo() counts from here: with start_ at 2 and the clock
    // at 3.4, AdvanceTo(4.6) steps 4.6 - 3.4 + 2 = 3.2 and lands on 6.6. Times within a test must
    // rise, or the step would be negative.
    start_ = p.te.Now();
    Start();
  }
  Value Notifycation() { return p.store.Find("zurireza/local", "name", "notifycation"); }

  double start_ = 0;
};

struct FastCase {
  const char* platform;
  bool consentStored;
};

// The platform has to reach the base constructor, since the platform facts are fixed there.
// GetParam() can be used this early because gtest sets the parameter before it constructs the
// fixture.
class LoaderFastTest : public LoaderTest, public ::testing::WithParamInterface<FastCase> {
 protected:
  LoaderFastTest() : LoaderTest(GetParam().platform) {}
};

TEST_P(LoaderFastTest, GamesListOpensAtFourAndAHalfSeconds) {
  // Set before the start, so the loader's consent step already finds it.
  p.bridge.SetStoredConsent(GetParam().consentStored);
  FastServers();
  StartLoader();
  EXPECT_EQ(Scene(), "v_loader");
  EXPECT_FALSE(p.te.scene.InterfaceLayer().IsVisible());
  AdvanceTo(4.4);
  EXPECT_EQ(Scene(), "v_loader");
  EXPECT_EQ(p.bridge.Count("ShowPushPrompt"), 0u);
  AdvanceTo(4.6);
  EXPECT_EQ(Scene(), "v_gameslist");
  EXPECT_TRUE(p.te.scene.InterfaceLayer().IsVisible());
  EXPECT_EQ(p.bridge.Count("ShowPushPrompt"), 1u);
  EXPECT_EQ(Notifycation()["value"], true);
  EXPECT_EQ(p.bridge.Count("ShowMessageBox"), 0u);
  // In the "pc" first-run row nothing was stored and no box was shown, yet consent is held by now:
  // the PC gives it without asking.
  EXPECT_TRUE(p.bridge.GetConsent());
  // Later messages run the check again without another switch or prompt.
  Net().GoOffline();
  // From 4.6 to 10 is 5.4 seconds, longer than the whole 4.5 second start-up, so a second switch
  // would have had time to show.
  AdvanceTo(10);
  EXPECT_EQ(Root().SceneQueue().size(), 2u);
  EXPECT_EQ(p.bridge.Count("ShowPushPrompt"), 1u);
}

// "ios" and "android" appear with stored consent only, because without it they wait for the
// player, which the tests further down cover.
INSTANTIATE_TEST_SUITE_P(Table, LoaderFastTest,
                         ::testing::Values(FastCase{"pc", true}, FastCase{"pc", false},
                                           FastCase{"ios", true}, FastCase{"android", true}),
                         [](const auto& info) {
                           // Gives names such as "pcFirstRun" and "iosConsented". gtest needs them
                           // unique and free of punctuation, so a new row must differ in platform
                           // or consent.
                           return std::string(info.param.platform) +
                                  (info.param.consentStored ? "Consented" : "FirstRun");
                         });

// The flag is the one that the fast start leaves true after its prompt. The hub is created ahead
// of StartLoader() so that the record can be changed before the loader runs.
TEST_F(LoaderTest, PushPromptIsNotOfferedOnceTheFlagIsSet) {
  CreateHub();
  p.store.Update("zurireza/local", "name", "notifycation", Value{{"value", true}});
  FastServers();
  StartLoader();
  AdvanceTo(5);
  EXPECT_EQ(Scene(), "v_gameslist");
  EXPECT_EQ(p.bridge.Count("ShowPushPrompt"), 0u);
}

// The login gets an empty optional in place of a response, and the resulting offline message is
// enough to end the wait: the list opens at the usual time.
TEST_F(LoaderTest, NoConnectionAtStartStillOpensTheGamesList) {
  p.http.Always(kLoginUrl, std::nullopt);
  StartLoader();
  AdvanceTo(4.6);
  EXPECT_EQ(Scene(), "v_gameslist");
  ASSERT_FALSE(OnlineMessages().empty());
  EXPECT_EQ(OnlineMessages()[0]["online"], false);
}

TEST_F(LoaderTest, WaitsForTheFirstNetworkMessage) {
  StartLoader();  // the token request stays pending
  AdvanceTo(8);
  EXPECT_EQ(Scene(), "v_loader");
  Answer(kLoginUrl, HttpResponse::NoConnection("refused"));
  // The remaining three seconds run from the network message and not from start-up: with the
  // answer at 8, the loader is still up at 10.9 and the list is open at 11.1.
  const double now = p.te.Now() - start_;
  AdvanceTo(now + 2.9);
  EXPECT_EQ(Scene(), "v_loader");
  AdvanceTo(now + 3.1);
  EXPECT_EQ(Scene(), "v_gameslist");
}

// A server error held before any online message (here a server error code in place of the
// save, after the consent step) ends the wait for the network all the same.
TEST_F(LoaderTest, ServerErrorBeforeTheFirstNetworkMessageOpensTheGamesList) {
  StartLoader();
  Answer(kLoginUrl, 200, TokenBody("acc-1", "ref-1"));
  AdvanceTo(2);
  // The body is a bare number where the save object is expected, which the client takes as a
  // server error code.
  Answer(kSaveUrl, 200, Value(12));
  Answer(kVersionUrl, 200, Value{{"status", true}, {"min_version", "1.0.0.0"}});
  // Proves that the scene change below can't come from an online message, as none has been sent.
  EXPECT_TRUE(OnlineMessages().empty());
  AdvanceTo(10);
  EXPECT_EQ(Scene(), "v_gameslist");
}

class LoaderIosTest : public LoaderTest {
 protected:
  LoaderIosTest() : LoaderTest("ios") {}
};

TEST_F(LoaderIosTest, ConsentBoxReturnsAfterEachVisitAndAcceptOpensTheList) {
  FastServers();
  StartLoader();
  AdvanceTo(1.4);
  EXPECT_EQ(p.bridge.Count("ShowMessageBox"), 0u);
  AdvanceTo(1.6);
  ASSERT_EQ(p.bridge.Count("ShowMessageBox"), 1u);
  const Value box = p.bridge.Args("ShowMessageBox")[0];
  EXPECT_EQ(box["title"], p.strings.Get("str_systemmessage_gdpr_title"));
  EXPECT_EQ(box["body"], p.strings.Get("str_systemmessage_gdpr_body"));
  // The order matters, because AnswerMessageBox() takes a button's index: 0 opens the policy and 2
  // accepts.
  EXPECT_EQ(box["buttons"], (Value::array({p.strings.Get("str_systemmessage_gdpr_button_1"),
                                           p.strings.Get("str_systemmessage_gdpr_button_2"),
                                           p.strings.Get("str_systemmessage_gdpr_button_3")})));

  ASSERT_TRUE(p.bridge.AnswerMessageBox(0));  // privacy policy
  ASSERT_EQ(p.bridge.Count("OpenUrl"), 1u);
  EXPECT_EQ(p.bridge.Args("OpenUrl")[0]["url"], p.strings.Get("str_links_policy"));
  AdvanceTo(6);
  EXPECT_EQ(p.bridge.Count("ShowMessageBox"), 1u);  // no box until the player comes back
  EXPECT_EQ(Scene(), "v_loader");

  p.bridge.EmitApplicationResumed();
  p.te.Advance(1.4);
  EXPECT_EQ(p.bridge.Count("ShowMessageBox"), 1u);
  p.te.Advance(0.2);
  ASSERT_EQ(p.bridge.Count("ShowMessageBox"), 2u);
  ASSERT_TRUE(p.bridge.AnswerMessageBox(2));  // accept
  EXPECT_TRUE(p.bridge.GetConsent());
  p.te.Advance(2.9);
  EXPECT_EQ(Scene(), "v_loader");
  p.te.Advance(0.2);
  EXPECT_EQ(Scene(), "v_gameslist");
}

TEST_F(LoaderIosTest, UpdateRequiredKeepsThePhoneOnTheLoader) {
  p.bridge.SetStoredConsent(true);
  p.config.Set("version.currentVersion", "1.0.0.0");
  FastServers("2.0.0.0");
  StartLoader();
  AdvanceTo(20);
  EXPECT_EQ(Scene(), "v_loader");
  ASSERT_GE(p.bridge.Count("ShowMessageBox"), 1u);
  const Value box = p.bridge.Args("ShowMessageBox")[0];
  EXPECT_EQ(box["title"], p.strings.Get("str_systemmessage_update_version_title"));
  EXPECT_EQ(box["buttons"],
            (Value::array({p.strings.Get("str_systemmessage_update_version_button_1")})));
  ASSERT_TRUE(p.bridge.AnswerMessageBox(0));
  EXPECT_EQ(p.bridge.Args("OpenUrl").back()["url"], p.strings.Get("str_loader_itunes_app_link"));
  EXPECT_EQ(p.bridge.Count("ShowPushPrompt"), 0u);
}

TEST_F(LoaderTest, UpdateRequiredNeverBlocksThePc) {
  // The server client never asks for an update on "pc"; the loader drops one all the same.
  FastServers("9.0.0.0");
  StartLoader();
  AdvanceTo(1.0);
  // Sent by hand, since the client won't send it here, and early enough that the loader could
  // still be stopped by it.
  p.te.bus.Send(hub::m_net::Event_View_Version_Updated);
  AdvanceTo(4.6);
  EXPECT_EQ(Scene(), "v_gameslist");
  EXPECT_EQ(p.bridge.Count("ShowMessageBox"), 0u);
  EXPECT_EQ(p.bridge.Count("ShowUpdateWindow"), 0u);
}

class LoaderAndroidTest : public LoaderTest {
 protected:
  LoaderAndroidTest() : LoaderTest("android") {}
};

// The servers have answered long before 30 seconds, so consent alone holds the loader. The window
// is shown once and not repeated, and the last 3 seconds count from its acceptance.
TEST_F(LoaderAndroidTest, WaitsForTheConsentWindowWhateverTheNetworkDoes) {
  FastServers();
  StartLoader();
  AdvanceTo(30);
  EXPECT_EQ(Scene(), "v_loader");
  EXPECT_EQ(p.bridge.Count("ShowConsentWindow"), 1u);
  ASSERT_TRUE(p.bridge.AcceptConsentWindow());
  p.te.Advance(2.9);
  EXPECT_EQ(Scene(), "v_loader");
  p.te.Advance(0.2);
  EXPECT_EQ(Scene(), "v_gameslist");
}

TEST_F(LoaderAndroidTest, UpdateRequiredShowsTheNativeWindowAgainAtEveryMessage) {
  p.bridge.SetStoredConsent(true);
  FastServers("2.0.0.0");
  StartLoader();
  AdvanceTo(10);
  EXPECT_EQ(Scene(), "v_loader");
  // How many messages arrive by now isn't fixed, so the test keeps the count and checks for
  // exactly one more. The clock doesn't move after GoOffline(), so the window must come within
  // that call.
  const size_t windows = p.bridge.Count("ShowUpdateWindow");
  EXPECT_GE(windows, 1u);
  Net().GoOffline();
  EXPECT_EQ(p.bridge.Count("ShowUpdateWindow"), windows + 1);
}

}  // namespace
}  // namespace nettest
