// The chat service: rooms of text messages. Every answer arrives later on the bus, from
// Pump(), never inside the call that asked:
//   kEventChatConnected            {result: bool}  after Connect()
//   kEventChatRoomConnected        {result: bool}  after Join()
//   kEventChatRoomRecieveMessage   {channelName: room id, userId: the sender at the service,
//                                   data: the message's JSON text decoded into a record}
//                                  for every message of a joined room, one's own included
// Leave() and Disconnect() have no answer.
#pragma once

#include <string>

namespace platform {

inline constexpr const char* kEventChatConnected = "Event_Chat_Connected";
inline constexpr const char* kEventChatRoomConnected = "Event_Chat_RoomConnected";
inline constexpr const char* kEventChatRoomRecieveMessage = "Event_Chat_RoomRecieveMessage";

class ChatService {
 public:
  virtual ~ChatService() = default;

  // Called once with the device's id before anything else.
  virtual void Open(const std::string& deviceId) = 0;
  virtual void Connect() = 0;
  virtual void Disconnect() = 0;
  virtual void Join(const std::string& roomId) = 0;
  virtual void Leave(const std::string& roomId) = 0;
  // `text` is the JSON text of the message.
  virtual void Send(const std::string& roomId, const std::string& text) = 0;

  // Delivers the answers; called every engine tick; never blocks.
  virtual void Pump() = 0;

  // The sender address the service stamps on this client's own messages (the `userId` they
  // come back with); empty before Open() or when the service has none.
  virtual std::string OwnAddress() const { return {}; }
};

}  // namespace platform
