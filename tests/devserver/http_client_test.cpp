// The hub's HTTP client against the development servers: every kind of answer the hub
// handles, each delivered from Pump and never inside Request.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "devserver/devserver.h"
#include "platform/http.h"
#include "platform/trace.h"

namespace {

using devserver::Fault;
using platform::HttpAnswer;
using platform::HttpRequest;
using platform::Value;

struct Outcome {
  int calls = 0;
  bool insideRequest = false;
  HttpAnswer answer;
};

Outcome RunOne(platform::HttpClient& client, const std::string& url) {
  Outcome out;
  bool inside = true;
  client.Request(HttpRequest::Get(url), [&](HttpAnswer answer) {
    ++out.calls;
    out.insideRequest = out.insideRequest || inside;
    out.answer = std::move(answer);
  });
  inside = false;
  // The deadline only keeps a broken run from hanging; nothing here is timed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (out.calls == 0 && std::chrono::steady_clock::now() < deadline) {
    client.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int i = 0; i < 10; ++i) client.Pump();  // a second delivery would show here
  return out;
}

TEST(HttpClientAgainstDevServerTest, AnswerTable) {
  devserver::DevServer server;
  devserver::Options options;
  options.passwordIterations = 1000;
  ASSERT_TRUE(server.Start(options));
  const Value config = server.Config();
  const std::string api = config["mobile_hub"]["api_host"].get<std::string>() + "api/";
  const std::string manifest =
      config["mobile_hub"]["cdn_host"].get<std::string>() + "games/1/manifest.json";

  platform::Trace trace{[](std::string_view) {}};
  platform::CurlHttpClient client(trace);

  struct Case {
    const char* what;
    std::optional<Fault> fault;  // on the manifest route, for the next answer
    std::string url;
    std::optional<int> status;  // nothing: no answer at all
    Value data;                 // expected decoded body (null: not JSON)
    const char* text;           // expected raw body, or nullptr to skip
  };
  auto status = [](int code, std::optional<std::string> body = std::nullopt) {
    Fault f;
    f.route = "games/1/manifest.json";
    f.status = code;
    f.body = std::move(body);
    return f;
  };
  // On every answer until cleared: a kept-alive connection that dies before any byte of the
  // answer is tried once more on a fresh one, and that try must fail the same way.
  auto action = [](Fault::Action a) {
    Fault f;
    f.route = "games/1/manifest.json";
    f.action = a;
    f.count = 0;
    return f;
  };
  const Case cases[] = {
      {"200 with a record", std::nullopt, manifest, 200, nullptr, nullptr},
      {"401 without a token", std::nullopt, api + "getTime", 401, nullptr, nullptr},
      {"404", status(404, R"({"status":false})"), manifest, 404, Value{{"status", false}}, nullptr},
      {"500", status(500, R"({"status":false})"), manifest, 500, Value{{"status", false}}, nullptr},
      {"503", status(503, ""), manifest, 503, nullptr, ""},
      {"504", status(504, ""), manifest, 504, nullptr, ""},
      {"invalid JSON", status(200, "{not json"), manifest, 200, nullptr, "{not json"},
      {"a bare number", status(200, "42"), manifest, 200, Value(42), "42"},
      {"no answer", action(Fault::Action::kNoAnswer), manifest, std::nullopt, nullptr, nullptr},
      {"body dropped midway", action(Fault::Action::kDropBody), manifest, std::nullopt, nullptr,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.ClearFaults();
    if (c.fault) server.AddFault(*c.fault);
    Outcome out = RunOne(client, c.url);
    ASSERT_EQ(out.calls, 1);
    EXPECT_FALSE(out.insideRequest);
    ASSERT_EQ(out.answer.has_value(), c.status.has_value())
        << (out.answer ? out.answer->statusCode : 0);
    if (!out.answer) continue;
    EXPECT_EQ(out.answer->statusCode, *c.status);
    EXPECT_FALSE(out.answer->statusMessage.empty());
    if (std::string(c.what) == "200 with a record") {
      EXPECT_TRUE(out.answer->data.is_object());
    } else if (!c.data.is_null() || c.text != nullptr) {
      EXPECT_EQ(out.answer->data, c.data);
    }
    if (c.text != nullptr) {
      EXPECT_EQ(out.answer->text, c.text);
    }
  }

  // A stopped server refuses the connection: -100.
  server.Stop();
  Outcome refused = RunOne(client, manifest);
  ASSERT_EQ(refused.calls, 1);
  EXPECT_FALSE(refused.insideRequest);
  ASSERT_TRUE(refused.answer.has_value());
  EXPECT_EQ(refused.answer->statusCode, platform::kHttpNoConnection);
}

}  // namespace
