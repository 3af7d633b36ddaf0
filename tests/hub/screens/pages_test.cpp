// The promotion page, the offer page and the series page: the promotion page's layout for the
// screen and the footer and its two ways into the games list; the offer page's tiles from the
// offer's ready games, rebuilt at each opening; the series page's tiles with their download
// states, the progress of the installer's reports, cancelling, opening a game, and the tiles
// kept by game id across openings.
#include <gtest/gtest.h>

#include <cmath>

#include "hub/views/screens/v_offerdescription.h"
#include "hub/views/screens/v_offers.h"
#include "hub/views/screens/v_seriedescription.h"
#include "screens_fixture.h"

namespace screentest {
namespace {

using hub::v_offerdescription;
using hub::v_offers;
using hub::v_seriedescription;

// The parameters of the last scene switch.
class PagesTest : public ScreensTest {
 protected:
  // Gives the whole payload of the last recorded scene switch, so callers index "parameters"
  // themselves. With no switch recorded the result is an empty Value and not an error.
  Value LastSwitch() {
    auto updates = bus.Payloads(hub::m_vazevev::Event_Scene_Updated);
    return updates.empty() ? Value() : updates.back();
  }
  // Gives null when the object is not found. Most callers dereference the result at once, so the
  // object has to exist before they ask.
  const Value* Prop(const std::string& object, const std::string& prop) {
    platform::Object* o = Find(object);
    return o ? o->Prop(prop) : nullptr;
  }
  // The tick of zero time lets a frame run after the key event, so the assertions see its effect
  // without any animation moving on.
  void Back() {
    p.te.bus.Send(hub::m_interface::Event_Interface_SystemBack_Pressed);
    p.te.Tick(0);
  }
};

// ---- Promotion page -----------------------------------------------------------------------

using PromotionPageTest = PagesTest;

// Follows one tap from the promotion page to the list: one analytics event, one sound, a switch
// that names the sales category, and then a scroll that brings that row to the top.
TEST_F(PromotionPageTest, ButtonLogsOnceAndLeadsToTheSalesRow) {
  StartAtList();
  for (int64_t id = 1; id <= 4; ++id) {
    Seed(id, 1, 0, Value{{"categories", Value{{"popular", 1}, {"recommended", 1}}}});
  }
  Seed(5, 1, 0, Value{{"series_id", "Zen"}, {"number_in_series", 1}});
  Seed(6, 1, 0, Value{{"series_id", "Moon"}, {"number_in_series", 1}});
  // The sale answer mixes a text id and a number id, so both forms have to lead to the sales row
  // asserted below.
  AnswerSale(Value::array({"2", 3}));
  Rebuild();
  ASSERT_EQ(List().RowKeys()[1], "sales");

  ASSERT_TRUE(p.te.Tap("obj_v_footer_button_offers"));
  ASSERT_EQ(Root().SceneGetCurrent(), "v_offers");
  // Getting to the page was itself a tap. Clearing both records here makes the counts of one below
  // belong to the promotion button alone.
  p.bridge.Clear();
  p.sound.Clear();
  ASSERT_TRUE(p.te.Tap(v_offers::kButton));

  const std::vector<Value> clicks = Analytics("ClickButton");
  ASSERT_EQ(clicks.size(), 1u);
  // The dumped texts are compared, which makes the order of the keys part of the check along with
  // their values.
  EXPECT_EQ(clicks[0].dump(), Value({{"button_source", "show_offer"},
                                     {"tab_name", "empty"},
                                     {"game_id", "empty"},
                                     {"info_type", "empty"},
                                     {"popup_name", "offers"}})
                                  .dump())
      << "the five fields in their order";
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gameslist");
  EXPECT_EQ(LastSwitch()["parameters"], (Value{{"category", "sales"}}));
  EXPECT_EQ(p.sound.Effects().size(), 1u);

  auto* list = Scene().Get<platform::ScrollContainer>("scc_v_gameslist_list");
  const double range = list->ContentLength() - list->ViewportLength();
  ASSERT_GT(range, 0);
  // The scroll position is read after time has passed, because the list has to travel to the row
  // first.
  p.te.Advance(0.9);
  // Position is a share of the scrollable range, from 0 at the top to 1 at the end. The sales row
  // has index 1, so its top lies one cell down: with a cell of 400 and a range of 1000 the
  // expected position would be 0.4.
  EXPECT_NEAR(list->Position(), list->CellSize() / range, 1e-6) << "the sales row at the top";
}

// The press lands on the button and the release on the centre icon. A click needs both on the
// button, so neither the analytics event nor the scene switch may follow.
TEST_F(PromotionPageTest, ReleaseAwayFromThePressedButtonDoesNothing) {
  StartAtList();
  Root().SceneSwitch("v_offers");
  p.te.Tick(0);
  p.bridge.Clear();
  ASSERT_TRUE(p.te.Press(v_offers::kButton));
  p.te.Release(p.te.TapPoint("spr_v_offers_center_icon"));
  p.te.Tick(0);
  EXPECT_TRUE(Analytics("ClickButton").empty());
  EXPECT_EQ(Root().SceneGetCurrent(), "v_offers");
}

// The back key leaves the page like the button does but with empty parameters, no click event and
// no sound. The second half opens the page and leaves it again, since a page that had never been
// open would not show that closing ends its hold on the key.
TEST_F(PromotionPageTest, BackKeyOpensTheListAtItsTopOnlyWhileOpen) {
  StartAtList();
  Root().SceneSwitch("v_offers");
  p.te.Tick(0);
  p.bridge.Clear();
  p.sound.Clear();
  Back();
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gameslist");
  EXPECT_EQ(LastSwitch()["parameters"], Value::object()) << "no scroll to a row";
  EXPECT_TRUE(Analytics("ClickButton").empty());
  EXPECT_TRUE(p.sound.Effects().empty());

  Root().SceneSwitch("v_offers");
  Root().SceneSwitch("v_settings");
  p.te.Tick(0);
  Back();
  EXPECT_EQ(Root().SceneGetCurrent(), "v_settings") << "a closed page leaves the back key alone";
}

struct Screen {
  const char* name;
  int width, height, inset;
};

// The screen facts are set in the constructor because it runs before the test body, so they are in
// place when StartAtList is called.
class PromotionLayoutTest : public PagesTest, public ::testing::WithParamInterface<Screen> {
 protected:
  PromotionLayoutTest() {
    p.facts.screenWidth = GetParam().width;
    p.facts.screenHeight = GetParam().height;
    p.facts.bottomInset = GetParam().inset;
  }
};

TEST_P(PromotionLayoutTest, ButtonStandsAboveTheFooterAndPicturesSpanTheWidth) {
  StartAtList();
  const Screen screen = GetParam();
  // Two scales are in play: s fits the 1536 by 2732 layout inside the screen, ws follows the width
  // alone. On the 1200 by 960 screen ws is 0.781 while s is 960 / 2732 = 0.351, so a value built
  // with the wrong one fails there. On the 540 by 960 screen the two nearly agree and would hide
  // such a mix-up.
  const double s = std::min(screen.width / 1536.0, screen.height / 2732.0);
  const double ws = screen.width / 1536.0;
  const double footer = Root().Interface()->GetFooterHeight();
  EXPECT_GT(footer, (screen.inset > 0 ? 222.5 : 221.5) * s) << "the inset is in the footer";

  platform::Object* button = Find(v_offers::kButton);
  // Y counts from the bottom edge of the screen and is negative upwards, which is why the screen
  // position below is the height plus this value. The gap over the footer follows the width scale:
  // 350 * 0.781 is about 273 on the wide screen.
  EXPECT_NEAR(button->Y(), -footer - 350 * ws, 1e-9);
  EXPECT_NEAR(button->ScreenPosition().y, screen.height - footer - 350 * ws, 1e-6);
  ASSERT_EQ(button->InputRects().size(), 1u);
  // The rectangle is relative to the button's own position. Starting at -702 with a width of 1404
  // centres it there, and both numbers grow with the width scale.
  EXPECT_NEAR(button->InputRects()[0].w, 1404 * ws, 1e-9);
  EXPECT_NEAR(button->InputRects()[0].x, -702 * ws, 1e-9);

  for (const char* picture : {"spr_v_offers_banner", "spr_v_offers_center"}) {
    SCOPED_TRACE(picture);
    // The pictures are stretched unevenly: horizontally until they cover the screen's width,
    // vertically by the fitting scale s. On the wide screen the two factors differ, so one common
    // scale would fail one of these checks.
    EXPECT_NEAR(Find(picture)->ScaleX() * Find(picture)->W(), screen.width, 1e-6);
    EXPECT_NEAR(Find(picture)->ScaleY(), s, 1e-9);
  }
  auto* title = Scene().Get<platform::Text>("txt_v_offers_hey");
  EXPECT_NEAR(title->FontSize(), 166 * s, 1e-9);
  EXPECT_TRUE(title->Shadow().on);
}

// The first screen is close to the layout's proportions, the second is limited by its width and
// has a bottom inset, the third is limited by its height. The name becomes the suffix of the
// test's name, so it must be unique and hold nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Screens, PromotionLayoutTest,
                         ::testing::Values(Screen{"phone", 540, 960, 0},
                                           Screen{"inset", 540, 1170, 49},
                                           Screen{"wide", 1200, 960, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Offer page ---------------------------------------------------------------------------

class OfferPageTest : public PagesTest {
 protected:
  // Offer tiles are numbered by their place on the page, starting at 1, and not by game id. A game
  // listed twice can therefore have two tiles.
  static std::string Tile(int n) {
    return std::string(v_offerdescription::kCell) + "_" + std::to_string(n);
  }
  void OpenOffer(const Value& offer) {
    Root().Offers()->OpenOfferDescription(offer);
    p.te.Tick(0);
  }
  int TileCount() {
    // Counts upwards until the first missing number, which relies on the tiles being numbered
    // without gaps.
    int n = 0;
    while (Find(Tile(n + 1))) ++n;
    return n;
  }
  // Dereferences the page directly, so a test calls it after StartAtList has brought the
  // application up.
  v_offerdescription& Page() { return *Global<v_offerdescription>("v_offerdescription"); }
};

TEST_F(OfferPageTest, TilesAreTheOffersReadyGames) {
  StartAtList();
  // The second and third arguments of Seed are the number of packets and how many of them are
  // installed. Game 1 is the one marked installed, which is what makes its tile the dimmed one
  // below.
  Seed(1, 1, 1, Value{{"installed", true}, {"description", "Grow it."}, {"icon", 0}});
  Seed(2, 1, 0, Value{{"description", "Sail it."}, {"icon", "http://img.test/2.png"}});
  Seed(3, 1, 0, Value{{"ready", false}});
  Seed(4, 1, 0, Value{{"icon", ""}});
  // Ids come as numbers and as texts, and both forms have to find the stored game. Of the six
  // entries "3" and 99 drop out, which leaves the tiles for 1, 2, 2 and 4 in the offer's order.
  OpenOffer(Value{{"name", "Spring Sale"}, {"gameIds", Value::array({"1", 2, "2", "3", 4, 99})}});
  ASSERT_EQ(Root().SceneGetCurrent(), "v_offerdescription");
  EXPECT_EQ(Text("txt_v_offerdescription_offer_header"), "Spring Sale");
  EXPECT_EQ(*Prop(v_offerdescription::kPage, "tag_offer_header"), "Spring Sale");
  EXPECT_FALSE(Visible(v_offerdescription::kEmpty));

  // Game 2 is listed twice, game 3 is not ready, 99 is not stored.
  ASSERT_EQ(TileCount(), 4);
  struct Case {
    int n;
    std::string text;
    double dim;
  };
  // The height is taken from the page and not written as a number, so the checks hold for whatever
  // screen the fixture sets up.
  const double c = Page().CellHeight();
  // The text is the name, a line break and the description. Game 4 has no description and still
  // keeps the break. The last value is used for both alpha and tint: 0.6 for the installed game, 1
  // for the others.
  for (const Case& k : {Case{1, "Game 1\nGrow it.", 0.6}, Case{2, "Game 2\nSail it.", 1},
                        Case{3, "Game 2\nSail it.", 1}, Case{4, "Game 4\n", 1}}) {
    SCOPED_TRACE(k.n);
    platform::Object* tile = Find(Tile(k.n));
    EXPECT_EQ(Text(std::string(v_offerdescription::kCellText) + "_" + std::to_string(k.n)), k.text);
    EXPECT_EQ(*tile->Prop("tag_discount_texts_name"), k.text);
    // Tiles are placed by their top edge, so the first is at 0 and the third at 2 * c. The series
    // page places its tiles by their middle instead.
    EXPECT_DOUBLE_EQ(tile->Y(), (k.n - 1) * c);
    EXPECT_EQ(tile->Depth(), k.n);
    EXPECT_DOUBLE_EQ(tile->Alpha(), k.dim);
    EXPECT_DOUBLE_EQ(tile->Tint().r, k.dim);
  }
  EXPECT_DOUBLE_EQ(Find(v_offerdescription::kList)->H(), 4 * c) << "one tile height per tile";

  // Only game 2's icons are asked for (icon 0 and "" ask for nothing); a loaded icon grows.
  p.te.Advance(0.2);
  auto icon = [&](int n) {
    return Scene().Get<platform::Sprite>(std::string(v_offerdescription::kCellIcon) + "_" +
                                         std::to_string(n));
  };
  EXPECT_EQ(icon(1)->RemoteUrl(), "");
  EXPECT_EQ(icon(4)->RemoteUrl(), "");
  ASSERT_EQ(icon(2)->RemoteUrl(), "http://img.test/2.png");
  EXPECT_EQ(icon(3)->RemoteUrl(), "http://img.test/2.png");
  // The picture's arrival is played by hand, under the address this sprite asked for. Tile 1 asked
  // for nothing and has to keep the scale of 1.
  icon(2)->RemoteImageArrived("http://img.test/2.png", std::make_shared<platform::Image>(
                                                           platform::Image{1, 1, {0, 0, 0, 255}}));
  EXPECT_DOUBLE_EQ(icon(2)->ScaleX(), v_offerdescription::kLoadedIconScale);
  EXPECT_DOUBLE_EQ(icon(1)->ScaleX(), 1);
}

// Goes through four offers of different length, then a switch that carries no offer. An offer
// replaces what was there, down to zero tiles; a switch without one leaves the last offer's header
// and tiles standing.
TEST_F(OfferPageTest, EachOpeningRebuildsAndAnOpeningWithoutOfferKeepsThePage) {
  StartAtList();
  Seed(1, 1, 0);
  Seed(2, 1, 0);
  Seed(3, 1, 0);
  OpenOffer(Value{{"name", "Big"}, {"gameIds", Value::array({1, 2, 3})}});
  ASSERT_EQ(TileCount(), 3);
  // The id is kept and not the pointer, because the object behind this name is replaced at the
  // next opening and the pointer would no longer be valid to compare.
  const platform::ObjectId firstTile = Find(Tile(1))->Id();

  OpenOffer(Value{{"name", "Small"}, {"gameIds", Value::array({"3"})}});
  EXPECT_EQ(TileCount(), 1) << "the first offer's tiles are gone";
  EXPECT_NE(Find(Tile(1))->Id(), firstTile) << "tiles are built anew";
  EXPECT_EQ(Text(std::string(v_offerdescription::kCellText) + "_1"), "Game 3\n");

  // Game 24 was never seeded, so no tile can be built. The empty notice has to appear and the
  // list's height has to fall to 0 instead of keeping the previous offer's.
  OpenOffer(Value{{"name", "None ready"}, {"gameIds", Value::array({"24"})}});
  EXPECT_EQ(TileCount(), 0);
  EXPECT_TRUE(Visible(v_offerdescription::kEmpty));
  EXPECT_EQ(Find(v_offerdescription::kList)->H(), 0);

  OpenOffer(Value{{"name", "Small"}, {"gameIds", Value::array({3})}});
  // Clears the trace so that the message found below must come from the next switch.
  trace.Clear();
  // Switches the scene directly, past the offers module, with parameters that lack the offer key.
  Root().SceneSwitch("v_offerdescription", false, Value{{"other", 1}});
  p.te.Tick(0);
  // The text is matched exactly as the page writes it, spelling included, so the two have to
  // change together.
  EXPECT_TRUE(trace.Contains("No parameters.offer recieved"));
  EXPECT_EQ(Text("txt_v_offerdescription_offer_header"), "Small");
  EXPECT_EQ(TileCount(), 1) << "what the last opening built stays";
}

TEST_F(OfferPageTest, TileAndMonthCardOpenTheGamePage) {
  StartAtList();
  Seed(1, 1, 0);
  Seed(2, 1, 0);
  OpenOffer(Value{{"name", "Sale"}, {"gameIds", Value::array({1, 2})}});
  ASSERT_TRUE(p.te.Tap(Tile(2)));
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gamedescription");
  EXPECT_EQ(LastSwitch()["parameters"]["game"]["id"], 2);

  // No game of the month: the card does nothing.
  OpenOffer(Value{{"name", "Sale"}, {"gameIds", Value::array({1, 2})}});
  // The card takes the tap, which the assertion confirms, but with no game flagged the scene has
  // to stay.
  ASSERT_TRUE(p.te.Tap(v_offerdescription::kMonth));
  EXPECT_EQ(Root().SceneGetCurrent(), "v_offerdescription");

  // The flag is set while the page is already open and the page is not opened again, so the card
  // has to pick up the change by the time it is pressed.
  Store().Update("zurireza/games", "id", 1, Value{{"is_game_of_month", true}});
  ASSERT_TRUE(p.te.Press(v_offerdescription::kMonth)) << "the card opens on the press";
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gamedescription");
  EXPECT_EQ(LastSwitch()["parameters"]["game"]["id"], 1);
  // Ends the press begun above, which is still held although the scene has already changed.
  p.te.Release(v_offerdescription::kMonth);
}

// ---- Series page --------------------------------------------------------------------------

class SeriesPageTest : public PagesTest {
 protected:
  // Names on the series page end in the game id, unlike the offer page's running numbers, so a
  // tile can be found again after another series was shown.
  static std::string Part(const char* part, int64_t id) {
    return std::string(part) + "_" + std::to_string(id);
  }
  static std::string Tile(int64_t id) { return Part(v_seriedescription::kPreview, id); }
  void StoreSeries(int64_t id, const Value& games) {
    Store().Insert("zurireza/series", Value{{"id", id}, {"ready", true}, {"games", games}});
  }
  // Reads the series back from the store and passes the whole record on, so StoreSeries has to run
  // before it.
  void OpenSeries(int64_t id) {
    Games().OpenSerieDescription(Store().Find("zurireza/series", "id", id));
    p.te.Tick(0);
  }
  // Sends a report as the installer would. The given fields are laid over the defaults, so a
  // caller could replace gameID or packetID too.
  void Report(int64_t id, const Value& fields) {
    Value payload{{"gameID", id}, {"packetID", "p1.pak"}};
    for (const auto& [k, v] : fields.items()) payload[k] = v;
    p.te.bus.Send(hub::m_gameslist::Event_GamesList_DownloadProcess, payload);
    p.te.Tick(0);
  }
  // The tiles attached under the list, top to bottom.
  std::vector<std::string> Shown() {
    // Walks the children of the list's cell, so detached tiles are left out. Find still returns
    // those, which is why tests use this to see what is on display.
    std::vector<std::string> out;
    for (platform::Object* tile : Find(v_seriedescription::kCell)->Children()) {
      out.push_back(tile->Name());
    }
    return out;
  }
  v_seriedescription& Page() { return *Global<v_seriedescription>("v_seriedescription"); }
  // Builds the expected label from the string table, so the tests check the percentage and do not
  // depend on the wording.
  std::string Loading(int percent) {
    return Str("str_common_downloading", {std::to_string(percent)});
  }
};

TEST_F(SeriesPageTest, TilesShowEachGamesDownloadState) {
  StartAtList();
  // 1 available, 2 downloading with one of three packets, 3 installed, 4 installed and being
  // updated, 99 not stored.
  Seed(1, 2, 0, Value{{"series_id", "Garden"}, {"icon", "http://img.test/1.png"}});
  // One installed packet out of three gives the share of 1/3 and the label of 33 percent expected
  // below.
  Seed(2, 3, 1, Value{{"series_id", "Garden"}});
  Seed(3, 1, 1, Value{{"series_id", "Garden"}, {"installed", true}});
  Seed(4, 2, 1, Value{{"installed", true}, {"icon", 0}});
  // Both queued games count as downloading, the paused one as well, so the tile's state depends on
  // being in the queue and not on the status.
  SetQueue(Value::array(
      {Value{{"id", 2}, {"status", "process"}}, Value{{"id", 4}, {"status", "paused"}}}));
  StoreSeries(1, Value::array({1, 2, 99, 3, 4}));
  OpenSeries(1);
  ASSERT_EQ(Root().SceneGetCurrent(), "v_seriedescription");
  ASSERT_EQ(Shown(), (std::vector<std::string>{Tile(1), Tile(2), Tile(3), Tile(4)}))
      << "a game the store lacks gets no tile";

  struct Case {
    int64_t id;
    int download, freeTry, play;
    int percent;
    double share;
    int line;
    const char* series;
  };
  const double ph = Page().TileHeight();
  int k = 0;
  // Game 4 is installed and queued, so it offers play and shows its download at 1 of 2 packets, 50
  // percent. Game 3 has its one packet installed but is not queued, so its progress stays at 0 and
  // not at 1.
  for (const Case& c :
       {Case{1, 0, 1, 0, 0, 0, 1, "Garden:"}, Case{2, 1, 0, 0, 33, 1.0 / 3, 1, "Garden:"},
        Case{3, 0, 0, 1, 0, 0, 1, "Garden:"}, Case{4, 1, 0, 1, 50, 0.5, 0, ""}}) {
    SCOPED_TRACE(c.id);
    platform::Object* tile = Find(Tile(c.id));
    // A tile's Y is its middle: the third one, with k = 2, stands at 2.5 tile heights.
    EXPECT_DOUBLE_EQ(tile->Y(), ph * k + ph / 2);
    ++k;
    EXPECT_EQ(*tile->Prop("param_download"), c.download);
    EXPECT_EQ(*tile->Prop("param_download_cancel"), c.download);
    EXPECT_EQ(*tile->Prop("param_free_try"), c.freeTry);
    EXPECT_EQ(*tile->Prop("param_play"), c.play);
    EXPECT_EQ(*tile->Prop("param_line_visible"), c.line) << "no line under the last tile";
    EXPECT_DOUBLE_EQ(tile->Prop("scale_progress")->get<double>(), c.share);
    EXPECT_EQ(*tile->Prop("tag_loading"), Loading(c.percent));
    // The label is the series id with a colon. Game 4 has no series id and must show an empty
    // text, not a lone colon.
    EXPECT_EQ(Text(Part("txt_v_seriedescription_preview_series", c.id)), c.series);
    EXPECT_EQ(Text(Part("txt_v_seriedescription_preview_name", c.id)),
              "Game " + std::to_string(c.id));
    EXPECT_EQ(Visible(Part("obj_v_seriedescription_preview_download", c.id)), c.download == 1);
    EXPECT_EQ(Visible(Part("obj_v_seriedescription_preview_try", c.id)), c.freeTry == 1);
    EXPECT_EQ(Visible(Part("obj_v_seriedescription_preview_play", c.id)), c.play == 1);
    EXPECT_EQ(Find(Part(v_seriedescription::kPreviewCancel, c.id))->TakesInput(), c.download == 1)
        << "the cancel control takes input only for a queued game";
  }
  EXPECT_DOUBLE_EQ(Find(v_seriedescription::kCell)->H(), 4 * ph);
  p.te.Advance(0.2);
  EXPECT_EQ(Scene().Get<platform::Sprite>(Part(v_seriedescription::kPreviewIcon, 1))->RemoteUrl(),
            "http://img.test/1.png");
  EXPECT_EQ(Scene().Get<platform::Sprite>(Part(v_seriedescription::kPreviewIcon, 4))->RemoteUrl(),
            "")
      << "an icon of 0 asks for nothing";
}

// The progress is the installed packets plus the current packet's share of bytes, divided by the
// number of packets, held at 1 and shown as a percentage rounded up. One of three packets
// therefore reads 34 after a report, while the page showed 33 on opening.
TEST_F(SeriesPageTest, ReportsRedrawTheProgressWithinOneAndOnlyForQueuedGamesOfTheSeries) {
  StartAtList();
  Seed(2, 3, 1, Value{{"series_id", "Garden"}});
  Seed(5, 1, 0);
  Seed(6, 0, 0);
  SetQueue(Value::array({Value{{"id", 2}, {"status", "process"}},
                         Value{{"id", 5}, {"status", "process"}},
                         Value{{"id", 6}, {"status", "process"}}}));
  // Game 5 is queued but left out of the series, and game 6 is in it but has no packets. The two
  // serve the reports that must change nothing.
  StoreSeries(1, Value::array({2, 6}));
  OpenSeries(1);
  auto progress = [&] { return Find(Tile(2))->Prop("scale_progress")->get<double>(); };
  auto loading = [&] { return Text(Part("txt_v_seriedescription_preview_loading", 2)); };
  ASSERT_EQ(loading(), Loading(33));

  struct Case {
    const char* name;
    int installed;  // packets of game 2 installed before the report
    Value report;
    int percent;
  };
  // Half the second packet gives (1 + 0.5) / 3 = 50 percent. On success the store already counts
  // the packet, so 2 / 3 gives 67, where adding its bytes again would give 100. The failed
  // packet's 900 bytes would have given 63. In the last case 3 installed packets plus 4096 / 1024
  // exceed 3 and are cut to 100. A total of 0 must not be divided by.
  const std::vector<Case> cases = {
      {"no bytes yet: the whole packets, rounded up", 1, Value{{"status", "progress"}}, 34},
      {"total 0", 1, Value{{"status", "progress"}, {"complete_bytes", 10}, {"total_bytes", 0}}, 34},
      {"half the second packet", 1,
       Value{{"status", "progress"}, {"complete_bytes", 512}, {"total_bytes", 1024}}, 50},
      {"success: the packet counted once", 2,
       Value{{"status", "success"}, {"complete_bytes", 1024}, {"total_bytes", 1024}}, 67},
      {"failed: its bytes not counted", 1,
       Value{{"status", "failed"}, {"complete_bytes", 900}, {"total_bytes", 1024}}, 34},
      {"more bytes than the packet: never past 1", 3,
       Value{{"status", "progress"}, {"complete_bytes", 4096}, {"total_bytes", 1024}}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value packets = Game(2)["packets"];
    // The packet flags are changed in a copy and written to the store before the report is sent,
    // because the installed count is not part of the report.
    for (int i = 0; i < 3; ++i) packets[i]["installed"] = i < c.installed;
    Store().Update("zurireza/games", "id", 2, Value{{"packets", packets}});
    Report(2, c.report);
    EXPECT_EQ(loading(), Loading(c.percent));
    EXPECT_LE(progress(), 1.0);
    EXPECT_EQ(*Find(Tile(2))->Prop("param_download"), 1);
  }

  // Reports that change nothing: a game outside the series, a game without packets, and the
  // last packet's report arriving after the game left the queue.
  Value packets = Game(2)["packets"];
  // The last case left the tile at 100 percent. Going back to one installed packet gives a known
  // label of 34 to compare the ignored reports with.
  for (int i = 0; i < 3; ++i) packets[i]["installed"] = i < 1;
  Store().Update("zurireza/games", "id", 2, Value{{"packets", packets}});
  Report(2, Value{{"status", "progress"}});
  const std::string before = loading();
  ASSERT_EQ(before, Loading(34));
  Report(5, Value{{"status", "progress"}, {"complete_bytes", 1}, {"total_bytes", 2}});
  Report(6, Value{{"status", "progress"}, {"complete_bytes", 1}, {"total_bytes", 2}});
  // With no packets there is nothing to divide by, so the label has to stay at 0 percent.
  EXPECT_EQ(*Find(Tile(6))->Prop("tag_loading"), Loading(0));
  for (int i = 0; i < 3; ++i) packets[i]["installed"] = true;
  Store().Update("zurireza/games", "id", 2, Value{{"installed", true}, {"packets", packets}});
  // The queue is emptied before the final report. The store now holds three installed packets, so
  // if the game still counted as queued the label would move from 34 to 100.
  SetQueue(Value::array());
  Report(2, Value{{"status", "success"}, {"complete_bytes", 1024}, {"total_bytes", 1024}});
  EXPECT_EQ(loading(), before);
}

TEST_F(SeriesPageTest, CancelControlCancelsTheDownloadAndTheListShowsTheTryLabel) {
  StartAtList();
  Seed(1, 2, 1, Value{{"series_id", "Garden"}});
  Seed(2, 1, 0, Value{{"series_id", "Garden"}});
  SetQueue(Value::array({Value{{"id", 1}, {"status", "process"}}}));
  StoreSeries(1, Value::array({1, 2}));
  OpenSeries(1);
  ASSERT_EQ(*Find(Tile(1))->Prop("param_download"), 1);

  // The cancel control lies on a tile that opens the game page when tapped, so this tap has to
  // stop at the control. The checks below read the same tile without opening the page again, so
  // the cancel itself must redraw it.
  ASSERT_TRUE(p.te.Tap(Part(v_seriedescription::kPreviewCancel, 1)));
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(bus.Payloads(hub::m_gameslist::Event_GamesList_DownloadCancel).back(),
            (Value{{"gameID", 1}}));
  EXPECT_EQ(Root().SceneGetCurrent(), "v_seriedescription") << "the tap was the cancel's only";
  EXPECT_EQ(*Find(Tile(1))->Prop("param_download"), 0);
  EXPECT_EQ(*Find(Tile(1))->Prop("param_free_try"), 1);
  EXPECT_TRUE(Visible(Part("obj_v_seriedescription_preview_try", 1)));
  EXPECT_FALSE(Find(Part(v_seriedescription::kPreviewCancel, 1))->TakesInput());
}

TEST_F(SeriesPageTest, TileAndMonthBlockOpenTheGamePage) {
  StartAtList();
  Seed(1, 1, 0, Value{{"series_id", "Garden"}});
  Seed(2, 1, 0, Value{{"series_id", "Garden"}});
  StoreSeries(1, Value::array({1, 2}));
  OpenSeries(1);
  ASSERT_TRUE(p.te.Tap(Tile(2)));
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gamedescription");
  EXPECT_EQ(LastSwitch()["parameters"]["game"]["id"], 2);
  // The switch carries the game's record and not just its id, so the name can be read from the
  // parameters.
  EXPECT_EQ(LastSwitch()["parameters"]["game"]["name"], "Game 2");

  OpenSeries(1);
  ASSERT_TRUE(p.te.Tap(v_seriedescription::kThisMonth));
  EXPECT_EQ(Root().SceneGetCurrent(), "v_seriedescription") << "no game of the month";
  // Flagged while the page is open, as on the offer page; the block has to find the game without a
  // new opening.
  Store().Update("zurireza/games", "id", 1, Value{{"is_game_of_month", true}});
  ASSERT_TRUE(p.te.Tap(v_seriedescription::kThisMonth));
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gamedescription");
  EXPECT_EQ(LastSwitch()["parameters"]["game"]["id"], 1);
}

TEST_F(SeriesPageTest, TilesLiveByGameIdAndAReopeningShowsTheLastSeriesAtTheTop) {
  StartAtList();
  for (int64_t id = 1; id <= 12; ++id) Seed(id, 1, 0);
  StoreSeries(1, Value::array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  StoreSeries(2, Value::array({11, 12}));
  OpenSeries(1);
  // Kept to show at the end that the tile is reused. The offer page's test expects the opposite, a
  // new id after each opening.
  const platform::ObjectId first = Find(Tile(1))->Id();
  auto* list = Scene().Get<platform::ScrollContainer>(v_seriedescription::kList);
  ASSERT_GT(list->ContentLength(), list->ViewportLength());
  // Scrolls to the end first; otherwise a position of 0 after the next opening would prove
  // nothing.
  list->SetPosition01(1);

  OpenSeries(2);
  EXPECT_EQ(Shown(), (std::vector<std::string>{Tile(11), Tile(12)}));
  EXPECT_TRUE(Find(Tile(1))->IsInStorage()) << "the first series' tiles wait detached";
  EXPECT_EQ(list->Position(), 0);

  // A download completing for a game of another series rebuilds the list, without change.
  p.te.bus.Send(hub::m_gameslist::Event_GamesList_DownloadComplete, Value{{"gameID", 3}});
  EXPECT_EQ(Shown(), (std::vector<std::string>{Tile(11), Tile(12)}));

  // A switch back without parameters shows the same series again, at the top.
  Root().SceneSwitch("v_settings");
  // The position is moved while another scene is open, so the 0 found below has to come from the
  // reopening.
  list->SetPosition01(1);
  Root().SceneSwitch("v_seriedescription");
  p.te.Tick(0);
  EXPECT_EQ(Shown(), (std::vector<std::string>{Tile(11), Tile(12)}));
  EXPECT_EQ(list->Position(), 0);

  OpenSeries(1);
  EXPECT_EQ(Shown().size(), 10u);
  EXPECT_EQ(Find(Tile(1))->Id(), first) << "the same tile attached again";
}

TEST_F(SeriesPageTest, DraggingTheListIsNoTap) {
  StartAtList();
  for (int64_t id = 1; id <= 10; ++id) Seed(id, 1, 0);
  StoreSeries(1, Value::array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  OpenSeries(1);
  // The start point is on a tile that would open its game page if this counted as a tap. Ten tiles
  // are longer than the viewport, so the list has room to scroll.
  const platform::Point from = p.te.TapPoint(Tile(2));
  p.te.Press(from);
  p.te.Move({from.x, from.y - 60});
  p.te.Move({from.x, from.y - 120});
  // The list's cell stops taking input during the drag, so the release cannot reach a tile. It has
  // to take input again afterwards, or the tiles would stay dead after the first scroll.
  EXPECT_FALSE(Find(v_seriedescription::kCell)->TakesInput());
  p.te.Release({from.x, from.y - 120});
  p.te.Tick(0);
  EXPECT_TRUE(Find(v_seriedescription::kCell)->TakesInput());
  EXPECT_EQ(Root().SceneGetCurrent(), "v_seriedescription");
}

// ---- Both pages on the notched phone ------------------------------------------------------

class NotchedPagesTest : public PagesTest {
 protected:
  // Set in the constructor for the same reason as the screen facts above: the model has to be
  // known before StartAtList.
  NotchedPagesTest() { p.facts.deviceModel = "iPhone X"; }
};

// The test opens none of the three pages itself, so the shift has to be there without an opening.
// The promotion page is checked as the one that must stay at 0.
TEST_F(NotchedPagesTest, OfferAndSeriesPagesSitFiftyUnitsLower) {
  StartAtList();
  EXPECT_EQ(Find("v_offerdescription")->Y(), 50);
  EXPECT_EQ(Find("v_seriedescription")->Y(), 50);
  EXPECT_EQ(Find("v_offers")->Y(), 0);
}

}  // namespace
}  // namespace screentest
