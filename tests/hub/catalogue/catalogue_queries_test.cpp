// The catalogue's read side: rows, banners, the recommended row, states, likes and the page
// models' lists.
#include "catalogue_fixture.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cattest {
namespace {

// Seeds game records straight into the store and checks what the catalogue model answers from
// them: the rows, the banners, the states and the likes. Offers and ratings take the longer path,
// through a request that the test waits for and answers. Later tests compare the long-lived model,
// which keeps what it read, with a fresh one made on the same store, so that anything kept too
// long shows up as a difference. The last ones compare the shared tables by address, to see when a
// table or a game's record was made again and when it was reused. The server clock starts unset,
// and a test that needs the time has to set it first.
class QueriesTest : public CatalogueTest {
 protected:
  void SetUp() override { StartAndLoad(); }
  void Add(int64_t id, Value extra) { SeedGame(id, Value::array({Packet("a", 1, 'a')}), extra); }
  static std::vector<int64_t> Ids(const Value& list) {
    std::vector<int64_t> ids;
    for (const Value& g : list) ids.push_back(g["id"].get<int64_t>());
    return ids;
  }
  int64_t Now() { return *Games().ServerNow(); }
};

// The 59 days are 59 * 86400 = 5097600 seconds. Game 1, released exactly that long ago, is still
// in the row, and game 2, one second older, is out. Played games come first, the latest played
// leading: 4 (70), 3 (50), then the unplayed 1.
TEST_F(QueriesTest, NewRowNeedsServerTimeAndEndsAfter59Days) {
  Add(1, {{"date_of_release", 0}});
  EXPECT_TRUE(Games().GetGamesCategories()["new"].empty());  // no server time yet
  p.serverClock.Set(hubtest::kSomeUnixTime);
  const int64_t now = Now();
  Store().Update("zurireza/games", "id", 1, Value{{"date_of_release", now - 5097600}});
  Add(2, {{"date_of_release", now - 5097601}});
  Add(3, {{"date_of_release", now}, {"date_of_play", 50}});
  Add(4, {{"date_of_release", now}, {"date_of_play", 70}});
  // Ready games only.
  Store().Insert("zurireza/games", Value{{"id", 5}, {"ready", false}, {"date_of_release", now}});
  EXPECT_EQ(Ids(Games().GetGamesCategories()["new"]), (std::vector<int64_t>{4, 3, 1}));
}

TEST_F(QueriesTest, SalesContinueSeriesRows) {
  Add(12, {{"series_id", "S"}, {"number_in_series", 2}, {"date_of_play", 5}});
  Add(13, {{"series_id", "S"}, {"number_in_series", 1}, {"date_of_play", false}});
  Add(14, {{"categories", {{"recommended", 1}, {"popular", 1}}}, {"date_of_play", 9}});
  // Offers are set through their answer.
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
  // The request goes out some ticks after the online message, so the loop ticks until it is
  // pending and gives up after 20.
  for (int i = 0; i < 20 && !Pending(kOffersUrl); ++i) p.te.Tick(0);
  Answer(kOffersUrl, 200,
         Value{{"status", true},
               {"offers",
                Value::array(
                    {Value{{"gameIds", Value::array({"12", 14})}, {"member", {{"percent", 10}}}},
                     Value{{"gameIds", Value::array({12})}, {"member", {{"percent", 5}}}},
                     Value{{"gameIds", Value::array({13})}, {"member", {{"percent", ""}}}}})}});
  Value rows = Games().GetGamesCategories();
  // The row follows the games, not the offers: 12 is named by two offers, once as text and once as
  // a number, so it appears twice in a row before 14.
  EXPECT_EQ(Ids(rows["sales"]), (std::vector<int64_t>{12, 12, 14}));
  // Latest played first: 14 (9) before 12 (5). Game 13 has false for its play date and does not
  // count as played.
  EXPECT_EQ(Ids(rows["continue"]), (std::vector<int64_t>{14, 12}));
  EXPECT_EQ(Ids(rows["recommended"]), (std::vector<int64_t>{14}));
  EXPECT_EQ(Ids(rows["popular"]), (std::vector<int64_t>{14}));
  // Ordered by number_in_series, so 13 (1) comes before 12 (2) although its id is higher.
  EXPECT_EQ(Ids(rows["series"]["S"]), (std::vector<int64_t>{13, 12}));

  // The offer page lists the ready games an offer names, ids as text, twice when listed twice.
  Value offer{{"gameIds", Value::array({"12", 14, "12", "99"})}};
  // 99 has no record and is dropped. The two mentions of 12 stand together, though the offer has
  // 14 between them.
  EXPECT_EQ(Ids(Root().OfferDescription()->GetOfferGamesList(offer)),
            (std::vector<int64_t>{12, 12, 14}));
}

TEST_F(QueriesTest, RecommendedRow) {
  struct Case {
    const char* name;
    int recommended;           // recommended games 101..
    bool played;               // series game 2 of 1..3 played last
    std::vector<int64_t> row;  // expected
  };
  // Series games fill the row up to six and stand in front, beginning with the one played last.
  // Four recommended games leave two places, for 2 and 3; five leave one, for 2; six leave none.
  // Series game 1, before the played one, is not offered. With nothing played there is no series
  // to continue, and the row stays at two.
  const std::vector<Case> cases = {
      {"none played", 2, false, {101, 102}},
      {"four and a series", 4, true, {2, 3, 101, 102, 103, 104}},
      {"exactly five", 5, true, {2, 101, 102, 103, 104, 105}},
      {"six stay alone", 6, true, {101, 102, 103, 104, 105, 106}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one store and reuse the same ids, so the games of the previous case have to
    // go first.
    Store().DeleteAll("zurireza/games");
    for (int s = 1; s <= 3; ++s) {
      Value extra{{"series_id", "S"}, {"number_in_series", s}};
      if (s == 2 && c.played) extra["date_of_play"] = 100;
      Add(s, extra);
    }
    for (int r = 0; r < c.recommended; ++r) Add(101 + r, {{"categories", {{"recommended", 1}}}});
    EXPECT_EQ(Ids(Games().GetRecommendedList()), c.row);
  }
}

TEST_F(QueriesTest, Banners) {
  Add(1, {{"date_of_release", 300}});
  Add(2, {{"date_of_release", 100}});
  // With neither a play date nor a slot, the earlier release comes first: 2 (100) before 1 (300).
  EXPECT_EQ(Ids(Games().GetAllBannersGames()), (std::vector<int64_t>{2, 1}));
  Add(3, {{"bannerSlotNumber", 1}});
  Add(4, {{"date_of_release", 200}, {"date_of_play", 10}});
  Add(5, {{"date_of_release", 50}, {"date_of_play", 0}});  // 0 does not count as played here
  // Three groups follow one another: the played game 4, then game 3 with its slot, then the rest
  // by release, 5 (50), 2 (100) and 1 (300). A play date outranks a slot number.
  EXPECT_EQ(Ids(Games().GetAllBannersGames()), (std::vector<int64_t>{4, 3, 5, 2, 1}));
}

TEST_F(QueriesTest, GameDataStatesAndLikes) {
  // An unknown id gets an empty object and false, not an error or null, so callers need no check
  // of their own before asking.
  EXPECT_EQ(Games().GetGameData(404), Value::object());
  EXPECT_FALSE(Games().IsGameInstallProcess(404));
  EXPECT_FALSE(Games().IsGameInstallProcessPaused(404));
  EXPECT_EQ(Games().GetUserLikes(), Value::array());
  Add(1, {});
  EXPECT_EQ(Games().GetGameState(1), hub::m_gameslist::GAME_STATE_AVAILABLE);
  Store().Insert("zurireza/games", Value{{"id", 2}, {"ready", false}});
  EXPECT_EQ(Games().GetGameState(2), hub::m_gameslist::GAME_STATE_NOT_READY);
}

TEST_F(QueriesTest, RatingsApplyToTheirOwnRequest) {
  p.te.Tick(0);
  Store().Update("zurireza/local", "name", "likes", Value{{"list", Value::array({5, 7, 5})}});
  auto& page = *Root().GameDescription();
  page.RateGame(7, true);
  page.RateGame(5, false);
  page.RateGame(8, true);
  // Waiting for the rating asked for last is enough here, as the other two requests are answered
  // straight after it.
  for (int i = 0; i < 20 && !Pending(kApi + "api/likeTheGame/8"); ++i) p.te.Tick(0);
  // The answers come in another order than the ratings were made (7, 5, 8), so each has to be
  // matched to its own request. From 5, 7, 5 the unlike takes out both 5s, the second like of 7
  // adds nothing, and the refused like of 8 changes nothing, which leaves 7.
  Answer(kApi + "api/unlikeTheGame/5", 200, Value{{"status", true}});
  Answer(kApi + "api/likeTheGame/7", 200, Value{{"status", true}});  // already liked
  Answer(kApi + "api/likeTheGame/8", 200, Value{{"status", false}});
  EXPECT_EQ(Games().GetUserLikes(), Value::array({7}));
  EXPECT_EQ(bus.Payloads("Event_Gamedescription_RatingCallback"),
            (std::vector<Value>{true, true, false}));
  page.RateGame(7, false);
  for (int i = 0; i < 20 && !Pending(kApi + "api/unlikeTheGame/7"); ++i) p.te.Tick(0);
  Answer(kApi + "api/unlikeTheGame/7", 200, Value{{"status", true}});
  // Removing the last like stores the number 0 instead of an empty array, so readers of this field
  // must accept both forms.
  EXPECT_EQ(Store().Find("zurireza/local", "name", "likes")["list"], 0);
}

// The server may send liked ids as texts: "5" and 5 name the same game.
TEST_F(QueriesTest, RatingsMatchIdsSentAsTexts) {
  struct Case {
    const char* name;
    Value stored;
    bool like;
    Value expected;
  };
  // A like finds "5" already there and adds no second entry. An unlike takes out both "5" and 5
  // and keeps 7.
  const std::vector<Case> cases = {
      {"like of an id stored as text", Value::array({"5", 7}), true, Value::array({"5", 7})},
      {"unlike removes text and number", Value::array({"5", 7, 5}), false, Value::array({7})},
  };
  p.te.Tick(0);
  auto& page = *Root().GameDescription();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store().Update("zurireza/local", "name", "likes", Value{{"list", c.stored}});
    const std::string url = kApi + "api/" + (c.like ? "likeTheGame/5" : "unlikeTheGame/5");
    page.RateGame(5, c.like);
    for (int i = 0; i < 20 && !Pending(url); ++i) p.te.Tick(0);
    Answer(url, 200, Value{{"status", true}});
    EXPECT_EQ(Games().GetUserLikes(), c.expected);
  }
}

// A ready record without an id (a damaged store) is no reason to fail a row.
TEST_F(QueriesTest, RowsOverARecordWithoutId) {
  // The record has a slot, a release date, a series and a category, so that the banners and the
  // recommended list both have reason to pick it up.
  Store().Insert("zurireza/games", Value{{"ready", true},
                                         {"bannerSlotNumber", 2},
                                         {"date_of_release", 5},
                                         {"series_id", "S"},
                                         {"number_in_series", 2},
                                         {"categories", Value{{"recommended", 1}}}});
  Add(1,
      {{"bannerSlotNumber", 1}, {"series_id", "S"}, {"number_in_series", 1}, {"date_of_play", 10}});
  Value banners = Games().GetAllBannersGames();
  // Must stop the test when the list is empty, since the next check reads its first element.
  ASSERT_FALSE(banners.empty());
  EXPECT_EQ(banners[0]["id"], 1);
  EXPECT_FALSE(Games().GetRecommendedList().empty());
}

// What every game query answers, with each game's record asked for both before and after the
// lists (a write to the games since the last list is then first met by GetGameData).
Value Answers(const hub::m_gameslist& games) {
  // Ids run from 0, so a record's position in the array is its id. The range covers 0, which no
  // test seeds, and 11 and 12, which one test stores as a fraction and as text.
  auto records = [&] {
    Value out = Value::array();
    for (int64_t id = 0; id <= 12; ++id) out.push_back(games.GetGameData(id));
    return out;
  };
  Value answers{{"records before", records()}};
  answers["all"] = games.GetAllGames();
  answers["categories"] = games.GetGamesCategories();
  answers["recommended"] = games.GetRecommendedList();
  answers["banners"] = games.GetAllBannersGames();
  answers["records after"] = records();
  Value states = Value::array();
  for (int64_t id = 0; id <= 12; ++id) states.push_back(games.GetGameState(id));
  answers["states"] = states;
  return answers;
}

// The model keeps what it read across writes; after each of a run of writes its answers are
// those of a model that reads the store for the first time.
TEST_F(QueriesTest, AnswersFollowEveryWrite) {
  p.serverClock.Set(hubtest::kSomeUnixTime);
  const int64_t now = Now();
  // The numbers in the series fall as the ids rise, so a row sorted by id would be noticed.
  // Releases lie 1000000 seconds apart, which puts games 1 to 5 inside the 5097600 seconds of the
  // new row and 6 to 8 outside it.
  for (int64_t id = 1; id <= 8; ++id) {
    Add(id, {{"series_id", id % 2 ? "odd" : "even"},
             {"number_in_series", 10 - id},
             {"date_of_release", now - id * 1000000},
             {"categories", {{"recommended", id % 3 == 0 ? 1 : 0}, {"popular", id % 4 == 0}}}});
  }
  const std::string games = "zurireza/games";
  struct Step {
    const char* name;
    std::function<void()> write;
  };
  // The steps build on each other and run on one store, so their order matters: game 2 must exist
  // before a second record takes its id, and the games are seeded again only after all were
  // deleted.
  const std::vector<Step> steps = {
      {"nothing written", [] {}},
      {"likes and the queue",
       [&] {
         Games().SetUserLikes(Value::array({2, 3}));
         Store().Update("zurireza/local", "name", "installing_queue",
                        {{"queue", Value::array({Value{{"id", 7}, {"status", "paused"}}})}});
       }},
      {"a series number",
       [&] {
         Store().Update(games, "id", 2, {{"number_in_series", 99}});
       }},
      {"a game played",
       [&] {
         Store().Update(games, "id", 5, {{"date_of_play", 500}});
       }},
      {"a game no longer ready",
       [&] {
         Store().Update(games, "id", 3, {{"ready", false}});
       }},
      {"a game installed",
       [&] {
         Store().Update(games, "id", 8, {{"installed", true}});
       }},
      {"a game deleted", [&] { Store().Delete(games, "id", 4); }},
      {"a game added",
       [&] {
         Add(9, {{"bannerSlotNumber", 1}, {"series_id", "odd"}});
       }},
      {"a batch",
       [&] {
         // The batch lasts until the lambda returns, so a change, a deletion and an insertion
         // reach the model together and not one at a time.
         platform::DocumentStore::Batch batch(Store());
         Store().Update(games, "id", 1, {{"date_of_release", now}});
         Store().Delete(games, "id", 6);
         Add(10, {{"date_of_play", 900}});
       }},
      {"a second record with a taken id",
       [&] {
         // Two records now carry id 2. The model has to settle on the same one that the store's
         // own search finds.
         Add(2, {{"name", "second"}});
       }},
      {"an id written as a fraction",
       [&] {
         Store().Insert(games, Value{{"id", 11.0}, {"ready", true}, {"name", "eleven"}});
       }},
      {"an id written as text",
       [&] {
         Store().Insert(games, Value{{"id", "12"}, {"ready", true}});
       }},
      {"every game deleted", [&] { Store().DeleteAll(games); }},
      {"games again",
       [&] {
         Add(1, {{"series_id", "odd"}});
       }},
      {"the store wiped", [&] { Store().Wipe(); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.write();
    // Made anew in each step, so it holds nothing read before the write and serves as the
    // reference.
    hub::m_gameslist fresh(hub->Env());
    fresh.Initialize(Root());
    const Value answers = Answers(Games());
    EXPECT_EQ(answers, Answers(fresh));
    // The records and the ready list are also those the store finds.
    EXPECT_EQ(answers["all"], Store().FindAll(games, "ready", true));
    for (int64_t id = 0; id <= 12; ++id) {
      Value found = Store().Find(games, "id", id);
      // The store answers null for an id it does not find, where the model answers an empty
      // object; the two are brought into line before comparing.
      if (found.is_null()) found = Value::object();
      EXPECT_EQ(answers["records before"][id], found) << id;
      EXPECT_EQ(answers["records after"][id], found) << id;
    }
  }
}

// The parsed games follow a sync's writes as they are made (each slice of the games, each
// write of manifests): between any two ticks of a sync over several slices, a model that
// already made its lists answers what a model reading the store for the first time answers.
TEST_F(QueriesTest, AnswersFollowASyncTickByTick) {
  p.serverClock.Set(hubtest::kSomeUnixTime);
  const int64_t now = Now();
  Add(3, {{"name", "before the sync"}, {"date_of_play", 40}});
  Add(99999, {});  // not listed: removed with the last slice
  const auto slice = static_cast<int64_t>(hub::m_gameslist::kGamesPerSlice);
  // Two full slices and three games more, so the sync needs a third slice that is only partly
  // filled.
  const int64_t count = 2 * slice + 3;
  Value entries = Value::array();
  for (int64_t id = 1; id <= count; ++id) {
    Value entry{{"ID", id},
                {"name", "Game " + std::to_string(id)},
                {"series", id % 2 ? "odd" : "even"},
                {"number_in_series", count - id},
                {"date_of_release", now - id * 100000},
                {"categories", Value::array({id % 3 ? "popular" : "recommended"})}};
    // Games 1 and 2 get slots 2 and 1, so the order of the banners differs from the order of the
    // ids.
    if (id <= 2) entry["bannerSlotNumber"] = 3 - id;
    entries.push_back(entry);
  }
  auto compare = [&](const std::string& when) {
    SCOPED_TRACE(when);
    // The comparison also makes the long-lived model build its lists at this point, so the next
    // writes meet a model that already holds parsed games.
    hub::m_gameslist fresh(hub->Env());
    fresh.Initialize(Root());
    EXPECT_EQ(Answers(Games()), Answers(fresh));
  };
  compare("before");
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
  for (int i = 0; i < 20 && !Pending(kGamesUrl); ++i) p.te.Tick(0);
  Answer(kGamesUrl, 200, Value{{"status", true}, {"games", entries}});
  compare("the first slice written");
  // One manifest a tick; the games' last slices and the manifests' writes come in between.
  for (int64_t id = 1; id <= 12; ++id) {
    ASSERT_TRUE(Pending(ManifestUrl(id))) << id;
    AnswerManifest(id, Value::array({Packet("p", id, 'a')}));
    compare("manifest " + std::to_string(id) + " answered");
  }
  p.te.Tick(hub::m_gameslist::kManifestsWriteDelay);  // the answered manifests are written
  compare("the manifests written");
  EXPECT_TRUE(Game(99999).is_null());
  EXPECT_EQ(Game(12)["ready"], true);
}

// The shared tables are made again exactly when what they are read from changed, and each is
// what a model reading the store for the first time answers.
TEST_F(QueriesTest, SharedTablesFollowWhatTheyAreReadFrom) {
  p.serverClock.Set(hubtest::kSomeUnixTime);
  const int64_t now = Now();
  const int64_t span = hub::m_gameslist::kNewGameSpan;
  Add(1,
      {{"date_of_release", now - 1000}, {"series_id", "S"}, {"categories", {{"recommended", 1}}}});
  // Game 2 leaves the "new" row 10 s from now; game 3 left it 10 s ago.
  Add(2, {{"date_of_release", now - span + 10}, {"date_of_play", 5}, {"bannerSlotNumber", 1}});
  Add(3, {{"date_of_release", now - span - 10}, {"series_id", "S"}, {"number_in_series", 2}});
  auto offer = [&](Value ids) {
    p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
    for (int i = 0; i < 20 && !Pending(kOffersUrl); ++i) p.te.Tick(0);
    Answer(
        kOffersUrl, 200,
        Value{{"status", true},
              {"offers", Value::array({Value{{"gameIds", ids}, {"member", {{"percent", 10}}}}})}});
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    bool categories;  // the categories table is made again
    bool games;       // so are the recommended row and the banners
  };
  // The clock steps follow from the ages of games 2 and 3, which start at the span less 10 s and
  // the span plus 10 s. At now + 5 game 2 is still 5 s short of the limit, so nothing changes. At
  // now + 15 it is 5 s past it and leaves the row. At now - 20 game 3 is 10 s short of the limit
  // and comes back, as does game 2. Time and offers touch the categories alone, while a written
  // game touches all three tables.
  const std::vector<Step> steps = {
      {"nothing", [] {}, false, false},
      {"likes and the queue written",
       [&] {
         Games().SetUserLikes(Value::array({2}));
         Store().Update("zurireza/local", "name", "installing_queue",
                        {{"queue", Value::array({Value{{"id", 1}, {"status", "paused"}}})}});
       },
       false, false},
      {"the time moved, no game left the new row", [&] { p.serverClock.Set(now + 5); }, false,
       false},
      {"game 2 left the new row", [&] { p.serverClock.Set(now + 15); }, true, false},
      {"the clock set back, game 3 new again", [&] { p.serverClock.Set(now - 20); }, true, false},
      {"an offer", [&] { offer(Value::array({2})); }, true, false},
      {"the same offer again", [&] { offer(Value::array({2})); }, false, false},
      {"an offer changed",
       [&] {
         // Game 3 is named once as text and once as a number, which differs from the earlier offer
         // on game 2 and so changes the sales row.
         offer(Value::array({"3", 3}));
       },
       true, false},
      {"a game written",
       [&] {
         Store().Update("zurireza/games", "id", 1, {{"name", "renamed"}});
       },
       true, true},
      {"a game added",
       [&] {
         Add(4, {{"series_id", "S"}, {"date_of_play", 9}});
       },
       true, true},
      {"a game no longer ready",
       [&] {
         Store().Update("zurireza/games", "id", 2, {{"ready", false}});
       },
       true, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The old tables are held across the change on purpose: while they live, a new table cannot be
    // given the same address, so comparing pointers tells reuse from remaking.
    const auto categories = Games().SharedGamesCategories();
    const auto recommended = Games().SharedRecommendedList();
    const auto banners = Games().SharedBannersGames();
    step.change();
    const auto newCategories = Games().SharedGamesCategories();
    const auto newRecommended = Games().SharedRecommendedList();
    const auto newBanners = Games().SharedBannersGames();
    // Compares addresses, not contents: a table made again with equal contents would still count
    // as new.
    EXPECT_EQ(newCategories != categories, step.categories);
    EXPECT_EQ(newRecommended != recommended, step.games);
    EXPECT_EQ(newBanners != banners, step.games);
    hub::m_gameslist fresh(hub->Env());
    fresh.Initialize(Root());
    EXPECT_EQ(hub::m_gameslist::ToValue(*newCategories), fresh.GetGamesCategories());
    EXPECT_EQ(hub::m_gameslist::ToValue(*newRecommended), fresh.GetRecommendedList());
    EXPECT_EQ(hub::m_gameslist::ToValue(*newBanners), fresh.GetAllBannersGames());
  }
}

// The tables hold one record per game, shared by every row and list it is in; tables made
// again after a write hold the same record for each game whose stored record reads the same in
// every type and value, and a new one (equal to the stored record) for the others.
TEST_F(QueriesTest, TablesShareTheRecordsOfUnchangedGames) {
  for (int64_t id = 1; id <= 3; ++id) {
    // The release dates lie far in the past and no game has been played, so the new and continue
    // rows stay out of the count of five places checked below.
    Add(id, {{"series_id", "S"},
             {"number_in_series", id},
             {"date_of_release", 100 + id},
             {"rank", 1},
             {"categories", {{"popular", 1}, {"recommended", 1}}}});
  }
  using Records = hub::m_gameslist::Records;
  // Owning the tables keeps their records alive, so the raw pointers taken from them stay valid
  // and an address cannot be reused between two snapshots.
  struct Held {
    std::shared_ptr<const hub::m_gameslist::GamesTable> categories;
    std::shared_ptr<const Records> recommended, banners;
  };
  auto take = [&] {
    return Held{Games().SharedGamesCategories(), Games().SharedRecommendedList(),
                Games().SharedBannersGames()};
  };
  // The record of game `id` in each row and list that holds it.
  auto recordsOf = [](const Held& held, int64_t id) {
    std::vector<const Value*> found;
    auto scan = [&](const Records& records) {
      for (const auto& record : records) {
        if ((*record)["id"] == id) found.push_back(record.get());
      }
    };
    for (const auto& [key, row] : held.categories->rows) scan(row);
    for (const auto& [name, row] : held.categories->series) scan(row);
    scan(*held.recommended);
    scan(*held.banners);
    return found;
  };
  const Held before = take();
  for (int64_t id = 1; id <= 3; ++id) {
    const auto records = recordsOf(before, id);
    ASSERT_EQ(records.size(), 5u)
        << "the popular, recommended and series rows, the recommended list and the banners";
    EXPECT_TRUE(std::all_of(records.begin(), records.end(),
                            [&](const Value* r) { return r == records[0]; }))
        << "one record for game " << id;
  }
  struct Case {
    const char* name;
    Value change;  // written to game 2
  };
  // The changes pile up on game 2, as the store is not reset between cases. The fraction is the
  // subtle one: 1 and 1.0 are equal as numbers, so a comparison by value alone would wrongly keep
  // the old record.
  const std::vector<Case> cases = {
      {"a field changed", Value{{"name", "renamed"}}},
      {"a whole number written as a fraction", Value{{"rank", 1.0}}},
      {"a field added", Value{{"extra", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Held earlier = take();
    Store().Update("zurireza/games", "id", 2, c.change);
    const Held later = take();
    ASSERT_NE(later.categories, earlier.categories);
    // The vectors hold addresses, so equality means the very same records in the same places, not
    // just equal copies.
    EXPECT_EQ(recordsOf(later, 1), recordsOf(earlier, 1));
    EXPECT_EQ(recordsOf(later, 3), recordsOf(earlier, 3));
    const auto changed = recordsOf(later, 2);
    ASSERT_EQ(changed.size(), 5u);
    EXPECT_NE(changed[0], recordsOf(earlier, 2)[0]);
    EXPECT_EQ(platform::DumpJson(*changed[0]), platform::DumpJson(Game(2)));
    hub::m_gameslist fresh(hub->Env());
    fresh.Initialize(Root());
    EXPECT_EQ(hub::m_gameslist::ToValue(*later.categories), fresh.GetGamesCategories());
    EXPECT_EQ(hub::m_gameslist::ToValue(*later.banners), fresh.GetAllBannersGames());
  }
}

TEST_F(QueriesTest, ForwardSwitches) {
  Root().Offers()->OpenGamesList(true);
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gameslist");
  Root().Offers()->OpenGamesList();
  Games().OpenGameDescription(Value{{"id", 3}});
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gamedescription");
  auto updates = bus.Payloads(hub::m_vazevev::Event_Scene_Updated);
  // Guards the index below: with fewer than three updates, the unsigned size() - 3 would wrap
  // round to a huge number.
  ASSERT_GE(updates.size(), 3u);
  // Counted from the end, because starting the hub may have sent updates of its own. The third
  // from last belongs to the first call, where true selected the sales category.
  EXPECT_EQ(updates[updates.size() - 3]["parameters"], (Value{{"category", "sales"}}));
  EXPECT_EQ(updates.back()["parameters"], (Value{{"game", {{"id", 3}}}}));
}

}  // namespace
}  // namespace cattest
