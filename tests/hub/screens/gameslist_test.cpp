// The games list: rows and tiles from the category table, the tiles' download looks and their
// refresh on the catalogue's messages, the back key, scrolling to a row, tile taps, and the
// banner carousel with its dots, auto-advance, swipes and play button.
#include <gtest/gtest.h>

#include <cmath>

#include "hub/views/screens/catalogue_views.h"
#include "platform/clock.h"
#include "screens_fixture.h"

namespace screentest {
namespace {

using hub::v_gameslist;

constexpr const char* kTile = "obj_v_gameslist_game_icon";
constexpr const char* kRow = "obj_v_gameslist_category";

std::string TileName(const std::string& part, const std::string& key, int i) {
  return std::string(part) + "_" + key + "_" + std::to_string(i);
}

// A change written to a game's record, and whether what shows the game is drawn again for it.
struct RecordChange {
  const char* change;
  Value fields;
  bool drawn;
};

class GamesListTest : public ScreensTest {
 protected:
  // The server clock's now, as the catalogue reads it (getTime answered 1700000000).
  static constexpr int64_t kNow = 1700000000;

  // Start-up until the list shows; from then on a rebuild's time share never runs out, so
  // every rebuild ends in the call that starts it.
  void StartAtList() {
    ScreensTest::StartAtList();
    if (!HasFatalFailure()) List().SetBuildClock(stillClock_);
  }

  std::vector<std::string> TileTitles(const std::string& key) {
    std::vector<std::string> out;
    for (int i = 1; Find(TileName(kTile, key, i)); ++i) {
      if (!Visible(TileName(kTile, key, i))) break;
      out.push_back(Text(TileName("txt_v_gameslist_game_icon_main_title", key, i)));
    }
    return out;
  }
  // The rows of the list in the order they stand.
  std::vector<std::string> RowsInList() {
    std::vector<std::string> out;
    for (platform::Object* row : Find("scc_v_gameslist_list")->Children()) {
      out.push_back(row->Name());
    }
    return out;
  }

