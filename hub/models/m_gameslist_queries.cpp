// m_gameslist: the read side (games, rows, banners, states, likes) and the forward switches.
#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hub/models/m_gameslist.h"
#include "hub/models/m_gameslist_records.h"
#include "hub/models/m_offers.h"
#include "hub/models/m_vazevev.h"
#include "hub/vazevev/vazevev.h"
#include "platform/platform.h"
#include "platform/store.h"

namespace hub {

using catalogue::GameIdField;
using catalogue::IdText;
using catalogue::PlayDate;
using catalogue::ReadList;
using catalogue::StoreList;
using platform::Value;

namespace {

bool InCategory(const Value& game, const char* category) {
  const Value* categories = platform::ReadObject(game, "categories");
  return categories && platform::AsInt(categories->value(category, Value())) == 1;
}

const Value& At(const Value& list, size_t i) {
  return list[i];
}
const Value& At(const std::vector<const Value*>& list, size_t i) {
  return *list[i];
}

// The index of the most recently played game (the earlier of equal dates); -1 when none.
// With `positiveOnly` a date must be above 0 to count.
template <typename List>
int LastPlayedIndex(const List& list, bool positiveOnly = false) {
  int best = -1;
  double bestDate = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    auto date = PlayDate(At(list, i));
    if (!date || (positiveOnly && *date <= 0)) continue;
    if (best < 0 || *date > bestDate) {
      best = static_cast<int>(i);
      bestDate = *date;
    }
  }
  return best;
}

bool ContainsId(const Value& list, const Value& id) {
  return std::any_of(list.begin(), list.end(),
                     [&](const Value& g) { return platform::ReadField(g, "id") == id; });
}

}  // namespace

Value m_gameslist::GetGameData(int64_t gameId) const {
  Value read;
  const Value* game = StoredGame(gameId, read);
  if (!game || !game->is_object()) return Value::object();
  return game == &read ? std::move(read) : *game;
}

const Value* m_gameslist::StoredGame(int64_t gameId, Value& read) const {
  // From the parsed games while they and their lists are current (ids far beyond any double's
  // whole numbers aside, which the index does not hold); after a write to the games one
  // indexed read costs less than bringing the copy and its lists up to date.
  constexpr int64_t kIndexed = int64_t{1} << 62;
  if (gameId > -kIndexed && gameId < kIndexed && games_.Current() && !readyStale_) {
    auto it = gameById_.find(gameId);
    return it != gameById_.end() ? it->second : nullptr;
  }
  read = env_.platform.store.Find(kGames, "id", gameId);
  return read.is_null() ? nullptr : &read;
}

Value m_gameslist::GetAllGames() const {
  Value games = Value::array();
  for (const Value* game : ReadyGames()) games.push_back(*game);
  return games;
}

void m_gameslist::RefreshGames() const {
  if (games_.Refresh()) readyStale_ = true;
}

const std::vector<const Value*>& m_gameslist::ReadyGames() const {
  RefreshGames();
  if (std::exchange(readyStale_, false)) {
    ++readyVersion_;
    readyGames_.clear();
    gameById_.clear();
    for (const Value* game : games_.Records()) {
      // As the store matches "ready" = true, and its "id" = a number.
      if (platform::DocumentStore::Equals(platform::ReadField(*game, "ready"), true)) {
        readyGames_.push_back(game);
      }
      if (auto id = platform::AsInt(platform::ReadField(*game, "id"))) {
        gameById_.try_emplace(*id, game);
      }
    }
  }
  return readyGames_;
}

Value m_gameslist::GetGameOfMonth() const {
  Value game = env_.platform.store.Find(kGames, "is_game_of_month", true);
  return game.is_object() ? game : Value::object();
}

Value m_gameslist::SortGamesList(Value list) {
  if (!list.is_array()) return list;
  int last = LastPlayedIndex(list);
  if (last > 0) std::swap(list[0], list[static_cast<size_t>(last)]);
  return list;
}

Value m_gameslist::GetGamesCategories() const {
  return *SharedGamesCategories();
}

std::shared_ptr<const Value> m_gameslist::SharedGamesCategories() const {
  ContinueCategories(std::numeric_limits<size_t>::max());
  return categories_.table;
}

bool m_gameslist::SharedCategories::HoldsAt(std::optional<int64_t> now) const {
  return now ? timed && static_cast<double>(*now) > newFrom && static_cast<double>(*now) <= newUntil
             : !timed;
}

