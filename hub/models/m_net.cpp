/*
 * Sends the hub's HTTP requests and keeps the state around them: tokens, held requests, the online
 * state, the server clock and the version check. A request that may go out waits in inFlight_
 * under its address; one without a token, or made while reauth_ is set, waits in delayed_. A token
 * answer leads to a version request, whose answer goes online, clears reauth_ and replays delayed_
 * one by one. A 401 puts its request back into delayed_ and starts that path again. GoOnline and
 * GoOffline announce the state on the bus, and losses or refusals in quick succession lengthen the
 * waits.
 */
#include "hub/models/m_net.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <utility>
#include <vector>

#include "hub/models/m_gameslist.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/vazevev/vazevev.h"
#include "platform/bus.h"
#include "platform/config.h"
#include "platform/device_identity.h"
#include "platform/engine.h"
#include "platform/facts.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/secret_store.h"
#include "platform/server_clock.h"
#include "platform/store.h"
#include "platform/url.h"

namespace hub {

static const ModuleRegistration registration{ModelModule<m_net>("net", 20)};

using platform::DumpJson;
using platform::HttpAnswer;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::Value;

namespace {

// Members of a used answer released per tick (a record of a catalogue counts its fields):
// a few milliseconds.
constexpr std::size_t kReleasedPerTick = 16384;

// Null and false count as "nothing given"; 0, an empty string and an empty list are values. Both
// the save merge and ServerError rely on this distinction.
bool IsGiven(const Value& v) {
  return !v.is_null() && !(v.is_boolean() && !v.get<bool>());
}

// The answer's status flag: true only for a record whose `status` is true.
bool StatusTrue(const Value& data) {
  return platform::ReadBool(data, "status").value_or(false);
}

std::string TextOf(const Value& v) {
  return vazevev::TextForm(v);
}

// The record handed to a request's callback, {uri, data}: the data moved in, not copied (an
// answer may hold a large catalogue).
Value Result(const std::string& uri, Value data) {
  Value result = Value::object();
  auto& fields = result.get_ref<Value::object_t&>();
  fields.reserve(2);
  fields.emplace_back("uri", uri);
  fields.emplace_back("data", std::move(data));
  return result;
}

}  // namespace

m_net::m_net(HubEnv& env) : model_base(env, kTag) {}

const std::string& m_net::Prefix(Host host) const {
  return host == Host::kApi ? apiHost_ : authHost_;
}

// Serves as the sign that a game has the screen: on a phone the hub is upright, so any other
// orientation means hub answers are not wanted now. On "pc" the orientation says nothing, hence
// the exception.
bool m_net::IsLandscapeOnPhone() const {
  const platform::PlatformFacts& facts = env_.platform.facts;
  return facts.orientation != "portrait" && facts.platform != "pc";
}

// Decides whether tokens and logins may go to a host: any https address, or plain http to this
// same machine. An address that does not parse is refused, and so is an http address with a user
// part.
bool m_net::IsCredentialHostAllowed(const std::string& prefix) {
  const std::optional<platform::UrlParts> url = platform::ParseUrl(prefix);
  if (!url) return false;
  if (url->scheme == "https") return true;
  if (url->scheme != "http" || url->user) return false;
  const std::string& host = url->host;
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8 written as four decimal numbers.
  std::vector<std::string> parts = vazevev::StringDivide(host, ".");
  // Exactly four parts are demanded, so a host name that merely begins with 127 does not pass as
  // loopback.
  if (parts.size() != 4 || parts[0] != "127") return false;
  for (const std::string& part : parts) {
    if (part.empty() || part.size() > 3) return false;
    for (char c : part) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    if (std::stoi(part) > 255) return false;
  }
  return true;
}

std::optional<int> m_net::CompareVersions(const std::string& a, const std::string& b) {
  auto parse = [](const std::string& text) -> std::optional<std::vector<long long>> {
    std::vector<std::string> parts = vazevev::StringDivide(text, ".");
    if (parts.size() != 4) return std::nullopt;
    std::vector<long long> numbers;
    for (const std::string& part : parts) {
      // Nine digits fit easily into long long, so std::stoll cannot overflow.
      if (part.empty() || part.size() > 9) return std::nullopt;
      for (char c : part) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      }
      numbers.push_back(std::stoll(part));
    }
    return numbers;
  };
  auto x = parse(a);
  auto y = parse(b);
  if (!x || !y) return std::nullopt;
  for (size_t i = 0; i < 4; ++i) {
    if ((*x)[i] != (*y)[i]) return (*x)[i] < (*y)[i] ? -1 : 1;
  }
  return 0;
}

// ---- Start -------------------------------------------------------------------------------

void m_net::Initialize(m_vazevev& root) {
  Attach(root);
  const platform::Config& config = env_.platform.config;
  struct Key {
    const char* key;
    std::string* target;
  };
  // A missing or empty address is stored as an empty string and start-up goes on; the trace is the
  // only sign of it here.
  for (const Key& k : {Key{kAuthHostKey, &authHost_}, Key{kApiHostKey, &apiHost_},
                       Key{kCdnHostKey, &cdnHost_}, Key{kHistoryHostKey, &historyHost_}}) {
    std::optional<std::string> value = config.GetString(k.key);
    if (!value || value->empty()) {
      Trace("[ERROR] missing configuration", k.key);
      *k.target = "";
    } else {
      *k.target = *value;
      // The slash is added once, so that every later address can be built by plain joining, such
      // as the prefix followed by "api/" and the request's name.
      if (k.target->back() != '/') *k.target += '/';
    }
    Trace(k.key, *k.target);
  }
  // Both hosts must qualify, since the bearer token goes to each of them. The result is kept and
  // checked by RequestToken and RequestUserLogin; without a token, ordinary requests stay in
  // delayed_.
  credentialsAllowed_ = IsCredentialHostAllowed(authHost_) && IsCredentialHostAllowed(apiHost_);
  if (!credentialsAllowed_) {
    Trace(
        "[ERROR] the API and authentication hosts must be https or loopback; no credentials "
        "will be sent");
  }
  Trace("Initialized");
}

