/*
 * Logs in to an XMPP server under an account derived from the device id, takes part in group chat
 * rooms there and reports the outcome as events on the bus. The public calls and the libstrophe
 * handlers share one Impl, which holds the connections, the rooms and a queue of events. Pump runs
 * libstrophe, starts a login that has come due, checks the deadline and then sends the queue, so
 * no call is answered until Pump runs. Open must come before Connect, and Join is refused while no
 * connection is up or under way.
 */
#include "platform/xmpp_chat.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <strophe.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <utility>

#include "platform/bus.h"
#include "platform/digest.h"
#include "platform/trace.h"
#include "platform/value.h"

namespace platform {

namespace {

constexpr const char* kNsMuc = "http://jabber.org/protocol/muc";
constexpr const char* kNsMucOwner = "http://jabber.org/protocol/muc#owner";
constexpr const char* kNsMucUser = "http://jabber.org/protocol/muc#user";
constexpr const char* kNsRegister = "jabber:iq:register";
constexpr const char* kNsDelay = "urn:xmpp:delay";
// Counted in bytes, not characters. OnMessage lets a body of 4096 bytes through and drops one of
// 4097 before it reaches the JSON parser.
constexpr size_t kMaxBody = 4096;

// The same key and label give the same text each time, so a device finds its account again without
// storing a name or password. The buffer fits the largest digest OpenSSL makes, and only the bytes
// reported in size are encoded.
std::string Hmac(const std::string& key, const std::string& label) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(label.data()), label.size(), out, &size);
  return HexEncode(out, size);
}

// The lambda takes unsigned char because std::tolower is undefined for the negative values a plain
// char can hold.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// RoomJid puts the id before the '@' of an address, so an '@' or '/' in it would move the places
// where Bare, Resource and RoomFrom cut. An empty id and one over 64 characters are refused too.
bool IsRoomId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0 || c == '_' || c == '-'; });
}

// Without a slash find gives npos and substr returns the whole address.
std::string Bare(const std::string& jid) {
  return jid.substr(0, jid.find('/'));
}

std::string Resource(const std::string& jid) {
  const auto slash = jid.find('/');
  return slash == std::string::npos ? std::string() : jid.substr(slash + 1);
}

// Accepts a null stanza, so the result of a child lookup can be passed straight in. A missing
// child, a missing attribute and an empty attribute all come out as "".
std::string Attr(xmpp_stanza_t* stanza, const char* name) {
  const char* v = stanza ? xmpp_stanza_get_attribute(stanza, name) : nullptr;
  return v ? v : "";
}

Value Result(bool result) {
  Value v = Value::object();
  v["result"] = result;
  return v;
}

}  // namespace

ChatCredentials DeriveChatCredentials(const std::string& deviceId) {
  // The device id is the key; the labels keep the two derivations apart, so the name
  // (which the server shows to everyone) says nothing of the password.
  return {Hmac(deviceId, "chat account name").substr(0, 40),
          Hmac(deviceId, "chat account password")};
}

// Two decisions hang on this answer: Connect registers an account first only on a loopback host,
// and StartLogin demands TLS on every other host.
bool IsLoopbackHost(const std::string& host) {
  const std::string h = Lower(host);
  return h == "localhost" || h == "::1" || h == "[::1]" || h.rfind("127.", 0) == 0;
}

// The phase goes from kIdle through kRegistering, on loopback only, and kLoggingIn to kOnline;
// Fail and Disconnect bring it back to kIdle. The handlers receive the Impl as a raw pointer, so
// it has to keep its address and outlive its connections.
struct XmppChat::Impl {
  enum class Phase { kIdle, kRegistering, kLoggingIn, kOnline };
  struct Room {
    std::string id;  // as the hub named it
    bool joined = false;
    std::map<std::string, std::string> occupants;  // nick -> real bare address
  };

  Impl(Bus& b, Trace& t, XmppChatSettings s) : bus(b), trace(t), settings(std::move(s)) {
    // The static local runs xmpp_initialize once for the whole process, however many chats are
    // made.
    static const bool initialised = [] {
      xmpp_initialize();
      return true;
    }();
    (void)initialised;
    ctx = xmpp_ctx_new(nullptr, nullptr);
  }

