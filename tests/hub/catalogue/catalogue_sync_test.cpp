// The catalogue sync: games, manifests, likes, series and offers through the server client.
#include <filesystem>
#include <limits>
#include <string>

#include <sqlite3.h>
#include <stdlib.h>

#include "catalogue_fixture.h"

namespace cattest {
namespace {

Value Entry(int64_t id, Value extra = Value::object()) {
  Value e{{"ID", id},
          {"name", "Game " + std::to_string(id)},
          {"series", "S"},
          {"date_of_release", 1600000000},
          {"sub_title", "sub"},
          {"description", "d"},
          {"screenshots", Value::array({"http://x/1.png"})},
          {"icon", "http://x/i.png"},
          {"bannerUrl", "http://x/b.png"},
          {"bannerText", "b"},
          {"categories", Value::array()},
          {"number_in_series", 1}};
  for (auto& [k, v] : extra.items()) e[k] = v;
  return e;
}
Value GamesBody(Value entries) {
  return Value{{"status", true}, {"games", entries}};
}

class SyncTest : public CatalogueTest {};

// The sync on a store in a file, whose committed records a second connection reads: what a
// crash of the hub would leave.
class CommittedSyncTest : public CatalogueTest {
 protected:
  CommittedSyncTest() : CatalogueTest(hubtest::PlatformOptions{.storePath = NewStorePath()}) {}
  ~CommittedSyncTest() override {
    hub.reset();
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(p.store.Path()).parent_path(), ec);
  }
  static std::string NewStorePath() {
    std::string dir = (std::filesystem::path(::testing::TempDir()) / "sync_XXXXXX").string();
    EXPECT_NE(::mkdtemp(dir.data()), nullptr);
    return dir + "/store.db";
  }
  // The committed text of game `id`'s record; empty when none.
  std::string Committed(int64_t id) const {
    std::string text;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(p.store.Path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT doc FROM documents WHERE collection = 'zurireza/games' "
                                 "AND json_extract(doc, '$.id') = ?",
                                 -1, &s, nullptr),
              SQLITE_OK);
    sqlite3_bind_int64(s, 1, id);
    if (sqlite3_step(s) == SQLITE_ROW) {
      text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return text;
  }
  bool CommittedReady(int64_t id) const {
    const std::string text = Committed(id);
    return !text.empty() && Value::parse(text).value("ready", false);
  }
};

TEST_F(SyncTest, UnlistedGameLosesOnlyItsRecordAndPartialEntriesKeepFields) {
  StartOnline();
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1, {{"bannerSlotNumber", 3}}), Entry(2)})));
  AnswerManifest(1, Value::array({Packet("a", 10, 'a')}));
  AnswerManifest(2, Value::array({Packet("b", 20, 'b')}));
  Store().Update("zurireza/local", "name", "installing_queue",
                 Value{{"queue", Value::array({Value{{"id", 2}, {"status", "paused"}}})}});
  Store().Insert("zurireza/installed", Value{{"id", 2}, {"packets", Value::array()}});

  // The next sync lists game 1 only, without its banner slot and name.
  Root().Net()->GoOffline();
  p.te.Tick(0);
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
  Value partial{{"ID", 1}, {"description", "new text"}};
  Answer(kGamesUrl, 200, GamesBody(Value::array({partial})));

  EXPECT_TRUE(Game(2).is_null());
  EXPECT_EQ(Games().GetDownloadingQueue().size(), 1u);
  EXPECT_FALSE(Store().Find("zurireza/installed", "id", 2).is_null());
  Value one = Game(1);
  EXPECT_EQ(one["description"], "new text");
  EXPECT_EQ(one["bannerSlotNumber"], 3);
  EXPECT_EQ(one["name"], "Game 1");
  EXPECT_EQ(one["ready"], true);
}

// A sync that brings nothing new writes nothing; one changed game is one write.
TEST_F(SyncTest, OnlyChangedGamesAreWritten) {
  StartOnline();
  auto sync = [&](const Value& entries, char hashOfTwo) {
    Root().Net()->GoOffline();
    p.te.Tick(0);
    p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
    Answer(kGamesUrl, 200, GamesBody(entries));
    AnswerManifest(1, Value::array({Packet("a", 10, 'a')}));
    AnswerManifest(2, Value::array({Packet("b", 20, hashOfTwo)}));
  };
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1), Entry(2)})));
  AnswerManifest(1, Value::array({Packet("a", 10, 'a')}));
  AnswerManifest(2, Value::array({Packet("b", 20, 'b')}));
  const Value before = Store().FindAll("zurireza/games");

  const int64_t writes = Store().Writes();
  sync(Value::array({Entry(1), Entry(2)}), 'b');
  EXPECT_EQ(Store().Writes(), writes);
  EXPECT_EQ(Store().FindAll("zurireza/games"), before);

  sync(Value::array({Entry(1, {{"description", "new"}}), Entry(2)}), 'b');
  EXPECT_EQ(Store().Writes(), writes + 1);
  EXPECT_EQ(Game(1)["description"], "new");

  sync(Value::array({Entry(1, {{"description", "new"}}), Entry(2)}), 'c');
  EXPECT_EQ(Store().Writes(), writes + 2);
  EXPECT_EQ(Game(2)["packets"][0]["hash"], Hash('c'));
  EXPECT_TRUE(bus.Sent(hub::m_gameslist::Event_GamesList_Updated));
}

Value ManyGames(int64_t count, const char* description) {
  Value entries = Value::array();
  for (int64_t id = 1; id <= count; ++id) {
    entries.push_back(Entry(id, {{"description", description}}));
  }
  return GamesBody(entries);
}