void m_net::Start() {
  // A second call must not subscribe again, or each resume would ask for the time twice.
  if (started_) return;
  started_ = true;
  RequestToken();
  // The clock is asked for again after the application has been in the background.
  auto resumed = [this](const std::string&, const platform::Payload&) { RequestServerTime(); };
  scope_.Subscribe(platform::kEventApplicationResumed, resumed);
  scope_.Subscribe(platform::kEventApplicationUnpaused, resumed);
}

// ---- Requests ----------------------------------------------------------------------------

void m_net::Request(const Value& uri, const Value& data, NetCallback callback,
                    RequestIdentity identity) {
  NetRequest(Host::kApi, uri, data, std::move(callback), identity);
}

void m_net::AuthRequest(const Value& uri, const Value& data, NetCallback callback,
                        RequestIdentity identity) {
  NetRequest(Host::kAuth, uri, data, std::move(callback), identity);
}

// The outcome tells CallDelayedRequests whether to go on: kSent and kHeld stop it, kRefused and
// kIgnored let it try the next one. Only an invalid address is reported to the callback; other
// refusals and a request that is ignored leave it uncalled.
m_net::SendOutcome m_net::NetRequest(Host host, const Value& uriValue, const Value& data,
                                     NetCallback callback, RequestIdentity identity, bool exempt,
                                     bool replay) {
  if (!uriValue.is_string()) {
    Trace("[ERROR] incorrect request");
    if (callback) Answer(callback, Value{{"error", "Invalid URI"}});
    return SendOutcome::kRefused;
  }
  const std::string uri = uriValue.get<std::string>();
  if (!callback) {
    Trace("[ERROR] incorrect request callback for uri " + uri);
    return SendOutcome::kRefused;
  }
  if (!data.is_null() && !data.is_object()) {
    Trace("[ERROR] incorrect request data for uri " + uri);
    return SendOutcome::kRefused;
  }
  // One request per address at a time. The key is the address alone, without host or data, and it
  // is shared with RequestCDN.
  if (inFlight_.count(uri)) {
    Trace("[WARNING] request for uri " + uri + " already processing, ignoring request");
    return SendOutcome::kIgnored;
  }
  // Exempt requests pass even during a re-authorisation, because the version check is what ends
  // it. They must be sent only once accessToken_ is set, since the header below reads it
  // unconditionally.
  if (!exempt && (reauth_ || !accessToken_)) {
    Hold(Held{host, uri, data, std::move(callback), identity}, true);
    return SendOutcome::kHeld;
  }
  const std::string& prefix = Prefix(host);
  InFlight entry;
  entry.host = host;
  entry.data = data;
  entry.callback = std::move(callback);
  entry.identity = identity;
  entry.replay = replay;
  entry.exempt = exempt;
  // These two answers are delivered even while a phone is in landscape; HandleApiAnswer drops the
  // others then.
  entry.deliverInGame = host == Host::kAuth && (uri == "user" || uri == "user/save");
  entry.startedAt = env_.platform.engine.Now();
  entry.serial = nextSerial_++;
  Trace("Send Http Request To " + prefix + "api/" + uri);
  const std::string url = prefix + "api/" + uri;
  platform::HttpHeaders headers{{"Authorization", "Bearer " + *accessToken_}};
  // Null data makes a GET. An empty object makes a POST with an empty record, so the two are not
  // interchangeable for callers.
  HttpRequest request = data.is_null() ? HttpRequest::Get(url, std::move(headers))
                                       : HttpRequest::PostJson(url, data, std::move(headers));
  // Read before entry is moved into the map. The serial lets the answer handler tell this request
  // from a later one with the same address.
  const uint64_t serial = entry.serial;
  auto [it, inserted] = inFlight_.emplace(uri, std::move(entry));
  (void)inserted;
  it->second.httpId = env_.platform.http.Request(
      std::move(request), scope_.Guard([this, uri, serial](HttpAnswer answer) {
        HandleApiAnswer(uri, serial, answer);
      }));
  return SendOutcome::kSent;
}

// Appends to the queue of requests waiting for a token. With checkEqual, a request from the same
// caller with the same host, address and data is dropped, so a repeated question is asked once
// after the token arrives. Requests without an identity are always kept.
void m_net::Hold(Held held, bool checkEqual) {
  if (checkEqual && held.identity) {
    for (const Held& h : delayed_) {
      if (h.host == held.host && h.uri == held.uri && h.identity == held.identity &&
          vazevev::Equals(h.data, held.data)) {
        return;
      }
    }
  }
  delayed_.push_back(std::move(held));
}

// Removes the entry before its callback runs, which frees the address: the callback may ask for
// the same one again at once. An answer whose serial no longer matches gets nullopt and is
// ignored.
std::optional<m_net::InFlight> m_net::TakeInFlight(const std::string& uri, uint64_t serial) {
  auto it = inFlight_.find(uri);
  if (it == inFlight_.end() || it->second.serial != serial) {
    Trace("[WARNING] response for uri " + uri + ", but callback is empty!");
    return std::nullopt;
  }
  InFlight entry = std::move(it->second);
  inFlight_.erase(it);
  return entry;
}

