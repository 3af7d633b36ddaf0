// A hub on the headless platform whose server client talks to scripted hosts: every request
// stays pending until the test answers it, so the order of requests and answers is the
// test's. Answers are delivered by the next engine tick, as in the real loop.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub/hub_fixture.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "platform/http.h"

namespace nettest {

using platform::HttpResponse;
using platform::Value;

inline const std::string kApi = "http://127.0.0.1:9/api-host/";
inline const std::string kAuth = "http://127.0.0.1:9/auth-host/";
inline const std::string kCdn = "http://127.0.0.1:9/cdn/";
inline const std::string kHistory = "http://127.0.0.1:9/history/";
inline const std::string kLoginUrl = kAuth + "api/login";
inline const std::string kRefreshUrl = kAuth + "api/refreshAccessToken";
inline const std::string kSaveUrl = kApi + "api/saves/get?key=zurireza/user";
inline const std::string kVersionUrl = kApi + "api/client/min_version?store=google";
inline const std::string kTimeUrl = kApi + "api/getTime";

// Records what a request callback received.
struct Calls {
  std::vector<Value> results;
  hub::m_net::NetCallback Callback() {
    return [this](const Value& result) { results.push_back(result); };
  }
  size_t size() const { return results.size(); }
};

inline platform::PlatformFacts FactsFor(const std::string& platformName) {
  platform::PlatformFacts facts;
  facts.platform = platformName;
  return facts;
}

using hubtest::Json;

inline Value TokenBody(const std::string& access, const std::string& refresh,
                       const Value& userId = 7) {
  Value body{{"status", true}, {"access_token", access}, {"refresh_token", refresh}};
  if (!userId.is_null()) body["userId"] = userId;
  return body;
}

inline Value SaveBody(const Value& records, const std::string& collection = "zurireza/user") {
  return Value{{"status", true},
               {"save", {{"collection_name", collection}, {"data", platform::DumpJson(records)}}}};
}

class NetTest : public hubtest::HubTest {
 protected:
  explicit NetTest(platform::PlatformFacts facts = {}) : HubTest(std::move(facts)) {
    hubtest::PointAtServers(p.config, hubtest::ServerHosts(kApi, kAuth, kCdn, kHistory));
    p.http.SetUnmatched(headless::ScriptedHttp::Unmatched::kStayPending);
  }

  hub::m_net& Net() { return *Root().Net(); }

  // Answers the oldest pending request to `url` and delivers the answer.
  void Answer(const std::string& url, const platform::HttpAnswer& answer) {
    ASSERT_TRUE(p.http.RespondTo(url, answer)) << "no pending request to " << url;
    p.te.Tick(0);
  }
  void Answer(const std::string& url, int status, const Value& body) {
    Answer(url, Json(status, body));
  }

  // Start-up up to a held guest token: the token answer, the save and the version answered.
  void StartLoggedIn(const std::string& access = "acc-1", const std::string& refresh = "ref-1") {
    StartAndLoad();
    Answer(kLoginUrl, 200, TokenBody(access, refresh));
    Answer(kSaveUrl, 200, SaveBody(Value::array()));
    Answer(kVersionUrl, 200, Value{{"status", true}, {"min_version", "1.0.0.0"}});
    AnswerAllTime();
  }
  void AnswerAllTime(int64_t time = 1700000000) {
    while (p.http.RespondTo(kTimeUrl, Json(200, Value{{"status", true}, {"time", time}}))) {
      p.te.Tick(0);
    }
  }

  // The URLs of the requests made since `from`, in order.
  std::vector<std::string> UrlsFrom(size_t from) const {
    std::vector<std::string> urls;
    for (size_t i = from; i < p.http.Requests().size(); ++i) {
      urls.push_back(p.http.Requests()[i].request.url);
    }
    return urls;
  }
  const headless::ScriptedHttp::Recorded* LastTo(const std::string& url) const {
    const headless::ScriptedHttp::Recorded* found = nullptr;
    for (const auto& r : p.http.Requests()) {
      if (r.request.url == url) found = &r;
    }
    return found;
  }
  std::vector<Value> OnlineMessages() const { return bus.Payloads(hub::m_net::Event_Net_Online); }
};

}  // namespace nettest
