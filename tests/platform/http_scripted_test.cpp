// The scripted HTTP double: what it records and how it plays answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/scripted_http.h"

namespace {

using headless::ScriptedHttp;
using platform::HttpAnswer;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::Value;

// What each callback received, as short texts: "200", "none", ...
struct Log {
  std::vector<std::string> entries;
  // The returned callback keeps a pointer to this Log, so the Log must stay alive and in place
  // until the last Pump that may call it; the tag is captured by copy. With tag "b", a 401 is
  // logged as "b:401" and an empty answer as "b:none".
  platform::HttpCallback Callback(std::string tag = {}) {
    return [this, tag](HttpAnswer answer) {
      std::string text = answer ? std::to_string(answer->statusCode) : std::string("none");
      entries.push_back(tag.empty() ? text : tag + ":" + text);
    };
  }
};

// Nothing is pumped here: the records are read straight after Request, so recording must not
// depend on delivery.
TEST(ScriptedHttpTest, RecordsEveryRequestAsMade) {
  ScriptedHttp http;
  Log log;
  auto first = http.Request(HttpRequest::PostJson("http://api/login", {{"device", "d-1"}},
                                                  {{"Authorization", "Bearer t"}}),
                            log.Callback());
  auto second = http.Request(HttpRequest::Post("http://api/raw", {}, "not json"), log.Callback());
  HttpRequest custom;
  custom.method = "DELETE";
  custom.url = "http://api/item/1";
  auto third = http.Request(custom, log.Callback());

  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  ASSERT_EQ(http.Requests().size(), 3u);
  const auto& login = http.Requests()[0];
  EXPECT_EQ(login.id, first);
  EXPECT_EQ(login.request.method, "POST");
  EXPECT_EQ(login.request.url, "http://api/login");
  // The caller passed only Authorization; Content-Type is expected to come from PostJson.
  EXPECT_EQ(login.request.headers, (platform::HttpHeaders{{"Authorization", "Bearer t"},
                                                          {"Content-Type", "application/json"}}));
  EXPECT_EQ(login.request.body, R"({"device":"d-1"})");
  EXPECT_EQ(login.json, Value({{"device", "d-1"}}));
  EXPECT_EQ(http.Find(second)->request.body, "not json");
  // A body that is not JSON leaves the parsed value null, while the raw text stays in
  // request.body.
  EXPECT_TRUE(http.Find(second)->json.is_null());
  EXPECT_EQ(http.Last()->request.method, "DELETE");
  EXPECT_EQ(http.Find(999), nullptr);
}

TEST(ScriptedHttpTest, AnswersArriveFromPumpOnlyAndOnce) {
  ScriptedHttp http;
  http.Queue("http://api/a", HttpResponse::Json(200, {{"status", true}}));
  HttpAnswer got;
  int calls = 0;
  http.Request(HttpRequest::Get("http://api/a"), [&](HttpAnswer answer) {
    ++calls;
    got = std::move(answer);
  });
  EXPECT_EQ(calls, 0);
  // A request whose answer is already scripted still counts as pending until Pump delivers it.
  EXPECT_EQ(http.PendingCount(), 1u);
  http.Pump();
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->statusMessage, "OK");
  EXPECT_EQ(got->text, R"({"status":true})");
  EXPECT_EQ(got->data, Value({{"status", true}}));
  // A second Pump must find nothing to deliver, so the callback count stays at 1.
  http.Pump();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(http.PendingCount(), 0u);
  EXPECT_EQ(http.Requests()[0].state, ScriptedHttp::State::kDelivered);
}

