// m_gameslist: the download queue, packet downloads, the journal, launch, cancel and delete.
#include <algorithm>
#include <cmath>
#include <limits>

#include "hub/models/m_gameslist.h"
#include "hub/models/m_gameslist_records.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/vazevev/vazevev.h"
#include "platform/engine.h"
#include "platform/facts.h"
#include "platform/game_host.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/store.h"

namespace hub {

using catalogue::GameIdField;
using catalogue::ReadList;
using catalogue::StoreList;
using platform::Value;

namespace {

Value GameIdPayload(int64_t gameId) {
  return Value{{"gameID", gameId}};
}

// Sum of `size` over the packets not installed yet (held at the largest number rather than
// overflowing; sizes below 0 count as 0).
int64_t MissingBytes(const Value& game) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t sum = 0;
  for (const Value& packet : ReadList(platform::ReadField(game, "packets"))) {
    if (!packet.is_object() || platform::ReadField(packet, "installed") == true) continue;
    const int64_t size = platform::GetInt(packet, "size", 0);
    // The limit is tested by subtraction because sum + size could itself overflow, which is
    // undefined for signed numbers. With sum at kMax - 10 and a size of 25, 25 > 10 holds and the
    // result stays at kMax.
    if (size > 0) sum = size > kMax - sum ? kMax : sum + size;
  }
  return sum;
}

// Works on its own copy, so the caller's record changes when the result is written back to the
// store. Something other than an array, such as the null of a missing field, is returned as it
// came.
Value PacketsNotInstalled(Value packets) {
  if (!packets.is_array()) return packets;
  for (Value& packet : packets) {
    if (packet.is_object()) packet["installed"] = false;
  }
  return packets;
}

}  // namespace

// ---- Queue ----------------------------------------------------------------------------------

Value m_gameslist::GetDownloadingQueue() const {
  Value record = env_.platform.store.Find(kLocal, "name", "installing_queue");
  Value queue = Value::array();
  for (const Value& entry : ReadList(platform::ReadField(record, "queue"))) {
    // Entries that are not {id, status} cannot be worked; they are left out.
    if (GameIdField(entry, "id") && platform::ReadField(entry, "status").is_string())
      queue.push_back(entry);
  }
  return queue;
}

// Replaces the stored list as a whole. Callers change a copy from GetDownloadingQueue and must
// pass it here, or the change is lost; entries that the read left out are not written back.
void m_gameslist::WriteQueue(const Value& queue) {
  env_.platform.store.Update(kLocal, "name", "installing_queue",
                             Value{{"queue", StoreList(queue)}});
}

// Puts paused entries behind the others and keeps the order within both groups: 5 paused, 6
// active, 7 paused, 8 active becomes 6, 8, 5, 7. TryContinueDownloading relies on this, since a
// paused head tells it that nothing is waiting to be downloaded.
Value m_gameslist::QueueSort(Value queue) {
  std::stable_partition(queue.begin(), queue.end(), [](const Value& e) {
    return platform::ReadField(e, "status") != STATUS_PAUSED;
  });
  return queue;
}

// Gives the position of the first entry with this id, or -1. Callers use the result as an offset
// for erase and indexing, so they must rule out a negative value first.
int m_gameslist::GetGameOrderInQueue(const Value& queue, int64_t gameId) {
  for (size_t i = 0; i < queue.size(); ++i) {
    if (GameIdField(queue[i], "id") == gameId) return static_cast<int>(i);
  }
  return -1;
}

bool m_gameslist::HasGameToDownload() const {
  for (const Value& entry : GetDownloadingQueue()) {
    if (platform::ReadField(entry, "status") == STATUS_PROCESS) return true;
  }
  return false;
}

// A game id of 0 in current_ means that no packet is in flight, which is what lets InstallGameImpl
// start one. The hash and the failure count go too, so a caller that still needs them must copy
// them beforehand. The host is not told, and cancelDownload_ stays as it is.
void m_gameslist::ClearCurrent() {
  current_ = {0, ""};
  currentHash_.clear();
  failures_ = 0;
  retryPending_ = false;
  env_.toolkit.StopTimer(kRetryTimer);
}

// ---- Install ----------------------------------------------------------------------------------

bool m_gameslist::InstallGame(int64_t gameId) {
  return InstallGameImpl(gameId, false);
}