 private:
  platform::VirtualClock stillClock_;
};

TEST_F(GamesListTest, RowsAndTilesFollowTheCategoryTable) {
  StartAtList();
  // Series games out of order, a recommended game, a played one, a new one, a popular one.
  Seed(1, 1, 0, Value{{"series_id", "Garden Tales"}, {"number_in_series", 2}});
  Seed(2, 1, 0, Value{{"series_id", "Garden Tales"}, {"number_in_series", 1}});
  Seed(3, 1, 0, Value{{"categories", Value{{"recommended", 1}}}, {"date_of_play", kNow - 10}});
  Seed(4, 1, 0, Value{{"date_of_release", kNow - 86400}, {"categories", Value{{"popular", 1}}}});
  Seed(5, 1, 0, Value{{"series_id", "Sky Port"}, {"number_in_series", 1}});
  Rebuild();

  EXPECT_EQ(List().RowKeys(), (std::vector<std::string>{"new", "recommended", "continue", "popular",
                                                        "series_gardentales", "series_skyport"}));
  EXPECT_EQ(RowsInList(),
            (std::vector<std::string>{
                kRow + std::string("_new"), kRow + std::string("_recommended"),
                kRow + std::string("_continue"), kRow + std::string("_popular"),
                kRow + std::string("_series_gardentales"), kRow + std::string("_series_skyport")}));
  EXPECT_FALSE(Find(kRow + std::string("_sales"))) << "a fixed row without games is not made";
  EXPECT_EQ(Text("txt_v_gameslist_icon_category_new"), Str("str_gameslist_title_category_new"));
  EXPECT_EQ(Text("txt_v_gameslist_icon_category_series_gardentales"), "Garden Tales");
  EXPECT_EQ(TileTitles("series_gardentales"), (std::vector<std::string>{"Game 2", "Game 1"}));
  EXPECT_EQ(Text(TileName("txt_v_gameslist_game_icon_title_series", "series_gardentales", 2)),
            "Garden Tales 2");
  EXPECT_EQ(TileTitles("new"), (std::vector<std::string>{"Game 4"}));
  // The recommended row puts the last played game first.
  EXPECT_EQ(TileTitles("recommended").front(), "Game 3");

  // The series empties, a fixed row empties: the fixed row goes, the series row leaves the
  // list, and rows keep the order of the new build.
  Store().Delete("zurireza/games", "id", 5);
  Store().Update("zurireza/games", "id", 4, Value{{"date_of_release", kNow - 90 * 86400}});
  Store().Delete("zurireza/games", "id", 2);
  Rebuild();
  EXPECT_EQ(List().RowKeys(),
            (std::vector<std::string>{"recommended", "continue", "popular", "series_gardentales"}));
  EXPECT_FALSE(Find(kRow + std::string("_new")));
  EXPECT_EQ(RowsInList().size(), 4u);
  EXPECT_EQ(TileTitles("series_gardentales"), (std::vector<std::string>{"Game 1"}))
      << "the tile past the shrunk row's end is hidden";
}

// A rebuild the list starts by itself (here on a cancelled download) while the model's tables of
// a large catalogue are not made yet, as in the middle of a sync, does not have them made at
// once: the model makes them a step a tick, the list shows what it showed until they are made,
// and then the newest games, a game written in between included.
TEST_F(GamesListTest, ALargeCatalogueIsShownOnceTheModelMadeItsTablesOverTicks) {
  StartAtList();
  const auto before = List().RowKeys();
  const auto count = static_cast<int64_t>(hub::m_gameslist::kGamesPerSlice) + 40;
  for (int64_t id = 1; id <= count; ++id) {
    Seed(id, 1, 0,
         Value{{"series_id", "S" + std::to_string(id % 4)},
               {"number_in_series", id},
               {"categories", Value{{"popular", 1}}}});
  }
  p.te.bus.Send(hub::m_gameslist::Event_GamesList_DownloadCancel, Value{{"gameID", 1}});
  EXPECT_TRUE(List().Building());
  EXPECT_EQ(List().RowKeys(), before) << "the tables are not made at once";
  p.te.Tick(1.0 / 60);
  ASSERT_TRUE(List().Building());
  Store().Update("zurireza/games", "id", 5, Value{{"name", "Renamed"}});
  int ticks = 1;
  for (; ticks < 20 && List().Building(); ++ticks) p.te.Tick(1.0 / 60);
  EXPECT_FALSE(List().Building());
  EXPECT_GE(ticks, 4) << "copies, categories, recommended row, banners";
  EXPECT_EQ(List().RowKeys(), (std::vector<std::string>{"popular", "series_s1", "series_s2",
                                                        "series_s3", "series_s0"}));
  const auto popular = TileTitles("popular");
  ASSERT_EQ(popular.size(), static_cast<size_t>(count));
  EXPECT_EQ(popular[4], "Renamed");
  EXPECT_EQ(popular[5], "Game 6");
}

TEST_F(GamesListTest, RecordsWithMissingFieldsStillMakeTheirTiles) {
  StartAtList();
  // A series game without a number, one with a name that is not a text, one without icon.
  Seed(1, 1, 0, Value{{"series_id", "Old Town"}, {"categories", Value{{"popular", 1}}}});
  Seed(2, 1, 0, Value{{"name", Value()}, {"categories", Value{{"popular", 1}}}, {"icon", 0}});
  Seed(3, 1, 0, Value{{"categories", Value{{"popular", 1}}}, {"icon", "http://127.0.0.1:9/i.png"}});
  Rebuild();
  EXPECT_EQ(TileTitles("popular"), (std::vector<std::string>{"Game 1", "", "Game 3"}));
  EXPECT_EQ(Text(TileName("txt_v_gameslist_game_icon_title_series", "popular", 1)), "Old Town");
  EXPECT_EQ(Text(TileName("txt_v_gameslist_game_icon_title_series", "popular", 2)), "");
  // No icon: nothing requested, no spinner; an icon: requested, the spinner turns.
  auto* none =
      Scene().Get<platform::Sprite>(TileName("spr_v_gameslist_category_picture", "popular", 2));
  EXPECT_EQ(none->RemoteUrl(), "");
  EXPECT_FALSE(Visible(TileName("spr_v_gameslist_category_picture_loading", "popular", 2)));
  EXPECT_TRUE(Visible(TileName("spr_v_gameslist_category_picture_loading", "popular", 3)));
  p.te.Advance(0.1);
  auto* icon =
      Scene().Get<platform::Sprite>(TileName("spr_v_gameslist_category_picture", "popular", 3));
  EXPECT_EQ(icon->RemoteUrl(), "http://127.0.0.1:9/i.png");
}

TEST_F(GamesListTest, DownloadFrameCountsWholePackets) {
  struct Case {
    int packets, installed, frame;
  };
  for (const Case c : {Case{3, 1, 8}, Case{3, 2, 16}, Case{3, 0, 0}, Case{7, 1, 4}, Case{2, 2, 24},
                       Case{0, 0, 0}}) {
    Value packets = Value::array();
    for (int i = 0; i < c.packets; ++i) packets.push_back(Value{{"installed", i < c.installed}});
    EXPECT_EQ(v_gameslist::DownloadFrame(Value{{"packets", packets}}), c.frame)
        << c.installed << " of " << c.packets;
  }
  EXPECT_EQ(v_gameslist::DownloadFrame(Value{{"packets", 0}}), 0) << "the stored empty list";
  EXPECT_EQ(v_gameslist::DownloadFrame(Value::object()), 0);
}

TEST_F(GamesListTest, TileLooksFollowTheInstaller) {
  StartAtList();
  struct Case {
    const char* state;
    bool installed;
    int packetsInstalled;
    const char* queueStatus;  // nullptr: not queued
    bool update;
    bool holder, ready, pause, animation;
    int frame;
  };
  const Case cases[] = {
      {"available", false, 0, nullptr, false, false, false, false, false, 0},
      {"queued", false, 0, "process", false, true, false, false, true, 0},
      {"downloading", false, 1, "process", false, true, false, false, true, 8},
      {"paused", false, 2, "paused", false, true, false, true, false, 0},
      {"update", true, 3, nullptr, true, true, false, false, false, 0},
      {"updating", true, 3, "process", true, true, false, false, true, 16},
      {"installed", true, 3, nullptr, false, true, true, false, false, 0},
  };
  Value queue = Value::array();
  int64_t id = 0;
  for (const Case& c : cases) {
    ++id;
    Seed(id, 3, c.packetsInstalled,
         Value{{"installed", c.installed}, {"categories", Value{{"popular", 1}}}});
    if (c.queueStatus) queue.push_back(Value{{"id", id}, {"status", c.queueStatus}});
  }
  SetQueue(queue);
  std::vector<int64_t> changed;
  for (int64_t i = 1; i <= id; ++i) {
    if (cases[i - 1].update) changed.push_back(i);
  }
  // The sync finds their packet 0 changed: not installed any more, the game waits for an
  // update; its end rebuilds the list.
  SyncCatalogue(changed);
  p.te.Tick(0);  // the list reads the new catalogue in the tick after the sync's message
  ASSERT_EQ(Games().GamesToUpdate(), changed);
  for (int i = 1; i <= static_cast<int>(std::size(cases)); ++i) {
    const Case& c = cases[i - 1];
    SCOPED_TRACE(c.state);
    EXPECT_EQ(Visible(TileName("obj_v_gameslist_game_icon_status", "popular", i)), c.holder);
    EXPECT_EQ(Visible(TileName("spr_v_gameslist_game_icon_status_ready", "popular", i)), c.ready);
    EXPECT_EQ(Visible(TileName("spr_v_gameslist_game_icon_status_pause", "popular", i)), c.pause);
    EXPECT_EQ(Visible(TileName("spr_v_gameslist_game_icon_status_back", "popular", i)),
              c.ready || c.pause || c.animation)
        << "the badge's disc is drawn only under a badge";
    const std::string anim = TileName("anm_v_gameslist_game_icon_status_download", "popular", i);
    EXPECT_EQ(Visible(anim), c.animation);
    if (c.animation) {
      EXPECT_EQ(*Find(anim)->Prop("frame"), c.frame);
    }
  }
  EXPECT_EQ(List().NeedUpdate().size(), 3u);
}

TEST_F(GamesListTest, ProgressMovesEveryTileOfTheGameAndCompletionRefreshesTheBadges) {
  StartAtList();
  // Game 1 is new and played: two tiles. Game 2 has no packets list.
  Seed(1, 3, 0, Value{{"date_of_release", kNow - 100}, {"date_of_play", kNow - 50}});
  Seed(2, 0, 0, Value{{"date_of_release", kNow - 100}, {"packets", 0}});
  SetQueue(Value::array(
      {Value{{"id", 1}, {"status", "process"}}, Value{{"id", 2}, {"status", "process"}}}));
  Rebuild();
  const std::string newTile = TileName("anm_v_gameslist_game_icon_status_download", "new", 1);
  const std::string contTile = TileName("anm_v_gameslist_game_icon_status_download", "continue", 1);
  ASSERT_TRUE(Visible(newTile));
  ASSERT_TRUE(Visible(contTile));

  // The bytes of the packet in flight do not move the frame; an installed packet does.
  p.te.bus.Send(hub::m_gameslist::Event_GamesList_DownloadProcess, Value{{"gameID", 1},
                                                                         {"packetID", "p0.pak"},
                                                                         {"status", "progress"},
                                                                         {"complete_bytes", 900000},
                                                                         {"total_bytes", 1048576}});
  EXPECT_EQ(*Find(newTile)->Prop("frame"), 0);
  Value packets = Game(1)["packets"];
  packets[0]["installed"] = true;
  Store().Update("zurireza/games", "id", 1, Value{{"packets", packets}});
  p.te.bus.Send(hub::m_gameslist::Event_GamesList_DownloadProcess,
                Value{{"gameID", 1}, {"packetID", "p0.pak"}, {"status", "success"}});
  EXPECT_EQ(*Find(newTile)->Prop("frame"), 8);
  EXPECT_EQ(*Find(contTile)->Prop("frame"), 8);
  // A report for the game without packets changes nothing (and does not divide by zero).
  p.te.bus.Send(hub::m_gameslist::Event_GamesList_DownloadProcess, Value{{"gameID", 2}});
  EXPECT_EQ(*Find(TileName("anm_v_gameslist_game_icon_status_download", "new", 2))->Prop("frame"),
            0);

  // Completion: installed, out of the queue; the badges follow, texts stay.
  Store().Update("zurireza/games", "id", 1, Value{{"installed", true}});
  SetQueue(Value::array({Value{{"id", 2}, {"status", "process"}}}));
  p.te.bus.Send(hub::m_gameslist::Event_GamesList_DownloadComplete, Value{{"gameID", 1}});
  EXPECT_FALSE(Visible(newTile));
  EXPECT_TRUE(Visible(TileName("spr_v_gameslist_game_icon_status_ready", "new", 1)));
  EXPECT_TRUE(Visible(TileName("spr_v_gameslist_game_icon_status_ready", "continue", 1)));
  EXPECT_EQ(List().NeedUpdate().size(), 1u) << "only game 2's tile still downloads";

  // A cancel while the list is closed does not reach it; the next opening brings it up to date.
  Root().SceneSwitch("v_settings");
  SetQueue(Value::array());
  p.te.bus.Send(hub::m_gameslist::Event_GamesList_DownloadCancel, Value{{"gameID", 2}});
  EXPECT_TRUE(Visible(TileName("anm_v_gameslist_game_icon_status_download", "new", 2)));
  Root().SceneSwitch("v_gameslist", true);
  EXPECT_FALSE(Visible(TileName("anm_v_gameslist_game_icon_status_download", "new", 2)));
}

TEST_F(GamesListTest, BackKeyShowsTheNoticeThenQuitsUntilTheListCloses) {
  StartAtList();
  auto back = [&] { p.te.bus.Send(hub::m_interface::Event_Interface_SystemBack_Pressed); };
  back();
  ASSERT_EQ(Popups().size(), 1u);
  EXPECT_EQ(Popups()[0], (Value{{"x", 270},
                                {"y", 960 - Root().Interface()->GetFooterHeight()},
                                {"text", Str("str_popup_press_back", {"0.0.1", "v1.0"})},
                                {"width", 1380},
                                {"bHidePoint", true}}));
  p.te.Advance(60);
  EXPECT_FALSE(p.bridge.QuitCalled());
  // Leaving and coming back starts over.
  Root().SceneSwitch("v_settings");
  back();
  Root().SceneSwitch("v_gameslist", true);
  back();
  EXPECT_EQ(Popups().size(), 2u) << "closed, the list does not hear the key";
  EXPECT_FALSE(p.bridge.QuitCalled());
  back();
  EXPECT_TRUE(p.bridge.QuitCalled());
}

TEST_F(GamesListTest, ScrollToARowFindsItsExactNameAndUnlocksInput) {
  StartAtList();
  // A series whose row name contains "sales", standing after the sales row.
  for (int64_t id = 1; id <= 4; ++id) {
    Seed(id, 1, 0, Value{{"categories", Value{{"popular", 1}, {"recommended", 1}}}});
  }
  Seed(5, 1, 0, Value{{"series_id", "Sales Heroes"}, {"number_in_series", 1}});
  Seed(6, 1, 0, Value{{"series_id", "Zen"}, {"number_in_series", 1}});
  Seed(7, 1, 0, Value{{"series_id", "Moon"}, {"number_in_series", 1}});
  AnswerSale(Value::array({"2", 3}));
  Rebuild();
  ASSERT_EQ(List().RowKeys()[1], "sales");
  auto* list = Scene().Get<platform::ScrollContainer>("scc_v_gameslist_list");
  const double range = list->ContentLength() - list->ViewportLength();
  ASSERT_GT(range, 0);

  Root().SceneSwitch("v_settings");
  Root().SceneSwitch("v_gameslist", false, Value{{"category", "sales"}});
  platform::Object* hubLevel = Find("obj_level_hub");
  EXPECT_FALSE(hubLevel->TakesInput()) << "input is locked while the list scrolls";
  EXPECT_FALSE(Scene().InterfaceLayer().TakesInput());
  p.te.Advance(0.9);
  EXPECT_NEAR(list->Position(), list->CellSize() / range, 1e-6)
      << "the sales row (the second) comes to the top, not the series row";
  EXPECT_TRUE(hubLevel->TakesInput());
  EXPECT_TRUE(Scene().InterfaceLayer().TakesInput());

  struct Case {
    const char* name;
    double target;
  };
  for (const Case c : {Case{"series_salesheroes", std::min(1.0, 3 * list->CellSize() / range)},
                       Case{"nothing", 0}, Case{"", list->CellSize() / range}}) {
    List().Scroll2Categories(c.name);
    p.te.Advance(0.6);
    EXPECT_NEAR(list->Position(), c.target, 1e-6) << c.name;
  }
}

TEST_F(GamesListTest, ScrollWithNothingToScrollTargetsTheTop) {
  StartAtList();
  Seed(1, 1, 0, Value{{"categories", Value{{"popular", 1}}}});
  Rebuild();
  Root().SceneSwitch("v_settings");
  Root().SceneSwitch("v_gameslist", false, Value{{"category", "popular"}});
  p.te.Advance(0.9);
  auto* list = Scene().Get<platform::ScrollContainer>("scc_v_gameslist_list");
  EXPECT_EQ(list->Position(), 0);
  EXPECT_TRUE(Find("obj_level_hub")->TakesInput());
}

TEST_F(GamesListTest, DragsOnATileScrollTheListUpAndDownAndTheRowSideways) {
  StartAtList();
  // Six series rows of six games: the list and every row reach past the screen.
  for (int64_t id = 1; id <= 36; ++id) {
    Seed(id, 1, 0, Value{{"series_id", "Series " + std::to_string((id - 1) / 6)}});
  }
  Rebuild();
  auto* list = Scene().Get<platform::ScrollContainer>("scc_v_gameslist_list");
  auto* strip =
      Scene().Get<platform::ScrollContainer>("scc_v_gameslist_category_list_series_series0");
  ASSERT_TRUE(list && strip);
  const std::string tile = TileName("obj_v_gameslist_game_icon_offset", "series_series0", 1);

  p.te.Drag(tile, 10, -300, 8);
  EXPECT_GT(list->Position(), 0) << "an upward drag on a tile scrolls the list";
  EXPECT_EQ(strip->Position(), 0) << "and leaves the row";
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gameslist") << "a drag is no tap";

  list->SetPosition01(0);
  p.te.Drag(tile, -300, 10, 8);
  EXPECT_GT(strip->Position(), 0) << "a sideways drag on a tile scrolls its row";
  EXPECT_EQ(list->Position(), 0) << "and leaves the list";
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gameslist");
}

TEST(MegabyteText, ShowsTenthsAndNeverHidesASize) {
  constexpr double kMB = 1048576;
  struct Case {
    double bytes;
    const char* text;
  };
  for (const Case c : {Case{150 * kMB, "150"}, Case{1.5 * kMB, "1.5"}, Case{700 * kMB + 1, "700"},
                       Case{2.26 * kMB, "2.3"}, Case{1000, "0.1"}, Case{0, "0"}, Case{-5, "0"}}) {
    EXPECT_EQ(hub::catalogue_views::MegabyteText(c.bytes), c.text) << c.bytes;
  }
}

TEST_F(GamesListTest, TileTapLogsAndOpensTheGamePage) {
  StartAtList();
  Seed(7, 1, 0, Value{{"categories", Value{{"popular", 1}}}});
  for (int64_t id = 8; id <= 12; ++id) Seed(id, 1, 0, Value{{"categories", Value{{"popular", 1}}}});
  Rebuild();
  p.bridge.Clear();
  // Dragging the row and letting go over the same tile is no tap.
  p.te.Drag(TileName("obj_v_gameslist_game_icon_offset", "popular", 1), -20, 0, 4);
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gameslist");
  EXPECT_TRUE(Analytics("ClickGame").empty());
  ASSERT_TRUE(p.te.Tap(TileName("obj_v_gameslist_game_icon_offset", "popular", 1)));
  const auto clickGame = Analytics("ClickGame");
  ASSERT_EQ(clickGame.size(), 1u);
  EXPECT_EQ(clickGame[0], (Value{{"game_id", 7}, {"game_desc_source", "icon"}}));
  const auto clickButton = Analytics("ClickButton");
  ASSERT_EQ(clickButton.size(), 1u);
  EXPECT_EQ(clickButton[0].dump(), Value({{"button_source", "icon"},
                                          {"tab_name", "empty"},
                                          {"game_id", 7},
                                          {"info_type", "empty"},
                                          {"popup_name", "gameslist"}})
                                       .dump())
      << "fields in their order";
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gamedescription");
  EXPECT_EQ(Page().GetGameID(), 7);
}

TEST_F(GamesListTest, ATapOpensTheGameOfTheTileTappedInEveryKindOfRow) {
  // Every tile shares one binding: the tile tapped is told by its name, whose row key may hold
  // "_" and whose position may have two digits.
  StartAtList();
  for (int64_t id = 1; id <= 12; ++id) {
    Seed(id, 1, 0,
         Value{{"name", "G" + std::to_string(id)},
               {"categories", Value{{"popular", 1}}},
               {"series_id", "Garden Tales"},
               {"number_in_series", id}});
  }
  Rebuild();
  struct Case {
    const char* key;
    int position;
  };
  for (const Case& c : {Case{"popular", 1}, Case{"popular", 12}, Case{"series_gardentales", 1},
                        Case{"series_gardentales", 11}}) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.position));
    // The row in view, scrolled to its end for a tile past the screen's edge.
    Find("scc_v_gameslist_list")
        ->GetScene()
        .Get<platform::ScrollContainer>("scc_v_gameslist_list")
        ->SetPosition01(std::string(c.key) == "popular" ? 0 : 1);
    p.te.scene
        .Get<platform::ScrollContainer>(std::string("scc_v_gameslist_category_list_") + c.key)
        ->SetPosition01(c.position > 3 ? 1 : 0);
    p.te.Advance(0.1);
    const std::string title =
        Text(TileName("txt_v_gameslist_game_icon_main_title", c.key, c.position));
    ASSERT_EQ(title.substr(0, 1), "G");
    p.bridge.Clear();
    ASSERT_TRUE(p.te.Tap(TileName("obj_v_gameslist_game_icon_offset", c.key, c.position)));
    ASSERT_EQ(Root().SceneGetCurrent(), "v_gamedescription");
    EXPECT_EQ("G" + std::to_string(Page().GetGameID().value_or(0)), title);
    ASSERT_EQ(Analytics("ClickGame").size(), 1u);
    Root().SceneSwitch("v_gameslist", true);
    Rebuild();
  }
}

