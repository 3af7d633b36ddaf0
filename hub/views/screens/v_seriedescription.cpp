/*
 * Shows the games of one series as tiles and keeps their download state in step with the
 * games-list model. Init places the fixed parts once; PreOpen remembers the series, subscribes to
 * the download events and builds the list. A cancelled or completed download rebuilds the whole
 * list, while a progress report redraws just the tile it concerns. Both paths find a tile's
 * objects by base name plus "_<id>", so that naming is what ties them together. Taps and cancels
 * are handed back to the games-list model.
 */
#include "hub/views/screens/v_seriedescription.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "hub/models/m_gameseries.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/vazevev/vazevev.h"
#include "hub/views/screens/catalogue_views.h"
#include "hub/views/v_vazevev.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/strings.h"
#include "platform/value.h"

namespace hub {

namespace {

using catalogue_views::IdOf;
using catalogue_views::TextOf;
using platform::Object;
using platform::Value;

// The accessors are listed in the order of Init's parameters and must change together with them.
const ModuleRegistration registration{ScreenModule<v_seriedescription>(
    60, &v_seriedescription::Init, &m_vazevev::GameSeries, &m_vazevev::GamesList,
    &m_vazevev::Interface, &m_vazevev::Net)};

// Passed in place of a game record by the month block, whose handler is set at Init; the game
// itself is looked up at the tap, so it is current then.
constexpr const char* kThisMonthMarker = "this_month";

// What draws each of a tile's properties (a clone's names carry the tile's suffix); "" keeps
// the property only.
struct TileProp {
  const char* prop;
  const char* drawnBy;
};
// The names must match the keys MakeGamesList writes. A property missing from this table is still
// stored on the tile but gets no drawing object.
constexpr TileProp kTileProps[] = {
    {"tag_game_series", "txt_v_seriedescription_preview_series"},
    {"tag_series_name", "txt_v_seriedescription_preview_name"},
    {"tag_game_name", ""},
    {"param_is_game", ""},
    {"param_download", "obj_v_seriedescription_preview_download"},
    {"param_download_cancel", "obj_v_seriedescription_preview_cancel"},
    {"tag_loading", "txt_v_seriedescription_preview_loading"},
    {"param_free_try", "obj_v_seriedescription_preview_try"},
    {"tag_free_try", "txt_v_seriedescription_preview_try"},
    {"param_play", "obj_v_seriedescription_preview_play"},
    {"tag_game_play", "txt_v_seriedescription_preview_play"},
    {"param_line_visible", "spr_v_seriedescription_preview_line"},
};

// Turns a property into the name of the clone's object: "param_play" with suffix "_42" gives
// "obj_v_seriedescription_preview_play_42". An unknown property and one that is only kept both
// give an empty name.
std::string DrawnBy(const std::string& prop, const std::string& suffix) {
  for (const TileProp& p : kTileProps) {
    if (prop == p.prop) return *p.drawnBy ? p.drawnBy + suffix : std::string();
  }
  return {};
}

// The packets of a record and how many of them are installed.
std::pair<size_t, size_t> PacketCounts(const Value& game) {
  const Value* packets = platform::ReadArray(game, "packets");
  // A record without a packets array counts as 0 of 0, so callers must check the total before
  // dividing by it.
  if (!packets) return {0, 0};
  size_t installed = 0;
  for (const Value& packet : *packets) {
    // Only an explicit true counts; a packet without the flag is taken as not installed.
    if (platform::ReadBool(packet, "installed") == true) ++installed;
  }
  return {packets->size(), installed};
}

// A game the store holds: a record with more than the `id` the series lists.
bool IsStoredGame(const Value& game) {
  // size() counts the record's fields, so {id: 7} has size 1 and is refused.
  return IdOf(game) > 0 && game.size() > 1;
}

}  // namespace

v_seriedescription::v_seriedescription(HubEnv& env) : screen_base(env, kName, kTag) {
  s_ = env_.toolkit.GetScaleFactor();
  // Screen pixels, because the list is not under the scaled page group: with s = 0.5 a tile is 128
  // high.
  ph_ = kTileHeight * s_;
}

void v_seriedescription::Init(m_gameseries& gameSeries, m_gameslist& gamesList,
                              m_interface& interface, m_net&) {
  gameSeries_ = &gameSeries;
  gamesList_ = &gamesList;
  interface_ = &interface;
  platform::Scene& scene = env_.platform.scene;
  const platform::Size app = env_.toolkit.GetAppSize();
  w_ = app.w;
  h_ = app.h;
  const double hh = interface_->GetHeaderHeight();
  const double fh = interface_->GetFooterHeight();
  // Objects inside the page are scaled by s_, so covering the screen takes h_ / s_ page units: 768
  // pixels at s = 0.5 need 1536 units. For s above 1 the quotient would be smaller than the pixel
  // size, and the larger value is kept.
  const double sh = std::max(h_ / s_, h_);
  const double sw = std::max(w_ / s_, w_);

  ButtonInit(kThisMonth, [this] { OpenGameDescription(kThisMonthMarker); });
  Object* root = Bind(kName, platform::Kind::kPlain);
  // Adds to the y the root already has, so running Init twice would apply the offset twice.
  if (root) root->SetY(root->Y() + env_.toolkit.GetIPhoneOffset().second);
  // The scale is set on the template before any clone is made; MakeGamesList sets none on a tile.
  if (Object* preview = Bind(kPreview, platform::Kind::kPlain)) preview->SetScale(s_);
  if (Object* month = Bind(kThisMonth, platform::Kind::kPlain)) {
    month->SetInputRect({-sw / 2, 0, sw, kBandHeight});
  }
  if (auto* back = Bind<platform::Sprite>("spr_v_seriedescription_back")) {
    back->SetPosition(w_ / 2, h_ / 2);
    back->SetScale(w_ / 32 + 1, h_ / 32 + 1);
  }
  Object* page = Bind(kPage, platform::Kind::kPlain);
  if (page) {
    page->SetProp("function", "iphone");
    page->SetPosition(w_ / 2, hh);
    page->SetScale(s_);
    catalogue_views::SetShownProp(scene, *page, "tag_blue_title_text",
                                  env_.platform.strings.Get("str_this_month_title"),
                                  "txt_v_seriedescription_this_month_title");
    catalogue_views::SetShownProp(scene, *page, "tag_blue_title_desc_text",
                                  env_.platform.strings.Get("str_this_month_desc"),
                                  "txt_v_seriedescription_this_month_desc");
  }
  if (auto* bg = Bind<platform::Sprite>("spr_v_seriedescription_bg")) {
    bg->SetPosition(0, sh / 2);
    bg->SetScale(sw / 64 + 1, sh / 64 + 1);
  }
  if (auto* band = Bind<platform::Grid>("grd_v_seriedescription_bluetitletext")) {
    const double xs[4] = {-(sw + 2), -sw, sw, sw + 2};
    const double ys[4] = {0, 1, kBandHeight - 1, kBandHeight};
    // The 16 vertices run row by row, four to a row: vertex 6 takes xs[2] and ys[1], that is (sw,
    // 1). The outer columns lie 2 units beyond the sides and the outer rows are 1 unit high.
    for (int i = 0; i < 16; ++i) band->SetVertex(i, xs[i % 4], ys[i / 4]);
  }

  Object* pos = Bind(kPos, platform::Kind::kPlain);
  const double rootY = root ? root->Y() : 0;
  // The marker's y is in page units and has to be scaled before it is added to the screen
  // positions. With the root at 0, the page at 100, the marker at 400 and s = 0.5, the list begins
  // at 300.
  const double y = rootY + (page ? page->Y() + (pos ? pos->Y() : 0) * page->ScaleY() : 0);
  // Continuing with a screen 1024 high and a footer of 100, 624 remain for the list. The lower
  // bound keeps a short screen from giving a negative size.
  listHeight_ = std::max(0.0, h_ - y - fh);
  auto* list = Bind<platform::ScrollContainer>(kList);
  Object* cell = Bind(kCell, platform::Kind::kPlain);
  if (list && root) {
    scene.Attach(*list, *root);
    // The list hangs under the root, so the root's own y is taken off again.
    list->SetPosition(0, y - rootY);
    list->SetSize(w_, listHeight_);
    list->SetInputRect({0, 0, w_, listHeight_});
    list->SetCrop({0, 0, w_, listHeight_});
    // A drag of the list is no tap on a tile.
    list->SetScrollBeginHandler([&scene] {
      if (Object* c = scene.Find(kCell)) c->SetInput(false);
    });
    list->SetScrollEndHandler([&scene] {
      if (Object* c = scene.Find(kCell)) c->SetInput(true);
    });
  }
  // Puts the column's origin in the middle of the screen, which lets the tiles stand at x = 0.
  if (cell) cell->SetPosition(w_ / 2, 0);
  Trace("Loaded!");
}

void v_seriedescription::PreOpen(const Value& parameters) {
  const Value& serie = platform::ReadField(parameters, "serie");
  if (!serie.is_null()) serie_ = serie;
  // Cancel and completion change which controls a tile shows, and the handler ignores their
  // payload and builds from the store.
  auto rebuild = [this](const std::string&, const platform::Payload&) {
    GamesList_UpdateHandler();
  };
  openScope_.Subscribe(m_gameslist::Event_GamesList_DownloadCancel, rebuild);
  openScope_.Subscribe(m_gameslist::Event_GamesList_DownloadComplete, rebuild);
  openScope_.Subscribe(m_gameslist::Event_GamesList_DownloadProcess,
                       [this](const std::string& name, const platform::Payload& p) {
                         SeriesDesc_DownloadHandler(name, p.value);
                       });
  // Must precede the scroll reset below, since it sets the cell height that is the scrolled
  // length.
  GamesList_UpdateHandler();
  platform::Scene& scene = env_.platform.scene;
  if (Object* cell = scene.Find(kCell)) cell->SetY(0);
  if (auto* list = scene.Get<platform::ScrollContainer>(kList)) list->SetPosition01(0);
}

void v_seriedescription::Close(const Value& parameters) {
  screen_base::Close(parameters);
}

void v_seriedescription::GamesList_UpdateHandler() {
  const auto id = platform::AsInt(platform::ReadField(serie_, "id"));
  // The records are asked for anew at each call, so packet and install flags are current. Without
  // a usable id the empty array simply clears the list.
  MakeGamesList(id ? gameSeries_->GetGamesListBySerie(*id) : Value::array());
}

void v_seriedescription::ClearGamesList() {
  platform::Scene& scene = env_.platform.scene;
  Object* cell = scene.Find(kCell);
  if (cell) {
    // Detaching changes the child list, so the loop walks a copy of it.
    std::vector<Object*> tiles(cell->Children().begin(), cell->Children().end());
    for (Object* tile : tiles) scene.Detach(*tile);
  }
  if (Object* list = scene.Find(kList)) {
    std::vector<Object*> others(list->Children().begin(), list->Children().end());
    for (Object* other : others) {
      // The cell stays in the list because it is the parent of the tiles built next.
      if (other != cell) scene.Detach(*other);
    }
  }
}

void v_seriedescription::MakeGamesList(const Value& games) {
  platform::Scene& scene = env_.platform.scene;
  ClearGamesList();
  Object* cell = scene.Find(kCell);
  if (!cell) return;
  // Points into the caller's array, which lives through the call. Filtering first keeps the rows
  // free of gaps and lets the last tile be known.
  std::vector<const Value*> shown;
  for (const Value& game : games) {
    if (IsStoredGame(game)) shown.push_back(&game);
  }
  const std::string tryText = env_.platform.strings.Get("str_gameslist_try");
  const std::string playText = env_.platform.strings.Get("str_gamedescription_play_btn");
  for (size_t k = 0; k < shown.size(); ++k) {
    const Value& game = *shown[k];
    const int64_t id = IdOf(game);
    const std::string suffix = "_" + std::to_string(id);
    // A tile detached by ClearGamesList is still found by name, so it is reused with its objects;
    // its state is written anew below.
    Object* tile = scene.Find(kPreview + suffix);
    if (tile) {
      scene.Attach(*tile, *cell);
    } else {
      tile = scene.Clone(kPreview, suffix, cell, true);
    }
    if (!tile) continue;
    const bool queued = gamesList_->IsGameInstallProcess(id);
    const bool installed = platform::ReadField(game, "installed") == true;
    const bool available = !queued && !installed;
    // k counts from 0 here: with ph_ = 128 the tiles stand at 64, 192, 320.
    tile->SetPosition(0, ph_ * static_cast<double>(k) + ph_ / 2);
    tile->SetVisible(true);
    tile->SetActive(true);
    tile->SetInput(true);

    int percent = 0;
    double share = 0;
    if (queued) {
      const auto [total, done] = PacketCounts(game);
      // Whole packets only, and the integer division rounds down: 1 of 3 installed shows 33. The
      // byte share of a running packet is added later by the progress reports.
      if (total > 0) {
        share = static_cast<double>(done) / static_cast<double>(total);
        percent = static_cast<int>(100 * done / total);
      }
    }
    const std::string name = TextOf(game, "name");
    const std::string series = TextOf(game, "series_id");
    const Value props{
        {"tag_game_series", series.empty() ? series : series + ":"},
        {"tag_series_name", name},
        {"tag_game_name", name},
        {"param_is_game", 1},
        {"param_download", queued ? 1 : 0},
        {"param_download_cancel", queued ? 1 : 0},
        {"tag_loading",
         env_.platform.strings.Get("str_common_downloading", {std::to_string(percent)})},
        {"param_free_try", available ? 1 : 0},
        {"tag_free_try", tryText},
        {"param_play", installed ? 1 : 0},
        {"tag_game_play", playText},
        {"param_line_visible", k + 1 < shown.size() ? 1 : 0},
    };
    // Each value is both stored on the tile and passed to its drawing object, so the two do not
    // drift apart.
    for (const auto& [prop, value] : props.items()) {
      catalogue_views::SetShownProp(scene, *tile, prop, value, DrawnBy(prop, suffix));
    }
    tile->SetProp("scale_progress", share);
    if (Object* fill = scene.Find(kPreviewFill + suffix)) {
      catalogue_views::SetProgressFill(*fill, kFillWidth, kFillHeight, share);
    }
    if (auto* icon = scene.Get<platform::Sprite>(kPreviewIcon + suffix)) {
      catalogue_views::RequestIcon(env_, *icon, catalogue_views::IconOf(game), kLoadedIconScale);
    }
    // Set at each rebuild, for reused tiles too, because the handler holds its own copy of the
    // record.
    ButtonInit(tile->Name(), [this, game] { OpenGameDescription(game); });
    // Without a queue entry the cancel control must not take the tap meant for the tile.
    if (Object* cancel = scene.Find(kPreviewCancel + suffix)) cancel->SetInput(queued);
    ButtonInit(kPreviewCancel + suffix, [this, id] { CancelDownload(id); });
  }
  // The scrolled length: one tile height per tile.
  cell->SetH(static_cast<double>(shown.size()) * ph_);
}

// Each packet weighs the same whatever its size. With 4 packets, 1 installed and a report of 50 of
// 200 bytes, the result is 0.25 + 0.25 x 0.25 = 0.3125.
double v_seriedescription::ReportProgress(const Value& game, const Value& report) {
  const auto [total, done] = PacketCounts(game);
  if (total == 0) return 0;
  const double packetShare = 1.0 / static_cast<double>(total);
  double partial = 0;
  const auto status = platform::ReadString(report, "status");
  const bool finished = status == "success" || status == "failed";
  const auto bytes = platform::ReadNumber(report, "complete_bytes");
  const auto size = platform::ReadNumber(report, "total_bytes");
  // A finished packet adds no bytes of its own and counts only through its installed flag. Missing
  // numbers or a zero total leave the partial share at 0, which also avoids the division by zero.
  if (!finished && bytes && size && *size != 0) {
    partial = std::clamp(*bytes / *size, 0.0, 1.0) * packetShare;
  }
  return std::clamp(packetShare * static_cast<double>(done) + partial, 0.0, 1.0);
}

void v_seriedescription::SeriesDesc_DownloadHandler(const std::string&, const Value& payload) {
  const auto id = platform::AsInt(platform::ReadField(payload, "gameID"));
  const auto serieId = platform::AsInt(platform::ReadField(serie_, "id"));
  // Reports without a game id, or arriving while no series is known, are ignored.
  if (!id || !serieId) return;
  const Value games = gameSeries_->GetGamesListBySerie(*serieId);
  const bool ofSeries =
      std::any_of(games.begin(), games.end(), [&](const Value& game) { return IdOf(game) == *id; });
  // The last packet's report comes after the game left the queue: it changes nothing.
  if (!ofSeries || !gamesList_->IsGameInstallProcess(*id)) return;
  const Value game = gamesList_->GetGameData(*id);
  if (PacketCounts(game).first == 0) return;
  const double progress = ReportProgress(game, payload);
  // Rounds up, so 0.3125 shows 32. The small subtraction absorbs floating-point excess: 100 x 0.07
  // comes out a hair above 7 and would otherwise show 8.
  const int percent = static_cast<int>(std::ceil(100 * progress - 1e-9));
  platform::Scene& scene = env_.platform.scene;
  const std::string suffix = "_" + std::to_string(*id);
  Object* tile = scene.Find(kPreview + suffix);
  if (!tile) return;
  catalogue_views::SetShownProp(scene, *tile, "param_download", 1,
                                DrawnBy("param_download", suffix));
  catalogue_views::SetShownProp(
      scene, *tile, "tag_loading",
      env_.platform.strings.Get("str_common_downloading", {std::to_string(percent)}),
      DrawnBy("tag_loading", suffix));
  tile->SetProp("scale_progress", progress);
  if (Object* fill = scene.Find(kPreviewFill + suffix)) {
    catalogue_views::SetProgressFill(*fill, kFillWidth, kFillHeight, progress);
  }
}

void v_seriedescription::OpenGameDescription(const Value& game) {
  // A game record is an object and never equals the marker string, so one handler serves both the
  // tiles and the month block.
  const Value chosen = game == kThisMonthMarker ? gamesList_->GetGameOfMonth() : game;
  if (IdOf(chosen) == 0) {
    Trace("[WARNING] no game to open");
    return;
  }
  gamesList_->OpenGameDescription(chosen);
}

void v_seriedescription::CancelDownload(int64_t id) {
  // Changes no tile itself; the list is rebuilt when the model's cancel event arrives.
  gamesList_->CancelGame(id);
}

}  // namespace hub
