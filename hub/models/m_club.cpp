#include "hub/models/m_club.h"

#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "platform/chat_service.h"
#include "platform/device_identity.h"
#include "platform/platform.h"
#include "platform/store.h"

namespace hub {

m_club::~m_club() {
  if (root_) env_.platform.bus.UnsubscribeAll(this);
}

void m_club::Initialize(m_vazevev& root) {
  root_ = &root;
  auto& bus = env_.platform.bus;
  auto ignore = [](const std::string&, const platform::Payload&) {};
  bus.Subscribe(m_net::Event_Net_Online, this, ignore);
  bus.Subscribe(platform::kEventChatConnected, this, ignore);
  bus.Subscribe(platform::kEventChatRoomConnected, this, ignore);
  bus.Subscribe(platform::kEventChatRoomRecieveMessage, this, ignore);
  env_.platform.chat.Open(env_.platform.device.Id());
  currentRoom_ = GetCurrentJoinRoom();
  root_->Trace(kTag, "Initialized");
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