TEST_F(GamesListTest, OpeningAfterAnExpiredLoginGoesToSignInAndStillChecksTheConnection) {
  StartAtList();
  p.te.bus.Send(hub::m_net::Event_Net_RefreshTokenExpired, Value::object());
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gameslist") << "nothing happens while open";
  Root().SceneSwitch("v_settings");
  p.bridge.SetConnectivity(0);
  bus.Clear();
  Root().SceneSwitch("v_gameslist", true);
  EXPECT_EQ(Root().SceneGetCurrent(), "v_signin");
  ASSERT_TRUE(bus.Sent(hub::m_net::Event_Net_Online));
  EXPECT_EQ(bus.Payloads(hub::m_net::Event_Net_Online).back()["online"], false);
  EXPECT_FALSE(List().SignInPending());
}

// ---- Carousel -----------------------------------------------------------------------------------

TEST_F(GamesListTest, AnUnchangedTableLeavesTheTilesAloneAndAChangedRecordRedrawsItsTile) {
  StartAtList();
  for (int64_t id = 1; id <= 3; ++id) Seed(id, 1, 0, Value{{"categories", Value{{"popular", 1}}}});
  Rebuild();
  const std::string first = TileName("txt_v_gameslist_game_icon_title_series", "popular", 1);
  const std::string second = TileName("txt_v_gameslist_game_icon_title_series", "popular", 2);
  // Marks that a tile drawn again wipes out (the games have no series: the line is "").
  Scene().Get<platform::Text>(first)->SetText("marked");
  Scene().Get<platform::Text>(second)->SetText("marked");

  Rebuild();
  EXPECT_EQ(Text(first), "marked") << "the same table draws nothing again";
  EXPECT_EQ(Text(second), "marked");

  Store().Update("zurireza/games", "id", 2, Value{{"name", "Renamed"}});
  Rebuild();
  EXPECT_EQ(Text(first), "marked") << "an unchanged record keeps its tile as it is";
  EXPECT_EQ(Text(second), "");
  EXPECT_EQ(Text(TileName("txt_v_gameslist_game_icon_main_title", "popular", 2)), "Renamed");

  // The queue alone changes a tile's badge.
  const std::string badge = TileName("anm_v_gameslist_game_icon_status_download", "popular", 3);
  SetQueue(Value::array({Value{{"id", 3}, {"status", "process"}}}));
  Rebuild();
  EXPECT_TRUE(Visible(badge));
  EXPECT_EQ(List().NeedUpdate().size(), 1u);
  SetQueue(Value::array());
  Rebuild();
  EXPECT_FALSE(Visible(badge));
  EXPECT_TRUE(List().NeedUpdate().empty());
}