// Tables made a step a tick in the middle of a sync (the list opened on the games ready so far)
// are finished while the manifests keep coming: those answered meanwhile are written once the
// tables are made, not between their steps, which would start them again.
TEST_F(SyncTest, TablesMadeInStepsFinishWhileTheManifestsCome) {
  StartOnline();
  const auto slice = static_cast<int64_t>(hub::m_gameslist::kGamesPerSlice);
  const int64_t count = 2 * slice;
  Answer(kGamesUrl, 200, ManyGames(count, "d"));
  for (int i = 0; i < 3; ++i) Pump();
  int64_t next = 1;
  auto answerNext = [&] {
    AnswerManifest(next, Value::array({Packet("a", 1, 'a')}));
    ++next;
  };
  while (next <= slice + 1) answerNext();  // more ready games than the tables make at once
  for (int steps = 0; !Games().ContinueTables(); ++steps) {
    ASSERT_LT(steps, 10) << "the tables never finish";
    answerNext();
  }
  while (next <= count) answerNext();
  EXPECT_EQ(Store().FindAll("zurireza/games", "ready", true).size(), static_cast<size_t>(count));
  for (int i = 0; i < 10 && bus.Count(hub::m_gameslist::Event_GamesList_Updated) == 0; ++i) Pump();
  EXPECT_EQ(bus.Count(hub::m_gameslist::Event_GamesList_Updated), 1u);
}

