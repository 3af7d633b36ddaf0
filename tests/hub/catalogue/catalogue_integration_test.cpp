// The catalogue against the development servers over loopback HTTP with the real game host:
// a queue of three games downloaded to disk and verified, a process killed in the middle of a
// packet or of a sync and started again, and a packet whose bytes do not match its hash.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "devserver/devserver.h"
#include "hub/live_server_test.h"
#include "live_hub.h"

namespace {

namespace fs = std::filesystem;
using platform::Value;

class CatalogueLiveTest : public hubtest::LiveServerTest {
 protected:
  void SetUp() override {
    LiveServerTest::SetUp();
    if (HasFatalFailure()) return;
  }
  void TearDown() override {
    live_.reset();
    LiveServerTest::TearDown();
  }

  // A hub on the folder, started, with the catalogue synced once.
  void StartSynced() {
    live_ = std::make_unique<catlive::LiveHub>(server_.Config(), dir_);
    live_->te.bus.Subscribe(hub::m_gameslist::Event_GamesList_Updated, this,
                            [this](const std::string&, const platform::Payload&) { ++synced_; });
    live_->Start();
    ASSERT_TRUE(live_->RunUntil([this] { return synced_ > 0; })) << "catalogue never synced";
  }
  Value Game(int64_t id) { return live_->store.Find("zurireza/games", "id", id); }
  // From now on, the ids of the games whose download completes, in order.
  void CollectCompletions() {
    live_->te.bus.Subscribe(hub::m_gameslist::Event_GamesList_DownloadComplete, &completed_,
                            [this](const std::string&, const platform::Payload& p) {
                              completed_.push_back(p.value["gameID"].get<int64_t>());
                            });
  }
  fs::path PacketFile(int64_t id, const std::string& packet) const {
    return fs::path(dir_) / "data" / "games" / std::to_string(id) / packet;
  }
  // Every packet marked installed is on disk under its final name and verified.
  void ExpectInstalledFlagsMatchDisk(int64_t id) {
    Value packets = Game(id)["packets"];
    ASSERT_TRUE(packets.is_array());
    Value installed = Value::array();
    for (const Value& packet : packets) {
      const bool flagged = packet.value("installed", Value()) == true;
      if (flagged) installed.push_back(packet);
      EXPECT_EQ(flagged, fs::exists(PacketFile(id, packet["ID"])))
          << "game " << id << " packet " << packet["ID"];
    }
    if (!installed.empty()) {
      EXPECT_TRUE(live_->host.AcceptLaunch(id, installed));
    }
  }

  std::unique_ptr<catlive::LiveHub> live_;
  int synced_ = 0;
  std::vector<int64_t> completed_;
};

TEST_F(CatalogueLiveTest, QueueOfThreeGamesIsDownloadedToDiskAndVerified) {
  StartSynced();
  CollectCompletions();
  const std::vector<int64_t>& completed = completed_;
  for (int64_t id : {2, 1, 4}) live_->Games().InstallGame(id);
  ASSERT_TRUE(live_->RunUntil([&] { return completed.size() == 3; }));
  EXPECT_EQ(completed, (std::vector<int64_t>{2, 1, 4}));
  for (int64_t id : {2, 1, 4}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Game(id)["installed"], true);
    ExpectInstalledFlagsMatchDisk(id);
    EXPECT_TRUE(live_->host.AcceptLaunch(id, Game(id)["packets"]));
  }
  EXPECT_EQ(live_->Games().GetDownloadingQueue(), Value::array());
  EXPECT_TRUE(live_->Games().PlayGame(1));
}