// Queues the game if needed and starts its next packet when it is at the head and nothing is in
// flight. True means that a packet of this game was requested; false also covers a game that was
// merely queued or has just been completed.
bool m_gameslist::InstallGameImpl(int64_t gameId, bool continuation) {
  if (env_.platform.bridge.ConnectivityProbe() == 0) {
    if (root_->Net()) root_->Net()->GoOffline();
    return false;
  }
  if (startPlayGame_) {
    // Back from a game: the queue's own continuation waits for the player's next action.
    if (continuation) return false;
    startPlayGame_ = false;
  }
  platform::DocumentStore& store = env_.platform.store;
  Value game = store.Find(kGames, "id", gameId);
  if (!game.is_object() || platform::ReadField(game, "ready") != true) return false;
  if (ReadList(platform::ReadField(game, "packets")).empty()) {
    // Nothing to download would make the game "installed" with nothing in place.
    Trace("[WARNING] game " + std::to_string(gameId) + " has no packets; not installed");
    return false;
  }
  Value queue = GetDownloadingQueue();
  int order = GetGameOrderInQueue(queue, gameId);
  // An installed game with no pending update has nothing to fetch. One that still has a queue
  // entry passes, so that the entry can be worked off and removed by CompleteGame.
  if (platform::ReadField(game, "installed") == true && !IsGameNeedUpdate(gameId) && order < 0) {
    return false;
  }

  // A positive answer is remembered in hasFree_ until CompleteGame or TryContinueDownloading
  // clears it. The check comes before the queue is touched, so a game that does not fit is not
  // added.
  if (!hasFree_) {
    const int64_t missing = MissingBytes(game);
    if (!env_.platform.host.HasFreeSpace(missing)) {
      Trace("[WARNING] No memory = " + std::to_string(missing));
      hasFree_ = false;
      Bus().Send(Event_GamesList_HasFreeGame, Value{{"app_size", missing}});
      return false;
    }
    hasFree_ = true;
  }

  if (order < 0) {
    Bus().Send(Event_GamesList_DownloadStart, GameIdPayload(gameId));
    queue = GetDownloadingQueue();  // a listener may have changed it
    queue.push_back(Value{{"id", gameId}, {"status", STATUS_PROCESS}});
    // Sorting moves the new entry ahead of paused ones. Adding 9 to a queue of 7 paused gives 9,
    // 7, and 9 can start now; adding it to 5 active, 7 paused gives 5, 9, 7, and 9 waits at
    // position 1.
    queue = QueueSort(queue);
    WriteQueue(queue);
    order = GetGameOrderInQueue(queue, gameId);
  }
  if (order != 0 || platform::ReadField(queue[0], "status") != STATUS_PROCESS) return false;
  // One packet is in flight at a time. current_ also stays set while a retry or a server probe is
  // pending, so a second request cannot overtake a packet that is waiting for its next attempt.
  if (current_.first != 0) return false;

  // Games are fetched packet by packet: a success marks its packet installed, and the next pass
  // through here finds the following one. When none is left the game is completed, which may
  // already start the next game in the queue, yet the result for this game is false.
  if (auto packet = GetPacketForDownload(game)) return DownloadPacket(gameId, *packet);
  CompleteGame(gameId);
  return false;
}

std::optional<std::string> m_gameslist::GetPacketForDownload(const Value& game) const {
  for (const Value& packet : ReadList(platform::ReadField(game, "packets"))) {
    if (!packet.is_object() || platform::ReadField(packet, "installed") == true) continue;
    if (auto id = platform::ReadString(packet, "ID")) return id;
  }
  return std::nullopt;
}