// Spinners of loading pictures turn where a player can see them: on the loading tiles in view
// and the ones next to it, never on tiles further off, never once the picture is shown; a
// loading tile that scrolls in turns at the angle it would have had since the build.
class SpinnerTest : public GamesListTest {
 protected:
  static constexpr int kRows = 6;
  static constexpr int kTiles = 12;

  // kRows series rows of kTiles games, every game with its own icon.
  void StartWithIcons() {
    StartAtList();
    for (int64_t id = 1; id <= kRows * kTiles; ++id) {
      Seed(id, 1, 0,
           Value{{"series_id", "Series " + std::to_string((id - 1) / kTiles)},
                 {"number_in_series", (id - 1) % kTiles},
                 {"icon", "http://127.0.0.1:9/" + std::to_string(id) + ".png"}});
    }
    Rebuild();
    builtAt_ = p.te.Now();
  }
  static std::string Row(int row) { return "series_series" + std::to_string(row); }
  platform::Object* Spinner(int row, int tile) {
    return Find(TileName("spr_v_gameslist_category_picture_loading", Row(row), tile));
  }
  bool Turning(int row, int tile) {
    return Scene().IsAnimating(*Spinner(row, tile), platform::AnimProperty::kRotation);
  }
  // The tiles (row, tile from 1) whose spinners turn.
  std::vector<std::pair<int, int>> TurningTiles() {
    std::vector<std::pair<int, int>> out;
    for (int row = 0; row < kRows; ++row) {
      for (int tile = 1; tile <= kTiles; ++tile) {
        if (Turning(row, tile)) out.emplace_back(row, tile);
      }
    }
    return out;
  }
  // Every tile of rows `rows` from tile `first` to tile `last`.
  static std::vector<std::pair<int, int>> Block(std::pair<int, int> rows, int first, int last) {
    std::vector<std::pair<int, int>> out;
    for (int row = rows.first; row <= rows.second; ++row) {
      for (int tile = first; tile <= last; ++tile) out.emplace_back(row, tile);
    }
    return out;
  }
  // The angle of a spinner turning since the build (one turn in 6 s, counter-clockwise).
  double AngleSinceBuild() const { return -360 * std::fmod(p.te.Now() - builtAt_, 6.0) / 6; }
  platform::ScrollContainer* Strip(int row) {
    return Scene().Get<platform::ScrollContainer>("scc_v_gameslist_category_list_" + Row(row));
  }
  void PictureArrives(int row, int tile) {
    auto* picture =
        Scene().Get<platform::Sprite>(TileName("spr_v_gameslist_category_picture", Row(row), tile));
    ASSERT_FALSE(picture->RemoteUrl().empty());
    picture->RemoteImageArrived(picture->RemoteUrl(), std::make_shared<platform::Image>());
  }

  double builtAt_ = 0;
};

TEST_F(SpinnerTest, OnlyLoadingTilesInOrNextToTheViewTurn) {
  StartWithIcons();
  ASSERT_EQ(List().RowKeys().size(), static_cast<size_t>(kRows));
  // At 540 x 960 about three tiles of the two top rows are in view; one more of each side
  // turns with them. Every loading tile shows its spinner, turning or not.
  const auto inView = Block({0, 2}, 1, 5);
  EXPECT_EQ(TurningTiles(), inView);
  EXPECT_TRUE(Visible(TileName("spr_v_gameslist_category_picture_loading", Row(5), kTiles)));
  p.te.Advance(1.5);
  EXPECT_NEAR(Spinner(0, 1)->Rotation(), AngleSinceBuild(), 1e-6);
  EXPECT_NEAR(AngleSinceBuild(), -90, 1);

  // The top row scrolled to its end: its last tiles turn, its first ones stop; a tile that
  // comes in turns as if it had turned all along.
  Strip(0)->SetPosition01(1);
  auto expected = Block({0, 0}, kTiles - 4, kTiles);
  auto below = Block({1, 2}, 1, 5);
  expected.insert(expected.end(), below.begin(), below.end());
  EXPECT_EQ(TurningTiles(), expected);
  EXPECT_NEAR(Spinner(0, kTiles)->Rotation(), AngleSinceBuild(), 1e-6) << "at once";
  p.te.Advance(2);
  EXPECT_NEAR(Spinner(0, kTiles)->Rotation(), AngleSinceBuild(), 1e-6);
  const double stopped = Spinner(0, 1)->Rotation();
  EXPECT_NEAR(stopped, -90, 1) << "stopped where it stood when it left";

  // A picture shown: its spinner stops and goes, and stays so when its tile comes back.
  PictureArrives(0, kTiles);
  EXPECT_FALSE(Turning(0, kTiles));
  EXPECT_FALSE(Visible(TileName("spr_v_gameslist_category_picture_loading", Row(0), kTiles)));
  Strip(0)->SetPosition01(0.5);
  Strip(0)->SetPosition01(1);
  EXPECT_FALSE(Turning(0, kTiles));
  EXPECT_TRUE(Turning(0, kTiles - 1));

  // The list scrolled to its end: the bottom rows turn, the top ones stop; back at the top,
  // the first tile turns on at its angle since the build.
  auto* list = Scene().Get<platform::ScrollContainer>("scc_v_gameslist_list");
  list->SetPosition01(1);
  EXPECT_EQ(TurningTiles(), Block({kRows - 3, kRows - 1}, 1, 5));
  p.te.Advance(1);
  list->SetPosition01(0);
  Strip(0)->SetPosition01(0);
  EXPECT_EQ(TurningTiles(), inView);
  EXPECT_NEAR(Spinner(0, 1)->Rotation(), AngleSinceBuild(), 1e-6);

  // A rebuild over the same table keeps the spinners as they are.
  Rebuild();
  EXPECT_EQ(TurningTiles(), inView);
  EXPECT_NEAR(Spinner(0, 1)->Rotation(), AngleSinceBuild(), 1e-6);

  // The top row shrinks to two games: the tiles it hides stop with it.
  for (int64_t id = 3; id <= kTiles; ++id) Store().Delete("zurireza/games", "id", id);
  Rebuild();
  expected = Block({0, 0}, 1, 2);
  below = Block({1, 2}, 1, 5);
  expected.insert(expected.end(), below.begin(), below.end());
  EXPECT_EQ(TurningTiles(), expected);
}