bool m_gameslist::ContinueCategories(size_t most) const {
  ReadyGames();
  m_offers* offersModel = root_ ? root_->Offers() : nullptr;
  Value offers = offersModel ? offersModel->GetOffers() : Value();
  const auto now = ServerNow();
  const SharedCategories& shown = categories_;
  if (shown.table && shown.version == readyVersion_ && shown.HoldsAt(now) &&
      shown.offers == offers) {
    return true;
  }
  CategoriesBuild& b = categoriesBuild_;
  if (!b.started || b.made.version != readyVersion_ || !b.made.HoldsAt(now) ||
      b.made.offers != offers) {
    // Begun on these games, offers and time (again, when one of them changed since).
    b = CategoriesBuild{};
    b.started = true;
    b.made.version = readyVersion_;
    b.made.offers = std::move(offers);
    PlanGamesCategories(now, b);
    // Sorting the games into their rows is a step of its own.
    if (most != std::numeric_limits<size_t>::max() && !b.copies.empty()) return false;
  }
  for (size_t n = 0; n < most && b.next < b.copies.size(); ++n, ++b.next) {
    auto [row, game] = b.copies[b.next];
    row->push_back(*game);
  }
  if (b.next < b.copies.size()) return false;
  SharedCategories made = std::move(b.made);
  made.table = std::make_shared<const Value>(std::move(b.rows));
  categories_ = std::move(made);
  b = CategoriesBuild{};
  return true;
}

void m_gameslist::PlanGamesCategories(std::optional<int64_t> now, CategoriesBuild& b) const {
  SharedCategories& made = b.made;
  b.rows = Value{{"new", Value::array()},     {"recommended", Value::array()},
                 {"sales", Value::array()},   {"continue", Value::array()},
                 {"popular", Value::array()}, {"series", Value::object()}};
  made.timed = now.has_value();
  made.newFrom = -std::numeric_limits<double>::infinity();
  made.newUntil = std::numeric_limits<double>::infinity();

  // How often the offers list each id (as text): a game goes into "sales" once per listing.
  std::unordered_map<std::string, int> listings;
  if (made.offers.is_array()) {
    for (const Value& offer : made.offers) {
      if (!offer.is_object()) continue;
      const Value* member = platform::ReadObject(offer, "member");
      const Value percent = member ? member->value("percent", Value()) : Value();
      if (percent.is_null() || percent == "") continue;
      for (const Value& listed : ReadList(platform::ReadField(offer, "gameIds"))) {
        if (auto text = IdText(listed)) ++listings[*text];
      }
    }
  }

  using Games = std::vector<const Value*>;
  Games fresh, recommended, sales, played, popular;
  // The series in order of first appearance, each with its games and their numbers.
  using Numbered = std::pair<double, const Value*>;
  std::vector<std::pair<std::string, std::vector<Numbered>>> series;
  std::unordered_map<std::string, size_t> seriesIndex;
  for (const Value* entry : ReadyGames()) {
    const Value& game = *entry;
    if (auto released = platform::ReadNumber(game, "date_of_release"); now && released) {
      const double until = *released + static_cast<double>(kNewGameSpan);
      if (until >= static_cast<double>(*now)) {
        fresh.push_back(&game);
        made.newUntil = std::min(made.newUntil, until);
      } else {
        made.newFrom = std::max(made.newFrom, until);
      }
    }
    if (InCategory(game, "recommended")) recommended.push_back(&game);
    if (!listings.empty()) {
      if (const auto id = IdText(platform::ReadField(game, "id"))) {
        if (auto it = listings.find(*id); it != listings.end()) {
          sales.insert(sales.end(), static_cast<size_t>(it->second), &game);
        }
      }
    }
    if (PlayDate(game)) played.push_back(&game);
    if (InCategory(game, "popular")) popular.push_back(&game);
    if (const Value& name = platform::ReadField(game, "series_id"); name.is_string()) {
      const auto& text = name.get_ref<const std::string&>();
      auto [it, added] = seriesIndex.try_emplace(text, series.size());
      if (added) series.emplace_back(text, std::vector<Numbered>());
      series[it->second].second.emplace_back(platform::GetNumber(game, "number_in_series", 0),
                                             &game);
    }
  }
  // The most recently played game first in "new" and "continue", as SortGamesList has it.
  for (Games* row : {&fresh, &played}) {
    const int last = LastPlayedIndex(*row);
    if (last > 0) std::swap((*row)[0], (*row)[static_cast<size_t>(last)]);
  }
  // Every row is in the table (and every series named) before a record is copied, so that
  // the rows stay where they are while they fill.
  auto plan = [](Value& row, size_t size) {
    row.get_ref<Value::array_t&>().reserve(size);
    return &row;
  };
  size_t total = fresh.size() + recommended.size() + sales.size() + played.size() + popular.size();
  for (const auto& [name, games] : series) total += games.size();
  b.copies.reserve(total);
  auto add = [&b](Value* row, const Games& games) {
    for (const Value* game : games) b.copies.emplace_back(row, game);
  };
  add(plan(b.rows["new"], fresh.size()), fresh);
  add(plan(b.rows["recommended"], recommended.size()), recommended);
  add(plan(b.rows["sales"], sales.size()), sales);
  add(plan(b.rows["continue"], played.size()), played);
  add(plan(b.rows["popular"], popular.size()), popular);
  Value& seriesRows = b.rows["series"];
  for (const auto& [name, games] : series) seriesRows[name] = Value::array();
  auto row = seriesRows.begin();  // the series rows, in the order of `series`
  for (auto& [name, games] : series) {
    std::stable_sort(games.begin(), games.end(),
                     [](const Numbered& a, const Numbered& b) { return a.first < b.first; });
    Value* list = plan(*row++, games.size());
    for (const auto& [number, game] : games) b.copies.emplace_back(list, game);
  }
}