// Sorts an answer into dropped, held again, offline or delivered. Each path that ends a replayed
// request must call EndReplayStep, or replayInFlight_ stays set and the rest of delayed_ never
// goes out; the 401 path clears the flag itself.
void m_net::HandleApiAnswer(const std::string& uri, uint64_t serial, HttpAnswer& answer) {
  std::optional<InFlight> taken = TakeInFlight(uri, serial);
  if (!taken) return;
  InFlight& entry = *taken;
  if (IsLandscapeOnPhone() && !entry.deliverInGame) {
    // Dropped: the address is free again so that a later request for it goes out.
    EndReplayStep(entry.replay);
    return;
  }
  const double seconds = env_.platform.engine.Now() - entry.startedAt;
  Trace("Http Answer From " + Prefix(entry.host) + "api/" + uri +
        ". Time: " + TextOf(Value(std::round(seconds * 1000) / 1000)));
  if (!answer) {
    // No answer at all means a lost connection. The callback is not called, here or for a 503 or a
    // missing connection below.
    GoOffline();
    EndReplayStep(entry.replay);
    return;
  }
  const int status = answer->statusCode;
  // An exempt request is not held on a 401: it would wait for the very version answer it was sent
  // to fetch. It goes on to its callback like other client errors.
  if (!entry.exempt && status == 401) {
    // Held with its request; the first 401 starts a re-authorisation. Other answers that
    // arrive meanwhile were taken by the server and reach their callbacks: holding them
    // would send the same request (a deletion, an upload) a second time.
    if (entry.replay) replayInFlight_ = false;
    Hold(Held{entry.host, uri, entry.data, std::move(entry.callback), entry.identity}, false);
    // Several requests may come back with 401 together; the first starts the new token and the
    // others only join the queue.
    if (!reauth_) StartReauthorisation();
    return;
  }
  // Taken, not copied: an answer may hold a large catalogue.
  Value data = std::move(answer->data);
  if (status != 200) {
    if (status >= 500) {
      // The body of a server error is replaced by a plain refusal, so callbacks see status false
      // whatever the server sent. Statuses below 500 keep their own data.
      data = Value{{"status", false}};
      Trace("[WARNING] response for uri " + uri + ", status code=" + std::to_string(status));
      if (status == 503) {
        // Remembered as the server error, which keeps GoOnline from going online afterwards.
        ServerError(503);
        GoOffline();
        EndReplayStep(entry.replay);
        return;
      }
    } else if (status == platform::kHttpNoConnection) {
      GoOffline();
      EndReplayStep(entry.replay);
      return;
    } else {
      Trace("[WARNING] response for uri " + uri + ", status code=" + std::to_string(status));
    }
  }
  // Cleared before the callback and read after it: a callback such as HandleGetVersion may set it
  // when it has just gone offline, and then the GoOnline at the end, meant for any delivered
  // answer, must not undo that.
  stayOffline_ = false;
  Answer(entry.callback, Result(uri, std::move(data)));
  EndReplayStep(entry.replay);
  if (std::exchange(stayOffline_, false)) return;
  GoOnline(false);
}

void m_net::Answer(const NetCallback& callback, Value result) {
  callback(result);
  Release(std::move(result));
}

void m_net::Release(Value answer) {
  // When the answer is too large to be freed within one tick's budget, the remainder is freed in
  // slices by a timer without delay, so the frame is not held up by it.
  if (!released_.Drop(std::move(answer), kReleasedPerTick)) {
    env_.toolkit.StartTimer(kReleaseTimer, 0, scope_.Guard([this] { ReleaseSlice(); }));
  }
}

void m_net::ReleaseSlice() {
  // Starts itself again until nothing is left.
  if (!released_.Step(kReleasedPerTick)) {
    env_.toolkit.StartTimer(kReleaseTimer, 0, scope_.Guard([this] { ReleaseSlice(); }));
  }
}

void m_net::StartReauthorisation() {
  reauth_ = true;
  const double now = env_.platform.engine.Now();
  // Counts re-authorisations that follow each other within kStableSpan; a longer gap starts again
  // from 0. The first asks for a token at once, the second in a row waits 1 s, the third 2 s, the
  // fourth 4 s, up to kWaitMax, so a server that keeps refusing new tokens is not flooded.
  quickReauths_ = now - reauthAt_ < kStableSpan ? quickReauths_ + 1 : 0;
  reauthAt_ = now;
  const double wait = RepeatWait(quickReauths_);
  if (wait <= 0) {
    RequestToken();
    return;
  }
  Trace("[WARNING] unauthorised again; new token in", Value(wait), "s");
  env_.toolkit.StartTimer(kTokenWaitTimer, Value(wait), scope_.Guard([this] {
    // Checked again when the timer fires, as the re-authorisation may have ended during the wait.
    if (reauth_) RequestToken();
  }));
}

void m_net::EndReplayStep(bool wasReplay) {
  if (!wasReplay) return;
  replayInFlight_ = false;
  CallDelayedRequests();
}

// Sends held requests strictly one after another: each replayed answer calls back here through
// EndReplayStep. Requests not sent because they are refused or their address is busy are passed
// over.
void m_net::CallDelayedRequests() {
  if (replayInFlight_ || reauth_ || !accessToken_) return;
  while (!delayed_.empty()) {
    Held next = std::move(delayed_.front());
    delayed_.pop_front();
    const SendOutcome outcome = NetRequest(next.host, next.uri, next.data, std::move(next.callback),
                                           next.identity, false, true);
    if (outcome == SendOutcome::kSent) {
      replayInFlight_ = true;
      return;
    }
    // Held again means the token is gone or being renewed; going on would only turn the queue
    // round without end.
    if (outcome == SendOutcome::kHeld) return;
  }
}

