// m_gameslist: the games, manifests and likes sync.
#include <algorithm>
#include <cctype>
#include <limits>
#include <set>
#include <utility>

#include "hub/models/m_gameslist.h"
#include "hub/models/m_gameslist_records.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/vazevev/vazevev.h"
#include "platform/digest.h"
#include "platform/facts.h"
#include "platform/game_host.h"
#include "platform/platform.h"
#include "platform/store.h"
#include "platform/url.h"

namespace hub {

using catalogue::GameIdField;
using catalogue::ReadList;
using catalogue::StoreList;
using platform::Value;

namespace {

std::string UpperLanguage(const platform::PlatformFacts& facts) {
  if (!facts.language || facts.language->empty()) return "EN";
  std::string lang = *facts.language;
  for (char& c : lang) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return lang;
}

// The entry fields copied into the game record under the same name.
constexpr const char* kCopiedFields[] = {"name",        "date_of_release",  "sub_title",
                                         "description", "bannerSlotNumber", "bannerUrl",
                                         "bannerText",  "number_in_series"};

// The members of `fields` whose values differ from the record's (an absent member differs).
Value ChangedFields(const Value& record, const Value& fields) {
  Value changed = Value::object();
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    auto stored = record.find(it.key());
    if (stored == record.end() || !platform::DocumentStore::Equals(*stored, it.value())) {
      changed[it.key()] = it.value();
    }
  }
  return changed;
}

}  // namespace

void m_gameslist::HandleNetOnline(const platform::Payload& payload) {
  const Value& v = payload.value;
  if (platform::ReadField(v, "online") != true) return;
  // While a sync runs, another online message (a flapping connection, a sign-in) asks for one
  // more sync once it ends rather than starting over.
  if (IsSyncRunning()) {
    syncWanted_ = true;
  } else {
    UpdateGamesList();
  }
  TryContinueDownloading();
}

std::string m_gameslist::GamesUri() const {
  return platform::WithQuery("games", {{"lang", UpperLanguage(env_.platform.facts)},
                                       {"store", env_.toolkit.GetStoreName()}});
}

bool m_gameslist::IsSyncRunning() const {
  const m_net* net = root_ ? root_->Net() : nullptr;
  if (!net) return false;
  // A chain whose answer was lost (dropped while a game ran, or never answered) has its
  // address free again: it no longer counts as running.
  return net->IsRequestInFlight(GamesUri()) ||
         (manifestInFlight_ && net->IsRequestInFlight(manifestUri_));
}

void m_gameslist::UpdateGamesList() {
  m_net* net = root_ ? root_->Net() : nullptr;
  if (!net) return;
  syncWanted_ = false;
  Trace("[INFO] Start update games list");
  net->Request(GamesUri(), nullptr,
               scope_.Guard([this](Value& result) { HandleGamesAnswer(result); }), this);
}

void m_gameslist::HandleGamesAnswer(Value& result) {
  if (!result.is_object()) return;
  if (const Value& error = platform::ReadField(result, "error"); !error.is_null()) {
    Trace("[WARNING] error get games list " + vazevev::TextForm(error));
    return;
  }
  auto found = result.find("data");
  if (found == result.end() || found->is_null()) {
    Trace("[WARNING] error get data games list");
    return;
  }
  Value& data = *found;
  if (data.is_number()) {
    Trace("[WARNING] Gameslist Server Error " + vazevev::TextForm(data));
    root_->Net()->ServerError(data);
    return;
  }
  auto games = data.is_object() ? data.find("games") : data.end();
  if (games == data.end() || !games->is_array() || games->empty()) {
    Trace("[WARNING] Gameslist Server Error. Empty Games List");
    root_->Net()->ServerError("Empty Games List");
    return;
  }

  // Entries that cannot be a game are skipped; the others are applied.
  // Taken, not copied: the list may hold a large catalogue. Each slice frees what it wrote.
  auto write = std::make_unique<GamesWrite>();
  write->games = std::move(*games);
  std::vector<int64_t> ids;
  for (size_t i = 0; i < write->games.size(); ++i) {
    auto id = GameIdField(write->games[i], "ID");
    if (!id) {
      Trace("[WARNING] games answer: skipped an entry without a valid ID");
      continue;
    }
    if (!write->listed.insert(*id).second) {
      Trace("[WARNING] games answer: skipped a second entry for ID " + std::to_string(*id));
      continue;
    }
    write->entries.push_back(i);
    ids.push_back(*id);
  }
  if (write->entries.empty()) {
    Trace("[WARNING] games answer holds no valid game; nothing changed");
    return;
  }
  // The manifests answered so far are committed before the games they belong to change
  // (while an earlier answer is still being written, they wait for this one's end).
  WriteAnsweredManifests(answeredManifests_.size());
  // A newer answer replaces one still being written: what was written of that one is
  // written again as this one has it.
  env_.toolkit.StopTimer(kGamesWriteTimer);
  gamesWrite_ = std::move(write);
  // The manifests are asked for while the games are written; what they bring is written
  // after the games, and the chain's end is announced once both are in the store.
  requestGameDataList_.assign(ids.begin(), ids.end());
  chainEnded_ = false;
  StartManifestChain();
  WriteGamesSlice();
}

