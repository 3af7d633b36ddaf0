#include "hub/models/m_club.h"

#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "platform/chat_service.h"
#include "platform/device_identity.h"
#include "platform/platform.h"
#include "platform/store.h"

namespace hub {

static const ModuleRegistration registration{ModelModule<m_club>("club", 110)};

void m_club::Initialize(m_vazevev& root) {
  Attach(root);
  scope_.Subscribe(m_net::Event_Net_Online);
  scope_.Subscribe(platform::kEventChatConnected);
  scope_.Subscribe(platform::kEventChatRoomConnected);
  scope_.Subscribe(platform::kEventChatRoomRecieveMessage);
  env_.platform.chat.Open(env_.platform.device.Id());
  currentRoom_ = GetCurrentJoinRoom();
  Trace("Initialized");
}

std::string m_club::GetCurrentJoinRoom() {
  auto& store = env_.platform.store;
  platform::Value record = store.Find(kUserCollection, "name", kJoinRoomRecord);
  if (record.is_null()) {
    store.Insert(kUserCollection, {{"name", kJoinRoomRecord}, {"value", ROOM_JID}});
    return ROOM_JID;
  }
  auto room = platform::ReadString(record, "value");
  return room && !room->empty() ? *room : std::string(ROOM_JID);
}

}  // namespace hub
