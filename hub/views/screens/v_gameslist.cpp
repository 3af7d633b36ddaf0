#include "hub/views/screens/v_gameslist.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>
#include <utility>

#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/views/screens/catalogue_views.h"
#include "hub/views/v_vazevev.h"
#include "platform/animation.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/strings.h"

namespace hub {

namespace {

using catalogue_views::IdOf;
using catalogue_views::TextOf;

using platform::Object;
using platform::Value;

const ModuleRegistration registration{ScreenModule<v_gameslist>(
    20, &v_gameslist::Init, &m_vazevev::GamesList, &m_vazevev::Interface, &m_vazevev::Net)};

constexpr const char* kResources = "assets/vazevev/resources/";

// Descendants of a row and of a tile (a clone's names carry its suffix).
constexpr const char* kRowTitle = "txt_v_gameslist_icon_category";
constexpr const char* kRowTitleBack = "spr_v_gameslist_icon_category_back";
constexpr const char* kRowIcon = "spr_v_gameslist_icon_category";
constexpr const char* kRowStripHolder = "obj_v_gameslist_category_list_scc";
constexpr const char* kRowStrip = "scc_v_gameslist_category_list";
constexpr const char* kTileTap = "obj_v_gameslist_game_icon_offset";
constexpr const char* kTileTitle = "txt_v_gameslist_game_icon_main_title";
constexpr const char* kTileSeries = "txt_v_gameslist_game_icon_title_series";
constexpr const char* kTilePicture = "spr_v_gameslist_category_picture";
constexpr const char* kTileSpinner = "spr_v_gameslist_category_picture_loading";
constexpr const char* kTileStatus = "obj_v_gameslist_game_icon_status";
constexpr const char* kTileStatusBack = "spr_v_gameslist_game_icon_status_back";
constexpr const char* kTileReady = "spr_v_gameslist_game_icon_status_ready";
constexpr const char* kTilePause = "spr_v_gameslist_game_icon_status_pause";
constexpr const char* kTileDownload = "anm_v_gameslist_game_icon_status_download";
constexpr const char* kTileDownloadFill = "spr_v_gameslist_game_icon_status_download_fill";
constexpr const char* kTilePlaceholder = "assets/vazevev/resources/main_menu/tmp_game_icon";
// The width of the progress fill inside a tile, design units.
constexpr double kTileFillWidth = 360;
constexpr double kTileFillHeight = 24;

// The section icon of a row: one per fixed kind, one for every series.
std::string SectionIcon(const std::string& key, bool series) {
  return std::string(kResources) + "main_menu/" + (series ? std::string("series") : key) +
         "_section_icon";
}

// "Series 3" for a game of a series, "" for a game without one.
std::string SeriesLine(const Value& game) {
  const std::string series = TextOf(game, "series_id");
  const std::string number = TextOf(game, "number_in_series");
  if (series.empty()) return {};
  return number.empty() ? series : series + " " + number;
}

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

constexpr std::pair<const char*, Object * TileParts::*> kTilePartNames[] = {
    {kTileTap, &TileParts::tap},
    {kTileTitle, &TileParts::title},
    {kTileSeries, &TileParts::series},
    {kTilePicture, &TileParts::picture},
    {kTileSpinner, &TileParts::spinner},
    {kTileStatus, &TileParts::status},
    {kTileStatusBack, &TileParts::statusBack},
    {kTileReady, &TileParts::ready},
    {kTilePause, &TileParts::pause},
    {kTileDownload, &TileParts::download},
    {kTileDownloadFill, &TileParts::fill},
};

void CollectParts(Object& object, std::string_view suffix, TileParts& parts) {
  const std::string_view name = object.Name();
  if (name.ends_with(suffix)) {
    const std::string_view stem = name.substr(0, name.size() - suffix.size());
    for (const auto& [part, slot] : kTilePartNames) {
      if (stem == part) {
        parts.*slot = &object;
        break;
      }
    }
  }
  for (Object* child : object.Children()) CollectParts(*child, suffix, parts);
}

TileParts PartsOf(Object& tile, std::string_view suffix) {
  TileParts parts;
  CollectParts(tile, suffix, parts);
  return parts;
}

// The record of the game in the download queue, or null.
const Value* QueueEntry(const Value& queue, int64_t id) {
  for (const Value& entry : queue) {
    if (platform::AsInt(entry.value("id", Value())) == id) return &entry;
  }
  return nullptr;
}

// Shows the tile's badge for the game's state (installed, queued: paused or downloading with
// its progress, waiting for an update) from its record and the download queue. True when the
// tile shows the download.
bool ShowBadge(const TileParts& parts, const Value& game, const Value& queue,
               const m_gameslist& gamesList) {
  const int64_t id = IdOf(game);
  const Value* entry = id > 0 ? QueueEntry(queue, id) : nullptr;
  const bool update = id > 0 && gamesList.IsGameNeedUpdate(id);
  const bool queued = entry != nullptr;
  const bool paused = queued && entry->value("status", Value()) == m_gameslist::STATUS_PAUSED;
  const bool installed = game.is_object() && game.value("installed", false) == true;
  const bool downloading = queued && !paused;
  if (parts.status) parts.status->SetVisible(queued || installed);
  const bool ready = installed && !update && !queued;
  if (parts.ready) parts.ready->SetVisible(ready);
  if (parts.pause) parts.pause->SetVisible(paused);
  // A game waiting for its update shows the holder without a badge: no empty disc either.
  if (parts.statusBack) parts.statusBack->SetVisible(ready || paused || downloading);
  if (parts.download) {
    parts.download->SetVisible(downloading);
    parts.download->SetActive(downloading);
  }
  if (!downloading) return false;
  const int frame = v_gameslist::DownloadFrame(game);
  if (parts.download) parts.download->SetProp("frame", frame);
  if (parts.fill) {
    catalogue_views::SetProgressFill(*parts.fill, kTileFillWidth, kTileFillHeight,
                                     static_cast<double>(frame) / v_gameslist::kDownloadFrames);
  }
  return true;
}

std::string TileSuffix(const std::string& key, size_t index) {
  std::string suffix;
  const std::string number = std::to_string(index);
  suffix.reserve(key.size() + number.size() + 2);
  suffix.append("_").append(key).append("_").append(number);
  return suffix;
}

}  // namespace

const std::vector<std::string>& v_gameslist::subsequence() {
  static const std::vector<std::string> order = {"new",      "recommended", "sales",
                                                 "continue", "popular",     "series"};
  return order;
}

const std::vector<std::string>& v_gameslist::FixedRows() {
  static const std::vector<std::string> rows = {"new", "recommended", "sales", "continue",
                                                "popular"};
  return rows;
}

platform::Scene& v_gameslist::S() const {
  return env_.platform.scene;
}

v_gameslist::v_gameslist(HubEnv& env) : screen_base(env, kName, kTag) {
  const platform::Size app = env_.toolkit.GetAppSize();
  w_ = app.w;
  h_ = app.h;
  s_ = env_.toolkit.GetScaleFactor();
  b_ = w_ / vazevev::kMaketWidth;
}

std::string v_gameslist::SeriesRowKey(const std::string& series) {
  std::string key = "series_";
  for (char c : series) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

int v_gameslist::DownloadFrame(const Value& game) {
  const Value* packets = game.is_object() && game.contains("packets") ? &game["packets"] : nullptr;
  if (!packets || !packets->is_array() || packets->empty()) return 0;
  size_t installed = 0;
  for (const Value& packet : *packets) {
    if (packet.is_object() && packet.value("installed", false) == true) ++installed;
  }
  const double share = static_cast<double>(installed) / static_cast<double>(packets->size());
  return static_cast<int>(std::ceil(std::floor(share * 100) * kDownloadFrames / 100));
}

void v_gameslist::Init(m_gameslist& gamesList, m_interface& interface, m_net& net) {
  gamesList_ = &gamesList;
  interface_ = &interface;
  net_ = &net;
  Layout();
  scope_.Subscribe(
      m_net::Event_Net_RefreshTokenExpired,
      [this](const std::string&, const platform::Payload&) { refresh_token_expired_ = true; });
  Trace("Loaded!");
}

void v_gameslist::Layout() {
  platform::Scene& scene = S();
  const double s = s_;
  const double b = b_;
  if (Object* root = scene.Find(kName)) root->SetPosition(0, 0);
  if (Object* layout = scene.Find(kLayout)) {
    layout->SetPosition(0, 0);
    layout->SetSize(w_, h_);
  }
  if (Object* back = scene.Find(kBack)) {
    env_.toolkit.SetBackgroundScale(kBack);
    back->SetPosition(w_ / 2, h_ / 2);
  }

  // The list below the banner area, its viewport ending at the footer's top edge.
  const double listTop = banner_height * b + 50 * s;
  if (Object* holder = scene.Find(kListHolder)) holder->SetPosition(0, listTop);
  if (auto* list = scene.Get<platform::ScrollContainer>(kList)) {
    list->SetPosition(0, 0);
    list->SetDirection(platform::ScrollContainer::Direction::kVertical);
    list->SetSize(w_, std::max(0.0, h_ - listTop - interface_->GetFooterHeight()));
    list->SetCellSize(row_height * s);
    list->SetInputRect({0, 0, w_, list->H()});
    list->SetScrollBeginHandler([this] { scrolling_ = true; });
    list->SetScrollEndHandler([this] { scrolling_ = false; });
  }

  // The row template, in screen pixels; its parts drawn at the scale factor.
  if (Object* row = scene.Find(kRow)) {
    row->SetPosition(0, 0);
    row->SetInputRect({0, 0, w_, 870 * s});
  }
  if (Object* back = scene.Find(kRowTitleBack)) {
    back->SetPosition(w_ / 2, 70 * s);
    back->SetScale(s);
  }
  if (Object* icon = scene.Find(kRowIcon)) {
    icon->SetPosition(130 * s, 70 * s);
    icon->SetScale(s);
  }
  if (auto* title = scene.Get<platform::Text>(kRowTitle)) {
    title->SetPosition(200 * s, 70 * s);
    title->SetScale(s);
    title->SetWidthLimit(w_ / s - 300);
  }
  if (Object* holder = scene.Find(kRowStripHolder)) holder->SetPosition(55 * s, 150 * s);
  if (auto* strip = scene.Get<platform::ScrollContainer>(kRowStrip)) {
    strip->SetPosition(0, 0);
    strip->SetDirection(platform::ScrollContainer::Direction::kHorizontal);
    strip->SetSize(w_ - 55 * s, icon_height * s);
    strip->SetCellSize((icon_width + icon_gap) * s);
    strip->SetInputRect({0, 0, strip->W(), strip->H()});
    // Every row's strip is a clone of this one and keeps these handlers.
    strip->SetScrollBeginHandler([this] { scrolling_ = true; });
    strip->SetScrollEndHandler([this] { scrolling_ = false; });
  }
  if (Object* tile = scene.Find(kTile)) tile->SetScale(s);

  // Shadows on the banner's texts, made once on the template.
  std::vector<std::string> texts = env_.toolkit.FindAllTexts(kBanner);
  std::vector<std::string> tileTexts = env_.toolkit.FindAllTexts(kTile, {kTileTitle, kTileSeries});
  texts.insert(texts.end(), tileTexts.begin(), tileTexts.end());
  env_.toolkit.SetEffectsInTexts(texts);
  for (const std::string& name : texts) {
    if (Object* text = scene.Find(name)) text->SetY(text->Y() + 6);
  }
}

void v_gameslist::PreOpen(const Value& parameters) {
  (void)parameters;
  openScope_.Subscribe(m_gameslist::Event_GamesList_Updated,
                       [this](const std::string&, const platform::Payload&) { Rebuild(); });
  openScope_.Subscribe(m_gameslist::Event_GamesList_DownloadProcess,
                       [this](const std::string&, const platform::Payload& p) { Progress(p); });
  openScope_.Subscribe(m_gameslist::Event_GamesList_DownloadComplete,
                       [this](const std::string&, const platform::Payload& p) { Refresh(p); });
  openScope_.Subscribe(m_gameslist::Event_GamesList_DownloadCancel,
                       [this](const std::string&, const platform::Payload& p) { Refresh(p); });
  openScope_.Subscribe(m_interface::Event_Interface_SystemBack_Pressed,
                       [this](const std::string&, const platform::Payload&) { BackPressed(); });
  Rebuild();
  if (auto* list = S().Get<platform::ScrollContainer>(kList)) list->SetPosition01(0);
}

void v_gameslist::Open(const Value& parameters) {
  if (auto category = platform::ReadString(parameters, "category")) {
    interface_->LockAll(true);
    env_.toolkit.StartTimer(kScrollTimer, 0.3,
                            scope_.Guard([this, name = *category] { Scroll2Categories(name); }));
  }
  if (refresh_token_expired_) {
    refresh_token_expired_ = false;
    gamesList_->OpenSignIn();
  }
  if (!net_->ServerError().is_null()) {
    interface_->ShowDialogReconnect();
  } else if (net_->IsOnline() != true) {
    net_->GoOffline();
  }
}

void v_gameslist::Close(const Value& parameters) {
  screen_base::Close(parameters);
  backPressCount_ = 0;
}

void v_gameslist::Rebuild() {
  CreateBannersList();
  BuildRows();
}

Value v_gameslist::Categories() const {
  Value table = gamesList_->GetGamesCategories();
  if (!table.is_object()) table = Value::object();
  table["recommended"] = gamesList_->GetRecommendedList();
  return table;
}

void v_gameslist::ForEachRow(const Value& categories,
                             const std::function<void(const std::string&, const std::string&, bool,
                                                      const Value&)>& fn) const {
  for (const std::string& key : subsequence()) {
    if (key != "series") {
      auto it = categories.find(key);
      if (it != categories.end() && it->is_array() && !it->empty()) fn(key, key, false, *it);
      continue;
    }
    auto series = categories.find("series");
    if (series == categories.end() || !series->is_object()) continue;
    for (const auto& [name, list] : series->items()) {
      if (list.is_array() && !list.empty()) fn(SeriesRowKey(name), name, true, list);
    }
  }
}

void v_gameslist::BuildRows() {
  platform::Scene& scene = S();
  needUpdate_.clear();
  rowKeys_.clear();
  auto* list = scene.Get<platform::ScrollContainer>(kList);
  if (!list) return;
  // Shared, so that each tile's tap can hold its game record without copying it.
  const auto categories = std::make_shared<const Value>(Categories());
  const Value queue = gamesList_->GetDownloadingQueue();

  // Rows of fixed kinds without games go; the others leave the list and come back in the
  // order of this build (a series row without games stays out of it).
  for (const std::string& key : FixedRows()) {
    auto it = categories->find(key);
    if (it == categories->end() || !it->is_array() || it->empty()) {
      scene.Delete(std::string(kRow) + "_" + key);
    }
  }
  std::vector<Object*> rows(list->Children().begin(), list->Children().end());
  for (Object* row : rows) scene.Detach(*row);

  ForEachRow(*categories, [&](const std::string& key, const std::string& title, bool series,
                              const Value& games) {
    MakeRow(key, title, series);
    BuildTiles(key, games, categories, queue);
    rowKeys_.push_back(key);
  });
  if (list->Position() > 1) list->SetPosition01(1);
}

void v_gameslist::MakeRow(const std::string& key, const std::string& title, bool series) {
  platform::Scene& scene = S();
  const std::string suffix = "_" + key;
  auto* list = scene.Get<platform::ScrollContainer>(kList);
  Object* row = scene.Find(std::string(kRow) + suffix);
  if (!row) {
    row = scene.Clone(kRow, suffix, list, true);
    if (!row) return;
  } else {
    scene.Attach(*row, *list);
  }
  row->SetActive(true);
  row->SetInput(true);
  row->SetVisible(true);
  if (auto* text = scene.Get<platform::Text>(std::string(kRowTitle) + suffix)) {
    text->SetText(series ? title
                         : env_.platform.strings.Get("str_gameslist_title_category_" + key));
  }
  if (auto* icon = scene.Get<platform::Sprite>(std::string(kRowIcon) + suffix)) {
    icon->SetImage(SectionIcon(key, series));
  }
}

void v_gameslist::BuildTiles(const std::string& key, const Value& games,
                             const std::shared_ptr<const Value>& table, const Value& queue) {
  platform::Scene& scene = S();
  auto* strip = scene.Get<platform::ScrollContainer>(std::string(kRowStrip) + "_" + key);
  if (!strip) return;
  std::string tileName = kTile;
  const size_t stem = tileName.size();
  size_t i = 0;
  for (const Value& game : games) {
    ++i;
    const std::string suffix = TileSuffix(key, i);
    tileName.resize(stem);
    tileName += suffix;
    Object* tile = scene.Find(tileName);
    if (!tile) tile = scene.Clone(kTile, suffix, strip, true);
    if (!tile) continue;
    tile->SetActive(true);
    tile->SetInput(true);
    tile->SetVisible(true);
    const TileParts parts = PartsOf(*tile, suffix);
    if (auto* text = scene.As<platform::Text>(parts.title)) text->SetText(TextOf(game, "name"));
    if (auto* text = scene.As<platform::Text>(parts.series)) text->SetText(SeriesLine(game));
    Object* spinner = parts.spinner;
    auto* picture = scene.As<platform::Sprite>(parts.picture);
    std::string icon = catalogue_views::IconOf(game);
    const bool shown = picture && picture->RemoteUrl() == icon && picture->IsLoaded();
    if (picture && !icon.empty() && !shown) {
      if (spinner) {
        spinner->SetActive(true);
        spinner->SetVisible(true);
        if (!scene.IsAnimating(*spinner, platform::AnimProperty::kRotation)) {
          scene.Animate(*spinner, platform::AnimProperty::kRotation, {{0, 0, {0}}, {6, 0, {-360}}},
                        true);
        }
      }
      picture->SetPlaceholder(kTilePlaceholder);
      picture->SetLoadedHandler([&scene, spinnerId = spinner ? spinner->Id() : 0] {
        if (Object* sp = scene.FindById(spinnerId)) {
          scene.StopAnimation(*sp, platform::AnimProperty::kRotation);
          sp->SetActive(false);
          sp->SetVisible(false);
        }
      });
      env_.toolkit.SetDownloadableSprite(picture->Name(), icon);
    } else if (spinner) {
      // Nothing to load (no icon, or the icon is shown already): no spinner turns.
      scene.StopAnimation(*spinner, platform::AnimProperty::kRotation);
      spinner->SetVisible(false);
      spinner->SetActive(false);
    }
    if (parts.tap) {
      ButtonInit(parts.tap->Name(), [this, record = std::shared_ptr<const Value>(table, &game)] {
        GameClicked(*record, "icon");
      });
    }
    if (ShowBadge(parts, game, queue, *gamesList_)) needUpdate_.emplace_back(IdOf(game), suffix);
  }
  HideSurplusTiles(key, i + 1);
}

void v_gameslist::HideSurplusTiles(const std::string& key, size_t from) {
  platform::Scene& scene = S();
  for (size_t i = from;; ++i) {
    Object* tile = scene.Find(std::string(kTile) + "_" + key + "_" + std::to_string(i));
    if (!tile) break;
    tile->SetVisible(false);
    tile->SetActive(false);
  }
}

void v_gameslist::TileState(const std::string& key, const Value& games, const Value& queue) {
  platform::Scene& scene = S();
  std::string tileName = kTile;
  const size_t stem = tileName.size();
  size_t i = 0;
  for (const Value& game : games) {
    ++i;
    const std::string suffix = TileSuffix(key, i);
    tileName.resize(stem);
    tileName += suffix;
    Object* tile = scene.Find(tileName);
    if (!tile) continue;
    if (ShowBadge(PartsOf(*tile, suffix), game, queue, *gamesList_)) {
      needUpdate_.emplace_back(IdOf(game), suffix);
    }
  }
}

void v_gameslist::Progress(const platform::Payload& payload) {
  const auto id = platform::AsInt(payload.value.value("gameID", Value()));
  if (!id) return;
  const Value game = gamesList_->GetGameData(*id);
  const Value* packets = game.contains("packets") ? &game["packets"] : nullptr;
  if (!packets || !packets->is_array() || packets->empty()) return;
  const int frame = DownloadFrame(game);
  platform::Scene& scene = S();
  for (const auto& [gameId, suffix] : needUpdate_) {
    if (gameId != *id) continue;
    if (Object* o = scene.Find(std::string(kTileDownload) + suffix)) o->SetProp("frame", frame);
    if (Object* fill = scene.Find(std::string(kTileDownloadFill) + suffix)) {
      catalogue_views::SetProgressFill(*fill, kTileFillWidth, kTileFillHeight,
                                       static_cast<double>(frame) / kDownloadFrames);
    }
  }
}

void v_gameslist::Refresh(const platform::Payload& payload) {
  needUpdate_.clear();
  const Value queue = gamesList_->GetDownloadingQueue();
  ForEachRow(Categories(), [&](const std::string& key, const std::string&, bool,
                               const Value& games) { TileState(key, games, queue); });
  if (auto id = platform::AsInt(payload.value.value("gameID", Value()))) {
    UpdateBannersButtons(*id);
  }
}

void v_gameslist::BackPressed() {
  if (backPressCount_ == 1) {
    env_.platform.bridge.Quit();
    return;
  }
  backPressCount_ = 1;
  catalogue_views::ShowFadingPopup(
      env_, *interface_, env_.platform.strings.Get("str_popup_press_back", {"0.0.1", "v1.0"}));
}

void v_gameslist::Scroll2Categories(const std::string& name) {
  platform::Scene& scene = S();
  const std::string wanted = std::string(kRow) + "_" + (name.empty() ? "sales" : name);
  auto* list = scene.Get<platform::ScrollContainer>(kList);
  auto unlock = scope_.Guard([this] { interface_->LockAll(false); });
  if (!list) {
    unlock();
    return;
  }
  // Where the row stands in the content (the offset less the current scroll shift).
  const double range = list->ContentLength() - list->ViewportLength();
  double rowPosition = 0;
  for (Object* row : list->Children()) {
    if (row->Name() != wanted) continue;
    rowPosition = list->ChildOffset(*row).y + list->Position() * std::max(0.0, range);
  }
  const double target = range > 0 ? std::clamp(rowPosition / range, 0.0, 1.0) : 0.0;
  scene.Animate(*list, platform::AnimProperty::kScrollPosition, {{0, 0, {0}}, {0.5, 3, {target}}},
                false, unlock);
}

void v_gameslist::GameClicked(const Value& game, const std::string& buttonType) {
  // A release that ends a drag of the list, a row or the banners is no tap.
  if (scrolling_) return;
  const Value id = game.is_object() ? game.value("id", Value()) : Value();
  env_.platform.bridge.LogAnalytics("ClickGame",
                                    Value{{"game_id", id}, {"game_desc_source", buttonType}}, true);
  catalogue_views::LogClickButton(env_, buttonType, id, "gameslist");
  gamesList_->OpenGameDescription(game);
}

}  // namespace hub
