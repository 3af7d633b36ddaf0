// A scripted chat service for tests: records every call and answers from Pump(), as the
// real service would: a connect answers kEventChatConnected with the set result, a join
// kEventChatRoomConnected, and a message sent to a joined room comes back to it as
// kEventChatRoomRecieveMessage (with the set user id) unless echoing is off.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/chat_service.h"
#include "platform/value.h"

namespace platform {
class Bus;
class Trace;
}  // namespace platform

namespace headless {

class ScriptedChat final : public platform::ChatService {
 public:
  struct Call {
    std::string method;  // "open", "connect", "disconnect", "join", "leave", "send"
    std::string arg;     // the device id or room id
    std::string text;    // the text sent
  };

  ScriptedChat(platform::Bus& bus, platform::Trace& trace);

  void Open(const std::string& deviceId) override;
  void Connect() override;
  void Disconnect() override;
  void Join(const std::string& roomId) override;
  void Leave(const std::string& roomId) override;
  void Send(const std::string& roomId, const std::string& text) override;
  void Pump() override;
  std::string OwnAddress() const override { return userId_; }

  void SetConnectResult(bool result) { connectResult_ = result; }
  void SetJoinResult(bool result) { joinResult_ = result; }
  void SetEcho(bool echo) { echo_ = echo; }
  void SetUserId(std::string userId) { userId_ = std::move(userId); }

  // A message from someone else, delivered at the next Pump whatever the room's state.
  void Deliver(const std::string& roomId, const std::string& userId, const platform::Value& data);

  const std::vector<Call>& Calls() const { return calls_; }
  size_t Count(const std::string& method) const;
  const std::string& DeviceId() const { return deviceId_; }
  bool Connected() const { return connected_; }
  bool Joined(const std::string& roomId) const { return joined_.count(roomId) != 0; }

 private:
  static platform::Value Result(bool result);

  platform::Bus& bus_;
  platform::Trace& trace_;
  std::vector<Call> calls_;
  std::vector<std::function<void()>> pending_;  // run in order at the next Pump
  std::string deviceId_;
  std::string userId_ = "scripted-user";
  bool connected_ = false;
  bool connectResult_ = true;
  bool joinResult_ = true;
  bool echo_ = true;
  std::set<std::string> joined_;
};

}  // namespace headless
