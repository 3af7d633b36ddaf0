// The HTTP client on a libcurl multi handle.
//
// Every request is one easy handle (a finished request's, reset, when one is kept) added to
// the client's single multi handle; the multi handle owns the connection cache, so a later
// request to the same host reuses an idle connection. A request is started as it is made (one
// curl_multi_perform, which never waits): on a kept connection it is on its way at once. Pump()
// moves the transfers on and collects the finished ones with curl_multi_info_read; the callbacks
// run after that, one after another. For the requests those callbacks made, while the pump budget
// lasts, Pump() waits on the sockets (curl_multi_poll, never past the budget) for those requests'
// answers and delivers them in turn, so a chain of quick answers costs one round trip per link, not
// one tick per link. A large answer's body is decoded from JSON a slice per Pump
// (HttpResponseDecoder), so that no tick holds a whole catalogue's decoding; its callback runs from
// the Pump that ends it. Name resolution runs on curl's resolver threads, so nothing here blocks
// the loop.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/http.h"
#include "platform/trace.h"

namespace platform {

namespace {

constexpr long kMaxCachedConnections = 16;
// Finished requests' handles kept for the next ones (a handle set up afresh for every request
// costs more than one reset).
constexpr std::size_t kMaxIdleHandles = 8;
// Of a large answer's body, about this much is decoded per Pump (a few milliseconds).
constexpr std::size_t kDecodeBytesPerPump = std::size_t{256} << 10;

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsTokenChar(unsigned char c) {
  if (std::isalnum(c) != 0) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

bool IsToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return IsTokenChar(static_cast<unsigned char>(c));
  });
}

// What is wrong with a request before anything is sent, or "" when it can go out.
std::string RequestFault(const HttpRequest& request) {
  if (!IsToken(request.method)) return "invalid method";
  if (request.url.empty()) return "empty URL";
  for (char c : request.url) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return "invalid character in URL";
  }
  for (const auto& header : request.headers) {
    if (!IsToken(header.name)) return "invalid header name";
    if (header.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return "invalid header value";
    }
  }
  return {};
}

// The URL as it may be traced: without credentials, query or fragment.
std::string TraceableUrl(std::string_view url) {
  std::string out;
  size_t start = 0;
  size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) {
    size_t authorityStart = scheme + 3;
    size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string_view::npos) authorityEnd = url.size();
    size_t at = url.rfind('@', authorityEnd);
    out.append(url.substr(0, authorityStart));
    start = (at != std::string_view::npos && at >= authorityStart) ? at + 1 : authorityStart;
  }
  size_t end = url.find_first_of("?#", start);
  out.append(url.substr(start, end == std::string_view::npos ? url.size() - start : end - start));
  // Control characters would split or garble the trace line.
  std::string clean;
  for (char c : out) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      clean += '%';
      clean += kHex[u >> 4];
      clean += kHex[u & 0xf];
    } else {
      clean += c;
    }
  }
  return clean;
}

// Failures before a connection stood: the request never reached a server.
bool IsNoConnection(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
      return true;
    default:
      return false;
  }
}

long ToMilliseconds(double seconds) {
  if (!(seconds > 0.0)) return 1;  // NaN and non-positive values: the shortest limit
  double ms = std::ceil(seconds * 1000.0);
  return ms > 2.0e9 ? 2000000000L : static_cast<long>(ms);
}

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

struct CurlHttpClient::Impl {
  struct Transfer {
    HttpRequestId id = 0;
    HttpRequest request;
    HttpCallback callback;
    std::size_t maxBodyBytes = 0;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    std::string body;
    std::string reason;
    HttpHeaders headers;
    bool tooLarge = false;

    bool done = false;
    HttpAnswer answer;
    std::optional<HttpResponseDecoder> decoding;  // a large body still being decoded

    ~Transfer() {
      if (easy != nullptr) curl_easy_cleanup(easy);
      if (headerList != nullptr) curl_slist_free_all(headerList);
    }

    // "GET http://host/path", made only for a line that is traced.
    std::string TraceName() const {
      return (IsToken(request.method) ? request.method : std::string("?")) + " " +
             TraceableUrl(request.url);
    }
  };

  // The header list of a request without headers or body of its own (most GETs): only
  // curl's "Expect: 100-continue" switched off. Made once and shared by those requests.
  static curl_slist* ExpectOnlyHeaders() {
    static curl_slist* const list = curl_slist_append(nullptr, "Expect:");
    return list;
  }

