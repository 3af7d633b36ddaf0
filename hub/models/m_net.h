// m_net: the server client, the hub's one way to its four servers (API, authentication,
// content and chat-history hosts). Trace tag "[NET]".
//
// Requests. Request (API host) and AuthRequest (authentication host) carry the access token
// as bearer; RequestCDN (content host) and ChatHistoryRequest (chat-history host) carry none.
// One request per address (URI) is in flight: a second request for an address whose answer
// has not come is ignored with a warning and its callback never runs; once the answer is
// taken the address may be asked again. Every outcome reaches the caller through its
// callback, once, or not at all (the client goes offline instead); nothing is thrown.
//
// Answers of the API and authentication hosts, in order of tests:
//   while a game runs (a phone not in portrait)  dropped, address freed, no callback
//                                                (the account model's "user" and "user/save"
//                                                are delivered all the same)
//   no answer                                    address freed, offline, no callback
//   401                                          held; the first one fetches a new token
//   503                                          server error 503 kept, offline, no callback
//   -100 (no connection)                         offline, no callback
//   500 or more                                  callback with data {status: false}, online
//   200 and any other status                     callback with the decoded body, online
//
// Held requests (answered 401, made during a re-authorisation, or made before the first
// token) are replayed one at a time, first in first out, with the new token, once the
// minimum-version answer that follows the new token requires no update; a minimum-version
// answer that is refused, unauthorised or without a version ends the re-authorisation offline
// (the reconnect dialog's refresh starts a new token request). An answer other than
// 401 that arrives during a re-authorisation reaches its callback: the server has acted on
// it, so sending it again would repeat it. A replayed request that ends without reaching
// its callback (ignored, lost, dropped, 503, -100) still moves the replay on. Two held
// requests are the same when host, address, post fields and the caller's request identity
// are equal; requests without an identity are never merged.
//
// Credentials. Tokens live in the secret store (keys kSecretAccessToken and
// kSecretRefreshToken), never in the "account" record, traces or analytics; the record keeps
// `usertype` and the account model's fields. Credentials (sign-in, registration, tokens, the
// bearer header) go only to https hosts or to loopback: any other API or authentication host
// prefix is an error at start, and nothing carrying a credential is sent.
//
// Online state. "Event_Net_Online" {online, lost_count} announces every change; every going
// offline sends it (lost_count counts up), going online sends it only when the state changes
// (or by force after a sign-in). A server error, once held, keeps the hub from going online
// for the rest of the run. So that one broken endpoint cannot flip the hub offline and
// online without end (each online message makes every model fetch again), going online
// again after a loss waits: not at all the first time, then 1 s doubling up to 30 s, counted
// afresh after a minute online in one piece; a loss during the wait puts the return off until
// the next answer, and a reconnection (the reconnect dialog's, the player's) does not wait. A
// re-authorisation after a 401 waits in the same way before its token
// request.
//
// Server clock: set from the "getTime" answer (platform ServerClock). Version check: the
// server's "min_version" and the configured "version.currentVersion" compared number by
// number over four parts; a version that does not parse requires no update; on "pc" no
// update is ever required.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "hub/models/model_base.h"
#include "hub/names.h"
#include "platform/http.h"
#include "platform/value.h"

namespace hub {

class m_net : public model_base {
 public:
  using Value = platform::Value;
  // Receives one request_result_record: {uri, data}, {uri, error: true} (content host) or
  // {error: "Invalid URI"}. The record is the callback's to take from (a large answer is
  // moved out rather than copied); what it leaves is released after it returns.
  using NetCallback = std::function<void(Value& result)>;
  // Receives the message name ("registration") and the answer {statusCode, statusMessage,
  // text, data}; the token fields are taken out of `data` before it is handed over.
  using LoginCallback = std::function<void(const std::string& message, const Value& response)>;
  // Receives the room id and {isEmpty}.
  using ChatHistoryCallback = std::function<void(const std::string& channel, const Value& payload)>;
  // Identifies "the same request" for merging held requests (usually the caller's address).
  using RequestIdentity = const void*;

  static constexpr const char* kTag = "[NET]";

  // {online, lost_count}: sent when the hub goes offline and when it comes online.
  static constexpr const char* Event_Net_Online = "Event_Net_Online";
  // Sent when the servers require a newer client.
  static constexpr const char* Event_View_Version_Updated = "Event_View_Version_Updated";
  // Sent when the stored login has expired; its bus name is not its field's name.
  static constexpr const char* Event_Net_RefreshTokenExpired = "Event_Net_RequestGameManifest";
  // Sent after the reachability probe's answer (closes the waiting indicator).
  static constexpr const char* Event_Interface_Waiting_Hide = names::Event_Interface_Waiting_Hide;

