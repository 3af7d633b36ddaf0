// The server client's session: token requests and answers, the server save, the online
// heartbeat and the sticky server error, the server clock, the version check, the account
// deletion and the hosts credentials may go to.
#include <gtest/gtest.h>

#include <limits>

#include "hub/net/net_fixture.h"
#include "platform/phone_bridge.h"

namespace nettest {
namespace {

// Fixture for tests that look at the stored account. The record lives in the local store, in
// collection zurireza/local under the name "account", and its "data" field tells the client which
// kind of user it starts as.
class NetSessionTest : public NetTest {
 protected:
  Value Account() { return p.store.Find("zurireza/local", "name", "account"); }
  // Called before StartAndLoad when a test needs a stored user, because loading is the moment the
  // client picks between a guest login and a token refresh.
  void SetAccountData(const Value& data) {
    p.store.Update("zurireza/local", "name", "account", Value{{"data", data}});
  }
};

// Follows one guest login from request to stored result. The answer must announce the user, ask
// for the save and then the version, and put both tokens in the secret store, leaving no trace of
// them in the account record or the log.
TEST_F(NetSessionTest, GuestLoginStoresTokensAsSecretsAndAsksSaveThenVersion) {
  StartAndLoad();
  const auto* login = LastTo(kLoginUrl);
  ASSERT_TRUE(login);
  EXPECT_EQ(login->request.method, "POST");
  // The device id is the whole body, and there is no bearer because no token exists yet.
  EXPECT_EQ(login->json, (Value{{"deviceId", p.device.Id()}}));
  EXPECT_EQ(login->request.Header("Authorization"), nullptr);
  // Remembers how many requests the start has made, so that UrlsFrom below lists just those the
  // token answer causes.
  const size_t from = p.http.Requests().size();
  bus.Clear();

  Answer(kLoginUrl, 200, TokenBody("acc-1", "ref-1", 77));
  EXPECT_EQ(bus.Payloads(platform::kCommandApplicationChangeUserId),
            (std::vector<Value>{Value{{"userId", 77}}}));
  // The vector comparison fixes the order as well as the set: save first, version second, and
  // nothing else sent in between.
  EXPECT_EQ(UrlsFrom(from), (std::vector<std::string>{kSaveUrl, kVersionUrl}));
  EXPECT_EQ(p.secrets.Get(hub::m_net::kSecretAccessToken), "acc-1");
  EXPECT_EQ(p.secrets.Get(hub::m_net::kSecretRefreshToken), "ref-1");
  // Comparing the complete data object is what shows that neither the tokens nor the user id 77
  // were written beside the user type.
  EXPECT_EQ(Account()["data"], (Value{{"usertype", "guest"}}));  // no token in the record
  EXPECT_EQ(Net().GetUserID(), 77);
  EXPECT_FALSE(trace.Contains("acc-1"));
  EXPECT_FALSE(trace.Contains("ref-1"));
}

// A null user id in the token answer still has to be announced, as -1, so that listeners get a
// number.
TEST_F(NetSessionTest, TokenAnswerWithoutUserIdNamesUserMinusOne) {
  StartAndLoad();
  Answer(kLoginUrl, 200, TokenBody("acc-1", "ref-1", Value()));
  EXPECT_EQ(bus.Payloads(platform::kCommandApplicationChangeUserId),
            (std::vector<Value>{Value{{"userId", -1}}}));
}

// A stored user with a refresh token must not log in as a guest. The refresh is a POST with an
// empty body, and the token travels in the Authorization header alone.
TEST_F(NetSessionTest, StoredUserRefreshesWithTheRefreshTokenAsBearer) {
  CreateHub();
  SetAccountData(Value{{"usertype", "user"}, {"userName", "kim"}});
  // The refresh token comes from the secret store, not from the account record, so both have to be
  // filled before the client loads.
  p.secrets.Set(hub::m_net::kSecretRefreshToken, "ref-old");
  StartAndLoad();
  EXPECT_EQ(p.http.CountUrl(kLoginUrl), 0u);
  const auto* refresh = LastTo(kRefreshUrl);
  ASSERT_TRUE(refresh);
  EXPECT_EQ(refresh->request.method, "POST");
  EXPECT_TRUE(refresh->request.body.empty());
  EXPECT_EQ(*refresh->request.Header("Authorization"), "Bearer ref-old");
}

// A 401 to the refresh ends the stored session: the record returns to a bare guest without the
// user name, both tokens go, a guest login follows at once, and listeners hear that the refresh
// token expired.
TEST_F(NetSessionTest, RefusedRefreshFallsBackToGuestAndWipesTokens) {
  CreateHub();
  SetAccountData(Value{{"usertype", "user"}, {"userName", "kim"}});
  p.secrets.Set(hub::m_net::kSecretRefreshToken, "ref-old");
  // An old access token is planted too, so the check below can tell that it is wiped along with
  // the refresh token that was refused.
  p.secrets.Set(hub::m_net::kSecretAccessToken, "acc-old");
  StartAndLoad();
  Answer(kRefreshUrl, 401, Value{{"status", false}, {"message", "expired"}});
  EXPECT_EQ(Account()["data"], (Value{{"usertype", "guest"}}));
  EXPECT_FALSE(p.secrets.Get(hub::m_net::kSecretRefreshToken));
  EXPECT_FALSE(p.secrets.Get(hub::m_net::kSecretAccessToken));
  EXPECT_EQ(p.http.CountUrl(kLoginUrl), 1u);
  EXPECT_EQ(bus.Payloads(hub::m_net::Event_Net_RefreshTokenExpired),
            (std::vector<Value>{Value::object()}));
}

// One way a guest login can fail. An empty answer means the server never replied, and serverError
// says whether the failure must be held as a server error or merely counts as a lost connection.
struct TokenFailure {
  const char* name;
  platform::HttpAnswer answer;
  bool serverError;
};

class NetTokenFailureTest : public NetTest, public ::testing::WithParamInterface<TokenFailure> {};

// Whatever the failure, the client reports one loss and stops there. A second login at this point
// would let a failing server keep the client asking in a loop.
TEST_P(NetTokenFailureTest, FailedGuestLoginGoesOfflineWithoutAnotherLogin) {
  StartAndLoad();
  Answer(kLoginUrl, GetParam().answer);
  EXPECT_EQ(p.http.CountUrl(kLoginUrl), 1u);
  ASSERT_EQ(OnlineMessages().size(), 1u);
  // lost_count is 1 because this is the first loss since the start.
  EXPECT_EQ(OnlineMessages()[0], (Value{{"online", false}, {"lost_count", 1}}));
  EXPECT_EQ(Net().ServerError().is_null(), !GetParam().serverError);
  EXPECT_FALSE(trace.Contains("acc-bad"));
  EXPECT_FALSE(trace.Contains("ref-bad"));
}

// Of these rows the 404 alone is held as a server error. A 200 is no success by itself: status
// must be the boolean true, so the text "true" is refused even with both tokens present, and a
// true status without tokens fails as well.
INSTANTIATE_TEST_SUITE_P(
    Table, NetTokenFailureTest,
    ::testing::Values(
        TokenFailure{"unauthorised", Json(401, Value{{"status", false}, {"message", "no"}}), false},
        TokenFailure{"notFound", Json(404, Value{{"status", false}, {"message", "gone"}}), true},
        TokenFailure{"refused", Json(200, Value{{"status", false}, {"message", "no"}}), false},
        TokenFailure{"withoutTokens", Json(200, Value{{"status", true}}), false},
        // A refused answer is traced, but never the tokens it may carry.
        TokenFailure{"statusNotAFlag",
                     Json(200, Value{{"status", "true"},
                                     {"access_token", "acc-bad"},
                                     {"refresh_token", "ref-bad"}}),
                     false},
        TokenFailure{"noConnection", HttpResponse::NoConnection("refused"), false},
        TokenFailure{"noAnswer", std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The server save is merged record by record into zurireza/user. Existing names are updated, new
// ones are added, local records the save does not mention stay, and entries without a text name or
// a usable value are passed over.
TEST_F(NetSessionTest, ServerSaveMergesOnlyNamedRecordsWithAValue) {
  CreateHub();
  p.store.Insert("zurireza/user", Value{{"name", "user_name"}, {"value", "old"}});
  p.store.Insert("zurireza/user", Value{{"name", "keep"}, {"value", 1}});
  StartAndLoad();
  // Counted after loading, so records the hub creates for itself during the start are already
  // included and do not upset the sum below.
  const size_t before = p.store.FindAll("zurireza/user").size();
  Answer(kLoginUrl, 200, TokenBody("acc-1", "ref-1"));
  // Five entries, two of them usable: "user_name" replaces the old value and brings its extra
  // field along, and "added" is new. "skipped" has no value, a value of false counts as none, and
  // 5 is not a text name.
  const Value save = Value::array({
      Value{{"name", "user_name"}, {"value", "new"}, {"extra", 2}},
      Value{{"name", "skipped"}},
      Value{{"name", "off"}, {"value", false}},
      Value{{"name", 5}, {"value", "not a text name"}},
      Value{{"name", "added"}, {"value", true}},
  });
  Answer(kSaveUrl, 200, SaveBody(save));
  EXPECT_EQ(p.store.Find("zurireza/user", "name", "user_name"),
            (Value{{"name", "user_name"}, {"value", "new"}, {"extra", 2}}));
  EXPECT_EQ(p.store.Find("zurireza/user", "name", "keep")["value"], 1);
  EXPECT_EQ(p.store.Find("zurireza/user", "name", "added")["value"], true);
  EXPECT_EQ(p.store.FindAll("zurireza/user").size(), before + 1);  // "added" only
  ASSERT_FALSE(OnlineMessages().empty());
  EXPECT_EQ(OnlineMessages().back()["online"], true);
}

// Save answers that arrive with status 200 but cannot be used. They must leave both store
// collections as they were.
class NetBadSaveTest : public NetTest, public ::testing::WithParamInterface<Value> {};

TEST_P(NetBadSaveTest, ChangesNothing) {
  StartAndLoad();
  // The snapshots are taken before the token answer, so the test also requires that a guest's
  // token answer changes neither collection.
  const Value local = p.store.FindAll("zurireza/local");
  const Value user = p.store.FindAll("zurireza/user");
  Answer(kLoginUrl, 200, TokenBody("acc-1", "ref-1"));
  Answer(kSaveUrl, 200, GetParam());
  EXPECT_EQ(p.store.FindAll("zurireza/local"), local);
  EXPECT_EQ(p.store.FindAll("zurireza/user"), user);
  // An unusable save is ignored rather than held as a server error, unlike the bare number in the
  // next test.
  EXPECT_TRUE(Net().ServerError().is_null());
}

// In order: a collection other than the user's, which would otherwise overwrite the account
// record; data that is not JSON; data that is JSON but an object where a list is needed; and no
// save at all.
INSTANTIATE_TEST_SUITE_P(
    Table, NetBadSaveTest,
    ::testing::Values(
        SaveBody(Value::array({Value{{"name", "account"}, {"value", "x"}}}), "zurireza/local"),
        Value{{"status", true},
              {"save", {{"collection_name", "zurireza/user"}, {"data", "{oops"}}}},
        Value{{"status", true}, {"save", {{"collection_name", "zurireza/user"}, {"data", "{}"}}}},
        Value{{"status", true}}));

// A bare number where the save object belongs is taken as an error code and kept.
TEST_F(NetSessionTest, ServerErrorCodeInPlaceOfTheSaveIsHeld) {
  StartAndLoad();
  Answer(kLoginUrl, 200, TokenBody("acc-1", "ref-1"));
  Answer(kSaveUrl, 200, Value(12));
  EXPECT_EQ(Net().ServerError(), 12);
  // Passing another error does not replace the held one: the call returns what is already there,
  // so the first cause survives later ones.
  EXPECT_EQ(Net().ServerError("Empty Games List"), 12);
}

// While offline the upload is dropped, not queued, and its continuation does not run, so a caller
// must not count on being called back.
TEST_F(NetSessionTest, UploadWhileOfflineSendsNothing) {
  StartLoggedIn();
  p.store.Insert("zurireza/user", Value{{"name", "user_name"}, {"value", "kim"}});
  Net().GoOffline();
  bool after = false;
  Net().ServerSaveCollection("zurireza/user", [&after] { after = true; });
  EXPECT_EQ(p.http.CountUrl(kApi + "api/saves/put"), 0u);
  EXPECT_FALSE(after);
}

// The upload carries the whole collection, and the continuation runs once the server has accepted
// it.
TEST_F(NetSessionTest, UploadSendsTheCollectionAsJsonText) {
  StartLoggedIn();
  p.store.Insert("zurireza/user", Value{{"name", "user_name"}, {"value", "kim"}});
  bool after = false;
  Net().ServerSaveCollection("zurireza/user", [&after] { after = true; });
  const auto* put = LastTo(kApi + "api/saves/put");
  ASSERT_TRUE(put);
  // The collection is a JSON text inside the JSON body, not a nested list, so it has to be read as
  // a string and parsed a second time.
  const auto list =
      platform::ParseJson(put->json["collections"]["zurireza/user"].get<std::string>());
  ASSERT_TRUE(list && list->is_array());
  EXPECT_EQ(*list, p.store.FindAll("zurireza/user"));
  Answer(kApi + "api/saves/put", 200, Value{{"status", true}});
  EXPECT_TRUE(after);
}

// Two losses count 1 and 2, the next good answer goes online and resets the count to 0, and a
// further good answer sends nothing. Once a server error is held, good answers no longer bring the
// hub online.
TEST_F(NetSessionTest, HeartbeatCountsLossesAndServerErrorIsSticky) {
  StartLoggedIn();
  // Drops the messages of the login, so that the exact list below starts with the first loss.
  bus.Clear();
  Net().GoOffline();
  Net().GoOffline();
  Calls calls;
  Net().Request("games", nullptr, calls.Callback());
  Answer(kApi + "api/games", 200, Value{{"status", true}});
  Net().Request("games", nullptr, calls.Callback());
  Answer(kApi + "api/games", 200, Value{{"status", true}});  // already online: no message
  EXPECT_EQ(OnlineMessages(), (std::vector<Value>{Value{{"online", false}, {"lost_count", 1}},
                                                  Value{{"online", false}, {"lost_count", 2}},
                                                  Value{{"online", true}, {"lost_count", 0}}}));
  EXPECT_EQ(Net().ServerError(503), 503);
  EXPECT_EQ(Net().ServerError("Empty Games List"), 503);
  Net().GoOffline();
  Net().Request("games", nullptr, calls.Callback());
  Answer(kApi + "api/games", 200, Value{{"status", true}});
  // The count is 1 because the earlier return reset it. This loss is still the latest message
  // although a 200 came after it, which shows that the held 503 blocks the return.
  EXPECT_EQ(OnlineMessages().back(), (Value{{"online", false}, {"lost_count", 1}}));
  // The third answer still reached its callback: the held error affects the online state, not the
  // delivery of answers.
  EXPECT_EQ(calls.size(), 3u);
}

// A broken endpoint flips the hub offline right after every return: the returns are spaced
// out by a growing wait, and a minute online in one piece starts the count afresh.
TEST_F(NetSessionTest, ReturnsOnlineAfterLossesWaitLongerAndLonger) {
  StartLoggedIn();
  p.te.Advance(5);  // the loader has handed over to the games list
  ASSERT_EQ(Root().SceneGetCurrent(), "v_gameslist");
  Calls calls;
  // One round of the broken endpoint: a loss, then a good answer that would normally turn the hub
  // online at once.
  auto lossThenAnswer = [&] {
    Net().GoOffline();
    Net().Request("x", nullptr, calls.Callback());
    Answer(kApi + "api/x", 200, Value{{"status", true}});
  };
  // The first return is immediate, then the wait doubles from 1 to 16 seconds and stops at 30
  // instead of reaching 32. In the round of 4, for example, the hub is still offline after 3.9
  // seconds and online after 4.1. It stays online for a fraction of a second per round, far from
  // the minute that would reset the count.
  for (double wait : {0.0, 1.0, 2.0, 4.0, 8.0, 16.0, 30.0, 30.0}) {
    SCOPED_TRACE(wait);
    lossThenAnswer();
    if (wait > 0) {
      EXPECT_EQ(Net().OnlineState(), false);
      p.te.Advance(wait - 0.1);
      EXPECT_EQ(Net().OnlineState(), false) << "back online too early";
      p.te.Advance(0.2);
    }
    EXPECT_EQ(Net().OnlineState(), true);
    EXPECT_EQ(OnlineMessages().back(), (Value{{"online", true}, {"lost_count", 0}}));
  }
  EXPECT_EQ(calls.size(), 8u) << "the answers reach their callbacks at once";

  // A loss during the wait puts the return off until the next answer.
  lossThenAnswer();
  Net().GoOffline();
  // 31 seconds is longer than the longest wait, so a return still scheduled by the earlier answer
  // would have shown by now.
  p.te.Advance(31);
  EXPECT_EQ(Net().OnlineState(), false);

  // The player's own reconnection does not wait.
  lossThenAnswer();
  ASSERT_EQ(Net().OnlineState(), false);
  // The reconnection runs its own chain of probe, token and version, and the hub is online at its
  // end without any time having passed.
  Net().ReConnect();
  Answer(kApi, 200, Value());
  Answer(kLoginUrl, 200, TokenBody("acc-2", "ref-2"));
  Answer(kVersionUrl, 200, Value{{"status", true}, {"min_version", "1.0.0.0"}});
  EXPECT_EQ(Net().OnlineState(), true);

  // A minute online in one piece: the next return is at once again.
  lossThenAnswer();
  // Outlasts the longest wait of 30 seconds first, so that the full 60 seconds that follow are
  // spent online.
  p.te.Advance(30.1);
  ASSERT_EQ(Net().OnlineState(), true);
  p.te.Advance(60);
  lossThenAnswer();
  EXPECT_EQ(Net().OnlineState(), true);
}

// A lost connection shows up in IsOnline at once, without waiting for a request to fail. Asking is
// a pure query: the number of online messages stays the same.
TEST_F(NetSessionTest, IsOnlineAsksTheProbeFirst) {
  StartLoggedIn();
  const size_t messages = OnlineMessages().size();
  EXPECT_EQ(Net().IsOnline(), true);
  p.bridge.SetConnectivity(0);
  EXPECT_EQ(Net().IsOnline(), false);
  EXPECT_EQ(OnlineMessages().size(), messages);
}

TEST_F(NetSessionTest, GoingOnlineLogsTheAccountKind) {
  StartAndLoad();
  // The record becomes a user's after the guest login has gone out, so the logged kind must come
  // from the record as it stands when the hub goes online, not from the kind of login that was
  // sent.
  SetAccountData(Value{{"usertype", "user"}});
  Answer(kLoginUrl, 200, TokenBody("acc-1", "ref-1"));
  Answer(kSaveUrl, 200, SaveBody(Value::array()));
  const auto logs = p.bridge.Args("LogAnalytics");
  // The whole session so far logs one entry, sent when the save answer turns the hub online.
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0],
            (Value{{"key", "TGAccStatus"}, {"fields", {{"acc_type", "tg_user"}}}, {"flag", true}}));
}

// The server clock has no value until a time answer arrives, then runs on locally from that
// answer.
TEST_F(NetSessionTest, ServerClockFollowsTheTimeAnswer) {
  StartAndLoad();
  EXPECT_FALSE(Net().GetCurrentServerTime());
  Answer(kLoginUrl, 200, TokenBody("acc-1", "ref-1"));
  Answer(kSaveUrl, 200, SaveBody(Value::array()));
  const auto* time = LastTo(kTimeUrl);
  ASSERT_TRUE(time);
  EXPECT_EQ(time->request.method, "POST");
  Answer(kTimeUrl, 200, Value{{"status", true}, {"time", 1700000000}});
  // The clock gives whole seconds and drops the fraction: 90.6 seconds after 1700000000 reads
  // 1700000090, not 1700000091.
  p.te.FastForward(90.6);
  EXPECT_EQ(Net().GetCurrentServerTime(), 1700000090);
  // A resume asks again; an answer without a time keeps the clock running.
  p.bridge.EmitApplicationResumed();
  Answer(kTimeUrl, 200, Value{{"status", true}});
  EXPECT_EQ(Net().GetCurrentServerTime(), 1700000090);
}

// A time the clock cannot use is ignored and the running clock goes on, as if that answer had
// never come.
TEST_F(NetSessionTest, ServerClockKeepsRunningOnTimesItCannotHold) {
  StartLoggedIn();  // the clock reads 1700000000
  // An integer so near the 64-bit limit that ten more seconds exhaust it, a huge floating-point
  // number, a negative time, a time sent as text, and one with a fraction.
  const std::vector<Value> badTimes = {Value(std::numeric_limits<int64_t>::max() - 10),
                                       Value(9.2e18), Value(-5), Value("1700000500"),
                                       Value(1700000000.5)};
  // The expectation grows by 10 per round and is never reset, ending at 1700000050, so a bad time
  // taken over in one round would also spoil the rounds after it.
  int64_t expected = 1700000000;
  for (const Value& time : badTimes) {
    p.bridge.EmitApplicationResumed();
    Answer(kTimeUrl, 200, Value{{"status", true}, {"time", time}});
    p.te.FastForward(10);
    expected += 10;
    EXPECT_EQ(Net().GetCurrentServerTime(), expected) << time.dump();
  }
}

// A minimum version sent by the server against the version of the running app, on one platform,
// and whether an update must be demanded.
struct VersionCase {
  const char* name;
  const char* platform;
  const char* minVersion;
  const char* current;
  bool updateRequired;
};

class NetVersionTest : public NetTest, public ::testing::WithParamInterface<VersionCase> {
 protected:
  // The platform facts go to the base class on construction. GetParam may be used here because the
  // test framework sets the parameter before it creates the fixture.
  NetVersionTest() : NetTest(FactsFor(GetParam().platform)) {}
};

// A required update is announced and keeps the waiting request back; otherwise the version answer
// releases it. The request to "games" serves as the probe for that.
TEST_P(NetVersionTest, UpdateRequiredOnlyWhenTheMinimumIsGreater) {
  const VersionCase& c = GetParam();
  p.config.Set("version.currentVersion", c.current);
  StartAndLoad();
  Calls calls;
  Net().Request("games", nullptr, calls.Callback(), this);  // held until the token
  Answer(kLoginUrl, 200, TokenBody("acc-1", "ref-1"));
  Answer(kVersionUrl, 200, Value{{"status", true}, {"min_version", c.minVersion}});
  EXPECT_EQ(bus.Sent(hub::m_net::Event_View_Version_Updated), c.updateRequired);
  EXPECT_EQ(p.http.CountUrl(kApi + "api/games"), c.updateRequired ? 0u : 1u);
  // The save request is left unanswered, so it is the version answer that turns the hub online
  // here.
  EXPECT_EQ(OnlineMessages().back()["online"], true);  // online whatever the version
}

INSTANTIATE_TEST_SUITE_P(
    Table, NetVersionTest,
    ::testing::Values(VersionCase{"equal", "ios", "1.2.3.4", "1.2.3.4", false},
                      VersionCase{"numericBuild", "ios", "1.0.0.10", "1.0.0.9", true},
                      VersionCase{"olderMinimum", "android", "1.0.0.9", "1.0.0.10", false},
                      VersionCase{"major", "android", "2.0.0.0", "1.9.9.9", true},
                      VersionCase{"unparsable", "ios", "latest", "1.0.0.0", false},
                      VersionCase{"threeParts", "ios", "2.0.0", "1.0.0.0", false},
                      VersionCase{"pcNever", "pc", "9.0.0.0", "1.0.0.0", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetSessionTest, ConnectCountsAsTheSecondLossBeforeItProbes) {
  StartLoggedIn();
  ASSERT_EQ(Net().LostCount(), 0);
  bus.Clear();
  const size_t from = p.http.Requests().size();
  Net().Connect();
  // The count jumps from 0 to 2 without a message, since the outcome of the probe is not known
  // yet.
  EXPECT_EQ(Net().LostCount(), 2);
  EXPECT_EQ(UrlsFrom(from), std::vector<std::string>{kApi});  // the probe
  EXPECT_TRUE(OnlineMessages().empty());

  // Without a connection the offline message follows at once and counts on from 2.
  p.bridge.SetConnectivity(0);
  Net().Connect();
  // Connect sets the count to 2 rather than adding to it, so the loss that follows makes 3 even
  // though the count was already 2 before this call.
  EXPECT_EQ(OnlineMessages(), (std::vector<Value>{{{"online", false}, {"lost_count", 3}}}));
}

// On a first login a failed version answer reports a loss and then a return. The save stays
// unanswered, so both messages come from the version answer, and the order decides that listeners
// end up online.
TEST_F(NetSessionTest, RefusedVersionGoesOfflineThenOnline) {
  StartAndLoad();
  Answer(kLoginUrl, 200, TokenBody("acc-1", "ref-1"));
  Answer(kVersionUrl, 500, Value());
  ASSERT_EQ(OnlineMessages().size(), 2u);
  EXPECT_EQ(OnlineMessages()[0]["online"], false);
  EXPECT_EQ(OnlineMessages()[1]["online"], true);
}

// Account deletion takes two requests: the first fetches a guid, the second sends it back to
// confirm. The caller sees the second answer as it is, even a refusal.
TEST_F(NetSessionTest, DeletionChainSendsTheGuidAndHandsOnTheSecondAnswer) {
  StartLoggedIn();
  std::vector<Value> results;
  Net().RequestUserdeleteChain([&results](const Value& data) { results.push_back(data); });
  const auto* first = LastTo(kAuth + "api/get/delete");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->request.method, "POST");
  Answer(kAuth + "api/get/delete", 200, Value{{"status", true}, {"guid", "g-1"}});
  const auto* second = LastTo(kAuth + "api/delete");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->json, (Value{{"guid", "g-1"}}));
  Answer(kAuth + "api/delete", 200, Value{{"status", false}, {"message", "no"}});
  EXPECT_EQ(results, (std::vector<Value>{Value{{"status", false}, {"message", "no"}}}));

  Net().RequestUserdeleteChain([&results](const Value& data) { results.push_back(data); });
  // A refused first step ends the chain in silence: no second request goes out, so the count stays
  // at 1 from the run above, and the callback is not called.
  Answer(kAuth + "api/get/delete", 200, Value{{"status", false}});
  EXPECT_EQ(p.http.CountUrl(kAuth + "api/delete"), 1u);
  EXPECT_EQ(results.size(), 1u);
}

// Sign-in answers as the caller sees them: a gateway failure first, then a success on the same
// client. The callback's message is "registration" even when the endpoint is "login".
TEST_F(NetSessionTest, LoginAnswerTable) {
  StartLoggedIn();
  std::vector<Value> responses;
  auto cb = [&responses](const std::string& message, const Value& response) {
    EXPECT_EQ(message, "registration");
    responses.push_back(response);
  };
  Value form{{"endpoint", "login"}, {"loginOrEmail", "kim@x.org"}, {"password", "secret-pw"}};
  Net().RequestUserLogin(form, cb);
  const auto* sent = LastTo(kAuth + "api/login");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->json, (Value{{"loginOrEmail", "kim@x.org"},
                               {"password", "secret-pw"},
                               {"deviceId", p.device.Id()}}));
  // The caller's record loses the endpoint; the device id goes only to the server.
  EXPECT_EQ(form, (Value{{"loginOrEmail", "kim@x.org"}, {"password", "secret-pw"}}));
  // Put back because the first call removed it, and the second call needs it to choose its
  // address.
  form["endpoint"] = "login";
  // The body claims success, but with a 504 it does not count: the caller gets a false status with
  // the HTTP reason text as message.
  Answer(kAuth + "api/login",
         HttpResponse::FromServer(504, "Gateway Time-out", R"({"status":true})"));
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0]["data"], (Value{{"status", false}, {"message", "Gateway Time-out"}}));