// A rebuild after the record of the game on tile 2 changed: the tile is drawn again when the
// change touches something it shows (its lines, icon, installed badge, or the progress frame
// of its download) and left as it is otherwise; its neighbour is never touched.
TEST_F(GamesListTest, ATileIsDrawnAgainOnlyWhenWhatItShowsChanged) {
  StartAtList();
  auto packets = [](int installed, char hash) {
    Value list = Value::array();
    for (int i = 0; i < 3; ++i) {
      list.push_back(cattest::Packet("p" + std::to_string(i) + ".pak", 1048576,
                                     static_cast<char>(hash + i), i < installed));
    }
    return list;
  };
  for (int64_t id = 1; id <= 3; ++id) {
    SeedGame(id, packets(0, 'a'),
             Value{{"categories", Value{{"popular", 1}}},
                   {"series_id", "Saga"},
                   {"number_in_series", id},
                   {"icon", "http://127.0.0.1:9/icon.png"},
                   {"description", "Words"}});
  }
  // Game 2 is downloading: its tile shows the progress frame.
  SetQueue(Value::array({Value{{"id", 2}, {"status", "process"}}}));
  Rebuild();
  const std::string series1 = TileName("txt_v_gameslist_game_icon_title_series", "popular", 1);
  const std::string series2 = TileName("txt_v_gameslist_game_icon_title_series", "popular", 2);
  const std::string frame2 = TileName("anm_v_gameslist_game_icon_status_download", "popular", 2);
  const RecordChange cases[] = {
      {"description", Value{{"description", "Other words"}}, false},
      {"size", Value{{"app_size", 5}}, false},
      {"packet hashes, none more installed", Value{{"packets", packets(0, 'k')}}, false},
      {"a packet more installed", Value{{"packets", packets(1, 'k')}}, true},
      {"name", Value{{"name", "Renamed"}}, true},
      {"series", Value{{"series_id", "Epic"}}, true},
      {"number in series", Value{{"number_in_series", 7}}, true},
      {"icon", Value{{"icon", "http://127.0.0.1:9/other.png"}}, true},
      {"installed", Value{{"installed", true}}, true},
  };
  for (const RecordChange& c : cases) {
    SCOPED_TRACE(c.change);
    // Marks that a tile drawn again wipes out.
    Scene().Get<platform::Text>(series1)->SetText("marked");
    Scene().Get<platform::Text>(series2)->SetText("marked");
    Store().Update("zurireza/games", "id", 2, c.fields);
    Rebuild();
    EXPECT_EQ(Text(series1), "marked") << "the neighbour is left alone";
    const Value game = Games().GetGameData(2);
    if (!c.drawn) {
      EXPECT_EQ(Text(series2), "marked");
      continue;
    }
    EXPECT_EQ(Text(series2),
              game["series_id"].get<std::string>() + " " + game["number_in_series"].dump());
    EXPECT_EQ(Text(TileName("txt_v_gameslist_game_icon_main_title", "popular", 2)),
              game["name"].get<std::string>());
    EXPECT_EQ(*Find(frame2)->Prop("frame"), v_gameslist::DownloadFrame(game));
  }
  // The icon asked for last reaches the picture; a tap opens the record as stored now.
  p.te.Advance(0.5);
  EXPECT_EQ(Scene()
                .Get<platform::Sprite>(TileName("spr_v_gameslist_category_picture", "popular", 2))
                ->RemoteUrl(),
            "http://127.0.0.1:9/other.png");
  SetQueue(Value::array());
  Store().Update("zurireza/games", "id", 2, Value{{"description", "Last words"}});
  Rebuild();
  ASSERT_TRUE(p.te.Tap(TileName("obj_v_gameslist_game_icon_offset", "popular", 2)));
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gamedescription");
  EXPECT_EQ(Page().GetGameID(), 2);
}

// A clock that moves a millisecond each time it is read: a rebuild runs out of its share of a
// tick after the same few steps on any machine.
class SteppingClock final : public platform::Clock {
 public:
  double Now() const override { return now_ += 0.001; }

 private:
  mutable double now_ = 0;
};

class SpreadBuildTest : public GamesListTest {
 protected:
  static constexpr int kRows = 12;

  // kRows series rows ("series_series0" ...) of kRows games each; rebuilds from then on are
  // spread over ticks.
  void StartWithSeries() {
    StartAtList();
    for (int64_t id = 1; id <= kRows * kRows; ++id) {
      Seed(id, 1, 0,
           Value{{"series_id", "Series " + std::to_string((id - 1) / kRows)},
                 {"number_in_series", (id - 1) % kRows}});
    }
    Rebuild();
    List().SetBuildClock(stepping_);
  }
  static std::string Row(int row) { return "series_series" + std::to_string(row); }
  // The game of tile `index` (from 1) of series row `row`.
  static int64_t GameAt(int row, int index) { return row * kRows + index; }
  // A catalogue update and the tick that starts its rebuild.
  void Update() {
    p.te.bus.Send(hub::m_gameslist::Event_GamesList_Updated);
    p.te.Tick(0);
  }
  // Ticks until the rebuild is done; false when it does not end.
  bool TickToTheEnd() {
    for (int i = 0; i < 1000 && List().Building(); ++i) p.te.Tick(1.0 / 60);
    return !List().Building();
  }
  platform::ScrollContainer* RowsList() {
    return Scene().Get<platform::ScrollContainer>("scc_v_gameslist_list");
  }

  SteppingClock stepping_;
};

TEST_F(SpreadBuildTest, RowsInViewComeFirstAndASecondUpdateEndsOnTheNewestTable) {
  StartWithSeries();
  auto* list = RowsList();
  list->SetPosition01(1);  // the last rows in view
  const double range = list->ContentLength() - list->ViewportLength();
  ASSERT_GT(range, 0);
  const int inView = static_cast<int>(range / list->CellSize());  // the first row in view
  ASSERT_GT(inView, 1);
  const std::string top = TileName("txt_v_gameslist_game_icon_main_title", Row(0), 1);
  const std::string bottom = TileName("txt_v_gameslist_game_icon_main_title", Row(inView), 1);
  Store().Update("zurireza/games", "id", GameAt(0, 1), Value{{"name", "Top"}});
  Store().Update("zurireza/games", "id", GameAt(inView, 1), Value{{"name", "Bottom"}});
  p.te.bus.Send(hub::m_gameslist::Event_GamesList_Updated);
  EXPECT_TRUE(List().Building()) << "the rebuild waits for the next tick";
  EXPECT_EQ(Text(bottom), "Game " + std::to_string(GameAt(inView, 1)));
  p.te.Tick(0);
  ASSERT_TRUE(List().Building());
  EXPECT_EQ(Text(bottom), "Bottom") << "the rows in view are built first";
  EXPECT_EQ(Text(top), "Game " + std::to_string(GameAt(0, 1))) << "the top row waits";

  // A newer table while the build is under way: one series goes, another game is renamed.
  p.te.Tick(1.0 / 60);
  for (int i = 1; i <= kRows; ++i) Store().Delete("zurireza/games", "id", GameAt(3, i));
  Store().Update("zurireza/games", "id", GameAt(5, 2), Value{{"name", "Newest"}});
  Update();
  ASSERT_TRUE(TickToTheEnd());
  EXPECT_EQ(Text(top), "Top");
  EXPECT_EQ(Text(TileName("txt_v_gameslist_game_icon_main_title", Row(5), 2)), "Newest");
  std::vector<std::string> rows;
  for (int r = 0; r < kRows; ++r) {
    if (r != 3) rows.push_back(Row(r));
  }
  EXPECT_EQ(List().RowKeys(), rows);
  EXPECT_EQ(list->Children().size(), rows.size());
  EXPECT_EQ(TileTitles(Row(kRows - 1)).size(), static_cast<size_t>(kRows));
}