// Fetches from the content host without a token, so it works before sign-in and is never held. It
// shares inFlight_ with the API requests but is not replayed.
void m_net::RequestCDN(const Value& uriValue, NetCallback callback) {
  if (!uriValue.is_string()) {
    Trace("[ERROR] incorrect request");
    if (callback) Answer(callback, Value{{"error", "Invalid URI"}});
    return;
  }
  const std::string uri = uriValue.get<std::string>();
  if (!callback) {
    Trace("[ERROR] incorrect request callback for uri " + uri);
    return;
  }
  // One look-up: the entry is made where the address is free.
  auto [it, inserted] = inFlight_.try_emplace(uri);
  if (!inserted) {
    Trace("[WARNING] request for uri " + uri + " already processing, ignoring request");
    return;
  }
  InFlight& entry = it->second;
  entry.cdn = true;
  entry.callback = std::move(callback);
  entry.serial = nextSerial_++;
  entry.startedAt = env_.platform.engine.Now();
  const uint64_t serial = entry.serial;
  entry.httpId = env_.platform.http.Request(HttpRequest::Get(cdnHost_ + uri),
                                            scope_.Guard([this, uri, serial](HttpAnswer answer) {
                                              HandleCdnAnswer(uri, serial, answer);
                                            }));
}

void m_net::HandleCdnAnswer(const std::string& uri, uint64_t serial, HttpAnswer& answer) {
  std::optional<InFlight> taken = TakeInFlight(uri, serial);
  if (!taken) return;
  InFlight& entry = *taken;
  // The entry is already taken, so the address is free again, but the callback is not called while
  // a phone is in landscape.
  if (IsLandscapeOnPhone()) return;
  if (!answer) {
    GoOffline();
    return;
  }
  const int status = answer->statusCode;
  // Unlike an API answer, a failed one here reaches the callback as an error record and does not
  // change the online state: one missing file says little about the connection.
  if (status != 200) {
    Trace("[WARNING] response for uri " + uri + ", status code=" + std::to_string(status));
    Answer(entry.callback, Value{{"uri", uri}, {"error", true}});
    return;
  }
  if (answer->data.is_null()) {
    Trace("[ERROR] response for uri " + uri + ", status code=" + std::to_string(status) +
          ", data is empty!");
    Answer(entry.callback, Value{{"uri", uri}, {"error", true}});
    return;
  }
  Answer(entry.callback, Result(uri, std::move(answer->data)));
  GoOnline(false);
}

// Asks whether a channel has any history. A second question for a channel still being asked is
// dropped together with its callback.
void m_net::ChatHistoryRequest(const std::string& channelName, ChatHistoryCallback callback) {
  if (!callback || chatCheckQueue_.count(channelName)) return;
  chatCheckQueue_[channelName] = std::move(callback);
  env_.platform.http.Request(
      HttpRequest::PostJson(historyHost_ + "channelCreate", Value{{"ChannelName", channelName}}),
      scope_.Guard([this, channelName](HttpAnswer answer) {
        auto it = chatCheckQueue_.find(channelName);
        if (it == chatCheckQueue_.end()) return;
        ChatHistoryCallback cb = std::move(it->second);
        // Taken out before the call, so the callback may ask about the same channel again.
        chatCheckQueue_.erase(it);
        // Empty is the default, so a failed request and an answer without BinaryHistory look the
        // same to the caller.
        bool isEmpty = true;
        if (answer) {
          const Value* state = platform::ReadObject(answer->data, "ChannelState");
          if (state && !platform::ReadField(*state, "BinaryHistory").is_null()) {
            isEmpty = false;
          }
        }
        cb(channelName, Value{{"isEmpty", isEmpty}});
      }));
}

// Counts what is sent and what is held, content requests included. Token, login, ping and
// chat-history requests are outside both containers and do not count.
int m_net::GetSheduledRequestsCount() const {
  return static_cast<int>(inFlight_.size() + delayed_.size());
}

// ---- Tokens ------------------------------------------------------------------------------

Value m_net::ReadAccount() const {
  return env_.platform.store.Find(kLocalCollection, "name", kAccountRecord);
}

void m_net::WriteAccountData(const Value& data) {
  Value record = ReadAccount();
  // The record is made on the first write; later writes hand over only the "data" field.
  if (record.is_null()) {
    env_.platform.store.Insert(kLocalCollection, Value{{"name", kAccountRecord}, {"data", data}});
    return;
  }
  env_.platform.store.Update(kLocalCollection, "name", kAccountRecord, Value{{"data", data}});
}

void m_net::ClearStoredTokens() {
  env_.platform.secrets.Erase(kSecretAccessToken);
  env_.platform.secrets.Erase(kSecretRefreshToken);
}

void m_net::RequestToken() {
  if (!credentialsAllowed_) {
    Trace("[ERROR] no token request: the authentication host is neither https nor loopback");
    GoOffline();
    return;
  }
  // Only one token request may be open, otherwise an older answer could overwrite newer tokens.
  if (tokenRequest_) env_.platform.http.Cancel(tokenRequest_);
  const Value account = ReadAccount();
  const Value* data = platform::ReadObject(account, "data");
  // An account without a record or user type is treated as a guest.
  const std::string usertype = data ? platform::GetString(*data, "usertype", "guest") : "guest";
  std::optional<std::string> refresh = env_.platform.secrets.Get(kSecretRefreshToken);
  HttpRequest request;
  // Only a signed-in user with a stored refresh token renews it; everyone else logs in by device.
  // tokenIsRefresh_ records the choice, because HandleTokenAnswer reads a 401 differently for
  // each.
  if (usertype != "guest" && refresh && !refresh->empty()) {
    Trace("Send refresh token");
    tokenIsRefresh_ = true;
    request = HttpRequest::Post(authHost_ + "api/refreshAccessToken",
                                {{"Authorization", "Bearer " + *refresh}});
  } else {
    if (usertype != "guest") Trace("[WARNING] no refresh token stored, logging in by device");
    Trace("Send dev id");
    tokenIsRefresh_ = false;
    request = HttpRequest::PostJson(authHost_ + "api/login",
                                    Value{{"deviceId", env_.platform.device.Id()}});
  }
  tokenRequest_ =
      env_.platform.http.Request(std::move(request), scope_.Guard([this](HttpAnswer answer) {
        // Zero means none open. It is reset first because HandleTokenAnswer may call RequestToken,
        // which would otherwise cancel a request that has already ended.
        tokenRequest_ = 0;
        HandleTokenAnswer(answer);
      }));
}