  Trace& trace;
  HttpClientOptions options;
  MonotonicClock ownClock;
  const Clock& clock;
  CURLM* multi = nullptr;
  HttpRequestId nextId = 1;
  // Every request whose callback has not run, by id (so in the order they were made).
  std::map<HttpRequestId, std::unique_ptr<Transfer>> transfers;
  // Finished requests waiting for delivery, in the order they finished.
  std::vector<HttpRequestId> ready;
  std::vector<HttpRequestId> spareReady;  // empty; its room serves Deliver's next batch
  // Finished transfers whose large body is decoded a slice per Pump, first come first.
  std::deque<HttpRequestId> decoding;
  std::size_t running = 0;         // transfers inside the multi handle
  std::vector<CURL*> idleHandles;  // reset handles of finished transfers, for reuse

  Impl(Trace& t, HttpClientOptions o, const Clock* c)
      : trace(t), options(o), clock(c != nullptr ? *c : ownClock) {
    GlobalInitOnce();
    multi = curl_multi_init();
    if (multi != nullptr) {
      curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kMaxCachedConnections);
    } else {
      trace.Line("[ERROR] http: the transfer engine could not be created; requests will fail");
    }
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info != nullptr && (info->features & CURL_VERSION_ASYNCHDNS) == 0) {
      trace.Line("[WARNING] http: name resolution is synchronous and may stall the loop");
    }
  }

  ~Impl() {
    for (auto& [id, transfer] : transfers) Detach(*transfer);
    transfers.clear();
    for (CURL* handle : idleHandles) curl_easy_cleanup(handle);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  void Detach(Transfer& transfer) {
    if (transfer.easy != nullptr && !transfer.done && multi != nullptr) {
      curl_multi_remove_handle(multi, transfer.easy);
      --running;
    }
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    if (transfer->body.size() + bytes > transfer->maxBodyBytes) {
      transfer->tooLarge = true;
      return 0;  // abandons the transfer
    }
    transfer->body.append(data, bytes);
    return bytes;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    std::string_view line(data, bytes);
    if (line.rfind("HTTP/", 0) == 0) {
      // A status line starts a new answer (an interim 1xx answer comes before the real one).
      transfer->headers.clear();
      transfer->headers.reserve(8);  // an answer's usual few, without regrowing
      transfer->reason.clear();
      size_t codeStart = line.find(' ');
      if (codeStart != std::string_view::npos) {
        size_t reasonStart = line.find(' ', codeStart + 1);
        if (reasonStart != std::string_view::npos) {
          transfer->reason = std::string(TrimSpaces(line.substr(reasonStart + 1)));
        }
      }
      return bytes;
    }
    std::string_view trimmed = TrimSpaces(line);
    if (trimmed.empty()) return bytes;
    if ((line.front() == ' ' || line.front() == '\t') && !transfer->headers.empty()) {
      // A folded line continues the previous header's value.
      std::string& value = transfer->headers.back().value;
      value += ' ';
      value += trimmed;
      return bytes;
    }
    size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos) return bytes;
    transfer->headers.push_back({std::string(TrimSpaces(trimmed.substr(0, colon))),
                                 std::string(TrimSpaces(trimmed.substr(colon + 1)))});
    return bytes;
  }

  // Configures the easy handle; false (with `fault` set) when curl refused a setting.
  bool Configure(Transfer& t, std::string& fault) {
    CURL* e = t.easy;
    const HttpRequest& r = t.request;
    bool ok = true;
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };

    set(curl_easy_setopt(e, CURLOPT_PRIVATE, &t));
    set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer));
    set(curl_easy_setopt(e, CURLOPT_URL, r.url.c_str()));
    set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L));
    set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
    set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                         ToMilliseconds(options.connectTimeoutSeconds)));
    set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ToMilliseconds(options.requestTimeoutSeconds)));
    set(curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(std::min<std::size_t>(
                             t.maxBodyBytes, static_cast<std::size_t>(INT64_MAX)))));
    if (!options.useEnvironmentProxy) set(curl_easy_setopt(e, CURLOPT_PROXY, ""));
    set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody));
    set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
    set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader));
    set(curl_easy_setopt(e, CURLOPT_HEADERDATA, &t));

    bool sendsBody = !r.body.empty() || r.method == "POST";
    if (sendsBody) {
      set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size())));
      set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data()));
      if (r.method != "POST") set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str()));
    } else if (r.method == "GET") {
      set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
    } else if (r.method == "HEAD") {
      set(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
    } else {
      set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str()));
    }

    // The caller's headers in their order. curl's own Content-Type for posted data and its
    // "Expect: 100-continue" are switched off unless the caller names them, so the request
    // arrives as it was made.
    if (r.headers.empty() && !sendsBody && ExpectOnlyHeaders() != nullptr) {
      set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, ExpectOnlyHeaders()));
      if (!ok) fault = "the request could not be set up";
      return ok;
    }
    auto append = [&t](const std::string& line) {
      curl_slist* next = curl_slist_append(t.headerList, line.c_str());
      if (next == nullptr) return false;
      t.headerList = next;
      return true;
    };
    for (const auto& header : r.headers) {
      // "Name;" is curl's way to send a header with an empty value.
      if (!append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value)) {
        fault = "out of memory";
        return false;
      }
    }
    if (sendsBody && r.Header("Content-Type") == nullptr && !append("Content-Type:")) ok = false;
    if (r.Header("Expect") == nullptr && !append("Expect:")) ok = false;
    set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList));
    if (!ok) fault = "the request could not be set up";
    return ok;
  }

  HttpRequestId Start(HttpRequest request, HttpCallback callback) {
    auto transfer = std::make_unique<Transfer>();
    Transfer& t = *transfer;
    t.id = nextId++;
    t.request = std::move(request);
    t.callback = std::move(callback);
    t.maxBodyBytes = options.maxBodyBytes;

    std::string fault = RequestFault(t.request);
    if (fault.empty() && multi == nullptr) fault = "no transfer engine";
    if (fault.empty()) {
      if (!idleHandles.empty()) {
        t.easy = idleHandles.back();
        idleHandles.pop_back();
      } else {
        t.easy = curl_easy_init();
      }
      if (t.easy == nullptr) fault = "out of memory";
    }
    if (fault.empty()) Configure(t, fault);
    if (fault.empty() && curl_multi_add_handle(multi, t.easy) != CURLM_OK) {
      fault = "the request could not be queued";
    }
    if (!fault.empty()) {
      trace.Line("[ERROR] http: " + t.TraceName() + ": request refused (" + fault + ")");
      t.done = true;
      t.answer = HttpResponse::NoConnection("Request refused: " + fault);
      ready.push_back(t.id);
    } else {
      ++running;
    }
    HttpRequestId id = t.id;
    const bool queued = fault.empty();
    transfers.emplace(id, std::move(transfer));
    // Sent at once, so that what the caller does next overlaps the round trip (its answer is
    // still delivered by a Pump).
    if (queued) Perform();
    return id;
  }

  bool Cancel(HttpRequestId id) {
    auto it = transfers.find(id);
    if (it == transfers.end()) return false;
    Detach(*it->second);
    transfers.erase(it);  // a stale entry in `ready` is skipped at delivery
    return true;
  }

  void Finish(Transfer& t, CURLcode code) {
    curl_multi_remove_handle(multi, t.easy);
    --running;
    t.done = true;
    auto detail = [&] {
      return std::string(t.errorBuffer[0] != '\0' ? t.errorBuffer : curl_easy_strerror(code));
    };
    if (code == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
      if (t.body.size() <= HttpResponseDecoder::kAtOnceBytes) {
        // Decoded at once, straight into the answer.
        t.answer = HttpResponse::FromServer(static_cast<int>(status), std::move(t.reason),
                                            std::move(t.body), std::move(t.headers));
      } else {
        t.decoding.emplace(static_cast<int>(status), std::move(t.reason), std::move(t.body),
                           std::move(t.headers));
      }
    } else if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      trace.Line("[ERROR] http: " + t.TraceName() + ": answer larger than " +
                 std::to_string(t.maxBodyBytes) + " bytes, abandoned");
      t.answer = std::nullopt;
    } else if (IsNoConnection(code)) {
      std::string why = detail();
      trace.Line("[WARNING] http: " + t.TraceName() + ": no connection (" + why + ")");
      t.answer = HttpResponse::NoConnection(std::move(why));
    } else {
      trace.Line("[WARNING] http: " + t.TraceName() + ": no answer (" + detail() + ")");
      t.answer = std::nullopt;
    }
    // The handle is kept, reset, for a later request; its connection stays in the multi
    // handle's cache.
    if (idleHandles.size() < kMaxIdleHandles) {
      curl_easy_reset(t.easy);
      idleHandles.push_back(t.easy);
    } else {
      curl_easy_cleanup(t.easy);
    }
    t.easy = nullptr;
    curl_slist_free_all(t.headerList);
    t.headerList = nullptr;
    t.body.clear();
    if (t.decoding) {
      decoding.push_back(t.id);
    } else {
      ready.push_back(t.id);
    }
  }

  // Decodes about kDecodeBytesPerPump of the large bodies waiting; a body decoded to its end
  // is delivered by this Pump.
  void Decode() {
    while (!decoding.empty()) {
      auto it = transfers.find(decoding.front());
      if (it == transfers.end()) {  // cancelled meanwhile
        decoding.pop_front();
        continue;
      }
      Transfer& t = *it->second;
      if (!t.decoding->Step(kDecodeBytesPerPump)) return;
      t.answer = t.decoding->Take();
      t.decoding.reset();
      ready.push_back(t.id);
      decoding.pop_front();
      return;
    }
  }

  void Perform() {
    int stillRunning = 0;
    CURLMcode mc = curl_multi_perform(multi, &stillRunning);
    if (mc != CURLM_OK) {
      trace.Line(std::string("[ERROR] http: transfer engine: ") + curl_multi_strerror(mc));
    }
  }

  // Moves the transfers on and marks the finished ones ready for delivery.
  void Collect() {
    Perform();
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      if (t == nullptr || t->done) continue;
      Finish(*t, msg->data.result);
    }
  }

  // Whether a request with an id from `first` on is still on its way.
  bool RunningFrom(HttpRequestId first) const {
    for (auto it = transfers.lower_bound(first); it != transfers.end(); ++it) {
      if (!it->second->done) return true;
    }
    return false;
  }

  void Pump(double tickSeconds) {
    const double wait = std::min(options.pumpBudgetSeconds,
                                 options.pumpTickLimitSeconds - std::max(tickSeconds, 0.0));
    const double deadline = clock.Now() + std::max(wait, 0.0);
    // Requests from this id on are made by this Pump's callbacks.
    const HttpRequestId firstMadeHere = nextId;
    if (running > 0) Collect();
    Decode();
    Deliver();
    while (running > 0 && RunningFrom(firstMadeHere)) {
      // Sends what the callbacks asked for, and takes what finished meanwhile (a quick answer
      // may finish inside this very call).
      Collect();
      const double left = deadline - clock.Now();
      if (!(left > 0)) break;  // what finished waits for the next Pump
      if (!ready.empty()) {
        Deliver();
        continue;
      }
      // Waits for an answer, at most what is left of the budget.
      const int waitMs = std::max(1, static_cast<int>(left * 1000.0));
      if (curl_multi_poll(multi, nullptr, 0, waitMs, nullptr) != CURLM_OK) break;
    }
  }

  // Runs the callbacks of the requests finished so far.
  void Deliver() {
    if (ready.empty()) return;
    // The batch is taken whole; what the callbacks finish goes to a later round. The two
    // buffers swap roles and keep their room.
    std::vector<HttpRequestId> batch;
    batch.swap(ready);
    ready.swap(spareReady);
    for (HttpRequestId id : batch) {
      auto it = transfers.find(id);
      if (it == transfers.end() || !it->second->done) continue;  // cancelled meanwhile
      std::unique_ptr<Transfer> transfer = std::move(it->second);
      transfers.erase(it);
      if (!transfer->callback) continue;
      try {
        transfer->callback(std::move(transfer->answer));
      } catch (const std::exception& e) {
        trace.Line("[ERROR] http: callback of " + transfer->TraceName() + " failed: " + e.what());
      } catch (...) {
        trace.Line("[ERROR] http: callback of " + transfer->TraceName() + " failed");
      }
    }
    batch.clear();
    spareReady.swap(batch);
  }
};

CurlHttpClient::CurlHttpClient(Trace& trace, HttpClientOptions options, const Clock* clock)
    : impl_(std::make_unique<Impl>(trace, options, clock)) {}

CurlHttpClient::~CurlHttpClient() = default;

void CurlHttpClient::SetOptions(const HttpClientOptions& options) {
  impl_->options = options;
}

const HttpClientOptions& CurlHttpClient::Options() const {
  return impl_->options;
}

HttpRequestId CurlHttpClient::Request(HttpRequest request, HttpCallback callback) {
  return impl_->Start(std::move(request), std::move(callback));
}

bool CurlHttpClient::Cancel(HttpRequestId id) {
  return impl_->Cancel(id);
}

void CurlHttpClient::Pump() {
  impl_->Pump(0);
}

void CurlHttpClient::Pump(double tickSeconds) {
  impl_->Pump(tickSeconds);
}

std::size_t CurlHttpClient::PendingCount() const {
  return impl_->transfers.size();
}

}  // namespace platform
