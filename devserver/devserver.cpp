#include "devserver/devserver.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>

#include "platform/files.h"
#include "server.h"

namespace devserver {

namespace {

constexpr size_t kLogCap = 20000;
// The most that one provider call generates, so a large packet never sits in memory whole.
constexpr size_t kStreamChunk = 64 * 1024;
// A delayed fault occupies its thread for the whole delay, so many long delays at once can hold up
// other requests.
constexpr int kThreads = 16;

struct Prefix {
  const char* path;
  const char* host;
};
// The rest of the path becomes the route: "/cdn/images/a.png" gives host "cdn" and route
// "images/a.png". The closing slash keeps "/cdnx/" from matching.
constexpr Prefix kPrefixes[] = {
    {"/api-host/", "api"}, {"/auth-host/", "auth"}, {"/cdn/", "cdn"}, {"/history/", "history"}};

// `route` ends `path` at a segment boundary.
bool RouteMatches(std::string_view path, std::string_view route) {
  while (!route.empty() && route.front() == '/') route.remove_prefix(1);
  // A route that is empty or only slashes matches nothing, instead of every path.
  if (route.empty() || route.size() > path.size()) return false;
  if (path.substr(path.size() - route.size()) != route) return false;
  // "login" matches "/auth-host/api/login" but not "/auth-host/api/relogin". The equal-size test
  // comes first, as the index would wrap without it.
  return path.size() == route.size() || path[path.size() - route.size() - 1] == '/';
}

// The request target with the values of secret-looking query keys masked; the order of
// the query stays as sent.
std::string RedactedTarget(const httplib::Request& req) {
  size_t q = req.target.find('?');
  if (q == std::string::npos) return req.path;
  static const std::set<std::string> secret = {"token",        "access_token", "refresh_token",
                                               "password",     "guid",         "old_password",
                                               "new_password", "deviceId"};
  std::string out = req.path + "?";
  std::string_view query = std::string_view(req.target).substr(q + 1);
  bool first = true;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    size_t eq = part.find('=');
    std::string key(part.substr(0, eq));
    if (!first) out += '&';
    first = false;
    // "token=abc&x=1" becomes "token=***&x=1"; a key without "=" has no value to mask and is kept.
    if (eq != std::string_view::npos && secret.count(key) != 0) {
      out += key + "=***";
    } else {
      out += part;
    }
  }
  return out;
}

std::string Bearer(const httplib::Request& req) {
  std::string h = req.get_header_value("Authorization");
  // The scheme is compared without regard to case, the token keeps its own, and a header with
  // nothing after "Bearer " counts as no token.
  if (h.size() > 7 && Lower(h.substr(0, 7)) == "bearer ") return h.substr(7);
  return {};
}

// Closes the connection that carries `req` without an answer: the socket whose two ends
// are the request's local and remote addresses is shut down. httplib's later write fails
// and it drops the connection.
bool ShutdownConnection(const httplib::Request& req) {
  // On Linux this directory has one entry for each open descriptor of the process, named by its
  // number.
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return false;
  bool done = false;
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(e->d_name, &end, 10);
    // Skips "." and "..", where strtol stops at the first character.
    if (*end != '\0' || fd < 0) continue;
    struct stat st {};
    if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t len = sizeof local;
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &len) != 0 ||
        local.sin_family != AF_INET) {
      continue;
    }
    len = sizeof peer;
    // Fails for the listening socket, which shares the local port but has no peer.
    if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &len) != 0) {
      continue;
    }
    char addr[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, addr, sizeof addr);
    // The accepted connections share the local port, so the peer's port and address must match
    // too. A client in the same process has a socket with the two ends swapped, which does not
    // match.
    if (ntohs(local.sin_port) == req.local_port && ntohs(peer.sin_port) == req.remote_port &&
        req.remote_addr == addr) {
      ::shutdown(static_cast<int>(fd), SHUT_RDWR);
      // The socket is shut down but not closed, because httplib still owns the descriptor; closing
      // it here could free the number for another connection while httplib still uses it.
      done = true;
      break;
    }
  }
  ::closedir(dir);
  return done;
}

}  // namespace

