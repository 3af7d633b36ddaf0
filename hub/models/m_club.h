// m_club: the club's chat model. Trace tag "[CLUB]".
//
// Channels. On every "Event_Net_Online" whose `online` is true it asks the API host for
// "chat_rooms"; a good answer's `settings` are kept whole, except that `type`, the channel
// list, keeps only names of 1 to 32 letters, digits or dashes, unique without regard to case
// as the chat service tells rooms apart (each name becomes an object name, a string id and a
// room id; the others are skipped with a trace) and is an
// empty list when the answer's `type` is not a list. A refused answer keeps the old settings.
//
// Rooms. A room id is "en_" plus a channel name. OpenPublicRoom makes a room current and joins
// it, connecting first when the connected flag is off (the flag goes on when the connect is
// asked, off at a failed or lost connection and at a disconnect). Every failed connection,
// lost connection and failed join is reported as "Event_ChatRoom_Updated" {roomName: false},
// so a screen waiting for the room never waits for nothing. Leaving any room drops the kept
// messages of every room; ids restart at 1.
//
// Messages. Every delivery of the chat service is outside input: a message whose `data` is
// not a record with a text `msg`, or whose text exceeds kMaxMessageBytes, is dropped with a
// trace; a missing or non-text `sName` reads "player"; `sTime` is kept only when its
// `tm_hour` (0-23) and `tm_min` (0-59) are integers in range. A message is the player's own
// when its sender address (`jid`) equals the chat service's own address, never by the name.
// Each room keeps at most kMaxKeptMessages messages (the oldest go first); ids keep counting.
// The player's own message is kept only when the chat service delivers it back.
//
// Saved room: the record "join_room" of "zurireza/user" {name, value: room id}.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hub/models/model_base.h"
#include "hub/names.h"
#include "platform/bus.h"
#include "platform/chat_service.h"
#include "platform/value.h"

namespace hub {

class m_club : public model_base {
 public:
  using Value = platform::Value;
  // The kept messages of one room, in arrival order; each a messageData record
  // {t, name, ch, id, jid, time (absent without a time), own}.
  using MessageList = std::deque<Value>;

  static constexpr const char* kTag = "[CLUB]";

  // Sent by the model.
  // {channelName: room id, message: the messageData just kept}
  static constexpr const char* Event_MessageList_Updated = "Event_MessageList_Updated";
  // {roomName: bool}: the result of a connection (false only) or of a join.
  static constexpr const char* Event_ChatRoom_Updated = "Event_ChatRoom_Updated";
  // {isEmpty: bool, channelName: the room id the check was asked for}
  static constexpr const char* Event_ChatHistory_Checked = "Event_ChatHistory_Checked";

  // Sent by the chat service (see platform/chat_service.h).
  static constexpr const char* Event_Chat_Connected = platform::kEventChatConnected;
  static constexpr const char* Event_Chat_RoomConnected = platform::kEventChatRoomConnected;
  static constexpr const char* Event_Chat_RoomRecieveMessage =
      platform::kEventChatRoomRecieveMessage;

  static constexpr const char* kDefaultRoom = "en_general";
  static constexpr const char* kRoomPrefix = "en_";
  static constexpr const char* kTabStringPrefix = "str_v_club_tab_";
  static constexpr const char* kDefaultSenderName = "player";
  static constexpr const char* kChatRoomsUri = "chat_rooms";
  static constexpr const char* kUserCollection = names::kUserCollection;
  static constexpr const char* kJoinRoomRecord = "join_room";
  static constexpr size_t kMaxKeptMessages = 1000;
  static constexpr size_t kMaxMessageBytes = 4096;
  static constexpr size_t kMaxChannelNameLength = 32;

  explicit m_club(HubEnv& env);
  void Initialize(m_vazevev& root) override;

  // ---- Rooms -------------------------------------------------------------------------------
  void OpenPublicRoom(const std::string& room);
  void ClosePublicRoom(const std::string& room);
  // Leaves the room, then disconnects.
  void CloseChat(const std::string& room);

  // ---- Channels ----------------------------------------------------------------------------
  // The kept channel settings (with the checked `type`), or an empty record before the first
  // good answer.
  Value GetChatRooms() const;
  // The checked channel names of the kept settings, in tab order.
  std::vector<std::string> GetChannels() const;
  // Whether a text may be used as a channel name (1-32 of [A-Za-z0-9-]).
  static bool IsValidChannelName(const std::string& name);
  // "en_" + name.
  static std::string RoomId(const std::string& channel);
  // The text after the first "_" of a room id, or nothing when it has none.
  static std::optional<std::string> ChannelOf(const std::string& room);

  // ---- Saved room --------------------------------------------------------------------------
  // The stored room, inserting the record with the current room when it is missing.
  std::string GetCurrentJoinRoom();
  // Updates the stored room (nothing is stored when the record is missing).
  void SetCurrentJoinRoom(const std::string& room);

  // ---- Messages ----------------------------------------------------------------------------
  // Sends `text` (nothing when missing) to the room as {msg, sName, sTime}.
  void SendMessage(const std::string& room, const std::optional<std::string>& text);
  // Asks the history host whether the room holds history; the answer comes as
  // Event_ChatHistory_Checked.
  void SendCheckHistoryRequest(const std::string& room);
  // The room's kept list itself, or an empty list when it has none. `request` is a record
  // with `channelName`.
  const MessageList& GetMsgList(const Value& request) const;
  const MessageList& GetMsgList(const std::string& room) const;
  const MessageList& GetMsgList(const char* room) const { return GetMsgList(std::string(room)); }
  // The kept message of the room with that id, or nullptr.
  const Value* FindMessage(const std::string& room, int64_t id) const;
  // Whether a messageData record is the player's own (its `jid` is the own chat address).
  bool IsOwnMessage(const Value& message) const;
  // The player's own address at the chat service (empty when the service has none).
  std::string GetOwnUserId() const;

  // ---- Player, screens ---------------------------------------------------------------------
  // The account data's `name`, or nothing while none is loaded.
  std::optional<std::string> GetPlayerName() const;
  void OpenGamesList();

  // ---- State -------------------------------------------------------------------------------
  // ROOM_JID: the current room.
  const std::string& CurrentRoom() const { return roomJid_; }
  bool IsConnected() const { return connected_; }

 private:
  void Handle_Event_Online(const platform::Payload& payload);
  void Handle_Chat_Connected(const platform::Payload& payload);
  void Handle_Chat_RoomConnected(const platform::Payload& payload);
  void Handle_Chat_RoomRecieveMessage(const platform::Payload& payload);
  void RequestChatRooms();
  void RequestChatRoomsCallback(const Value& result);
  void Connect();
  void Disconnect();
  void JoinRoom(const std::string& room);
  void LeaveRoom(const std::string& room);

  struct Room {
    MessageList messages;
    int64_t lastId = 0;
  };

  std::string roomJid_ = kDefaultRoom;
  bool connected_ = false;
  std::map<std::string, Room> rooms_;
  Value settings_;  // null before the first good answer
};

}  // namespace hub