// A large answer is written a slice a tick; the removal of unlisted games waits for the last
// slice, the manifests are asked for at once, and a newer answer replaces one still being
// written.
TEST_F(SyncTest, LargeAnswerIsWrittenASliceATick) {
  StartOnline();
  const auto slice = static_cast<int64_t>(hub::m_gameslist::kGamesPerSlice);
  Store().Insert("zurireza/games", Value{{"id", 99999}, {"ready", true}});  // unlisted
  auto body = ManyGames;
  Answer(kGamesUrl, 200, body(3 * slice + 1, "first"));
  EXPECT_EQ(Store().Count("zurireza/games"), slice + 1);
  EXPECT_TRUE(Pending(ManifestUrl(1))) << "the manifests are asked for at once";
  Pump();
  EXPECT_EQ(Store().Count("zurireza/games"), 2 * slice + 1);
  EXPECT_FALSE(Game(99999).is_null());

  Games().UpdateGamesList();
  Answer(kGamesUrl, 200, body(3, "second"));
  EXPECT_EQ(Store().Count("zurireza/games"), 3);
  EXPECT_EQ(Game(1)["description"], "second");
  EXPECT_TRUE(Game(99999).is_null());
  EXPECT_EQ(Games().RequestGameDataList(), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_TRUE(Pending(ManifestUrl(1)));
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(Store().Count("zurireza/games"), 3) << "the replaced answer is not written on";
}

// Manifests answered while the games are still being written are written after them, and
// the chain's end is announced only once every game and manifest is in the store.
TEST_F(SyncTest, ManifestsAnsweredDuringTheGamesWriteFollowIt) {
  StartOnline();
  const auto slice = static_cast<int64_t>(hub::m_gameslist::kGamesPerSlice);
  const int64_t count = 3 * slice;
  size_t notReadyAtMessage = 0;
  int messages = 0;
  p.te.bus.Subscribe(hub::m_gameslist::Event_GamesList_Updated, &messages,
                     [&](const std::string&, const platform::Payload&) {
                       ++messages;
                       notReadyAtMessage =
                           Store().FindAll("zurireza/games", "ready", false).size() +
                           static_cast<size_t>(count - Store().Count("zurireza/games"));
                     });
  Answer(kGamesUrl, 200, ManyGames(count, "d"));
  ASSERT_TRUE(Pending(ManifestUrl(1)));

  AnswerManifest(1, Value::array({Packet("a", 10, 'a')}));  // the second slice is written
  EXPECT_EQ(Store().Count("zurireza/games"), 2 * slice);
  EXPECT_EQ(Game(1)["ready"], false) << "written only after the games";

  AnswerManifest(2, Value::array({Packet("b", 20, 'b')}));  // the last slice
  EXPECT_EQ(Store().Count("zurireza/games"), count);
  EXPECT_EQ(Game(1)["ready"], false) << "the last slice has its tick to itself";
  Pump();
  EXPECT_EQ(Game(1)["ready"], true);
  EXPECT_EQ(Game(1)["app_size"], 10);

  for (int64_t id = 3; id <= count; ++id) {
    AnswerManifest(id, Value::array({Packet("c", 30, 'c')}));
  }
  for (int i = 0; i < 10 && messages == 0; ++i) Pump();  // the list's tables are made first
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(notReadyAtMessage, 0u) << "announced before the store held every game and manifest";
  EXPECT_EQ(Game(2)["app_size"], 20);
  p.te.bus.UnsubscribeAll(&messages);
}

// The manifests answered while a large catalogue is written wait for its end and are then
// written from the next tick on, at most kManifestsPerWrite a tick, in the order they came, so
// that no tick holds the last slice and their writes, nor more than a tick's worth of them.
TEST_F(SyncTest, ManifestsLeftAtTheGamesEndAreWrittenAFewATick) {
  StartOnline();
  const auto slice = static_cast<int64_t>(hub::m_gameslist::kGamesPerSlice);
  const auto perWrite = static_cast<int64_t>(hub::m_gameslist::kManifestsPerWrite);
  // One manifest is answered a tick while the games are written a slice a tick.
  const int64_t count = (2 * perWrite + 25) * slice;
  Answer(kGamesUrl, 200, ManyGames(count, "d"));
  int64_t answered = 0;
  while (Store().Count("zurireza/games") < count) {
    ++answered;
    AnswerManifest(answered, Value::array({Packet("a", answered, 'a')}));
  }
  ASSERT_GT(answered, 2 * perWrite + 1);
  auto ready = [&] { return Store().FindAll("zurireza/games", "ready", true).size(); };
  EXPECT_EQ(ready(), 0u) << "not with the last slice";
  // A manifest answered while more than a write's worth wait joins them: still one write a tick.
  ++answered;
  AnswerManifest(answered, Value::array({Packet("a", answered, 'a')}));
  EXPECT_EQ(ready(), static_cast<size_t>(perWrite));
  EXPECT_EQ(Game(perWrite)["app_size"], perWrite);
  EXPECT_EQ(Game(perWrite + 1)["ready"], false) << "the first ones come first";
  Pump();
  EXPECT_EQ(ready(), static_cast<size_t>(2 * perWrite));
  Pump();
  EXPECT_EQ(ready(), static_cast<size_t>(answered));
  EXPECT_EQ(Game(answered)["app_size"], answered);
}

// At the end of a sync of more games than a slice, the list's shared tables are made a step a
// tick (kCategoryCopiesPerStep of the games' records copied, then the categories, the
// recommended row and the banners) before "Event_GamesList_Updated", so that the list finds them
// made; a query in between answers at once what a fresh model answers, a change of the games in
// between sends the message at the next step, and a change of the clock that moves games into the
// "new" row makes the categories again over ticks. One hub per case.
struct TablesBetween {
  const char* name;
  int at;  // ticks of steps before the change
  std::function<void(hubtest::HeadlessPlatform&, hub::m_gameslist&)> between;
  int ticks;   // from the first step's tick to the message's
  bool early;  // the message comes at the step after the change
};
class TablesBeforeTheMessageTest : public CatalogueTest,
                                   public ::testing::WithParamInterface<TablesBetween> {};

TEST_P(TablesBeforeTheMessageTest, AreMadeOverTicks) {
  const TablesBetween& c = GetParam();
  // Their records take two steps of copies.
  const auto count = static_cast<int64_t>(hub::m_gameslist::kCategoryCopiesPerStep +
                                          hub::m_gameslist::kGamesPerSlice + 1);
  ASSERT_EQ(hub::m_gameslist::kCategoryCopiesPerStep, hub::m_gameslist::kBannersPerStep);
  StartOnline();
  int messages = 0;
  p.te.bus.Subscribe(hub::m_gameslist::Event_GamesList_Updated, &messages,
                     [&](const std::string&, const platform::Payload&) { ++messages; });
  Value entries = Value::array();
  for (int64_t id = 1; id <= count; ++id) {
    entries.push_back(Entry(id, {{"date_of_release", 1600000000 + id}}));
  }
  Answer(kGamesUrl, 200, GamesBody(entries));
  for (int64_t id = 1; id <= count; ++id) {
    AnswerManifest(id, Value::array({Packet("a", 10, 'a')}));
  }
  ASSERT_EQ(messages, 0) << "announced before the tables were made";
  int ticks = 0;
  for (; ticks < c.at; ++ticks) Pump();
  ASSERT_EQ(messages, 0);
  c.between(p, Games());
  for (; ticks < 12 && messages == 0; ++ticks) Pump();
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(ticks, c.ticks);
  const auto banners = Games().SharedBannersGames();
  const auto categories = Games().SharedGamesCategories();
  hub::m_gameslist fresh(hub->Env());
  fresh.Initialize(Root());
  EXPECT_EQ(hub::m_gameslist::ToValue(*banners), fresh.GetAllBannersGames());
  EXPECT_EQ(hub::m_gameslist::ToValue(*categories), fresh.GetGamesCategories());
  EXPECT_EQ(Games().GetRecommendedList(), fresh.GetRecommendedList());
  if (!c.early) {
    EXPECT_EQ(banners->size(), static_cast<size_t>(count));
    ASSERT_EQ(categories->series.size(), 1u);
    EXPECT_EQ(categories->series[0].second.size(), static_cast<size_t>(count));
    EXPECT_EQ(Games().SharedBannersGames(), banners) << "made again when the list asks";
    EXPECT_EQ(Games().SharedGamesCategories(), categories) << "made again when the list asks";
  }
  p.te.bus.UnsubscribeAll(&messages);
}

INSTANTIATE_TEST_SUITE_P(
    Sync, TablesBeforeTheMessageTest,
    ::testing::Values(
        // Two steps of copies, then the categories, the recommended row and the banners.
        TablesBetween{"nothing", 1, [](hubtest::HeadlessPlatform&, hub::m_gameslist&) {}, 5, false},
        TablesBetween{
            "banners_asked_for", 1,
            [](hubtest::HeadlessPlatform&, hub::m_gameslist& games) { games.GetAllBannersGames(); },
            4, false},
        TablesBetween{
            "categories_asked_for_while_copying", 1,
            [](hubtest::HeadlessPlatform&, hub::m_gameslist& games) { games.GetGamesCategories(); },
            3, false},
        TablesBetween{"game_written", 1,
                      [](hubtest::HeadlessPlatform& p, hub::m_gameslist&) {
                        p.store.Update("zurireza/games", "id", 7, Value{{"date_of_release", 1}});
                      },
                      2, true},
        TablesBetween{"game_written_while_copying", 2,
                      [](hubtest::HeadlessPlatform& p, hub::m_gameslist&) {
                        p.store.Update("zurireza/games", "id", 7, Value{{"date_of_release", 1}});
                      },
                      3, true},
        // Games 600 on are new: the categories again, from the copies made already.
        TablesBetween{"clock_moved_while_copying", 2,
                      [](hubtest::HeadlessPlatform& p, hub::m_gameslist&) {
                        p.serverClock.Set(1600000600 + hub::m_gameslist::kNewGameSpan);
                      },
                      5, false},
        TablesBetween{"store_wiped", 1,
                      [](hubtest::HeadlessPlatform& p, hub::m_gameslist&) { p.store.Wipe(); }, 2,
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// A manifest is worked out from the store as it is when it is answered and written at once:
// a change the store takes after it (here a packet the installer finished) is kept.
TEST_F(SyncTest, AChangeAfterAManifestsWriteIsKept) {
  StartOnline();
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1), Entry(2)})));
  AnswerManifest(1, Value::array({Packet("a", 10, 'a'), Packet("b", 20, 'b')}));
  ASSERT_EQ(Game(1)["ready"], true) << "read back before its commit";
  Store().Update(
      "zurireza/games", "id", 1,
      Value{{"installed", true}, {"packets", Value::array({Packet("a", 10, 'a', true)})}});

  AnswerManifest(2, Value::array({Packet("c", 30, 'c')}));  // the chain's end
  const Value one = Game(1);
  EXPECT_EQ(one["ready"], true);
  EXPECT_EQ(one["installed"], true);
  EXPECT_EQ(one["app_size"], 30);
  EXPECT_EQ(one["packets"], Value::array({Packet("a", 10, 'a', true)})) << "overwritten";
  EXPECT_EQ(Game(2)["app_size"], 30);
}

