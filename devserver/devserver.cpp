#include "devserver/devserver.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "accounts.h"
#include "catalogue.h"
#include "crypto.h"
#include "platform/files.h"

namespace devserver {

using platform::Value;

namespace {

constexpr size_t kLogCap = 20000;
constexpr size_t kMaxSaveText = 1 << 20;
constexpr size_t kStreamChunk = 64 * 1024;
constexpr int kThreads = 16;

// An answer before it is written: a JSON or file body, or a packet range made on the fly.
struct Answer {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  httplib::Headers headers;
  bool stream = false;
  uint64_t seed = 0;
  uint64_t offset = 0;
  uint64_t length = 0;
};

Answer Json(int status, const Value& v) {
  Answer a;
  a.status = status;
  a.body = platform::DumpJson(v);
  return a;
}

Answer Fail(int status, const std::string& message) {
  return Json(status, Value{{"status", false}, {"message", message}});
}

Answer Ok(Value v = Value::object()) {
  Value out = Value{{"status", true}};
  for (auto& [k, val] : v.items()) out[k] = val;
  return Json(200, out);
}

// A parsed request: which host prefix, the route after it, the posted fields and the bearer.
struct Req {
  explicit Req(const httplib::Request& request) : http(request) {}
  const httplib::Request& http;
  std::string host;   // "api", "auth", "cdn", "history"
  std::string route;  // path after the prefix, no query: "api/games", "games/3/manifest.json"
  Value fields = Value::object();
  std::vector<std::string> fieldNames;
  std::string bearer;
  bool badBody = false;
};

struct Prefix {
  const char* path;
  const char* host;
};
constexpr Prefix kPrefixes[] = {
    {"/api-host/", "api"}, {"/auth-host/", "auth"}, {"/cdn/", "cdn"}, {"/history/", "history"}};

bool StartsWith(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

// `route` ends `path` at a segment boundary.
bool RouteMatches(std::string_view path, std::string_view route) {
  while (!route.empty() && route.front() == '/') route.remove_prefix(1);
  if (route.empty() || route.size() > path.size()) return false;
  if (path.substr(path.size() - route.size()) != route) return false;
  return path.size() == route.size() || path[path.size() - route.size() - 1] == '/';
}

std::optional<int64_t> ParseId(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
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
  if (h.size() > 7 && Lower(h.substr(0, 7)) == "bearer ") return h.substr(7);
  return {};
}

bool ValidEmail(const std::string& email) {
  if (email.size() < 3 || email.size() > 254) return false;
  size_t at = email.find('@');
  if (at == 0 || at == std::string::npos || email.find('@', at + 1) != std::string::npos) {
    return false;
  }
  std::string domain = email.substr(at + 1);
  size_t dot = domain.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == domain.size()) return false;
  for (unsigned char c : email) {
    if (c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

bool ValidBirth(const std::string& birth) {
  if (birth.size() != 10 || birth[4] != '-' || birth[7] != '-') return false;
  auto y = ParseId(birth.substr(0, 4));
  auto m = ParseId(birth.substr(5, 2));
  auto d = ParseId(birth.substr(8, 2));
  if (!y || !m || !d || *y < 1900 || *y > 2100 || *m < 1 || *m > 12 || *d < 1) return false;
  const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(*y)},
                                         std::chrono::month{static_cast<unsigned>(*m)},
                                         std::chrono::day{static_cast<unsigned>(*d)}};
  return date.ok();
}

std::string Base64(std::string_view data) {
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// Closes the connection that carries `req` without an answer: the socket whose two ends
// are the request's local and remote addresses is shut down. httplib's later write fails
// and it drops the connection.
bool ShutdownConnection(const httplib::Request& req) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return false;
  bool done = false;
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(e->d_name, &end, 10);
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
    if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &len) != 0) {
      continue;
    }
    char addr[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, addr, sizeof addr);
    if (ntohs(local.sin_port) == req.local_port && ntohs(peer.sin_port) == req.remote_port &&
        req.remote_addr == addr) {
      ::shutdown(static_cast<int>(fd), SHUT_RDWR);
      done = true;
      break;
    }
  }
  ::closedir(dir);
  return done;
}

Value Profile(const User& u) {
  Value p = Value{{"usertype", u.usertype}, {"userName", u.userName}};
  if (!u.email.empty()) p["email"] = u.email;
  if (!u.gender.empty()) p["gender"] = u.gender;
  if (!u.birth.empty()) p["birth"] = u.birth;
  return p;
}

