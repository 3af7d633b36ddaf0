// The chat model on the scripted chat service and scripted hosts: the saved room, connecting
// and joining, the kept messages and what the model makes of outside deliveries, sending, the
// channel list and the history check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/scripted_chat.h"
#include "hub/models/m_club.h"
#include "hub/models/m_net.h"
#include "hub/net/net_fixture.h"
#include "platform/chat_service.h"
#include "platform/device_identity.h"
#include "platform/phone_bridge.h"
#include "platform/server_clock.h"
#include "platform/store.h"

namespace {

using hub::m_club;
using platform::Value;

// The scripted hosts count and answer requests by full URL, so both constants have to match
// exactly what the model asks for.
const std::string kChatRoomsUrl = nettest::kApi + "api/chat_rooms";
const std::string kHistoryUrl = nettest::kHistory + "channelCreate";
constexpr const char* kOwnId = "me@localhost";
constexpr const char* kOtherId = "other@localhost";

// Fixture for the chat model inside a whole hub. Tests act through Club(), let the scripted
// answers arrive with Pump(), then check three records: the calls made to the chat service, the
// payloads sent on the bus and the saved room in the store.
class ClubModelTest : public nettest::NetTest {
 protected:
  // Set before a test calls Start(), so the model can tell own messages by this id from the first
  // delivery on.
  ClubModelTest() { p.chat.SetUserId(kOwnId); }

  m_club& Club() { return *Root().Club(); }
  // Zero time passes, but waiting answers are handed out. An answer that makes the model ask
  // something new needs a further Pump() for the reply.
  void Pump() { p.te.Tick(0); }