bool m_net::KeepTokens(const Value& data) {
  std::optional<std::string> access = platform::ReadString(data, "access_token");
  std::optional<std::string> refresh = platform::ReadString(data, "refresh_token");
  // Both tokens are required and checked before anything is stored, so an incomplete answer leaves
  // the former tokens in place.
  if (!access || access->empty() || !refresh || refresh->empty()) return false;
  accessToken_ = *access;
  env_.platform.secrets.Set(kSecretAccessToken, *access);
  env_.platform.secrets.Set(kSecretRefreshToken, *refresh);
  const Value& id = platform::ReadField(data, "userId");
  userId_ = id.is_number() || id.is_string() ? id : Value();
  // An id that is neither number nor string is kept as null but announced as -1, so listeners
  // always get a usable value.
  env_.platform.bus.Send(platform::kCommandApplicationChangeUserId,
                         Value{{"userId", userId_.is_null() ? Value(-1) : userId_}});
  return true;
}

void m_net::HandleTokenAnswer(const HttpAnswer& answer) {
  if (!answer || answer->statusCode == platform::kHttpNoConnection) {
    GoOffline();
    Trace("[ERROR] Null auth response");
    return;
  }
  const Value& data = answer->data;
  const int status = answer->statusCode;
  if (!data.is_object() || !StatusTrue(data)) {
    // An expired refresh token turns the account back into a guest. The user type and the tokens
    // are cleared before RequestToken runs, so that it takes the device login; a 401 to that one
    // lands in the last branch, and the two cannot chase each other.
    if (status == 401 && tokenIsRefresh_) {
      WriteAccountData(Value{{"usertype", "guest"}});
      ClearStoredTokens();
      accessToken_.reset();
      RequestToken();
      Trace("[WARNING] Refresh token is expired");
      env_.platform.bus.Send(Event_Net_RefreshTokenExpired, Value::object());
    } else if (status == 404) {
      // The server's own message becomes the lasting server error, which bars GoOnline.
      if (!data.is_null()) ServerError(data);
      GoOffline();
    } else {
      GoOffline();
      std::optional<std::string> message = platform::ReadString(data, "message");
      Value shown = data;  // a refused answer may still carry tokens
      if (shown.is_object()) {
        shown.erase("access_token");
        shown.erase("refresh_token");
      }
      Trace("[ERROR] " + (message ? *message : data.is_null() ? answer->text : DumpJson(shown)));
    }
    return;
  }
  if (!KeepTokens(data)) {
    GoOffline();
    Trace("[ERROR] token answer without tokens");
    return;
  }
  Trace("Token received, user id", userId_);
  Value account = ReadAccount();
  const Value* stored = platform::ReadObject(account, "data");
  Value accountData = stored ? *stored : Value{{"usertype", "guest"}};
  // Tokens of older builds must not stay in the record.
  accountData.erase("access_token");
  accountData.erase("refresh_token");
  WriteAccountData(accountData);
  // In the ordinary case this goes out at once. During a re-authorisation it is held, while the
  // version request after it is exempt; that answer then releases both this and the older held
  // requests.
  NetRequest(
      Host::kApi, kSaveGetUri, nullptr,
      [this](const Value& result) { RequestSaveCommonCallback(result, false); }, this);
  RequestMinVersion();
}

// ---- Sign-in and registration ------------------------------------------------------------

void m_net::RequestUserLogin(Value&& data, LoginCallback callback) {
  // A named rvalue reference is an lvalue, so this picks the other overload and does not call
  // itself. The endpoint is then removed from the temporary, which nobody reads again.
  RequestUserLogin(data, std::move(callback));
}

void m_net::RequestUserLogin(Value& form, LoginCallback callback) {
  if (!callback) {
    Trace("[ERROR] incorrect login callback");
    return;
  }
  if (!form.is_object()) {
    Trace("[ERROR] incorrect login data");
    return;
  }
  std::optional<std::string> endpoint = platform::ReadString(form, "endpoint");
  // Keeps the endpoint a single path segment under "api/", with no query or fragment added to it.
  if (!endpoint || endpoint->empty() || endpoint->find_first_of("/?#") != std::string::npos) {
    Trace("[ERROR] incorrect login endpoint");
    return;
  }
  if (!credentialsAllowed_) {
    Trace("[ERROR] no login: the authentication host is neither https nor loopback");
    return;
  }
  // The caller's record loses the endpoint; the device id goes only into what is sent.
  form.erase("endpoint");
  Value data = form;
  data["deviceId"] = env_.platform.device.Id();
  registerCallback_ = std::move(callback);
  // Only the latest login counts: an answer with an older serial is ignored, because
  // registerCallback_ already belongs to the newer attempt.
  const uint64_t serial = ++loginSerial_;
  env_.platform.http.Request(HttpRequest::PostJson(authHost_ + "api/" + *endpoint, data),
                             scope_.Guard([this, serial](HttpAnswer answer) {
                               HandleLoginAnswer(serial, std::move(answer));
                             }));
}

