// The club's chat model end to end: hubs on the headless engine with the real HTTP client and
// the XMPP chat client, against the development servers and a local chat server whose archive
// feeds the history host. Two players talk in "en_general", a tab press and return replays the
// room, the history host tells a used room from a fresh one, a chat server that dies is
// reported and the next opening connects again, and a bare client's malformed bodies never
// pass for the player's own.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devserver/devserver.h"
#include "headless/scripted_host.h"
#include "headless/spies.h"
#include "hub/live_platform.h"
#include "hub/models/m_club.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "platform/bus.h"
#include "platform/http.h"
#include "platform/prosody_server.h"
#include "platform/trace.h"
#include "platform/xmpp_chat.h"

namespace {

using hub::m_club;
using platform::Value;

platform::XmppChatSettings ChatSettings(const platform::ProsodyServer& server) {
  platform::XmppChatSettings s;
  s.domain = server.Domain();
  s.conference = server.Conference();
  s.port = server.Port();
  return s;
}

struct Player : hubtest::PlatformOf<platform::CurlHttpClient, headless::ScriptedHost> {
  Player(const Value& hosts, const platform::ProsodyServer& chatServer, const std::string& deviceId)
      : PlatformOf(hubtest::PlatformOptions{
            .deviceId = deviceId,
            .makeChat =
                [settings = ChatSettings(chatServer)](platform::Bus& b, platform::Trace& t) {
                  return std::make_unique<platform::XmppChat>(b, t, settings);
                }}),
        events(te.bus),
        traces(te.trace) {
    hubtest::PointAtServers(config, hosts);
    bridge.SetStoredConsent(true);
    hubObject = hubtest::NewHub(*this);
  }
  ~Player() { hubObject.reset(); }

  m_club& Club() { return *hubObject->Toolkit().GetModelRoot()->Club(); }
  hub::m_net& Net() { return *hubObject->Toolkit().GetModelRoot()->Net(); }
  const m_club::MessageList& Messages(const std::string& room = "en_general") {
    return Club().GetMsgList(room);
  }
  std::vector<std::string> Texts(const std::string& room = "en_general") {
    std::vector<std::string> out;
    for (const Value& m : Messages(room)) out.push_back(m["t"].get<std::string>());
    return out;
  }
  bool LastRoomUpdate(bool expected) const {
    const auto all = events.Payloads(m_club::Event_ChatRoom_Updated);
    return !all.empty() && all.back()["roomName"] == expected;
  }

  headless::BusSpy events;
  headless::TraceSpy traces;
  std::unique_ptr<hub::Hub> hubObject;
};

// A bare chat client, for what no hub would send.
struct RawClient {
  explicit RawClient(const platform::ProsodyServer& server)
      : trace([](std::string_view) {}),
        bus(trace),
        events(bus),
        chat(bus, trace, ChatSettings(server)) {
    chat.Open("raw-client-device");
  }
  platform::Trace trace;
  platform::Bus bus;
  headless::BusSpy events;
  platform::XmppChat chat;
};

class ClubLiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(chatServer_.Start(&error)) << error;
    devserver::Options options;
    options.passwordIterations = 1000;
    options.chatArchive = [dataDir = chatServer_.DataDir(),
                           conference = chatServer_.Conference()](const std::string& room) {
      return platform::ProsodyServer::ReadRoomArchive(dataDir, conference, room);
    };
    ASSERT_TRUE(servers_.Start(options));
  }
  void TearDown() override {
    players_.clear();
    servers_.Stop();
    chatServer_.Stop();
  }

  Player& AddPlayer(const std::string& deviceId) {
    players_.push_back(std::make_unique<Player>(servers_.Config(), chatServer_, deviceId));
    return *players_.back();
  }

  // Ticks every hub (and pumps the raw client) until `done` holds; the bound only keeps a
  // broken run from hanging.
  template <class F>
  bool RunUntil(F done, RawClient* raw = nullptr) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      for (auto& player : players_) player->te.Tick(1.0 / 60);
      if (raw) raw->chat.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Starts the hub until it is online, then opens the room until it is joined.
  void Enter(Player& player, const std::string& room = "en_general") {
    player.hubObject->Toolkit().Start();
    ASSERT_TRUE(RunUntil([&] { return player.Net().OnlineState() == true; }))
        << "the hub never came online";
    OpenAndJoin(player, room);
  }
  void OpenAndJoin(Player& player, const std::string& room) {
    player.events.Clear();
    player.Club().OpenPublicRoom(room);
    ASSERT_TRUE(RunUntil([&] { return player.events.Sent(m_club::Event_ChatRoom_Updated); }));
    ASSERT_TRUE(player.LastRoomUpdate(true)) << "joining " << room << " failed";
  }
  // What the club screen does at a tab press: leave the open room, open the other.
  void PressTab(Player& player, const std::string& from, const std::string& to) {
    player.Club().ClosePublicRoom(from);
    player.Club().SetCurrentJoinRoom(to);
    OpenAndJoin(player, to);
  }
  // The history host's answer for `room`.
  std::optional<bool> HistoryIsEmpty(Player& player, const std::string& room) {
    player.events.Clear();
    player.Club().SendCheckHistoryRequest(room);
    if (!RunUntil([&] { return player.events.Sent(m_club::Event_ChatHistory_Checked); })) {
      return std::nullopt;
    }
    const Value answer = player.events.Payloads(m_club::Event_ChatHistory_Checked).back();
    EXPECT_EQ(answer["channelName"], room);
    return answer["isEmpty"].get<bool>();
  }

  platform::ProsodyServer chatServer_;
  devserver::DevServer servers_;
  std::vector<std::unique_ptr<Player>> players_;
};