  // The connections were made from the context, so all of them, the retired ones included, are
  // released before it is freed.
  ~Impl() {
    Release(conn);
    Release(regConn);
    for (auto* c : retired) xmpp_conn_release(c);
    xmpp_ctx_free(ctx);
  }

  void Release(xmpp_conn_t*& c) {
    if (!c) return;
    xmpp_conn_t* old = c;
    c = nullptr;  // handlers ignore connections that are no longer current
    xmpp_conn_release(old);
  }

  // Used where a libstrophe callback may still be running on the connection, so it is parked
  // rather than released; Pump frees it once it is disconnected. The pointer is cleared before
  // xmpp_disconnect, so that a disconnect event raised by that call is ignored by the handlers.
  void Retire(xmpp_conn_t*& c) {
    if (!c) return;
    xmpp_conn_t* old = c;
    c = nullptr;
    if (!xmpp_conn_is_disconnected(old)) xmpp_disconnect(old);
    retired.push_back(old);
  }

  void Post(const char* name, Value v) { events.emplace_back(name, std::move(v)); }

  std::string OwnAddress() const { return creds.name + "@" + settings.domain; }
  std::string RoomJid(const Room& r) const { return Lower(r.id) + "@" + settings.conference; }

  // Ends any attempt or session. The phase is read before it is reset, because a failure in kIdle
  // has no Connect waiting for an answer. Every room still waiting for its join then gets its own
  // false result, while rooms already joined are dropped without an event.
  void Fail(const std::string& why) {
    trace.Line("[CHAT] [WARNING] " + why);
    const bool announce = phase != Phase::kIdle;
    phase = Phase::kIdle;
    Retire(conn);
    Retire(regConn);
    if (announce) Post(kEventChatConnected, Result(false));
    // Joins asked while connecting are answered too, after the connect.
    for (const auto& [key, room] : rooms)
      if (!room.joined) Post(kEventChatRoomConnected, Result(false));
    rooms.clear();
  }

  // --- registration (loopback only) ---

  void StartRegistration() {
    // If the raw connection cannot even start, the login is tried at once, as the account may
    // exist already. The early return matters: StartLogin has set the phase itself, and it must
    // not be overwritten with kRegistering.
    regConn = xmpp_conn_new(ctx);
    xmpp_conn_set_jid(regConn, settings.domain.c_str());
    if (xmpp_connect_raw(regConn, settings.address.c_str(), settings.port, &OnRegConn, this) != 0) {
      StartLogin();
      return;
    }
    phase = Phase::kRegistering;
  }

  // The login is only marked as due here. StartLogin retires this very connection, so that is left
  // to Pump, after xmpp_run_once has returned.
  static void OnRegConn(xmpp_conn_t* c, xmpp_conn_event_t status, int, xmpp_stream_error_t*,
                        void* ud) {
    auto* self = static_cast<Impl*>(ud);
    if (c != self->regConn) return;
    if (status == XMPP_CONN_RAW_CONNECT) {
      xmpp_handler_add(c, &OnRegFeatures, XMPP_NS_STREAMS, "features", nullptr, self);
      xmpp_conn_open_stream_default(c);
    } else if (status == XMPP_CONN_DISCONNECT || status == XMPP_CONN_FAIL) {
      // Registered, already known, or refused: the login tells.
      self->loginDue = true;
    }
  }