bool m_gameslist::DownloadPacket(int64_t gameId, const std::string& packetId) {
  const m_net* net = root_->Net();
  const std::string cdn = net ? net->ContentHost() : std::string();
  if (cdn.empty()) {
    Trace("[ERROR] no content host configured; packet " + packetId + " not requested");
    return false;
  }
  // The record is read again for each request, so a retry uses the size and hash that the manifest
  // holds now, not those of the first attempt.
  Value game = env_.platform.store.Find(kGames, "id", gameId);
  int64_t size = 0;
  std::string hash;
  for (const Value& packet : ReadList(platform::ReadField(game, "packets"))) {
    if (!packet.is_object() || platform::ReadField(packet, "ID") != packetId) continue;
    size = platform::GetInt(packet, "size", 0);
    hash = platform::GetString(packet, "hash");
  }
  // Set before the host is called, because HandleDownloadPacketCallBack drops reports that do not
  // match current_. The hash is kept beside it so that HandleSuccess can tell whether the manifest
  // changed during the download.
  current_ = {gameId, packetId};
  currentHash_ = hash;
  // The host string is joined without a separator, so it has to end in a slash. Game 12 and packet
  // p1 add games/12/p1 to it.
  std::string url = cdn + "games/" + std::to_string(gameId) + "/" + packetId;
  env_.platform.host.DownloadPacket(gameId, packetId, url, size, hash);
  return true;
}

// The store, the update list and the queue are settled before the event goes out, so listeners see
// the finished state. The entry must be gone before the queue continues, or the same game would be
// picked again. The install date is written when server time is known.
void m_gameslist::CompleteGame(int64_t gameId) {
  platform::DocumentStore& store = env_.platform.store;
  Value fields{{"installed", true}};
  if (auto now = ServerNow()) fields["date_install"] = *now;
  store.Update(kGames, "id", gameId, fields);
  auto it = std::find(gamesToUpdate_.begin(), gamesToUpdate_.end(), gameId);
  if (it != gamesToUpdate_.end()) gamesToUpdate_.erase(it);
  Value queue = GetDownloadingQueue();
  int order = GetGameOrderInQueue(queue, gameId);
  if (order >= 0) queue.erase(queue.begin() + order);
  WriteQueue(queue);
  hasFree_ = false;
  Bus().Send(Event_GamesList_DownloadComplete, GameIdPayload(gameId));
  TryContinueDownloading();
}

// Works on the head of the queue, and is called when a packet or game ends, a cancelled download
// is over, or the hub returns. With playerAction set, the call counts as the player's own request
// and lifts the hold that a launched game puts on the queue.
void m_gameslist::TryContinueDownloading(bool playerAction) {
  // Entries whose game record is gone, or lists no packets, would block the queue for good:
  // they are dropped.
  for (;;) {
    Value queue = GetDownloadingQueue();
    if (queue.empty() || platform::ReadField(queue[0], "status") != STATUS_PROCESS) return;
    // The id can be read without a check because GetDownloadingQueue leaves out entries that have
    // none.
    const int64_t head = *GameIdField(queue[0], "id");
    Value game = env_.platform.store.Find(kGames, "id", head);
    if (game.is_object() && !ReadList(platform::ReadField(game, "packets")).empty()) break;
    Trace("[WARNING] queued game " + std::to_string(head) +
          " is no longer listed or has no packets; dropped");
    queue.erase(queue.begin());
    WriteQueue(queue);
  }
  if (!HasGameToDownload()) return;
  // Space is measured afresh at each continuation, and so after each packet that lands. For
  // packets of 100, 200 and 300 bytes the host is asked for 600, then 500, then 300.
  hasFree_ = false;
  InstallGameImpl(*GameIdField(GetDownloadingQueue()[0], "id"), !playerAction);
}

// Changes the queue and nothing else: a packet in flight runs to its end and is recorded, after
// which the next active game takes over. A pending retry notices the pause in RetryPacket.
void m_gameslist::PauseDownloadingGame(int64_t gameId) {
  Value queue = GetDownloadingQueue();
  int order = GetGameOrderInQueue(queue, gameId);
  if (order < 0) return;
  queue[order]["status"] = STATUS_PAUSED;
  WriteQueue(QueueSort(queue));
}

void m_gameslist::ContinueDownloadingGame(int64_t gameId) {
  Value queue = GetDownloadingQueue();
  int order = GetGameOrderInQueue(queue, gameId);
  if (order < 0) return;
  // Taken before the entry's own status changes, so it tells whether something was active before
  // this call.
  const bool anyActive = std::any_of(queue.begin(), queue.end(), [](const Value& e) {
    return platform::ReadField(e, "status") == STATUS_PROCESS;
  });
  Value entry = queue[order];
  entry["status"] = STATUS_PROCESS;
  queue.erase(queue.begin() + order);
  // A resumed game goes right behind an active head, or to the front when nothing was active.
  // Resuming 7 in 5 active, 6 active, 7 paused gives 5, 7, 6. The minimum matters when the sole
  // entry is active already: the erase leaves an empty queue, and position 1 would lie past its
  // end.
  const size_t at = anyActive ? std::min<size_t>(1, queue.size()) : 0;
  queue.insert(queue.begin() + static_cast<std::ptrdiff_t>(at), entry);
  WriteQueue(queue);
  // With a packet still in flight nothing is started here; the final report of that packet
  // continues the queue.
  if (at == 0 && current_.first == 0) TryContinueDownloading(true);
}

