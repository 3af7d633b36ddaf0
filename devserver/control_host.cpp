/*
 * Answers the requests under /control/ that steer the running server, and holds the state changes
 * behind them, which DevServer's public methods share. Control parses the body, picks the action
 * by the rest of the path and passes it to a helper. The helpers that touch shared state lock the
 * mutex themselves, so they must not be called with it held.
 */
#include "server.h"

namespace devserver {

Answer DevServer::Impl::Control(const httplib::Request& req) {
  // Handle calls this only for paths that start with "/control/", which is nine characters long,
  // so "/control/faults/clear" leaves "faults/clear".
  std::string what = req.path.substr(9);
  Value body = Value::object();
  // An empty or blank body counts as an empty record, so requests without parameters, such as
  // "reset", need none.
  if (req.body.find_first_not_of(" \t\r\n") != std::string::npos) {
    auto parsed = platform::ParseJson(req.body);
    if (!parsed || !parsed->is_object()) return Fail(400, "The body is not a JSON record");
    body = std::move(*parsed);
  }
  // The log comes before the method check and can therefore be read with a GET.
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
    // An unknown kind also maps to kBoth here, but the check below refuses it before anything
    // expires.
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
    // The order matters: the optionals are tested before they are dereferenced, and SetRevision
    // runs last, so a refused request changes nothing.
    if (!game || !packet || !rev || !SetRevision(*game, *packet, static_cast<int>(*rev))) {
      return Fail(400, "gameId, packetId and revision must name a packet");
    }
    return Ok();
  }
  if (what == "game") {
    auto game = platform::ReadInt(body, "gameId");
    auto hide = platform::ReadBool(body, "hidden");
    // A missing "hidden" is refused rather than read as false, which would show the game again.
    if (!game || !hide || !SetHidden(*game, *hide)) {
      return Fail(400, "gameId and hidden must name a game");
    }
    return Ok();
  }
  return Fail(404, "Unknown control request");
}

// Fills `f` step by step, so after a false return it may be half filled and must be dropped. Keys
// missing from the body leave the defaults of Fault, except that the action becomes "answer".
bool DevServer::Impl::ParseFault(const Value& body, Fault& f, std::string& error) {
  auto route = platform::ReadString(body, "route");
  if (!route || route->empty()) {
    error = "route is required";
    return false;
  }
  f.route = *route;
  // Presence is tested apart from the value, so a count of the wrong type is an error and not a
  // silent default. TakeFault never uses up a fault whose count is 0.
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
    // A string is sent as it stands, without JSON quotes, so a test can inject text that is not
    // valid JSON; other values are sent as their JSON text.
    f.body = b.is_string() ? b.get<std::string>() : platform::DumpJson(b);
  }
  if (body.contains("delay")) {
    auto delay = platform::ReadNumber(body, "delay");
    // Written as !(x >= 0) so that NaN is refused too; a plain x < 0 would let it through.
    if (!delay || !(*delay >= 0) || *delay > 3600) {
      error = "delay is a number of seconds";
      return false;
    }
    f.delaySeconds = *delay;
  }
  return true;
}

int DevServer::Impl::AddFault(const Fault& f) {
  std::lock_guard<std::mutex> lock(mutex);
  // Clearing the faults or resetting the state leaves this counter alone, so an ID is not handed
  // out again afterwards.
  int id = nextFaultId++;
  faults.push_back({id, f});
  return id;
}

void DevServer::Impl::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex);
  faults.clear();
}

void DevServer::Impl::Expire(TokenKind kind, std::optional<int64_t> userId) {
  std::lock_guard<std::mutex> lock(mutex);
  // The first flag covers access tokens and the second refresh tokens: kAccess gives true and
  // false, while kBoth passes both tests.
  accounts.Expire(kind != TokenKind::kRefresh, kind != TokenKind::kAccess, userId);
}

// Start calls this as well, so each run begins without old accounts, faults, log entries,
// revisions or hidden games. The catalogue stays loaded.
void DevServer::Impl::ResetState() {
  std::lock_guard<std::mutex> lock(mutex);
  accounts.Clear();
  faults.clear();
  log.clear();
  revisions.clear();
  hidden.clear();
}

std::optional<SocialIdentity> DevServer::Impl::IssueIdentity(const std::string& provider,
                                                             const std::string& email) {
  if (provider != "google" && provider != "apple" && provider != "fb") return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex);
  std::string id = accounts.IssueIdentity(provider, email);
  const Accounts::Identity* issued = id.empty() ? nullptr : accounts.FindIdentity(id);
  if (issued == nullptr) return std::nullopt;
  // The answer is built while the lock is still held, because `issued` points into the accounts.
  return SocialIdentity{provider, id, email, issued->subject};
}

bool DevServer::Impl::SetRevision(int64_t gameId, const std::string& packetId, int revision) {
  // There is no catalogue until a Start has loaded one.
  if (!catalogue) return false;
  const GameSpec* game = catalogue->FindGame(gameId);
  if (game == nullptr || Catalogue::FindPacket(*game, packetId) == nullptr) return false;
  std::lock_guard<std::mutex> lock(mutex);
  // The key must have the form that Revision looks up: game 7 with packet "base" is "7/base".
  revisions[std::to_string(gameId) + "/" + packetId] = revision;
  return true;
}

bool DevServer::Impl::SetHidden(int64_t gameId, bool hide) {
  if (!catalogue || catalogue->FindGame(gameId) == nullptr) return false;
  std::lock_guard<std::mutex> lock(mutex);
  if (hide) {
    hidden.insert(gameId);
  } else {
    // Showing a game that is not hidden, or hiding one twice, changes nothing and still returns
    // true.
    hidden.erase(gameId);
  }
  return true;
}

Value DevServer::Impl::LogValue() const {
  std::lock_guard<std::mutex> lock(mutex);
  Value out = Value::array();
  for (const LogEntry& e : log) {
    Value v = Value{{"method", e.method}, {"path", e.path}, {"status", e.status}};
    // The "fault" key appears only on entries that met a fault; the other keys are present on all
    // of them.
    if (e.fault) v["fault"] = true;
    v["bearer"] = e.bearer;
    v["fields"] = e.fields;
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace devserver