  // Runs when the server lists its stream features. The id handler is added before the request is
  // sent, so the reply cannot be missed. Returning 0 removes this handler after one call; each
  // child stanza is released once its parent holds its own reference.
  static int OnRegFeatures(xmpp_conn_t* c, xmpp_stanza_t*, void* ud) {
    auto* self = static_cast<Impl*>(ud);
    xmpp_ctx_t* ctx = self->ctx;
    xmpp_stanza_t* iq = xmpp_iq_new(ctx, "set", "reg1");
    xmpp_stanza_t* query = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(query, "query");
    xmpp_stanza_set_ns(query, kNsRegister);
    const std::pair<const char*, const std::string*> fields[] = {
        {"username", &self->creds.name}, {"password", &self->creds.password}};
    for (const auto& [name, value] : fields) {
      xmpp_stanza_t* field = xmpp_stanza_new(ctx);
      xmpp_stanza_set_name(field, name);
      xmpp_stanza_t* text = xmpp_stanza_new(ctx);
      xmpp_stanza_set_text(text, value->c_str());
      xmpp_stanza_add_child(field, text);
      xmpp_stanza_release(text);
      xmpp_stanza_add_child(query, field);
      xmpp_stanza_release(field);
    }
    xmpp_stanza_add_child(iq, query);
    xmpp_stanza_release(query);
    xmpp_id_handler_add(c, &OnRegResult, "reg1", self);
    xmpp_send(c, iq);
    xmpp_stanza_release(iq);
    return 0;
  }

  // A conflict means the account exists already, as on every run after the first, so it is not
  // traced. Whatever the reply, the disconnect leads to OnRegConn and from there to the login.
  static int OnRegResult(xmpp_conn_t* c, xmpp_stanza_t* stanza, void* ud) {
    auto* self = static_cast<Impl*>(ud);
    if (Attr(stanza, "type") == "error") {
      xmpp_stanza_t* error = xmpp_stanza_get_child_by_name(stanza, "error");
      if (!error || !xmpp_stanza_get_child_by_name(error, "conflict"))
        self->trace.Line("[CHAT] [WARNING] Chat account registration refused");
    }
    xmpp_disconnect(c);
    return 0;
  }

  // --- login and the session ---

  void StartLogin() {
    Retire(regConn);
    loginDue = false;
    conn = xmpp_conn_new(ctx);
    long flags = 0;
    if (!IsLoopbackHost(settings.address)) flags |= XMPP_CONN_FLAG_MANDATORY_TLS;
    xmpp_conn_set_flags(conn, flags);
    xmpp_conn_set_jid(conn, OwnAddress().c_str());
    xmpp_conn_set_pass(conn, creds.password.c_str());
    // Both handlers are in place before the connection starts, so no early stanza slips by.
    xmpp_handler_add(conn, &OnMessage, nullptr, "message", nullptr, this);
    xmpp_handler_add(conn, &OnPresence, nullptr, "presence", nullptr, this);
    // Set before the connect call, since Fail reports a false result to the caller only when the
    // phase is not kIdle.
    phase = Phase::kLoggingIn;
    if (xmpp_connect_client(conn, settings.address.c_str(), settings.port, &OnConn, this) != 0)
      Fail("Chat connection could not start");
  }

  // On success the initial presence goes out first, then the joins that were asked for while
  // connecting. Every other status ends the session through Fail, and the phase tells a lost
  // connection from a failed login.
  static void OnConn(xmpp_conn_t* c, xmpp_conn_event_t status, int, xmpp_stream_error_t*,
                     void* ud) {
    auto* self = static_cast<Impl*>(ud);
    if (c != self->conn) return;
    if (status == XMPP_CONN_CONNECT) {
      self->phase = Phase::kOnline;
      xmpp_stanza_t* presence = xmpp_presence_new(self->ctx);
      xmpp_send(c, presence);
      xmpp_stanza_release(presence);
      self->Post(kEventChatConnected, Result(true));
      for (auto& [key, room] : self->rooms) self->SendJoin(room);
    } else {
      self->Fail(self->phase == Phase::kOnline ? "Chat connection lost" : "Chat login failed");
    }
  }