// ---- Host reports -----------------------------------------------------------------------------

void m_gameslist::HandleDownloadPacketCallBack(const platform::Payload& payload) {
  const Value& report = payload.value;
  auto gameId = platform::ReadInt(report, "gameID");
  auto packetId = platform::ReadString(report, "packetID");
  auto status = platform::ReadString(report, "status");
  if (!gameId || !packetId || !status) {
    Trace("[WARNING] malformed download report ignored");
    return;
  }
  if (*gameId == 0) return;
  // While a retry is pending current_ still names the failed packet, so a repeated report of it
  // would match. The flag keeps such a report from being counted as another failure.
  if (current_.first != *gameId || current_.second != *packetId || retryPending_) {
    // Not the packet in flight (a late report of a cancelled or earlier download).
    return;
  }
  // A final status ends a cancelled download. The packet is not marked installed even if it
  // succeeded, and current_ is released so that the queue can go on. If the player has queued the
  // game again meanwhile, its packet is requested anew.
  if (*status == platform::kDownloadStatusSuccess || *status == platform::kDownloadStatusFailed) {
    if (cancelDownload_ && *cancelDownload_ == current_) {
      cancelDownload_.reset();
      ClearCurrent();
      TryContinueDownloading();
      return;
    }
  }
  if (*status == platform::kDownloadStatusSuccess) {
    // HandleSuccess releases current_ and stores the packet as installed, then listeners are told,
    // and the next request comes last, so the event for this packet precedes the start of another.
    HandleSuccess(*gameId, *packetId);
    Bus().Send(Event_GamesList_DownloadProcess, payload);
    TryContinueDownloading();
    return;
  }
  if (*status == platform::kDownloadStatusFailed) {
    HandleFailed(*gameId, *packetId,
                 platform::ReadString(report, "failure") == platform::kDownloadFailureUnavailable);
    Bus().Send(Event_GamesList_DownloadProcess, payload);
    // current_ is still set while a retry or a probe is waiting, and the queue must then hold
    // still.
    if (current_.first == 0) TryContinueDownloading();
    return;
  }
  UpdateJournal(*gameId);
  Bus().Send(Event_GamesList_DownloadProcess, payload);
}

void m_gameslist::HandleSuccess(int64_t gameId, const std::string& packetId) {
  platform::DocumentStore& store = env_.platform.store;
  Value game = store.Find(kGames, "id", gameId);
  // Copied first, since ClearCurrent empties currentHash_.
  const std::string verifiedHash = currentHash_;
  ClearCurrent();
  if (!game.is_object()) {
    Trace("[WARNING] packet of a game no longer listed: " + std::to_string(gameId));
    return;
  }
  Value packets = ReadList(platform::ReadField(game, "packets"));
  Value landed;
  for (Value& packet : packets) {
    if (!packet.is_object() || platform::ReadField(packet, "ID") != packetId) continue;
    if (platform::ReadField(packet, "hash") != verifiedHash) {
      // The manifest changed while the packet was on its way: what landed was verified
      // against the old hash, so the packet stays to download.
      Trace("[WARNING] packet " + packetId + " of game " + std::to_string(gameId) +
            " changed during its download; it is downloaded again");
      continue;
    }
    packet["installed"] = true;
    landed = packet;
  }
  store.Update(kGames, "id", gameId, Value{{"packets", StoreList(packets)}});
  if (!landed.is_null()) {
    // The downloaded copies are recorded apart from the game's manifest, with the hash of what
    // landed. A packet fetched again has its hash replaced, a new one is appended, and the first
    // one creates the record. A packet whose manifest hash changed leaves landed null and does not
    // get here.
    Value copies = store.Find(kInstalled, "id", gameId);
    if (copies.is_object()) {
      Value list = ReadList(platform::ReadField(copies, "packets"));
      bool found = false;
      for (Value& copy : list) {
        if (!copy.is_object() || platform::ReadField(copy, "ID") != packetId) continue;
        copy["hash"] = platform::ReadField(landed, "hash");
        found = true;
      }
      if (!found) list.push_back(landed);
      store.Update(kInstalled, "id", gameId, Value{{"packets", list}});
    } else {
      store.Insert(kInstalled, Value{{"id", gameId}, {"packets", Value::array({landed})}});
    }
  }
  UpdateJournal(gameId);
}

