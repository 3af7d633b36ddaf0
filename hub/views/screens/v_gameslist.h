// v_gameslist: the games list, the hub's home screen. Trace tag "[GAMESLIST]".
//
// At the top the banner carousel (v_gameslist_banners.cpp): one banner cell per banner game,
// a copy of the last in front and of the first at the end so that it wraps (cells whose banner
// is more than kBannersNear from the one in view are bare stand-ins of a cell's width, made as
// the carousel comes near), a row of dots, an
// auto-advance every 5 s, swipes, and a play button that installs, launches or opens the game
// page by the game's state. Below it a vertical list of category rows ("new", "recommended",
// "sales", "continue", "popular", then one row per series), each a horizontal strip of tiles.
// A tile shows the game's name, its series line, its remote icon and a badge that follows the
// installer (installed, paused, downloading with a 24-step progress).
//
// Rows, tiles, banner cells and dots are clones of templates that outlive the visits: a rebuild
// reuses the clones it made and makes only the missing ones. Rows and tiles past the end of a
// shrunk list are hidden, surplus banner cells are deleted (so the carousel counts only the
// banners shown), and the dots follow the banner count.
//
// A rebuild on a new catalogue starts in the tick after the message (on tables the model has not
// made yet, as when the list opens in the middle of a sync, once the model made them a step a
// tick, the list showing what it showed meanwhile) and is spread over ticks:
// each tick does a few milliseconds of it (kBuildBudget, and
// never less than kBuildMinSteps steps), in this order: the rows, the tiles in view of every row
// (the rows in view first), the banner cells and dots, then the remaining tiles. Every tile and
// banner cell remembers the record and download state it shows and is left alone while they
// are unchanged, so a rebuild over the same table only compares. A newer table restarts the
// build; closing the screen ends it; scrolling to a row places all rows first.
//
// Geometry for this engine's scroll containers: the rows list stacks its rows one cell of
// (660 + 300) x s each, its viewport ends at the footer's top edge; the banner strip stacks its
// cells one screen width each, and cell k (from 1) is in view at the position (k - 1) / (N - 1).
//
// While open the screen owns the back key: the first press shows a popup, the second quits.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hub/models/m_gameslist.h"
#include "hub/views/view_base.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace platform {
class Clock;
class Object;
class Scene;
class ScrollContainer;
}  // namespace platform

namespace hub {

class m_interface;
class m_net;

class v_gameslist : public screen_base {
 public:
  using Value = platform::Value;

  static constexpr const char* kName = "v_gameslist";
  static constexpr const char* kTag = "[GAMESLIST]";

  // Design sizes.
  static constexpr double banner_height = 864;
  static constexpr double icon_width = 432;
  static constexpr double icon_height = 660;
  static constexpr double icon_gap = 20;
  static constexpr double row_height = 660 + 300;
  static constexpr double width_button = 600;
  static constexpr double height_button = 172;
  static constexpr int kDownloadFrames = 24;
  static constexpr double kSwipeDistance = 100;  // times s
  static constexpr double kBannerPause = 5;
  static constexpr double kSwipeWindow = 0.2;
  static constexpr double kAutoSlide = 0.5;
  static constexpr double kSwipeSlide = 0.3;
  static constexpr double kDotSpacing = 30;
  // Banner cells are made for the banners this many either side of the one in view; the
  // others wait as stand-ins until the carousel comes near.
  static constexpr int kBannersNear = 4;

  // The row order; "series" stands for one row per series.
  static const std::vector<std::string>& subsequence();
  static const std::vector<std::string>& FixedRows();

  // Objects.
  static constexpr const char* kLayout = "layout_v_gameslist";
  static constexpr const char* kBack = "spr_v_gameslist_back";
  static constexpr const char* kListHolder = "obj_v_gameslist_list";
  static constexpr const char* kList = "scc_v_gameslist_list";
  static constexpr const char* kRow = "obj_v_gameslist_category";
  static constexpr const char* kTile = "obj_v_gameslist_game_icon";
  static constexpr const char* kBannerArea = "obj_v_gameslist";
  static constexpr const char* kBannerList = "scc_v_gameslist_bannerlist";
  static constexpr const char* kBanner = "obj_v_gameslist_banner";
  static constexpr const char* kBannerShadow = "spr_v_gameslist_banner_shadow";
  static constexpr const char* kDots = "obj_v_gameslist_banner_dots";
  static constexpr const char* kDot = "obj_v_gameslist_banner_dot_";
  static constexpr const char* kDotActive = "spr_v_gameslist_banner_dot_active";
  static constexpr const char* kDotPassive = "spr_v_gameslist_banner_dot_passive";
  static constexpr const char* kCarouselTimer = "tmr_gameslist_carousel";
  static constexpr const char* kSwipeTimer = "tmr_gameslist_banners_swipe";
  static constexpr const char* kScrollTimer = "tmr_gameslist_scroll_category";
  static constexpr const char* kBuildTimer = "tmr_gameslist_build";

  // The share of a tick a rebuild may take, seconds, and the steps (a row, a tile, a banner
  // cell, a dot) it takes in any tick whatever the clock says.
  static constexpr double kBuildBudget = 0.004;
  static constexpr int kBuildMinSteps = 16;

  explicit v_gameslist(HubEnv& env);
  ~v_gameslist() override;
  void Init(m_gameslist& gamesList, m_interface& interface, m_net& net);
  void PreOpen(const Value& parameters) override;
  void Open(const Value& parameters) override;
  void Close(const Value& parameters) override;