double DevServer::Impl::Now() const {
  // Token checks take their time from here, so a clock in the options lets a test move time
  // without waiting.
  if (options.clock) return options.clock();
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

void DevServer::Impl::Trace(const std::string& line) {
  if (!options.trace) return;
  // Keeps calls of the trace function from overlapping. That function must not cause another trace
  // line on the same thread, which would deadlock on this mutex.
  std::lock_guard<std::mutex> lock(traceMutex);
  options.trace("[DEVSERVER] " + line);
}

std::string DevServer::Impl::Base() const {
  return "http://127.0.0.1:" + std::to_string(port.load()) + "/";
}

// The caller must hold the mutex. A packet without a set revision counts as revision 0.
int DevServer::Impl::Revision(int64_t gameId, const std::string& packetId) const {
  auto it = revisions.find(std::to_string(gameId) + "/" + packetId);
  return it == revisions.end() ? 0 : it->second;
}

// Null when the access token is not accepted. It reads the accounts without locking, so the caller
// holds the mutex, and keeps it while using the returned pointer.
User* DevServer::Impl::SignedIn(const Req& r) {
  auto uid = accounts.CheckAccess(r.bearer, Now());
  return uid ? accounts.Find(*uid) : nullptr;
}

// ---- dispatch ----------------------------------------------------------------------

void DevServer::Impl::Handle(const httplib::Request& req, httplib::Response& res) {
  // Ranges are answered here, not by httplib, so that injected bodies stay whole. (The
  // request is httplib's own non-const object; only its parsed ranges are dropped.)
  std::string range = req.get_header_value("Range");
  const_cast<httplib::Request&>(req).ranges.clear();

  // Control requests are answered before faults are looked up, so a fault cannot block its own
  // removal, and they do not appear in the log.
  if (StartsWith(req.path, "/control/")) {
    Write(res, Control(req), false);
    return;
  }

  Req r(req);
  for (const Prefix& p : kPrefixes) {
    if (StartsWith(req.path, p.path)) {
      r.host = p.host;
      r.route = req.path.substr(std::string_view(p.path).size());
      break;
    }
  }
  r.bearer = Bearer(req);
  ParseFields(r);

  std::optional<Fault> fault = TakeFault(req.path);
  // TakeFault has released the mutex by now, so other requests go on during the delay.
  if (fault && fault->delaySeconds > 0) Wait(fault->delaySeconds);

  LogEntry entry{req.method,        RedactedTarget(req), 0,
                 fault.has_value(), !r.bearer.empty(),   r.fieldNames};
  if (fault && fault->action == Fault::Action::kNoAnswer) {
    if (!ShutdownConnection(req)) {
      // Without the socket, drop the answer after its headers instead.
      Answer a = Fail(500, "no answer");
      Write(res, a, true);
    }
    // The logged status stays 0, which marks a request that got no answer.
    Record(std::move(entry));
    return;
  }

  Answer a;
  // A status of 503 alone gives a body with the message "Injected status 503", and a body alone
  // goes out with 200. In both cases the real handler does not run, so no account changes. A fault
  // with neither, such as a pure delay, falls through to the normal answer.
  if (fault && (fault->status || fault->body)) {
    a.status = fault->status.value_or(200);
    a.body =
        fault->body
            ? *fault->body
            : platform::DumpJson(Value{{"status", false},
                                       {"message", "Injected status " + std::to_string(a.status)}});
  } else if (r.host.empty()) {
    a = Fail(404, "Unknown endpoint");
  } else if (r.badBody) {
    a = Fail(400, "The body is not a JSON record");
  } else {
    a = Route(r, range);
  }
  entry.status = a.status;
  Write(res, a, fault && fault->action == Fault::Action::kDropBody);
  Record(std::move(entry));
}

// Fields from the query and the body: a JSON record (whatever the Content-Type says, as
// a client may post JSON with a form type) or form fields.
void DevServer::Impl::ParseFields(Req& r) {
  // The query is read first, so a body field with the same name replaces it. Only body names go
  // into fieldNames; query names already show in the logged path.
  const httplib::Request& req = r.http;
  size_t q = req.target.find('?');
  if (q != std::string::npos) {
    httplib::Params query;
    httplib::detail::parse_query_text(req.target.substr(q + 1), query);
    for (const auto& [k, v] : query) r.fields[k] = v;
  }
  const std::string& body = req.body;
  size_t first = body.find_first_not_of(" \t\r\n");
  // A missing body is not a bad one; the request goes on with its query fields.
  if (first == std::string::npos) return;
  if (body[first] != '{' &&
      req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") !=
          std::string::npos) {
    httplib::Params form;
    httplib::detail::parse_query_text(body, form);
    for (const auto& [k, v] : form) {
      r.fields[k] = v;
      r.fieldNames.push_back(k);
    }
    return;
  }
  auto parsed = platform::ParseJson(body);
  if (!parsed || !parsed->is_object()) {
    // Handle turns this into a 400, but only if no fault has set the answer.
    r.badBody = true;
    return;
  }
  for (auto& [k, v] : parsed->items()) {
    r.fields[k] = v;
    r.fieldNames.push_back(k);
  }
}

std::optional<Fault> DevServer::Impl::TakeFault(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex);
  // The first matching fault in order of adding wins; later ones wait until it is used up or
  // cleared.
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (!RouteMatches(path, it->fault.route)) continue;
    Fault f = it->fault;
    // With a count of 2, the first request leaves 1 and the second removes the fault, so the third
    // is answered normally. The copy is taken before, since erasing destroys the element.
    if (it->fault.count > 0 && --it->fault.count == 0) faults.erase(it);
    return f;
  }
  return std::nullopt;
}