Value m_gameslist::GetRecommendedList() const {
  return *SharedRecommendedList();
}

std::shared_ptr<const Value> m_gameslist::SharedRecommendedList() const {
  ReadyGames();
  if (!recommended_.list || recommended_.version != readyVersion_) {
    recommended_ = {std::make_shared<const Value>(MakeRecommendedList()), readyVersion_};
  }
  return recommended_.list;
}

std::shared_ptr<const Value> m_gameslist::SharedBannersGames() const {
  ContinueBanners(std::numeric_limits<size_t>::max());
  return banners_.list;
}

bool m_gameslist::ContinueBanners(size_t most) const {
  ReadyGames();
  if (banners_.list && banners_.version == readyVersion_) return true;
  BannersBuild& b = bannersBuild_;
  if (!b.started || b.version != readyVersion_) {
    // Begun on these games (again, when they changed since).
    b.started = true;
    b.version = readyVersion_;
    b.held = Value();
    b.order = BannerOrder(b.held);
    b.next = 0;
    b.list = Value::array();
    b.list.get_ref<Value::array_t&>().reserve(b.order.size());
  }
  for (size_t n = 0; n < most && b.next < b.order.size(); ++n, ++b.next) {
    b.list.push_back(*b.order[b.next]);
  }
  if (b.next < b.order.size()) return false;
  banners_ = {std::make_shared<const Value>(std::move(b.list)), b.version};
  b = BannersBuild{};
  return true;
}

Value m_gameslist::GetAllBannersGames() const {
  return *SharedBannersGames();
}

Value m_gameslist::MakeRecommendedList() const {
  const auto& games = ReadyGames();
  Value list = Value::array();
  for (const Value* game : games) {
    if (InCategory(*game, "recommended")) list.push_back(*game);
  }
  const int lastIndex = LastPlayedIndex(games);
  if (lastIndex < 0 || list.size() > 5) return list;
  const Value& last = *games[static_cast<size_t>(lastIndex)];
  const size_t recommended = list.size();

  const Value& lastSeries = platform::ReadField(last, "series_id");
  if (recommended < 5 && !lastSeries.is_null()) {
    const Value lastNumber = platform::ReadField(last, "number_in_series");
    const Value* best = nullptr;
    for (const Value* game : games) {
      if (platform::ReadField(*game, "series_id") != lastSeries) continue;
      const Value& number = platform::ReadField(*game, "number_in_series");
      if (!number.is_number() || number == lastNumber) continue;
      if (!best || number.get<double>() > (*best)["number_in_series"].get<double>()) best = game;
    }
    if (best && !ContainsId(list, best->value("id", Value()))) list.insert(list.begin(), *best);
  }
  if (!ContainsId(list, platform::ReadField(last, "id"))) list.insert(list.begin(), last);
  return list;
}