  Net().RequestUserLogin(form, cb);
  Answer(kAuth + "api/login", 200, TokenBody("acc-u", "ref-u", 9));
  ASSERT_EQ(responses.size(), 2u);
  EXPECT_EQ(responses[1]["data"]["status"], true);
  // The tokens are taken out before the data is handed on, so the caller learns of the success but
  // not the secrets.
  EXPECT_FALSE(responses[1]["data"].contains("access_token"));
  EXPECT_EQ(p.store.Find("zurireza/local", "name", "account")["data"]["usertype"], "user");
  EXPECT_EQ(p.secrets.Get(hub::m_net::kSecretAccessToken), "acc-u");
  const size_t before = OnlineMessages().size();
  Answer(kSaveUrl, 200, SaveBody(Value::array()));
  // The hub was online already, a state in which another good answer normally sends nothing. After
  // a sign-in the save answer announces it once more.
  ASSERT_EQ(OnlineMessages().size(), before + 1);  // sent again by force
  EXPECT_FALSE(trace.Contains("secret-pw"));
}

TEST(NetHostsTest, CredentialsGoOnlyToHttpsOrLoopback) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://auth.example.org/", true},
      {"http://127.0.0.1:8080/auth/", true},
      {"http://localhost/", true},
      {"http://[::1]:99/", true},
      {"http://127.1.2.3/", true},
      {"http://auth.example.org/", false},
      {"http://127.0.0.1.evil.org/", false},
      {"http://user@127.0.0.1/", false},
      {"http://10.0.0.1/", false},
      {"ftp://127.0.0.1/", false},
      {"", false},
      {"https://", false},
  };
  for (const auto& [prefix, allowed] : cases) {
    EXPECT_EQ(hub::m_net::IsCredentialHostAllowed(prefix), allowed) << prefix;
  }
}