void m_gameslist::WriteGamesSlice() {
  if (!gamesWrite_) return;
  GamesWrite& w = *gamesWrite_;
  platform::DocumentStore& store = env_.platform.store;
  // One transaction per slice: one sync to disk, and a crash leaves every game as it was
  // before the answer or as the answer has it.
  platform::DocumentStore::Batch batch(store);
  const size_t end = std::min(w.entries.size(), w.next + kGamesPerSlice);
  for (; w.next < end; ++w.next) {
    Value& entry = w.games[w.entries[w.next]];
    if (SaveGameEntry(entry)) ++w.present;
    entry = Value();
  }
  if (w.next < w.entries.size()) {
    batch.Commit();
    RefreshGames();
    env_.toolkit.StartTimer(kGamesWriteTimer, 0, scope_.Guard([this] { WriteGamesSlice(); }));
    return;
  }
  // The stored games the answer no longer lists lose their record. When the store holds
  // just as many games as it holds listed ones, there is none to look for.
  if (store.Count(kGames) != static_cast<int64_t>(w.present)) {
    for (const Value& stored : store.FindAll(kGames, {"id"})) {
      auto id = platform::AsInt(platform::ReadField(stored, "id"));
      if (!id || w.listed.count(*id)) continue;
      store.Delete(kGames, "id", *id);
      Trace("[INFO] Delete game with ID " + std::to_string(*id));
    }
  }
  batch.Commit();
  RefreshGames();

  Trace("[INFO] Gamelist updated! " + std::to_string(w.entries.size()) + " games");
  gamesWrite_.reset();
  // The manifests answered meanwhile follow from the next tick on, a tick's worth at a time,
  // so that the last slice has its tick to itself.
  if (!answeredManifests_.empty()) WriteManifestsIn(0);
  RequestLikes();
  if (std::exchange(chainEnded_, false)) {
    if (answeredManifests_.empty()) {
      EndSync();
    } else {
      endWhenWritten_ = true;  // once they are written
    }
  }
}

bool m_gameslist::SaveGameEntry(const Value& entry) {
  const int64_t id = *GameIdField(entry, "ID");
  Value fields = Value::object();
  if (entry.contains("series")) fields["series_id"] = entry["series"];
  for (const char* key : kCopiedFields) {
    if (entry.contains(key)) fields[key] = entry[key];
  }
  if (entry.contains("screenshots")) fields["screenshots"] = StoreList(entry["screenshots"]);
  if (entry.contains("icon")) {
    const Value& icon = entry["icon"];
    fields["icon"] = (icon.is_string() && !icon.get<std::string>().empty()) ? icon : Value(0);
  }
  if (entry.contains("categories")) {
    Value categories{{"recommended", 0}, {"popular", 0}};
    for (const Value& name : ReadList(entry["categories"])) {
      if (name.is_string()) categories[name.get<std::string>()] = 1;
    }
    fields["categories"] = categories;
  }

  platform::DocumentStore& store = env_.platform.store;
  Value read;
  if (const Value* stored = StoredGame(id, read)) {
    // Only what changed is written: an unchanged game costs no write.
    const Value changed = ChangedFields(*stored, fields);
    if (!changed.empty()) store.Update(kGames, "id", id, changed);
    return true;
  }
  Value record{{"id", id}, {"ready", false}, {"installed", false}};
  for (auto& [key, value] : fields.items()) record[key] = value;
  return store.Insert(kGames, record);
}