Answer TokenAnswer(const User& u, const TokenPair& tokens) {
  if (tokens.access.empty()) return Fail(500, "Cannot issue tokens");
  return Ok(Value{{"access_token", tokens.access},
                  {"refresh_token", tokens.refresh},
                  {"userId", u.id},
                  {"usertype", u.usertype}});
}

std::string Field(const Req& r, const char* key) {
  auto v = platform::ReadString(r.fields, key);
  return v ? *v : std::string();
}

}  // namespace

struct DevServer::Impl {
  struct StoredFault {
    int id = 0;
    Fault fault;
  };

  Options options;
  std::unique_ptr<Catalogue> catalogue;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  std::atomic<int> port{0};
  std::atomic<bool> running{false};

  mutable std::mutex mutex;  // guards everything below
  Accounts accounts;
  std::deque<StoredFault> faults;
  int nextFaultId = 1;
  std::deque<LogEntry> log;
  std::map<std::string, int> revisions;  // "<game>/<packet>" -> revision
  std::set<int64_t> hidden;

  std::mutex waitMutex;
  std::condition_variable waitCv;
  bool stopping = false;

  std::mutex traceMutex;

  double Now() const {
    if (options.clock) return options.clock();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
  }

  void Trace(const std::string& line) {
    if (!options.trace) return;
    std::lock_guard<std::mutex> lock(traceMutex);
    options.trace("[DEVSERVER] " + line);
  }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port.load()) + "/"; }

  int Revision(int64_t gameId, const std::string& packetId) const {
    auto it = revisions.find(std::to_string(gameId) + "/" + packetId);
    return it == revisions.end() ? 0 : it->second;
  }

  // ---- dispatch ----------------------------------------------------------------------

  void Handle(const httplib::Request& req, httplib::Response& res) {
    // Ranges are answered here, not by httplib, so that injected bodies stay whole. (The
    // request is httplib's own non-const object; only its parsed ranges are dropped.)
    std::string range = req.get_header_value("Range");
    const_cast<httplib::Request&>(req).ranges.clear();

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
    if (fault && fault->delaySeconds > 0) Wait(fault->delaySeconds);

    LogEntry entry{req.method,        RedactedTarget(req), 0,
                   fault.has_value(), !r.bearer.empty(),   r.fieldNames};
    if (fault && fault->action == Fault::Action::kNoAnswer) {
      if (!ShutdownConnection(req)) {
        // Without the socket, drop the answer after its headers instead.
        Answer a = Fail(500, "no answer");
        Write(res, a, true);
      }
      Record(std::move(entry));
      return;
    }

    Answer a;
    if (fault && (fault->status || fault->body)) {
      a.status = fault->status.value_or(200);
      a.body =
          fault->body
              ? *fault->body
              : platform::DumpJson(Value{
                    {"status", false}, {"message", "Injected status " + std::to_string(a.status)}});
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
  static void ParseFields(Req& r) {
    const httplib::Request& req = r.http;
    size_t q = req.target.find('?');
    if (q != std::string::npos) {
      httplib::Params query;
      httplib::detail::parse_query_text(req.target.substr(q + 1), query);
      for (const auto& [k, v] : query) r.fields[k] = v;
    }
    const std::string& body = req.body;
    size_t first = body.find_first_not_of(" \t\r\n");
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
      r.badBody = true;
      return;
    }
    for (auto& [k, v] : parsed->items()) {
      r.fields[k] = v;
      r.fieldNames.push_back(k);
    }
  }

  std::optional<Fault> TakeFault(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      if (!RouteMatches(path, it->fault.route)) continue;
      Fault f = it->fault;
      if (it->fault.count > 0 && --it->fault.count == 0) faults.erase(it);
      return f;
    }
    return std::nullopt;
  }

  void Wait(double seconds) {
    std::unique_lock<std::mutex> lock(waitMutex);
    waitCv.wait_for(lock, std::chrono::duration<double>(std::min(seconds, 3600.0)),
                    [this] { return stopping; });
  }

  void Record(LogEntry entry) {
    std::string line = entry.method + " " + entry.path + " " + std::to_string(entry.status);
    if (entry.fault) line += " (fault)";
    {
      std::lock_guard<std::mutex> lock(mutex);
      log.push_back(std::move(entry));
      if (log.size() > kLogCap) log.pop_front();
    }
    Trace(line);
  }

  void Write(httplib::Response& res, const Answer& a, bool dropBody) {
    res.status = a.status;
    for (const auto& [k, v] : a.headers) res.set_header(k, v);
    if (a.stream) {
      uint64_t seed = a.seed;
      uint64_t start = a.offset;
      uint64_t length = a.length;
      uint64_t stopAt = dropBody ? length / 2 : length;
      if (length == 0) {
        res.set_content("", a.contentType);
        return;
      }
      res.set_content_provider(
          static_cast<size_t>(length), a.contentType,
          [seed, start, stopAt, this](size_t offset, size_t size, httplib::DataSink& sink) {
            if (offset >= stopAt || IsStopping()) return false;
            size_t n =
                static_cast<size_t>(std::min<uint64_t>({size, kStreamChunk, stopAt - offset}));
            std::string buf(n, '\0');
            Catalogue::FillPacketBytes(seed, start + offset, buf.data(), n);
            return sink.write(buf.data(), n);
          });
      return;
    }
    if (dropBody && !a.body.empty()) {
      auto body = std::make_shared<std::string>(a.body);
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

  bool IsStopping() {
    std::lock_guard<std::mutex> lock(waitMutex);
    return stopping;
  }

  // ---- routes ------------------------------------------------------------------------

  Answer Route(const Req& r, const std::string& range) {
    if (r.host == "cdn") return Content(r, range);
    if (r.host == "history") {
      if (r.route == "channelCreate") return ChannelCreate(r);
      return Fail(404, "Unknown endpoint");
    }
    // The API and authentication hosts: the host prefix itself answers the reachability
    // probe; everything else lies under "api/".
    if (r.route.empty()) return Ok();
    if (!StartsWith(r.route, "api/")) return Fail(404, "Unknown endpoint");
    std::string name = r.route.substr(4);
    if (r.host == "auth") {
      if (name == "login") return Login(r);
      if (name == "registration") return Registration(r);
      if (name == "refreshAccessToken") return Refresh(r);
      static const std::set<std::string> authed = {"user", "user/save", "reset/password",
                                                   "get/delete", "delete"};
      if (authed.count(name) == 0) return Fail(404, "Unknown endpoint");
    } else {
      static const std::set<std::string> authed = {
          "getTime", "client/min_version", "saves/get", "saves/put", "games", "series",
          "offers",  "getGameLikes",       "chat_rooms"};
      bool rating = StartsWith(name, "likeTheGame/") || StartsWith(name, "unlikeTheGame/");
      if (authed.count(name) == 0 && !rating) return Fail(404, "Unknown endpoint");
    }

    std::unique_lock<std::mutex> lock(mutex);
    auto uid = accounts.CheckAccess(r.bearer, Now());
    User* user = uid ? accounts.Find(*uid) : nullptr;
    if (user == nullptr) return Fail(401, "Unauthorized");

    if (r.host == "auth") {
      if (name == "user") return Ok(Value{{"user", Profile(*user)}});
      if (name == "user/save") return SaveUser(r, *user, lock);
      if (name == "reset/password") return ResetPassword(r);
      if (name == "get/delete") {
        user->deleteGuid = RandomHex(16);
        if (user->deleteGuid.empty()) return Fail(500, "Cannot issue a deletion id");
        return Ok(Value{{"guid", user->deleteGuid}});
      }
      // "delete": only the guid that "get/delete" gave this very user.
      std::string guid = Field(r, "guid");
      if (user->deleteGuid.empty() || guid != user->deleteGuid) {
        return Fail(200, "Unknown deletion id");
      }
      accounts.Remove(user->id);
      return Ok(Value{{"message", "The account was deleted"}});
    }

    if (name == "getTime") return Ok(Value{{"time", static_cast<int64_t>(std::floor(Now()))}});
    if (name == "client/min_version") {
      if (Field(r, "store").empty()) return Fail(400, "store is required");
      return Ok(Value{{"min_version", options.minClientVersion}});
    }
    if (name == "saves/get") {
      std::string key = Field(r, "key");
      if (key.empty()) return Fail(400, "key is required");
      auto it = user->saves.find(key);
      std::string data = it == user->saves.end() ? std::string("[]") : it->second;
      return Ok(Value{{"save", Value{{"collection_name", key}, {"data", data}}}});
    }
    if (name == "saves/put") return PutSaves(r, *user);
    if (name == "games" || name == "series" || name == "offers") {
      if (Field(r, "lang").empty() || Field(r, "store").empty()) {
        return Fail(400, "lang and store are required");
      }
      std::string cdn = Base() + "cdn/";
      if (name == "games") {
        auto now = static_cast<int64_t>(std::floor(Now()));
        return Ok(Value{{"games", catalogue->GamesList(cdn, now, hidden)}});
      }
      if (name == "series") return Ok(Value{{"series", catalogue->SeriesList(cdn)}});
      return Ok(Value{{"offers", catalogue->OffersList()}});
    }
    if (name == "getGameLikes") {
      Value games = Value::array();
      for (int64_t id : user->likes) games.push_back(id);
      return Ok(Value{{"games", games}});
    }
    if (name == "chat_rooms") return Ok(Value{{"settings", catalogue->ChatSettings()}});
    // likeTheGame/<id>, unlikeTheGame/<id>
    bool like = StartsWith(name, "likeTheGame/");
    auto id = ParseId(name.substr(name.find('/') + 1));
    if (!id || catalogue->FindGame(*id) == nullptr) return Fail(404, "Unknown game");
    auto& likes = user->likes;
    auto at = std::find(likes.begin(), likes.end(), *id);
    if (like && at == likes.end()) likes.push_back(*id);
    if (!like && at != likes.end()) likes.erase(at);
    return Ok();
  }

  Answer Login(const Req& r) {
    // One endpoint, three ways in: a social identity token, an e-mail (or player name) with
    // a password, or the device id alone for the guest account of that device.
    static const std::pair<const char*, const char*> social[] = {
        {"googleId", "google"}, {"appleId", "apple"}, {"facebookId", "fb"}};
    for (const auto& [key, provider] : social) {
      if (r.fields.contains(key)) return SocialLogin(r, key, provider);
    }
    std::string login = Field(r, "loginOrEmail");
    if (login.empty()) login = Field(r, "email");
    if (!login.empty() || r.fields.contains("password")) {
      std::string password = Field(r, "password");
      std::string record;
      int64_t id = 0;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (User* u = accounts.FindByLogin(login)) {
          record = u->password;
          id = u->id;
        }
      }
      if (record.empty() || !VerifyPassword(password, record)) {
        return Fail(200, "Wrong login or password");
      }
      std::lock_guard<std::mutex> lock(mutex);
      User* u = accounts.Find(id);
      if (u == nullptr) return Fail(200, "Wrong login or password");
      return TokenAnswer(*u, Issue(u->id));
    }
    std::string device = Field(r, "deviceId");
    if (device.empty()) return Fail(400, "deviceId is required");
    std::lock_guard<std::mutex> lock(mutex);
    User* u = accounts.FindGuest(device);
    if (u == nullptr) {
      u = &accounts.Create("guest");
      u->deviceId = device;
      u->userName = "Guest " + std::to_string(u->id);
    }
    return TokenAnswer(*u, Issue(u->id));
  }

  Answer SocialLogin(const Req& r, const char* key, const std::string& provider) {
    std::string token = Field(r, key);
    std::lock_guard<std::mutex> lock(mutex);
    const Accounts::Identity* ident = accounts.FindIdentity(token);
    if (token.empty() || ident == nullptr || ident->provider != provider) {
      return Fail(200, "The social sign-in was refused");
    }
    Accounts::Identity who = *ident;
    User* u = accounts.FindLinked(who.provider, who.subject);
    if (u == nullptr && !who.email.empty()) u = accounts.FindByEmail(who.email);
    if (u != nullptr && u->usertype != "user") u = nullptr;
    if (u == nullptr) {
      u = &accounts.Create("user");
      u->email = who.email;
      u->userName = who.email.empty()
                        ? "Player " + std::to_string(u->id)
                        : who.email.substr(0, std::min<size_t>(who.email.find('@'), 30));
    }
    accounts.Link(u->id, who.provider, who.subject);
    return TokenAnswer(*u, Issue(u->id));
  }

  Answer Registration(const Req& r) {
    std::string email = Field(r, "email");
    std::string password = Field(r, "password");
    if (!ValidEmail(email)) return Fail(200, "The e-mail is not valid");
    if (password.size() < 6) return Fail(200, "The password is too short");
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (accounts.FindByEmail(email) != nullptr) {
        return Fail(200, "This e-mail is already registered");
      }
    }
    std::string record = HashPassword(password, options.passwordIterations);
    if (record.empty()) return Fail(500, "Cannot store the password");
    std::lock_guard<std::mutex> lock(mutex);
    if (accounts.FindByEmail(email) != nullptr) {
      return Fail(200, "This e-mail is already registered");
    }
    User& u = accounts.Create("user");
    u.email = email;
    u.userName = email.substr(0, std::min<size_t>(email.find('@'), 30));
    u.password = record;
    return TokenAnswer(u, Issue(u.id));
  }

  Answer Refresh(const Req& r) {
    std::lock_guard<std::mutex> lock(mutex);
    auto uid = accounts.CheckRefresh(r.bearer, Now());
    User* u = uid ? accounts.Find(*uid) : nullptr;
    if (u == nullptr) return Fail(401, "Refresh token is expired");
    accounts.RevokeRefresh(r.bearer);
    return TokenAnswer(*u, Issue(u->id));
  }

  TokenPair Issue(int64_t userId) {
    return accounts.Issue(userId, Now(), options.accessLifetime, options.refreshLifetime);
  }

  // Called with the state locked; unlocks around password hashing.
  Answer SaveUser(const Req& r, User& user, std::unique_lock<std::mutex>& lock) {
    const Value& f = r.fields;
    int64_t id = user.id;
    bool any = false;
    std::optional<std::string> name, email, birth, gender, newPassword;
    if (f.contains("userName")) {
      name = Field(r, "userName");
      if (name->empty() || name->size() > 30) {
        return Fail(200, "The player name must have 1 to 30 characters");
      }
      User* holder = accounts.FindByName(*name);
      if (holder != nullptr && holder->id != id) {
        return Fail(200, "This player name is taken");
      }
      any = true;
    }
    if (f.contains("email")) {
      email = Field(r, "email");
      if (user.usertype != "user") return Fail(200, "Sign in to change the e-mail");
      if (!ValidEmail(*email)) return Fail(200, "The e-mail is not valid");
      User* holder = accounts.FindByEmail(*email);
      if (holder != nullptr && holder->id != id) {
        return Fail(200, "This e-mail is already registered");
      }
      any = true;
    }
    if (f.contains("birth")) {
      birth = Field(r, "birth");
      if (!ValidBirth(*birth)) return Fail(200, "The birthday is not a valid date");
      any = true;
    }
    if (f.contains("gender")) {
      gender = Field(r, "gender");
      if (*gender != "male" && *gender != "female" && *gender != "other") {
        return Fail(200, "The gender is not valid");
      }
      any = true;
    }
    if (f.contains("new_password")) {
      if (user.usertype != "user") return Fail(200, "Sign in to change the password");
      newPassword = Field(r, "new_password");
      if (newPassword->size() < 6) return Fail(200, "The new password is too short");
      any = true;
    }
    if (!any) return Fail(200, "Nothing to save");

    std::string record;
    if (newPassword) {
      std::string stored = user.password;
      std::string old = Field(r, "old_password");
      lock.unlock();
      bool allowed = stored.empty() || VerifyPassword(old, stored);
      if (allowed) record = HashPassword(*newPassword, options.passwordIterations);
      lock.lock();
      if (!allowed) return Fail(200, "The old password is wrong");
      if (record.empty()) return Fail(500, "Cannot store the password");
    }
    User* u = accounts.Find(id);
    if (u == nullptr) return Fail(401, "Unauthorized");
    if (name) u->userName = *name;
    if (email) u->email = *email;
    if (birth) u->birth = *birth;
    if (gender) u->gender = *gender;
    if (newPassword) u->password = record;
    return Ok(Value{{"user", Profile(*u)}});
  }

  Answer ResetPassword(const Req& r) {
    std::string email = Field(r, "email");
    if (!ValidEmail(email)) return Fail(200, "The e-mail is not valid");
    if (accounts.FindByEmail(email) == nullptr) return Fail(200, "No account uses this e-mail");
    return Ok(Value{{"message", "A link to reset the password was sent"}});
  }

  Answer PutSaves(const Req& r, User& user) {
    const Value* collections = platform::ReadObject(r.fields, "collections");
    if (collections == nullptr || collections->empty()) {
      return Fail(200, "collections must map names to JSON lists");
    }
    std::map<std::string, std::string> texts;
    for (auto& [key, v] : collections->items()) {
      std::string text;
      if (v.is_string()) {
        text = v.get<std::string>();
        auto parsed = platform::ParseJson(text);
        if (!parsed || !parsed->is_array()) text.clear();
      } else if (v.is_array()) {
        text = platform::DumpJson(v);
      }
      if (key.empty() || text.empty() || text.size() > kMaxSaveText) {
        return Fail(200, "collections must map names to JSON lists");
      }
      texts[key] = text;
    }
    for (auto& [key, text] : texts) user.saves[key] = text;
    return Ok();
  }

  Answer ChannelCreate(const Req& r) {
    std::string channel = Field(r, "ChannelName");
    if (channel.empty()) return Fail(400, "ChannelName is required");
    Value state = Value::object();
    if (const Value* history = catalogue->History(channel)) {
      state["BinaryHistory"] = Base64(platform::DumpJson(*history));
    }
    return Ok(Value{{"ChannelName", channel}, {"ChannelState", state}});
  }

  Answer Content(const Req& r, const std::string& range) {
    const std::string& route = r.route;
    if (StartsWith(route, "images/")) {
      std::string path = catalogue->ImagePath(route.substr(7));
      if (path.empty()) return Fail(404, "Unknown image");
      Answer a;
      a.body = platform::ReadFileText(path).value_or("");
      a.contentType = "image/png";
      return a;
    }
    // games/<id>/manifest.json, games/<id>/<packet>
    if (!StartsWith(route, "games/")) return Fail(404, "Unknown content");
    std::string rest = route.substr(6);
    size_t slash = rest.find('/');
    if (slash == std::string::npos) return Fail(404, "Unknown content");
    auto id = ParseId(rest.substr(0, slash));
    std::string file = rest.substr(slash + 1);
    const GameSpec* game = id ? catalogue->FindGame(*id) : nullptr;
    std::map<std::string, int> revs;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (game != nullptr && hidden.count(game->id) != 0) game = nullptr;
      if (game != nullptr) {
        for (const PacketSpec& p : game->packets) revs[p.id] = Revision(game->id, p.id);
      }
    }
    if (game == nullptr) return Fail(404, "Unknown game");
    if (file == "manifest.json") {
      Value packets = Value::array();
      for (const PacketSpec& p : game->packets) {
        packets.push_back(Value{{"ID", p.id},
                                {"size", p.size},
                                {"hash", catalogue->PacketHash(game->id, p, revs[p.id])}});
      }
      return Json(200, Value{{"ID", game->id}, {"packets", packets}});
    }
    const PacketSpec* packet = Catalogue::FindPacket(*game, file);
    if (packet == nullptr) return Fail(404, "Unknown packet");
    Answer a;
    a.contentType = "application/octet-stream";
    a.stream = true;
    a.seed = Catalogue::PacketSeed(game->id, packet->id, revs[packet->id]);
    a.headers.emplace("Accept-Ranges", "bytes");
    a.offset = 0;
    a.length = packet->size;
    if (auto span = ParseRange(range, packet->size)) {
      if (span->first >= packet->size) {
        Answer bad = Fail(416, "The range lies outside the packet");
        bad.headers.emplace("Content-Range", "bytes */" + std::to_string(packet->size));
        return bad;
      }
      a.status = 206;
      a.offset = span->first;
      a.length = span->second - span->first + 1;
      a.headers.emplace("Content-Range", "bytes " + std::to_string(span->first) + "-" +
                                             std::to_string(span->second) + "/" +
                                             std::to_string(packet->size));
    }
    return a;
  }

  // One range "bytes=N-", "bytes=N-M" or "bytes=-N" as [first, last]; a start past the end
  // comes back as is (first >= size) for a 416. Nothing for no Range or several ranges.
  static std::optional<std::pair<uint64_t, uint64_t>> ParseRange(const std::string& header,
                                                                 uint64_t size) {
    if (!StartsWith(header, "bytes=") || header.find(',') != std::string::npos) {
      return std::nullopt;
    }
    std::string spec = header.substr(6);
    size_t dash = spec.find('-');
    if (dash == std::string::npos) return std::nullopt;
    auto from = ParseId(spec.substr(0, dash));
    auto to = ParseId(spec.substr(dash + 1));
    if (!from && !to) return std::nullopt;
    if (!from) {  // the last N bytes
      if (*to == 0) return std::make_pair(size, size);
      uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(*to), size);
      return std::make_pair(size - n, size - 1);
    }
    uint64_t first = static_cast<uint64_t>(*from);
    if (first >= size) return std::make_pair(first, first);
    uint64_t last = to ? std::min<uint64_t>(static_cast<uint64_t>(*to), size - 1) : size - 1;
    if (last < first) return std::nullopt;
    return std::make_pair(first, last);
  }

  // ---- control -----------------------------------------------------------------------

  Answer Control(const httplib::Request& req) {
    std::string what = req.path.substr(9);
    Value body = Value::object();
    if (req.body.find_first_not_of(" \t\r\n") != std::string::npos) {
      auto parsed = platform::ParseJson(req.body);
      if (!parsed || !parsed->is_object()) return Fail(400, "The body is not a JSON record");
      body = std::move(*parsed);
    }
    if (what == "log") return Ok(Value{{"log", LogValue()}});
    if (req.method != "POST") return Fail(405, "Control requests are POSTs");
    if (what == "fault") {
      Fault f;
      std::string error;
      if (!ParseFault(body, f, error)) return Fail(400, error);
      return Ok(Value{{"id", AddFault(f)}});
    }
    if (what == "faults/clear") {
      ClearFaults();
      return Ok();
    }
    if (what == "expire") {
      std::string kind = platform::GetString(body, "tokens", "both");
      TokenKind k = kind == "access"    ? TokenKind::kAccess
                    : kind == "refresh" ? TokenKind::kRefresh
                                        : TokenKind::kBoth;
      if (kind != "access" && kind != "refresh" && kind != "both") {
        return Fail(400, "tokens is \"access\", \"refresh\" or \"both\"");
      }
      Expire(k, platform::ReadInt(body, "userId"));
      return Ok();
    }
    if (what == "reset") {
      ResetState();
      return Ok();
    }
    if (what == "log/clear") {
      std::lock_guard<std::mutex> lock(mutex);
      log.clear();
      return Ok();
    }
    if (what == "social") {
      auto ident =
          IssueIdentity(platform::GetString(body, "provider"), platform::GetString(body, "email"));
      if (!ident) return Fail(400, "provider is \"google\", \"apple\" or \"fb\"");
      return Ok(Value{{"result", "complete"}, {"id", ident->id}, {"email", ident->email}});
    }
    if (what == "packet") {
      auto game = platform::ReadInt(body, "gameId");
      auto packet = platform::ReadString(body, "packetId");
      auto rev = platform::ReadInt(body, "revision");
      if (!game || !packet || !rev || !SetRevision(*game, *packet, static_cast<int>(*rev))) {
        return Fail(400, "gameId, packetId and revision must name a packet");
      }
      return Ok();
    }
    if (what == "game") {
      auto game = platform::ReadInt(body, "gameId");
      auto hide = platform::ReadBool(body, "hidden");
      if (!game || !hide || !SetHidden(*game, *hide)) {
        return Fail(400, "gameId and hidden must name a game");
      }
      return Ok();
    }
    return Fail(404, "Unknown control request");
  }

  static bool ParseFault(const Value& body, Fault& f, std::string& error) {
    auto route = platform::ReadString(body, "route");
    if (!route || route->empty()) {
      error = "route is required";
      return false;
    }
    f.route = *route;
    if (body.contains("count")) {
      auto count = platform::ReadInt(body, "count");
      if (!count || *count < 0 || *count > 1000000) {
        error = "count is a whole number, 0 for always";
        return false;
      }
      f.count = static_cast<int>(*count);
    }
    std::string action = platform::GetString(body, "action", "answer");
    if (action == "answer") {
      f.action = Fault::Action::kAnswer;
    } else if (action == "no_answer") {
      f.action = Fault::Action::kNoAnswer;
    } else if (action == "drop_body") {
      f.action = Fault::Action::kDropBody;
    } else {
      error = "action is \"answer\", \"no_answer\" or \"drop_body\"";
      return false;
    }
    if (body.contains("status")) {
      auto status = platform::ReadInt(body, "status");
      if (!status || *status < 100 || *status > 599) {
        error = "status is an HTTP status";
        return false;
      }
      f.status = static_cast<int>(*status);
    }
    if (body.contains("body")) {
      const Value& b = body["body"];
      f.body = b.is_string() ? b.get<std::string>() : platform::DumpJson(b);
    }
    if (body.contains("delay")) {
      auto delay = platform::ReadNumber(body, "delay");
      if (!delay || !(*delay >= 0) || *delay > 3600) {
        error = "delay is a number of seconds";
        return false;
      }
      f.delaySeconds = *delay;
    }
    return true;
  }

  int AddFault(const Fault& f) {
    std::lock_guard<std::mutex> lock(mutex);
    int id = nextFaultId++;
    faults.push_back({id, f});
    return id;
  }

  void ClearFaults() {
    std::lock_guard<std::mutex> lock(mutex);
    faults.clear();
  }

  void Expire(TokenKind kind, std::optional<int64_t> userId) {
    std::lock_guard<std::mutex> lock(mutex);
    accounts.Expire(kind != TokenKind::kRefresh, kind != TokenKind::kAccess, userId);
  }

  void ResetState() {
    std::lock_guard<std::mutex> lock(mutex);
    accounts.Clear();
    faults.clear();
    log.clear();
    revisions.clear();
    hidden.clear();
  }

  std::optional<SocialIdentity> IssueIdentity(const std::string& provider,
                                              const std::string& email) {
    if (provider != "google" && provider != "apple" && provider != "fb") return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex);
    std::string id = accounts.IssueIdentity(provider, email);
    if (id.empty()) return std::nullopt;
    return SocialIdentity{provider, id, email};
  }

  bool SetRevision(int64_t gameId, const std::string& packetId, int revision) {
    if (!catalogue) return false;
    const GameSpec* game = catalogue->FindGame(gameId);
    if (game == nullptr || Catalogue::FindPacket(*game, packetId) == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex);
    revisions[std::to_string(gameId) + "/" + packetId] = revision;
    return true;
  }

  bool SetHidden(int64_t gameId, bool hide) {
    if (!catalogue || catalogue->FindGame(gameId) == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex);
    if (hide) {
      hidden.insert(gameId);
    } else {
      hidden.erase(gameId);
    }
    return true;
  }

  Value LogValue() const {
    std::lock_guard<std::mutex> lock(mutex);
    Value out = Value::array();
    for (const LogEntry& e : log) {
      Value v = Value{{"method", e.method}, {"path", e.path}, {"status", e.status}};
      if (e.fault) v["fault"] = true;
      v["bearer"] = e.bearer;
      v["fields"] = e.fields;
      out.push_back(std::move(v));
    }
    return out;
  }
};

