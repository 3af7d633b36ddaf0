// m_gameslist: the games, manifests and likes sync.
#include <algorithm>
#include <cctype>
#include <limits>
#include <set>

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

}  // namespace

void m_gameslist::HandleNetOnline(const platform::Payload& payload) {
  const Value& v = payload.value;
  if (!v.is_object() || !v.contains("online") || v["online"] != true) {
    // Going offline loses any answer still awaited: the next games answer starts a new
    // manifest chain.
    if (manifestInFlight_) {
      manifestInFlight_ = false;
      ++manifestGeneration_;
    }
    return;
  }
  UpdateGamesList();
  TryContinueDownloading();
}

void m_gameslist::UpdateGamesList() {
  m_net* net = root_ ? root_->Net() : nullptr;
  if (!net) return;
  Trace("[INFO] Start update games list");
  std::string uri = platform::WithQuery("games", {{"lang", UpperLanguage(env_.platform.facts)},
                                                  {"store", env_.toolkit.GetStoreName()}});
  net->Request(uri, nullptr,
               scope_.Guard([this](const Value& result) { HandleGamesAnswer(result); }), this);
}

void m_gameslist::HandleGamesAnswer(const Value& result) {
  if (!result.is_object()) return;
  if (result.contains("error") && !result["error"].is_null()) {
    Trace("[WARNING] error get games list " + vazevev::TextForm(result["error"]));
    return;
  }
  const Value data = result.contains("data") ? result["data"] : Value();
  if (data.is_null()) {
    Trace("[WARNING] error get data games list");
    return;
  }
  if (data.is_number()) {
    Trace("[WARNING] Gameslist Server Error " + vazevev::TextForm(data));
    root_->Net()->ServerError(data);
    return;
  }
  const Value* games = platform::ReadArray(data, "games");
  if (!games || games->empty()) {
    Trace("[WARNING] Gameslist Server Error. Empty Games List");
    root_->Net()->ServerError("Empty Games List");
    return;
  }

  // Entries that cannot be a game are skipped; the others are applied.
  std::vector<const Value*> entries;
  std::set<int64_t> listed;
  for (const Value& entry : *games) {
    auto id = GameIdField(entry, "ID");
    if (!id) {
      Trace("[WARNING] games answer: skipped an entry without a valid ID");
      continue;
    }
    if (!listed.insert(*id).second) {
      Trace("[WARNING] games answer: skipped a second entry for ID " + std::to_string(*id));
      continue;
    }
    entries.push_back(&entry);
  }
  if (entries.empty()) {
    Trace("[WARNING] games answer holds no valid game; nothing changed");
    return;
  }

  platform::DocumentStore& store = env_.platform.store;
  for (const Value& stored : store.FindAll(kGames, {"id"})) {
    auto id = platform::AsInt(stored.value("id", Value()));
    if (!id || listed.count(*id)) continue;
    store.Delete(kGames, "id", *id);
    Trace("[INFO] Delete game with ID " + std::to_string(*id));
  }

  requestGameDataList_.clear();
  for (const Value* entry : entries) {
    SaveGameEntry(*entry);
    requestGameDataList_.push_back(*GameIdField(*entry, "ID"));
  }
  Trace("[INFO] Gamelist updated! " + std::to_string(entries.size()) + " games");
  StartManifestChain();
  RequestLikes();
}

void m_gameslist::SaveGameEntry(const Value& entry) {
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
  if (!store.Find(kGames, "id", id).is_null()) {
    if (!fields.empty()) store.Update(kGames, "id", id, fields);
    return;
  }
  Value record{{"id", id}, {"ready", false}, {"installed", false}};
  for (auto& [key, value] : fields.items()) record[key] = value;
  store.Insert(kGames, record);
}

void m_gameslist::StartManifestChain() {
  // The chain under way goes on with the new list, unless the answer it waits for was
  // dropped (it arrived while a game ran): then that chain is abandoned and a new one starts.
  if (manifestInFlight_ && root_->Net()->IsRequestInFlight(manifestUri_)) return;
  if (manifestInFlight_) {
    Trace("[WARNING] manifest answer lost, starting the manifests again");
    manifestInFlight_ = false;
    ++manifestGeneration_;
  }
  RequestNextManifest();
}