void m_gameslist::StartManifestChain() {
  // The chain under way goes on with the new list, unless the answer it waits for was lost
  // (dropped while a game ran, or never answered): then a new chain starts.
  if (manifestInFlight_ && root_->Net()->IsRequestInFlight(manifestUri_)) return;
  if (manifestInFlight_) {
    Trace("[WARNING] manifest answer lost, starting the manifests again");
    manifestInFlight_ = false;
  }
  RequestNextManifest();
}

void m_gameslist::RequestNextManifest() {
  if (requestGameDataList_.empty()) {
    manifestInFlight_ = false;
    if (gamesWrite_) {
      chainEnded_ = true;  // announced once the games are written
      return;
    }
    EndSync();
    return;
  }
  manifestInFlight_ = true;
  std::string uri = "games/" + std::to_string(requestGameDataList_.front()) + "/manifest.json";
  manifestUri_ = uri;
  // A request for this manifest still on its way (asked by an earlier chain) brings the
  // answer this chain needs: it is waited for rather than refused as a second request.
  if (root_->Net()->IsRequestInFlight(uri)) return;
  root_->Net()->RequestCDN(
      uri, scope_.Guard([this, uri](Value& result) { HandleManifestAnswer(uri, result); }));
}

void m_gameslist::EndSync() {
  WriteAnsweredManifests();
  if (!answeredManifests_.empty()) {
    endWhenWritten_ = true;  // the last of them are written in the next ticks
    return;
  }
  endWhenWritten_ = false;
  SettleOrphanedPacketFolders();
  Trace("[INFO] Games manifests updated");
  AnnounceWhenTablesMade();
}

void m_gameslist::AnnounceWhenTablesMade() {
  env_.toolkit.StopTimer(kTablesTimer);
  if (ReadyGames().size() <= kGamesPerSlice) {
    ContinueTables();  // a small catalogue's tables are made at once
    Announce();
    return;
  }
  const uint64_t version = readyVersion_;
  env_.toolkit.StartTimer(kTablesTimer, 0, scope_.Guard([this, version] { TablesStep(version); }));
}

void m_gameslist::TablesStep(uint64_t version) {
  ReadyGames();
  // The games changed: made when asked for.
  const bool made = readyVersion_ != version || ContinueTables();
  if (made) {
    Announce();
    return;
  }
  env_.toolkit.StartTimer(kTablesTimer, 0, scope_.Guard([this, version] { TablesStep(version); }));
}

void m_gameslist::Announce() {
  Bus().Send(Event_GamesList_Updated);
  if (syncWanted_) UpdateGamesList();
}

void m_gameslist::HandleManifestAnswer(const std::string& uri, Value& result) {
  const bool current = manifestInFlight_ && uri == manifestUri_;
  std::optional<AnsweredManifest> answer;
  if (!result.is_object() || !platform::ReadField(result, "error").is_null()) {
    Trace("[WARNING] error get manifest");
  } else if (auto data = result.find("data"); data != result.end()) {
    std::optional<Value> packets = UsablePackets(*data);
    if (packets) answer = AnsweredManifest{*GameIdField(*data, "ID"), std::move(*packets)};
  }
  if (current) {
    if (!requestGameDataList_.empty()) requestGameDataList_.pop_front();
    // The last one is taken before the chain's end writes what was answered.
    if (answer && requestGameDataList_.empty()) TakeManifest(*std::exchange(answer, {}));
    RequestNextManifest();
  }
  // Written while the next manifest is on its way. An abandoned chain's answer is kept too: a
  // newer chain is (or will be) under way.
  if (answer) TakeManifest(std::move(*answer));
}

