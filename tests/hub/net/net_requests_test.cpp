// The server client's requests and answers: one request per address, the answer table of the
// API, authentication and content hosts, the hold and replay after a 401.
#include <gtest/gtest.h>

#include <algorithm>

#include "hub/net/net_fixture.h"

namespace nettest {
namespace {

using headless::ScriptedHttp;

class NetRequestTest : public NetTest {};

TEST_F(NetRequestTest, OneRequestPerAddressUntilItsAnswerIsTaken) {
  StartLoggedIn();
  // The API host and the content host keep one request per address alike.
  struct Host {
    const char* name;
    std::string prefix;
    std::function<void(const std::string& uri, hub::m_net::NetCallback)> ask;
  };
  const std::vector<Host> hosts = {
      {"API", kApi + "api/",
       [this](const std::string& uri, hub::m_net::NetCallback cb) {
         Net().Request(uri, nullptr, std::move(cb));
       }},
      {"content", kCdn,
       [this](const std::string& uri, hub::m_net::NetCallback cb) {
         Net().RequestCDN(uri, std::move(cb));
       }},
  };
  for (const Host& host : hosts) {
    SCOPED_TRACE(host.name);
    const int base = Net().GetSheduledRequestsCount();  // the catalogue models' own requests
    Calls first, second, other;
    host.ask("games?lang=EN", first.Callback());
    host.ask("games?lang=EN", second.Callback());
    host.ask("games?lang=DE", other.Callback());
    EXPECT_EQ(p.http.CountUrl(host.prefix + "games?lang=EN"), 1u);
    EXPECT_EQ(p.http.CountUrl(host.prefix + "games?lang=DE"), 1u);
    EXPECT_EQ(trace.CountContaining(
                  "[WARNING] request for uri games?lang=EN already processing, ignoring request"),
              1u);
    EXPECT_EQ(Net().GetSheduledRequestsCount(), base + 2);

    Answer(host.prefix + "games?lang=EN", 200, Value{{"status", true}, {"n", 1}});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.results[0],
              (Value{{"uri", "games?lang=EN"}, {"data", {{"status", true}, {"n", 1}}}}));
    EXPECT_EQ(second.size(), 0u);

    host.ask("games?lang=EN", second.Callback());
    EXPECT_EQ(p.http.CountUrl(host.prefix + "games?lang=EN"), 2u);
    Answer(host.prefix + "games?lang=EN", 200, Value{{"status", true}});
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(second.size(), 1u);
    Answer(host.prefix + "games?lang=DE", 200, Value{{"status", true}});
    EXPECT_EQ(other.size(), 1u);
    trace.Clear();
  }
}

TEST_F(NetRequestTest, RequestsCarryTheBearerAndPostTheirFields) {
  StartLoggedIn("acc-9");
  Calls calls;
  Net().Request("likeTheGame/3", Value::object(), calls.Callback());
  // Not "user", which the account model asks for on going online.
  Net().AuthRequest("reset/password", nullptr, calls.Callback());
  const auto* post = LastTo(kApi + "api/likeTheGame/3");
  const auto* get = LastTo(kAuth + "api/reset/password");
  ASSERT_TRUE(post && get);
  EXPECT_EQ(post->request.method, "POST");
  EXPECT_EQ(post->json, Value::object());
  EXPECT_EQ(get->request.method, "GET");
  for (const auto* r : {post, get}) {
    ASSERT_NE(r->request.Header("Authorization"), nullptr);
    EXPECT_EQ(*r->request.Header("Authorization"), "Bearer acc-9");
  }
  Net().RequestCDN("games/3/manifest.json", calls.Callback());
  const auto* cdn = LastTo(kCdn + "games/3/manifest.json");
  ASSERT_TRUE(cdn);
  EXPECT_EQ(cdn->request.Header("Authorization"), nullptr);
}

TEST_F(NetRequestTest, WrongUriOrCallbackIsRefusedAtOnce) {
  StartLoggedIn();
  const int base = Net().GetSheduledRequestsCount();
  const size_t before = p.http.Requests().size();
  Calls calls;
  Net().Request(Value(42), nullptr, calls.Callback());
  ASSERT_EQ(calls.size(), 1u);  // before Request returned
  EXPECT_EQ(calls.results[0], (Value{{"error", "Invalid URI"}}));
  EXPECT_TRUE(trace.Contains("[ERROR] incorrect request"));
  Net().Request("games", nullptr, {});
  EXPECT_TRUE(trace.Contains("[ERROR] incorrect request callback for uri games"));
  Net().RequestCDN(Value::array(), calls.Callback());
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(p.http.Requests().size(), before);
  EXPECT_EQ(Net().GetSheduledRequestsCount(), base);
}

// The answer table of the API and authentication hosts. Each case starts online, then goes
// offline once so that a following online message can be seen.
struct StatusCase {
  const char* name;
  std::optional<int> status;  // nothing: no answer at all
  Value body;
  bool callback;
  Value data;        // what the callback's data must be
  bool endsOnline;   // the last online message says online
  bool serverError;  // 503 held
};

class NetStatusTest : public NetTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(NetStatusTest, ApiAnswer) {
  const StatusCase& c = GetParam();
  StartLoggedIn();
  Net().GoOffline();
  Calls calls;
  Net().Request("games", nullptr, calls.Callback());
  if (c.status) {
    Answer(kApi + "api/games",
           *c.status == -100 ? HttpResponse::NoConnection("refused") : Json(*c.status, c.body));
  } else {
    Answer(kApi + "api/games", std::nullopt);
  }
  EXPECT_EQ(calls.size(), c.callback ? 1u : 0u);
  if (c.callback && calls.size() == 1) {
    EXPECT_EQ(calls.results[0]["data"], c.data);
  }
  ASSERT_FALSE(OnlineMessages().empty());
  EXPECT_EQ(OnlineMessages().back()["online"], c.endsOnline);
  EXPECT_EQ(Net().ServerError().is_null(), !c.serverError);
  // The address is free again in every case.
  Net().Request("games", nullptr, calls.Callback());
  EXPECT_EQ(p.http.CountUrl(kApi + "api/games"), 2u);
  if (c.serverError) {
    // Nothing turns the hub online again.
    Answer(kApi + "api/games", 200, Value{{"status", true}});
    EXPECT_EQ(OnlineMessages().back()["online"], false);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NetStatusTest,
    ::testing::Values(StatusCase{"ok",
                                 200,
                                 {{"status", true}, {"x", 1}},
                                 true,
                                 {{"status", true}, {"x", 1}},
                                 true,
                                 false},
                      StatusCase{"notFound",
                                 404,
                                 {{"status", false}, {"message", "m"}},
                                 true,
                                 {{"status", false}, {"message", "m"}},
                                 true,
                                 false},
                      StatusCase{"forbidden", 403, Value(17), true, Value(17), true, false},
                      StatusCase{"serverFault",
                                 500,
                                 {{"status", true}, {"x", 1}},
                                 true,
                                 {{"status", false}},
                                 true,
                                 false},
                      StatusCase{"gateway", 502, Value(), true, {{"status", false}}, true, false},
                      StatusCase{"unavailable", 503, Value(), false, Value(), false, true},
                      StatusCase{"noConnection", -100, Value(), false, Value(), false, false},
                      StatusCase{"noAnswer", std::nullopt, Value(), false, Value(), false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct CdnCase {
  const char* name;
  int status;
  std::string body;
  bool error;
};

class NetCdnTest : public NetTest, public ::testing::WithParamInterface<CdnCase> {};

TEST_P(NetCdnTest, ContentAnswerNeverTurnsTheHubOffline) {
  const CdnCase& c = GetParam();
  StartLoggedIn();
  const size_t messages = OnlineMessages().size();
  Calls calls;
  Net().RequestCDN("games/1/manifest.json", calls.Callback());
  Answer(kCdn + "games/1/manifest.json", c.status == -100
                                             ? HttpResponse::NoConnection("refused")
                                             : HttpResponse::FromServer(c.status, "", c.body));
  ASSERT_EQ(calls.size(), 1u);
  const Value want = c.error
                         ? Value{{"uri", "games/1/manifest.json"}, {"error", true}}
                         : Value{{"uri", "games/1/manifest.json"}, {"data", Value::parse(c.body)}};
  EXPECT_EQ(calls.results[0], want);
  EXPECT_EQ(OnlineMessages().size(), messages);
}

INSTANTIATE_TEST_SUITE_P(Table, NetCdnTest,
                         ::testing::Values(CdnCase{"ok", 200, R"({"ID":1})", false},
                                           CdnCase{"notFound", 404, R"({"ID":1})", true},
                                           CdnCase{"emptyBody", 200, "", true},
                                           CdnCase{"noConnection", -100, "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

class NetInGameTest : public NetTest {
 protected:
  NetInGameTest() : NetTest(FactsFor("ios")) {}
};

TEST_F(NetInGameTest, AnswersWhileAGameRunsAreDroppedAndTheAddressFreed) {
  StartLoggedIn();
  const int base = Net().GetSheduledRequestsCount();
  Calls games, user;
  Net().Request("games", nullptr, games.Callback());
  Net().AuthRequest("user/save", Value{{"gender", "other"}}, user.Callback());
  p.facts.orientation = "landscape";
  const size_t messages = OnlineMessages().size();
  Answer(kApi + "api/games", 200, Value{{"status", true}});
  Answer(kAuth + "api/user/save", 200, Value{{"status", true}});
  EXPECT_EQ(games.size(), 0u);
  EXPECT_EQ(user.size(), 1u);  // the account model's profile reaches it in a game too
  EXPECT_EQ(OnlineMessages().size(), messages);
  EXPECT_EQ(Net().GetSheduledRequestsCount(), base);
  p.facts.orientation = "portrait";
  Net().Request("games", nullptr, games.Callback());
  Answer(kApi + "api/games", 200, Value{{"status", true}});
  EXPECT_EQ(games.size(), 1u);
}

TEST_F(NetRequestTest, RequestsBeforeTheFirstTokenWaitForItAndCountAsPending) {
  StartAndLoad();
  Calls calls;
  Net().Request("games", nullptr, calls.Callback(), this);
  Net().Request("games", nullptr, calls.Callback(), this);  // the same request: once
  EXPECT_EQ(p.http.CountUrl(kApi + "api/games"), 0u);
  EXPECT_EQ(Net().GetSheduledRequestsCount(), 1);
  Answer(kLoginUrl, 200, TokenBody("acc-1", "ref-1"));
  Answer(kVersionUrl, 200, Value{{"status", true}, {"min_version", "1.0.0.0"}});
  ASSERT_EQ(p.http.CountUrl(kApi + "api/games"), 1u);
  EXPECT_EQ(*LastTo(kApi + "api/games")->request.Header("Authorization"), "Bearer acc-1");
  Answer(kApi + "api/games", 200, Value{{"status", true}});
  EXPECT_EQ(calls.size(), 1u);
}

// After a 401 every new request is held; the new token and a version answer that requires no
// update replay them one at a time, first in first out, with the new token. An answer the
// server gave meanwhile is delivered, not sent again.
TEST_F(NetRequestTest, HoldAndReplayAfterUnauthorised) {
  StartLoggedIn("acc-1");
  const int base = Net().GetSheduledRequestsCount();
  std::vector<std::string> order;
  auto record = [&order](const std::string& name) {
    return [&order, name](const Value& result) {
      order.push_back(name + ":" + platform::DumpJson(result["data"]));
    };
  };
  Net().Request("a", nullptr, record("a"));
  Net().Request("b", nullptr, record("b"));
  Net().Request("f", nullptr, record("f"));
  // The pending requests of this test (the other models' own requests stay unanswered).
  const std::vector<std::string> mine = {kApi + "api/a", kApi + "api/b", kApi + "api/c",
                                         kApi + "api/d", kApi + "api/f", kSaveUrl,
                                         kVersionUrl};
  auto heldPending = [this, &mine] {
    std::vector<const ScriptedHttp::Recorded*> held;
    for (const auto* r : p.http.Pending()) {
      if (std::find(mine.begin(), mine.end(), r->request.url) != mine.end()) held.push_back(r);
    }
    return held;
  };
  const size_t logins = p.http.CountUrl(kLoginUrl);
  Answer(kApi + "api/a", 401, Value{{"status", false}});
  EXPECT_EQ(p.http.CountUrl(kLoginUrl), logins + 1);  // a new token is asked for

  const int tag = 0;
  Net().Request("c", Value{{"k", 1}}, record("c"), &tag);
  Net().Request("c", Value{{"k", 1}}, record("c-again"), &tag);  // identical: held once
  Net().Request("d", nullptr, record("d"));
  // Taken by the server meanwhile: delivered at once, never sent again.
  Answer(kApi + "api/b", 200, Value{{"status", true}, {"r", "b"}});
  EXPECT_EQ(order, (std::vector<std::string>{R"(b:{"status":true,"r":"b"})"}));
  // Another 401 meanwhile is held without another token request.
  Answer(kApi + "api/f", 401, Value{{"status", false}});
  EXPECT_EQ(p.http.CountUrl(kLoginUrl), logins + 1);
  EXPECT_EQ(p.http.CountUrl(kApi + "api/c"), 0u);
  EXPECT_EQ(Net().GetSheduledRequestsCount(), base + 4);  // a, c, d, f held

  Answer(kLoginUrl, 200, TokenBody("acc-2", "ref-2"));
  // The version request goes out; the save fetch is held behind the others.
  EXPECT_EQ(p.http.CountUrl(kSaveUrl), 1u);
  ASSERT_EQ(heldPending().size(), 1u);
  EXPECT_EQ(heldPending()[0]->request.url, kVersionUrl);
  Answer(kVersionUrl, 200, Value{{"status", true}, {"min_version", "1.0.0.0"}});

  // One at a time, in the order held, each with the new bearer.
  const std::vector<std::string> expected = {"a", "c", "d", "f"};
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string url = kApi + "api/" + expected[i];
    auto pending = heldPending();
    ASSERT_EQ(pending.size(), 1u) << expected[i];
    EXPECT_EQ(pending[0]->request.url, url);
    EXPECT_EQ(*pending[0]->request.Header("Authorization"), "Bearer acc-2");
    if (expected[i] == "c") {
      EXPECT_EQ(pending[0]->json, (Value{{"k", 1}}));
      Answer(url, std::nullopt);  // a lost replayed request still moves the replay on
    } else {
      Answer(url, 200, Value{{"status", true}, {"r", expected[i]}});
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{
                       R"(b:{"status":true,"r":"b"})", R"(a:{"status":true,"r":"a"})",
                       R"(d:{"status":true,"r":"d"})", R"(f:{"status":true,"r":"f"})"}));
  EXPECT_EQ(p.http.CountUrl(kApi + "api/b"), 1u);
  ASSERT_EQ(heldPending().size(), 1u);  // the held save fetch last
  EXPECT_EQ(heldPending()[0]->request.url, kSaveUrl);
}

// A server that answers every request 401 however fresh the token: each new token request
// after the first waits longer, and a quiet minute starts the count afresh.
TEST_F(NetRequestTest, RepeatedUnauthorisedAnswersSpaceOutTheTokenRequests) {
  StartLoggedIn();
  p.te.Advance(5);  // the loader has handed over to the games list
  Calls calls;
  Net().Request("a", nullptr, calls.Callback());
  for (double wait : {0.0, 1.0, 2.0, 4.0, 8.0, 16.0, 30.0, 30.0}) {
    SCOPED_TRACE(wait);
    const size_t logins = p.http.CountUrl(kLoginUrl);
    Answer(kApi + "api/a", 401, Value{{"status", false}});
    if (wait > 0) {
      EXPECT_EQ(p.http.CountUrl(kLoginUrl), logins);
      p.te.Advance(wait - 0.1);
      EXPECT_EQ(p.http.CountUrl(kLoginUrl), logins) << "asked too early";
      p.te.Advance(0.2);
    }
    ASSERT_EQ(p.http.CountUrl(kLoginUrl), logins + 1);
    Answer(kLoginUrl, 200, TokenBody("acc", "ref"));
    Answer(kVersionUrl, 200, Value{{"status", true}, {"min_version", "1.0.0.0"}});
    // The replay, one at a time: the save fetch held with the token goes first when it is.
    while (p.http.RespondTo(kSaveUrl, Json(200, SaveBody(Value::array())))) p.te.Tick(0);
  }
  Answer(kApi + "api/a", 200, Value{{"status", true}});
  EXPECT_EQ(calls.size(), 1u);

  p.te.Advance(61);
  Net().Request("a", nullptr, calls.Callback());
  const size_t logins = p.http.CountUrl(kLoginUrl);
  Answer(kApi + "api/a", 401, Value{{"status", false}});
  EXPECT_EQ(p.http.CountUrl(kLoginUrl), logins + 1) << "at once after a quiet minute";
}

TEST_F(NetRequestTest, UpdateRequiredKeepsHeldRequestsHeld) {
  p.facts.platform = "android";
  StartLoggedIn();
  Calls calls;
  Net().Request("a", nullptr, calls.Callback());
  Answer(kApi + "api/a", 401, Value());
  Answer(kLoginUrl, 200, TokenBody("acc-2", "ref-2"));
  Answer(kVersionUrl, 200, Value{{"status", true}, {"min_version", "9.0.0.0"}});
  EXPECT_TRUE(bus.Sent(hub::m_net::Event_View_Version_Updated));
  EXPECT_EQ(p.http.CountUrl(kApi + "api/a"), 1u);
  EXPECT_GE(Net().GetSheduledRequestsCount(), 1);
}

// A version answer that fails during a re-authorisation ends it as a failed one.
struct FailedVersion {
  const char* name;
  int status;
  Value body;
};
class NetFailedVersionTest : public NetTest, public ::testing::WithParamInterface<FailedVersion> {};

TEST_P(NetFailedVersionTest, EndsTheReauthorisationOfflineAndTheRefreshReplaysTheHeld) {
  StartLoggedIn();
  Calls calls;
  Net().Request("a", nullptr, calls.Callback());
  Answer(kApi + "api/a", 401, Value{{"status", false}});
  Answer(kLoginUrl, 200, TokenBody("acc-2", "ref-2"));
  bus.Clear();
  Answer(kVersionUrl, GetParam().status, GetParam().body);
  // Offline, and it stays so: the reconnect dialog is up, nothing claims to be online.
  ASSERT_FALSE(OnlineMessages().empty());
  EXPECT_EQ(OnlineMessages().back()["online"], false);
  EXPECT_EQ(Net().OnlineState(), false);
  EXPECT_EQ(p.http.CountUrl(kApi + "api/a"), 1u);

  // The dialog's refresh: the probe, a new token, a good version answer, and the held request
  // goes out with the new token.
  const size_t logins = p.http.CountUrl(kLoginUrl);
  Net().ReConnect();
  Answer(kApi, 200, Value());
  EXPECT_EQ(p.http.CountUrl(kLoginUrl), logins + 1);
  Answer(kLoginUrl, 200, TokenBody("acc-3", "ref-3"));
  Answer(kVersionUrl, 200, Value{{"status", true}, {"min_version", "1.0.0.0"}});
  EXPECT_EQ(Net().OnlineState(), true);
  ASSERT_EQ(p.http.CountUrl(kApi + "api/a"), 2u);
  EXPECT_EQ(*LastTo(kApi + "api/a")->request.Header("Authorization"), "Bearer acc-3");
  Answer(kApi + "api/a", 200, Value{{"status", true}});
  EXPECT_EQ(calls.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    VersionAnswers, NetFailedVersionTest,
    ::testing::Values(FailedVersion{"unauthorised", 401, Value{{"status", false}}},
                      FailedVersion{"refused", 200, Value{{"status", false}}},
                      FailedVersion{"noMinimumVersion", 200, Value{{"status", true}}},
                      FailedVersion{"noBody", 200, Value()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetRequestTest, ChatHistoryCheckOncePerRoom) {
  StartLoggedIn();
  std::vector<Value> payloads;
  auto cb = [&payloads](const std::string& room, const Value& payload) {
    payloads.push_back(Value{{"room", room}, {"payload", payload}});
  };
  Net().ChatHistoryRequest("en_general", cb);
  Net().ChatHistoryRequest("en_general", cb);
  Net().ChatHistoryRequest("en_quiet", cb);
  EXPECT_EQ(p.http.CountUrl(kHistory + "channelCreate"), 2u);
  const auto* sent = LastTo(kHistory + "channelCreate");
  EXPECT_EQ(sent->request.Header("Authorization"), nullptr);
  EXPECT_EQ(sent->json, (Value{{"ChannelName", "en_quiet"}}));
  ASSERT_TRUE(p.http.Respond(
      sent->id, Json(200, Value{{"status", true}, {"ChannelState", {{"BinaryHistory", "AAA"}}}})));
  p.te.Tick(0);
  ASSERT_TRUE(p.http.RespondTo(kHistory + "channelCreate", std::nullopt));
  p.te.Tick(0);
  ASSERT_EQ(payloads.size(), 2u);
  EXPECT_EQ(payloads[0]["room"], "en_quiet");
  EXPECT_EQ(payloads[0]["payload"]["isEmpty"], false);
  EXPECT_EQ(payloads[1]["room"], "en_general");
  EXPECT_EQ(payloads[1]["payload"]["isEmpty"], true);  // no answer: an empty room
  Net().ChatHistoryRequest("en_general", cb);
  EXPECT_EQ(p.http.CountUrl(kHistory + "channelCreate"), 3u);
}

}  // namespace
}  // namespace nettest