// A newer games answer while an older one is still being written takes over the chain, and
// the manifests answered meanwhile are written after the newer games: to the games it lists.
TEST_F(SyncTest, ANewerAnswerMidWriteKeepsTheManifestsAnsweredMeanwhile) {
  StartOnline();
  const auto slice = static_cast<int64_t>(hub::m_gameslist::kGamesPerSlice);
  Answer(kGamesUrl, 200, ManyGames(4 * slice, "first"));
  AnswerManifest(1, Value::array({Packet("a", 10, 'a')}));
  ASSERT_EQ(Store().Count("zurireza/games"), 2 * slice);

  Games().UpdateGamesList();
  Answer(kGamesUrl, 200, ManyGames(slice + 1, "second"));
  EXPECT_EQ(Game(1)["description"], "second");
  EXPECT_EQ(Game(1)["ready"], false) << "the manifest waits for the newer games";
  ASSERT_TRUE(Pending(ManifestUrl(2))) << "the chain under way goes on";

  AnswerManifest(2, Value::array({Packet("b", 20, 'b')}));  // the newer answer's last slice
  EXPECT_EQ(Store().Count("zurireza/games"), slice + 1);
  Pump();  // the manifests answered meanwhile
  EXPECT_EQ(Game(1)["ready"], true);
  EXPECT_EQ(Game(1)["app_size"], 10);
  EXPECT_EQ(Game(1)["description"], "second");
}

TEST_F(SyncTest, EmptyTextsAndListsAreStoredAsZeroAndBadEntriesSkipped) {
  StartOnline();
  Answer(kGamesUrl, 200,
         GamesBody(Value::array({Entry(5, {{"icon", ""},
                                           {"screenshots", Value::array()},
                                           {"categories", Value::array({"popular"})}}),
                                 Value{{"ID", -3}}, Value{{"ID", "7"}}, Value("junk"), Entry(6)})));
  Value five = Game(5);
  EXPECT_EQ(five["icon"], 0);
  EXPECT_EQ(five["screenshots"], 0);
  EXPECT_EQ(five["categories"], (Value{{"recommended", 0}, {"popular", 1}}));
  EXPECT_EQ(five["ready"], false);
  EXPECT_EQ(Store().FindAll("zurireza/games").size(), 2u);
  EXPECT_EQ(Games().RequestGameDataList(), (std::vector<int64_t>{5, 6}));
}

// One hub per case: a server error sticks for the rest of a run.
struct FailedGames {
  const char* name;
  int status;
  Value body;
  const char* trace;
  Value serverError;
};
class FailedGamesTest : public CatalogueTest, public ::testing::WithParamInterface<FailedGames> {};

TEST_P(FailedGamesTest, ChangesNothingAndStopsTheSync) {
  const FailedGames& c = GetParam();
  StartOnline();
  Store().Insert("zurireza/games", Value{{"id", 99}, {"ready", true}});
  Answer(kGamesUrl, c.status, c.body);
  EXPECT_FALSE(Game(99).is_null());
  EXPECT_FALSE(Pending(ManifestUrl(99)));
  EXPECT_FALSE(Pending(kLikesUrl));
  EXPECT_FALSE(bus.Sent(hub::m_gameslist::Event_GamesList_Updated));
  EXPECT_TRUE(trace.Contains(c.trace));
  EXPECT_EQ(Root().Net()->ServerError(), c.serverError);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FailedGamesTest,
    ::testing::Values(FailedGames{"number", 200, Value(42), "Gameslist Server Error 42", 42},
                      FailedGames{"no_games", 200, Value{{"status", true}}, "Empty Games List",
                                  "Empty Games List"},
                      FailedGames{"empty_games", 200, GamesBody(Value::array()), "Empty Games List",
                                  "Empty Games List"},
                      FailedGames{"server_failure", 500, Value{{"status", true}},
                                  "Empty Games List", "Empty Games List"},
                      FailedGames{"no_body", 200, Value(), "error get data games list", Value()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncTest, ManifestsCarryInstalledFlagsAndDetectChangedHashes) {
  StartOnline();
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1), Entry(2)})));
  AnswerManifest(1, Value::array({Packet("a", 10, 'a'), Packet("b", 20, 'b')}));
  AnswerManifest(2, Value::array({Packet("c", 5, 'c')}));
  ASSERT_EQ(bus.Count(hub::m_gameslist::Event_GamesList_Updated), 1u);

  // Game 1 installed with both packets; game 2 has "c" downloaded but is not complete.
  Value packets1 = Value::array({Packet("a", 10, 'a', true), Packet("b", 20, 'b', true)});
  Store().Update("zurireza/games", "id", 1, Value{{"installed", true}, {"packets", packets1}});
  Store().Insert("zurireza/installed", Value{{"id", 1}, {"packets", packets1}});
  Value packets2 = Value::array({Packet("c", 5, 'c', true)});
  Store().Update("zurireza/games", "id", 2, Value{{"packets", packets2}});
  Store().Insert("zurireza/installed", Value{{"id", 2}, {"packets", packets2}});

  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1), Entry(2)})));
  // Game 1: "b" changed, "n" added. Game 2: "c" changed.
  AnswerManifest(1,
                 Value::array({Packet("a", 10, 'a'), Packet("b", 21, 'f'), Packet("n", 1, 'e')}));
  AnswerManifest(2, Value::array({Packet("c", 5, 'd')}));

  Value one = Game(1);
  EXPECT_EQ(one["app_size"], 32);
  EXPECT_EQ(one["installed"], true);
  EXPECT_EQ(one["packets"][0].value("installed", Value()), true);
  EXPECT_EQ(one["packets"][1].value("installed", Value()), false);
  EXPECT_FALSE(one["packets"][2].contains("installed"));
  EXPECT_EQ(Game(2)["packets"][0].value("installed", Value()), false);
  // Only the installed game joins the update list.
  EXPECT_EQ(Games().GamesToUpdate(), (std::vector<int64_t>{1}));
  EXPECT_EQ(bus.Count(hub::m_gameslist::Event_GamesList_Updated), 2u);
}

