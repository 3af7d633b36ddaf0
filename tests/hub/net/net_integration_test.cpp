// The server client against the development servers over real HTTP on loopback: guest login,
// an access token that expires mid-session, the server save round trip, the account deletion,
// a 503 that sticks, a stopped server, and a session whose traces, analytics and stored
// records must hold no credential.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devserver/devserver.h"
#include "headless/scripted_host.h"
#include "headless/spies.h"
#include "hub/hub.h"
#include "hub/live_platform.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/secret_records.h"
#include "platform/http.h"
#include "platform/value.h"

namespace {

using platform::Value;

// The headless platform with the real HTTP client.
struct LivePlatform : hubtest::PlatformOf<platform::CurlHttpClient, headless::ScriptedHost> {
  // The device id is fixed, so the guest login always has one to send and the credential test can
  // search the records for it.
  LivePlatform()
      : PlatformOf(hubtest::PlatformOptions{.deviceId = "5f0c9a7e2b4d4e1f8a6c3b2d1e0f9a8b"}) {}
};

// Runs a hub with a real HTTP client against servers started for the test. Answers arrive in real
// time, so tests wait with RunUntil() for a condition and don't count ticks. The hub isn't created
// in SetUp(): a test calls StartHub() or StartOnline() once the server addresses are in the
// configuration.
class NetLiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devserver::Options options;
    // Port 0 lets the system choose a free port, which is why the configuration is read from the
    // server after Start().
    options.port = 0;
    options.passwordIterations = 1000;
    ASSERT_TRUE(server_.Start(options));
    hubtest::PointAtServers(p_.config, server_.Config());
  }
  void TearDown() override {
    // The hub goes first, while the servers and the platform it uses are still there.
    hub_.reset();
    server_.Stop();
  }

  void StartHub() {
    hub_ = hubtest::NewHub(p_);
    hub_->Toolkit().Start();
  }
  hub::m_net& Net() { return *hub_->Toolkit().GetModelRoot()->Net(); }

  // Runs the loop until `done` holds; the bound only keeps a broken run from hanging.
  template <class F>
  bool RunUntil(F done) {
    return hubtest::RunUntil(p_.te, done, std::chrono::seconds(20));
  }
  void StartOnline() {
    StartHub();
    ASSERT_TRUE(RunUntil([this] { return Net().OnlineState() == true; }));
    // Lets the requests of the login finish, so they don't mix with those that the test makes and
    // counts.
    ASSERT_TRUE(RunUntil([this] { return Net().GetSheduledRequestsCount() == 0; }));
  }
  // The paths of the logged requests that contain one of `parts`, in order.
  std::vector<std::string> LoggedPaths(const std::vector<std::string>& parts) const {
    std::vector<std::string> paths;
    for (const devserver::LogEntry& e : server_.RequestLog()) {
      for (const std::string& part : parts) {
        // Matches a part anywhere in the path. The break keeps a path that contains several parts
        // from being listed twice.
        if (e.path.find(part) != std::string::npos) {
          paths.push_back(e.path);
          break;
        }
      }
    }
    return paths;
  }
  size_t Logged(const std::string& part) const { return LoggedPaths({part}).size(); }

  // Registers through the running client and waits for the answer. A failed ASSERT in here leaves
  // this helper but not the calling test.
  void Register(const std::string& email, const std::string& password) {
    bool answered = false;
    Value form{{"endpoint", "registration"}, {"email", email}, {"password", password}};
    Net().RequestUserLogin(form, [&answered](const std::string&, const Value& response) {
      EXPECT_EQ(response["data"]["status"], true) << platform::DumpJson(response);
      answered = true;
    });
    ASSERT_TRUE(RunUntil([&answered] { return answered; }));
  }

  // The order of the members matters: the spies are bound to the engine in p_, so p_ must be
  // constructed before them and destroyed after them.
  devserver::DevServer server_;
  LivePlatform p_;
  headless::TraceSpy trace_{p_.te.trace};
  headless::BusSpy bus_{p_.te.bus};
  std::unique_ptr<hub::Hub> hub_;
};

TEST_F(NetLiveTest, GuestLoginByDeviceId) {
  StartOnline();
  EXPECT_FALSE(Net().GetUserID().is_null());
  EXPECT_TRUE(p_.secrets.Get(hub::m_net::kSecretAccessToken));
  EXPECT_TRUE(p_.secrets.Get(hub::m_net::kSecretRefreshToken));
  const auto log = server_.RequestLog();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log[0].path.find("api/login"), std::string::npos);
  // The device id is the sole field that the guest login sends.
  EXPECT_EQ(log[0].fields, (std::vector<std::string>{"deviceId"}));
  EXPECT_EQ(log[0].status, 200);
  EXPECT_TRUE(RunUntil([this] { return Net().GetCurrentServerTime().has_value(); }));
}