// With a plain http authentication host the client sends no request whatever, logs an error and
// reports itself offline.
TEST_F(NetSessionTest, PlainHttpAuthHostSendsNoCredentials) {
  p.config.Set("mobile_hub.auth_host", "http://auth.example.org/");
  StartAndLoad();
  EXPECT_EQ(p.http.Requests().size(), 0u);
  EXPECT_TRUE(trace.Contains("[ERROR]"));
  EXPECT_EQ(Net().OnlineState(), false);
}

}  // namespace
}  // namespace nettest

namespace nettest {
namespace {

// A sign-in answer without tokens changes nothing: the token request of a re-authorisation
// under way still ends it.
TEST_F(NetTest, SignInAnswerWithoutTokensLeavesTheTokenRequestRunning) {
  StartLoggedIn("acc-guest");
  Calls calls;
  Net().Request("a", nullptr, calls.Callback());
  // The 401 holds "a" and starts a token request, which is still open when the sign-in below is
  // made.
  Answer(kApi + "api/a", 401, Value());
  std::vector<Value> responses;
  Net().RequestUserLogin(
      Value{{"endpoint", "registration"}, {"email", "e@x.org"}},
      [&responses](const std::string&, const Value& r) { responses.push_back(r); });
  Answer(kAuth + "api/registration", 200, Value{{"status", true}});
  ASSERT_EQ(responses.size(), 1u);
  // The server said true, but without tokens there is no session, so the caller is told false.
  EXPECT_EQ(responses[0]["data"]["status"], false);
  Answer(kLoginUrl, 200, TokenBody("acc-2", "ref-2"));
  Answer(kVersionUrl, 200, Value{{"status", true}, {"min_version", "1.0.0.0"}});
  const auto* replayed = LastTo(kApi + "api/a");
  ASSERT_TRUE(replayed);
  // If no replay had happened, LastTo would return the first request with the bearer acc-guest, so
  // the new token is the proof that "a" was sent again.
  EXPECT_EQ(*replayed->request.Header("Authorization"), "Bearer acc-2");
}

// Requests held for want of a token go out once a sign-in brings one.
TEST_F(NetTest, SignInAfterAFailedGuestLoginSendsTheHeldRequests) {
  StartAndLoad();
  Calls calls;
  // No token has arrived yet, so this request is held, and the failed guest login on the next line
  // leaves it waiting.
  Net().Request("games", nullptr, calls.Callback(), this);
  Answer(kLoginUrl, HttpResponse::NoConnection("refused"));
  Net().RequestUserLogin(Value{{"endpoint", "registration"}, {"email", "e@x.org"}},
                         [](const std::string&, const Value&) {});
  Answer(kAuth + "api/registration", 200, TokenBody("acc-user", "ref-user"));
  EXPECT_EQ(p.http.CountUrl(kApi + "api/games"), 0u);  // after the version check
  Answer(kVersionUrl, 200, Value{{"status", true}, {"min_version", "1.0.0.0"}});
  const auto* sent = LastTo(kApi + "api/games");
  ASSERT_TRUE(sent);
  EXPECT_EQ(*sent->request.Header("Authorization"), "Bearer acc-user");
  Answer(kApi + "api/games", 200, Value{{"status", true}});
  EXPECT_EQ(calls.size(), 1u);
}

// A sign-in that succeeds during a token request takes its place. Otherwise a late guest answer
// would overwrite the player's tokens and put the session back to a guest.
TEST_F(NetTest, SignInWhileATokenRequestIsInFlightKeepsTheNewPlayersTokens) {
  StartLoggedIn("acc-guest");
  Calls calls;
  Net().Request("a", nullptr, calls.Callback());
  Answer(kApi + "api/a", 401, Value());  // a guest login goes out again
  // One login from the start and one caused by the 401.
  ASSERT_EQ(p.http.CountUrl(kLoginUrl), 2u);
  Net().RequestUserLogin(Value{{"endpoint", "registration"}, {"email", "e@x.org"}},
                         [](const std::string&, const Value&) {});
  // Answer the registration (the newest request to the same address) first.
  const auto* registration = p.http.Last();
  ASSERT_TRUE(p.http.Respond(registration->id, Json(200, TokenBody("acc-user", "ref-user"))));
  p.te.Tick(0);
  // False means no login request is open any more: the successful sign-in has withdrawn it, so the
  // late tokens have no way in.
  EXPECT_FALSE(p.http.RespondTo(kLoginUrl, Json(200, TokenBody("acc-late", "ref-late"))));
  EXPECT_EQ(p.secrets.Get(hub::m_net::kSecretAccessToken), "acc-user");
  // The held request goes out with the new player's token once the version is checked.
  Answer(kVersionUrl, 200, Value{{"status", true}, {"min_version", "1.0.0.0"}});
  const auto* replayed = LastTo(kApi + "api/a");
  ASSERT_TRUE(replayed);
  EXPECT_EQ(*replayed->request.Header("Authorization"), "Bearer acc-user");
}

}  // namespace
}  // namespace nettest