std::vector<const Value*> m_gameslist::BannerOrder(Value& held) const {
  const auto& games = ReadyGames();
  std::vector<const Value*> banners;
  // The ids of the banners so far (compared as Values, as ContainsId does): a catalogue of
  // thousands of games makes as many banners.
  std::set<Value> bannerIds;
  auto addBanner = [&](const Value& game) {
    if (bannerIds.insert(platform::ReadField(game, "id")).second) banners.push_back(&game);
  };
  const int last = LastPlayedIndex(games, true);
  if (last >= 0) {
    const Value& played = *games[static_cast<size_t>(last)];
    auto id = GameIdField(played, "id");
    // The record the store finds by that id (the first of that id), as GetGameData has it.
    const Value* fresh = id ? StoredGame(*id, held) : nullptr;
    addBanner(fresh && fresh->is_object() && !fresh->empty() ? *fresh : played);
  }
  std::vector<const Value*> slotted;
  for (const Value* game : games) {
    if (platform::ReadNumber(*game, "bannerSlotNumber")) slotted.push_back(game);
  }
  std::stable_sort(slotted.begin(), slotted.end(), [](const Value* a, const Value* b) {
    return (*a)["bannerSlotNumber"].get<double>() < (*b)["bannerSlotNumber"].get<double>();
  });
  for (const Value* game : slotted) addBanner(*game);
  if (banners.size() < 3) {
    std::vector<const Value*> released;
    for (const Value* game : games) {
      if (platform::ReadNumber(*game, "date_of_release")) released.push_back(game);
    }
    std::stable_sort(released.begin(), released.end(), [](const Value* a, const Value* b) {
      return (*a)["date_of_release"].get<double>() < (*b)["date_of_release"].get<double>();
    });
    for (const Value* game : released) addBanner(*game);
  }
  return banners;
}

bool m_gameslist::IsGameInstallProcess(int64_t gameId) const {
  return GetGameOrderInQueue(GetDownloadingQueue(), gameId) >= 0;
}

bool m_gameslist::IsGameInstallProcessPaused(int64_t gameId) const {
  Value queue = GetDownloadingQueue();
  int order = GetGameOrderInQueue(queue, gameId);
  return order >= 0 &&
         platform::ReadField(queue[static_cast<size_t>(order)], "status") == STATUS_PAUSED;
}

bool m_gameslist::IsGameNeedUpdate(int64_t gameId) const {
  return std::find(gamesToUpdate_.begin(), gamesToUpdate_.end(), gameId) != gamesToUpdate_.end();
}

std::string m_gameslist::GetGameState(int64_t gameId) const {
  if (startPlayGame_) return GAME_STATE_RUNNING;
  Value game = GetGameData(gameId);
  if (game.empty() || platform::ReadField(game, "ready") != true) return GAME_STATE_NOT_READY;
  const bool installed = platform::ReadField(game, "installed") == true;
  const bool update = IsGameNeedUpdate(gameId);
  Value queue = GetDownloadingQueue();
  int order = GetGameOrderInQueue(queue, gameId);
  if (order < 0) {
    if (!installed) return GAME_STATE_AVAILABLE;
    return update ? GAME_STATE_NEED_UPDATE : GAME_STATE_INSTALLED;
  }
  if (installed && update) return GAME_STATE_UPDATING;
  if (platform::ReadField(queue[static_cast<size_t>(order)], "status") == STATUS_PAUSED)
    return GAME_STATE_PAUSED;
  return (order == 0 && current_.first == gameId) ? GAME_STATE_DOWNLOADING : GAME_STATE_QUEUED;
}

Value m_gameslist::GetUserLikes() const {
  Value record = env_.platform.store.Find(kLocal, "name", "likes");
  return ReadList(platform::ReadField(record, "list"));
}

void m_gameslist::SetUserLikes(const Value& list) {
  env_.platform.store.Update(kLocal, "name", "likes", Value{{"list", StoreList(list)}});
}

void m_gameslist::OpenGameDescription(const Value& game) {
  root_->SceneSwitch("v_gamedescription", false, Value{{"game", game}});
}

void m_gameslist::OpenSerieDescription(const Value& serie) {
  root_->SceneSwitch("v_seriedescription", false, Value{{"serie", serie}});
}

void m_gameslist::OpenSignIn(const Value&) {
  root_->SceneSwitch("v_signin", false, Value{{"last_scene", "games"}});
}

}  // namespace hub