void m_net::HandleLoginAnswer(uint64_t serial, HttpAnswer answer) {
  if (serial != loginSerial_) {
    Trace("[WARNING] answer to an earlier login ignored");
    return;
  }
  if (!answer || answer->statusCode == platform::kHttpNoConnection) {
    // The login callback is not called here; the screen learns of the failure through the offline
    // event.
    GoOffline();
    Trace("[ERROR] Null register response");
    return;
  }
  LoginCallback callback = registerCallback_;
  // Strips both tokens from the answer before a screen sees it. KeepTokens therefore has to run
  // first, as nothing is left for it to read afterwards.
  auto handOver = [&](HttpResponse& response) {
    if (response.data.is_object()) {
      response.data.erase("access_token");
      response.data.erase("refresh_token");
    }
    response.text.clear();  // the raw body holds the tokens
    Value record = platform::HttpAnswerRecord(response);
    if (callback) callback("registration", record);
  };
  // A gateway timeout is given the same shape as a refusal, with the status message as its text,
  // so the screen can show it like any other.
  if (answer->statusCode == 504) {
    answer->data = Value{{"status", false}, {"message", answer->statusMessage}};
    handOver(*answer);
    return;
  }
  if (!StatusTrue(answer->data)) {
    // The answer itself stays out of the trace: it answers what the player typed.
    Trace("[ERROR] login refused, status code " + std::to_string(answer->statusCode));
    handOver(*answer);
    return;
  }
  if (!KeepTokens(answer->data)) {
    Trace("[ERROR] login answer without tokens");
    answer->data = Value{{"status", false}, {"message", "no tokens"}};
    handOver(*answer);
    return;
  }
  // A token request still in flight (or waiting to go) would replace the new player's tokens
  // by older ones.
  env_.toolkit.StopTimer(kTokenWaitTimer);
  if (tokenRequest_) {
    env_.platform.http.Cancel(tokenRequest_);
    tokenRequest_ = 0;
  }
  Value account = ReadAccount();
  const Value* stored = platform::ReadObject(account, "data");
  Value accountData = stored ? *stored : Value::object();
  accountData.erase("access_token");
  accountData.erase("refresh_token");
  // Set only after the tokens are stored; from now on RequestToken prefers the refresh token to
  // the device login.
  accountData["usertype"] = "user";
  Trace("User logged in, user id", userId_);
  WriteAccountData(accountData);
  NetRequest(
      Host::kApi, kSaveGetUri, nullptr,
      [this](const Value& result) {
        RequestSaveCommonCallback(result, true);
        // Every model fetches its server data again, now with the new player's token.
        const m_gameslist* games = root_ ? root_->GamesList() : nullptr;
        // Forced, because the hub is usually online already and GoOnline(false) would then send no
        // event. While a game runs it is left out.
        if (!(games ? games->IsGameRunning() : IsLandscapeOnPhone())) GoOnline(true);
      },
      this);
  // A re-authorisation under way, or requests held for want of a token, end with the
  // version answer, as after a token answer.
  if (reauth_ || !delayed_.empty()) RequestMinVersion();
  handOver(*answer);
}

// ---- Server save -------------------------------------------------------------------------

void m_net::ServerSaveCollection(const std::string& collectionName,
                                 std::function<void()> funcAfter) {
  if (collectionName.empty() || online_ == false) return;
  Value records = env_.platform.store.FindAll(collectionName);
  if (!records.is_array() || records.empty()) return;
  Value fields{{"collections", Value{{collectionName, DumpJson(records)}}}};
  NetRequest(
      Host::kApi, "saves/put", fields,
      [this, funcAfter](const Value& result) {
        // Runs on any delivered answer, a refused save included, so it means "finished" and not
        // "saved".
        if (funcAfter) funcAfter();
        const Value& answer = platform::ReadField(result, "data");
        const Value* data = answer.is_null() ? nullptr : &answer;
        if (data && StatusTrue(*data)) {
          Trace("[INFO] Update server save!");
        } else {
          GoOffline();
          Trace("[ERROR] " +
                (data ? platform::GetString(*data, "message", "save refused") : "save refused"));
        }
      },
      this);
}

void m_net::RequestSaveCommonCallback(const Value& result, bool afterLogin) {
  const Value data = platform::ReadField(result, "data");
  // A bare number in place of a record is an error code; it is stored as the server error.
  if (data.is_number()) {
    Trace("[ERROR] m_net Server Error - " + TextOf(data));
    ServerError(data);
    return;
  }
  const Value* save = platform::ReadObject(data, "save");
  if (!save) {
    Trace("[ERROR] Not Data");
    return;
  }
  std::optional<std::string> collection = platform::ReadString(*save, "collection_name");
  // Only the user collection is merged, so an answer cannot write into other local collections.
  if (collection != std::string(kUserCollection)) {
    Trace("[ERROR] server save for another collection ignored");
    return;
  }
  std::optional<Value> list;
  // The records may come as JSON text, the form ServerSaveCollection sends, or directly as an
  // array.
  if (std::optional<std::string> text = platform::ReadString(*save, "data")) {
    list = platform::ParseJson(*text);
  } else if (const Value* direct = platform::ReadArray(*save, "data")) {
    list = *direct;
  }
  if (!list || !list->is_array()) {
    Trace("[ERROR] server save is not a list of records");
    return;
  }
  platform::DocumentStore& store = env_.platform.store;
  for (const Value& record : *list) {
    if (!record.is_object()) continue;
    const Value& name = platform::ReadField(record, "name");
    if (!name.is_string()) continue;
    // A null or false from the server does not replace a local value. Records are merged by name,
    // and local ones missing from the server's list stay as they are.
    if (!IsGiven(platform::ReadField(record, "value"))) continue;
    if (store.Find(kUserCollection, "name", name).is_null()) {
      store.Insert(kUserCollection, record);
    } else {
      store.Update(kUserCollection, "name", name, record);
    }
  }
  Trace("[INFO] Update Local Common Save!");
  // After a login the caller goes online itself, with force, so doing it here as well would
  // announce it twice.
  if (!afterLogin) GoOnline(false);
}