void m_gameslist::HandleFailed(int64_t gameId, const std::string& packetId, bool unavailable) {
  LogFailedPacket(gameId);
  UpdateJournal(gameId);
  const int retries = static_cast<int>(std::size(kRetryDelays));
  // failures_ is the index of the next delay and is raised by ScheduleRetry afterwards: the first
  // failure uses entry 0, the second entry 1. When it equals the number of delays the table is
  // used up.
  if (failures_ < retries) {
    ScheduleRetry(kRetryDelays[failures_]);
    return;
  }
  // The back-off is over: whether to wait or to pause depends on who is at fault. The packet
  // stays "in flight" until the servers have been asked.
  retryPending_ = true;
  m_net* net = root_->Net();
  // Without a network model there is nobody to ask, and the servers are taken as reachable.
  if (!net) return DecideAfterBackOff(gameId, packetId, unavailable, true);
  net->ProbeServers(scope_.Guard([this, gameId, packetId, unavailable](bool reachable) {
    DecideAfterBackOff(gameId, packetId, unavailable, reachable);
  }));
}

void m_gameslist::ScheduleRetry(double delay) {
  ++failures_;
  retryPending_ = true;
  env_.toolkit.StartTimer(kRetryTimer, delay, scope_.Guard([this] { RetryPacket(); }));
}

void m_gameslist::DecideAfterBackOff(int64_t gameId, const std::string& packetId, bool unavailable,
                                     bool reachable) {
  // Cancelled, paused and resumed, or otherwise moved on meanwhile.
  if (!retryPending_ || current_ != std::make_pair(gameId, packetId)) return;
  const std::string what = "packet " + packetId + " of game " + std::to_string(gameId);
  if (!reachable) {
    // A network loss: the game keeps its place and goes on at the next online message.
    Trace("[WARNING] " + what + " failed and the servers cannot be reached; waiting for online");
    // Also sets the failure count to 0, so the packet starts with the full series of retries once
    // the queue goes on.
    ClearCurrent();
    if (m_net* net = root_->Net()) net->GoOffline();
    return;
  }
  if (unavailable) {
    // The servers answer but cannot serve the packet for now: asked again, less and less often.
    const int later = failures_ - static_cast<int>(std::size(kRetryDelays));
    // The first wait after the table has later = 0 and lasts kLaterRetryFirst; the following ones
    // last 2, 4 and 8 times as long until kLaterRetryMax caps them. The exponent grows because
    // ScheduleRetry raises failures_.
    const double delay = std::min(kLaterRetryMax, kLaterRetryFirst * std::ldexp(1.0, later));
    Trace("[WARNING] " + what + " is not served for now; asked again in " +
          std::to_string(static_cast<int>(delay)) + " s");
    ScheduleRetry(delay);
    return;
  }
  Trace("[WARNING] " + what + " failed again while the servers answer; the game is paused");
  ClearCurrent();
  PauseDownloadingGame(gameId);
  TryContinueDownloading();
}

void m_gameslist::RetryPacket() {
  if (!retryPending_) return;
  // Lowered before the new request, as reports are dropped while it is set.
  retryPending_ = false;
  // A copy and not a reference, because ClearCurrent and DownloadPacket assign to current_ while
  // these values are in use.
  const auto [gameId, packetId] = current_;
  Value queue = GetDownloadingQueue();
  int order = GetGameOrderInQueue(queue, gameId);
  if (order < 0 || platform::ReadField(queue[order], "status") != STATUS_PROCESS) {
    // Paused or gone meanwhile: the queue goes on without it.
    ClearCurrent();
    TryContinueDownloading();
    return;
  }
  const int failures = failures_;
  if (!DownloadPacket(gameId, packetId)) {
    ClearCurrent();
    return;
  }
  failures_ = failures;
}