  // The account name serves as the nick in each room, and maxstanzas limits how much history the
  // room replays.
  void SendJoin(const Room& room) {
    xmpp_stanza_t* presence = xmpp_presence_new(ctx);
    xmpp_stanza_set_to(presence, (RoomJid(room) + "/" + creds.name).c_str());
    xmpp_stanza_t* x = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(x, "x");
    xmpp_stanza_set_ns(x, kNsMuc);
    xmpp_stanza_t* history = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(history, "history");
    xmpp_stanza_set_attribute(history, "maxstanzas",
                              std::to_string(settings.historyStanzas).c_str());
    xmpp_stanza_add_child(x, history);
    xmpp_stanza_release(history);
    xmpp_stanza_add_child(presence, x);
    xmpp_stanza_release(x);
    xmpp_send(conn, presence);
    xmpp_stanza_release(presence);
  }

  // A room this client just created stays locked to others until its owner accepts the
  // default configuration.
  void UnlockRoom(const Room& room) {
    xmpp_stanza_t* iq = xmpp_iq_new(ctx, "set", nullptr);
    xmpp_stanza_set_to(iq, RoomJid(room).c_str());
    xmpp_stanza_t* query = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(query, "query");
    xmpp_stanza_set_ns(query, kNsMucOwner);
    xmpp_stanza_t* form = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(form, "x");
    xmpp_stanza_set_ns(form, "jabber:x:data");
    xmpp_stanza_set_type(form, "submit");
    xmpp_stanza_add_child(query, form);
    xmpp_stanza_release(form);
    xmpp_stanza_add_child(iq, query);
    xmpp_stanza_release(query);
    xmpp_send(conn, iq);
    xmpp_stanza_release(iq);
  }

  Room* RoomFrom(const std::string& from, std::string* key) {
    const std::string bare = Lower(Bare(from));
    const std::string suffix = "@" + Lower(settings.conference);
    if (bare.size() <= suffix.size() ||
        bare.compare(bare.size() - suffix.size(), suffix.size(), suffix) != 0)
      return nullptr;
    *key = bare.substr(0, bare.size() - suffix.size());
    auto it = rooms.find(*key);
    return it == rooms.end() ? nullptr : &it->second;
  }

  // Tracks who is in each room and finishes joins. Status 110 marks the client's own presence and
  // 201 a room that this join created. Returning 1 keeps the handler for the next stanza.
  static int OnPresence(xmpp_conn_t* c, xmpp_stanza_t* stanza, void* ud) {
    auto* self = static_cast<Impl*>(ud);
    if (c != self->conn) return 1;
    const std::string from = Attr(stanza, "from");
    std::string key;
    Room* room = self->RoomFrom(from, &key);
    if (!room) return 1;
    const std::string type = Attr(stanza, "type");
    const std::string nick = Resource(from);
    if (type == "error") {
      if (!room->joined) {
        // The trace and the erase come in this order because erasing destroys the room that the
        // pointer leads to.
        self->trace.Line("[CHAT] [WARNING] Chat room join refused: " + room->id);
        self->rooms.erase(key);
        self->Post(kEventChatRoomConnected, Result(false));
      }
      return 1;
    }
    xmpp_stanza_t* x = xmpp_stanza_get_child_by_name_and_ns(stanza, "x", kNsMucUser);
    if (!x) return 1;
    bool self110 = false;
    bool created = false;
    for (xmpp_stanza_t* s = xmpp_stanza_get_children(x); s; s = xmpp_stanza_get_next(s)) {
      const char* n = xmpp_stanza_get_name(s);
      if (!n || std::string(n) != "status") continue;
      self110 = self110 || Attr(s, "code") == "110";
      created = created || Attr(s, "code") == "201";
    }
    if (self110 && created) self->UnlockRoom(*room);
    if (type == "unavailable") {
      // The client's own departure drops the whole room, so later stanzas from it find no entry;
      // anyone else's removes just that nick.
      if (self110) {
        self->rooms.erase(key);
      } else {
        room->occupants.erase(nick);
      }
      return 1;
    }
    const std::string jid = Attr(xmpp_stanza_get_child_by_name(x, "item"), "jid");
    if (!jid.empty()) room->occupants[nick] = Bare(jid);
    // The joined flag makes a later presence of one's own, such as a status change, post no second
    // result.
    if (self110 && !room->joined) {
      room->joined = true;
      self->Post(kEventChatRoomConnected, Result(true));
    }
    return 1;
  }

