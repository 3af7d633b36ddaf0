// m_gameslist: packet folders that no record claims.
//
// A folder under games/ is claimed by its game's downloaded copies record, by a queue entry,
// or by a game record that is installed or has an installed packet. A folder nothing claims
// (left behind when the store was lost, e.g. moved aside for corruption) is listed in the
// trace at start and dealt with once the catalogue has synced, so that its game is known:
// - a game the catalogue lists keeps the packets that match its manifest: each is checked
//   (size and SHA-256) and marked installed again, so that it is not downloaded twice; the
//   game counts as installed when all of them check out;
// - the folder of a game the catalogue does not list is removed (the game's saves stay);
// - a listed game whose manifest did not come waits for the next sync.
// A folder claimed meanwhile (the player started that game's download) is left alone. While
// the store runs on memory because its file cannot be used, nothing is checked: the file's
// records may claim every folder.
#include <algorithm>
#include <set>

#include "hub/models/m_gameslist.h"
#include "hub/models/m_gameslist_records.h"
#include "platform/game_host.h"
#include "platform/platform.h"
#include "platform/store.h"

namespace hub {

using catalogue::ReadList;
using catalogue::StoreList;
using platform::Value;

bool m_gameslist::IsPacketFolderClaimed(int64_t gameId) const {
  platform::DocumentStore& store = env_.platform.store;
  if (!store.Find(kInstalled, "id", gameId).is_null()) return true;
  if (GetGameOrderInQueue(GetDownloadingQueue(), gameId) >= 0) return true;
  Value game = store.Find(kGames, "id", gameId);
  if (!game.is_object()) return false;
  if (platform::ReadField(game, "installed") == true) return true;
  for (const Value& packet : ReadList(platform::ReadField(game, "packets"))) {
    if (packet.is_object() && platform::ReadField(packet, "installed") == true) return true;
  }
  return false;
}

void m_gameslist::ListOrphanedPacketFolders() {
  orphanedFolders_.clear();
  if (env_.platform.store.FellBack()) {
    // The store's file holds the records; this session cannot tell what they claim.
    Trace("[WARNING] packet folders are not checked: the store runs on memory this session");
    return;
  }
  std::string names;
  for (const auto& [gameId, files] : env_.platform.host.PacketFolders()) {
    if (IsPacketFolderClaimed(gameId)) continue;
    orphanedFolders_.push_back(gameId);
    names += (names.empty() ? "games/" : ", games/") + std::to_string(gameId);
  }
  if (!orphanedFolders_.empty()) {
    Trace("[WARNING] packet folders that no record claims: " + names +
          "; they are settled once the catalogue has synced");
  }
}

void m_gameslist::SettleOrphanedPacketFolders() {
  if (orphanedFolders_.empty()) return;
  const std::vector<int64_t> orphans = std::move(orphanedFolders_);
  orphanedFolders_.clear();
  const auto folders = env_.platform.host.PacketFolders();
  platform::DocumentStore& store = env_.platform.store;
  for (int64_t gameId : orphans) {
    auto folder = folders.find(gameId);
    if (folder == folders.end() || IsPacketFolderClaimed(gameId)) continue;
    Value game = store.Find(kGames, "id", gameId);
    if (!game.is_object()) {
      if (env_.platform.host.DeletePackets(gameId)) {
        Trace("[INFO] removed games/" + std::to_string(gameId) +
              ": no record claims it and the catalogue does not list the game");
      }
    } else if (platform::ReadField(game, "ready") != true) {
      orphanedFolders_.push_back(gameId);  // its manifest did not come: the next sync
    } else {
      ReadoptPackets(gameId, game, folder->second);
    }
  }
}

void m_gameslist::ReadoptPackets(int64_t gameId, const Value& game,
                                 const std::vector<std::string>& files) {
  const std::set<std::string> present(files.begin(), files.end());
  Value packets = ReadList(platform::ReadField(game, "packets"));
  Value verified = Value::array();
  bool complete = !packets.empty();
  for (Value& packet : packets) {
    auto id = packet.is_object() ? platform::ReadString(packet, "ID") : std::nullopt;
    // The host checks the file's size and hash against the manifest's record.
    if (id && present.count(*id) &&
        env_.platform.host.AcceptLaunch(gameId, Value::array({packet}))) {
      packet["installed"] = true;
      verified.push_back(packet);
    } else {
      complete = false;
    }
  }
  if (verified.empty()) {
    Trace("[INFO] games/" + std::to_string(gameId) +
          " holds no packet of the game's manifest that checks out; kept for a download");
    return;
  }
  platform::DocumentStore& store = env_.platform.store;
  Value fields{{"packets", StoreList(packets)}};
  if (complete) {
    fields["installed"] = true;
    if (auto now = ServerNow()) fields["date_install"] = *now;
  }
  store.Update(kGames, "id", gameId, fields);
  store.Insert(kInstalled, Value{{"id", gameId}, {"packets", verified}});
  Trace("[INFO] game " + std::to_string(gameId) + ": " + std::to_string(verified.size()) + " of " +
        std::to_string(packets.size()) + " packets found on disk and verified" +
        (complete ? "; installed again without a download" : "; kept, the rest is to download"));
}

}  // namespace hub
