// A stored game whose `installed` flag (on the game or on a packet) is not true or false, as
// an older or damaged client may have written it: every screen that shows the game builds on,
// shows it as not installed and counts such a packet as not installed, and the games beside
// it keep their looks.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "hub/models/m_offers.h"
#include "hub/views/screens/v_gamedescription.h"
#include "hub/views/screens/v_gameslist.h"
#include "hub/views/screens/v_offerdescription.h"
#include "hub/views/screens/v_seriedescription.h"
#include "screens_fixture.h"

namespace screentest {
namespace {

using hub::v_gamedescription;
using hub::v_gameslist;
using hub::v_offerdescription;
using hub::v_seriedescription;

struct OddFlag {
  const char* stored;
  std::optional<Value> installed;  // nothing: the field is absent
};

const OddFlag kOddFlags[] = {
    {"a text", Value("true")},
    {"a number", Value(1)},
    {"null", Value()},
    {"an object", Value{{"installed", true}}},
    {"a list", Value::array({true})},
    {"missing", std::nullopt},
};

constexpr int64_t kInstalled = 1;  // a neighbour installed as it should be
constexpr int64_t kAvailable = 2;  // a neighbour not installed

int64_t OddId(size_t k) {
  return 10 + static_cast<int64_t>(k);
}

class StoredFlagTest : public ScreensTest {
 protected:
  // The two neighbours and one game per odd flag, all popular and in the banners. An odd
  // game has two packets: the first carries the game's odd flag, the second is installed.
  void SeedGames() {
    auto extra = [](int64_t id) {
      return Value{{"categories", Value{{"popular", 1}}},
                   {"series_id", "Odd Tales"},
                   {"bannerSlotNumber", id},
                   {"bannerText", "Banner " + std::to_string(id)}};
    };
    Value installed = extra(kInstalled);
    installed["installed"] = true;
    Seed(kInstalled, 2, 2, installed);
    Seed(kAvailable, 2, 0, extra(kAvailable));
    for (size_t k = 0; k < std::size(kOddFlags); ++k) {
      const int64_t id = OddId(k);
      Seed(id, 2, 0, extra(id));
      Value record = Game(id);
      record["packets"][1]["installed"] = true;
      if (const auto& flag = kOddFlags[k].installed) {
        record["installed"] = *flag;
        record["packets"][0]["installed"] = *flag;
      } else {
        record.erase("installed");
        record["packets"][0].erase("installed");
      }
      Store().Delete("zurireza/games", "id", id);
      ASSERT_TRUE(Store().Insert("zurireza/games", record));
    }
  }
  // Every game id in the order the banners and the pages list them.
  static std::vector<int64_t> AllIds() {
    std::vector<int64_t> ids{kInstalled, kAvailable};
    for (size_t k = 0; k < std::size(kOddFlags); ++k) ids.push_back(OddId(k));
    return ids;
  }
  void QueueOddGamesPaused() {
    Value queue = Value::array();
    for (size_t k = 0; k < std::size(kOddFlags); ++k) {
      queue.push_back(Value{{"id", OddId(k)}, {"status", "paused"}});
    }
    SetQueue(queue);
  }
  // The popular row's tile index of each game, by the title the tile shows.
  std::map<int64_t, int> PopularTiles() {
    std::map<int64_t, int> out;
    for (int i = 1; Find(TileName(v_gameslist::kTile, i)); ++i) {
      for (int64_t id : AllIds()) {
        if (Text(TileName("txt_v_gameslist_game_icon_main_title", i)) ==
            "Game " + std::to_string(id)) {
          out[id] = i;
        }
      }
    }
    return out;
  }
  static std::string TileName(const std::string& part, int i) {
    return part + "_popular_" + std::to_string(i);
  }
  static std::string Numbered(const char* part, int64_t n) {
    return std::string(part) + "_" + std::to_string(n);
  }
};

TEST_F(StoredFlagTest, PacketWithAnOddFlagCountsAsNotInstalledInTheTileProgress) {
  for (const OddFlag& flag : kOddFlags) {
    SCOPED_TRACE(flag.stored);
    Value odd = Value::object();
    if (flag.installed) odd["installed"] = *flag.installed;
    const Value game{{"packets", Value::array({odd, Value{{"installed", true}}})}};
    EXPECT_EQ(v_gameslist::DownloadFrame(game), v_gameslist::kDownloadFrames / 2);
  }
}

TEST_F(StoredFlagTest, ListTilesAndBannersBuildAndShowTheGameAsNotInstalled) {
  StartAtList();
  SeedGames();
  Rebuild();
  for (int i = 0; i < 100 && List().Building(); ++i) p.te.Tick(0);
  ASSERT_FALSE(List().Building());

  const std::map<int64_t, int> tiles = PopularTiles();
  ASSERT_EQ(tiles.size(), AllIds().size()) << "every game has its tile";
  auto ready = [&](int64_t id) {
    return Visible(TileName("spr_v_gameslist_game_icon_status_ready", tiles.at(id)));
  };
  EXPECT_TRUE(ready(kInstalled));
  EXPECT_FALSE(ready(kAvailable));
  for (size_t k = 0; k < std::size(kOddFlags); ++k) {
    SCOPED_TRACE(kOddFlags[k].stored);
    EXPECT_FALSE(ready(OddId(k)));
    EXPECT_FALSE(Visible(TileName("obj_v_gameslist_game_icon_status", tiles.at(OddId(k)))));
  }

  // The banners in slot order, between the copies at both ends.
  const std::vector<int64_t> ids = AllIds();
  ASSERT_EQ(List().BannerCellCount(), static_cast<int>(ids.size()) + 2);
  for (size_t n = 0; n < ids.size(); ++n) {
    EXPECT_EQ(Text(Numbered("txt_v_gameslist_banner_description_1", static_cast<int64_t>(n) + 2)),
              "Banner " + std::to_string(ids[n]));
  }
  // A cancel redraws the game's play buttons from its stored record.
  for (size_t k = 0; k < std::size(kOddFlags); ++k) {
    SCOPED_TRACE(kOddFlags[k].stored);
    p.te.bus.Send(hub::m_gameslist::Event_GamesList_DownloadCancel, Value{{"gameID", OddId(k)}});
    EXPECT_FALSE(Visible(Numbered("obj_v_gameslist_banner_play", static_cast<int64_t>(k) + 4)));
  }
  p.te.bus.Send(hub::m_gameslist::Event_GamesList_DownloadComplete, Value{{"gameID", kInstalled}});
  EXPECT_TRUE(Visible(Numbered("obj_v_gameslist_banner_play", 2)));

  // The play button installs such a game; only the installed neighbour is launched.
  for (size_t k = 0; k < std::size(kOddFlags); ++k) {
    SCOPED_TRACE(kOddFlags[k].stored);
    List().OpenGamePlay(Games().GetGameData(OddId(k)), "banner");
    EXPECT_TRUE(Games().IsGameInstallProcess(OddId(k)));
  }
  EXPECT_TRUE(p.host.Launches().empty());
  List().OpenGamePlay(Games().GetGameData(kInstalled), "banner");
  ASSERT_EQ(p.host.Launches().size(), 1u);
  EXPECT_EQ(p.host.Launches()[0].gameId, kInstalled);
}

TEST_F(StoredFlagTest, GamePageShowsTheDownloadLookInstallsAndCountsThePacketNotInstalled) {
  StartAtList();
  SeedGames();
  auto open = [&](int64_t id) {
    Games().OpenGameDescription(Games().GetGameData(id));
    ASSERT_EQ(Root().SceneGetCurrent(), "v_gamedescription");
  };
  auto downloadLook = [&] {
    return Visible(v_gamedescription::kDownloadPart) && !Visible(v_gamedescription::kPlayPart);
  };
  open(kInstalled);
  EXPECT_FALSE(downloadLook());
  Root().SceneSwitch("v_gameslist", true);

  for (size_t k = 0; k < std::size(kOddFlags); ++k) {
    SCOPED_TRACE(kOddFlags[k].stored);
    open(OddId(k));
    EXPECT_TRUE(downloadLook());
    EXPECT_EQ(Text(v_gamedescription::kDownloadText), Str("str_gamedescription_play_btn"));
    EXPECT_EQ(Scene().Get<platform::Sprite>(v_gamedescription::kDownloadIcon)->ImagePath(),
              v_gamedescription::DOWNLOAD_ICON);
    ASSERT_TRUE(p.te.Tap(v_gamedescription::kButtonPlay));
    EXPECT_TRUE(Games().IsGameInstallProcess(OddId(k))) << "the play button installs";
    Root().SceneSwitch("v_gameslist", true);
  }
  EXPECT_TRUE(p.host.Launches().empty());

  // Paused, the page counts the first packet as not installed: one of two.
  QueueOddGamesPaused();
  for (size_t k = 0; k < std::size(kOddFlags); ++k) {
    SCOPED_TRACE(kOddFlags[k].stored);
    open(OddId(k));
    EXPECT_EQ(Text(v_gamedescription::kValue), Str("str_gamedescription_download_value", {"50"}));
    Root().SceneSwitch("v_gameslist", true);
  }
}

TEST_F(StoredFlagTest, OfferAndSeriesPagesListTheGameAsAvailable) {
  StartAtList();
  SeedGames();
  const std::vector<int64_t> ids = AllIds();
  Value gameIds = Value::array();
  for (int64_t id : ids) gameIds.push_back(id);

  Root().Offers()->OpenOfferDescription(Value{{"name", "Sale"}, {"gameIds", gameIds}});
  p.te.Tick(0);
  ASSERT_EQ(Root().SceneGetCurrent(), "v_offerdescription");
  for (size_t n = 0; n < ids.size(); ++n) {
    SCOPED_TRACE(ids[n]);
    const int64_t tile = static_cast<int64_t>(n) + 1;
    ASSERT_NE(Find(Numbered(v_offerdescription::kCell, tile)), nullptr);
    EXPECT_EQ(Text(Numbered(v_offerdescription::kCellText, tile)),
              "Game " + std::to_string(ids[n]) + "\n");
    EXPECT_DOUBLE_EQ(Find(Numbered(v_offerdescription::kCell, tile))->Alpha(),
                     ids[n] == kInstalled ? 0.6 : 1)
        << "only the installed game is dimmed";
  }

  Store().Insert("zurireza/series", Value{{"id", 1}, {"ready", true}, {"games", gameIds}});
  auto openSeries = [&] {
    Games().OpenSerieDescription(Store().Find("zurireza/series", "id", 1));
    p.te.Tick(0);
    ASSERT_EQ(Root().SceneGetCurrent(), "v_seriedescription");
  };
  openSeries();
  auto prop = [&](int64_t id, const char* name) {
    platform::Object* tile = Find(Numbered(v_seriedescription::kPreview, id));
    return tile && tile->Prop(name) ? *tile->Prop(name) : Value("<no tile>");
  };
  EXPECT_EQ(prop(kInstalled, "param_play"), 1);
  EXPECT_EQ(prop(kAvailable, "param_free_try"), 1);
  for (size_t k = 0; k < std::size(kOddFlags); ++k) {
    SCOPED_TRACE(kOddFlags[k].stored);
    EXPECT_EQ(prop(OddId(k), "param_play"), 0);
    EXPECT_EQ(prop(OddId(k), "param_free_try"), 1);
    EXPECT_EQ(prop(OddId(k), "param_download"), 0);
  }

  // Queued, the series counts the first packet as not installed: one of two.
  QueueOddGamesPaused();
  openSeries();
  for (size_t k = 0; k < std::size(kOddFlags); ++k) {
    SCOPED_TRACE(kOddFlags[k].stored);
    EXPECT_EQ(prop(OddId(k), "param_download"), 1);
    EXPECT_EQ(prop(OddId(k), "tag_loading"), Str("str_common_downloading", {"50"}));
  }
  EXPECT_EQ(prop(kInstalled, "param_play"), 1);
}

}  // namespace
}  // namespace screentest
