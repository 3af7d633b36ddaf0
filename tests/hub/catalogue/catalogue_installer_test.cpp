// The installer: queue order, one packet in flight, pause and resume, space, failures with
// back-off, cancel, delete, launch and the journal, on the scripted game host.
#include <limits>
#include <optional>

#include "catalogue_fixture.h"

namespace cattest {
namespace {

using hub::m_gameslist;

class InstallerTest : public CatalogueTest {
 protected:
  void SetUp() override {
    StartAndLoad();
    SeedGame(1, Value::array({Packet("a", 10, 'a'), Packet("b", 20, 'b')}));
    SeedGame(2, Value::array({Packet("c", 30, 'c')}));
    SeedGame(3, Value::array({Packet("d", 40, 'd')}));
  }
  void Succeed(int64_t game, const std::string& packet) {
    p.host.ReportSuccess(game, packet);
    Pump();
  }
  void Fail(int64_t game, const std::string& packet) {
    p.host.ReportFailed(game, packet);
    Pump();
  }
  // The failed packet `download` is asked again `delay` seconds later, not before; `before` is
  // the number of downloads asked before the failure.
  void ExpectRetriedAfter(double delay, size_t before, const std::string& download) {
    p.te.Advance(delay - 0.05);
    EXPECT_EQ(Downloads().size(), before) << "retried too early";
    p.te.Advance(0.1);
    ASSERT_EQ(Downloads().size(), before + 1);
    EXPECT_EQ(Downloads().back(), download);
  }
  // Fails game 1's packet "a" and its retries until the back-off has run out.
  void FailThroughTheBackOff() {
    for (double delay : m_gameslist::kRetryDelays) {
      Fail(1, "a");
      p.te.Advance(delay + 0.05);
    }
  }
  std::vector<std::string> QueueText() {
    std::vector<std::string> out;
    for (const Value& e : Queue())
      out.push_back(std::to_string(e["id"].get<int64_t>()) + ":" + e["status"].get<std::string>());
    return out;
  }
};

TEST_F(InstallerTest, ThreeInstallsRunInOrderWithOnePacketInFlight) {
  EXPECT_TRUE(Games().InstallGame(1));
  EXPECT_FALSE(Games().InstallGame(2));
  EXPECT_FALSE(Games().InstallGame(3));
  EXPECT_EQ(QueueText(), (std::vector<std::string>{"1:process", "2:process", "3:process"}));
  EXPECT_EQ(Downloads(), (std::vector<std::string>{"1/a"}));
  // The host is given the expected size and hash of each packet.
  EXPECT_EQ(p.host.Downloads()[0].size, 10);
  EXPECT_EQ(p.host.Downloads()[0].hash, Hash('a'));
  EXPECT_EQ(p.host.Downloads()[0].url, kCdn + "games/1/a");
  EXPECT_EQ(Games().GetGameState(1), m_gameslist::GAME_STATE_DOWNLOADING);
  EXPECT_EQ(Games().GetGameState(2), m_gameslist::GAME_STATE_QUEUED);

  Succeed(1, "a");
  Succeed(1, "b");
  EXPECT_EQ(Game(1)["installed"], true);
  Succeed(2, "c");
  Succeed(3, "d");
  EXPECT_EQ(Downloads(), (std::vector<std::string>{"1/a", "1/b", "2/c", "3/d"}));
  EXPECT_EQ(Queue(), Value::array());
  EXPECT_EQ(Store().Find("zurireza/local", "name", "installing_queue")["queue"], 0);
  EXPECT_EQ(bus.Payloads(m_gameslist::Event_GamesList_DownloadComplete),
            (std::vector<Value>{{{"gameID", 1}}, {{"gameID", 2}}, {{"gameID", 3}}}));
  EXPECT_EQ(Store().Find("zurireza/installed", "id", 1)["packets"].size(), 2u);
  EXPECT_EQ(Games().GetGameState(1), m_gameslist::GAME_STATE_INSTALLED);
  // An installed game without an update is not installed again.
  EXPECT_FALSE(Games().InstallGame(1));
}

TEST_F(InstallerTest, ProcessOfTheLastPacketComesBeforeCompletion) {
  SeedGame(4, Value::array({Packet("e", 1, 'e')}));
  Games().StartDownloadJournal(4);
  Games().InstallGame(4);
  // The page records completion on the complete message; the journal must keep it.
  bus.Clear();
  p.te.bus.Subscribe(
      m_gameslist::Event_GamesList_DownloadComplete, this,
      [this](const std::string&, const platform::Payload&) {
        Store().Update("zurireza/analitics", "id", 4, Value{{"dwnld_time_end", "done"}});
      });
  Succeed(4, "e");
  p.te.bus.UnsubscribeAll(this);
  std::vector<std::string> names;
  for (const auto& n : bus.Names()) {
    if (n.rfind("Event_GamesList_", 0) == 0) names.push_back(n);
  }
  EXPECT_EQ(names, (std::vector<std::string>{m_gameslist::Event_GamesList_DownloadProcess,
                                             m_gameslist::Event_GamesList_DownloadComplete}));
  EXPECT_EQ(Store().Find("zurireza/analitics", "id", 4)["dwnld_time_end"], "done");
}

TEST_F(InstallerTest, PacketWhoseHashChangedInFlightIsNotMarkedInstalled) {
  Games().InstallGame(1);
  ASSERT_EQ(p.host.Downloads().back().hash, Hash('a'));
  // A sync meanwhile stores a manifest with another hash for the packet in flight.
  Value packets = Game(1)["packets"];
  packets[0]["hash"] = Hash('f');
  Store().Update("zurireza/games", "id", 1, Value{{"packets", packets}});
  Succeed(1, "a");  // verified against the old hash only
  EXPECT_NE(Game(1)["packets"][0].value("installed", Value()), true);
  Value copies = Store().Find("zurireza/installed", "id", 1);
  EXPECT_TRUE(copies.is_null() || copies["packets"].empty());
  // The packet is downloaded again, now with the new hash.
  EXPECT_EQ(Downloads().back(), "1/a");
  EXPECT_EQ(p.host.Downloads().back().hash, Hash('f'));
  Succeed(1, "a");
  EXPECT_EQ(Game(1)["packets"][0]["installed"], true);
  EXPECT_EQ(Store().Find("zurireza/installed", "id", 1)["packets"][0]["hash"], Hash('f'));
}

// Stored lists that hold something other than records (a damaged store) are read past.
TEST_F(InstallerTest, MalformedStoredPacketEntriesAreSkipped) {
  const std::vector<Value> junk = {Value(7), Value("x"), Value(), Value::array({1})};
  int64_t id = 10;
  for (const Value& bad : junk) {
    SCOPED_TRACE(bad.dump());
    ++id;
    SeedGame(id, Value::array({Packet("e", 1, 'e')}));
    Value packets = Value::array({bad, Packet("e", 1, 'e'), bad});
    Store().Update("zurireza/games", "id", id, Value{{"packets", packets}});
    Store().Insert("zurireza/installed", Value{{"id", id}, {"packets", Value::array({bad})}});
    EXPECT_TRUE(Games().InstallGame(id));
    EXPECT_EQ(Downloads().back(), std::to_string(id) + "/e");
    EXPECT_EQ(p.host.Downloads().back().size, 1);
    Succeed(id, "e");
    EXPECT_EQ(Game(id)["installed"], true);
    EXPECT_EQ(Store().Find("zurireza/installed", "id", id)["packets"].size(), 2u);
  }
}

TEST_F(InstallerTest, HugeStoredSizesDoNotOverflowTheSpaceCheck) {
  const int64_t big = std::numeric_limits<int64_t>::max() / 2 + 1;
  SeedGame(4, Value::array({Packet("e", 1, 'e')}));
  Store().Update("zurireza/games", "id", 4,
                 Value{{"packets", Value::array({Packet("e", big, 'e'), Packet("f", big, 'f'),
                                                 Packet("g", -5, 'a')})}});
  p.host.SetFreeSpace(1000);
  EXPECT_FALSE(Games().InstallGame(4));
  ASSERT_FALSE(p.host.FreeSpaceQueries().empty());
  EXPECT_EQ(p.host.FreeSpaceQueries().back(), std::numeric_limits<int64_t>::max());
}

TEST_F(InstallerTest, PauseResumeAndInstallWhileOthersArePaused) {
  Games().InstallGame(1);
  Games().InstallGame(2);
  Games().PauseDownloadingGame(1);
  EXPECT_EQ(QueueText(), (std::vector<std::string>{"2:process", "1:paused"}));
  EXPECT_EQ(Games().GetGameState(1), m_gameslist::GAME_STATE_PAUSED);
  // The packet in flight still lands, then the other game goes on.
  Succeed(1, "a");
  EXPECT_EQ(Downloads(), (std::vector<std::string>{"1/a", "2/c"}));
  // Resumed behind an active head: second place, waits.
  Games().ContinueDownloadingGame(1);
  EXPECT_EQ(QueueText(), (std::vector<std::string>{"2:process", "1:process"}));
  Games().PauseDownloadingGame(2);
  Games().PauseDownloadingGame(1);
  Succeed(2, "c");  // lands while paused: recorded
  EXPECT_EQ(Game(2)["packets"][0]["installed"], true);
  // Everything paused: a new install becomes the head and starts at once.
  EXPECT_TRUE(Games().InstallGame(3));
  EXPECT_EQ(QueueText()[0], "3:process");
  EXPECT_EQ(Downloads().back(), "3/d");
  Succeed(3, "d");
  // A paused game resumed with nothing active goes first and starts at once.
  Games().ContinueDownloadingGame(1);
  EXPECT_EQ(Downloads().back(), "1/b");
}

TEST_F(InstallerTest, NotEnoughSpace) {
  p.host.SetFreeSpace(15);
  EXPECT_FALSE(Games().InstallGame(1));
  EXPECT_EQ(bus.Payloads(m_gameslist::Event_GamesList_HasFreeGame),
            (std::vector<Value>{{{"app_size", 30}}}));
  EXPECT_EQ(Queue(), Value::array());
  EXPECT_FALSE(bus.Sent(m_gameslist::Event_GamesList_DownloadStart));
  // Only the packets still missing count.
  Value packets = Game(1)["packets"];
  packets[1]["installed"] = true;
  Store().Update("zurireza/games", "id", 1, Value{{"packets", packets}});
  EXPECT_TRUE(Games().InstallGame(1));
  EXPECT_EQ(p.host.FreeSpaceQueries().back(), 10);
}

TEST_F(InstallerTest, FailedPacketBacksOffThenPausesTheGameWhileTheServersAnswer) {
  Games().StartDownloadJournal(1);
  Games().InstallGame(1);
  Games().InstallGame(2);
  for (double delay : {1.0, 2.0, 4.0}) {
    SCOPED_TRACE(delay);
    const size_t before = Downloads().size();
    Fail(1, "a");
    EXPECT_TRUE(Games().IsRetryPending());
    ExpectRetriedAfter(delay, before, "1/a");
  }
  Fail(1, "a");
  // The servers are asked whether they answer; they do: the packet itself is at fault.
  EXPECT_EQ(QueueText(), (std::vector<std::string>{"1:process", "2:process"}));
  Answer(kApi, 200, Value());
  EXPECT_EQ(QueueText(), (std::vector<std::string>{"2:process", "1:paused"}));
  EXPECT_EQ(Games().GetGameState(1), m_gameslist::GAME_STATE_PAUSED);
  EXPECT_EQ(Downloads().back(), "2/c");
  auto logs = p.bridge.Args("LogAnalytics");
  size_t failed = 0;
  for (const Value& a : logs) {
    if (a.dump().find("connect_lost\":true") != std::string::npos) ++failed;
  }
  EXPECT_EQ(failed, 4u);
  // A failed report for game 0 changes nothing.
  bus.Clear();
  Fail(0, "c");
  EXPECT_FALSE(bus.Sent(m_gameslist::Event_GamesList_DownloadProcess));
}

TEST_F(InstallerTest, AfterTheBackOffUnreachableServersLeaveTheGameQueuedForTheNextOnline) {
  struct Case {
    const char* what;
    int connectivity;
    std::optional<int> probeStatus;  // nothing: no probe goes out
  };
  const Case cases[] = {
      {"no connection", 0, std::nullopt},
      {"servers unavailable", 1, 503},
      {"no answer", 1, -100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Games().InstallGame(1);
    Games().InstallGame(2);
    ASSERT_EQ(Downloads().back(), "1/a");
    FailThroughTheBackOff();
    p.bridge.SetConnectivity(c.connectivity);
    bus.Clear();
    const size_t before = Downloads().size();
    Fail(1, "a");
    if (c.probeStatus) Answer(kApi, *c.probeStatus, Value());
    EXPECT_EQ(QueueText(), (std::vector<std::string>{"1:process", "2:process"}));
    EXPECT_EQ(Games().GetGameState(1), m_gameslist::GAME_STATE_QUEUED);
    EXPECT_EQ(Games().CurrentPacketDownload().first, 0);
    EXPECT_TRUE(bus.Sent(hub::m_net::Event_Net_Online)) << "the hub goes offline";
    p.te.Advance(40);
    EXPECT_EQ(Downloads().size(), before) << "nothing more until the hub is online";

    p.bridge.SetConnectivity(1);
    p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
    ASSERT_EQ(Downloads().size(), before + 1);
    EXPECT_EQ(Downloads().back(), "1/a");
    Succeed(1, "a");
    Succeed(1, "b");
    EXPECT_EQ(Game(1)["installed"], true);
    Succeed(2, "c");
    Games().DeleteGame(1);
    Games().DeleteGame(2);
  }
}

TEST_F(InstallerTest, APacketTheServersCannotServeIsRetriedLaterWithoutPausing) {
  Games().InstallGame(1);
  Games().InstallGame(2);
  FailThroughTheBackOff();
  // The content host keeps answering 503 for this packet while the API host answers.
  for (double delay : {8.0, 16.0, 30.0, 30.0}) {
    SCOPED_TRACE(delay);
    const size_t before = Downloads().size();
    p.host.ReportFailed(1, "a", platform::kDownloadFailureUnavailable);
    Pump();
    Answer(kApi, 200, Value());
    EXPECT_EQ(QueueText(), (std::vector<std::string>{"1:process", "2:process"}));
    ExpectRetriedAfter(delay, before, "1/a");
  }
  Succeed(1, "a");
  EXPECT_EQ(Downloads().back(), "1/b");
}

TEST_F(InstallerTest, CancelOfTheHeadInFlightDiscardsOnlyThatPacket) {
  Games().InstallGame(1);
  Games().InstallGame(2);
  Games().CancelGame(1);
  EXPECT_EQ(bus.Payloads(m_gameslist::Event_GamesList_DownloadCancel),
            (std::vector<Value>{{{"gameID", 1}}}));
  ASSERT_EQ(p.host.Deletions().size(), 1u);
  // A report that is not the packet in flight is ignored.
  Succeed(2, "c");
  EXPECT_FALSE(Game(2)["packets"][0].contains("installed"));
  Succeed(1, "a");
  EXPECT_FALSE(Game(1)["packets"][0].value("installed", false));
  EXPECT_TRUE(Store().Find("zurireza/installed", "id", 1).is_null());
  EXPECT_EQ(Downloads().back(), "2/c");
  Succeed(2, "c");
  EXPECT_EQ(Game(2)["installed"], true);
}

TEST_F(InstallerTest, CancelOfAPausedNonHeadInFlight) {
  Games().InstallGame(1);
  Games().InstallGame(2);
  Games().PauseDownloadingGame(1);  // 2 heads now; 1's packet still in flight
  Games().CancelGame(1);
  Succeed(1, "a");
  EXPECT_FALSE(Game(1)["packets"][0].value("installed", false));
  EXPECT_EQ(Downloads().back(), "2/c");
  EXPECT_EQ(QueueText(), (std::vector<std::string>{"2:process"}));
}

TEST_F(InstallerTest, CancelDuringBackOffMovesOn) {
  Games().InstallGame(1);
  Games().InstallGame(2);
  Fail(1, "a");
  Games().CancelGame(1);
  EXPECT_EQ(Downloads().back(), "2/c");
  p.te.Advance(5);
  EXPECT_EQ(Downloads().size(), 2u);
}

TEST_F(InstallerTest, DeleteOfAQueuedGame) {
  Games().InstallGame(1);
  Succeed(1, "a");
  bus.Clear();
  Games().DeleteGame(1);
  std::vector<std::string> names;
  for (const auto& n : bus.Names()) {
    if (n.rfind("Event_GamesList_", 0) == 0) names.push_back(n);
  }
  EXPECT_EQ(names, (std::vector<std::string>{m_gameslist::Event_GamesList_DownloadCancel,
                                             m_gameslist::Event_GamesList_DeleteGame}));
  EXPECT_EQ(p.host.Deletions().size(), 2u);
  EXPECT_EQ(Queue(), Value::array());
  Value one = Game(1);
  EXPECT_EQ(one["installed"], false);
  EXPECT_EQ(one["date_of_play"], false);
  EXPECT_EQ(one["packets"][0]["installed"], false);
  EXPECT_TRUE(Store().Find("zurireza/installed", "id", 1).is_null());
  EXPECT_EQ(Games().GetGameState(1), m_gameslist::GAME_STATE_AVAILABLE);
  // The discarded late result of the packet in flight does not reinstall anything.
  Succeed(1, "b");
  EXPECT_EQ(Game(1)["packets"][1]["installed"], false);
}

TEST_F(InstallerTest, LaunchAndTheRunningFlag) {
  EXPECT_FALSE(Games().PlayGame(1));  // not installed
  EXPECT_FALSE(Games().IsGameRunning());
  EXPECT_EQ(Games().GetCurrentPlayedGame(), 0);
  Store().Update("zurireza/games", "id", 1, Value{{"installed", true}});
  p.host.SetAcceptLaunch(false);
  EXPECT_FALSE(Games().PlayGame(1));
  EXPECT_FALSE(Games().IsGameRunning());
  EXPECT_EQ(Games().GetCurrentPlayedGame(), 1);

  Games().InstallGame(2);
  Games().InstallGame(3);
  p.host.SetAcceptLaunch(true);
  EXPECT_TRUE(Games().PlayGame(1));
  EXPECT_TRUE(Games().IsGameRunning());
  EXPECT_TRUE(Game(1)["date_of_play"].is_number());
  EXPECT_EQ(p.host.Level(), platform::GameLevel::kGame);
  // The queue's own continuation stops while the flag is set.
  Succeed(2, "c");
  EXPECT_EQ(Downloads().back(), "2/c");
  EXPECT_TRUE(Games().IsGameRunning());
  // The player's own install clears it and goes on: game 2 completes, game 3 starts.
  EXPECT_FALSE(Games().InstallGame(2));
  EXPECT_FALSE(Games().IsGameRunning());
  EXPECT_EQ(Game(2)["installed"], true);
  EXPECT_EQ(Downloads().back(), "3/d");

  // A resume by the player is a player's action too.
  Games().PauseDownloadingGame(3);
  Succeed(3, "d");
  EXPECT_TRUE(Games().PlayGame(1));
  Games().ContinueDownloadingGame(3);
  EXPECT_FALSE(Games().IsGameRunning());
  EXPECT_EQ(Game(3)["installed"], true);
}

TEST_F(InstallerTest, BackFromAGameTheQueueGoesOnByItself) {
  Store().Update("zurireza/games", "id", 1, Value{{"installed", true}});
  Games().InstallGame(2);
  Games().InstallGame(3);
  ASSERT_TRUE(Games().PlayGame(1));
  EXPECT_EQ(Games().GetGameState(2), m_gameslist::GAME_STATE_RUNNING);
  Succeed(2, "c");  // lands while the game runs: the queue waits
  EXPECT_EQ(Downloads().back(), "2/c");

  p.host.ReturnToHub();
  Pump();
  EXPECT_FALSE(Games().IsGameRunning());
  EXPECT_EQ(p.te.engine.CurrentLevel(), platform::Level::kHub);
  EXPECT_TRUE(p.te.scene.HubLevel().IsVisible());
  EXPECT_EQ(p.facts.orientation, "portrait");
  EXPECT_EQ(Game(2)["installed"], true);
  EXPECT_EQ(Downloads().back(), "3/d");
  EXPECT_EQ(Games().GetGameState(3), m_gameslist::GAME_STATE_DOWNLOADING);
  Succeed(3, "d");
  EXPECT_EQ(Game(3)["installed"], true);
  EXPECT_EQ(Queue(), Value::array());
}

TEST_F(InstallerTest, QueueSurvivesRestartAndDropsVanishedGames) {
  Store().Update("zurireza/local", "name", "installing_queue",
                 Value{{"queue", Value::array({Value{{"id", 55}, {"status", "process"}},
                                               Value{{"id", 2}, {"status", "process"}}})}});
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
  EXPECT_EQ(QueueText(), (std::vector<std::string>{"2:process"}));
  EXPECT_EQ(Downloads().back(), "2/c");
}

TEST_F(InstallerTest, NoConnectionGoesOffline) {
  p.bridge.SetConnectivity(0);
  bus.Clear();
  EXPECT_FALSE(Games().InstallGame(1));
  EXPECT_EQ(Queue(), Value::array());
  EXPECT_TRUE(bus.Sent(hub::m_net::Event_Net_Online));
}

TEST_F(InstallerTest, JournalCountsDownloadTime) {
  Value j = Games().StartDownloadJournal(1);
  EXPECT_EQ(j["play_last_action"], "Play");
  EXPECT_TRUE(j["dwnld_time_start"].is_string());  // the server time is known
  Games().InstallGame(1);
  p.te.FastForward(7.5);
  p.host.ReportProgress(1, "a", 5, 10);
  Pump();
  Value after = Games().GetDownloadJournal(1);
  EXPECT_EQ(after["dwnld_time"], 7);
  EXPECT_EQ(after["dwnld_time_end"], 0);
  EXPECT_EQ(bus.Payloads(m_gameslist::Event_GamesList_DownloadProcess).back()["complete_bytes"], 5);
}

}  // namespace
}  // namespace cattest
