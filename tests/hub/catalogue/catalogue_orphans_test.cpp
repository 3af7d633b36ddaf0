// Packet folders that no record claims: listed at start, settled once the catalogue synced.
#include <filesystem>
#include <fstream>

#include "catalogue_fixture.h"

namespace cattest {
namespace {

// Puts packet folders on the scripted host before the hub starts, feeds it the games list and the
// manifests by hand, and reads the outcome from the host's recorded deletions and launch checks. A
// folder whose game is not listed is deleted, while a listed game's packets are checked against
// its manifest and marked installed if the host accepts them. The last test builds its own
// platform, because it needs a store that cannot open its file.
Value GamesBody(std::initializer_list<int64_t> ids) {
  Value games = Value::array();
  for (int64_t id : ids) games.push_back(Value{{"ID", id}, {"name", "Game " + std::to_string(id)}});
  return Value{{"status", true}, {"games", games}};
}

class OrphansTest : public CatalogueTest {
 protected:
  std::vector<int64_t> Launched() const {
    std::vector<int64_t> out;
    for (const auto& call : p.host.Launches()) out.push_back(call.gameId);
    return out;
  }
};

TEST_F(OrphansTest, UnclaimedFoldersAreSettledOnlyOnceTheManifestsAreIn) {
  // Game 1: claimed by its downloaded copies; 2: by the queue; 3: listed, packets on disk;
  // 4: not listed any more; 5: listed, its manifest does not come.
  Store().Insert("zurireza/installed", Value{{"id", 1}, {"packets", Value::array()}});
  Store().Update("zurireza/local", "name", "installing_queue",
                 Value{{"queue", Value::array({Value{{"id", 2}, {"status", "paused"}}})}});
  p.host.SetPacketFolders(
      {{1, {"a"}}, {2, {"b.part"}}, {3, {"main", "extra.part"}}, {4, {"old"}}, {5, {"x"}}});
  StartOnline();
  EXPECT_TRUE(
      trace.Contains("packet folders that no record claims: games/3, games/4, "
                     "games/5"));
  Answer(kGamesUrl, 200, GamesBody({1, 2, 3, 5}));
  EXPECT_TRUE(p.host.PacketDeletions().empty()) << "nothing goes before the manifests are in";
  AnswerManifest(1, Value::array({Packet("a", 10, 'a')}));
  AnswerManifest(2, Value::array({Packet("b", 10, 'b')}));
  AnswerManifest(3, Value::array({Packet("main", 10, 'c'), Packet("extra", 5, 'e')}));
  EXPECT_TRUE(p.host.PacketDeletions().empty());
  // This is the last answer outstanding, so the sync ends here and the folders are settled
  // although game 5's manifest failed.
  Answer(ManifestUrl(5), 500, Value::object());

  // Folder 5 stays: its game is listed, but without a manifest there is nothing to check its
  // packets against.
  EXPECT_EQ(p.host.PacketDeletions(), (std::vector<int64_t>{4}));
  // Only the packet whose file is there is checked; a part is not a packet.
  ASSERT_EQ(p.host.Launches().size(), 1u);
  EXPECT_EQ(p.host.Launches()[0].gameId, 3);
  EXPECT_EQ(p.host.Launches()[0].packets, Value::array({Packet("main", 10, 'c')}));
  Value three = Game(3);
  EXPECT_EQ(three["installed"], false) << "one packet is still to download";
  EXPECT_EQ(three["packets"][0]["installed"], true);
  EXPECT_NE(three["packets"][1].value("installed", Value()), true);
  EXPECT_EQ(Store().Find("zurireza/installed", "id", 3)["packets"],
            Value::array({Packet("main", 10, 'c', true)}));
  EXPECT_TRUE(Downloads().empty()) << "settling starts no download";
  EXPECT_EQ(Game(1)["installed"], false) << "a claimed folder is left alone";

  // Game 5's folder waits for a sync that brings its manifest.
  Root().Net()->GoOffline();
  p.te.Tick(0);
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
  // The second list leaves out game 5, so its folder can go although its manifest never came.
  Answer(kGamesUrl, 200, GamesBody({1, 2, 3}));
  for (int64_t id : {1, 2, 3}) AnswerManifest(id, Game(id)["packets"]);
  // The recorded deletions run on from the first sync, so this also shows that folder 4 was not
  // deleted a second time.
  EXPECT_EQ(p.host.PacketDeletions(), (std::vector<int64_t>{4, 5}));
}

TEST_F(OrphansTest, ListedGameWhosePacketsAllCheckOutIsInstalledAgain) {
  p.host.SetPacketFolders({{3, {"main", "extra"}}});
  StartOnline();
  Answer(kGamesUrl, 200, GamesBody({3}));
  AnswerManifest(3, Value::array({Packet("main", 10, 'c'), Packet("extra", 5, 'e')}));
  EXPECT_EQ(Game(3)["installed"], true);
  EXPECT_EQ(Games().GetGameState(3), hub::m_gameslist::GAME_STATE_INSTALLED);
  EXPECT_TRUE(Downloads().empty());
  EXPECT_TRUE(p.host.PacketDeletions().empty());
}

TEST_F(OrphansTest, PacketsThatDoNotCheckOutStayForADownload) {
  p.host.SetPacketFolders({{3, {"main"}}});
  // With the host refusing the packets, neither the installed flag nor a record of copies may be
  // written, and the files must stay.
  p.host.SetAcceptLaunch(false);
  StartOnline();
  Answer(kGamesUrl, 200, GamesBody({3}));
  AnswerManifest(3, Value::array({Packet("main", 10, 'c')}));
  EXPECT_EQ(Game(3)["installed"], false);
  EXPECT_NE(Game(3)["packets"][0].value("installed", Value()), true);
  EXPECT_TRUE(Store().Find("zurireza/installed", "id", 3).is_null());
  EXPECT_TRUE(p.host.PacketDeletions().empty());
}

// A store that could not use its file knows nothing of what the file's records claim: no
// folder is touched that session.
TEST(OrphansOnAFallenBackStore, NoFolderIsTouched) {
  // mkdtemp writes the generated name over the X's, so this has to be a writable array, not a
  // pointer to a literal.
  char tmpl[] = "/tmp/hub-orphans-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  // A plain file where the store's path needs a folder makes store.db impossible to create, which
  // forces the fallback.
  std::ofstream(dir + "/plain") << "not a folder";
  {
    hubtest::PlatformOf<headless::ScriptedHttp, headless::ScriptedHost> p(
        hubtest::PlatformOptions{.storePath = dir + "/plain/store.db"});
    ASSERT_TRUE(p.store.FellBack());
    AnswerSignInAlways(p);
    // With a usable store, folder 3 would be checked and folder 4, unlisted below, would be
    // deleted.
    p.host.SetPacketFolders({{3, {"main"}}, {4, {"old"}}});
    auto hub = hubtest::NewHub(p);
    hub->Toolkit().Start();
    p.te.Advance(hub::vazevev::kModulesDelay);
    for (int i = 0; i < 20; ++i) p.te.Tick(0);
    ASSERT_TRUE(p.http.RespondTo(kGamesUrl, hubtest::Json(200, GamesBody({3}))));
    p.te.Tick(0);
    ASSERT_TRUE(p.http.RespondTo(
        ManifestUrl(3),
        hubtest::Json(200, Value{{"ID", 3}, {"packets", Value::array({Packet("main", 1, 'c')})}})));
    p.te.Tick(0);
    EXPECT_EQ(p.store.Find("zurireza/games", "id", 3)["ready"], true) << "the sync ran";
    EXPECT_TRUE(p.host.PacketDeletions().empty());
    EXPECT_TRUE(p.host.Launches().empty());
  }
  // Runs after the inner block has destroyed the hub and then the platform whose store path lies
  // in this folder.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace cattest
