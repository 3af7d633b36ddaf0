// The account model and the profile change forms against the development servers over real
// HTTP on loopback, on the desktop platform: a sign-up by e-mail, each profile change typed
// through the desktop's text input and kept by the servers, a restart on the same data folder
// that is still signed in, a wrong then the right password, a social sign-in with a
// development identity and a forged token refused; and no password, token or device id in
// any trace line, analytics record or store row of these runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <any>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devserver/devserver.h"
#include "headless/scripted_host.h"
#include "headless/spies.h"
#include "hub/hub.h"
#include "hub/live_platform.h"
#include "hub/models/m_account.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/secret_records.h"
#include "hub/views/screens/profile_changes.h"
#include "hub/views/widgets/v_dialog.h"
#include "platform/http.h"
#include "platform/phone_bridge.h"
#include "platform/scene.h"
#include "platform/value.h"

namespace {

namespace fs = std::filesystem;
using hub::m_account;
using platform::Value;

const char* const kDeviceId = "8d2f6b1c0a9e4f3b7c5d2e1f0a9b8c7d";
const char* const kEmail = "e2e.player@example.org";
const char* const kFirstPassword = "first-pass-1";
const char* const kSecondPassword = "second-pass-2";

platform::PlatformFacts Desktop() {
  platform::PlatformFacts facts;
  facts.platform = "pc";
  facts.screenWidth = 540;
  facts.screenHeight = 960;
  return facts;
}

// The desktop's data folder: the store and the secrets in files that outlive a run.
struct DesktopPlatform : hubtest::PlatformOf<platform::CurlHttpClient, headless::ScriptedHost> {
  explicit DesktopPlatform(const fs::path& dataDir)
      : PlatformOf(hubtest::PlatformOptions{.facts = Desktop(),
                                            .storePath = (dataDir / "store.db").string(),
                                            .deviceId = kDeviceId,
                                            .secretsPath = (dataDir / "secrets.json").string()}) {}
};

// One run of the hub on the data folder.
struct HubRun {
  explicit HubRun(const fs::path& dataDir, const Value& config) : p(dataDir) {
    hubtest::PointAtServers(p.config, config);
  }
  DesktopPlatform p;
  headless::TraceSpy trace{p.te.trace};
  headless::BusSpy bus{p.te.bus};
  std::unique_ptr<hub::Hub> hub;
};

class AccountLiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dataDir_ = fs::path(::testing::TempDir()) /
               ("account-live-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dataDir_);
    fs::create_directories(dataDir_);
    devserver::Options options;
    options.port = 0;
    options.passwordIterations = 1000;
    ASSERT_TRUE(server_.Start(options));
  }
  void TearDown() override {
    EndRun();
    server_.Stop();
    fs::remove_all(dataDir_);
  }

  // Starts a run and waits until it is online with the profile fetched.
  void StartRun() {
    run_ = std::make_unique<HubRun>(dataDir_, server_.Config());
    run_->hub = hubtest::NewHub(run_->p);
    run_->hub->Toolkit().Start();
    ASSERT_TRUE(RunUntil([this] {
      return Net().OnlineState() == true && Account().GetAccountData() != nullptr &&
             Account().GetAccountData()->contains("name") && Net().GetSheduledRequestsCount() == 0;
    }));
    // As the loader does when it leaves.
    P().te.scene.InterfaceLayer().SetVisible(true);
    P().te.scene.InterfaceLayer().SetInput(true);
    changes_ = std::make_unique<hub::profile_changes>(run_->hub->Env(), Account(),
                                                      *Root().Interface(), [] {});
  }
  // Keeps what the run left (records and tokens) and ends it.
  void EndRun() {
    if (!run_) return;
    KeepTokens();
    hubtest::AppendRunRecords(records_, run_->trace, P().bridge, P().store);
    changes_.reset();
    run_->hub.reset();
    run_.reset();
  }
  void KeepTokens() {
    for (const char* key : {hub::m_net::kSecretAccessToken, hub::m_net::kSecretRefreshToken}) {
      if (auto token = P().platform.secrets.Get(key)) secrets_.push_back(*token);
    }
  }

  DesktopPlatform& P() { return run_->p; }
  hub::m_vazevev& Root() { return *run_->hub->Toolkit().GetModelRoot(); }
  hub::m_net& Net() { return *Root().Net(); }
  m_account& Account() { return *Root().Account(); }
  hub::m_interface& Interface() { return *Root().Interface(); }

