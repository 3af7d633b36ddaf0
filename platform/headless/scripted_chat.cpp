/*
 * Plays a chat service with canned results: service calls are logged in calls_, and answers wait
 * as closures in pending_ until Pump() sends them on the bus. The closures read the connection,
 * room and result settings when they run, so a test can still change the outcome up to the Pump.
 * Disconnect() and Leave() alter that state at once and queue nothing.
 */
#include "headless/scripted_chat.h"

#include <algorithm>

#include "platform/bus.h"
#include "platform/trace.h"

namespace headless {

using platform::Value;

ScriptedChat::ScriptedChat(platform::Bus& bus, platform::Trace& trace) : bus_(bus), trace_(trace) {}

Value ScriptedChat::Result(bool result) {
  Value v = Value::object();
  v["result"] = result;
  return v;
}

void ScriptedChat::Open(const std::string& deviceId) {
  calls_.push_back({"open", deviceId, {}});
  deviceId_ = deviceId;
}

void ScriptedChat::Connect() {
  calls_.push_back({"connect", {}, {}});
  pending_.push_back([this] {
    connected_ = connectResult_;
    bus_.Send(platform::kEventChatConnected, Result(connected_));
  });
}

void ScriptedChat::Disconnect() {
  calls_.push_back({"disconnect", {}, {}});
  connected_ = false;
  joined_.clear();
}

void ScriptedChat::Join(const std::string& roomId) {
  calls_.push_back({"join", roomId, {}});
  // Judged when the answer goes out, so a join asked while connecting follows the connect.
  pending_.push_back([this, roomId] {
    const bool ok = connected_ && joinResult_;
    if (ok) joined_.insert(roomId);
    bus_.Send(platform::kEventChatRoomConnected, Result(ok));
  });
}

void ScriptedChat::Leave(const std::string& roomId) {
  calls_.push_back({"leave", roomId, {}});
  joined_.erase(roomId);
}

// The checks run at Pump time, so a Leave() made after this call but before the Pump drops the
// echo. Text that does not parse is traced yet still sent, with a default Value as its data.
void ScriptedChat::Send(const std::string& roomId, const std::string& text) {
  calls_.push_back({"send", roomId, text});
  pending_.push_back([this, roomId, text] {
    if (!echo_) return;
    if (!connected_ || !joined_.count(roomId)) {
      trace_.Line("[CHAT] [WARNING] Message to a room not joined dropped: " + roomId);
      return;
    }
    auto data = platform::ParseJson(text);
    if (!data) trace_.Line("[CHAT] [WARNING] Message text is not JSON: " + roomId);
    Value v = Value::object();
    v["channelName"] = roomId;
    v["userId"] = userId_;
    v["data"] = data ? *data : Value();
    bus_.Send(platform::kEventChatRoomRecieveMessage, v);
  });
}

// Injects a message from a chosen sender. It skips the connected, joined and echo checks and is
// not logged in calls_.
void ScriptedChat::Deliver(const std::string& roomId, const std::string& userId,
                           const Value& data) {
  Value v = Value::object();
  v["channelName"] = roomId;
  v["userId"] = userId;
  v["data"] = data;
  pending_.push_back(
      [this, v = std::move(v)] { bus_.Send(platform::kEventChatRoomRecieveMessage, v); });
}

void ScriptedChat::Pump() {
  // Swapping first makes a request from a handler wait for the next Pump, and keeps the loop off a
  // vector that may grow under it.
  std::vector<std::function<void()>> due;
  due.swap(pending_);
  for (auto& f : due) f();
}

size_t ScriptedChat::Count(const std::string& method) const {
  return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(),
                                           [&](const Call& c) { return c.method == method; }));
}

}  // namespace headless