  // Configuration keys of the four host prefixes (texts ending in "/").
  static constexpr const char* kAuthHostKey = names::kAuthHostKey;
  static constexpr const char* kApiHostKey = names::kApiHostKey;
  static constexpr const char* kCdnHostKey = names::kCdnHostKey;
  static constexpr const char* kHistoryHostKey = names::kHistoryHostKey;
  static constexpr const char* kVersionKey = names::kVersionKey;

  static constexpr const char* kLocalCollection = names::kLocalCollection;
  static constexpr const char* kAccountRecord = "account";
  static constexpr const char* kUserCollection = names::kUserCollection;
  static constexpr const char* kSaveGetUri = "saves/get?key=zurireza/user";
  static constexpr const char* kSecretAccessToken = "net.access_token";
  static constexpr const char* kSecretRefreshToken = "net.refresh_token";
  static constexpr const char* kReconnectTimer = "tmr_common_starttimer_reconnect";
  // Going online again after a loss, and asking a new token after a 401, wait the longer the
  // more often they come without a minute in one piece between them: nothing the first time,
  // then 1 s doubling up to 30 s.
  static constexpr const char* kOnlineWaitTimer = "tmr_net_online_wait";
  static constexpr const char* kTokenWaitTimer = "tmr_net_token_wait";
  static constexpr const char* kReleaseTimer = "tmr_net_release";
  static constexpr double kWaitMax = 30;
  static constexpr double kStableSpan = 60;
  // The wait before the n-th quick repetition (0 for the first).
  static double RepeatWait(int repetition);

  explicit m_net(HubEnv& env);
  m_net(const m_net&) = delete;
  m_net& operator=(const m_net&) = delete;

  // Reads the four host prefixes and checks that credentials may go to them.
  void Initialize(m_vazevev& root) override;
  // Sends the first token request and listens to the host's resume messages. Called by the
  // model root once every model is initialised.
  void Start();

  // ---- Requests ----------------------------------------------------------------------------
  // `uri` must be a text (anything else: the callback gets {error: "Invalid URI"} at once);
  // `data` null sends a GET, a record (an empty one too) a POST of it as JSON.
  void Request(const Value& uri, const Value& data, NetCallback callback,
               RequestIdentity identity = nullptr);
  void AuthRequest(const Value& uri, const Value& data, NetCallback callback,
                   RequestIdentity identity = nullptr);
  void RequestCDN(const Value& uri, NetCallback callback);
  void ChatHistoryRequest(const std::string& channelName, ChatHistoryCallback callback);
  // The content host prefix as configured, ending in "/" (empty when none is configured);
  // manifests and packets are both fetched under it.
  const std::string& ContentHost() const { return cdnHost_; }
  // Addresses in flight (API, authentication and content) plus held requests.
  int GetSheduledRequestsCount() const;
  // Whether a request of this URI (API, authentication or content) awaits its answer; false
  // once the answer was delivered or dropped.
  bool IsRequestInFlight(const std::string& uri) const { return inFlight_.count(uri) != 0; }

  // ---- Login, tokens, server save ----------------------------------------------------------
  // Sign-in or registration: `data` holds `endpoint` ("login" or "registration") and the
  // form's fields; the device id is added to what is sent. Once sent, `endpoint` is taken out
  // of the caller's record. Only the latest call's answer reaches its callback.
  void RequestUserLogin(Value& form, LoginCallback callback);
  void RequestUserLogin(Value&& form, LoginCallback callback);
  // Uploads the whole local collection to the server save; `funcAfter` runs on the answer.
  // Nothing is sent (and `funcAfter` never runs) while offline.
  void ServerSaveCollection(const std::string& collectionName,
                            std::function<void()> funcAfter = {});
  // Keeps the first error given (not nothing, not false) for the rest of the run and returns
  // the held error, or nothing.
  Value ServerError(const Value& check = nullptr);
  // The server's user id; nothing before the first successful token or login answer.
  Value GetUserID() const { return userId_; }
  // Forgets the stored tokens (the clear-data reset; a 401 to the refresh does it too).
  void ClearStoredTokens();

  // ---- Online state, clock, version, deletion ----------------------------------------------
  // Asks the connectivity probe first: without a connection the state turns false (no
  // message). True, false, or nothing before the first online or offline decision.
  std::optional<bool> IsOnline();
  // The state as it stands, without asking the probe.
  std::optional<bool> OnlineState() const { return online_; }
  int LostCount() const { return lostCount_; }
  void GoOffline();
  void Connect();
  void ReConnect();
  // Whether the device has a connection and the servers answer (the reconnection's probe, a
  // GET of the API host prefix; 500 counts as an answer, -100, none or above 500 do not).
  // Changes nothing; `callback` gets the verdict later (at once without a connection).
  void ProbeServers(std::function<void(bool reachable)> callback);
  // The server's present Unix seconds; nothing before the first "getTime" answer.
  std::optional<int64_t> GetCurrentServerTime() const;
  // Two steps on the authentication host: "get/delete", then "delete" with its guid;
  // `callback` receives the second answer's data. A refused first step (no `status` true or
  // no guid) ends the chain (traced) without `callback`; `refused`, when given, receives
  // that answer's data.
  void RequestUserdeleteChain(std::function<void(const Value& data)> callback,
                              std::function<void(const Value& data)> refused = {});

