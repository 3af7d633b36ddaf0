// The HTTP client: asynchronous requests whose answers are delivered by Pump().
//
// A request is {method, url, headers, body}. Its answer reaches the request's callback
// exactly once, from Pump() (the engine calls it every tick), never inside Request(): either
// an HttpResponse or nothing.
//
//   - An HttpResponse with statusCode >= 100 is what the server answered: the status, the
//     reason phrase of its status line, the raw body and the body decoded from JSON (null
//     when the body is empty or not JSON; a bare number such as `42` decodes to that number).
//   - An HttpResponse with statusCode kHttpNoConnection (-100) means that no connection could
//     be made: the connection was refused, the host is unreachable, the name did not
//     resolve, the URL or the request was unusable, or the secure handshake failed. Its
//     statusMessage says which; its text is empty and its data null.
//   - Nothing (std::nullopt) means the request may have reached the server but no complete
//     answer came back: a time-out (connecting or the whole request), the connection closed
//     before the full answer, or an answer larger than the client accepts.
//
// A cancelled request never reaches its callback. Callbacks may issue new requests or cancel
// others; a client may serve those from the same Pump() (see CurlHttpClient) or a later one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stepped_json.h"
#include "platform/value.h"

namespace platform {

class Clock;
class Trace;

// The statusCode of an answer that never reached a server.
inline constexpr int kHttpNoConnection = -100;

struct HttpHeader {
  std::string name;
  std::string value;
  bool operator==(const HttpHeader&) const = default;
};

// Headers in the order they are sent; a name may appear more than once.
using HttpHeaders = std::vector<HttpHeader>;

// The first header named `name` (compared without regard to case), or null.
const std::string* FindHttpHeader(const HttpHeaders& headers, std::string_view name);

struct HttpRequest {
  // "GET", "POST" or any other method token; methods are case-sensitive.
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  // Sent as is. Empty sends no body bytes (a POST then carries "Content-Length: 0").
  std::string body;

  static HttpRequest Get(std::string url, HttpHeaders headers = {});
  // A POST of `json` as JSON text; "Content-Type: application/json" is appended to the
  // headers unless they already name a Content-Type.
  static HttpRequest PostJson(std::string url, const Value& json, HttpHeaders headers = {});
  // A POST with the given raw body (none by default).
  static HttpRequest Post(std::string url, HttpHeaders headers = {}, std::string body = {});

  const std::string* Header(std::string_view name) const { return FindHttpHeader(headers, name); }
};

struct HttpResponse {
  int statusCode = 0;         // the HTTP status, or kHttpNoConnection
  std::string statusMessage;  // the reason phrase as the server sent it (may be empty)
  std::string text;           // the raw body
  Value data;                 // the body decoded from JSON, or null
  HttpHeaders headers;        // the answer's headers in the order received

  // An answer as a server gives it: `data` is decoded from `text`.
  static HttpResponse FromServer(int statusCode, std::string statusMessage, std::string text,
                                 HttpHeaders headers = {});
  // A JSON answer with the usual reason phrase for `statusCode`.
  static HttpResponse Json(int statusCode, const Value& data);
  // The answer for a request that never reached a server.
  static HttpResponse NoConnection(std::string message);
};

using HttpAnswer = std::optional<HttpResponse>;

// A server's answer whose body is decoded from JSON a bounded amount per step, so that a
// large body does not hold up one tick; `data` ends up as FromServer decodes it. A body of at
// most kAtOnceBytes is decoded at once, in the constructor: small answers take no extra step.
class HttpResponseDecoder {
 public:
  static constexpr std::size_t kAtOnceBytes = std::size_t{64} << 10;

  HttpResponseDecoder(int statusCode, std::string statusMessage, std::string text,
                      HttpHeaders headers = {});
  // Decodes about `budgetBytes` more of the body; true once the answer is complete.
  bool Step(std::size_t budgetBytes);
  bool Finished() const { return !parser_ || parser_->Finished(); }
  // Once finished: the answer.
  HttpResponse Take();

 private:
  HttpResponse response_;
  std::optional<SteppedJsonParser> parser_;
};

// The answer as a record {statusCode, statusMessage, text, data}; null when there is none.
Value HttpAnswerRecord(const HttpAnswer& answer);
using HttpCallback = std::function<void(HttpAnswer answer)>;
using HttpRequestId = std::uint64_t;  // never 0

// The usual reason phrase of a status ("Not Found"), or "" for a status it does not know.
std::string_view HttpReasonPhrase(int statusCode);

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Starts a request; its callback runs from a later Pump(). Returns the request's id.
  virtual HttpRequestId Request(HttpRequest request, HttpCallback callback) = 0;
  // Drops a request whose callback has not run yet; false when there is no such request.
  virtual bool Cancel(HttpRequestId id) = 0;
  // Moves the transfers on without blocking and delivers the answers that are complete.
  virtual void Pump() = 0;
  // Requests whose callback has not run yet.
  virtual std::size_t PendingCount() const = 0;
};

struct HttpClientOptions {
  double connectTimeoutSeconds = 10.0;
  double requestTimeoutSeconds = 60.0;  // the whole request, connecting included
  // Bodies above this size are abandoned (no answer).
  std::size_t maxBodyBytes = std::size_t{64} << 20;
  // When false, proxies named by the environment (http_proxy, ...) are ignored.
  bool useEnvironmentProxy = false;
  // How long one Pump() may go on waiting for the answers of requests its callbacks made (a
  // chain of requests, each made by the answer of the one before). 0: it sends them and
  // leaves their answers to the next Pump().
  double pumpBudgetSeconds = 0.004;
  // Pump(tickSeconds) waits only until the tick it runs in has lasted this long: in a tick that
  // other work has made long already, the next link of a chain waits for the next tick instead
  // of making this one longer still.
  double pumpTickLimitSeconds = 0.010;
};

// The real client: HTTP/1.1 over one libcurl multi handle, whose connection cache keeps
// connections alive between requests to the same host. Only http and https URLs are served;
// redirects are delivered as they are, not followed. Failures are traced as one line with the
// method and the URL without its query; header values and bodies never reach the trace.
//
// A request is started as it is made (on a kept connection it is on its way at once). Pump() moves
// every transfer on and runs the callbacks of the finished ones. While requests made by those
// callbacks are on their way and the pump budget (HttpClientOptions::pumpBudgetSeconds, measured on
// `clock`) lasts, Pump() waits for their answers on the sockets and delivers them too, so a chain
// of quick answers moves several links a tick. It never waits longer than the budget, nor past
// HttpClientOptions::pumpTickLimitSeconds into the tick when told how long the tick has run, and
// never for a request that was already on its way when it was called.
class CurlHttpClient final : public HttpClient {
 public:
  // `clock` (null: a monotonic clock of the client's own) measures the pump budget; it must
  // outlive the client.
  explicit CurlHttpClient(Trace& trace, HttpClientOptions options = {},
                          const Clock* clock = nullptr);
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  // Applies to requests started afterwards.
  void SetOptions(const HttpClientOptions& options);
  const HttpClientOptions& Options() const;

  HttpRequestId Request(HttpRequest request, HttpCallback callback) override;
  bool Cancel(HttpRequestId id) override;
  void Pump() override;
  // The same in a tick that has run `tickSeconds` so far (see pumpTickLimitSeconds).
  void Pump(double tickSeconds);
  std::size_t PendingCount() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