Value m_net::ServerError(const Value& check) {
  // Both setter and getter: a null or false argument only reads. The first error is kept and later
  // ones do not replace it, so the original cause stays visible.
  if (IsGiven(check) && serverError_.is_null()) serverError_ = check;
  return serverError_;
}

// ---- Online state ------------------------------------------------------------------------

std::optional<bool> m_net::IsOnline() {
  // The query can change the state: with no connection it turns to offline here, without the event
  // GoOffline sends. Nullopt means that neither success nor loss has been seen yet.
  if (env_.platform.bridge.ConnectivityProbe() == 0) online_ = false;
  return online_;
}

// Doubles with each repetition: 0 gives 0, 1 gives 1 s, 2 gives 2 s, 3 gives 4 s, cut off at
// kWaitMax. The exponent is limited to 16, so a long row of repetitions cannot grow the number
// without bound.
double m_net::RepeatWait(int repetition) {
  if (repetition <= 0) return 0;
  return std::min(kWaitMax, std::ldexp(1.0, std::min(repetition - 1, 16)));
}

void m_net::GoOffline() {
  Trace("[INFO] Offline");
  const double now = env_.platform.engine.Now();
  // An online period of at least kStableSpan clears the count of quick returns, so an occasional
  // loss is followed by an immediate return and only a flapping connection has to wait.
  if (online_ == true && now - onlineSince_ >= kStableSpan) quickReturns_ = 0;
  offlineAt_ = now;
  reconnecting_ = false;
  // A return planned before this loss no longer holds; the next success works out a new wait from
  // offlineAt_.
  if (returnWaiting_) {
    returnWaiting_ = false;
    env_.toolkit.StopTimer(kOnlineWaitTimer);
  }
  online_ = false;
  // Sent on every call, even when already offline, so that listeners can act on the number of
  // losses in a row.
  ++lostCount_;
  env_.platform.bus.Send(Event_Net_Online, Value{{"online", false}, {"lost_count", lostCount_}});
}

