// m_club: the chat model. For now its Initialize does what the club screen and start-up rely
// on: it keeps the root, subscribes to "Event_Net_Online" and to the chat service's three
// messages (the handlers do nothing yet), opens the chat service with the device id, and
// settles the current room from the "join_room" record of "zurireza/user", inserting that
// record with "en_general" when it is missing. Rooms, channels and messages come with the
// club feature.
#pragma once

#include <string>

#include "hub/models/model_base.h"
#include "hub/names.h"
#include "platform/bus.h"

namespace hub {

class m_club : public model_base {
 public:
  static constexpr const char* kTag = "[CLUB]";
  static constexpr const char* ROOM_JID = "en_general";
  static constexpr const char* kUserCollection = names::kUserCollection;
  static constexpr const char* kJoinRoomRecord = "join_room";

  explicit m_club(HubEnv& env) : model_base(env, kTag) {}
  void Initialize(m_vazevev& root) override;

  // The stored room, inserting the record with the default room when it is missing.
  std::string GetCurrentJoinRoom();
  const std::string& CurrentRoom() const { return currentRoom_; }

 private:
  std::string currentRoom_ = ROOM_JID;
};

}  // namespace hub