TEST_F(CatalogueLiveTest, WrongHashIsNeverInstalled) {
  StartSynced();
  // The server now sends other bytes than the manifest's hash describes.
  ASSERT_TRUE(server_.SetPacketRevision(4, "levels.pak", 1));
  live_->Games().InstallGame(4);
  ASSERT_TRUE(live_->RunUntil([&] { return live_->Games().IsGameInstallProcessPaused(4); }));
  Value game = Game(4);
  EXPECT_EQ(game["installed"], false);
  EXPECT_EQ(game["packets"][0].value("installed", Value()), true);  // main.pak
  EXPECT_NE(game["packets"][1].value("installed", Value()), true);  // levels.pak
  EXPECT_FALSE(fs::exists(PacketFile(4, "levels.pak")));
  ExpectInstalledFlagsMatchDisk(4);
  Value copies = live_->store.Find("zurireza/installed", "id", 4);
  EXPECT_EQ(copies["packets"].size(), 1u);
}

TEST_F(CatalogueLiveTest, BackFromAGameTheQueuedGamesFinishByThemselves) {
  StartSynced();
  CollectCompletions();
  const std::vector<int64_t>& completed = completed_;
  live_->Games().InstallGame(1);
  ASSERT_TRUE(live_->RunUntil([&] { return completed.size() == 1; }));
  live_->Games().InstallGame(2);
  live_->Games().InstallGame(4);
  ASSERT_TRUE(live_->Games().PlayGame(1));
  // While the game runs the queue stops at the next packet boundary.
  ASSERT_TRUE(live_->RunUntil([&] { return live_->Games().CurrentPacketDownload().first == 0; }));
  live_->RunUntil([] { return false; }, 1);
  EXPECT_EQ(live_->Games().CurrentPacketDownload().first, 0);
  EXPECT_EQ(live_->Games().GetGameState(2), hub::m_gameslist::GAME_STATE_RUNNING);
  EXPECT_FALSE(live_->Games().GetDownloadingQueue().empty());

  // The game ends; nothing else is done.
  live_->host.ReturnToHub();
  ASSERT_TRUE(live_->RunUntil([&] { return completed.size() == 3; }));
  EXPECT_EQ(completed, (std::vector<int64_t>{1, 2, 4}));
  EXPECT_FALSE(live_->Games().IsGameRunning());
  for (int64_t id : {2, 4}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Game(id)["installed"], true);
    ExpectInstalledFlagsMatchDisk(id);
  }
}

TEST_F(CatalogueLiveTest, AStormOf503OnAPacketPassesAndTheGameFinishesUnattended) {
  StartSynced();
  devserver::Fault storm;
  storm.route = "games/4/levels.pak";
  storm.count = 0;
  storm.status = 503;
  server_.AddFault(storm);
  live_->Games().InstallGame(4);
  const double start = live_->te.engine.Now();
  ASSERT_TRUE(live_->RunUntil([&] { return live_->te.engine.Now() - start >= 10; }));
  EXPECT_FALSE(live_->Games().IsGameInstallProcessPaused(4));
  EXPECT_TRUE(live_->Games().IsGameInstallProcess(4));
  size_t refused = 0;
  for (const auto& entry : server_.RequestLog()) {
    if (entry.path.find("levels.pak") != std::string::npos && entry.status == 503) ++refused;
  }
  EXPECT_GE(refused, 4u);
  EXPECT_LE(refused, 8u) << "the packet is asked less and less often";

  server_.ClearFaults();
  ASSERT_TRUE(live_->RunUntil([&] { return Game(4).value("installed", Value()) == true; }));
  ExpectInstalledFlagsMatchDisk(4);
  EXPECT_EQ(live_->Games().GetDownloadingQueue(), Value::array());
}

TEST_F(CatalogueLiveTest, AManifestWithABadHashNeverMarksItsGameInstalled) {
  devserver::Fault bad;
  bad.route = "games/4/manifest.json";
  bad.count = 0;
  bad.body = platform::DumpJson(
      Value{{"ID", 4},
            {"packets",
             Value::array({Value{{"ID", "main.pak"}, {"size", 10}, {"hash", "not-a-sha-256"}}})}});
  server_.AddFault(bad);
  StartSynced();
  EXPECT_EQ(Game(4)["ready"], false);
  EXPECT_FALSE(Game(4).contains("packets"));
  EXPECT_FALSE(live_->Games().InstallGame(4));
  live_->RunUntil([] { return false; }, 1);
  EXPECT_EQ(Game(4)["installed"], false);
  EXPECT_EQ(live_->Games().GetGameState(4), hub::m_gameslist::GAME_STATE_NOT_READY);
  EXPECT_FALSE(fs::exists(PacketFile(4, "main.pak")));
  // The other games' manifests were applied.
  EXPECT_EQ(Game(1)["ready"], true);
}