TEST_F(ClubLiveTest, TwoPlayersTalkAndEachSeesOnlyTheirOwnAsOwn) {
  Player& ann = AddPlayer("device-ann-0001");
  Player& bob = AddPlayer("device-bob-0002");
  ASSERT_NO_FATAL_FAILURE(Enter(ann));
  ASSERT_NO_FATAL_FAILURE(Enter(bob));
  ASSERT_FALSE(ann.Club().GetOwnUserId().empty());
  ASSERT_NE(ann.Club().GetOwnUserId(), bob.Club().GetOwnUserId());

  ann.Club().SendMessage("en_general", std::string("hello from ann"));
  ASSERT_TRUE(RunUntil([&] { return ann.Messages().size() == 1 && bob.Messages().size() == 1; }));
  bob.Club().SendMessage("en_general", std::string("hello from bob"));
  ASSERT_TRUE(RunUntil([&] { return ann.Messages().size() == 2 && bob.Messages().size() == 2; }));

  const std::vector<std::string> order = {"hello from ann", "hello from bob"};
  for (Player* seen : {&ann, &bob}) {
    EXPECT_EQ(seen->Texts(), order);
    const auto& list = seen->Messages();
    EXPECT_EQ(list[0]["id"], 1);
    EXPECT_EQ(list[1]["id"], 2);
    // Each message goes under its sender's account name.
    EXPECT_EQ(list[0]["name"], ann.Club().GetPlayerName().value_or("?"));
    EXPECT_EQ(list[1]["name"], bob.Club().GetPlayerName().value_or("?"));
    EXPECT_EQ(list[0]["jid"], ann.Club().GetOwnUserId());
    EXPECT_EQ(list[1]["jid"], bob.Club().GetOwnUserId());
  }
  EXPECT_EQ(ann.Messages()[0]["own"], true);
  EXPECT_EQ(ann.Messages()[1]["own"], false);
  EXPECT_EQ(bob.Messages()[0]["own"], false);
  EXPECT_EQ(bob.Messages()[1]["own"], true);
  // The server clock was set at start-up, so each message carries its time.
  EXPECT_TRUE(ann.Messages()[0].contains("time"));
}