// The first request meets the expired token and starts one refresh; two more are made while it
// runs. All three must then be answered in the order they were made, although the last goes
// through AuthRequest() and the others through Request().
TEST_F(NetLiveTest, ExpiredAccessTokenIsRefreshedOnceAndHeldRequestsReplayInOrder) {
  StartOnline();
  Register("kim@example.org", "long-password-1");
  ASSERT_TRUE(RunUntil([this] { return Net().GetSheduledRequestsCount() == 0; }));
  // Expires access tokens only, so the refresh token can still obtain a new one without another
  // login.
  server_.ExpireTokens(devserver::TokenKind::kAccess);
  // Counted before the requests, so that the check below sees just the refresh they cause.
  const size_t refreshes = Logged("api/refreshAccessToken");

  std::vector<std::string> answered;
  auto record = [&answered](const Value& result) {
    EXPECT_EQ(result["data"]["status"], true) << platform::DumpJson(result);
    answered.push_back(result["uri"].get<std::string>());
  };
  // The refresh answers late: a quick one could end the re-authorisation within the tick
  // that takes the 401, before the requests below are made.
  devserver::Fault slowRefresh;
  slowRefresh.route = "refreshAccessToken";
  slowRefresh.delaySeconds = 1;
  server_.AddFault(slowRefresh);
  Net().Request("saves/get?key=replay_a", nullptr, record);
  // Once its 401 is taken the re-authorisation holds every new request.
  ASSERT_TRUE(RunUntil([this] { return trace_.Contains("api/saves/get?key=replay_a. Time:"); }));
  Net().Request("saves/get?key=replay_b", nullptr, record);
  Net().AuthRequest("user?replay=c", nullptr, record);
  ASSERT_TRUE(RunUntil([&answered] { return answered.size() == 3; }));
  EXPECT_EQ(answered, (std::vector<std::string>{"saves/get?key=replay_a", "saves/get?key=replay_b",
                                                "user?replay=c"}));
  EXPECT_EQ(Logged("api/refreshAccessToken"), refreshes + 1);
  const auto paths = LoggedPaths({"replay_a", "replay_b", "replay=c"});
  // The four are replay_a refused, then replay_a, replay_b and replay=c after the refresh. The
  // last two appear once, so they weren't sent while the token was expired.
  ASSERT_EQ(paths.size(), 4u);  // the first try, then the replay
  EXPECT_NE(paths[1].find("replay_a"), std::string::npos);
  EXPECT_NE(paths[2].find("replay_b"), std::string::npos);
  EXPECT_NE(paths[3].find("replay=c"), std::string::npos);
}

TEST_F(NetLiveTest, ServerSaveRoundTrip) {
  StartOnline();
  p_.store.Insert("zurireza/user", Value{{"name", "user_name"}, {"value", "kim"}});
  bool uploaded = false;
  Net().ServerSaveCollection("zurireza/user", [&uploaded] { uploaded = true; });
  ASSERT_TRUE(RunUntil([&uploaded] { return uploaded; }));
  EXPECT_TRUE(RunUntil([this] { return trace_.Contains("[INFO] Update server save!"); }));

  // Empties the local collection, so the value found at the end can only have come from the
  // server.
  p_.store.DeleteAll("zurireza/user");
  // The login may have traced the same line already; without clearing, the wait below could end
  // before the new save arrives.
  trace_.Clear();
  Net().ReConnect();  // a new token fetches the save again
  ASSERT_TRUE(RunUntil([this] { return trace_.Contains("[INFO] Update Local Common Save!"); }));
  EXPECT_EQ(p_.store.Find("zurireza/user", "name", "user_name")["value"], "kim");
}