void m_gameslist::TakeManifest(AnsweredManifest answered) {
  if (gamesWrite_ || !answeredManifests_.empty() || TablesBeingMade()) {
    answeredManifests_.push_back(std::move(answered));
    // Written with the games' end, or at the same moments as the pending writes.
    if (gamesWrite_) return;
    if (answeredManifests_.size() >= kManifestsPerWrite) {
      // By the next tick's timer rather than inside this answer's callback, where several
      // such writes could fall into one tick.
      WriteManifestsIn(0);
    } else if (answeredManifests_.size() == 1 && !manifestsWrite_.IsOpen()) {
      WriteManifestsIn(kManifestsWriteDelay);
    }
    return;
  }
  const bool wasOpen = manifestsWrite_.IsOpen();
  if (!wasOpen) manifestsPending_ = 0;  // committed meanwhile by another write
  WriteManifest(answered.id, std::move(answered.packets));
  if (!manifestsWrite_.IsOpen()) return;
  if (++manifestsPending_ >= kManifestsPerWrite) {
    WriteAnsweredManifests();
  } else if (!wasOpen) {
    WriteManifestsIn(kManifestsWriteDelay);
  }
}

bool m_gameslist::TablesBeingMade() const {
  // The pool begun or made for tables not made from it yet, or the tables made from
  // different games.
  if (poolBuild_.started || !categories_.table) return poolBuild_.started;
  if (poolVersion_ && *poolVersion_ != categories_.version) return true;
  return !recommended_.list || !banners_.list || recommended_.version != categories_.version ||
         banners_.version != categories_.version;
}

void m_gameslist::WriteManifest(int64_t id, Value packets) {
  std::optional<ManifestPlan> plan = PlanManifest(id, std::move(packets), true);
  if (!plan) return;
  if (plan->markForUpdate &&
      std::find(gamesToUpdate_.begin(), gamesToUpdate_.end(), id) == gamesToUpdate_.end()) {
    gamesToUpdate_.push_back(id);
  }
  if (plan->changed.empty()) return;
  platform::DocumentStore& store = env_.platform.store;
  manifestsWrite_.Add([&] { store.Update(kGames, "id", id, plan->changed); });
  // The copy reads the row now rather than at the commit.
  RefreshGames();
}

void m_gameslist::WriteManifestsIn(double seconds) {
  env_.toolkit.StartTimer(kManifestsWriteTimer, seconds,
                          scope_.Guard([this] { WriteAnsweredManifests(); }));
}

void m_gameslist::WriteAnsweredManifests(size_t most) {
  // While a games answer is being written, they wait for its end.
  if (gamesWrite_) return;
  env_.toolkit.StopTimer(kManifestsWriteTimer);
  const auto end = answeredManifests_.begin() +
                   static_cast<std::ptrdiff_t>(std::min(most, answeredManifests_.size()));
  std::vector<AnsweredManifest> manifests(std::make_move_iterator(answeredManifests_.begin()),
                                          std::make_move_iterator(end));
  answeredManifests_.erase(answeredManifests_.begin(), end);
  // One transaction: one sync to disk, and a crash leaves each of these games as it was or
  // with its whole manifest. Each is worked out after the one before was written, so that a
  // second manifest of a game starts from the first.
  for (AnsweredManifest& answered : manifests)
    WriteManifest(answered.id, std::move(answered.packets));
  manifestsPending_ = 0;
  if (manifestsWrite_.IsOpen()) {
    manifestsWrite_.Commit();
    RefreshGames();  // moved on only when the commit failed and its writes were undone
  }
  if (!answeredManifests_.empty()) {
    WriteManifestsIn(0);
    return;
  }
  if (std::exchange(endWhenWritten_, false)) EndSync();
}