  // The chat service calls as "method arg", from `from` on.
  std::vector<std::string> ChatCalls(size_t from = 0) const {
    // Take Calls().size() before an action and pass it as `from` to see just what that action
    // caused. A call with an argument reads "join en_news", one without is the bare method, such
    // as "connect".
    std::vector<std::string> out;
    for (size_t i = from; i < p.chat.Calls().size(); ++i) {
      const auto& c = p.chat.Calls()[i];
      out.push_back(c.arg.empty() ? c.method : c.method + " " + c.arg);
    }
    return out;
  }
  // Reads the store directly, past the model, so it shows what is really saved. The result is null
  // when there is no record.
  Value JoinRoomRecord() const {
    return p.store.Find(m_club::kUserCollection, "name", m_club::kJoinRoomRecord);
  }
  // Holds what the bus has recorded since the last bus.Clear(), so tests that compare the whole
  // list must account for earlier updates.
  std::vector<Value> RoomUpdates() const { return bus.Payloads(m_club::Event_ChatRoom_Updated); }
  std::vector<Value> ListUpdates() const { return bus.Payloads(m_club::Event_MessageList_Updated); }
  // Opens the room and lets the connect and join answers arrive.
  void OpenJoined(const std::string& room) {
    // Two rounds are needed on a fresh connection: the first Pump() brings the connect answer,
    // which makes the model send the join, and the second brings the join answer.
    Club().OpenPublicRoom(room);
    Pump();
    Pump();
  }
  // Delivers one message and lets the model handle it at once. To queue several before a single
  // Pump(), call p.chat.Deliver directly.
  void Deliver(const std::string& room, const std::string& userId, const Value& data) {
    p.chat.Deliver(room, userId, data);
    Pump();
  }
  // Builds what another client would send. Two time fields are enough for the model to keep a
  // time; hour and minute are parameters so that out-of-range values can be tried.
  static Value Wire(const std::string& text, const std::string& name, int hour = 10,
                    int minute = 1) {
    return Value{
        {"msg", text}, {"sName", name}, {"sTime", {{"tm_hour", hour}, {"tm_min", minute}}}};
  }
};

// ---- Saved room ------------------------------------------------------------------------------

TEST_F(ClubModelTest, FirstRunSavesTheGeneralRoomAndOpensTheServiceWithTheDeviceId) {
  Start();
  EXPECT_EQ(Club().CurrentRoom(), "en_general");
  EXPECT_EQ(platform::ReadString(JoinRoomRecord(), "value"), "en_general");
  ASSERT_FALSE(p.chat.Calls().empty());
  EXPECT_EQ(p.chat.Calls().front().method, "open");
  EXPECT_EQ(p.chat.Calls().front().arg, p.device.Id());
  // Opening the service at start is not connecting: the connection waits until a room is opened.
  EXPECT_FALSE(Club().IsConnected());
}

TEST_F(ClubModelTest, StartsInTheSavedRoom) {
  struct Case {
    const char* name;
    Value record;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"saved tab", {{"name", "join_room"}, {"value", "en_news"}}, "en_news"},
      {"record without a value", {{"name", "join_room"}}, "en_general"},
      {"value not a text", {{"name", "join_room"}, {"value", 5}}, "en_general"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The old hub goes first, so that the next Start() builds a model that reads the replaced
    // record. Deleting before inserting leaves no earlier join_room record to be found instead.
    hub.reset();
    p.store.Delete(m_club::kUserCollection, "name", m_club::kJoinRoomRecord);
    p.store.Insert(m_club::kUserCollection, c.record);
    Start();
    EXPECT_EQ(Club().CurrentRoom(), c.expected);
  }
}

TEST_F(ClubModelTest, TabChoiceOutlivesARestart) {
  Start();
  Club().SetCurrentJoinRoom("en_trivia");
  // Destroys the model but not the scripted platform, so the store carries the choice over to the
  // second Start().
  hub.reset();
  Start();
  EXPECT_EQ(Club().CurrentRoom(), "en_trivia");
}

TEST_F(ClubModelTest, RecordDeletedBySignInIsRecreatedWithTheCurrentRoom) {
  Start();
  Club().OpenPublicRoom("en_news");
  p.store.Delete(m_club::kUserCollection, "name", m_club::kJoinRoomRecord);
  // An update without a record stores nothing.
  Club().SetCurrentJoinRoom("en_trivia");
  EXPECT_TRUE(JoinRoomRecord().is_null());
  // The getter also repairs the store: finding no record, it saves the current room again. It must
  // therefore run before the record is read below. The room is en_news, because the update to
  // en_trivia had no record to change and was lost.
  EXPECT_EQ(Club().GetCurrentJoinRoom(), "en_news");
  EXPECT_EQ(platform::ReadString(JoinRoomRecord(), "value"), "en_news");
}

// ---- Connecting and joining ------------------------------------------------------------------

TEST_F(ClubModelTest, OpeningConnectsFirstAndJoinsTheRoomCurrentAtTheAnswer) {
  Start();
  // Skips the calls made while starting, such as "open".
  const size_t from = p.chat.Calls().size();
  Club().OpenPublicRoom("en_general");
  // The join is held back until the connection is answered.
  EXPECT_EQ(ChatCalls(from), std::vector<std::string>{"connect"});
  EXPECT_TRUE(Club().IsConnected());  // on from the moment it is asked
  // A room opened while the connection is pending is joined at once and again at the answer.
  Club().OpenPublicRoom("en_news");
  const std::vector<std::string> first = {"connect", "join en_news"};
  EXPECT_EQ(ChatCalls(from), first);
  Pump();
  // The connect answer joins whatever room is current by then. en_general asked for the
  // connection, but en_news has replaced it, so en_news is joined a second time and en_general not
  // at all in this round.
  const std::vector<std::string> both = {"connect", "join en_news", "join en_news"};
  EXPECT_EQ(ChatCalls(from), both);
  Pump();
  EXPECT_TRUE(p.chat.Joined("en_news"));
  ASSERT_FALSE(RoomUpdates().empty());
  // Despite its name, the roomName key carries the outcome as a bool, not the name of a room.
  EXPECT_EQ(RoomUpdates().back(), (Value{{"roomName", true}}));
  // Connected: the next opening joins without connecting.
  const size_t again = p.chat.Calls().size();
  Club().OpenPublicRoom("en_general");
  EXPECT_EQ(ChatCalls(again), std::vector<std::string>{"join en_general"});
}

TEST_F(ClubModelTest, FailedConnectionOrJoinIsReportedAndTheNextOpeningConnectsAgain) {
  Start();
  p.chat.SetConnectResult(false);
  Club().OpenPublicRoom("en_general");
  Pump();
  EXPECT_FALSE(Club().IsConnected());
  // A failed connection is reported with the same event and payload as a failed join. The exact
  // comparison also shows that it is reported just once.
  EXPECT_EQ(RoomUpdates(), (std::vector<Value>{Value{{"roomName", false}}}));
  EXPECT_EQ(p.chat.Count("join"), 0u);

  // Now the connection succeeds and the join fails. The calls must start with "connect" again,
  // which shows that the earlier failure cleared the connected flag.
  p.chat.SetConnectResult(true);
  p.chat.SetJoinResult(false);
  const size_t from = p.chat.Calls().size();
  OpenJoined("en_general");
  const std::vector<std::string> connectJoin = {"connect", "join en_general"};
  EXPECT_EQ(ChatCalls(from), connectJoin);
  EXPECT_EQ(RoomUpdates().back(), (Value{{"roomName", false}}));
  EXPECT_TRUE(Club().IsConnected());  // a failed join leaves the connection up
}

TEST_F(ClubModelTest, LostConnectionClearsTheFlagAndWithoutInternetGoesOffline) {
  StartLoggedIn();
  OpenJoined("en_general");
  ASSERT_TRUE(Club().IsConnected());
  // Drops the updates from opening the room, so that the exact comparison below sees just the one
  // caused by the loss.
  bus.Clear();
  // Connectivity has to be cut before the event is sent, since the model's reaction to the loss
  // depends on it. The event goes straight onto the bus, so no Pump() is needed before checking.
  p.bridge.SetConnectivity(0);
  p.te.bus.Send(platform::kEventChatConnected, Value{{"result", false}});
  EXPECT_FALSE(Club().IsConnected());
  EXPECT_EQ(RoomUpdates(), (std::vector<Value>{Value{{"roomName", false}}}));
  const auto online = OnlineMessages();
  ASSERT_FALSE(online.empty());
  EXPECT_EQ(platform::ReadBool(online.back(), "online"), false);
}

TEST_F(ClubModelTest, CloseChatLeavesThenDisconnectsOnce) {
  Start();
  OpenJoined("en_general");
  const size_t from = p.chat.Calls().size();
  Club().CloseChat("en_general");
  Club().CloseChat("en_general");  // already off: only the leave
  // The leave must go out while the connection is still up, hence before the disconnect. A second
  // close finds the flag already cleared and skips the disconnect.
  EXPECT_EQ(ChatCalls(from),
            (std::vector<std::string>{"leave en_general", "disconnect", "leave en_general"}));
  EXPECT_FALSE(Club().IsConnected());
  EXPECT_TRUE(trace.Contains("Chat is disconnected!"));
}

// ---- Kept messages ---------------------------------------------------------------------------

TEST_F(ClubModelTest, LeavingDropsEveryRoomsMessagesAndIdsRestartAtOne) {
  Start();
  OpenJoined("en_general");
  Deliver("en_general", kOtherId, Wire("one", "Ann"));
  Deliver("en_general", kOtherId, Wire("two", "Ann"));
  // Kept under its own room name although the current room is en_general. Ids are counted per
  // room: en_general has reached 2 while en_news begins at 1.
  Deliver("en_news", kOtherId, Wire("elsewhere", "Bob"));  // a room without a list starts at 1
  EXPECT_EQ(Club().GetMsgList("en_general").size(), 2u);
  EXPECT_EQ(Club().GetMsgList("en_general").back()["id"], 2);
  // GetMsgList takes either a plain room name or a record with channelName, and both forms are
  // used in this test.
  EXPECT_EQ(Club().GetMsgList(Value{{"channelName", "en_news"}}).front()["id"], 1);

  // Only en_general is named, yet the messages of en_news go as well.
  Club().ClosePublicRoom("en_general");
  EXPECT_TRUE(Club().GetMsgList("en_general").empty());
  EXPECT_TRUE(Club().GetMsgList("en_news").empty());
  EXPECT_EQ(Club().CurrentRoom(), "en_general");  // leaving keeps the current room

  OpenJoined("en_trivia");
  Deliver("en_trivia", kOtherId, Wire("new room", "Cy"));
  const auto& list = Club().GetMsgList("en_trivia");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], 1);
  EXPECT_EQ(list[0]["t"], "new room");
  EXPECT_EQ(list[0]["ch"], "en_trivia");
  EXPECT_EQ(list[0]["jid"], kOtherId);
  // The update carries the complete kept message with its id, not the wire record, so a listener
  // can show it without asking for the list.
  Value update = Value::object();
  update["channelName"] = "en_trivia";
  update["message"] = list[0];
  EXPECT_EQ(ListUpdates().back(), update);
  // An unknown room and a channelName that is not a text both give an empty list rather than an
  // error.
  EXPECT_TRUE(Club().GetMsgList(Value{{"channelName", "en_unknown"}}).empty());
  EXPECT_TRUE(Club().GetMsgList(Value{{"channelName", 3}}).empty());
}