TEST_F(NetLiveTest, DeletionChain) {
  StartOnline();
  Register("del@example.org", "long-password-2");
  std::optional<Value> result;
  Net().RequestUserdeleteChain([&result](const Value& data) { result = data; });
  ASSERT_TRUE(RunUntil([&result] { return result.has_value(); }));
  EXPECT_EQ((*result)["status"], true);
  bool sawDelete = false;
  for (const devserver::LogEntry& e : server_.RequestLog()) {
    // Paths with "get/" in them contain "api/delete" too but aren't the deletion itself, so they
    // are passed over.
    if (e.path.find("api/delete") != std::string::npos &&
        e.path.find("get/") == std::string::npos) {
      EXPECT_EQ(e.fields, (std::vector<std::string>{"guid"}));
      sawDelete = true;
    }
  }
  EXPECT_TRUE(sawDelete);
  // The account is gone: its token no longer works.
  Value answer;
  Net().AuthRequest("user", nullptr, [&answer](const Value& r) { answer = r; });
  // The result isn't asserted: this gives the request time to reach the server and the queue time
  // to empty, and the check below decides.
  RunUntil([this] { return Logged("api/user") >= 1 && Net().GetSheduledRequestsCount() == 0; });
  // The guest login at the start accounts for one, so a count of two shows that the client had to
  // authorise again.
  EXPECT_GE(Logged("api/refreshAccessToken") + Logged("api/login"), 2u);
}

// The first 503 takes the client offline and its callback isn't called. A second request does get
// its callback, yet the client stays offline and the last online message still says false.
TEST_F(NetLiveTest, ServiceUnavailableSticks) {
  StartOnline();
  devserver::Fault fault;
  fault.route = "probe503";
  fault.status = 503;
  server_.AddFault(fault);
  bool called = false;
  Net().Request("probe503", nullptr, [&called](const Value&) { called = true; });
  ASSERT_TRUE(RunUntil([this] { return Net().OnlineState() == false; }));
  EXPECT_FALSE(called);
  EXPECT_EQ(Net().ServerError(), 503);
  Net().Request("probe503", nullptr, [&called](const Value&) { called = true; });
  ASSERT_TRUE(RunUntil([&called] { return called; }));
  EXPECT_EQ(Net().OnlineState(), false);
  EXPECT_EQ(bus_.Payloads(hub::m_net::Event_Net_Online).back()["online"], false);
}

TEST_F(NetLiveTest, StoppedServerIsNoConnection) {
  StartOnline();
  server_.Stop();
  bool called = false;
  // Taken before the request, so the wait ends on a loss that this request causes and not on an
  // earlier one.
  const int lost = Net().LostCount();
  Net().Request("getGameLikes?probe=1", nullptr, [&called](const Value&) { called = true; });
  ASSERT_TRUE(RunUntil([this, lost] { return Net().LostCount() > lost; }));
  EXPECT_FALSE(called);
  EXPECT_EQ(Net().OnlineState(), false);
  // The lost request isn't kept for a later try: the queue is empty although its callback never
  // ran.
  EXPECT_EQ(Net().GetSheduledRequestsCount(), 0);
}

// Takes a session through login, registration, a token refresh and an upload while collecting the
// credentials it uses, then searches what the run recorded for them.
TEST_F(NetLiveTest, NoCredentialLeavesTheClient) {
  std::vector<std::string> secrets = {p_.device.Id(), "long-password-3"};
  // Called after each step that can replace the tokens. Older ones stay in the list, because a
  // token that is no longer stored may still have been written to a record.
  auto keepTokens = [this, &secrets] {
    for (const char* key : {hub::m_net::kSecretAccessToken, hub::m_net::kSecretRefreshToken}) {
      if (auto token = p_.secrets.Get(key)) secrets.push_back(*token);
    }
  };
  StartOnline();
  keepTokens();
  Register("leak@example.org", "long-password-3");
  keepTokens();
  server_.ExpireTokens(devserver::TokenKind::kAccess);
  bool done = false;
  // The access token has just expired, so this request makes the client renew it, which brings the
  // refresh into the records as well.
  Net().Request("getGameLikes?probe=1", nullptr, [&done](const Value&) { done = true; });
  ASSERT_TRUE(RunUntil([&done] { return done; }));
  keepTokens();
  p_.store.Insert("zurireza/user", Value{{"name", "user_name"}, {"value", "leak"}});
  bool uploaded = false;
  Net().ServerSaveCollection("zurireza/user", [&uploaded] { uploaded = true; });
  ASSERT_TRUE(RunUntil([&uploaded] { return uploaded; }));
  // Six seconds is past the 4.5 at which the loader opens the games list, so the records of both
  // screens are included.
  p_.te.Advance(6);  // the loader's timeline and the games list
  // Guards against a search for almost nothing: the list starts with two entries and three calls
  // add up to two each, at most eight, so six means that at least four token entries were
  // collected.
  ASSERT_GE(secrets.size(), 6u);

  std::vector<std::string> records;
  hubtest::AppendRunRecords(records, trace_, p_.bridge, p_.store);
  hubtest::ExpectNoSecretIn(records, secrets);
}

}  // namespace
