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
  return ToValue(*SharedGamesCategories());
}

std::shared_ptr<const m_gameslist::GamesTable> m_gameslist::SharedGamesCategories() const {
  ContinueCategories(std::numeric_limits<size_t>::max());
  return categories_.table;
}

Value m_gameslist::ToValue(const Records& records) {
  Value list = Value::array();
  list.get_ref<Value::array_t&>().reserve(records.size());
  for (const auto& record : records) list.push_back(*record);
  return list;
}

Value m_gameslist::ToValue(const GamesTable& table) {
  Value out = Value::object();
  for (const auto& [key, records] : table.rows) out[key] = ToValue(records);
  Value& series = out["series"] = Value::object();
  for (const auto& [name, records] : table.series) series[name] = ToValue(records);
  return out;
}

bool m_gameslist::SharedCategories::HoldsAt(std::optional<int64_t> now) const {
  return now ? timed && static_cast<double>(*now) > newFrom && static_cast<double>(*now) <= newUntil
             : !timed;
}

namespace {

// Equal in every type and value (a whole number and a fraction of the same value differ, and so
// do the orders of an object's members): a copy equal to a record in this way reads the same as
// a copy made of it now.
bool SameRecord(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto x = a.items().begin(), y = b.items().begin(); x != a.items().end(); ++x, ++y) {
      if (x.key() != y.key() || !SameRecord(x.value(), y.value())) return false;
    }
    return true;
  }
  if (a.is_array()) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameRecord);
  }
  return a == b;
}

}  // namespace

bool m_gameslist::PoolStep(size_t most) const {
  const auto& games = ReadyGames();
  if (poolVersion_ == readyVersion_) return true;
  PoolBuild& b = poolBuild_;
  if (!b.started || b.version != readyVersion_) {
    // Begun on these games (again, when they changed since: the copies made so far are kept
    // for the games they still match).
    for (auto& entry : b.made) pool_.insert_or_assign(entry.first, std::move(entry.second));
    b = PoolBuild{};
    b.started = true;
    b.version = readyVersion_;
    b.made.reserve(games.size());
  }
  const bool all = most == std::numeric_limits<size_t>::max();
  // A copy costs as much as kComparesPerCopy comparisons.
  const size_t budget = all ? most : most * kComparesPerCopy;
  for (size_t spent = 0; spent < budget && b.next < games.size(); ++b.next) {
    const Value* game = games[b.next];
    auto kept = pool_.find(game);
    if (kept != pool_.end() && SameRecord(*kept->second, *game)) {
      b.made.try_emplace(game, kept->second);
      spent += 1;
    } else {
      b.made.try_emplace(game, std::make_shared<const Value>(*game));
      spent += kComparesPerCopy;
    }
  }
  if (b.next < games.size()) return false;
  pool_ = std::move(b.made);
  poolVersion_ = b.version;
  b = PoolBuild{};
  return all;
}

bool m_gameslist::ContinueTables() const {
  if (ReadyGames().size() <= kGamesPerSlice) {
    SharedGamesCategories();
    SharedRecommendedList();
    SharedBannersGames();
    return true;
  }
  // One table a step: a table made in this one ends it.
  const auto categories = categories_.table;
  if (!ContinueCategories(kCategoryCopiesPerStep) || categories_.table != categories) return false;
  const auto recommended = recommended_.list;
  if (SharedRecommendedList() != recommended) return false;
  return ContinueBanners(kBannersPerStep);
}

const std::shared_ptr<const Value>& m_gameslist::Pooled(const Value* game) const {
  return pool_.at(game);
}

m_gameslist::Records m_gameslist::PooledRecords(const std::vector<const Value*>& games) const {
  Records records;
  records.reserve(games.size());
  for (const Value* game : games) records.push_back(Pooled(game));
  return records;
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
  // The records are copied first; sorting them into rows is a step of its own.
  if (!PoolStep(most)) return false;
  SharedCategories made;
  made.version = readyVersion_;
  made.offers = std::move(offers);
  made.table = MakeGamesCategories(now, made);
  categories_ = std::move(made);
  return true;
}