// Answered manifests are written as they come and committed together: once enough have come,
// some time after the first of them, before a newer games answer and at the end of the chain.
// Until then the file holds the games as they were, which is what a crash would leave (the
// next sync asks again), while the hub reads them as written.
TEST_F(CommittedSyncTest, AnsweredManifestsAreCommittedTogether) {
  const auto perWrite = static_cast<int64_t>(hub::m_gameslist::kManifestsPerWrite);
  const int64_t count = perWrite + 3;
  StartOnline();
  Value entries = Value::array();
  for (int64_t id = 1; id <= count; ++id) entries.push_back(Entry(id));
  Answer(kGamesUrl, 200, GamesBody(entries));
  auto ready = [&](int64_t from, int64_t to) {
    int64_t n = 0;
    for (int64_t id = from; id <= to; ++id) n += CommittedReady(id) ? 1 : 0;
    return n;
  };

  // By count: nothing committed until the last of a full write has come.
  for (int64_t id = 1; id < perWrite; ++id) AnswerManifest(id, Value::array({Packet("a", 1, 'a')}));
  EXPECT_EQ(ready(1, count), 0);
  EXPECT_EQ(Game(1)["ready"], true);
  EXPECT_EQ(Game(perWrite - 1)["ready"], true);
  AnswerManifest(perWrite, Value::array({Packet("a", 1, 'a')}));
  EXPECT_EQ(ready(1, count), perWrite);

  // By time: the next one is committed a while after it came, the chain going on meanwhile.
  AnswerManifest(perWrite + 1, Value::array({Packet("a", 1, 'a')}));
  EXPECT_EQ(ready(perWrite + 1, count), 0);
  p.te.Tick(hub::m_gameslist::kManifestsWriteDelay);
  EXPECT_EQ(ready(perWrite + 1, count), 1);
  EXPECT_TRUE(Pending(ManifestUrl(perWrite + 2)));

  // Before a newer games answer: the answered manifest lands first, and that answer's own
  // chain asks for every listed manifest again.
  AnswerManifest(perWrite + 2, Value::array({Packet("b", 2, 'b')}));
  EXPECT_FALSE(CommittedReady(perWrite + 2));
  Games().UpdateGamesList();
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(perWrite + 2), Entry(count)})));
  EXPECT_EQ(Value::parse(Committed(perWrite + 2))["app_size"], 2);
  EXPECT_EQ(Games().RequestGameDataList(), (std::vector<int64_t>{perWrite + 2, count}));

  // At the end of the chain, before the games list hears of it. (The request under way was
  // for the last game; its answer takes the list's first id, so the last is asked again.)
  bus.Clear();
  AnswerManifest(count, Value::array({Packet("c", 3, 'c')}));
  EXPECT_FALSE(CommittedReady(count));
  AnswerManifest(count, Value::array({Packet("c", 3, 'c')}));
  EXPECT_EQ(Value::parse(Committed(count))["app_size"], 3);
  EXPECT_EQ(bus.Count(hub::m_gameslist::Event_GamesList_Updated), 1u);

  // Another write to the store commits the manifests written before it, with its own.
  Games().UpdateGamesList();
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(perWrite + 2), Entry(count)})));
  AnswerManifest(perWrite + 2, Value::array({Packet("d", 4, 'd')}));
  EXPECT_NE(Value::parse(Committed(perWrite + 2))["app_size"], 4);
  ASSERT_EQ(Store().Update("zurireza/local", "name", "likes", {{"list", Value::array({1})}}), 1);
  EXPECT_EQ(Value::parse(Committed(perWrite + 2))["app_size"], 4);
}

