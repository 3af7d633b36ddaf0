#include "hub/views/screens/v_gameslist.h"

#include "hub/views/screens/v_gameslist_shown.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/views/screens/catalogue_views.h"
#include "hub/views/v_vazevev.h"
#include "platform/animation.h"
#include "platform/clock.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/strings.h"
#include "platform/value.h"

namespace hub {

namespace {

using catalogue_views::IdOf;
using gameslist_shown::BadgeState;
using gameslist_shown::TileParts;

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
// A loading tile's spinner makes one turn in this many seconds.
constexpr double kSpinnerTurnSeconds = 6;
// The width of the progress fill inside a tile, design units.
constexpr double kTileFillWidth = 360;
constexpr double kTileFillHeight = 24;

// The section icon of a row: one per fixed kind, one for every series.
std::string SectionIcon(const std::string& key, bool series) {
  return std::string(kResources) + "main_menu/" + (series ? std::string("series") : key) +
         "_section_icon";
}

// The fields of a game record that a tile shows, found in one pass over the record.
struct TileFields {
  const Value* id = nullptr;
  const Value* name = nullptr;
  const Value* series = nullptr;
  const Value* number = nullptr;
  const Value* icon = nullptr;
  const Value* installed = nullptr;

  explicit TileFields(const Value& game) {
    if (!game.is_object()) return;
    constexpr std::pair<std::string_view, const Value * TileFields::*> kFields[] = {
        {"id", &TileFields::id},
        {"name", &TileFields::name},
        {"series_id", &TileFields::series},
        {"number_in_series", &TileFields::number},
        {"icon", &TileFields::icon},
        {"installed", &TileFields::installed},
    };
    size_t left = std::size(kFields);
    for (const auto& [key, value] : game.get_ref<const Value::object_t&>()) {
      for (const auto& [field, slot] : kFields) {
        if (key.size() == field.size() && key[0] == field[0] && key == field && !(this->*slot)) {
          this->*slot = &value;
          --left;
          break;
        }
      }
      if (left == 0) break;
    }
  }
  int64_t Id() const { return id ? platform::AsInt(*id).value_or(0) : 0; }
  bool Installed() const { return installed && installed->is_boolean() && installed->get<bool>(); }
  // "Series 3" for a game of a series, "" for a game without one.
  std::string SeriesLine() const {
    std::string line = catalogue_views::TextOf(series);
    if (line.empty()) return line;
    const std::string n = catalogue_views::TextOf(number);
    if (!n.empty()) line.append(" ").append(n);
    return line;
  }
  // The icon's address; "" for none (a game stored without an icon carries 0).
  std::string Icon() const { return catalogue_views::IconOf(icon); }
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
  const std::string_view name = object.NameView();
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

using gameslist_shown::PartPaths;
static_assert(std::tuple_size_v<PartPaths> == std::size(kTilePartNames));

void CollectPaths(const Object& object, std::vector<size_t>& at, PartPaths& paths) {
  for (size_t i = 0; i < std::size(kTilePartNames); ++i) {
    if (object.NameView() == kTilePartNames[i].first) paths[i] = at;
  }
  // A clone leaves timers out: count the children it has.
  size_t index = 0;
  for (const Object* child : object.Children()) {
    if (child->GetKind() == platform::Kind::kTimer) continue;
    at.push_back(index++);
    CollectPaths(*child, at, paths);
    at.pop_back();
  }
}

// The parts of `tile` whose names end in `suffix`. `paths` (when given) are the template's:
// a tile found in the scene is checked against them by name, one just cloned from the
// template (`cloned`) has its shape by construction.
TileParts PartsOf(Object& tile, std::string_view suffix, const PartPaths* paths, bool cloned) {
  TileParts parts;
  if (paths) {
    bool whole = true;
    for (size_t i = 0; i < std::size(kTilePartNames) && whole; ++i) {
      const std::vector<size_t>& path = (*paths)[i];
      if (path.empty()) continue;  // the template has no such part
      Object* object = &tile;
      for (size_t c : path) {
        const auto& children = object->Children();
        if (c >= children.size()) {
          object = nullptr;
          break;
        }
        object = children[c];
      }
      const std::string_view part = kTilePartNames[i].first;
      const std::string_view name = object ? object->NameView() : std::string_view();
      whole = name.size() == part.size() + suffix.size() &&
              (cloned || (name.starts_with(part) && name.ends_with(suffix)));
      if (whole) parts.*kTilePartNames[i].second = object;
    }
    if (whole) return parts;
    parts = TileParts{};  // not the template's shape: look at every descendant
  }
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

BadgeState BadgeOf(const TileFields& fields, const Value& queue, const m_gameslist& gamesList) {
  BadgeState state;
  const int64_t id = fields.Id();
  if (id <= 0) return state;
  if (const Value* entry = QueueEntry(queue, id)) {
    state.queue = entry->value("status", Value()) == m_gameslist::STATUS_PAUSED
                      ? BadgeState::kPaused
                      : BadgeState::kDownloading;
  }
  state.update = gamesList.IsGameNeedUpdate(id);
  return state;
}

// Shows the tile's badge for the game's state (installed, queued: paused or downloading with
// its progress, waiting for an update). True when the tile shows the download.
bool ShowBadge(const TileParts& parts, const Value& game, const TileFields& fields,
               BadgeState state) {
  const bool queued = state.queue != BadgeState::kNone;
  const bool paused = state.queue == BadgeState::kPaused;
  const bool installed = fields.Installed();
  const bool downloading = queued && !paused;
  if (parts.status) parts.status->SetVisible(queued || installed);
  const bool ready = installed && !state.update && !queued;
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

gameslist_shown::TileLook LookOf(const Value& game, const TileFields& fields, BadgeState badge) {
  gameslist_shown::TileLook look;
  look.id = fields.Id();
  look.title = catalogue_views::TextOf(fields.name);
  look.series = fields.SeriesLine();
  look.icon = fields.Icon();
  look.installed = fields.Installed();
  if (badge.queue == BadgeState::kDownloading) look.frame = v_gameslist::DownloadFrame(game);
  return look;
}

// The records of the next tiles are read after this tile's clone, most often from memory that
// has left the caches: they are asked for ahead in three stages, each reading only what the
// stage before asked for (the record three ahead, the list of fields of the one two ahead, the
// fields of the next one).
void PrefetchRecords(const m_gameslist::Records& games, size_t index) {
  if (index + 3 < games.size()) __builtin_prefetch(games[index + 3].get());
  if (index + 2 < games.size() && games[index + 2] && games[index + 2]->is_object()) {
    __builtin_prefetch(&games[index + 2]->get_ref<const Value::object_t&>());
  }
  if (index + 1 < games.size() && games[index + 1] && games[index + 1]->is_object()) {
    const auto& fields = games[index + 1]->get_ref<const Value::object_t&>();
    const char* at = reinterpret_cast<const char*>(fields.data());
    const size_t bytes = fields.size() * sizeof(*fields.data());
    for (size_t b = 0; b < bytes && b < 512; b += 64) __builtin_prefetch(at + b);
  }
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

v_gameslist::v_gameslist(HubEnv& env)
    : screen_base(env, kName, kTag), shown_(std::make_unique<Shown>()) {
  const platform::Size app = env_.toolkit.GetAppSize();
  w_ = app.w;
  h_ = app.h;
  s_ = env_.toolkit.GetScaleFactor();
  b_ = w_ / vazevev::kMaketWidth;
}

v_gameslist::~v_gameslist() = default;

bool v_gameslist::Building() const {
  return shown_->rebuildDue || shown_->build.has_value();
}

void v_gameslist::SetBuildClock(const platform::Clock& clock) {
  shown_->clock = &clock;
}

int v_gameslist::BannerCellCount() const {
  return static_cast<int>(shown_->bannerCells.size());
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
    if (platform::ReadField(packet, "installed") == true) ++installed;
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
    list->SetMoveHandler(scope_.Guard([this] { ShowSpinners(); }));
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
    strip->SetMoveHandler(scope_.Guard([this] { ShowSpinners(); }));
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
  // The tap target is bound once, on the template: every tile cloned from it carries the
  // binding, and the tile tapped is told by the name of the object pressed.
  if (scene.Find(kTileTap)) ButtonInit(kTileTap, [this] { TileTapped(); });
}

void v_gameslist::PreOpen(const Value& parameters) {
  (void)parameters;
  // A new catalogue is read in the next tick, not in the one of the sync that sent it; updates
  // of one tick make one rebuild.
  openScope_.Subscribe(
      m_gameslist::Event_GamesList_Updated, [this](const std::string&, const platform::Payload&) {
        shown_->rebuildDue = true;
        env_.toolkit.StartTimer(kBuildTimer, 0, openScope_.Guard([this] { Rebuild(); }));
      });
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
  ShowSpinners();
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
  // A rebuild cut short here starts again, from what the tiles show, at the next opening.
  shown_->build.reset();
  shown_->source.reset();
  shown_->rebuildDue = false;
  env_.toolkit.StopTimer(kBuildTimer);
}

void v_gameslist::Rebuild() {
  Shown& shown = *shown_;
  const double started = shown.clock->Now();
  // The model makes large tables over ticks (as in the middle of a sync, when the list opens
  // on the games ready so far): the list shows what it shows until they are made.
  if (!gamesList_->ContinueTables()) {
    shown.rebuildDue = true;
    env_.toolkit.StartTimer(kBuildTimer, 0, openScope_.Guard([this] { Rebuild(); }));
    return;
  }
  shown.rebuildDue = false;
  Shown::Build build;
  // Shared by the model, so that the tiles hold their records without copying them. The
  // banners are read from the same games as the recommended row: the same row, the same banners.
  build.table = gamesList_->SharedGamesCategories();
  build.recommended = gamesList_->SharedRecommendedList();
  build.queue = gamesList_->GetDownloadingQueue();
  build.updates = gamesList_->GamesToUpdate();
  if (!shown.build && shown.source && shown.source->table == build.table &&
      shown.source->recommended == build.recommended && shown.source->queue == build.queue &&
      shown.source->updates == build.updates) {
    return;
  }
  shown.source.reset();
  const m_gameslist::GamesTable noTable;
  const m_gameslist::Records noRow;
  const m_gameslist::GamesTable& table = build.table ? *build.table : noTable;
  const m_gameslist::Records& recommended = build.recommended ? *build.recommended : noRow;
  ForEachRow(table, recommended,
             [&](const std::string& key, const std::string& title, bool series,
                 const m_gameslist::Records& games) {
               std::shared_ptr<const void> owner = build.table;
               if (&games == &recommended) owner = build.recommended;
               build.rows.push_back({key, title, series, &games, std::move(owner)});
             });
  shown.build = std::move(build);
  ReserveClones();
  RunBuild(started);
}

void v_gameslist::ReserveClones() {
  platform::Scene& scene = S();
  const Shown::Build& build = *shown_->build;
  const Object* tile = scene.Find(kTile);
  const Object* rowTemplate = scene.Find(kRow);
  if (!tile || !rowTemplate) return;
  size_t tiles = 0;
  size_t rows = 0;
  for (const Shown::PlannedRow& plan : build.rows) {
    auto made = shown_->rows.find(plan.key);
    const size_t have = made == shown_->rows.end() ? 0 : made->second.tiles.size();
    if (made == shown_->rows.end() || !made->second.object) ++rows;
    if (plan.games->size() > have) tiles += plan.games->size() - have;
  }
  if (tiles == 0 && rows == 0) return;
  scene.Reserve(tiles * platform::Scene::SubtreeSize(*tile) +
                rows * platform::Scene::SubtreeSize(*rowTemplate));
}

void v_gameslist::ForEachRow(const m_gameslist::GamesTable& categories,
                             const m_gameslist::Records& recommended,
                             const std::function<void(const std::string&, const std::string&, bool,
                                                      const m_gameslist::Records&)>& fn) const {
  for (const std::string& key : subsequence()) {
    if (key != "series") {
      if (key == "recommended") {
        if (!recommended.empty()) fn(key, key, false, recommended);
        continue;
      }
      auto it = std::find_if(categories.rows.begin(), categories.rows.end(),
                             [&](const auto& row) { return row.first == key; });
      if (it != categories.rows.end() && !it->second.empty()) fn(key, key, false, it->second);
      continue;
    }
    for (const auto& [name, list] : categories.series) {
      if (!list.empty()) fn(SeriesRowKey(name), name, true, list);
    }
  }
}

void v_gameslist::RunBuild(std::optional<double> started) {
  Shown& shown = *shown_;
  if (!shown.build) return;
  const double deadline = started.value_or(shown.clock->Now()) + kBuildBudget;
  for (int steps = 0;; ++steps) {
    if (steps >= kBuildMinSteps && shown.clock->Now() >= deadline) break;
    if (!BuildStep()) {
      Shown::Build& done = *shown.build;
      shown.source = Shown::Source{std::move(done.table), std::move(done.recommended),
                                   std::move(done.queue), std::move(done.updates)};
      shown.build.reset();
      env_.toolkit.StopTimer(kBuildTimer);
      if (shown.spinnersDue) ShowSpinners();
      return;
    }
  }
  if (shown.spinnersDue) ShowSpinners();
  env_.toolkit.StartTimer(kBuildTimer, 0, openScope_.Guard([this] { RunBuild(); }));
}

bool v_gameslist::BuildStep() {
  using Phase = Shown::Build::Phase;
  Shown::Build& build = *shown_->build;
  switch (build.phase) {
    case Phase::kRows:
      if (build.cursor < build.rows.size()) {
        MakeRow(build.cursor++);
        return true;
      }
      PlaceRows();
      build.phase = Phase::kTilesInView;
      build.cursor = 0;
      build.tile = 0;
      return true;
    case Phase::kTilesInView:
    case Phase::kTiles: {
      const bool first = build.phase == Phase::kTilesInView;
      if (build.cursor >= build.order.size()) {
        build.phase = first ? Phase::kBanners : Phase::kTiles;
        build.cursor = 0;
        if (!first) return false;
        return true;
      }
      const size_t planned = build.order[build.cursor];
      const size_t count = build.rows[planned].games->size();
      const size_t end = first ? std::min(count, build.inView) : count;
      if (build.tile < end) {
        BuildTile(planned, build.tile++);
        return true;
      }
      // The row's last tile is built: tiles of a longer earlier list go out of sight.
      if (end == count && (first || count > build.inView)) FinishRow(planned);
      ++build.cursor;
      build.tile = first ? 0 : build.inView;
      return true;
    }
    case Phase::kBanners:
      if (BannerStep()) return true;
      build.phase = Phase::kTiles;
      build.cursor = 0;
      build.tile = build.inView;
      return true;
  }
  return false;
}

void v_gameslist::MakeRow(size_t planned) {
  platform::Scene& scene = S();
  const Shown::PlannedRow& plan = shown_->build->rows[planned];
  Shown::Row& row = shown_->rows[plan.key];
  if (!row.object || scene.FindById(row.id) != row.object) {
    const std::string suffix = "_" + plan.key;
    auto* list = scene.Get<platform::ScrollContainer>(kList);
    Object* object = scene.Find(std::string(kRow) + suffix);
    if (!object && list) object = scene.Clone(kRow, suffix, list, true);
    row = Shown::Row{};
    if (!object) return;
    row.object = object;
    row.id = object->Id();
    row.strip = scene.Get<platform::ScrollContainer>(std::string(kRowStrip) + suffix);
    if (auto* icon = scene.Get<platform::Sprite>(std::string(kRowIcon) + suffix)) {
      icon->SetImage(SectionIcon(plan.key, plan.series));
    }
  }
  row.object->SetActive(true);
  row.object->SetInput(true);
  row.object->SetVisible(true);
  shown_->listContent = -1;
  const std::string title =
      plan.series ? plan.title
                  : env_.platform.strings.Get("str_gameslist_title_category_" + plan.key);
  if (title != row.title) {
    if (auto* text = scene.Get<platform::Text>(std::string(kRowTitle) + "_" + plan.key)) {
      text->SetText(title);
    }
    row.title = title;
  }
}

void v_gameslist::PlaceRows() {
  platform::Scene& scene = S();
  Shown& shown = *shown_;
  Shown::Build& build = *shown.build;
  rowKeys_.clear();
  auto* list = scene.Get<platform::ScrollContainer>(kList);
  if (!list) {
    build.order.clear();
    return;
  }
  // Rows of fixed kinds without games go; the others stand in the order of this build (a
  // series row without games stays out of the list).
  std::vector<Object*> wanted;
  for (const Shown::PlannedRow& plan : build.rows) {
    const Shown::Row& row = shown.rows[plan.key];
    if (row.object) wanted.push_back(row.object);
    rowKeys_.push_back(plan.key);
  }
  for (const std::string& key : FixedRows()) {
    const bool kept = std::any_of(build.rows.begin(), build.rows.end(),
                                  [&](const Shown::PlannedRow& plan) { return plan.key == key; });
    if (kept) continue;
    if (scene.Delete(std::string(kRow) + "_" + key)) shown.rows.erase(key);
  }
  const auto& children = list->Children();
  if (!std::equal(children.begin(), children.end(), wanted.begin(), wanted.end())) {
    std::vector<Object*> rows(children.begin(), children.end());
    for (Object* row : rows) scene.Detach(*row);
    for (Object* row : wanted) scene.Attach(*row, *list);
  }
  if (list->Position() > 1) list->SetPosition01(1);
  shown.rowOf.clear();
  shown.listContent = -1;
  for (const Shown::PlannedRow& plan : build.rows) {
    Shown::Row& row = shown.rows[plan.key];
    if (row.object) shown.rowOf[row.object] = &row;
  }

  // Rows out of the list let go of their records (and so of the tables they lie in); they are
  // drawn afresh if they come back.
  for (auto& entry : shown.rows) {
    const std::string& key = entry.first;
    Shown::Row& row = entry.second;
    const bool planned =
        std::any_of(build.rows.begin(), build.rows.end(),
                    [&](const Shown::PlannedRow& plan) { return plan.key == key; });
    if (planned) continue;
    for (Shown::Tile& tile : row.tiles) {
      tile.record.reset();
      tile.downloading = false;
    }
  }
  // The tiles that show a download, of the rows in the list.
  needUpdate_.clear();
  for (const Shown::PlannedRow& plan : build.rows) {
    const Shown::Row& row = shown.rows[plan.key];
    for (size_t i = 0; i < row.tiles.size() && i < plan.games->size(); ++i) {
      const Shown::Tile& tile = row.tiles[i];
      if (tile.downloading) needUpdate_.emplace_back(IdOf(*tile.record), tile.suffix);
    }
  }

  // The rows in view first, then the others top to bottom; the tiles in view of each row in a
  // first pass.
  const double cell = row_height * s_;
  const double range = std::max(0.0, list->ContentLength() - list->ViewportLength());
  const size_t top = cell > 0 ? static_cast<size_t>(list->Position() * range / cell) : 0;
  const size_t seen = cell > 0 ? static_cast<size_t>(std::ceil(list->ViewportLength() / cell)) + 1
                               : build.rows.size();
  build.order.clear();
  for (size_t i = top; i < build.rows.size() && i < top + seen; ++i) build.order.push_back(i);
  for (size_t i = 0; i < build.rows.size(); ++i) {
    if (i < top || i >= top + seen) build.order.push_back(i);
  }
  const double tileCell = (icon_width + icon_gap) * s_;
  build.inView = static_cast<size_t>(std::ceil((w_ - 55 * s_) / tileCell)) + 1;
  shown.spinnersDue = true;  // the rows may stand elsewhere
}

void v_gameslist::BuildTile(size_t planned, size_t index) {
  platform::Scene& scene = S();
  Shown::Build& build = *shown_->build;
  const Shown::PlannedRow& plan = build.rows[planned];
  Shown::Row& row = shown_->rows[plan.key];
  if (!row.strip) return;
  const std::shared_ptr<const Value>& shared = (*plan.games)[index];
  const Value& game = *shared;
  PrefetchRecords(*plan.games, index);
  if (row.tiles.size() <= index) {
    // Room for the whole row at once: its tiles are added one a step.
    row.tiles.reserve(std::max(plan.games->size(), index + 1));
    row.tiles.resize(index + 1);
  }
  Shown::Tile& tile = row.tiles[index];
  bool fresh = false;
  if (!tile.object || scene.FindById(tile.id) != tile.object) {
    tile = Shown::Tile{};
    tile.suffix = TileSuffix(plan.key, index + 1);
    bool cloned = false;
    Object* object = scene.FindOrClone(kTile, tile.suffix, row.strip, true, cloned);
    if (!object) return;
    tile.object = object;
    tile.id = object->Id();
    if (!shown_->tilePaths) {
      if (Object* source = scene.Find(kTile)) {
        std::vector<size_t> at;
        CollectPaths(*source, at, shown_->tilePaths.emplace());
      }
    }
    tile.parts =
        PartsOf(*object, tile.suffix, shown_->tilePaths ? &*shown_->tilePaths : nullptr, cloned);
    fresh = true;
  }
  const TileFields fields(game);
  const BadgeState badge = BadgeOf(fields, build.queue, *gamesList_);
  std::shared_ptr<const Value> record = shared;
  // A tile whose record is the same, or shows nothing else, only takes the newest record.
  const bool kept = !fresh && tile.record && tile.badge == badge;
  if (kept && tile.record.get() == &game) return;
  gameslist_shown::TileLook look = LookOf(game, fields, badge);
  if (kept && tile.look == look) {
    tile.record = std::move(record);
    return;
  }
  const TileParts& parts = tile.parts;
  row.content = -1;
  tile.object->SetActive(true);
  tile.object->SetInput(true);
  tile.object->SetVisible(true);
  if (!tile.record || tile.look.title != look.title) {
    if (auto* text = scene.As<platform::Text>(parts.title)) text->SetText(look.title);
  }
  if (auto* text = scene.As<platform::Text>(parts.series)) text->SetText(look.series);
  Object* spinner = parts.spinner;
  auto* picture = scene.As<platform::Sprite>(parts.picture);
  const std::string& icon = look.icon;
  const bool shownIcon = picture && picture->RemoteUrl() == icon && picture->IsLoaded();
  if (picture && !icon.empty() && !shownIcon) {
    if (spinner) {
      spinner->SetActive(true);
      spinner->SetVisible(true);
      // A tile loading already keeps turning as it did; ShowSpinners turns it when in view.
      if (!tile.loadingSince) tile.loadingSince = scene.Now();
      shown_->spinnersDue = true;
    }
    if (picture->Placeholder() != kTilePlaceholder) picture->SetPlaceholder(kTilePlaceholder);
    picture->SetLoadedHandler(
        scope_.Guard([this, key = plan.key, index, spinnerId = spinner ? spinner->Id() : 0] {
          PictureShown(key, index, spinnerId);
        }));
    env_.toolkit.SetDownloadableSprite(picture->NameView(), icon);
  } else if (spinner) {
    // Nothing to load (no icon, or the icon is shown already): no spinner turns.
    scene.StopAnimation(*spinner, platform::AnimProperty::kRotation);
    spinner->SetVisible(false);
    spinner->SetActive(false);
    tile.loadingSince.reset();
  }
  tile.record = std::move(record);
  tile.look = std::move(look);
  tile.badge = badge;
  const bool downloading = ShowBadge(parts, game, fields, badge);
  if (downloading != tile.downloading || downloading) {
    std::erase_if(needUpdate_, [&](const auto& entry) { return entry.second == tile.suffix; });
    if (downloading) needUpdate_.emplace_back(fields.Id(), tile.suffix);
    tile.downloading = downloading;
  }
}

void v_gameslist::FinishRow(size_t planned) {
  const Shown::PlannedRow& plan = shown_->build->rows[planned];
  Shown::Row& row = shown_->rows[plan.key];
  for (size_t i = plan.games->size(); i < row.tiles.size(); ++i) {
    Shown::Tile& tile = row.tiles[i];
    if (!tile.record) continue;
    row.content = -1;
    if (S().FindById(tile.id) == tile.object) {
      tile.object->SetVisible(false);
      tile.object->SetActive(false);
      if (tile.loadingSince && tile.parts.spinner) {
        S().StopAnimation(*tile.parts.spinner, platform::AnimProperty::kRotation);
      }
    }
    tile.loadingSince.reset();
    if (tile.downloading) {
      std::erase_if(needUpdate_, [&](const auto& entry) { return entry.second == tile.suffix; });
    }
    tile.record.reset();
    tile.downloading = false;
  }
}

void v_gameslist::TileTapped() {
  // The pressed tap target is "<tap>_<row key>_<position from 1>" (row keys may hold "_").
  v_vazevev* view = env_.toolkit.GetViewRoot();
  if (!view || !view->PressedObject()) return;
  const std::string_view pressed = *view->PressedObject();
  const std::string_view stem = kTileTap;
  if (pressed.size() <= stem.size() + 1 || !pressed.starts_with(stem) ||
      pressed[stem.size()] != '_') {
    return;
  }
  const std::string_view rest = pressed.substr(stem.size() + 1);
  const size_t cut = rest.rfind('_');
  if (cut == std::string_view::npos || cut == 0) return;
  size_t position = 0;
  const std::string_view digits = rest.substr(cut + 1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), position);
  if (error != std::errc() || end != digits.data() + digits.size() || position == 0) return;
  TileTapped(std::string(rest.substr(0, cut)), position - 1);
}

void v_gameslist::PictureShown(const std::string& key, size_t index, uint64_t spinnerId) {
  platform::Scene& scene = S();
  if (Object* spinner = scene.FindById(spinnerId)) {
    scene.StopAnimation(*spinner, platform::AnimProperty::kRotation);
    spinner->SetActive(false);
    spinner->SetVisible(false);
  }
  std::erase(shown_->turning, spinnerId);
  auto row = shown_->rows.find(key);
  if (row == shown_->rows.end() || index >= row->second.tiles.size()) return;
  Shown::Tile& tile = row->second.tiles[index];
  if (scene.FindById(tile.id) == tile.object && tile.parts.spinner &&
      tile.parts.spinner->Id() == spinnerId) {
    tile.loadingSince.reset();
  }
}

void v_gameslist::ShowSpinners() {
  Shown& shown = *shown_;
  const bool due = shown.spinnersDue;
  shown.spinnersDue = false;
  platform::Scene& scene = S();
  auto* list = scene.As<platform::ScrollContainer>(scene.FindById(shown.listId));
  if (!list) {
    list = scene.Get<platform::ScrollContainer>(kList);
    shown.listId = list ? list->Id() : 0;
  }
  auto counts = [](const Object& o) { return o.IsVisible() && o.IsActive(); };
  // The cells of a strip that meet its viewport, with one more on each side: the tiles next to
  // the view turn already, so none stands still as it comes in.
  auto near = [](const platform::ScrollContainer& strip, double content, size_t& first,
                 size_t& end) {
    const double cell = strip.CellSize();
    if (!(cell > 0)) return false;
    const double shift = strip.Position() * std::max(0.0, content - strip.ViewportLength());
    first = static_cast<size_t>(std::max(0.0, std::floor(shift / cell) - 1));
    end =
        static_cast<size_t>(std::max(0.0, std::ceil((shift + strip.ViewportLength()) / cell))) + 1;
    return true;
  };
  // The tiles in and next to the view, row by row.
  std::vector<Shown::SpinnerSpan>& view = shown.spinnerScratch;
  view.clear();
  size_t firstRow = 0, endRow = 0;
  if (list && shown.listContent < 0) shown.listContent = list->ContentLength();
  if (list && near(*list, shown.listContent, firstRow, endRow)) {
    size_t at = 0;  // the place of the row among those that take room
    for (Object* rowObject : list->Children()) {
      if (!counts(*rowObject)) continue;
      if (at++ < firstRow) continue;
      if (at > endRow) break;
      auto it = shown.rowOf.find(rowObject);
      if (it == shown.rowOf.end() || it->second->object != rowObject || !it->second->strip)
        continue;
      Shown::Row& row = *it->second;
      // Tiles take room in their order, the shown ones first; the content matters only once
      // the strip has moved, and is measured again only after the tiles changed.
      if (row.strip->Position() > 0 && row.content < 0) row.content = row.strip->ContentLength();
      Shown::SpinnerSpan span{&row, 0, 0};
      if (near(*row.strip, std::max(row.content, 0.0), span.first, span.end)) view.push_back(span);
    }
  }
  // A move within the same tiles changes nothing.
  if (!due && view == shown.spinnerView) return;
  std::swap(view, shown.spinnerView);
  std::vector<platform::ObjectId> turning;
  for (const Shown::SpinnerSpan& span : shown.spinnerView) {
    for (size_t i = span.first; i < span.end && i < span.row->tiles.size(); ++i) {
      Shown::Tile& tile = span.row->tiles[i];
      Object* spinner = tile.parts.spinner;
      if (!tile.loadingSince || !spinner || scene.FindById(tile.id) != tile.object) continue;
      turning.push_back(spinner->Id());
      if (!scene.IsAnimating(*spinner, platform::AnimProperty::kRotation)) {
        scene.Animate(*spinner, platform::AnimProperty::kRotation,
                      {{0, 0, {0}}, {kSpinnerTurnSeconds, 0, {-360}}}, true, nullptr,
                      tile.loadingSince);
      }
    }
  }
  for (platform::ObjectId id : shown.turning) {
    if (std::find(turning.begin(), turning.end(), id) != turning.end()) continue;
    if (Object* spinner = scene.FindById(id)) {
      scene.StopAnimation(*spinner, platform::AnimProperty::kRotation);
    }
  }
  shown.turning = std::move(turning);
}

void v_gameslist::TileTapped(const std::string& key, size_t index) {
  auto row = shown_->rows.find(key);
  if (row == shown_->rows.end() || index >= row->second.tiles.size()) return;
  // Held here: the tap may rebuild the list under the record.
  const std::shared_ptr<const Value> record = row->second.tiles[index].record;
  if (record) GameClicked(*record, "icon");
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
  // The badges follow the queue and the records: a rebuild touches only the tiles whose record
  // or queue state changed.
  Rebuild();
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

void v_gameslist::PlaceRowsFor(const std::string& key) {
  using Phase = Shown::Build::Phase;
  Shown& shown = *shown_;
  if (shown.rebuildDue) Rebuild();
  if (!shown.build) return;
  while (shown.build->phase == Phase::kRows) BuildStep();
  // The row's tiles come next.
  Shown::Build& build = *shown.build;
  const auto planned = std::find_if(build.rows.begin(), build.rows.end(),
                                    [&](const Shown::PlannedRow& row) { return row.key == key; });
  if (planned == build.rows.end()) return;
  const size_t index = static_cast<size_t>(planned - build.rows.begin());
  const size_t from = build.phase == Phase::kBanners ? 0 : build.cursor + 1;
  if (build.phase != Phase::kBanners && build.cursor < build.order.size() &&
      build.order[build.cursor] == index) {
    return;
  }
  const auto at = std::find(
      build.order.begin() + static_cast<std::ptrdiff_t>(std::min(from, build.order.size())),
      build.order.end(), index);
  if (at != build.order.end()) {
    std::rotate(build.order.begin() + static_cast<std::ptrdiff_t>(from), at, at + 1);
  }
}

void v_gameslist::Scroll2Categories(const std::string& name) {
  const std::string key = name.empty() ? "sales" : name;
  // The target stands among all the rows of the newest table: they are placed first (a row's
  // height does not depend on its tiles), and the target row's tiles are built next.
  PlaceRowsFor(key);
  platform::Scene& scene = S();
  const std::string wanted = std::string(kRow) + "_" + key;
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