  // Turns a room message into an event that carries the sender's real address instead of the nick.
  // An unknown sender, an oversized body and a body that is not a JSON object are each traced and
  // dropped.
  static int OnMessage(xmpp_conn_t* c, xmpp_stanza_t* stanza, void* ud) {
    auto* self = static_cast<Impl*>(ud);
    if (c != self->conn || Attr(stanza, "type") != "groupchat") return 1;
    const std::string from = Attr(stanza, "from");
    std::string key;
    Room* room = self->RoomFrom(from, &key);
    if (!room) return 1;
    char* raw = xmpp_message_get_body(stanza);
    if (!raw) return 1;  // the subject and other bodiless notices
    const std::string body = raw;
    xmpp_free(self->ctx, raw);
    const std::string nick = Resource(from);
    std::string sender;
    // A nick that is present is looked up first. Otherwise the address comes from the stanza
    // itself, but only if the delay stamp names the room as its source; without that the sender
    // stays empty and the message is dropped.
    if (auto it = room->occupants.find(nick); it != room->occupants.end()) {
      sender = it->second;
    } else if (xmpp_stanza_t* delay =
                   xmpp_stanza_get_child_by_name_and_ns(stanza, "delay", kNsDelay);
               delay && Lower(Attr(delay, "from")) == self->RoomJid(*room)) {
      // Replayed history of someone no longer present: the room stamps the real address.
      xmpp_stanza_t* x = xmpp_stanza_get_child_by_name_and_ns(stanza, "x", kNsMucUser);
      sender = Bare(Attr(x ? xmpp_stanza_get_child_by_name(x, "item") : nullptr, "jid"));
    }
    if (sender.empty()) {
      self->trace.Line("[CHAT] [WARNING] Chat message from an unknown sender dropped: " + room->id);
      return 1;
    }
    if (body.size() > kMaxBody) {
      self->trace.Line("[CHAT] [WARNING] Chat message over 4 KiB dropped: " + room->id);
      return 1;
    }
    auto data = ParseJson(body);
    if (!data || !data->is_object()) {
      self->trace.Line("[CHAT] [WARNING] Chat message that is not a JSON record dropped: " +
                       room->id);
      return 1;
    }
    Value v = Value::object();
    v["channelName"] = room->id;
    v["userId"] = sender;
    v["data"] = std::move(*data);
    self->Post(kEventChatRoomRecieveMessage, std::move(v));
    return 1;
  }

  Bus& bus;
  Trace& trace;
  XmppChatSettings settings;
  ChatCredentials creds;
  bool opened = false;
  xmpp_ctx_t* ctx = nullptr;
  xmpp_conn_t* conn = nullptr;
  xmpp_conn_t* regConn = nullptr;
  // Connections given up but perhaps not closed yet; Pump releases them.
  std::vector<xmpp_conn_t*> retired;
  Phase phase = Phase::kIdle;
  bool loginDue = false;
  // Set once in Connect, so registration and login share a single time limit.
  std::chrono::steady_clock::time_point loginDeadline;
  std::map<std::string, Room> rooms;  // by lower-case room id
  // Filled by Post and emptied by Pump, in order.
  std::vector<std::pair<std::string, Value>> events;
};

XmppChat::XmppChat(Bus& bus, Trace& trace, XmppChatSettings settings)
    : impl_(std::make_unique<Impl>(bus, trace, std::move(settings))) {}

XmppChat::~XmppChat() = default;

void XmppChat::Open(const std::string& deviceId) {
  impl_->creds = DeriveChatCredentials(deviceId);
  impl_->opened = true;
}

std::string XmppChat::OwnAddress() const {
  return impl_->opened ? impl_->OwnAddress() : std::string();
}

void XmppChat::Connect() {
  Impl& d = *impl_;
  if (d.phase == Impl::Phase::kOnline) {
    d.Post(kEventChatConnected, Result(true));
    return;
  }
  if (d.phase != Impl::Phase::kIdle) return;  // the answer is on its way
  if (!d.opened) {
    d.trace.Line("[CHAT] [WARNING] Chat connect before open");
    d.Post(kEventChatConnected, Result(false));
    return;
  }
  d.loginDeadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(d.settings.loginTimeoutSeconds));
  if (IsLoopbackHost(d.settings.address)) {
    d.StartRegistration();
  } else {
    d.StartLogin();
  }
}