// What a manifest's write stores, committed: a new manifest makes its game ready, a changed
// one replaces the packets, an unchanged one writes nothing, and a second manifest of a game
// in the same commit is worked out from the first.
TEST_F(CommittedSyncTest, AManifestIsStoredWithItsGame) {
  StartOnline();
  SeedGame(2, Value::array({Packet("a", 10, 'a')}));
  SeedGame(3, Value::array({Packet("c", 30, 'c', true)}), Value{{"installed", true}});
  Answer(kGamesUrl, 200,
         GamesBody(Value::array({Entry(1), Entry(2), Entry(3), Entry(4, {{"categories", 0}})})));
  const std::string three = Committed(3);

  AnswerManifest(1, Value::array({Packet("p", 5, 'd')}));
  AnswerManifest(2, Value::array({Packet("a", 10, 'b')}));
  const int64_t writes = Store().Writes();
  AnswerManifest(3, Value::array({Packet("c", 30, 'c')}));
  EXPECT_EQ(Store().Writes(), writes) << "an unchanged manifest was written";
  // The chain's last answer is a second manifest of game 1.
  Answer(ManifestUrl(4), 200,
         Value{{"ID", 1}, {"packets", Value::array({Packet("p", 5, 'd'), Packet("q", 7, 'e')})}});
  ASSERT_EQ(bus.Count(hub::m_gameslist::Event_GamesList_Updated), 1u);

  // The games answer's fields after the name, as Entry has them.
  const std::string entry = R"("date_of_release":1600000000,"sub_title":"sub","description":"d",)"
                            R"("bannerUrl":"http://x/b.png","bannerText":"b","number_in_series":1,)"
                            R"("screenshots":["http://x/1.png"],"icon":"http://x/i.png",)"
                            R"("categories":{"recommended":0,"popular":0})";
  EXPECT_EQ(Committed(1), R"({"id":1,"ready":true,"installed":false,"series_id":"S",)"
                          R"("name":"Game 1",)" +
                              entry + R"(,"app_size":12,"packets":[{"ID":"p","size":5,"hash":")" +
                              Hash('d') + R"("},{"ID":"q","size":7,"hash":")" + Hash('e') +
                              R"("}]})");
  EXPECT_EQ(Committed(2), R"({"id":2,"ready":true,"installed":false,"name":"Game 2",)"
                          R"("app_size":10,"packets":[{"ID":"a","size":10,"hash":")" +
                              Hash('b') + R"("}],"series_id":"S",)" + entry + "}");
  EXPECT_EQ(Committed(3), three);
  EXPECT_FALSE(CommittedReady(4));
}

TEST_F(SyncTest, AddedPacketAloneDoesNotMarkForUpdate) {
  StartOnline();
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1)})));
  Value packets = Value::array({Packet("a", 10, 'a', true)});
  Store().Update("zurireza/games", "id", 1,
                 Value{{"installed", true}, {"packets", packets}, {"ready", true}});
  Store().Insert("zurireza/installed", Value{{"id", 1}, {"packets", packets}});
  AnswerManifest(1, Value::array({Packet("a", 10, 'a'), Packet("z", 3, 'e')}));
  EXPECT_TRUE(Games().GamesToUpdate().empty());
  EXPECT_EQ(Game(1)["installed"], true);
  EXPECT_FALSE(Game(1)["packets"][1].contains("installed"));
}

TEST_F(SyncTest, BadManifestsAreSkippedAndTheChainGoesOn) {
  StartOnline();
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1), Entry(2), Entry(4)})));
  ASSERT_TRUE(p.http.RespondTo(ManifestUrl(1), Json(404, Value::object())));
  Pump();
  // A manifest naming an unknown game.
  Answer(ManifestUrl(2), 200, Value{{"ID", 777}, {"packets", Value::array()}});
  AnswerManifest(4, Value::array({Packet("p", 1, 'a')}));
  EXPECT_EQ(Game(1)["ready"], false);
  EXPECT_TRUE(Game(777).is_null());
  EXPECT_EQ(Game(4)["ready"], true);
  EXPECT_EQ(bus.Count(hub::m_gameslist::Event_GamesList_Updated), 1u);
  EXPECT_TRUE(trace.Contains("[WARNING] error get manifest"));
}

TEST_F(SyncTest, AManifestWithAnUnusablePacketEntryIsRefusedWhole) {
  const int64_t big = std::numeric_limits<int64_t>::max() / 2 + 1;
  struct Case {
    const char* what;
    Value packets;
  };
  const Case cases[] = {
      {"path as packet id", Value::array({Packet("ok", 4, 'a'), Packet("../x", 1, 'b')})},
      {"no hash", Value::array({Packet("ok", 4, 'a'), Value{{"ID", "nohash"}, {"size", 1}}})},
      {"hash not SHA-256",
       Value::array({Packet("ok", 4, 'a'), Value{{"ID", "short"}, {"size", 1}, {"hash", "abc"}}})},
      {"negative size", Value::array({Packet("ok", 4, 'a'),
                                      Value{{"ID", "neg"}, {"size", -1}, {"hash", Hash('c')}}})},
      {"size not a number", Value::array({Packet("ok", 4, 'a'),
                                          Value{{"ID", "s"}, {"size", "1"}, {"hash", Hash('c')}}})},
      {"the same id twice", Value::array({Packet("ok", 4, 'a'), Packet("ok", 5, 'b')})},
      {"sizes beyond a 64-bit total", Value::array({Packet("p", big, 'a'), Packet("q", big, 'b')})},
      {"no packets at all", Value::array()},
      {"an entry that is no record", Value::array({Packet("ok", 4, 'a'), 5})},
  };
  StartOnline();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Game 1 is new; game 2 was ready with one packet installed.
    Store().DeleteAll("zurireza/games");
    p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
    Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1), Entry(2)})));
    const Value before = Value::array({Packet("old", 7, 'e', true)});
    Store().Update("zurireza/games", "id", 2,
                   Value{{"ready", true}, {"app_size", 7}, {"packets", before}});
    trace.Clear();
    AnswerManifest(1, c.packets);
    AnswerManifest(2, c.packets);
    EXPECT_TRUE(trace.Contains("[WARNING] manifest of game 1"));
    EXPECT_EQ(Game(1)["ready"], false);
    EXPECT_FALSE(Game(1).contains("packets"));
    EXPECT_EQ(Game(2)["packets"], before);
    EXPECT_EQ(Game(2)["app_size"], 7);
    // A refused manifest gives nothing to install: the new game cannot be queued.
    EXPECT_FALSE(Games().InstallGame(1));
    EXPECT_EQ(Game(1)["installed"], false);
  }
}