DevServer::DevServer() : impl_(std::make_unique<Impl>()) {}

DevServer::~DevServer() {
  Stop();
}

bool DevServer::Start(const Options& options) {
  Impl& s = *impl_;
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
  svr.set_keep_alive_timeout(1);
  svr.set_keep_alive_max_count(100);
  svr.set_exception_handler(
      [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
        impl_->Trace("[ERROR] " + req.method + " " + RedactedTarget(req) + " failed");
        res.status = 500;
        res.set_content(R"({"status":false,"message":"Internal error"})", "application/json");
      });
  svr.set_payload_max_length(8 << 20);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    impl_->Handle(req, res);
  };
  svr.Get(".*", handler);
  svr.Post(".*", handler);
  svr.Put(".*", handler);
  svr.Delete(".*", handler);
  int port = 0;
  if (options.port == 0) {
    port = svr.bind_to_any_port("127.0.0.1");
  } else if (svr.bind_to_port("127.0.0.1", options.port)) {
    port = options.port;
  }
  if (port <= 0) {
    s.Trace("[ERROR] cannot listen on 127.0.0.1:" + std::to_string(options.port));
    s.server.reset();
    return false;
  }
  s.port = port;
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
    std::lock_guard<std::mutex> lock(s.waitMutex);
    s.stopping = true;
  }
  s.waitCv.notify_all();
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

bool DevServer::SetPacketRevision(int64_t gameId, const std::string& packetId, int revision) {
  return impl_->SetRevision(gameId, packetId, revision);
}

bool DevServer::SetGameHidden(int64_t gameId, bool hidden) {
  return impl_->SetHidden(gameId, hidden);
}

}  // namespace devserver
