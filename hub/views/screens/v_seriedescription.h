// v_seriedescription: the series page. Trace tag "[SERIESDESC]".
//
// One series' games as a vertical list of tiles, each with its download state: a try label
// for a game that can be downloaded, a progress bar with its percentage and a cancel control
// while the game has an entry in the install queue, a play label once it is installed (an
// update being downloaded shows both). A tile opens the game's page, its cancel control cancels
// the download; the month block above the list opens the game of the month. It is reached only
// through OpenSerieDescription of the games-list model, with {serie}; an opening without
// parameters shows the series of the last opening again.
//
// Geometry: the page group "anm_v_seriedescription" stands at (screen width / 2, header height)
// scaled by s and holds the month block (a band 350 units high across the screen) and the
// marker "obj_v_seriedescription_pos" where the list begins. The list's scroll container is
// attached under the root at the marker's y and ends at the footer's top edge; it holds the one
// object "obj_v_seriedescription_cell" at x = screen width / 2, whose height (one tile height
// ph = 256 s per tile) is the scrolled length, and tile k stands at y = ph x (k - 1) + ph / 2.
//
// Tiles are clones "anm_v_seriedescription_preview_<id>" that live for the run: a rebuild
// detaches every tile and attaches again those of the series, so only a game seen for the
// first time costs a clone. A tile keeps its state as properties (`tag_*`, `param_*`,
// `scale_progress`), each drawn by one of its objects. A game the games store does not hold
// (a series record naming an unknown id) gets no tile.
//
// Progress reports redraw the tile of a game of the series that has an entry in the install
// queue: the installed packets' share plus, while the packet runs (status neither "success"
// nor "failed"), its share of bytes, kept within 0 to 1.
#pragma once

#include <cstdint>
#include <string>

#include "hub/views/view_base.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace hub {

class m_gameseries;
class m_gameslist;
class m_interface;
class m_net;

class v_seriedescription : public screen_base {
 public:
  using Value = platform::Value;

  static constexpr const char* kName = "v_seriedescription";
  static constexpr const char* kTag = "[SERIESDESC]";
  static constexpr const char* kPage = "anm_v_seriedescription";
  static constexpr const char* kThisMonth = "obj_v_seriedescription_this_month";
  static constexpr const char* kPos = "obj_v_seriedescription_pos";
  static constexpr const char* kList = "scc_v_seriedescription_list";
  static constexpr const char* kCell = "obj_v_seriedescription_cell";
  static constexpr const char* kPreview = "anm_v_seriedescription_preview";
  static constexpr const char* kPreviewIcon = "spr_v_seriedescription_preview_icon";
  static constexpr const char* kPreviewCancel = "obj_v_seriedescription_preview_cancel";
  static constexpr const char* kPreviewFill = "spr_v_seriedescription_preview_progress_fill";
  // Design units.
  static constexpr double kBandHeight = 350;
  static constexpr double kTileHeight = 256;
  static constexpr double kFillWidth = 700;
  static constexpr double kFillHeight = 28;
  static constexpr double kLoadedIconScale = 1.5;

  // Loading the module loads its layout; its root object "v_seriedescription" waits in storage.
  explicit v_seriedescription(HubEnv& env);
  void Init(m_gameseries& gameSeries, m_gameslist& gamesList, m_interface& interface, m_net& net);
  void PreOpen(const Value& parameters) override;
  void Close(const Value& parameters) override;

  void GamesList_UpdateHandler();
  void MakeGamesList(const Value& games);
  void ClearGamesList();
  void SeriesDesc_DownloadHandler(const std::string& name, const Value& payload);
  // A tile's tap, or the month block's with the marker "this_month": the game page (nothing
  // for a game without an `id`).
  void OpenGameDescription(const Value& game);
  void CancelDownload(int64_t id);

  // The series shown (the last one an opening carried).
  const Value& CurrentSerie() const { return serie_; }
  double TileHeight() const { return ph_; }
  double ListHeight() const { return listHeight_; }
  // The progress of a report for a game record, 0 to 1 (see above).
  static double ReportProgress(const Value& game, const Value& report);

 private:
  m_gameseries* gameSeries_ = nullptr;
  m_gameslist* gamesList_ = nullptr;
  m_interface* interface_ = nullptr;
  double s_ = 1, ph_ = 0, w_ = 0, h_ = 0, listHeight_ = 0;
  Value serie_;
};

}  // namespace hub