TEST_F(ClubModelTest, OwnMessageIsKeptOnlyWhenDeliveredAndIsKnownByTheAddressNotTheName) {
  Start();
  OpenJoined("en_general");
  // The scripted service sends the message back on the next Pump() under the id set in the
  // fixture. That delivery is what puts it in the list, so showing it on sending too would make it
  // appear twice.
  Club().SendMessage("en_general", std::string("hello"));
  EXPECT_TRUE(Club().GetMsgList("en_general").empty());  // no copy before the delivery
  Pump();
  // Someone else claiming the player's display name.
  Deliver("en_general", kOtherId, Wire("impostor", "player"));
  const auto& list = Club().GetMsgList("en_general");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["t"], "hello");
  EXPECT_EQ(list[0]["jid"], kOwnId);
  EXPECT_EQ(list[0]["own"], true);
  EXPECT_TRUE(Club().IsOwnMessage(list[0]));
  EXPECT_EQ(list[1]["name"], "player");
  EXPECT_EQ(list[1]["own"], false);
  EXPECT_FALSE(Club().IsOwnMessage(list[1]));
  EXPECT_EQ(Club().GetOwnUserId(), kOwnId);
}

TEST_F(ClubModelTest, DeliveriesAreCheckedAsOutsideInput) {
  Start();
  OpenJoined("en_general");
  // One row per delivery, all sent to the same room. A bad msg drops the whole message, while a
  // bad sName or sTime costs just that field.
  struct Case {
    const char* name;
    Value data;
    bool kept;
    Value expectedName;  // when kept
    bool hasTime;
    std::string expectedText;
  };
  // Exactly the limit is kept in full. One byte more drops the message; it is not cut to fit.
  const std::string longest(m_club::kMaxMessageBytes, 'a');
  // A missing or non-text name falls back to "player". A time is kept only with whole numbers in
  // range, so 23:59 passes while hour 24, minute 60, hour -1 and minute 2.5 do not. Control
  // characters are stripped, including DEL and the two-byte U+009B, but a line feed stays in the
  // text. The tab in "A\tnn" goes, which leaves "Ann".
  const std::vector<Case> cases = {
      {"no data", nullptr, false, nullptr, false, ""},
      {"data a text", "just text", false, nullptr, false, ""},
      {"msg a number", {{"msg", 5}, {"sName", "Ann"}}, false, nullptr, false, ""},
      {"msg over 4 KiB", {{"msg", longest + "a"}, {"sName", "Ann"}}, false, nullptr, false, ""},
      {"msg of 4 KiB", {{"msg", longest}, {"sName", "Ann"}}, true, "Ann", false, longest},
      {"sName missing", {{"msg", "hi"}}, true, "player", false, "hi"},
      {"sName a number", {{"msg", "hi"}, {"sName", 9}}, true, "player", false, "hi"},
      {"good time", Wire("hi", "Ann", 23, 59), true, "Ann", true, "hi"},
      {"hour 24", Wire("hi", "Ann", 24, 0), true, "Ann", false, "hi"},
      {"minute 60", Wire("hi", "Ann", 1, 60), true, "Ann", false, "hi"},
      {"negative hour", Wire("hi", "Ann", -1, 0), true, "Ann", false, "hi"},
      {"fractional minute",
       {{"msg", "hi"}, {"sName", "Ann"}, {"sTime", {{"tm_hour", 1}, {"tm_min", 2.5}}}},
       true,
       "Ann",
       false,
       "hi"},
      {"time as text",
       {{"msg", "hi"}, {"sName", "Ann"}, {"sTime", "10:01"}},
       true,
       "Ann",
       false,
       "hi"},
      {"control characters",
       {{"msg", "a\x1b[2Jb\x07\nc\x7f\xc2\x9b"}, {"sName", "A\tnn"}},
       true,
       "Ann",
       false,
       "a[2Jb\nc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The list grows from row to row, so each row is measured against the state before it. Of the
    // 14 rows 4 are dropped and 10 kept, so the last id after the loop is 10.
    const size_t before = Club().GetMsgList("en_general").size();
    const size_t updates = ListUpdates().size();
    // Makes sure a "dropped" line found below belongs to this row.
    trace.Clear();
    Deliver("en_general", kOtherId, c.data);
    const auto& list = Club().GetMsgList("en_general");
    if (!c.kept) {
      EXPECT_EQ(list.size(), before);
      EXPECT_EQ(ListUpdates().size(), updates);
      EXPECT_TRUE(trace.Contains("dropped"));
      continue;
    }
    ASSERT_EQ(list.size(), before + 1);
    EXPECT_EQ(list.back()["t"], c.expectedText);
    EXPECT_EQ(list.back()["name"], c.expectedName);
    EXPECT_EQ(list.back().contains("time"), c.hasTime);
    EXPECT_EQ(list.back()["own"], false);
  }
  // Ids count only what was kept.
  EXPECT_EQ(Club().GetMsgList("en_general").back()["id"],
            static_cast<int64_t>(Club().GetMsgList("en_general").size()));
}

TEST_F(ClubModelTest, DeliveryWithoutARoomIsDropped) {
  Start();
  bus.Clear();
  // Sent straight onto the bus, because the scripted service's Deliver takes a room and could not
  // leave it out.
  p.te.bus.Send(platform::kEventChatRoomRecieveMessage,
                Value{{"userId", kOtherId}, {"data", Wire("hi", "Ann")}});
  p.te.bus.Send(platform::kEventChatRoomRecieveMessage, Value("not a record"));
  EXPECT_FALSE(bus.Sent(m_club::Event_MessageList_Updated));
}

TEST_F(ClubModelTest, KeptMessagesAreCappedAndIdsKeepCounting) {
  Start();
  OpenJoined("en_general");
  // Five more than fit, so ids 1 to 5 fall off the front and the oldest one left is 6.
  const int total = static_cast<int>(m_club::kMaxKeptMessages) + 5;
  for (int i = 1; i <= total; ++i) {
    // Queued without a Pump() in between, so the model gets the whole burst in one round.
    p.chat.Deliver("en_general", kOtherId, Wire("m" + std::to_string(i), "Ann"));
  }
  Pump();
  const auto& list = Club().GetMsgList("en_general");
  ASSERT_EQ(list.size(), m_club::kMaxKeptMessages);
  EXPECT_EQ(list.front()["id"], 6);
  EXPECT_EQ(list.back()["id"], total);
  EXPECT_EQ(ListUpdates().back()["message"]["id"], total);
  // FindMessage goes by id, not by position: after the trimming id 6 sits at index 0. A trimmed id
  // and one not given out yet both return null.
  EXPECT_EQ(Club().FindMessage("en_general", 5), nullptr);
  ASSERT_NE(Club().FindMessage("en_general", 6), nullptr);
  EXPECT_EQ((*Club().FindMessage("en_general", 6))["t"], "m6");
  EXPECT_EQ((*Club().FindMessage("en_general", total))["t"], "m" + std::to_string(total));
  EXPECT_EQ(Club().FindMessage("en_general", total + 1), nullptr);
}

// ---- Sending ---------------------------------------------------------------------------------

TEST_F(ClubModelTest, SendsTheWireRecordWithNameAndServerTime) {
  Start();
  OpenJoined("en_general");
  // Without a text nothing is sent, not even an empty message.
  Club().SendMessage("en_general", std::nullopt);
  EXPECT_EQ(p.chat.Count("send"), 0u);

  Club().SendMessage("en_general", std::string("no clock"));
  ASSERT_EQ(p.chat.Count("send"), 1u);
  auto wire = platform::ParseJson(p.chat.Calls().back().text);
  ASSERT_TRUE(wire);
  // With no server time known, sTime is left out altogether rather than filled from another clock.
  EXPECT_EQ(*wire, (Value{{"msg", "no clock"}, {"sName", "player"}}));

  p.serverClock.Set(hubtest::kSomeUnixTime);
  // en_news was not opened: the message goes to the room passed in, not to the current one.
  Club().SendMessage("en_news", std::string("timed"));
  EXPECT_EQ(p.chat.Calls().back().arg, "en_news");
  wire = platform::ParseJson(p.chat.Calls().back().text);
  ASSERT_TRUE(wire);
  // The expected values come from the same conversion to local time, so the test holds in whatever
  // time zone it runs.
  const auto local = platform::LocalTimeOf(hubtest::kSomeUnixTime);
  ASSERT_TRUE(local);
  EXPECT_EQ((*wire)["sTime"]["tm_hour"], local->tm_hour);
  EXPECT_EQ((*wire)["sTime"]["tm_min"], local->tm_min);
  EXPECT_EQ((*wire)["sTime"]["tm_year"], local->tm_year);
  // All nine standard fields of a tm are sent, although a receiver needs just hour and minute.
  EXPECT_EQ((*wire)["sTime"].size(), 9u);
}

// ---- Channels --------------------------------------------------------------------------------

TEST_F(ClubModelTest, ChannelListIsAskedOnlyWhenComingOnline) {
  Start();
  // Going offline sends the same event with online false, so the model has to look at the flag and
  // not just at the event.
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", false}, {"lost_count", 1}});
  EXPECT_EQ(p.http.CountUrl(kChatRoomsUrl), 0u);
  EXPECT_TRUE(Club().GetChatRooms().empty());
  EXPECT_TRUE(Club().GetChannels().empty());
}

TEST_F(ClubModelTest, ChannelNamesAreCheckedAndRefusalsKeepTheOldSettings) {
  StartLoggedIn();
  ASSERT_EQ(p.http.CountUrl(kChatRoomsUrl), 1u);
  Answer(kChatRoomsUrl, 200,
         Value{{"status", true},
               {"settings",
                {{"type",
                  {"news", "trivia", "news", "NEWS", "bad name", "../x", "", 7,
                   std::string(33, 'a'), std::string(32, 'b'), "Off-Topic-2"}},
                 {"colour", "blue"}}}});
  // Four of the eleven entries survive, in their order. The second "news" and "NEWS" are
  // duplicates, as case is ignored; the space, the path characters, the empty text, the number and
  // the 33-character name are refused. 32 characters is the longest allowed.
  const std::vector<std::string> expected = {"news", "trivia", std::string(32, 'b'), "Off-Topic-2"};
  EXPECT_EQ(Club().GetChannels(), expected);
  // Settings other than the channel names are passed through as they came.
  EXPECT_EQ(Club().GetChatRooms()["colour"], "blue");
  EXPECT_TRUE(trace.Contains("channel name skipped"));

  struct Refusal {
    const char* name;
    platform::HttpAnswer answer;
    const char* traced;
  };
  const std::vector<Refusal> refusals = {
      {"status false", hubtest::Json(200, Value{{"status", false}}),
       "[ERROR] error get chat_rooms"},
      {"not JSON", platform::HttpResponse::FromServer(200, "OK", "<html>"),
       "[ERROR] error get chat_rooms"},
      {"server error code", hubtest::Json(200, Value(1234)),
       "[ERROR] Chat_room Server Error - 1234"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    trace.Clear();
    // Coming online again makes the model ask anew, which gives each refusal a request to answer.
    p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
    Answer(kChatRoomsUrl, r.answer);
    EXPECT_TRUE(trace.Contains(r.traced));
    // Each refusal leaves the list from the first good answer in place.
    EXPECT_EQ(Club().GetChannels(), expected);
  }
  // The bare number in the last refusal is taken as a server error code and also recorded by the
  // net model.
  EXPECT_EQ(Net().ServerError(), Value(1234));
}

TEST_F(ClubModelTest, ChannelTypeThatIsNotAListGivesNoChannels) {
  StartLoggedIn();
  Answer(kChatRoomsUrl, 200,
         Value{{"status", true}, {"settings", {{"type", "news"}, {"other", 1}}}});
  // The text "news" is not treated as a list of one name, and the rest of the settings is still
  // kept.
  EXPECT_TRUE(Club().GetChannels().empty());
  EXPECT_EQ(Club().GetChatRooms()["other"], 1);
}

// ---- History check ---------------------------------------------------------------------------

TEST_F(ClubModelTest, HistoryCheckNamesItsRoom) {
  StartLoggedIn();
  struct Case {
    const char* room;
    platform::HttpAnswer answer;
    bool isEmpty;
  };
  // History counts as present when BinaryHistory holds data. Both an answer without that field and
  // no response at all (nullopt) are reported as empty.
  const std::vector<Case> cases = {
      {"en_general", hubtest::Json(200, Value{{"ChannelState", {{"BinaryHistory", "AAEC"}}}}),
       false},
      {"en_news", hubtest::Json(200, Value{{"ChannelState", Value::object()}}), true},
      {"en_trivia", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    Club().SendCheckHistoryRequest(c.room);
    const auto* request = LastTo(kHistoryUrl);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->json, (Value{{"ChannelName", c.room}}));
    Answer(kHistoryUrl, c.answer);
    const auto checks = bus.Payloads(m_club::Event_ChatHistory_Checked);
    ASSERT_FALSE(checks.empty());
    // The answers do not name a channel, so the channelName in the event has to come from the
    // request the model sent.
    EXPECT_EQ(checks.back(), (Value{{"isEmpty", c.isEmpty}, {"channelName", c.room}}));
  }
}

TEST_F(ClubModelTest, OpenGamesListSwitchesForward) {
  // The views must be loaded here, since the check is on which screen is current.
  StartAndLoad();
  Club().OpenGamesList();
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gameslist");
}

}  // namespace
