// The club screen on the headless platform: the hub online through standing scripted answers,
// the channel list answered with three channels, the scripted chat service answering connects
// and joins and echoing what the player sends under the player's own address.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "hub/interface/bars_fixture.h"
#include "hub/models/m_club.h"
#include "hub/views/screens/v_club.h"
#include "platform/scene.h"

namespace clubtest {

using platform::Value;

inline const std::string kOwnAddress = "me@chat.localhost";
inline const std::string kHistoryUrl = "http://127.0.0.1:9/history/channelCreate";

// The wire record of a message: {msg, sName, sTime {tm_hour, tm_min}} (no time when hour < 0).
inline Value Wire(const std::string& text, const Value& name, int hour = -1, int minute = 0) {
  Value data{{"msg", text}};
  if (!name.is_null()) data["sName"] = name;
  if (hour >= 0) data["sTime"] = Value{{"tm_hour", hour}, {"tm_min", minute}};
  return data;
}

class ClubTest : public itest::BarsTest {
 protected:
  explicit ClubTest(platform::PlatformFacts facts = itest::Facts("android"))
      : BarsTest(std::move(facts)) {
    p.http.Always(
        itest::kApi + "api/chat_rooms",
        hubtest::Json(200, Value{{"status", true},
                                 {"settings",
                                  Value{{"type", Value::array({"general", "puzzles", "news"})}}}}));
    p.chat.SetUserId(kOwnAddress);
  }

  hub::m_club& Club() { return *Root().Club(); }
  hub::v_club& View() { return *Global<hub::v_club>("v_club"); }
  bool WaitingShown() { return Waiting().IsWaitingShowed(); }

  void OpenClub() { Switch("v_club"); }
  // Opens the club and answers its history check as empty, so that the waiting indicator
  // (which takes every press) is gone.
  void OpenClubReady(const std::string& room = "en_general") {
    OpenClub();
    AnswerHistory(room, false);
  }
  // A message of another player in the room, delivered at the next tick.
  void Say(const std::string& room, const std::string& from, const Value& data) {
    p.chat.Deliver(room, from, data);
    p.te.Advance(0.05);
  }
  // Answers the pending history check of the room (false when none is pending).
  bool AnswerHistory(const std::string& room, bool hasHistory) {
    for (const auto* request : p.http.Pending()) {
      if (request->request.url != kHistoryUrl || request->json.value("ChannelName", "") != room) {
        continue;
      }
      const Value body = hasHistory ? Value{{"ChannelState", Value{{"BinaryHistory", "x"}}}}
                                    : Value{{"ChannelState", Value::object()}};
      p.http.Respond(request->id, hubtest::Json(200, body));
      p.te.Advance(0.05);
      return true;
    }
    return false;
  }
  size_t HistoryChecks() { return p.http.CountUrl(kHistoryUrl); }
  // The bubbles in the message list, in list order (fillers left out).
  std::vector<platform::Object*> Bubbles() {
    std::vector<platform::Object*> out;
    auto* list = p.te.scene.Get<platform::ScrollContainer>(hub::v_club::kMessages);
    for (platform::Object* child : list->Children()) {
      const std::string& name = child->Name();
      if (name.rfind(hub::v_club::kMessageDummy, 0) != 0) out.push_back(child);
    }
    return out;
  }
  size_t Fillers() {
    auto* list = p.te.scene.Get<platform::ScrollContainer>(hub::v_club::kMessages);
    return list->Children().size() - Bubbles().size();
  }
  // Types into the editor as the on-screen keyboard does: the edit's text, then the key message.
  void Type(const std::string& text) {
    auto* edit = p.te.scene.Get<platform::TextEdit>(hub::v_club::kEditorText);
    edit->SetText(text);
    p.te.bus.Send(hub::m_interface::Event_Interface_Keyboard_KeyPressed,
                  Value{{"key", text.empty() ? "backspace" : text.substr(text.size() - 1)},
                        {"text", text},
                        {"objName", hub::v_club::kEditorText}});
  }
  // What the scripted chat service was asked to send, as decoded records.
  std::vector<Value> Sent() {
    std::vector<Value> out;
    for (const auto& call : p.chat.Calls()) {
      if (call.method == "send") out.push_back(Value::parse(call.text));
    }
    return out;
  }
};

}  // namespace clubtest