// The store is lost (damaged and moved aside) while a game's packets stay on disk: the next
// start finds the game's verified packets and installs it again without downloading them, and
// removes the folder of a game the catalogue does not list.
TEST_F(CatalogueLiveTest, PacketsOnDiskAreInstalledAgainAfterTheStoreWasMovedAside) {
  StartSynced();
  bool done = false;
  live_->te.bus.Subscribe(hub::m_gameslist::Event_GamesList_DownloadComplete, &done,
                          [&done](const std::string&, const platform::Payload&) { done = true; });
  live_->Games().InstallGame(2);
  ASSERT_TRUE(live_->RunUntil([&] { return done; }));
  live_.reset();

  {
    std::ofstream damage(dir_ + "/store.db", std::ios::binary | std::ios::trunc);
    damage << std::string(8192, '\x5a');
  }
  fs::remove(dir_ + "/store.db-wal");
  fs::remove(dir_ + "/store.db-shm");
  const fs::path stray = fs::path(dir_) / "data" / "games" / "777";
  fs::create_directories(stray);
  std::ofstream(stray / "main.pak") << "left by a game that is gone";
  fs::create_directories(fs::path(dir_) / "data" / "saves" / "777");
  server_.ClearLog();

  synced_ = 0;
  StartSynced();
  bool aside = false;
  for (const auto& e : fs::directory_iterator(dir_)) {
    aside = aside || e.path().filename().string().rfind("store.db.corrupt-", 0) == 0;
  }
  EXPECT_TRUE(aside) << "the damaged store was kept aside";

  const Value game = Game(2);
  EXPECT_EQ(game["installed"], true);
  ExpectInstalledFlagsMatchDisk(2);
  EXPECT_EQ(live_->store.Find("zurireza/installed", "id", 2)["packets"].size(),
            game["packets"].size());
  EXPECT_EQ(live_->Games().GetGameState(2), hub::m_gameslist::GAME_STATE_INSTALLED);
  EXPECT_EQ(live_->Games().GetDownloadingQueue(), Value::array());
  EXPECT_EQ(live_->host.ActiveDownloads(), 0u);
  for (const auto& entry : server_.RequestLog()) {
    EXPECT_TRUE(entry.path.find("/games/2/") == std::string::npos ||
                entry.path.find("manifest.json") != std::string::npos)
        << "downloaded again: " << entry.path;
  }
  EXPECT_FALSE(fs::exists(stray));
  EXPECT_TRUE(fs::exists(fs::path(dir_) / "data" / "saves" / "777")) << "saves are kept";
  EXPECT_TRUE(live_->Games().PlayGame(2));
}

