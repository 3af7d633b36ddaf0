// Clearing all data against the development servers over loopback HTTP, with the document
// store, the secrets and the packets in files: a signed-in player with an installed game
// clears all data from the settings screen, and a hub killed after asking for the deletion
// finishes it at its next start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devserver/devserver.h"
#include "hub/live_server_test.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "settings_live.h"

namespace {

namespace fs = std::filesystem;
using platform::Value;
using settingslive::kGame;
using settingslive::LiveHub;

constexpr const char* kEmail = "clear.me@example.com";
constexpr const char* kPassword = "secret-pass-1";

class SettingsLiveTest : public hubtest::LiveServerTest {
 protected:
  void SetUp() override {
    LiveServerTest::SetUp();
    if (HasFatalFailure()) return;
  }
  void TearDown() override {
    live_.reset();
    LiveServerTest::TearDown();
  }

  void StartHub() {
    live_ = std::make_unique<LiveHub>(server_.Config(), dir_);
    live_->te.trace.SetSink([](std::string_view) {});
    ASSERT_TRUE(live_->StartSynced()) << "the hub never came online";
  }
  std::vector<std::string> PacketFolders() const {
    std::vector<std::string> out;
    const fs::path games = fs::path(dir_) / "data" / "games";
    if (!fs::exists(games)) return out;
    for (const auto& e : fs::directory_iterator(games)) out.push_back(e.path().filename());
    return out;
  }
  std::string SecretsText() const {
    std::ifstream in(fs::path(dir_) / "data" / platform::FileSecretStore::kFileName);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // What a wiped hub holds once the servers deleted the account and the host restarted it,
  // before the new run sends anything: no packet, no token, no marker, no profile, no
  // catalogue; then it runs as a new guest, and the servers refuse the deleted account's
  // sign-in.
  void ExpectWipedAndDeleted(const Value& oldUserId) {
    live_ = std::make_unique<LiveHub>(server_.Config(), dir_);
    live_->te.trace.SetSink([](std::string_view) {});
    live_->Start();  // the models are initialised; no answer has arrived yet
    EXPECT_TRUE(PacketFolders().empty());
    const std::string secrets = SecretsText();
    EXPECT_EQ(secrets.find("token"), std::string::npos) << secrets;
    EXPECT_EQ(secrets.find("settings."), std::string::npos) << secrets;
    platform::DocumentStore& store = live_->store;
    EXPECT_EQ(store.Find("zurireza/local", "name", "account")["data"],
              (Value{{"usertype", "guest"}}));
    EXPECT_EQ(store.Count("zurireza/games"), 0);
    // (the club writes its default room at start)
    EXPECT_TRUE(store.Find("zurireza/user", "name", "user_name").is_null());
    EXPECT_EQ(store.Count("zurireza/installed"), 0);

    ASSERT_TRUE(live_->RunUntil(
        [this] { return live_->synced > 0 && live_->Net().OnlineState() == true; }));
    EXPECT_EQ(live_->Root().Account()->GetUserRole(), "guest");
    EXPECT_FALSE(live_->Net().GetUserID().is_null());
    EXPECT_NE(live_->Net().GetUserID(), oldUserId);
    EXPECT_EQ(live_->Login(false, kEmail, kPassword), false) << "the account still signs in";
  }

  std::unique_ptr<LiveHub> live_;
};

TEST_F(SettingsLiveTest, ClearingAllDataDeletesTheAccountAndRestartsAsANewGuest) {
  StartHub();
  ASSERT_EQ(live_->Login(true, kEmail, kPassword), true);
  const Value userId = live_->Net().GetUserID();
  ASSERT_TRUE(live_->Install(kGame));
  ASSERT_EQ(PacketFolders(), std::vector<std::string>{std::to_string(kGame)});

  live_->Root().SceneSwitch("v_settings");
  live_->te.Advance(0.5);
  for (const char* button : {"obj_v_settings_buttons_cleardata", "obj_v_dialog_choice_button_ok_1",
                             "obj_v_dialog_choice_button_ok_2"}) {
    const platform::Point at = live_->te.TapPoint(button);
    platform::Object* hit = live_->te.scene.GetInput().HitTest(at.x, at.y);
    ASSERT_TRUE(live_->te.Tap(button))
        << button << " covered by " << (hit ? hit->Name() : std::string("nothing")) << " scene "
        << live_->Root().SceneGetCurrent().value_or("-");
    live_->te.Advance(0.5);
  }
  ASSERT_TRUE(live_->RunUntil([this] { return live_->restarts > 0; }))
      << "no restart after the deletion";
  live_.reset();  // the host restarts the application
  ExpectWipedAndDeleted(userId);
}

TEST_F(SettingsLiveTest, HubKilledBeforeTheDeletionsAnswerFinishesItAtTheNextStart) {
  // The deletion's first step hangs until the faults are cleared: the child is killed while
  // it waits for the answer.
  auto child = SpawnChildHub(HUB_SETTINGS_CHILD, "get/delete", {kEmail, kPassword});
  ASSERT_TRUE(child->Running());
  child->ReadUntil("ASKED", 120);
  // The request must have reached the server before the kill.
  for (int i = 0; i < 100; ++i) {
    bool arrived = false;
    for (const auto& entry : server_.RequestLog()) {
      arrived = arrived || entry.path.find("get/delete") != std::string::npos;
    }
    if (arrived) break;
    usleep(50 * 1000);
  }
  child->Kill();
  const std::string seen = child->Output();
  ASSERT_NE(seen.find("ASKED"), std::string::npos) << seen;
  const size_t at = seen.find("USER ");
  ASSERT_NE(at, std::string::npos);
  const Value userId =
      platform::ParseJson(seen.substr(at + 5, seen.find('\n', at) - at - 5)).value_or(Value());

  // What the killed run left: the local data wiped, the tokens and the marker kept.
  EXPECT_TRUE(PacketFolders().empty());
  EXPECT_NE(SecretsText().find(hub::m_settings::kSecretPendingDeletion), std::string::npos);
  EXPECT_NE(SecretsText().find(hub::m_net::kSecretRefreshToken), std::string::npos);

  // Started again: the deletion is asked anew and ends with the restart, after which the
  // host runs the hub no further.
  server_.ClearFaults();
  live_ = std::make_unique<LiveHub>(server_.Config(), dir_);
  live_->te.trace.SetSink([](std::string_view) {});
  live_->Start();
  ASSERT_TRUE(live_->RunUntil([this] { return live_->restarts > 0; }))
      << "the next start did not finish the deletion";
  live_.reset();
  ExpectWipedAndDeleted(userId);
}

}  // namespace