  template <class F>
  bool RunUntil(F done) {
    return hubtest::RunUntil(P().te, done, std::chrono::seconds(20));
  }
  // The payload of the next Event_User_LoggedIn after `send` runs, once the requests that a
  // sign-in starts (the server save, the profile fetches of going online) are answered too, so
  // that no earlier fetch can answer after a later save.
  Value LoggedInAfter(const std::function<void()>& send) {
    const size_t before = run_->bus.Count(m_account::Event_User_LoggedIn);
    send();
    EXPECT_TRUE(RunUntil([&] {
      return run_->bus.Count(m_account::Event_User_LoggedIn) > before &&
             Net().GetSheduledRequestsCount() == 0;
    }));
    const std::vector<Value> all = run_->bus.Payloads(m_account::Event_User_LoggedIn);
    return all.size() > before ? all.back() : Value();
  }

  std::string Id(const std::string& kind) {
    auto& layer = *run_->p.registry.GlobalAs<hub::v_dialog>("v_dialog");
    for (auto it = layer.Stack().rbegin(); it != layer.Stack().rend(); ++it) {
      if (it->dialogType == kind) return "_" + std::to_string(it->dialogId);
    }
    ADD_FAILURE() << kind << " is not open";
    return "_0";
  }
  void Tap(const std::string& name) {
    ASSERT_TRUE(P().te.Tap(name)) << name;
    P().te.Advance(0.25);
  }
  // Types into a form's field through the desktop's text input.
  void TypeInto(const std::string& field, const std::string& text) {
    Tap(field);
    P().te.Type(text);
    P().te.Enter();
    P().te.Advance(0.1);
  }
  // Accepts the open form and waits for its save to be answered with the info dialog.
  void AcceptAndWaitForInfo(const std::string& kind) {
    Tap("obj_v_dialog_" + kind + "_button_ok" + Id(kind));
    ASSERT_TRUE(RunUntil([this] { return Interface().IsDialogTypeOpened("info"); }))
        << kind << " was not taken";
    EXPECT_FALSE(Interface().IsDialogTypeOpened(kind));
    Tap("obj_v_dialog_info_button_ok" + Id("info"));
  }
  hub::DialogParamsPtr LastShown(const std::string& kind) {
    const auto& all = run_->bus.All();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (it->name == hub::m_interface::Event_Interface_Dialog_Show &&
          it->payload.value.value("dialogType", "") == kind) {
        return std::any_cast<hub::DialogParamsPtr>(it->payload.ref);
      }
    }
    return nullptr;
  }

  fs::path dataDir_;
  devserver::DevServer server_;
  std::unique_ptr<HubRun> run_;
  std::unique_ptr<hub::profile_changes> changes_;
  std::vector<std::string> records_;
  std::vector<std::string> secrets_{kDeviceId, kFirstPassword, kSecondPassword};
};