TEST_F(SyncTest, ManifestOverDamagedStoreRecords) {
  StartOnline();
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1)})));
  // Stored lists holding something other than packet records.
  Store().Update(
      "zurireza/games", "id", 1,
      Value{{"installed", true}, {"packets", Value::array({5, "x", Packet("a", 10, 'a', true)})}});
  Store().Insert("zurireza/installed",
                 Value{{"id", 1}, {"packets", Value::array({Value(), Packet("a", 10, 'b')})}});
  AnswerManifest(1, Value::array({Packet("a", 10, 'a')}));
  EXPECT_EQ(Game(1)["ready"], true);
  EXPECT_EQ(Game(1)["packets"][0]["installed"], false);  // its downloaded copy has another hash
  EXPECT_EQ(Games().GamesToUpdate(), (std::vector<int64_t>{1}));
  EXPECT_EQ(bus.Count(hub::m_gameslist::Event_GamesList_Updated), 1u);
}

// A manifest with no usable packet would leave a ready game that an install marks installed at
// once, with nothing to launch.
TEST_F(SyncTest, ManifestWithoutAUsablePacketLeavesTheGameAsItWas) {
  StartOnline();
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1), Entry(2)})));
  AnswerManifest(1, Value::array());
  AnswerManifest(2, Value::array({Packet("../x", 1, 'a')}));
  for (int64_t id : {1, 2}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Game(id)["ready"], false);
    EXPECT_FALSE(Games().InstallGame(id));
    EXPECT_EQ(Game(id)["installed"], false);
  }
  EXPECT_TRUE(trace.Contains("manifest of game 1 lists no usable packet; skipped"));

  // A game that was ready keeps the packets it had.
  Root().Net()->GoOffline();
  p.te.Tick(0);
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1)})));
  AnswerManifest(1, Value::array({Packet("a", 10, 'a')}));
  Root().Net()->GoOffline();
  p.te.Tick(0);
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1)})));
  AnswerManifest(1, Value::array());
  EXPECT_EQ(Game(1)["packets"], Value::array({Packet("a", 10, 'a')}));
  EXPECT_EQ(Game(1)["ready"], true);
}

TEST_F(SyncTest, APacketStaysInstalledOnlyWhileItsHashAndSizeAreUnchanged) {
  struct Case {
    const char* what;
    Value packet;  // the manifest's entry for the installed packet "b" (size 20, hash 'b')
    bool stays;
  };
  const Case cases[] = {
      {"unchanged", Packet("b", 20, 'b'), true},
      {"size changed", Packet("b", 25, 'b'), false},
      {"hash changed", Packet("b", 20, 'f'), false},
      {"both changed", Packet("b", 1, 'f'), false},
  };
  StartOnline();
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1)})));
  AnswerManifest(1, Value::array({Packet("a", 10, 'a'), Packet("b", 20, 'b')}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Value installed = Value::array({Packet("a", 10, 'a', true), Packet("b", 20, 'b', true)});
    Store().Update("zurireza/games", "id", 1, Value{{"installed", true}, {"packets", installed}});
    Store().DeleteAll("zurireza/installed");
    Store().Insert("zurireza/installed", Value{{"id", 1}, {"packets", installed}});
    p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
    Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1)})));
    AnswerManifest(1, Value::array({Packet("a", 10, 'a'), c.packet}));
    const Value game = Game(1);
    EXPECT_EQ(game["packets"][0].value("installed", Value()), true);
    EXPECT_EQ(game["packets"][1].value("installed", false), c.stays);
    EXPECT_EQ(Games().GetGameState(1), c.stays ? hub::m_gameslist::GAME_STATE_INSTALLED
                                               : hub::m_gameslist::GAME_STATE_NEED_UPDATE);
  }
}

TEST_F(SyncTest, AContentHostWithoutTrailingSlashServesManifestsAndPackets) {
  p.config.Set("mobile_hub.cdn_host", "http://127.0.0.1:9/cdn");
  StartOnline();
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1)})));
  ASSERT_TRUE(Pending(ManifestUrl(1)));
  AnswerManifest(1, Value::array({Packet("a", 10, 'a')}));
  Games().InstallGame(1);
  ASSERT_EQ(p.host.Downloads().size(), 1u);
  EXPECT_EQ(p.host.Downloads()[0].url, kCdn + "games/1/a");
}

TEST_F(SyncTest, OneManifestChainAtATimeAndOnlineMessagesDuringASyncAskForOneMore) {
  StartOnline();
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1), Entry(2)})));
  ASSERT_TRUE(Pending(ManifestUrl(1)));
  // The hub flaps offline and online while the chain waits: no new games request, no second
  // manifest request.
  for (int i = 0; i < 5; ++i) {
    p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", false}, {"lost_count", 1}});
    p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
  }
  EXPECT_EQ(p.http.CountUrl(kGamesUrl), 1u);
  EXPECT_EQ(p.http.CountUrl(ManifestUrl(1)), 1u);
  AnswerManifest(1, Value::array({Packet("a", 1, 'a')}));
  AnswerManifest(2, Value::array({Packet("b", 1, 'b')}));
  EXPECT_EQ(bus.Count(hub::m_gameslist::Event_GamesList_Updated), 1u);
  EXPECT_EQ(Game(1)["ready"], true);
  EXPECT_EQ(Game(2)["ready"], true);
  // One more sync once the chain ended, and no more after it.
  EXPECT_EQ(p.http.CountUrl(kGamesUrl), 2u);
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1), Entry(2)})));
  AnswerManifest(1, Value::array({Packet("a", 1, 'a')}));
  AnswerManifest(2, Value::array({Packet("b", 1, 'b')}));
  EXPECT_EQ(bus.Count(hub::m_gameslist::Event_GamesList_Updated), 2u);
  EXPECT_EQ(p.http.CountUrl(kGamesUrl), 2u);
}