void DevServer::Impl::Wait(double seconds) {
  std::unique_lock<std::mutex> lock(waitMutex);
  // The cap is repeated here because faults added through DevServer::AddFault do not pass
  // ParseFault. The predicate returns at once if Stop has already set the flag.
  waitCv.wait_for(lock, std::chrono::duration<double>(std::min(seconds, 3600.0)),
                  [this] { return stopping; });
}

void DevServer::Impl::Record(LogEntry entry) {
  // Built before the entry is moved into the log.
  std::string line = entry.method + " " + entry.path + " " + std::to_string(entry.status);
  if (entry.fault) line += " (fault)";
  {
    std::lock_guard<std::mutex> lock(mutex);
    log.push_back(std::move(entry));
    if (log.size() > kLogCap) log.pop_front();
  }
  // Traced after the mutex is released, so the trace function may itself read the request log.
  Trace(line);
}

void DevServer::Impl::Write(httplib::Response& res, const Answer& a, bool dropBody) {
  res.status = a.status;
  for (const auto& [k, v] : a.headers) res.set_header(k, v);
  if (a.stream) {
    // Copied into locals because httplib calls the provider after Write has returned, when the
    // Answer may be gone.
    uint64_t seed = a.seed;
    uint64_t start = a.offset;
    uint64_t length = a.length;
    // The full length is still announced: for 1000 bytes the client is told 1000, receives 500 and
    // then loses the connection.
    uint64_t stopAt = dropBody ? length / 2 : length;
    if (length == 0) {
      res.set_content("", a.contentType);
      return;
    }
    res.set_content_provider(
        static_cast<size_t>(length), a.contentType,
        [seed, start, stopAt, this](size_t offset, size_t size, httplib::DataSink& sink) {
          // Returning false makes httplib drop the connection, which cuts a body short and also
          // lets Stop end a long download.
          if (offset >= stopAt || IsStopping()) return false;
          // If httplib asks for all that remains, 200000 bytes go out as three pieces of 65536 and
          // one of 3392.
          size_t n = static_cast<size_t>(std::min<uint64_t>({size, kStreamChunk, stopAt - offset}));
          std::string buf(n, '\0');
          // `offset` counts from the start of the answer, so the start of the range is added to
          // get the place in the packet.
          Catalogue::FillPacketBytes(seed, start + offset, buf.data(), n);
          return sink.write(buf.data(), n);
        });
    return;
  }
  if (dropBody && !a.body.empty()) {
    auto body = std::make_shared<std::string>(a.body);
    // Rounded down, so a body of one byte sends its headers and nothing else.
    size_t half = body->size() / 2;
    res.set_content_provider(body->size(), a.contentType,
                             [body, half](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset >= half) return false;
                               return sink.write(body->data() + offset, half - offset);
                             });
    return;
  }
  res.set_content(a.body, a.contentType);
}

bool DevServer::Impl::IsStopping() {
  std::lock_guard<std::mutex> lock(waitMutex);
  return stopping;
}

Answer DevServer::Impl::Route(const Req& r, const std::string& range) {
  if (r.host == "cdn") return Content(r, range);
  if (r.host == "history") return History(r);
  // The API and authentication hosts: the host prefix itself answers the reachability
  // probe; everything else lies under "api/".
  if (r.route.empty()) return Ok();
  if (!StartsWith(r.route, "api/")) return Fail(404, "Unknown endpoint");
  // "/auth-host/api/login" has the route "api/login" and reaches Auth with the name "login".
  std::string name = r.route.substr(4);
  return r.host == "auth" ? Auth(r, name) : Api(r, name);
}

DevServer::DevServer() : impl_(std::make_unique<Impl>()) {}

DevServer::~DevServer() {
  Stop();
}