TEST_F(SpreadBuildTest, BadgesProgressAndTapsWorkWhileTheBuildIsUnderWay) {
  StartWithSeries();
  const int64_t game = GameAt(0, 2);
  Store().Update("zurireza/games", "id", game, Value{{"packets", Game(game)["packets"]}});
  SetQueue(Value::array({Value{{"id", game}, {"status", "process"}}}));
  Update();
  ASSERT_TRUE(TickToTheEnd());
  const std::string anim = TileName("anm_v_gameslist_game_icon_status_download", Row(0), 2);
  ASSERT_TRUE(Visible(anim));

  // A change far down the list starts a long rebuild; the top row's download still moves.
  for (int i = 1; i <= kRows; ++i) {
    Store().Update("zurireza/games", "id", GameAt(kRows - 1, i), Value{{"name", "Later"}});
  }
  Update();
  ASSERT_TRUE(List().Building());
  Value packets = Game(game)["packets"];
  packets[0]["installed"] = true;
  Store().Update("zurireza/games", "id", game, Value{{"packets", packets}});
  p.te.bus.Send(hub::m_gameslist::Event_GamesList_DownloadProcess,
                Value{{"gameID", game}, {"packetID", "p0.pak"}, {"status", "success"}});
  EXPECT_EQ(*Find(anim)->Prop("frame"), v_gameslist::kDownloadFrames);

  // A tap opens the tile's game; leaving the list ends the build, the next opening ends it.
  ASSERT_TRUE(List().Building());
  ASSERT_TRUE(p.te.Tap(TileName("obj_v_gameslist_game_icon_offset", Row(0), 1)));
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gamedescription");
  EXPECT_EQ(Page().GetGameID(), GameAt(0, 1));
  EXPECT_FALSE(List().Building()) << "closing the list ends its build";
  const std::string last = TileName("txt_v_gameslist_game_icon_main_title", Row(kRows - 1), kRows);
  ASSERT_NE(Text(last), "Later") << "the build had not come this far";
  p.te.Advance(1);
  EXPECT_NE(Text(last), "Later") << "nothing is built while the list is closed";
  Root().SceneSwitch("v_gameslist", true);
  ASSERT_TRUE(TickToTheEnd());
  EXPECT_EQ(Text(last), "Later");
}

TEST_F(SpreadBuildTest, ScrollingBeforeTheRebuildStartsTargetsTheRowAmongTheNewestRows) {
  StartWithSeries();
  // The first series goes (the rows move up by one); a game of row 6 and one of the last row
  // change.
  for (int i = 1; i <= kRows; ++i) Store().Delete("zurireza/games", "id", GameAt(0, i));
  Store().Update("zurireza/games", "id", GameAt(6, 1), Value{{"name", "Target"}});
  Store().Update("zurireza/games", "id", GameAt(kRows - 1, 1), Value{{"name", "Last"}});
  // The scroll comes before the tick that would start the rebuild.
  p.te.bus.Send(hub::m_gameslist::Event_GamesList_Updated);
  List().Scroll2Categories(Row(6));
  p.te.Advance(0.6);
  auto* list = RowsList();
  const double range = list->ContentLength() - list->ViewportLength();
  ASSERT_GT(range, 0);
  ASSERT_EQ(List().RowKeys()[5], Row(6));
  EXPECT_NEAR(list->Position(), std::min(1.0, 5 * list->CellSize() / range), 1e-6)
      << "the target is taken in the newest list of rows";
  ASSERT_TRUE(TickToTheEnd());
  EXPECT_EQ(Text(TileName("txt_v_gameslist_game_icon_main_title", Row(6), 1)), "Target");
  EXPECT_EQ(Text(TileName("txt_v_gameslist_game_icon_main_title", Row(kRows - 1), 1)), "Last");
}

TEST_F(SpreadBuildTest, TheTargetRowsTilesComeRightAfterTheScroll) {
  StartWithSeries();
  Store().Update("zurireza/games", "id", GameAt(8, 1), Value{{"name", "Target"}});
  Store().Update("zurireza/games", "id", GameAt(9, 1), Value{{"name", "Below"}});
  Update();
  ASSERT_TRUE(List().Building());
  List().Scroll2Categories(Row(8));
  p.te.Tick(1.0 / 60);
  EXPECT_EQ(Text(TileName("txt_v_gameslist_game_icon_main_title", Row(8), 1)), "Target");
  EXPECT_NE(Text(TileName("txt_v_gameslist_game_icon_main_title", Row(9), 1)), "Below")
      << "the rows after it wait";
}

class CarouselTest : public GamesListTest {
 protected:
  // `count` banner games (slots 1..count), none installed.
  void SeedBanners(int count) {
    for (int64_t id = 1; id <= count; ++id) {
      Seed(id, 1, 0,
           Value{{"bannerSlotNumber", id},
                 {"bannerUrl", "http://127.0.0.1:9/b.png"},
                 {"bannerText", "Banner " + std::to_string(id)},
                 {"categories", Value{{"popular", 1}}}});
    }
  }
  int Current() { return List().GetCurrentBanner(); }
  // The dot shown active, 0 when none.
  int ActiveDot() {
    int active = 0;
    for (int i = 1; Find("obj_v_gameslist_banner_dot_" + std::to_string(i)); ++i) {
      if (Visible("spr_v_gameslist_banner_dot_active_" + std::to_string(i))) {
        EXPECT_EQ(active, 0) << "two dots active";
        active = i;
      }
    }
    return active;
  }
  int Dots() {
    int n = 0;
    while (Find("obj_v_gameslist_banner_dot_" + std::to_string(n + 1))) ++n;
    return n;
  }
  int Cells() { return static_cast<int>(Find("scc_v_gameslist_bannerlist")->Children().size()); }
  platform::Point StripCentre() {
    auto* strip = Find("scc_v_gameslist_bannerlist");
    return {strip->W() / 2, strip->H() / 2};
  }
  // A quick drag of `dx` pixels across the banners.
  void Swipe(double dx) {
    platform::Point from = StripCentre();
    p.te.Drag(from, {from.x + dx, from.y}, 4);
  }
};

TEST_F(CarouselTest, FiveBannersAdvanceEveryFiveSecondsAndWrapAround) {
  StartAtList();
  SeedBanners(5);
  Rebuild();
  EXPECT_EQ(Cells(), 7);
  EXPECT_EQ(Dots(), 5);
  EXPECT_EQ(Current(), 2);
  EXPECT_EQ(ActiveDot(), 1);
  EXPECT_EQ(Text("txt_v_gameslist_banner_description_1_1"), "Banner 5") << "copy of the last";
  EXPECT_EQ(Text("txt_v_gameslist_banner_description_1_7"), "Banner 1") << "copy of the first";
  p.te.Advance(4.9);
  EXPECT_EQ(Current(), 2);
  p.te.Advance(0.7);
  EXPECT_EQ(Current(), 3);
  EXPECT_EQ(ActiveDot(), 2);
  p.te.Advance(5.5 * 3);
  EXPECT_EQ(Current(), 6);
  EXPECT_EQ(ActiveDot(), 5);
  p.te.Advance(5.5);
  EXPECT_EQ(Current(), 2) << "from the copy of the first banner back to the first";
  EXPECT_EQ(ActiveDot(), 1);
}