TEST(ScriptedHttpTest, ChoosesAnswersInItsOrder) {
  auto status = [](int code) { return HttpResponse::FromServer(code, "", ""); };
  auto urlStartsWith = [](std::string prefix) {
    // The prefix is captured by copy because the predicate outlives this call. Only position 0 is
    // tested: "u/games?" fits "u/games?lang=EN" but not "u/series".
    return [prefix](const HttpRequest& r) { return r.url.rfind(prefix, 0) == 0; };
  };
  struct Case {
    const char* name;
    std::function<void(ScriptedHttp&)> script;
    std::vector<std::string> urls;
    std::vector<std::string> expected;  // per request, in delivery order; "pending" if none
  };
  const std::vector<Case> cases = {
      {"one-shot answers for a URL are used up in order",
       [&](ScriptedHttp& h) {
         // Two answers are queued for three requests, so the third falls through to the default
         // for unmatched requests, a 404.
         h.Queue("u/a", status(200));
         h.Queue("u/a", status(500));
       },
       {"u/a", "u/a", "u/a"},
       {"200", "500", "404"}},
      {"a predicate fits any matching URL",
       [&](ScriptedHttp& h) { h.Queue(urlStartsWith("u/games?"), status(201)); },
       {"u/series", "u/games?lang=EN"},
       {"404", "201"}},
      {"standing answers repeat, the latest added wins",
       [&](ScriptedHttp& h) {
         h.Always("u/t", status(200));
         // Being added later, this predicate beats the exact-URL 200 above even for "u/t".
         h.Always(urlStartsWith("u/"), status(503));
       },
       {"u/t", "u/t", "u/x"},
       {"503", "503", "503"}},
      {"one-shot answers come before standing ones",
       [&](ScriptedHttp& h) {
         h.Always("u/t", status(200));
         // An empty answer is a real queue entry: it uses up the first request as "none", and the
         // second then gets the standing 200.
         h.Queue("u/t", std::nullopt);
       },
       {"u/t", "u/t"},
       {"none", "200"}},
      {"unmatched: no answer",
       [&](ScriptedHttp& h) { h.SetUnmatched(ScriptedHttp::Unmatched::kNoAnswer); },
       {"u/a"},
       {"none"}},
      {"unmatched: stays pending",
       [&](ScriptedHttp& h) {
         // The unmatched "u/a" must not hold up "u/b", which was requested after it.
         h.SetUnmatched(ScriptedHttp::Unmatched::kStayPending);
         h.Queue("u/b", status(200));
       },
       {"u/a", "u/b"},
       {"pending", "200"}},
      {"a -100 answer is played as given",
       [&](ScriptedHttp& h) { h.Queue("u/a", HttpResponse::NoConnection("refused")); },
       {"u/a"},
       {"-100"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttp http;
    c.script(http);
    // Each slot starts as "pending", so a request whose callback never runs keeps that text.
    std::vector<std::string> got(c.urls.size(), "pending");
    for (size_t i = 0; i < c.urls.size(); ++i) {
      // The index is captured by value, since the loop has moved on by the time Pump runs the
      // callbacks.
      http.Request(HttpRequest::Get(c.urls[i]), [&got, i](HttpAnswer answer) {
        got[i] = answer ? std::to_string(answer->statusCode) : "none";
      });
    }
    http.Pump();
    EXPECT_EQ(got, c.expected);
  }
}

TEST(ScriptedHttpTest, PendingRequestsAreAnsweredByHand) {
  ScriptedHttp http;
  http.SetUnmatched(ScriptedHttp::Unmatched::kStayPending);
  Log log;
  auto a = http.Request(HttpRequest::Get("u/a"), log.Callback("a"));
  http.Request(HttpRequest::Get("u/b"), log.Callback("b"));
  http.Request(HttpRequest::Get("u/c"), log.Callback("c"));
  http.Request(HttpRequest::Get("u/c"), log.Callback("c2"));
  http.Pump();
  EXPECT_TRUE(log.entries.empty());
  ASSERT_EQ(http.Pending().size(), 4u);

  // The index counts pending requests from the oldest, starting at 0, so 1 is "u/b".
  EXPECT_TRUE(http.RespondAt(1, HttpResponse::FromServer(401, "Unauthorized", "")));
  EXPECT_TRUE(http.Respond(a, std::nullopt));
  // Two requests wait for this URL; the older one, tagged "c", takes the answer and "c2" stays
  // pending.
  EXPECT_TRUE(http.RespondTo("u/c", HttpResponse::FromServer(200, "OK", "")));
  EXPECT_EQ(log.entries, std::vector<std::string>{}) << "answered before Pump";
  // Already answered, out of range, unknown, or no pending request for the URL.
  EXPECT_FALSE(http.Respond(a, std::nullopt));
  EXPECT_FALSE(http.RespondAt(9, std::nullopt));
  EXPECT_FALSE(http.Respond(0, std::nullopt));
  EXPECT_FALSE(http.RespondTo("u/zzz", std::nullopt));

  http.Pump();
  // Delivery follows the order in which the answers were given (b, a, c), not the order of the
  // requests.
  EXPECT_EQ(log.entries, (std::vector<std::string>{"b:401", "a:none", "c:200"}));
  ASSERT_EQ(http.Pending().size(), 1u);
  EXPECT_EQ(http.Pending()[0]->request.url, "u/c");
  EXPECT_EQ(http.PendingCount(), 1u);
}

TEST(ScriptedHttpTest, CancelledRequestsStaySilent) {
  ScriptedHttp http;
  http.SetUnmatched(ScriptedHttp::Unmatched::kStayPending);
  http.Always("u/ok", HttpResponse::FromServer(200, "OK", ""));
  Log log;
  auto answered = http.Request(HttpRequest::Get("u/ok"), log.Callback("answered"));
  auto pending = http.Request(HttpRequest::Get("u/wait"), log.Callback("pending"));
  // Declared before the canceller so that its callback can capture it by reference; the real id is
  // assigned below, before Pump runs that callback.
  platform::HttpRequestId victim = 0;
  // The first delivery of a Pump cancels a request whose answer waits in the same Pump.
  http.Request(HttpRequest::Get("u/ok"), [&](HttpAnswer) {
    log.entries.push_back("canceller");
    EXPECT_TRUE(http.Cancel(victim));
  });
  // This must be requested after the canceller, so that its answer is still undelivered when the
  // canceller runs.
  victim = http.Request(HttpRequest::Get("u/ok"), log.Callback("victim"));

  EXPECT_TRUE(http.Cancel(answered));  // answer chosen, not yet delivered
  EXPECT_TRUE(http.Cancel(pending));
  EXPECT_FALSE(http.Cancel(pending));
  EXPECT_FALSE(http.Respond(pending, std::nullopt));
  http.Pump();
  // The second Pump shows that cancelled deliveries were dropped, not put off.
  http.Pump();
  EXPECT_EQ(log.entries, std::vector<std::string>{"canceller"});
  EXPECT_EQ(http.PendingCount(), 0u);
  // Cancelling keeps the request's record and only changes its state.
  EXPECT_EQ(http.Find(victim)->state, ScriptedHttp::State::kCancelled);
}

TEST(ScriptedHttpTest, RequestsMadeByACallbackWaitForTheNextPump) {
  ScriptedHttp http;
  http.Always("u/loop", HttpResponse::FromServer(200, "OK", ""));
  int calls = 0;
  // The callback refers to itself by reference, so it needs a named std::function that outlives
  // both Pumps.
  std::function<void(HttpAnswer)> again = [&](HttpAnswer) {
    ++calls;
    http.Request(HttpRequest::Get("u/loop"), again);
  };
  http.Request(HttpRequest::Get("u/loop"), again);
  http.Pump();
  // Each delivery makes a new request that already has a standing answer, so a Pump that also took
  // new requests would never end.
  EXPECT_EQ(calls, 1);
  http.Pump();
  EXPECT_EQ(calls, 2);
  // One request came from the test and one from each of the two callbacks; the third is still
  // undelivered.
  EXPECT_EQ(http.CountUrl("u/loop"), 3u);
}

}  // namespace