void m_gameslist::RequestNextManifest() {
  if (requestGameDataList_.empty()) {
    manifestInFlight_ = false;
    SettleOrphanedPacketFolders();
    Trace("[INFO] Games manifests updated");
    Bus().Send(Event_GamesList_Updated);
    return;
  }
  manifestInFlight_ = true;
  const uint64_t generation = ++manifestGeneration_;
  std::string uri = "games/" + std::to_string(requestGameDataList_.front()) + "/manifest.json";
  manifestUri_ = uri;
  root_->Net()->RequestCDN(uri, scope_.Guard([this, generation](const Value& result) {
    HandleManifestAnswer(generation, result);
  }));
}

void m_gameslist::HandleManifestAnswer(uint64_t generation, const Value& result) {
  const bool current = manifestInFlight_ && generation == manifestGeneration_;
  if (!result.is_object() || (result.contains("error") && !result["error"].is_null())) {
    Trace("[WARNING] error get manifest");
  } else if (result.contains("data")) {
    ApplyManifest(result["data"]);
  }
  if (!current) return;  // an abandoned chain: a newer one is (or will be) under way
  if (!requestGameDataList_.empty()) requestGameDataList_.erase(requestGameDataList_.begin());
  RequestNextManifest();
}

void m_gameslist::ApplyManifest(const Value& manifest) {
  auto id = GameIdField(manifest, "ID");
  if (!id) {
    Trace("[WARNING] manifest without a valid ID; skipped");
    return;
  }
  platform::DocumentStore& store = env_.platform.store;
  Value game = store.Find(kGames, "id", *id);
  if (game.is_null()) {
    Trace("[WARNING] manifest of an unknown game " + std::to_string(*id) + "; skipped");
    return;
  }
  const Value* listed = platform::ReadArray(manifest, "packets");
  if (!listed) {
    Trace("[WARNING] manifest of game " + std::to_string(*id) + " has no packets list; skipped");
    return;
  }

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
      Trace("[WARNING] manifest of game " + std::to_string(*id) + ": skipped a packet entry");
      continue;
    }
    Value copy = packet;
    copy.erase("installed");  // only this device knows what is installed
    packets.push_back(copy);
    appSize += *size;
  }
  if (packets.empty()) {
    // A game without a packet has nothing to install or launch.
    Trace("[WARNING] manifest of game " + std::to_string(*id) + " lists no usable packet; skipped");
    return;
  }

  // Carry over what was installed.
  for (const Value& old : ReadList(game.value("packets", Value()))) {
    if (!old.is_object() || old.value("installed", Value()) != true) continue;
    for (Value& packet : packets) {
      if (packet["ID"] == old.value("ID", Value())) packet["installed"] = true;
    }
  }

  // A packet downloaded with another hash than the manifest's is to download again.
  Value downloaded = store.Find(kInstalled, "id", *id);
  const bool installed = game.value("installed", Value()) == true;
  for (const Value& copy :
       ReadList(downloaded.is_object() ? downloaded.value("packets", Value()) : Value())) {
    if (!copy.is_object()) continue;
    for (Value& packet : packets) {
      if (packet["ID"] != copy.value("ID", Value()) ||
          packet["hash"] == copy.value("hash", Value()))
        continue;
      packet["installed"] = false;
      if (installed &&
          std::find(gamesToUpdate_.begin(), gamesToUpdate_.end(), *id) == gamesToUpdate_.end()) {
        gamesToUpdate_.push_back(*id);
      }
    }
  }
  store.Update(kGames, "id", *id,
               Value{{"app_size", appSize}, {"packets", StoreList(packets)}, {"ready", true}});
}

void m_gameslist::RequestLikes() {
  root_->Net()->Request("getGameLikes", nullptr, scope_.Guard([this](const Value& result) {
    if (!result.is_object()) return;
    const Value data = result.value("data", Value());
    if (!data.is_object() || data.value("status", Value()) != true) return;
    SetUserLikes(ReadList(data.value("games", Value())));
  }),
                        this);
}

}  // namespace hub
