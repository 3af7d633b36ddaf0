// The loopback development servers: the hub's API, authentication, content and chat-history
// hosts on one 127.0.0.1 port, each under its own URL prefix, answering from a fixture
// catalogue (assets/devserver/) and keeping users, tokens, saves and likes in memory.
//
//   http://127.0.0.1:PORT/api-host/    API host           ("mobile_hub.api_host")
//   http://127.0.0.1:PORT/auth-host/   authentication     ("mobile_hub.auth_host")
//   http://127.0.0.1:PORT/cdn/         content and images ("mobile_hub.cdn_host")
//   http://127.0.0.1:PORT/history/     chat history       ("mobile_hub.history_host")
//   http://127.0.0.1:PORT/control/     test control (faults, token expiry, reset, request log)
//
// The listener runs on a thread of its own and answers on cpp-httplib's worker pool; every
// public method may be called from any thread. devserver/README.md lists the endpoints with
// their request and answer fields.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value.h"

namespace devserver {

struct Options {
  // Folder with games.json, series.json, offers.json, chat.json and images/. Empty: the
  // fixture shipped in the asset folder.
  std::string fixtureDir;
  // 0 picks a free port.
  int port = 0;
  // Above 0: serve a catalogue of this many games, made from the fixture's (see
  // Catalogue::Load); at least the fixture's count.
  int games = 0;
  // Token lifetimes in seconds.
  double accessLifetime = 3600;
  double refreshLifetime = 30 * 24 * 3600;
  // What "client/min_version" answers, and the client version the configuration names.
  std::string minClientVersion = "1.0.0.0";
  std::string clientVersion = "1.0.0.0";
  // PBKDF2-HMAC-SHA256 iterations for stored passwords (tests may lower it).
  int passwordIterations = 100000;
  // Unix time in seconds; the system clock when not set. Tests move time with it to see
  // tokens expire. Called from the server's worker threads.
  std::function<double()> clock;
  // Server trace lines ("[DEVSERVER] ..."); none when not set. Called from the server's
  // threads, one call at a time. Lines never hold passwords, tokens or request bodies.
  std::function<void(std::string_view line)> trace;
  // The chat server's archive of a room ("en_general"): its stored messages, empty for a
  // room that never had one. When set, "channelCreate" answers from it instead of the
  // fixture's chat.json. Called from the server's worker threads.
  std::function<std::string(const std::string& room)> chatArchive;
};

// One injected fault. A fault applies to requests whose path (without the query) ends with
// `route` at a segment boundary: "login" hits ".../api/login", "api/delete" hits
// ".../api/delete" but not ".../get/delete". The oldest matching fault is used first.
struct Fault {
  enum class Action {
    kAnswer,    // answer: with `status`/`body` when given, otherwise the normal answer
    kNoAnswer,  // close the connection without any response
    kDropBody,  // send the headers with the full Content-Length, close after half the body
  };
  std::string route;
  int count = 1;  // how many requests it affects; 0 = every request until cleared
  Action action = Action::kAnswer;
  std::optional<int> status;        // replaces the answer's status
  std::optional<std::string> body;  // raw body text: "42", "{not json", "" ...
  double delaySeconds = 0;          // wait before answering (or before closing)
};

enum class TokenKind { kAccess, kRefresh, kBoth };

// One answered request as the request log keeps it: no header values, no passwords, no
// tokens, no bodies of account requests.
struct LogEntry {
  std::string method;
  std::string path;  // with the query
  int status = 0;    // 0: closed without an answer
  bool fault = false;
  bool bearer = false;              // whether an Authorization header came
  std::vector<std::string> fields;  // names of the posted fields, never their values
};

// An identity of the development social provider, as the desktop phone bridge hands it to
// the hub after a social sign-in: `id` is the identity token that the login accepts as
// `googleId`, `appleId` or `facebookId` (provider "google", "apple", "fb"); `subject` is the
// provider's user id, which the login does not take (a bare user id could be forged).
struct SocialIdentity {
  std::string provider;
  std::string id;
  std::string email;
  std::string subject;
};

class DevServer {
 public:
  DevServer();
  ~DevServer();  // stops the server
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Loads the fixture, binds 127.0.0.1 and starts listening on a thread of its own. False
  // (with a trace line) when the fixture is missing or broken, the port cannot be bound or
  // the server already runs. Sets SIGPIPE to ignored for the process, so that a client
  // that hangs up mid-answer cannot end it.
  bool Start(const Options& options);
  void Stop();
  bool IsRunning() const;

  int Port() const;
  // {"mobile_hub": {"api_host", "auth_host", "cdn_host", "history_host"},
  //  "version": {"currentVersion"}}; hosts are absolute URLs ending in "/".
  platform::Value Config() const;

  // Test control; the same operations exist under /control/ over HTTP.
  int AddFault(const Fault& fault);
  void ClearFaults();
  // Expires tokens of every user, or of one user.
  void ExpireTokens(TokenKind kind, std::optional<int64_t> userId = std::nullopt);
  // Users, tokens, saves, likes, faults, catalogue changes and the log back to the start.
  void Reset();
  std::vector<LogEntry> RequestLog() const;
  platform::Value RequestLogValue() const;
  void ClearLog();
  // Issues an identity token of the development social provider ("google", "apple", "fb").
  // The same provider and e-mail name the same person; an empty e-mail gives a new person.
  std::optional<SocialIdentity> IssueSocialIdentity(const std::string& provider,
                                                    const std::string& email = {});
  // Catalogue changes for update flows: a new revision gives a packet new bytes and a new
  // hash; a hidden game leaves the games answer. False for an unknown game or packet.
  bool SetPacketRevision(int64_t gameId, const std::string& packetId, int revision);
  bool SetGameHidden(int64_t gameId, bool hidden);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
