// What the games list shows and the rebuild under way, shared by the list's and the
// carousel's sources.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "hub/models/m_gameslist.h"
#include "hub/views/screens/v_gameslist.h"
#include "platform/clock.h"
#include "platform/scene.h"
#include "platform/value.h"

namespace hub {

namespace gameslist_shown {

using platform::Object;
using platform::Value;

// The parts of one tile the list sets. Every tile is a clone of the template, so a part is the
// descendant named as the template's part plus the tile's suffix; one walk over the tile finds
// them all without building a name or looking one up.
struct TileParts {
  Object* tap = nullptr;
  Object* title = nullptr;
  Object* series = nullptr;
  Object* picture = nullptr;
  Object* spinner = nullptr;
  Object* status = nullptr;
  Object* statusBack = nullptr;
  Object* ready = nullptr;
  Object* pause = nullptr;
  Object* download = nullptr;
  Object* fill = nullptr;
};

// Where each of a tile's parts stands in the template tile, in the order of TileParts: the
// child indexes from the tile down (empty for a part the template lacks). Every clone has the
// template's shape, so a tile's parts are found by following these.
using PartPaths = std::array<std::vector<size_t>, 11>;

// What a tile's badge shows besides its record: not queued, downloading or paused, and
// whether the game waits for an update.
struct BadgeState {
  enum Queue { kNone, kDownloading, kPaused } queue = kNone;
  bool update = false;
  bool operator==(const BadgeState&) const = default;
};

// What a tile shows of its game: which game (its taps and progress go by the id), its two
// lines, its icon, whether it is installed, and the progress frame while it shows a download
// (-1 otherwise). A record that differs in nothing of this (its packets' hashes, its size, its
// description, ...) leaves the tile as it is.
struct TileLook {
  int64_t id = 0;
  std::string title;
  std::string series;
  std::string icon;
  bool installed = false;
  int frame = -1;
  bool operator==(const TileLook&) const = default;
};

// What a banner cell shows of its game: which game (its play button follows that game's
// installs), its picture, its text and whether the label reads "continue".
struct BannerLook {
  int64_t id = 0;
  std::string picture;
  std::string text;
  bool played = false;
  bool installed = false;
  bool operator==(const BannerLook&) const = default;
};

}  // namespace gameslist_shown

// What the screen shows, so that a rebuild touches only what changed, and the rebuild under
// way. Records are the model's shared copies (the tiles hold them, never copies of them).
struct v_gameslist::Shown {
  using TileParts = gameslist_shown::TileParts;
  using BadgeState = gameslist_shown::BadgeState;

  struct Tile {
    platform::Object* object = nullptr;
    platform::ObjectId id = 0;
    TileParts parts;
    std::string suffix;
    // The record the tile shows; null while it is hidden.
    std::shared_ptr<const Value> record;
    gameslist_shown::TileLook look;
    BadgeState badge;
    bool downloading = false;
    // While the picture loads: when it began (scene time). The spinner turns only while the
    // tile is in or next to the view, always at the angle it would have had turning since then.
    std::optional<double> loadingSince;
  };
  struct Row {
    platform::Object* object = nullptr;
    platform::ObjectId id = 0;
    platform::ScrollContainer* strip = nullptr;
    std::string title;
    std::vector<Tile> tiles;
    // The strip's content length while its tiles stay as they are (below 0: to be measured).
    double content = -1;
  };
  using Records = m_gameslist::Records;
  struct PlannedRow {
    std::string key;
    std::string title;
    bool series = false;
    const Records* games = nullptr;
    // The table or list `games` lies in.
    std::shared_ptr<const void> owner;
  };
  struct Build {
    enum class Phase { kRows, kTilesInView, kBanners, kTiles } phase = Phase::kRows;
    // The model's shared categories table and recommended row (shown in place of the table's).
    std::shared_ptr<const m_gameslist::GamesTable> table;
    std::shared_ptr<const Records> recommended;
    Value queue;
    std::vector<int64_t> updates;
    std::shared_ptr<const Records> banners;
    std::vector<PlannedRow> rows;
    // Rows in the order their tiles are built: those in view first.
    std::vector<size_t> order;
    size_t cursor = 0;  // the row (or banner cell) being worked on
    size_t tile = 0;    // the tile of that row
    size_t inView = 0;  // tiles of a row built in the first pass
    int bannerCells = 0;
    bool bannerCountChanged = false;
    // The cell the carousel will show when the banner steps are done.
    int bannerInView = 0;
  };

  std::unordered_map<std::string, Row> rows;
  struct BannerCell {
    std::shared_ptr<const Value> record;
    gameslist_shown::BannerLook look;
    // False for a bare stand-in of the cell's width: the cell is made when the carousel comes
    // near (its banner within kBannersNear of the one in view, either way round).
    bool made = false;
  };
  // What banner cell k shows, at k - 1.
  std::vector<BannerCell> bannerCells;
  // The count the dots are being made for (-1 before the first), and how many of the dots
  // stand in their places for it.
  int dotTarget = -1;
  int dotsPlaced = 0;
  // The lowest dot made (a row wider than the screen has only the dots on it made).
  int dotFirst = 1;
  // The dot shown active (0: none).
  int activeDot = 0;
  std::optional<Build> build;
  // What the last finished rebuild was made from (the model's shared tables, the queue and the
  // games waiting for an update): a rebuild from the same would change nothing.
  struct Source {
    std::shared_ptr<const m_gameslist::GamesTable> table;
    std::shared_ptr<const Records> recommended;
    Value queue;
    std::vector<int64_t> updates;
  };
  std::optional<Source> source;
  // A rebuild waits for the next tick.
  bool rebuildDue = false;
  // The spinners turning now (those of loading tiles in or next to the view), and whether a
  // tile's loading or the rows changed since they were chosen.
  std::vector<platform::ObjectId> turning;
  bool spinnersDue = false;
  // The tiles the turning spinners were chosen from: per row, the range of tile indexes.
  struct SpinnerSpan {
    Row* row = nullptr;
    size_t first = 0;
    size_t end = 0;
    bool operator==(const SpinnerSpan&) const = default;
  };
  std::vector<SpinnerSpan> spinnerView, spinnerScratch;
  // The rows in the list by their objects, and the list.
  std::unordered_map<const platform::Object*, Row*> rowOf;
  platform::ObjectId listId = 0;
  // The list's content length while its rows stay as they are (below 0: to be measured).
  double listContent = -1;
  std::optional<gameslist_shown::PartPaths> tilePaths;
  platform::MonotonicClock ownClock;
  const platform::Clock* clock = &ownClock;
};

}  // namespace hub