std::optional<Value> m_gameslist::UsablePackets(const Value& manifest) {
  auto id = GameIdField(manifest, "ID");
  if (!id) {
    Trace("[WARNING] manifest without a valid ID; skipped");
    return std::nullopt;
  }
  const Value* listed = platform::ReadArray(manifest, "packets");
  if (!listed) {
    Trace("[WARNING] manifest of game " + std::to_string(*id) + " has no packets list; skipped");
    return std::nullopt;
  }
  // A game is installed from its whole manifest or not at all: one unusable packet entry
  // refuses the manifest, and the game keeps what it had (or stays not ready).
  Value packets = Value::array();
  std::set<std::string> seen;
  int64_t appSize = 0;
  for (const Value& packet : *listed) {
    auto packetId = platform::ReadString(packet, "ID");
    auto size = platform::ReadInt(packet, "size");
    auto hash = platform::ReadString(packet, "hash");
    // A size that would take the game's total beyond a 64-bit count is unusable too.
    if (!packetId || !platform::IsValidPacketId(*packetId) || !size || *size < 0 ||
        *size > std::numeric_limits<int64_t>::max() - appSize || !hash ||
        !platform::IsSha256Hex(*hash) || !seen.insert(*packetId).second) {
      Trace("[WARNING] manifest of game " + std::to_string(*id) +
            " has an unusable packet entry; not applied");
      return std::nullopt;
    }
    Value copy = packet;
    copy.erase("installed");  // only this device knows what is installed
    packets.push_back(std::move(copy));
    appSize += *size;
  }
  if (packets.empty()) {
    // A game without a packet has nothing to install or launch.
    Trace("[WARNING] manifest of game " + std::to_string(*id) + " lists no usable packet; skipped");
    return std::nullopt;
  }
  return packets;
}

std::optional<m_gameslist::ManifestPlan> m_gameslist::PlanManifest(int64_t id, Value packets,
                                                                   bool trace) {
  platform::DocumentStore& store = env_.platform.store;
  Value read;
  const Value* stored = StoredGame(id, read);
  if (!stored) {
    if (trace) Trace("[WARNING] manifest of an unknown game " + std::to_string(id) + "; skipped");
    return std::nullopt;
  }
  const Value& game = *stored;
  ManifestPlan plan;
  int64_t appSize = 0;
  for (const Value& packet : packets) appSize += packet["size"].get<int64_t>();

  // Carry over what was installed, as long as the packet's hash and size are unchanged.
  auto same = [](const Value& a, const Value& b) {
    return platform::ReadField(a, "hash") == platform::ReadField(b, "hash") &&
           platform::ReadField(a, "size") == platform::ReadField(b, "size");
  };
  const bool installed = platform::ReadField(game, "installed") == true;
  for (const Value& old : ReadList(platform::ReadField(game, "packets"))) {
    if (!old.is_object() || platform::ReadField(old, "installed") != true) continue;
    for (Value& packet : packets) {
      if (packet["ID"] != platform::ReadField(old, "ID")) continue;
      if (same(packet, old)) {
        packet["installed"] = true;
      } else {
        plan.markForUpdate = installed;
      }
    }
  }

  // A packet downloaded with another hash or size than the manifest's is to download again.
  Value downloaded = store.Find(kInstalled, "id", id);
  for (const Value& copy : ReadList(platform::ReadField(downloaded, "packets"))) {
    if (!copy.is_object()) continue;
    for (Value& packet : packets) {
      if (packet["ID"] != platform::ReadField(copy, "ID") ||
          (packet["hash"] == platform::ReadField(copy, "hash") &&
           (!copy.contains("size") || packet["size"] == copy["size"])))
        continue;
      packet["installed"] = false;
      plan.markForUpdate = plan.markForUpdate || installed;
    }
  }
  plan.changed = ChangedFields(
      game, Value{{"app_size", appSize}, {"packets", StoreList(packets)}, {"ready", true}});
  return plan;
}

void m_gameslist::RequestLikes() {
  root_->Net()->Request("getGameLikes", nullptr, scope_.Guard([this](const Value& result) {
    const Value& data = platform::ReadField(result, "data");
    if (platform::ReadField(data, "status") != true) {
      Trace("[WARNING] likes answer without a true status; likes kept");
      return;
    }
    SetUserLikes(ReadList(platform::ReadField(data, "games")));
  }),
                        this);
}

}  // namespace hub