std::shared_ptr<const m_gameslist::GamesTable> m_gameslist::MakeGamesCategories(
    std::optional<int64_t> now, SharedCategories& made) const {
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
  auto table = std::make_shared<GamesTable>();
  table->rows.reserve(5);
  table->rows.emplace_back("new", PooledRecords(fresh));
  table->rows.emplace_back("recommended", PooledRecords(recommended));
  table->rows.emplace_back("sales", PooledRecords(sales));
  table->rows.emplace_back("continue", PooledRecords(played));
  table->rows.emplace_back("popular", PooledRecords(popular));
  table->series.reserve(series.size());
  for (auto& [name, games] : series) {
    std::stable_sort(games.begin(), games.end(),
                     [](const Numbered& a, const Numbered& b) { return a.first < b.first; });
    Records records;
    records.reserve(games.size());
    for (const auto& [number, game] : games) records.push_back(Pooled(game));
    table->series.emplace_back(name, std::move(records));
  }
  return table;
}

Value m_gameslist::GetRecommendedList() const {
  return ToValue(*SharedRecommendedList());
}

std::shared_ptr<const m_gameslist::Records> m_gameslist::SharedRecommendedList() const {
  ReadyGames();
  if (!recommended_.list || recommended_.version != readyVersion_) {
    PoolStep(std::numeric_limits<size_t>::max());
    recommended_ = {std::make_shared<const Records>(MakeRecommendedList()), readyVersion_};
  }
  return recommended_.list;
}

std::shared_ptr<const m_gameslist::Records> m_gameslist::SharedBannersGames() const {
  ContinueBanners(std::numeric_limits<size_t>::max());
  return banners_.list;
}

bool m_gameslist::ContinueBanners(size_t most) const {
  ReadyGames();
  if (banners_.list && banners_.version == readyVersion_) return true;
  if (!PoolStep(most)) return false;
  Value held;
  const std::vector<const Value*> order = BannerOrder(held);
  Records list;
  list.reserve(order.size());
  for (const Value* game : order) {
    // The record of the game played last is the first of its id in the store, which need not
    // be a ready one (or, read from the store, not a parsed one): copied for the list alone.
    if (game == &held) {
      list.push_back(std::make_shared<const Value>(std::move(held)));
    } else if (auto pooled = pool_.find(game); pooled != pool_.end()) {
      list.push_back(pooled->second);
    } else {
      list.push_back(std::make_shared<const Value>(*game));
    }
  }
  banners_ = {std::make_shared<const Records>(std::move(list)), readyVersion_};
  return true;
}

Value m_gameslist::GetAllBannersGames() const {
  return ToValue(*SharedBannersGames());
}

m_gameslist::Records m_gameslist::MakeRecommendedList() const {
  const auto& games = ReadyGames();
  std::vector<const Value*> list;
  for (const Value* game : games) {
    if (InCategory(*game, "recommended")) list.push_back(game);
  }
  const int lastIndex = LastPlayedIndex(games);
  if (lastIndex < 0 || list.size() > 5) return PooledRecords(list);
  const Value* last = games[static_cast<size_t>(lastIndex)];
  const size_t recommended = list.size();
  auto listed = [&list](const Value& id) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Value* g) { return platform::ReadField(*g, "id") == id; });
  };

  const Value& lastSeries = platform::ReadField(*last, "series_id");
  if (recommended < 5 && !lastSeries.is_null()) {
    const Value lastNumber = platform::ReadField(*last, "number_in_series");
    const Value* best = nullptr;
    for (const Value* game : games) {
      if (platform::ReadField(*game, "series_id") != lastSeries) continue;
      const Value& number = platform::ReadField(*game, "number_in_series");
      if (!number.is_number() || number == lastNumber) continue;
      if (!best || number.get<double>() > (*best)["number_in_series"].get<double>()) best = game;
    }
    if (best && !listed(best->value("id", Value()))) list.insert(list.begin(), best);
  }
  if (!listed(platform::ReadField(*last, "id"))) list.insert(list.begin(), last);
  return PooledRecords(list);
}

std::vector<const Value*> m_gameslist::BannerOrder(Value& held) const {
  const auto& games = ReadyGames();
  std::vector<const Value*> banners;
  // The ids of the banners so far (compared as Values, as the recommended row does): a catalogue of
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
  // The games with a number in `field`, in the order of those numbers (store order among
  // equal ones); each number read once, not at every comparison.
  auto sortedBy = [&games](const char* field) {
    std::vector<std::pair<double, const Value*>> numbered;
    for (const Value* game : games) {
      if (auto number = platform::ReadNumber(*game, field)) numbered.emplace_back(*number, game);
    }
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return numbered;
  };
  for (const auto& [slot, game] : sortedBy("bannerSlotNumber")) addBanner(*game);
  if (banners.size() < 3) {
    for (const auto& [released, game] : sortedBy("date_of_release")) addBanner(*game);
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