TEST_F(SyncTest, AnAnswerLandingAfterOfflineAndOnlineStillFinishesTheChain) {
  StartOnline();
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1), Entry(2)})));
  ASSERT_TRUE(Pending(ManifestUrl(1)));
  bus.Clear();
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", false}, {"lost_count", 1}});
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
  AnswerManifest(1, Value::array({Packet("a", 1, 'a')}));
  ASSERT_TRUE(Pending(ManifestUrl(2)));
  AnswerManifest(2, Value::array({Packet("b", 1, 'b')}));
  EXPECT_EQ(bus.Count(hub::m_gameslist::Event_GamesList_Updated), 1u);
  EXPECT_EQ(Game(1)["ready"], true);
  EXPECT_EQ(Game(2)["ready"], true);
}

TEST_F(SyncTest, AManifestAnswerDroppedWhileAGameRunsDoesNotBlockLaterChains) {
  StartOnline();
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1), Entry(2)})));
  ASSERT_TRUE(Pending(ManifestUrl(1)));
  // A game runs on a phone: the server client drops the manifest answer and frees its address.
  p.facts.platform = "android";
  p.facts.orientation = "landscape";
  ASSERT_TRUE(p.http.RespondTo(
      ManifestUrl(1),
      Json(200, Value{{"ID", 1}, {"packets", Value::array({Packet("a", 1, 'a')})}})));
  Pump();
  EXPECT_FALSE(Net().IsRequestInFlight("games/1/manifest.json"));
  // Back in the hub: the next sync starts the manifests again instead of waiting for ever.
  p.facts.orientation = "portrait";
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
  Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1), Entry(2)})));
  EXPECT_EQ(p.http.CountUrl(ManifestUrl(1)), 2u);
  EXPECT_TRUE(Pending(ManifestUrl(1)));
}

TEST_F(SyncTest, LikesAnswers) {
  struct Case {
    const char* name;
    Value body;
    Value stored;
    bool refused;  // kept, with a trace line
  };
  const std::vector<Case> cases = {
      {"list", Value{{"status", true}, {"games", Value::array({3, 4})}}, Value::array({3, 4}),
       false},
      {"empty list stores 0", Value{{"status", true}, {"games", Value::array()}}, Value(0), false},
      {"status false keeps", Value{{"status", false}, {"games", Value::array({9})}},
       Value::array({1}), true},
      {"a list for a record keeps", Value::array({Value{{"status", true}}}), Value::array({1}),
       true},
      {"no status keeps", Value{{"games", Value::array({9})}}, Value::array({1}), true},
      {"a text status keeps", Value{{"status", "true"}, {"games", Value::array({9})}},
       Value::array({1}), true},
  };
  StartOnline();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store().Update("zurireza/local", "name", "likes", Value{{"list", Value::array({1})}});
    p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
    if (Pending(kGamesUrl)) Answer(kGamesUrl, 200, GamesBody(Value::array({Entry(1)})));
    trace.Clear();
    Answer(kLikesUrl, 200, c.body);
    EXPECT_EQ(Store().Find("zurireza/local", "name", "likes")["list"], c.stored);
    EXPECT_EQ(trace.Contains("likes answer without a true status"), c.refused);
    AnswerManifest(1, Value::array({Packet("a", 1, 'a')}));  // the sync ends
  }
  EXPECT_EQ(Games().GetUserLikes(), Value::array({1}));
}

TEST_F(SyncTest, SeriesAndOffers) {
  StartOnline();
  ASSERT_TRUE(Pending(kSeriesUrl));
  Answer(kSeriesUrl, 200,
         Value{{"status", true},
               {"series", Value::array({Value{{"ID", 1},
                                              {"name", "S"},
                                              {"description", "d"},
                                              {"games", Value::array({2, 1})},
                                              {"iconUrl", ""}},
                                        Value{{"ID", 2},
                                              {"name", "T"},
                                              {"games", Value::array()},
                                              {"iconUrl", "http://x/t.png"}}})}});
  Value s1 = Store().Find("zurireza/series", "id", 1);
  EXPECT_EQ(s1["icon"], 0);
  EXPECT_EQ(s1["ready"], true);
  EXPECT_EQ(Store().Find("zurireza/series", "id", 2)["games"], 0);
  SeedGame(1, Value::array({Packet("a", 1, 'a')}));
  Value bySerie = Root().GameSeries()->GetGamesListBySerie(1);
  ASSERT_EQ(bySerie.size(), 2u);
  EXPECT_EQ(bySerie[0], (Value{{"id", 2}}));
  EXPECT_EQ(bySerie[1]["name"], "Game 1");
  EXPECT_TRUE(Root().GameSeries()->GetGamesListBySerie(2).empty());

  EXPECT_TRUE(Root().Offers()->GetOffers().is_null());
  Answer(
      kOffersUrl, 200,
      Value{{"status", true}, {"offers", Value::array({Value{{"gameIds", Value::array({"1"})}}})}});
  EXPECT_EQ(Root().Offers()->GetOffers().size(), 1u);
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
  Answer(kOffersUrl, 200, Value{{"status", false}});
  EXPECT_EQ(Root().Offers()->GetOffers(), Value::array());
}

}  // namespace
}  // namespace cattest