bool DevServer::Start(const Options& options) {
  Impl& s = *impl_;
  // A second Start on a running server returns false and leaves it untouched.
  if (s.running) return false;
  s.options = options;
  std::string dir = options.fixtureDir;
#ifdef HUB_ASSET_DIR
  if (dir.empty()) dir = std::string(HUB_ASSET_DIR) + "/devserver";
#endif
  std::string error;
  s.catalogue = Catalogue::Load(dir, error, options.games);
  if (!s.catalogue) {
    s.Trace("[ERROR] fixture " + error);
    return false;
  }
  s.ResetState();
  {
    std::lock_guard<std::mutex> lock(s.waitMutex);
    // An earlier Stop left the flag set; with it, delays would end at once and packet streams
    // would be cut.
    s.stopping = false;
  }
  // A peer that closes early must not kill the process with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);

  s.server = std::make_unique<httplib::Server>();
  httplib::Server& svr = *s.server;
  svr.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  // SO_REUSEADDR only: httplib's default also sets SO_REUSEPORT, with which a second
  // server on the same port would quietly share its requests with the first.
  svr.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Small answers go out at once instead of waiting for the peer's delayed acknowledgement.
  svr.set_tcp_nodelay(true);
  // httplib keeps a pool thread on each open connection, so a short idle limit frees the threads
  // soon.
  svr.set_keep_alive_timeout(1);
  svr.set_keep_alive_max_count(100);
  svr.set_exception_handler(
      [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
        impl_->Trace("[ERROR] " + req.method + " " + RedactedTarget(req) + " failed");
        res.status = 500;
        res.set_content(R"({"status":false,"message":"Internal error"})", "application/json");
      });
  // 8 MiB; httplib refuses larger bodies before the handler sees them.
  svr.set_payload_max_length(8 << 20);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    impl_->Handle(req, res);
  };
  // One handler takes every path of these four methods, and Handle does the routing.
  svr.Get(".*", handler);
  svr.Post(".*", handler);
  svr.Put(".*", handler);
  svr.Delete(".*", handler);
  int port = 0;
  if (options.port == 0) {
    // Port 0 lets the system pick a free port, which Port and Config then report.
    port = svr.bind_to_any_port("127.0.0.1");
  } else if (svr.bind_to_port("127.0.0.1", options.port)) {
    port = options.port;
  }
  // Covers both failures: bind_to_any_port returns a negative number, and a fixed port that cannot
  // be bound leaves 0.
  if (port <= 0) {
    s.Trace("[ERROR] cannot listen on 127.0.0.1:" + std::to_string(options.port));
    s.server.reset();
    return false;
  }
  // Set before the listener starts, so that Base is right for the first request.
  s.port = port;
  // The thread holds a reference to the server, so Stop joins it before destroying the server.
  s.thread = std::thread([&svr] { svr.listen_after_bind(); });
  // Wait until the listener runs, so that a Stop right after Start finds it.
  for (int i = 0; i < 5000 && !svr.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  s.running = true;
  s.Trace("listening on " + s.Base());
  return true;
}

void DevServer::Stop() {
  Impl& s = *impl_;
  if (!s.running) return;
  {
    // Setting the flag under the lock keeps a waiter from missing the wake-up between its check
    // and its sleep.
    std::lock_guard<std::mutex> lock(s.waitMutex);
    s.stopping = true;
  }
  s.waitCv.notify_all();
  // Makes listen_after_bind return once the running requests have ended, which is why delays and
  // streams are told to stop first.
  s.server->stop();
  if (s.thread.joinable()) s.thread.join();
  s.server.reset();
  s.running = false;
  s.Trace("stopped");
}

bool DevServer::IsRunning() const {
  return impl_->running;
}

int DevServer::Port() const {
  return impl_->port;
}

Value DevServer::Config() const {
  // The port is known only after a successful Start, so the addresses are of no use before it. The
  // path prefixes must agree with kPrefixes.
  std::string base = impl_->Base();
  return Value{{"mobile_hub", Value{{"api_host", base + "api-host/"},
                                    {"auth_host", base + "auth-host/"},
                                    {"cdn_host", base + "cdn/"},
                                    {"history_host", base + "history/"}}},
               {"version", Value{{"currentVersion", impl_->options.clientVersion}}}};
}

int DevServer::AddFault(const Fault& fault) {
  return impl_->AddFault(fault);
}

void DevServer::ClearFaults() {
  impl_->ClearFaults();
}

void DevServer::ExpireTokens(TokenKind kind, std::optional<int64_t> userId) {
  impl_->Expire(kind, userId);
}

void DevServer::Reset() {
  impl_->ResetState();
}

std::vector<LogEntry> DevServer::RequestLog() const {
  // Returns a copy made under the lock, so the caller can walk it while requests go on.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return {impl_->log.begin(), impl_->log.end()};
}

Value DevServer::RequestLogValue() const {
  return impl_->LogValue();
}

void DevServer::ClearLog() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->log.clear();
}

std::optional<SocialIdentity> DevServer::IssueSocialIdentity(const std::string& provider,
                                                             const std::string& email) {
  return impl_->IssueIdentity(provider, email);
}

// Takes effect for later requests; an answer already streaming keeps the seed it started with.
bool DevServer::SetPacketRevision(int64_t gameId, const std::string& packetId, int revision) {
  return impl_->SetRevision(gameId, packetId, revision);
}

bool DevServer::SetGameHidden(int64_t gameId, bool hidden) {
  return impl_->SetHidden(gameId, hidden);
}

}  // namespace devserver