  // A phone whose orientation is not portrait, which the server client takes for a game in front
  // of the hub ("pc" never). Not the games list's launch flag, m_gameslist::IsGameRunning.
  bool IsLandscapeOnPhone() const;
  // Whether credentials may be sent to the host prefix: https, or http to loopback.
  static bool IsCredentialHostAllowed(const std::string& prefix);
  // -1, 0 or 1: the comparison of two four-part versions; nothing when either does not parse.
  static std::optional<int> CompareVersions(const std::string& a, const std::string& b);

 private:
  enum class Host { kApi, kAuth };
  enum class SendOutcome { kRefused, kIgnored, kHeld, kSent };
  struct Held {
    Host host;
    std::string uri;
    Value data;
    NetCallback callback;
    RequestIdentity identity;
  };
  struct InFlight {
    Host host = Host::kApi;
    Value data;
    NetCallback callback;
    RequestIdentity identity = nullptr;
    bool cdn = false;
    bool replay = false;  // sent by the replay of held requests
    bool exempt = false;  // the minimum-version request: never held
    bool deliverInGame = false;
    double startedAt = 0;
    uint64_t serial = 0;
    platform::HttpRequestId httpId = 0;
  };

  const std::string& Prefix(Host host) const;
  std::string HostLabel(Host host) const { return Prefix(host); }

  SendOutcome NetRequest(Host host, const Value& uri, const Value& data, NetCallback callback,
                         RequestIdentity identity, bool exempt = false, bool replay = false);
  // Takes the request of `uri` out of the in-flight map when its serial matches (the answer
  // belongs to it); nothing, traced, otherwise.
  std::optional<InFlight> TakeInFlight(const std::string& uri, uint64_t serial);
  void HandleApiAnswer(const std::string& uri, uint64_t serial, platform::HttpAnswer& answer);
  void HandleCdnAnswer(const std::string& uri, uint64_t serial, platform::HttpAnswer& answer);
  // Calls `callback` with `result`, then releases what the callback left of it.
  void Answer(const NetCallback& callback, Value result);
  void Hold(Held held, bool checkEqual);
  // An answer whose callbacks ran is released a slice per tick: a catalogue released at once
  // would hold its tick for tens of milliseconds.
  void Release(Value answer);
  void ReleaseSlice();
  void EndReplayStep(bool wasReplay);
  // A 401 outside a re-authorisation: holds everything and asks a new token (see top).
  void StartReauthorisation();
  void CallDelayedRequests();

  void RequestToken();
  void HandleTokenAnswer(const platform::HttpAnswer& answer);
  bool KeepTokens(const Value& data);
  void HandleLoginAnswer(uint64_t serial, platform::HttpAnswer answer);
  void RequestSaveCommonCallback(const Value& result, bool afterLogin);
  Value ReadAccount() const;
  void WriteAccountData(const Value& data);

  void GoOnline(bool force);
  void RequestServerTime();
  void HandleGetTime(const Value& result);
  void RequestMinVersion();
  void HandleGetVersion(const Value& result);
  void Ping(std::function<void(bool reachable)> callback);
  void HandlePing(bool reachable);

  std::string authHost_, apiHost_, cdnHost_, historyHost_;
  bool credentialsAllowed_ = false;

  std::map<std::string, InFlight> inFlight_;
  std::deque<Held> delayed_;
  bool reauth_ = false;
  bool stayOffline_ = false;  // set by an answer's handler: no going online on this answer
  bool replayInFlight_ = false;
  uint64_t nextSerial_ = 1;
  std::map<std::string, ChatHistoryCallback> chatCheckQueue_;

  std::optional<std::string> accessToken_;
  Value userId_;
  Value serverError_;
  platform::HttpRequestId tokenRequest_ = 0;
  bool tokenIsRefresh_ = false;
  LoginCallback registerCallback_;
  uint64_t loginSerial_ = 0;

  std::optional<bool> online_;
  int lostCount_ = 0;
  double offlineAt_ = 0;
  double onlineSince_ = 0;
  int quickReturns_ = 0;  // returns online since the last minute online in one piece
  bool returnWaiting_ = false;
  bool reconnecting_ = false;  // a reconnection (the player's) is under way
  bool returnForce_ = false;
  double reauthAt_ = -kStableSpan;  // no re-authorisation yet
  int quickReauths_ = 0;            // token requests after a 401 since the last quiet minute
  std::function<void(const Value&)> deleteUserCallback_;
  bool started_ = false;
  platform::ValueReleaser released_;
};

}  // namespace hub
