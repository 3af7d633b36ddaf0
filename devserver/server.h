// The development servers' shared state and the pieces every host uses. One dispatcher
// (devserver.cpp) parses a request, applies injected faults, logs it and hands it to the
// host under its prefix: auth_host.cpp, api_host.cpp, content_host.cpp, history_host.cpp;
// control_host.cpp serves the tests' "/control/" requests.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "accounts.h"
#include "catalogue.h"
#include "devserver/devserver.h"
#include "platform/value.h"

namespace devserver {

using platform::Value;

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

Answer Json(int status, const Value& v);
Answer Fail(int status, const std::string& message);
Answer Ok(Value v = Value::object());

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

bool StartsWith(std::string_view s, std::string_view p);
// A whole decimal number of at most 18 digits.
std::optional<int64_t> ParseId(std::string_view text);
// A posted string field, "" when missing or not a string.
std::string Field(const Req& r, const char* key);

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

  double Now() const;
  void Trace(const std::string& line);
  std::string Base() const;
  int Revision(int64_t gameId, const std::string& packetId) const;
  // The account a request's bearer signs in, with the state locked; null for none.
  User* SignedIn(const Req& r);

  // The dispatcher (devserver.cpp).
  void Handle(const httplib::Request& req, httplib::Response& res);
  static void ParseFields(Req& r);
  std::optional<Fault> TakeFault(const std::string& path);
  void Wait(double seconds);
  void Record(LogEntry entry);
  void Write(httplib::Response& res, const Answer& a, bool dropBody);
  bool IsStopping();
  Answer Route(const Req& r, const std::string& range);

  // The authentication host; `name` is the route after "api/".
  Answer Auth(const Req& r, const std::string& name);
  Answer Login(const Req& r);
  Answer SocialLogin(const Req& r, const char* key, const std::string& provider);
  Answer Registration(const Req& r);
  Answer Refresh(const Req& r);
  TokenPair Issue(int64_t userId);
  Answer SaveUser(const Req& r, User& user, std::unique_lock<std::mutex>& lock);
  Answer ResetPassword(const Req& r);

  // The API host; `name` is the route after "api/".
  Answer Api(const Req& r, const std::string& name);
  Answer PutSaves(const Req& r, User& user);

  // The content host.
  Answer Content(const Req& r, const std::string& range);
  static std::optional<std::pair<uint64_t, uint64_t>> ParseRange(const std::string& header,
                                                                 uint64_t size);

  // The chat-history host.
  Answer History(const Req& r);
  Answer ChannelCreate(const Req& r);

  // The tests' control requests and the state they change.
  Answer Control(const httplib::Request& req);
  static bool ParseFault(const Value& body, Fault& f, std::string& error);
  int AddFault(const Fault& f);
  void ClearFaults();
  void Expire(TokenKind kind, std::optional<int64_t> userId);
  void ResetState();
  std::optional<SocialIdentity> IssueIdentity(const std::string& provider,
                                              const std::string& email);
  bool SetRevision(int64_t gameId, const std::string& packetId, int revision);
  bool SetHidden(int64_t gameId, bool hide);
  Value LogValue() const;
};

}  // namespace devserver
