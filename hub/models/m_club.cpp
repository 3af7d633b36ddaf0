/*
 * Turns events of the chat service and the net model into kept channel settings and per-room
 * message lists, and reports changes over the bus. Initialize has to run first, since it attaches
 * root_, subscribes the handlers and opens the chat service. After that an online event leads to
 * the channel request, a good connection to a join of roomJid_, and a delivered message to a
 * checked record in rooms_. Opening a room joins at once or connects first, depending on
 * connected_. The message getters hand out references into rooms_, which later deliveries and
 * leaving a room change.
 */
#include "hub/models/m_club.h"

#include <cctype>
#include <set>
#include <utility>

#include "hub/models/m_account.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/vazevev/vazevev.h"
#include "platform/device_identity.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/server_clock.h"
#include "platform/store.h"

namespace hub {

static const ModuleRegistration registration{ModelModule<m_club>("club", 110)};

namespace {

// The GetMsgList overloads return a reference, so the empty case needs a list that outlives the
// call.
const m_club::MessageList& EmptyList() {
  static const m_club::MessageList empty;
  return empty;
}

// The text without control characters (a line break stays), so nothing invisible or
// terminal-steering reaches the screen.
std::string WithoutControls(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Where plain char is signed, a byte such as 0xC2 would be negative and pass for a control
    // character below 0x20.
    const auto u = static_cast<unsigned char>(text[i]);
    if ((u < 0x20 && u != '\n') || u == 0x7F) continue;
    // U+0080..U+009F, the second set of control characters.
    if (u == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The wire record's `sTime` when it reads as a time of day, else nothing (null).
platform::Value CheckedTime(const platform::Value& data) {
  const platform::Value* time = platform::ReadObject(data, "sTime");
  if (!time) return nullptr;
  const auto hour = (*time)["tm_hour"];
  const auto minute = (*time)["tm_min"];
  // The type test comes before the conversion, so a fraction such as 7.5 or a text "7" is refused,
  // not rounded or parsed.
  if (!hour.is_number_integer() || !minute.is_number_integer()) return nullptr;
  const auto h = hour.get<int64_t>();
  const auto m = minute.get<int64_t>();
  if (h < 0 || h > 23 || m < 0 || m > 59) return nullptr;
  return *time;
}

// Members keep the counting of std::tm: years from 1900 and months from 0, so March 2024 gives
// tm_year 124 and tm_mon 2.
platform::Value BrokenDownTime(const std::tm& tm) {
  return platform::Value{
      {"tm_year", tm.tm_year}, {"tm_mon", tm.tm_mon},   {"tm_mday", tm.tm_mday},
      {"tm_hour", tm.tm_hour}, {"tm_min", tm.tm_min},   {"tm_sec", tm.tm_sec},
      {"tm_wday", tm.tm_wday}, {"tm_yday", tm.tm_yday}, {"tm_isdst", tm.tm_isdst}};
}

}  // namespace

m_club::m_club(HubEnv& env) : model_base(env, kTag) {}

void m_club::Initialize(m_vazevev& root) {
  Attach(root);
  Trace("Initialized");
  using platform::Payload;
  scope_.Subscribe(m_net::Event_Net_Online,
                   [this](const std::string&, const Payload& p) { Handle_Event_Online(p); });
  scope_.Subscribe(Event_Chat_Connected,
                   [this](const std::string&, const Payload& p) { Handle_Chat_Connected(p); });
  scope_.Subscribe(Event_Chat_RoomConnected,
                   [this](const std::string&, const Payload& p) { Handle_Chat_RoomConnected(p); });
  scope_.Subscribe(Event_Chat_RoomRecieveMessage, [this](const std::string&, const Payload& p) {
    Handle_Chat_RoomRecieveMessage(p);
  });
  // Opened after the subscriptions, so that an event raised during the opening already finds its
  // handler.
  env_.platform.chat.Open(env_.platform.device.Id());
  // roomJid_ still holds kDefaultRoom here, which is what gets stored and returned when there is
  // no saved room yet.
  roomJid_ = GetCurrentJoinRoom();
}

// ---- Channels --------------------------------------------------------------------------------

void m_club::Handle_Event_Online(const platform::Payload& payload) {
  if (platform::ReadBool(payload.value, "online") == true) RequestChatRooms();
}

void m_club::RequestChatRooms() {
  m_net* net = root_ ? root_->Net() : nullptr;
  if (!net) return;
  net->Request(kChatRoomsUri, nullptr,
               scope_.Guard([this](const Value& result) { RequestChatRoomsCallback(result); }),
               this);
}

void m_club::RequestChatRoomsCallback(const Value& result) {
  const Value& data = platform::ReadField(result, "data");
  // A bare number in place of a record is an error code and goes to the net model. root_ needs no
  // test, as RequestChatRooms sends nothing without it.
  if (data.is_number()) {
    Trace("[ERROR] Chat_room Server Error - " + vazevev::TextForm(data));
    root_->Net()->ServerError(data);
    return;
  }
  if (data.is_null() || platform::ReadBool(data, "status") != true) {
    Trace("[ERROR] error get chat_rooms");
    return;
  }
  Value settings = platform::ReadField(data, "settings");
  if (settings.is_object()) {
    Value channels = Value::array();
    if (const Value* type = platform::ReadArray(settings, "type")) {
      std::set<std::string> seen;
      for (const Value& name : *type) {
        // A non-text entry becomes an empty text, which IsValidChannelName refuses, so it takes
        // the same skip path. From ["General", "general", 7] just "General" is kept, in its own
        // spelling: the second repeats the key "general" and the third is no text.
        const std::string text = name.is_string() ? name.get<std::string>() : std::string();
        // Rooms are told apart without regard to case at the chat service.
        std::string key = text;
        // This runs before the name is checked, so bytes above 0x7F can occur; std::tolower is
        // undefined for negative values, hence the cast.
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!IsValidChannelName(text) || !seen.insert(key).second) {
          Trace("[WARNING] channel name skipped: " + platform::DumpJson(name).substr(0, 64));
          continue;
        }
        channels.push_back(text);
      }
    } else if (settings.contains("type")) {
      Trace("[WARNING] chat_rooms type is not a list; no channels");
    }
    // Written even when the answer had no `type`, so a kept settings record has an array of
    // checked texts here. GetChannels relies on that when it converts entries without testing
    // them.
    settings["type"] = std::move(channels);
  } else if (!settings.is_null()) {
    Trace("[WARNING] chat_rooms settings are not a record; no channels");
    settings = nullptr;
  }
  // An accepted answer replaces the old settings even when it brought no usable record; the value
  // is then null and the channel list becomes empty.
  settings_ = std::move(settings);
}

m_club::Value m_club::GetChatRooms() const {
  return settings_.is_object() ? settings_ : Value::object();
}

std::vector<std::string> m_club::GetChannels() const {
  std::vector<std::string> out;
  if (const Value* type = platform::ReadArray(settings_, "type")) {
    for (const Value& name : *type) out.push_back(name.get<std::string>());
  }
  return out;
}

bool m_club::IsValidChannelName(const std::string& name) {
  if (name.empty() || name.size() > kMaxChannelNameLength) return false;
  // Explicit ASCII ranges keep the result independent of the locale. An underscore is refused too,
  // which leaves the one in kRoomPrefix as the only one in a room id built from a valid name.
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string m_club::RoomId(const std::string& channel) {
  return kRoomPrefix + channel;
}

std::optional<std::string> m_club::ChannelOf(const std::string& room) {
  // For "en_general" the underscore is at 2 and the result is "general". A room ending in its
  // first underscore gives an empty text, not nullopt.
  const auto at = room.find('_');
  if (at == std::string::npos) return std::nullopt;
  return room.substr(at + 1);
}

// ---- Rooms -----------------------------------------------------------------------------------

void m_club::OpenPublicRoom(const std::string& room) {
  // Set before connecting, because Handle_Chat_Connected joins whatever roomJid_ names when the
  // result arrives. The saved room is not touched; that takes SetCurrentJoinRoom.
  roomJid_ = room;
  Trace("OpenPublicRoom");
  if (connected_) {
    JoinRoom(room);
  } else {
    Connect();
  }
}

void m_club::ClosePublicRoom(const std::string& room) {
  Trace("ClosePublicRoom");
  // The connection stays up and roomJid_ keeps its value, unlike in CloseChat, which also
  // disconnects.
  LeaveRoom(room);
}

void m_club::CloseChat(const std::string& room) {
  LeaveRoom(room);
  Disconnect();
}

void m_club::Connect() {
  if (connected_) {
    Trace("Chat is connected!");
    return;
  }
  Trace("Connecting...");
  env_.platform.chat.Connect();
  connected_ = true;
}

void m_club::Disconnect() {
  if (!connected_) {
    Trace("Chat is disconnected!");
    return;
  }
  Trace("Disconnecting...");
  env_.platform.chat.Disconnect();
  connected_ = false;
}

void m_club::JoinRoom(const std::string& room) {
  Trace("Room joined!");
  env_.platform.chat.Join(room);
}

void m_club::LeaveRoom(const std::string& room) {
  Trace("Leaving room...");
  // Ends the life of every list and message handed out by GetMsgList and FindMessage, except the
  // shared empty list, so callers must not hold on to them across a leave.
  rooms_.clear();
  env_.platform.chat.Leave(room);
}

void m_club::Handle_Chat_Connected(const platform::Payload& payload) {
  Trace("Handle_Chat_Connected");
  const bool result = platform::ReadBool(payload.value, "result") == true;
  connected_ = result;
  if (result) {
    // A successful connection sends no room event itself; screens hear true only from
    // Handle_Chat_RoomConnected, once the join has succeeded.
    JoinRoom(roomJid_);
    return;
  }
  env_.platform.bus.Send(Event_ChatRoom_Updated, Value{{"roomName", false}});
  // Just a probe result of 0 takes the net model offline as well; otherwise the failure stays a
  // matter of the chat alone.
  if (env_.platform.bridge.ConnectivityProbe() == 0) {
    if (m_net* net = root_->Net()) net->GoOffline();
  }
}

void m_club::Handle_Chat_RoomConnected(const platform::Payload& payload) {
  Trace("Handle_Chat_RoomConnected");
  const bool result = platform::ReadBool(payload.value, "result") == true;
  env_.platform.bus.Send(Event_ChatRoom_Updated, Value{{"roomName", result}});
}

// ---- Messages --------------------------------------------------------------------------------

void m_club::Handle_Chat_RoomRecieveMessage(const platform::Payload& payload) {
  Trace("Handle_Chat_RoomRecieveMessage");
  const Value& in = payload.value;
  const auto room = platform::ReadString(in, "channelName");
  if (!room || room->empty()) {
    Trace("[WARNING] message without a room dropped");
    return;
  }
  const Value& data = platform::ReadField(in, "data");
  const auto text = platform::ReadString(data, "msg");
  if (!text) {
    Trace("[WARNING] message without a text dropped in " + *room);
    return;
  }
  // The limit applies to the raw text in bytes, before control characters are removed, so letters
  // that take several bytes in UTF-8 count more than once.
  if (text->size() > kMaxMessageBytes) {
    Trace("[WARNING] message of " + std::to_string(text->size()) + " bytes dropped in " + *room);
    return;
  }
  const auto name = platform::ReadString(data, "sName");
  const std::string jid = platform::ReadString(in, "userId").value_or("");

  // Reached after all the drop checks, so a refused message neither creates a room entry nor uses
  // up an id.
  Room& kept = rooms_[*room];
  Value message{{"t", WithoutControls(*text)},
                {"name", name ? WithoutControls(*name) : std::string(kDefaultSenderName)},
                {"ch", *room},
                {"id", ++kept.lastId},
                {"jid", jid}};
  Value time = CheckedTime(data);
  if (!time.is_null()) message["time"] = std::move(time);
  // Without the empty test, a message lacking a `userId` would count as the player's own whenever
  // the service has no own address.
  message["own"] = !jid.empty() && jid == GetOwnUserId();
  kept.messages.push_back(std::move(message));
  while (kept.messages.size() > kMaxKeptMessages) kept.messages.pop_front();
  // `message` has been moved from, so the event copies the record from the end of the list.
  // Trimming takes from the front and cannot remove it.
  env_.platform.bus.Send(Event_MessageList_Updated,
                         Value{{"channelName", *room}, {"message", kept.messages.back()}});
}

void m_club::SendMessage(const std::string& room, const std::optional<std::string>& text) {
  // Only a missing text stops here; an empty one is still sent.
  if (!text) return;
  Value wire{{"msg", *text}, {"sName", GetPlayerName().value_or(kDefaultSenderName)}};
  // Without a server time `sTime` is left out, and CheckedTime on the receiving side then yields a
  // message without `time`.
  if (auto tm = env_.platform.serverClock.LocalTime()) wire["sTime"] = BrokenDownTime(*tm);
  env_.platform.chat.Send(room, platform::DumpJson(wire));
}

void m_club::SendCheckHistoryRequest(const std::string& room) {
  m_net* net = root_ ? root_->Net() : nullptr;
  if (!net) return;
  net->ChatHistoryRequest(room, scope_.Guard([this](const std::string& channel, const Value& p) {
    Value payload = p;
    payload["channelName"] = channel;
    env_.platform.bus.Send(Event_ChatHistory_Checked, payload);
  }));
}

const m_club::MessageList& m_club::GetMsgList(const Value& request) const {
  const auto room = platform::ReadString(request, "channelName");
  return room ? GetMsgList(*room) : EmptyList();
}

const m_club::MessageList& m_club::GetMsgList(const std::string& room) const {
  // Uses find, not operator[], so asking about an unknown room adds no entry.
  auto it = rooms_.find(room);
  return it == rooms_.end() ? EmptyList() : it->second.messages;
}

const m_club::Value* m_club::FindMessage(const std::string& room, int64_t id) const {
  const MessageList& list = GetMsgList(room);
  if (list.empty()) return nullptr;
  // Ids are consecutive within a kept list, so the place follows from the first id.
  const int64_t first = list.front()["id"].get<int64_t>();
  // With ids 2 to 1001 kept, id 5 is at index 3, while 1 and 1002 give nullptr. Testing the lower
  // bound first keeps the difference from going negative before the cast.
  if (id < first || id - first >= static_cast<int64_t>(list.size())) return nullptr;
  return &list[static_cast<size_t>(id - first)];
}

bool m_club::IsOwnMessage(const Value& message) const {
  const auto jid = platform::ReadString(message, "jid");
  // Compares with the address at the time of the call, whereas the record's `own` was fixed on
  // arrival; the two can differ if the address changes.
  const std::string own = GetOwnUserId();
  return jid && !own.empty() && *jid == own;
}

std::string m_club::GetOwnUserId() const {
  return env_.platform.chat.OwnAddress();
}

// ---- Saved room ------------------------------------------------------------------------------

std::string m_club::GetCurrentJoinRoom() {
  auto& store = env_.platform.store;
  Value record = store.Find(kUserCollection, "name", kJoinRoomRecord);
  if (record.is_null()) {
    store.Insert(kUserCollection, Value{{"name", kJoinRoomRecord}, {"value", roomJid_}});
    return roomJid_;
  }
  auto room = platform::ReadString(record, "value");
  // A record with an empty or non-text value falls back to the current room and is left as it is
  // in the store.
  return room && !room->empty() ? *room : roomJid_;
}

void m_club::SetCurrentJoinRoom(const std::string& room) {
  // Changes the stored value alone; roomJid_, and so the room joined on the next connection, stays
  // the same.
  env_.platform.store.Update(kUserCollection, "name", kJoinRoomRecord, Value{{"value", room}});
}

// ---- Player, screens -------------------------------------------------------------------------

std::optional<std::string> m_club::GetPlayerName() const {
  m_account* account = root_ ? root_->Account() : nullptr;
  const Value* data = account ? account->GetAccountData() : nullptr;
  // No root, no account model and no loaded data all end here, and SendMessage then uses
  // kDefaultSenderName.
  if (!data) return std::nullopt;
  return platform::ReadString(*data, "name");
}

void m_club::OpenGamesList() {
  root_->SceneSwitch("v_gameslist");
}

}  // namespace hub