// ---- Journal ----------------------------------------------------------------------------------

Value m_gameslist::GetDownloadJournal(int64_t gameId) const {
  return env_.platform.store.Find(kJournal, "id", gameId);
}

Value m_gameslist::StartDownloadJournal(int64_t gameId) {
  platform::DocumentStore& store = env_.platform.store;
  Value game = store.Find(kGames, "id", gameId);
  const int64_t bundle = game.is_object() ? platform::GetInt(game, "app_size", 0) : 0;
  const int64_t now = NowOrDevice();
  auto start = env_.toolkit.getTimeDMY();
  if (store.Find(kJournal, "id", gameId).is_null()) {
    Value record{{"id", gameId}, {"dwnld_progress", 0}, {"play_last_action", "Play"}};
    if (start) record["dwnld_time_start"] = *start;
    record["last_time"] = now;
    record["dwnld_time"] = 0;
    record["dwnld_time_end"] = 0;
    record["bundle_size"] = bundle;
    record["isDownloaded"] = false;
    store.Insert(kJournal, record);
  } else {
    // A restart resets the clock and the time spent but keeps the other fields, such as the last
    // play action. If the device gives no start time, the earlier one remains.
    Value fields{{"last_time", now}, {"dwnld_time", 0}, {"bundle_size", bundle}};
    if (start) fields["dwnld_time_start"] = *start;
    store.Update(kJournal, "id", gameId, fields);
  }
  return store.Find(kJournal, "id", gameId);
}

void m_gameslist::UpdateJournal(int64_t gameId) {
  platform::DocumentStore& store = env_.platform.store;
  Value journal = store.Find(kJournal, "id", gameId);
  if (!journal.is_object()) return;
  const int64_t now = NowOrDevice();
  const int64_t last = platform::GetInt(journal, "last_time", now);
  // Adds the time since the last entry, and nothing if the clock was set back. With 40 s spent and
  // last_time 100, a report at 107 gives 47; one at 95 leaves 40 and counts on from 95.
  const int64_t spent =
      platform::GetInt(journal, "dwnld_time", 0) + std::max<int64_t>(0, now - last);
  // Reports come several times a second: within the same second nothing would change.
  if (now == last && platform::ReadField(journal, "dwnld_time_end") == 0) return;
  store.Update(kJournal, "id", gameId,
               Value{{"dwnld_time", spent}, {"dwnld_time_end", 0}, {"last_time", now}});
}

void m_gameslist::LogFailedPacket(int64_t gameId) {
  Value journal = GetDownloadJournal(gameId);
  if (!journal.is_object()) return;
  Value fields = Value::object();
  fields["game_id"] = gameId;
  fields["dwnld_progress"] = platform::ReadField(journal, "percents");
  fields["dwnld_success"] = false;
  fields["play_last_action"] = platform::ReadField(journal, "play_last_action");
  fields["dwnld_time_start"] = platform::ReadField(journal, "dwnld_time_start");
  fields["dwnld_time_end"] = 0;
  fields["dwnld_time"] = vazevev::getTimeBySecs(platform::GetInt(journal, "dwnld_time", 0));
  fields["bundle_size"] = platform::ReadField(journal, "bundle_size");
  fields["dlt_status"] = false;
  fields["connect_lost"] = true;
  env_.platform.bridge.LogAnalytics("DownloadStatus", fields, true);
}

// ---- Launch, cancel, delete -------------------------------------------------------------------

bool m_gameslist::PlayGame(int64_t gameId) {
  platform::DocumentStore& store = env_.platform.store;
  Value game = store.Find(kGames, "id", gameId);
  if (auto now = ServerNow(); now && game.is_object()) {
    store.Update(kGames, "id", gameId, Value{{"date_of_play", *now}});
  }
  if (!game.is_object() || platform::ReadField(game, "installed") != true ||
      platform::ReadField(game, "ready") != true) {
    return false;
  }
  // Raised before the host is asked, so GetGameState reports a running game and the queue's own
  // continuation holds off during the check. A refusal lowers it again, and the hub is still
  // showing because the levels are switched further down.
  startPlayGame_ = true;
  currentGameRunning_ = gameId;
  if (!env_.platform.host.AcceptLaunch(gameId, platform::ReadField(game, "packets"))) {
    Trace("[WARNING] the game host refused to launch game " + std::to_string(gameId));
    startPlayGame_ = false;
    return false;
  }
  // NowOrDevice yields a value even when ServerNow has none, so a launch leaves a play date in
  // either case.
  store.Update(kGames, "id", gameId, Value{{"date_of_play", NowOrDevice()}});
  env_.platform.bridge.LogAnalytics("StartGame", Value::object(), false);
  env_.platform.engine.SwitchLevel(platform::Level::kGame);
  env_.platform.host.SetLevel(platform::GameLevel::kGame);
  env_.platform.scene.HubLevel().SetVisible(false);
  env_.platform.facts.orientation = "landscape";
  Bus().Send(Event_GamesList_GameLevel, Value{{"running", true}});
  return true;
}