// With many banners only the cells near the one in view are made; the others stand in their
// places with the cell's width until the carousel comes near, by auto-advance, swipes either
// way and across the ends, so that every cell a player sees shows its banner, in its place, and
// takes taps as a cell made at once does.
TEST_F(CarouselTest, CellsFarFromTheViewAreMadeAsTheCarouselComesNear) {
  StartAtList();
  SeedBanners(12);
  Rebuild();
  const int n = 14;
  ASSERT_EQ(Cells(), n);
  EXPECT_EQ(Dots(), 12);
  // The banner of cell k: the first cell repeats the last banner, the last cell the first.
  auto bannerOf = [&](int k) { return k == 1 ? 12 : k == n ? 1 : k - 1; };
  auto expectNearCells = [&](const std::string& when, int current) {
    SCOPED_TRACE(when);
    ASSERT_EQ(Current(), current);
    EXPECT_EQ(ActiveDot(), bannerOf(current));
    auto* strip = Scene().Get<platform::ScrollContainer>("scc_v_gameslist_bannerlist");
    const auto& children = strip->Children();
    ASSERT_EQ(children.size(), static_cast<size_t>(n));
    for (int k = 1; k <= n; ++k) {
      EXPECT_EQ(children[static_cast<size_t>(k - 1)]->Name(),
                "obj_v_gameslist_banner_" + std::to_string(k));
    }
    EXPECT_DOUBLE_EQ(strip->ContentLength(), n * strip->CellSize());
    for (int k = std::max(1, current - 2); k <= std::min(n, current + 2); ++k) {
      EXPECT_EQ(Text("txt_v_gameslist_banner_description_1_" + std::to_string(k)),
                "Banner " + std::to_string(bannerOf(k)))
          << "cell " << k;
      EXPECT_TRUE(Visible("obj_v_gameslist_banner_play_" + std::to_string(k))) << "cell " << k;
    }
  };
  expectNearCells("built", 2);
  EXPECT_FALSE(Find("txt_v_gameslist_banner_description_1_8")) << "far from the view";
  for (int i = 1; i <= 5; ++i) {
    p.te.Advance(5.6);
    expectNearCells("advance " + std::to_string(i), 2 + i);
  }
  // Back over the start to the last banner, then on over the end to the first.
  for (int i = 0; i < 5; ++i) {
    Swipe(200);
    p.te.Advance(0.4);
  }
  expectNearCells("swiped back to the first", 2);
  Swipe(200);
  p.te.Advance(0.4);
  expectNearCells("swiped back over the start", n - 1);
  Swipe(-200);
  p.te.Advance(0.4);
  expectNearCells("swiped on over the end", 2);
  Swipe(200);
  p.te.Advance(0.4);
  // A tap on a cell made late opens the game it shows.
  ASSERT_TRUE(p.te.Tap("obj_v_gameslist_banner_" + std::to_string(n - 1)));
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gamedescription");
  EXPECT_EQ(Page().GetGameID(), 12);
}

TEST_F(CarouselTest, AnUnchangedBannerListKeepsTheCarouselAndAChangedBannerIsRedrawn) {
  StartAtList();
  SeedBanners(3);
  Rebuild();
  p.te.Advance(5.6);
  ASSERT_EQ(Current(), 3);
  // Marks that a cell set up again wipes out.
  Scene().Get<platform::Text>("txt_v_gameslist_banner_description_1_2")->SetText("marked");
  Scene().Get<platform::Text>("txt_v_gameslist_banner_description_1_3")->SetText("marked");

  Rebuild();
  EXPECT_EQ(Current(), 3) << "the same banners leave the carousel where it is";
  EXPECT_EQ(ActiveDot(), 2);
  EXPECT_EQ(Text("txt_v_gameslist_banner_description_1_2"), "marked");

  Store().Update("zurireza/games", "id", 2, Value{{"bannerText", "Changed"}});
  Rebuild();
  EXPECT_EQ(Current(), 3) << "a changed banner of the same count does not move the carousel";
  EXPECT_EQ(Text("txt_v_gameslist_banner_description_1_2"), "marked");
  EXPECT_EQ(Text("txt_v_gameslist_banner_description_1_3"), "Changed");

  // A tap on the cell opens the game it shows now.
  ASSERT_TRUE(p.te.Tap("obj_v_gameslist_banner_3"));
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gamedescription");
  EXPECT_EQ(Page().GetGameID(), 2);
}

// A rebuild after banner 1's record changed: its cells (2, and 5 at the end) are set up again
// when the change touches what a cell shows (picture, text, the played label, the play button
// that follows installs) and left alone otherwise; the cell of banner 2 is never touched.
TEST_F(CarouselTest, ACellIsSetUpAgainOnlyWhenWhatItShowsChanged) {
  StartAtList();
  SeedBanners(3);
  Rebuild();
  const RecordChange cases[] = {
      {"description", Value{{"description", "Other words"}}, false},
      {"packets", Value{{"packets", Value::array()}}, false},
      {"icon", Value{{"icon", "http://127.0.0.1:9/other.png"}}, false},
      {"banner text", Value{{"bannerText", "New text"}}, true},
      {"banner picture", Value{{"bannerUrl", "http://127.0.0.1:9/other.png"}}, true},
      {"played", Value{{"date_of_play", kNow - 5}}, true},
      {"installed", Value{{"installed", true}}, true},
  };
  for (const RecordChange& c : cases) {
    SCOPED_TRACE(c.change);
    for (int k : {2, 3, 5}) {
      Scene()
          .Get<platform::Text>("txt_v_gameslist_banner_description_1_" + std::to_string(k))
          ->SetText("marked");
    }
    Store().Update("zurireza/games", "id", 1, c.fields);
    Rebuild();
    EXPECT_EQ(Text("txt_v_gameslist_banner_description_1_3"), "marked") << "banner 2's cell";
    for (int k : {2, 5}) {
      EXPECT_EQ(Text("txt_v_gameslist_banner_description_1_" + std::to_string(k)),
                c.drawn ? Games().GetGameData(1)["bannerText"].get<std::string>() : "marked");
    }
  }
  EXPECT_EQ(Text("txt_v_gameslist_banner_play_text_2"), Str("str_gamedescription_continue"));
  p.te.Advance(0.5);
  EXPECT_EQ(Scene().Get<platform::Sprite>("spr_v_gameslist_banner_2")->RemoteUrl(),
            "http://127.0.0.1:9/other.png");
}

// Another number of banners keeps the dots there are: they move to their places in the new
// row, the missing ones are made and the surplus ones go.
TEST_F(CarouselTest, DotsFollowTheBannerCount) {
  StartAtList();
  auto expectRow = [&](int count) {
    ASSERT_EQ(Dots(), count);
    for (int i = 1; i <= count; ++i) {
      EXPECT_DOUBLE_EQ(
          Find("obj_v_gameslist_banner_dot_" + std::to_string(i))->X(),
          -(count - 1) * v_gameslist::kDotSpacing / 2 + v_gameslist::kDotSpacing * (i - 1))
          << "dot " << i << " of " << count;
    }
  };
  SeedBanners(3);
  Rebuild();
  expectRow(3);
  const platform::ObjectId first = Find("obj_v_gameslist_banner_dot_1")->Id();
  for (int64_t id = 4; id <= 6; ++id) {
    Seed(id, 1, 0, Value{{"bannerSlotNumber", id}, {"bannerText", "Banner " + std::to_string(id)}});
  }
  Rebuild();
  expectRow(6);
  EXPECT_EQ(Find("obj_v_gameslist_banner_dot_1")->Id(), first) << "a dot there was is kept";
  EXPECT_EQ(ActiveDot(), 1);
  for (int64_t id = 3; id <= 6; ++id) Store().Delete("zurireza/games", "id", id);
  Rebuild();
  expectRow(2);
  EXPECT_FALSE(Find("obj_v_gameslist_banner_dot_3"));
  EXPECT_EQ(ActiveDot(), 1);
}