// Posts no event, neither for a Connect still in progress nor for joins that wait.
void XmppChat::Disconnect() {
  Impl& d = *impl_;
  d.phase = Impl::Phase::kIdle;
  d.rooms.clear();
  d.loginDue = false;
  d.Retire(d.conn);
  d.Retire(d.regConn);
}

// A room is keyed by its lower-case id but keeps the spelling of the first Join for its events.
// Asking again while the join is pending posts nothing, as the one answer to come serves both
// calls.
void XmppChat::Join(const std::string& roomId) {
  Impl& d = *impl_;
  if (!IsRoomId(roomId) || d.phase == Impl::Phase::kIdle) {
    d.trace.Line("[CHAT] [WARNING] Chat room join refused: " + roomId);
    d.Post(kEventChatRoomConnected, Result(false));
    return;
  }
  const std::string key = Lower(roomId);
  if (auto it = d.rooms.find(key); it != d.rooms.end()) {
    if (it->second.joined) d.Post(kEventChatRoomConnected, Result(true));
    return;
  }
  Impl::Room& room = d.rooms[key];
  room.id = roomId;
  if (d.phase == Impl::Phase::kOnline) d.SendJoin(room);  // else sent once logged in
}

// The entry goes at once, so whatever the room still sends is ignored, and a join that was pending
// gets no answer.
void XmppChat::Leave(const std::string& roomId) {
  Impl& d = *impl_;
  auto it = d.rooms.find(Lower(roomId));
  if (it == d.rooms.end()) return;
  if (d.phase == Impl::Phase::kOnline) {
    xmpp_stanza_t* presence = xmpp_presence_new(d.ctx);
    xmpp_stanza_set_type(presence, "unavailable");
    xmpp_stanza_set_to(presence, (d.RoomJid(it->second) + "/" + d.creds.name).c_str());
    xmpp_send(d.conn, presence);
    xmpp_stanza_release(presence);
  }
  d.rooms.erase(it);
}

// Nothing is posted here: the room sends the message back to its sender as to everyone else, and
// it arrives through OnMessage.
void XmppChat::Send(const std::string& roomId, const std::string& text) {
  Impl& d = *impl_;
  auto it = d.rooms.find(Lower(roomId));
  if (d.phase != Impl::Phase::kOnline || it == d.rooms.end() || !it->second.joined) {
    d.trace.Line("[CHAT] [WARNING] Message to a room not joined dropped: " + roomId);
    return;
  }
  xmpp_stanza_t* message =
      xmpp_message_new(d.ctx, "groupchat", d.RoomJid(it->second).c_str(), nullptr);
  xmpp_message_set_body(message, text.c_str());
  xmpp_send(d.conn, message);
  xmpp_stanza_release(message);
}

void XmppChat::Pump() {
  Impl& d = *impl_;
  xmpp_run_once(d.ctx, 0);
  if (d.loginDue) d.StartLogin();
  const bool connecting =
      d.phase == Impl::Phase::kRegistering || d.phase == Impl::Phase::kLoggingIn;
  if (connecting && std::chrono::steady_clock::now() > d.loginDeadline) {
    d.Fail("Chat server did not answer the login in time");
  }
  for (auto it = d.retired.begin(); it != d.retired.end();) {
    if (xmpp_conn_is_disconnected(*it)) {
      xmpp_conn_release(*it);
      it = d.retired.erase(it);
    } else {
      ++it;
    }
  }
  // The queue is moved out before sending, so a receiver that calls back into the chat adds to a
  // fresh list instead of the one being walked. Those events go out with the next Pump.
  auto events = std::move(d.events);
  d.events.clear();
  for (auto& [name, value] : events) d.bus.Send(name, value);
}

}  // namespace platform