void m_gameslist::HandleBackToHub() {
  // The hub shows again as it was before the launch, and the queue goes on by itself.
  env_.platform.engine.SwitchLevel(platform::Level::kHub);
  env_.platform.scene.HubLevel().SetVisible(true);
  env_.platform.facts.orientation = "portrait";
  Bus().Send(Event_GamesList_GameLevel, Value{{"running", false}});
  // The flag is already down if the player started an install since the launch. Otherwise it must
  // fall before the queue continues, as InstallGameImpl turns a continuation away while it is set.
  if (!startPlayGame_) return;
  startPlayGame_ = false;
  TryContinueDownloading();
}

void m_gameslist::CancelGame(int64_t gameId) {
  Value queue = GetDownloadingQueue();
  int order = GetGameOrderInQueue(queue, gameId);
  bool continueAfter = false;
  if (current_.first == gameId) {
    if (retryPending_) {
      // Nothing is on its way: the back-off is dropped and the queue goes on.
      ClearCurrent();
      continueAfter = true;
    } else {
      // The packet is still on its way, so current_ stays set and blocks new requests. The
      // callback compares this mark with the final report and then moves the queue on.
      cancelDownload_ = current_;
    }
  }
  if (order >= 0) {
    queue.erase(queue.begin() + order);
    WriteQueue(queue);
  }
  platform::DocumentStore& store = env_.platform.store;
  Value game = store.Find(kGames, "id", gameId);
  // The packets are marked as not installed, so a later install downloads the game from its first
  // packet. For a game without a record the host is given null.
  Value packets =
      game.is_object() ? PacketsNotInstalled(platform::ReadField(game, "packets")) : Value();
  if (game.is_object()) {
    store.Update(kGames, "id", gameId,
                 Value{{"installed", false}, {"ready", true}, {"packets", packets}});
  }
  env_.platform.host.DeleteGame(gameId, packets);
  Bus().Send(Event_GamesList_DownloadCancel, GameIdPayload(gameId));
  // Comes last, so that the next download starts after the store, the host and the listeners have
  // dealt with the cancelled game.
  if (continueAfter) TryContinueDownloading();
}

void m_gameslist::DeleteGame(int64_t gameId) {
  Value click = Value::object();
  click["button_source"] = "delete";
  click["tab_name"] = "empty";
  click["game_id"] = gameId;
  click["info_type"] = "empty";
  click["popup_name"] = "gamedescription";
  env_.platform.bridge.LogAnalytics("ClickButton", click, true);

  // Goes first because CancelGame takes care of a packet in flight or a pending retry. Listeners
  // then receive the cancel event before the delete event.
  if (GetGameOrderInQueue(GetDownloadingQueue(), gameId) >= 0) CancelGame(gameId);
  platform::DocumentStore& store = env_.platform.store;
  Value game = store.Find(kGames, "id", gameId);
  Value packets =
      game.is_object() ? PacketsNotInstalled(platform::ReadField(game, "packets")) : Value();
  if (game.is_object()) {
    store.Update(kGames, "id", gameId,
                 Value{{"installed", false},
                       {"ready", true},
                       {"packets", packets},
                       {"date_of_play", false},
                       {"date_install", false}});
  }
  // Without this the record of downloaded copies would go on claiming the game's folder in
  // IsPacketFolderClaimed.
  store.Delete(kInstalled, "id", gameId);
  env_.platform.host.DeleteGame(gameId, packets);
  Bus().Send(Event_GamesList_DeleteGame, GameIdPayload(gameId));
}

}  // namespace hub