TEST_F(CatalogueLiveTest, KilledMidPacketResumesWithNothingFalselyInstalled) {
  // The second packet hangs until the faults are cleared, so the child is killed inside it.
  auto child = SpawnChildHub(HUB_CATALOGUE_CHILD, "games/1/levels.pak", {"1"});
  ASSERT_TRUE(child->Running());
  child->ReadUntil("PACKET main.pak", 60);
  child->Kill();
  const std::string seen = child->Output();
  ASSERT_NE(seen.find("PACKET main.pak"), std::string::npos) << seen;

  // What the killed run left: the first packet installed and on disk, the second neither.
  {
    platform::Trace trace;
    platform::DocumentStore store(dir_ + "/store.db", "", trace);
    Value game = store.Find("zurireza/games", "id", 1);
    ASSERT_TRUE(game.is_object());
    EXPECT_EQ(game["installed"], false);
    EXPECT_EQ(game["packets"][0].value("installed", Value()), true);
    EXPECT_NE(game["packets"][1].value("installed", Value()), true);
    EXPECT_TRUE(fs::exists(PacketFile(1, "main.pak")));
    EXPECT_FALSE(fs::exists(PacketFile(1, "levels.pak")));
    EXPECT_EQ(store.Find("zurireza/local", "name", "installing_queue")["queue"][0]["id"], 1);
  }

  // Started again: the first online message resumes the queue with the missing packet.
  server_.ClearFaults();
  StartSynced();
  ASSERT_TRUE(live_->RunUntil([&] { return Game(1).value("installed", Value()) == true; }));
  ExpectInstalledFlagsMatchDisk(1);
  EXPECT_EQ(live_->Games().GetDownloadingQueue(), Value::array());
}

// A sync killed in its manifests leaves every game as it was or with its whole manifest,
// never a half-written record, and the next start asks again for every manifest it had not
// written (answered or not).
TEST_F(CatalogueLiveTest, KilledMidSyncLeavesWholeRecordsAndTheNextStartFetchesTheRest) {
  constexpr int kGames = 300;
  constexpr int kAnswered = 150;  // manifests served before the next one hangs
  server_.Stop();
  devserver::Options options;
  options.port = 0;
  options.passwordIterations = 1000;
  options.games = kGames;
  ASSERT_TRUE(server_.Start(options));
  devserver::Fault served;
  served.route = "manifest.json";
  served.count = kAnswered;
  server_.AddFault(served);
  auto manifestsServed = [&] {
    int n = 0;
    for (const auto& entry : server_.RequestLog()) {
      if (entry.status == 200 && entry.path.find("/manifest.json") != std::string::npos) ++n;
    }
    return n;
  };
  auto child = SpawnChildHub(HUB_CATALOGUE_CHILD, "manifest.json", {"0"});
  ASSERT_TRUE(child->Running());
  // Killed as soon as the last served manifest went out: its answer, and those since the last
  // write, are at most in the child's memory.
  for (int i = 0; i < 60000 && manifestsServed() < kAnswered; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const int status = child->Kill();
  ASSERT_EQ(manifestsServed(), kAnswered);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself (status " << status << ")";

  int ready = 0;
  {
    platform::Trace trace;
    platform::DocumentStore store(dir_ + "/store.db", "", trace);
    const Value games = store.FindAll("zurireza/games");
    ASSERT_EQ(games.size(), static_cast<size_t>(kGames)) << "the games answer is written whole";
    for (const Value& game : games) {
      SCOPED_TRACE(platform::DumpJson(game["id"]));
      if (game.value("ready", false) == true) {
        ++ready;
        ASSERT_TRUE(game["packets"].is_array());
        int64_t size = 0;
        for (const Value& packet : game["packets"]) size += packet["size"].get<int64_t>();
        EXPECT_EQ(game["app_size"], size);
        EXPECT_FALSE(game["packets"].empty());
      } else {
        EXPECT_FALSE(game.contains("packets"));
        EXPECT_FALSE(game.contains("app_size"));
      }
    }
  }
  // At most a full write of manifests was answered and not written (those waiting, and the
  // last one on its way to the child); none past the last served is.
  EXPECT_GE(ready, kAnswered - static_cast<int>(hub::m_gameslist::kManifestsPerWrite));
  EXPECT_LE(ready, kAnswered);

  // Started again: every listed manifest is asked for and every game ends ready.
  server_.ClearFaults();
  server_.ClearLog();
  StartSynced();
  EXPECT_EQ(manifestsServed(), kGames);
  for (const Value& game : live_->store.FindAll("zurireza/games")) {
    EXPECT_EQ(game["ready"], true) << platform::DumpJson(game["id"]);
  }
}

}  // namespace