TEST_F(ClubLiveTest, TabPressAndReturnReplaysTheRoomAndTheHistoryHostKnowsIt) {
  Player& ann = AddPlayer("device-ann-0001");
  ASSERT_NO_FATAL_FAILURE(Enter(ann));
  EXPECT_EQ(HistoryIsEmpty(ann, "en_general"), true) << "nothing was said yet";

  ann.Club().SendMessage("en_general", std::string("first"));
  ann.Club().SendMessage("en_general", std::string("second"));
  ASSERT_TRUE(RunUntil([&] { return ann.Messages().size() == 2; }));

  ASSERT_NO_FATAL_FAILURE(PressTab(ann, "en_general", "en_news"));
  EXPECT_TRUE(ann.Messages("en_general").empty()) << "leaving drops what was kept";
  ASSERT_NO_FATAL_FAILURE(PressTab(ann, "en_news", "en_general"));
  // Ann was alone: the room outlived her and replays what was said, numbered afresh.
  ASSERT_TRUE(RunUntil([&] { return ann.Messages().size() == 2; }));
  EXPECT_EQ(ann.Texts(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(ann.Messages()[0]["id"], 1);
  EXPECT_EQ(ann.Messages()[0]["own"], true);

  EXPECT_EQ(HistoryIsEmpty(ann, "en_general"), false);
  EXPECT_EQ(HistoryIsEmpty(ann, "en_news"), true) << "joined, but nothing said there";
  EXPECT_EQ(HistoryIsEmpty(ann, "en_fresh"), true);
}

TEST_F(ClubLiveTest, ChatServerDeathIsReportedAndTheNextOpeningConnectsAgain) {
  Player& ann = AddPlayer("device-ann-0001");
  ASSERT_NO_FATAL_FAILURE(Enter(ann));
  ann.events.Clear();

  chatServer_.Kill();
  ASSERT_TRUE(RunUntil([&] { return ann.events.Sent(m_club::Event_ChatRoom_Updated); }));
  EXPECT_TRUE(ann.LastRoomUpdate(false));
  EXPECT_FALSE(ann.Club().IsConnected());

  std::string error;
  ASSERT_TRUE(chatServer_.Restart(&error)) << error;
  ann.Club().ClosePublicRoom("en_general");
  ASSERT_NO_FATAL_FAILURE(OpenAndJoin(ann, "en_general"));
  EXPECT_TRUE(ann.Club().IsConnected());
  ann.Club().SendMessage("en_general", std::string("back again"));
  ASSERT_TRUE(RunUntil([&] { return !ann.Messages().empty(); }));
  EXPECT_EQ(ann.Texts().back(), "back again");
}

TEST_F(ClubLiveTest, MalformedBodiesFromABareClientAreDroppedOrShownAsAnothers) {
  Player& ann = AddPlayer("device-ann-0001");
  ASSERT_NO_FATAL_FAILURE(Enter(ann));
  RawClient raw(chatServer_);
  raw.chat.Connect();
  raw.chat.Join("en_general");
  ASSERT_TRUE(RunUntil([&] { return raw.events.Sent(platform::kEventChatRoomConnected); }, &raw));

  const std::string annName = ann.Club().GetPlayerName().value_or("player");
  const std::vector<std::string> bodies = {
      "not json at all",
      R"(["a","list"])",
      R"({"sName":"player"})",
      R"({"msg":)" + platform::DumpJson(std::string(5000, 'x')) + "}",
      // Control characters reach the hub through JSON escapes.
      R"({"msg":"a\u001b[2Jb\u0007c","sName":"raw\u0000"})",
      // The player's own display name, from someone else.
      platform::DumpJson(Value{{"msg", "i am you"}, {"sName", annName}}),
      R"({"msg":"last"})",
  };
  for (const auto& body : bodies) raw.chat.Send("en_general", body);
  ASSERT_TRUE(
      RunUntil([&] { return !ann.Messages().empty() && ann.Texts().back() == "last"; }, &raw));
  EXPECT_EQ(ann.Texts(), (std::vector<std::string>{"a[2Jbc", "i am you", "last"}));
  for (const Value& m : ann.Messages()) {
    EXPECT_EQ(m["own"], false) << m["t"];
    EXPECT_NE(m["jid"], ann.Club().GetOwnUserId());
  }
  EXPECT_EQ(ann.Messages()[0]["name"], "raw");
  EXPECT_EQ(ann.Messages()[1]["name"], annName);

  // A text far over what any stanza may hold: the server ends the sender's stream; the hub
  // neither sees it nor minds.
  raw.chat.Send("en_general", R"({"msg":")" + std::string(1 << 20, 'y') + R"("})");
  ann.Club().SendMessage("en_general", std::string("still here"));
  ASSERT_TRUE(RunUntil([&] { return ann.Texts().back() == "still here"; }, &raw));
  EXPECT_EQ(ann.Messages().back()["own"], true);
  EXPECT_EQ(ann.Messages().size(), 4u);
}

}  // namespace