TEST_F(AccountLiveTest, SignUpChangeEverythingRestartAndSignInAgain) {
  StartRun();
  EXPECT_EQ(Account().GetUserRole(), "guest");
  KeepTokens();

  const Value signedUp = LoggedInAfter([this] {
    Account().TrySignUp(Value{{"email", kEmail}, {"password", kFirstPassword}});
  });
  EXPECT_EQ(signedUp.value("status", false), true) << signedUp.dump();
  EXPECT_EQ(Account().GetUserRole(), "user");
  ASSERT_NE(Account().GetAccountData(), nullptr);
  EXPECT_EQ(Account().GetAccountData()->value("email", ""), kEmail);
  EXPECT_EQ(Account().GetAccountData()->value("name", ""), "e2e.player");
  EXPECT_EQ(Account().GetAccountData()->value("usertype", ""), "user");
  const Value userId = Net().GetUserID();
  KeepTokens();

  changes_->ShowDialogChangeName();
  P().te.Advance(0.3);
  TypeInto("obj_v_dialog_change_name_field" + Id("change_name"), "Renamed1");
  AcceptAndWaitForInfo("change_name");
  EXPECT_EQ(Account().GetAccountData()->value("name", ""), "Renamed1");

  changes_->ShowDialogChangeMail();
  P().te.Advance(0.3);
  TypeInto("obj_v_dialog_change_email_email" + Id("change_email"), "moved.player@example.org");
  AcceptAndWaitForInfo("change_email");
  EXPECT_EQ(Account().GetAccountData()->value("email", ""), "moved.player@example.org");

  changes_->ShowDialogChangePassword();
  P().te.Advance(0.3);
  const std::string id = Id("change_password");
  TypeInto("obj_v_dialog_change_password_old_password" + id, kFirstPassword);
  TypeInto("obj_v_dialog_change_password_new_password" + id, kSecondPassword);
  TypeInto("obj_v_dialog_change_password_repeat_password" + id, kSecondPassword);
  AcceptAndWaitForInfo("change_password");

  changes_->ShowDialogChangeBirthday();
  P().te.Advance(0.3);
  // The drums leave the picked date in the dialog's record; pick 17 May 2000.
  LastShown("change_birthday")->currentDate = Value{{"year", 2000}, {"month", 5}, {"day", 17}};
  AcceptAndWaitForInfo("change_birthday");
  EXPECT_EQ(Account().GetAccountData()->value("birth", ""), "2000-05-17");

  // A wrong old password is refused in the form's error line.
  changes_->ShowDialogChangePassword();
  P().te.Advance(0.3);
  const std::string again = Id("change_password");
  TypeInto("obj_v_dialog_change_password_old_password" + again, "not-the-password");
  TypeInto("obj_v_dialog_change_password_new_password" + again, "third-pass-3");
  TypeInto("obj_v_dialog_change_password_repeat_password" + again, "third-pass-3");
  Tap("obj_v_dialog_change_password_button_ok" + again);
  auto* error = P().te.scene.Get<platform::Text>(
      "txt_v_dialog_change_password_repeat_password_error" + again);
  ASSERT_NE(error, nullptr);
  ASSERT_TRUE(RunUntil([&] { return error->IsShown(); }));
  EXPECT_EQ(error->GetText(), "The old password is wrong");
  Interface().HideDialog(std::string("change_password"));
  secrets_.push_back("not-the-password");
  secrets_.push_back("third-pass-3");

  // The same data folder after a restart: still the same signed-in player, whose profile
  // the servers kept.
  EndRun();
  StartRun();
  EXPECT_EQ(Account().GetUserRole(), "user");
  EXPECT_EQ(Net().GetUserID(), userId);
  const Value profile = *Account().GetAccountData();
  EXPECT_EQ(profile.value("name", ""), "Renamed1");
  EXPECT_EQ(profile.value("email", ""), "moved.player@example.org");
  EXPECT_EQ(profile.value("birth", ""), "2000-05-17");
  EXPECT_EQ(profile["attributes"], (Value{{"tmp_date", false}}));

  const Value wrong = LoggedInAfter([this] {
    Account().TrySignIn(
        Value{{"loginOrEmail", "moved.player@example.org"}, {"password", kFirstPassword}});
  });
  EXPECT_EQ(wrong.value("status", true), false);
  EXPECT_EQ(wrong.value("message", ""), "Wrong login or password");
  const Value right = LoggedInAfter([this] {
    Account().TrySignIn(Value{{"loginOrEmail", "Renamed1"}, {"password", kSecondPassword}});
  });
  EXPECT_EQ(right.value("status", false), true) << right.dump();
  EXPECT_EQ(Net().GetUserID(), userId);

  EndRun();
  hubtest::ExpectNoSecretIn(records_, secrets_);
}

TEST_F(AccountLiveTest, SocialSignInWithADevelopmentIdentityAndAForgedTokenRefused) {
  StartRun();
  KeepTokens();
  std::optional<devserver::SocialIdentity> issued =
      server_.IssueSocialIdentity("google", "social.player@example.org");
  ASSERT_TRUE(issued);
  secrets_.push_back(issued->id);

  // As a form does: the provider's answer, then the sign-in with its identity token.
  const Value social = LoggedInAfter([this, &issued] {
    P().te.bus.Subscribe(
        platform::kEventSignCallBackInfo, this,
        [this](const std::string&, const platform::Payload& payload) {
          P().te.bus.Unsubscribe(platform::kEventSignCallBackInfo, this);
          Account().TrySignIn(m_account::SocialSignInParams("google", payload.value));
        });
    P().bridge.SocialSignIn("google");
    // The desktop bridge's provider answers with the identity the servers issued.
    P().bridge.SendSignCallBack(platform::PhoneBridge::SignCallBackPayload(
        platform::SocialIdentity{issued->subject, issued->email, issued->id}));
  });
  EXPECT_EQ(social.value("status", false), true) << social.dump();
  EXPECT_EQ(Account().GetUserRole(), "user");
  EXPECT_EQ(Account().GetAccountData()->value("email", ""), "social.player@example.org");
  const Value userId = Net().GetUserID();
  KeepTokens();

  struct Forged {
    const char* provider;
    std::string token;
  };
  const Forged forged[] = {
      {"google", "0123456789abcdef0123456789abcdef"},  // never issued
      {"apple", issued->id},                           // issued for another provider
  };
  for (const Forged& f : forged) {
    SCOPED_TRACE(f.provider);
    const Value refused = LoggedInAfter([&] {
      Account().TrySignIn(m_account::SocialSignInParams(
          f.provider, Value{{"result", "complete"}, {"id", f.token}, {"token", f.token}}));
    });
    EXPECT_EQ(refused.value("status", true), false);
    EXPECT_EQ(refused.value("message", ""), "The social sign-in was refused");
    EXPECT_EQ(Net().GetUserID(), userId) << "still the same player";
  }
  EndRun();
  hubtest::ExpectNoSecretIn(records_, secrets_);
}

}  // namespace