// A row of dots wider than the screen has the dots made that are on it, one spacing either side
// included; at another count the row follows (kept dots moved, the others made or gone), and a
// row that fits has all its dots again.
TEST_F(CarouselTest, DotsOfARowWiderThanTheScreenAreMadeWhereTheyShow) {
  StartAtList();
  auto* holder = Find("obj_v_gameslist_banner_dots");
  ASSERT_TRUE(holder);
  // Whether dot i of a row of `count` is within the screen's width, one spacing either side.
  auto onScreen = [&](int count, int i) {
    const double x =
        (-(count - 1) * v_gameslist::kDotSpacing / 2 + v_gameslist::kDotSpacing * (i - 1)) *
        holder->ScaleX();
    return std::abs(x) <= holder->X() + v_gameslist::kDotSpacing * holder->ScaleX() + 1e-9;
  };
  auto expectRow = [&](int count) {
    SCOPED_TRACE(count);
    int made = 0;
    for (int i = 1; i <= count; ++i) {
      platform::Object* dot = Find("obj_v_gameslist_banner_dot_" + std::to_string(i));
      EXPECT_EQ(dot != nullptr, onScreen(count, i)) << "dot " << i;
      if (!dot) continue;
      ++made;
      EXPECT_DOUBLE_EQ(dot->X(), -(count - 1) * v_gameslist::kDotSpacing / 2 +
                                     v_gameslist::kDotSpacing * (i - 1));
    }
    EXPECT_FALSE(Find("obj_v_gameslist_banner_dot_" + std::to_string(count + 1)));
    return made;
  };
  for (int64_t id = 1; id <= 200; ++id) {
    Seed(id, 1, 0, Value{{"bannerSlotNumber", id}, {"bannerText", std::to_string(id)}});
  }
  for (int count : {200, 120, 3, 150}) {
    // The first `count` games are ready, so many banners.
    for (int64_t id = 1; id <= 200; ++id) {
      Store().Update("zurireza/games", "id", id, Value{{"ready", id <= count}});
    }
    Rebuild();
    ASSERT_EQ(List().BannerCellCount(), count + 2);
    const int made = expectRow(count);
    if (count > 100) {
      EXPECT_LT(made, count) << "the dots off the screen are not made";
    } else {
      EXPECT_EQ(made, count);
    }
    int active = 0;
    for (int i = 1; i <= count; ++i) {
      if (Visible("spr_v_gameslist_banner_dot_active_" + std::to_string(i))) active = i;
    }
    EXPECT_EQ(active, count > 100 ? 0 : 1) << "the first banner's dot, when on the screen";
  }
}

TEST_F(CarouselTest, SwipesMoveOneBannerAndWrap) {
  StartAtList();
  SeedBanners(3);
  Rebuild();
  ASSERT_EQ(Current(), 2);
  // A fast swipe to the right on the first banner shows the last one; releasing over the
  // banner after a swipe is no tap on it.
  Swipe(200);
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gameslist");
  EXPECT_TRUE(Analytics("ClickGame").empty());
  p.te.Advance(0.4);
  EXPECT_EQ(Current(), 4);
  EXPECT_EQ(ActiveDot(), 3);
  // The next auto-advance comes 5 s after the slide.
  p.te.Advance(4.5);
  EXPECT_EQ(Current(), 4);
  p.te.Advance(1.2);
  EXPECT_EQ(Current(), 2) << "from the last banner over the copy to the first";
  // A swipe to the left goes one on.
  Swipe(-200);
  p.te.Advance(0.4);
  EXPECT_EQ(Current(), 3);
  EXPECT_EQ(ActiveDot(), 2);
  // A slow drag is no swipe: the banner stays and the wait goes on.
  platform::Point from = StripCentre();
  p.te.Press(from);
  p.te.Move({from.x - 20, from.y});
  p.te.Advance(0.3);
  p.te.Move({from.x - 60, from.y});
  p.te.Release({from.x - 60, from.y});
  p.te.Tick(0);
  EXPECT_EQ(Current(), 3);
}

TEST_F(CarouselTest, BannerCountsOneAndNoneAndAShorterList) {
  StartAtList();
  // No banners: no cell, no dot, no auto-advance.
  Rebuild();
  EXPECT_EQ(Cells(), 0);
  EXPECT_EQ(Dots(), 0);
  EXPECT_FALSE(Find(v_gameslist::kCarouselTimer));

  SeedBanners(4);
  Rebuild();
  EXPECT_EQ(Cells(), 6);
  EXPECT_EQ(Dots(), 4);
  // Down to one banner: the surplus cells go, the dots are remade, nothing advances.
  for (int64_t id = 2; id <= 4; ++id) Store().Delete("zurireza/games", "id", id);
  Rebuild();
  EXPECT_EQ(Cells(), 3);
  EXPECT_EQ(Dots(), 1);
  EXPECT_EQ(ActiveDot(), 1);
  EXPECT_FALSE(Find(v_gameslist::kCarouselTimer));
  p.te.Advance(6);
  EXPECT_EQ(Current(), 2);
}

TEST_F(CarouselTest, PlayButtonInstallsLaunchesOrOpensThePageByTheGamesState) {
  StartAtList();
  SeedBanners(3);
  Store().Update("zurireza/games", "id", 1, Value{{"app_size", 150 * 1048576}});
  Store().Update("zurireza/games", "id", 2, Value{{"app_size", 1000}});
  Rebuild();
  const Value game1 = Games().GetGameData(1);
  const Value game2 = Games().GetGameData(2);

  // Not enough space: the dialog with the size in megabytes, nothing else but the click.
  p.host.SetFreeSpace(100 * 1048576);
  p.bridge.Clear();
  List().OpenGamePlay(game1, "banner");
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].dialogType, "info");
  EXPECT_TRUE(Dialogs()[0].autohide);
  EXPECT_EQ(Dialogs()[0].text, Str("str_messagebox_game_hasfree", {"150", "MByte"}));
  EXPECT_NE(Dialogs()[0].text.value_or("").find("150 MByte"), std::string::npos)
      << "the text shows the size";
  EXPECT_EQ(Analytics("ClickButton").size(), 1u);
  EXPECT_TRUE(Analytics("DownloadStatus").empty());
  EXPECT_TRUE(Games().GetDownloadJournal(1).is_null());
  EXPECT_FALSE(Games().IsGameInstallProcess(1));

  // It fits: journal, DownloadStatus, the download, the popup above the footer.
  p.host.SetFreeSpace(int64_t{1} << 40);
  List().OpenGamePlay(game2, "banner");
  const Value journal = Games().GetDownloadJournal(2);
  EXPECT_EQ(journal["play_last_action"], "Play");
  const auto status = Analytics("DownloadStatus");
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0]["bundle_size"], 1);
  EXPECT_EQ(status[0]["dwnld_progress"], 0);
  EXPECT_TRUE(Games().IsGameInstallProcess(2));
  const auto popups = Popups();
  ASSERT_FALSE(popups.empty());
  EXPECT_EQ(popups.back()["text"], Str("str_popup_press_download"));

  // Queued now: the page. The cell's record is stale, the stored one decides.
  List().OpenGamePlay(game2, "banner");
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gamedescription");
  Root().SceneSwitch("v_gameslist", true);
  Store().Update("zurireza/games", "id", 3, Value{{"installed", true}});
  Value stale = Games().GetGameData(3);
  stale["installed"] = false;
  List().OpenGamePlay(stale, "banner");
  ASSERT_EQ(p.host.Launches().size(), 1u);
  EXPECT_EQ(p.host.Launches()[0].gameId, 3);
  EXPECT_TRUE(Analytics("ClickPlay").empty());
}

TEST_F(CarouselTest, PlayLabelAndButtonsFollowTheGame) {
  StartAtList();
  SeedBanners(2);
  Store().Update("zurireza/games", "id", 1, Value{{"date_of_play", kNow - 5}});
  Rebuild();
  // Cells: 1 = copy of banner 2, 2 = banner 1 (played, first), 3 = banner 2, 4 = copy of 1.
  // The most recently played game leads the banner list.
  EXPECT_EQ(Text("txt_v_gameslist_banner_play_text_2"), Str("str_gamedescription_continue"));
  EXPECT_EQ(Text("txt_v_gameslist_banner_play_text_3"), Str("str_gameslist_btn_play"));
  // A completed download shows the play buttons of the game's cells; a cancel hides them.
  Store().Update("zurireza/games", "id", 2, Value{{"installed", true}});
  p.te.bus.Send(hub::m_gameslist::Event_GamesList_DownloadComplete, Value{{"gameID", 2}});
  EXPECT_TRUE(Visible("obj_v_gameslist_banner_play_3"));
  EXPECT_TRUE(Visible("obj_v_gameslist_banner_play_1"));
  Store().Update("zurireza/games", "id", 2, Value{{"installed", false}});
  p.te.bus.Send(hub::m_gameslist::Event_GamesList_DownloadCancel, Value{{"gameID", 2}});
  EXPECT_FALSE(Visible("obj_v_gameslist_banner_play_3"));
  EXPECT_FALSE(Visible("obj_v_gameslist_banner_play_1"));
  EXPECT_TRUE(Visible("obj_v_gameslist_banner_play_2"));
}

}  // namespace
}  // namespace screentest