// Without force, a hub that is already online only resets the loss count. With force the whole
// sequence runs again and the event makes the models fetch their data anew.
void m_net::GoOnline(bool force) {
  if (online_ == true && !force) {
    lostCount_ = 0;
    return;
  }
  if (!ServerError().is_null()) return;
  const double now = env_.platform.engine.Now();
  if (online_ == false) {
    const double due = offlineAt_ + RepeatWait(quickReturns_);
    // Too early after a loss: with three quick returns the wait is 4 s, so a loss at 100 and a
    // success at 101 go online at 104, after a 3 s timer. A reconnect the player asked for skips
    // the wait.
    if (now < due && !reconnecting_) {
      // If any of the calls made during the wait was forced, the delayed one is forced too.
      returnForce_ = returnForce_ || force;
      if (returnWaiting_) return;
      returnWaiting_ = true;
      Trace("[INFO] Online again in", Value(due - now), "s");
      env_.toolkit.StartTimer(kOnlineWaitTimer, Value(due - now), scope_.Guard([this] {
        if (!returnWaiting_) return;
        returnWaiting_ = false;
        // The flag is read and cleared before the call begins, so it does not leak into a later
        // wait.
        GoOnline(std::exchange(returnForce_, false));
      }));
      return;
    }
    ++quickReturns_;
  }
  // A forced repeat while online keeps the original start, so the stable span is measured over the
  // whole period.
  if (online_ != true) onlineSince_ = now;
  returnForce_ = false;
  reconnecting_ = false;
  if (returnWaiting_) {
    returnWaiting_ = false;
    env_.toolkit.StopTimer(kOnlineWaitTimer);
  }
  const Value account = ReadAccount();
  if (!account.is_null()) {
    const Value* data = platform::ReadObject(account, "data");
    const bool user = data && platform::GetString(*data, "usertype") == "user";
    env_.platform.bridge.LogAnalytics("TGAccStatus",
                                      Value{{"acc_type", user ? "tg_user" : "guest"}}, true);
  }
  Trace("[INFO] Online");
  // Set before the event goes out, so a listener that asks IsOnline is not told the old state.
  online_ = true;
  lostCount_ = 0;
  RequestServerTime();
  env_.platform.bus.Send(Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
}

void m_net::Connect() {
  Trace("[INFO] Connect");
  // Starts the count at 2, so if this attempt fails, GoOffline announces lost_count 3.
  lostCount_ = 2;
  // A reconnect already planned on this timer would only repeat the one made now.
  env_.toolkit.StopTimer(kReconnectTimer);
  ReConnect();
}

void m_net::ReConnect() {
  Trace("[INFO] ReConnect");
  if (env_.platform.bridge.ConnectivityProbe() != 1) {
    GoOffline();
    Trace("[ERROR] No Internet");
    return;
  }
  // The player asked for it: its success goes online without the wait after losses.
  reconnecting_ = true;
  Ping([this](bool reachable) { HandlePing(reachable); });
}

// Asks only whether the server answers; it changes neither the online state nor the tokens.
// Without connectivity the callback runs at once, before this method returns.
void m_net::ProbeServers(std::function<void(bool reachable)> callback) {
  if (!callback) return;
  if (env_.platform.bridge.ConnectivityProbe() != 1) {
    callback(false);
    return;
  }
  Ping(std::move(callback));
}

void m_net::Ping(std::function<void(bool reachable)> callback) {
  env_.platform.http.Request(
      HttpRequest::Get(apiHost_), scope_.Guard([callback = std::move(callback)](HttpAnswer answer) {
        // 500 itself counts as reachable: the server answered.
        callback(answer && answer->statusCode != platform::kHttpNoConnection &&
                 answer->statusCode <= 500);
      }));
}

void m_net::HandlePing(bool reachable) {
  // Hidden first, on both outcomes, so the indicator put up by the reconnect dialog does not stay
  // on screen.
  env_.platform.bus.Send(Event_Interface_Waiting_Hide);
  if (!reachable) {
    GoOffline();
    Trace("[ERROR] server unreachable");
    return;
  }
  Trace("[INFO] RequestToken");
  // Going online is left to what follows the token: its save and version answers reach GoOnline.
  RequestToken();
}

// ---- Server clock ------------------------------------------------------------------------

void m_net::RequestServerTime() {
  NetRequest(
      Host::kApi, "getTime", Value::object(),
      [this](const Value& result) { HandleGetTime(result); }, this);
}

void m_net::HandleGetTime(const Value& result) {
  const Value data = platform::ReadField(result, "data");
  // Beyond the year 9999 a time is not the server's and would overflow the running clock.
  constexpr int64_t kLatestServerTime = 253402300799;
  std::optional<int64_t> time = platform::ReadInt(data, "time");
  if (!time || *time < 0 || *time > kLatestServerTime) {
    // An unusable answer leaves the running server clock as it is, or starts it from the device's
    // time if it was never set, so a time is available afterwards in every case.
    std::optional<int64_t> fallback = env_.platform.serverClock.Now();
    time = fallback ? *fallback : env_.platform.deviceClock.Now();
  }
  env_.platform.serverClock.Set(*time);
}

std::optional<int64_t> m_net::GetCurrentServerTime() const {
  return env_.platform.serverClock.Now();
}

// ---- Version check -----------------------------------------------------------------------

void m_net::RequestMinVersion() {
  NetRequest(
      Host::kApi, "client/min_version?store=" + env_.toolkit.GetStoreName(), nullptr,
      [this](const Value& result) { HandleGetVersion(result); }, this, /*exempt=*/true);
}

void m_net::HandleGetVersion(const Value& result) {
  const Value data = platform::ReadField(result, "data");
  // During a re-authorisation a failed answer ends it as a failed one: offline (the reconnect
  // dialog's refresh asks for a new token), and not online again on this answer, or every
  // held request would stay held while the hub claims to be online.
  const bool reauthorising = reauth_ || !delayed_.empty();
  auto failReauthorisation = [this] {
    Trace("[ERROR] version check failed; the re-authorisation ends offline");
    stayOffline_ = true;
    GoOffline();
  };
  // A status that is missing is no failure; only one that is present and not true counts.
  if (data.is_object() && data.contains("status") && !StatusTrue(data)) {
    if (reauthorising) return failReauthorisation();
    GoOffline();
    Trace("[ERROR] Null auth response");
    return;
  }
  std::optional<std::string> minVersion = platform::ReadString(data, "min_version");
  // An empty minimum normally means there is no demand and is accepted quietly below. During a
  // re-authorisation it is a failure, because returning there would leave the held requests
  // waiting.
  if (!minVersion || (minVersion->empty() && reauthorising)) {
    if (reauthorising) return failReauthorisation();
    Trace("[ERROR] Not Data");
    return;
  }
  if (minVersion->empty()) return;
  const std::string current = env_.platform.config.GetString(kVersionKey).value_or("");
  bool updateRequired = false;
  // On "pc" no update is ever demanded. Versions that cannot be compared give 0 and do not force
  // one either, so a malformed text cannot lock the player out.
  if (*minVersion != current && env_.platform.facts.platform != "pc") {
    std::optional<int> order = CompareVersions(*minVersion, current);
    if (!order) Trace("[WARNING] version not comparable:", *minVersion, current);
    updateRequired = order.value_or(0) > 0;
  }
  if (updateRequired) {
    env_.platform.bus.Send(Event_View_Version_Updated);
    // Returns before going online and before reauth_ is cleared, so held requests are not sent by
    // a client that must first be updated.
    return;
  }
  // Comes before reauth_ is cleared, so requests the online event sets off during a
  // re-authorisation join the end of the queue behind older ones.
  GoOnline(false);
  if (reauth_ || !delayed_.empty()) {
    reauth_ = false;
    CallDelayedRequests();
  }
}

// ---- Account deletion --------------------------------------------------------------------

void m_net::RequestUserdeleteChain(std::function<void(const Value& data)> callback,
                                   std::function<void(const Value& data)> refused) {
  if (!callback) {
    Trace("[ERROR] incorrect request callback for user deleting ");
    return;
  }
  deleteUserCallback_ = std::move(callback);
  NetRequest(
      Host::kAuth, "get/delete", Value::object(),
      [this, refused = std::move(refused)](const Value& first) {
        const Value data = platform::ReadField(first, "data");
        std::optional<std::string> guid = platform::ReadString(data, "guid");
        if (!StatusTrue(data) || !guid) {
          Trace("[ERROR] account deletion refused");
          // Dropped on refusal, so the callback cannot be run by a later chain.
          deleteUserCallback_ = nullptr;
          if (refused) refused(data);
          return;
        }
        NetRequest(
            Host::kAuth, "delete", Value{{"guid", *guid}},
            [this](const Value& second) {
              // Moved out before it is called, so it may start a new chain. It receives the
              // server's data unjudged and has to check the status itself.
              auto cb = std::move(deleteUserCallback_);
              deleteUserCallback_ = nullptr;
              if (cb) cb(platform::ReadField(second, "data"));
            },
            this);
      },
      this);
}

}  // namespace hub