  // Scrolls the list to the row "obj_v_gameslist_category_" + name ("sales" when empty) and
  // unlocks input at the end of the slide.
  void Scroll2Categories(const std::string& name = "sales");
  // A tile's (buttonType "icon") or a banner's ("banner") tap: analytics, then the game page.
  void GameClicked(const Value& game, const std::string& buttonType);

  // ---- Carousel ----------------------------------------------------------------------------
  void CreateBannersList();
  void UpdateBannersButtons(int64_t gameId);
  void OpenGamePlay(const Value& game, const std::string& playSource);
  void BannersStartDrag();
  void BannersEndDrag();
  void BannerScrolling();
  // The cell in view, from 1; 0 without cells.
  int GetCurrentBanner() const;
  void SetCurrentBannerDot();
  void CreateBannersDots(int count);
  // Banner cells in the strip (banners + 2, or 0 without banners).
  int BannerCellCount() const;

  // ---- For tests and the bench -------------------------------------------------------------
  // The row keys of the last build, top to bottom.
  const std::vector<std::string>& RowKeys() const { return rowKeys_; }
  // True while a rebuild is under way (the list does not show the newest table yet).
  bool Building() const;
  // The clock that times a rebuild's share of a tick (the monotonic clock by default).
  void SetBuildClock(const platform::Clock& clock);
  // The tiles that show the download animation: {game id, tile suffix}.
  const std::vector<std::pair<int64_t, std::string>>& NeedUpdate() const { return needUpdate_; }
  bool SignInPending() const { return refresh_token_expired_; }
  // The frame of the download animation for a game record: installed share of its packets.
  static int DownloadFrame(const Value& game);
  // The row key of a series: its name in lower case without spaces, after "series_".
  static std::string SeriesRowKey(const std::string& series);

 private:
  platform::Scene& S() const;

  void Layout();
  // Starts a rebuild on the newest table and does the first tick's share of it.
  void Rebuild();
  // Makes room in the scene for the rows and tiles the rebuild under way will clone.
  void ReserveClones();
  // One tick's share of the rebuild under way, counted from `started` (now when not given);
  // the rest waits for the next tick.
  void RunBuild(std::optional<double> started = std::nullopt);
  // Places every row of the newest table now and has the tiles of row `key` built next.
  void PlaceRowsFor(const std::string& key);
  // One step of the rebuild; false when it is done.
  bool BuildStep();
  void MakeRow(size_t planned);
  void PlaceRows();
  void BuildTile(size_t planned, size_t index);
  void FinishRow(size_t planned);
  // Turns the spinners of the loading tiles in or next to the view and stops the others.
  void ShowSpinners();
  // A tile's picture is shown: its spinner stops and goes.
  void PictureShown(const std::string& key, size_t index, uint64_t spinnerId);
  bool BannerStep();
  // The tap on the tile whose tap target was pressed.
  void TileTapped();
  void TileTapped(const std::string& key, size_t index);
  void Refresh(const platform::Payload& payload);
  void Progress(const platform::Payload& payload);
  void BackPressed();
  // The rows of the categories table in list order, with `recommended` as the recommended row.
  void ForEachRow(
      const m_gameslist::GamesTable& categories, const m_gameslist::Records& recommended,
      const std::function<void(const std::string& key, const std::string& title, bool series,
                               const m_gameslist::Records& games)>& fn) const;

  // Carousel helpers.
  platform::ScrollContainer* BannerStrip() const;
  double CellPosition(int cell) const;
  // Sets cell k (from 1) up for `game`; false when it shows that game already.
  bool SetUpBannerCell(int k, const std::shared_ptr<const Value>& game);
  // Cell k of `cells` in a carousel showing cell `inView`: true when its banner is within
  // kBannersNear of the one in view, either way round.
  static bool BannerCellNear(int k, int inView, int cells);
  // Sets cell k up for `game` when it is near cell `inView`, else leaves a stand-in for it (a
  // cell made already is set up as it is).
  void PlaceBannerCell(int k, const std::shared_ptr<const Value>& game, int inView);
  // Makes the cells near the one in view that are stand-ins.
  void MakeBannerCellsNear();
  // Makes, places or removes one dot on the way to `count` dots (of a row wider than the
  // screen, those on it); false when they are done.
  bool DotStep(int count);
  // The first and last of `count` dots on the screen (one spacing either side included).
  std::pair<int, int> DotsOnScreen(int count) const;
  void SlideBannersTo(int next, double seconds, bool afterSwipe);
  void ShowPopup(const std::string& text, const std::vector<std::string>& params);

  m_gameslist* gamesList_ = nullptr;
  m_interface* interface_ = nullptr;
  m_net* net_ = nullptr;
  double w_ = 0, h_ = 0, s_ = 1, b_ = 1;

  bool refresh_token_expired_ = false;
  // True while the pointer drags one of the screen's scroll containers.
  bool scrolling_ = false;
  int backPressCount_ = 0;
  std::vector<std::pair<int64_t, std::string>> needUpdate_;
  std::vector<std::string> rowKeys_;

  // What the rows, tiles and banner cells show, and the rebuild under way.
  struct Shown;
  std::unique_ptr<Shown> shown_;
  int dotCount_ = 0;
  std::optional<double> timerRemainingTime_;
  int lastBannerBeforeDrag_ = 0;
  bool is_time_end_ = false;
  double startCursorX_ = 0;
};

}  // namespace hub
