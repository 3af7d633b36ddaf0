// m_gameslist: the games-list model. Trace tag "[GAMESLIST]".
//
// Sync (m_gameslist_sync.cpp). On every "Event_Net_Online" whose `online` is true the model
// asks the API host for the games ("games?lang=LANG&store=STORE"), removes the stored games
// the answer no longer lists (only their game record: queue entries, downloaded copies,
// journals and files stay), updates or inserts the rest, then fetches each game's manifest
// from the content host, one at a time, and then the player's likes. A games entry whose `ID`
// is not a positive whole number is traced and skipped; the rest is applied. Empty
// lists are stored as 0 (and read back as empty lists); an `icon` of "" is stored as 0.
// A changed `hash` of a packet that the game's downloaded copies list marks that packet not
// installed and, for an installed game, puts the game into the update list.
// A manifest chain starts only when none is under way; a chain whose answer was lost (dropped
// while a game ran, or never answered) is abandoned so that the next games answer starts a
// new one. An online message while a sync runs asks for one more sync at its end instead of
// starting another. A manifest or packet entry that is unusable refuses the whole manifest.
// A packet stays installed across manifests only while its hash and size are unchanged.
// Writes: the games answer is written kGamesPerSlice games a tick, one transaction a slice
// (a newer answer replaces one still being written), and the stored games it no longer lists
// are removed with the last slice; a game or manifest that brings nothing new is not written.
// The manifests are asked for from the answer on; those answered are committed together, in
// one transaction, once kManifestsPerWrite have come, kManifestsWriteDelay seconds after the
// first of them, at the end of the chain and before a new games answer is written. Each is
// worked out from the store and written into that transaction (a DocumentStore::Pending) when
// it is answered, while the next request is on its way, and the parsed copy of the games (see
// Queries) reads it back then, so that only the commit is left for those moments; any other
// write to the store commits the transaction first. The manifests answered while a games
// answer is being written wait for its end and are then written from the next tick on,
// kManifestsPerWrite a tick (all of them before a new games answer), each time committed; so
// do those answered while the shared tables are being made a step a tick (for the list, in the
// middle of a sync), until the next of the moments above, so that the tables get finished.
// "Event_GamesList_Updated" goes out when the chain has ended, the games and manifests are in
// the store and the list's shared tables are made from them (for a large catalogue over a few
// ticks, see AnnounceWhenTablesMade). A crash before a commit leaves the games it holds as they
// were; the next start asks for those manifests again.
//
// Installer (m_gameslist_installer.cpp). The download queue lives in the store record
// "installing_queue" of "zurireza/local": entries {id, status "process"|"paused"}, active ones
// first; the head is downloaded, one packet in flight for the whole hub. Each packet is handed
// to the game host with its expected size and SHA-256, so it counts as installed only once the
// host verified it. A "failed" packet is requested again after 1, 2 and 4 seconds (the packet
// stays "in flight" meanwhile); when the third retry fails as well, the server client's probe
// decides: servers out of reach (or no connection) leave the game queued as it was, the hub
// goes offline and the next online message resumes it; servers that answer but do not serve
// the packet (the host's "unavailable") get it asked again after 8 s doubling up to 30 s;
// any other failure pauses the game and the next active game goes on. A cancel marks exactly the
// game and packet in flight, and only that packet's result is discarded; a result that names
// another packet than the one in flight is ignored. A queue entry whose game record is gone is
// dropped when the queue reaches it. An entry of an installed game that no longer waits for an
// update (e.g. after a restart, when the update list starts empty) is finished by the queue rather
// than blocking it.
//
// Running flag: set by PlayGame. The installer's own continuation stops while it is set; a
// player's own InstallGame clears it and goes on, and so does the game host's message that the
// game has ended (kEventGameHostBackToHub), after which the queue goes on by itself.
//
// Journal: one "zurireza/analitics" record per game (see StartDownloadJournal); every report
// of a packet adds the time since `last_time` to `dwnld_time`. On a "success" the journal and
// "Event_GamesList_DownloadProcess" come before the next packet or game starts.
//
// Packet folders (m_gameslist_orphans.cpp): folders under games/ that no record claims are
// listed at start and settled when the manifests are in: a listed game's packets that check
// out against its manifest are marked installed again, other folders are removed.
//
// Queries (m_gameslist_queries.cpp) return new lists, read from a parsed copy of the stored
// games that follows every change of the store (DocumentStore::Mirror): writes to other
// collections leave it as it is, writes to the games have it parse the changed records again.
// It is first filled, and the shared tables first made, while the loader runs (kReadGamesDelay
// after Initialize). The shared tables hold one copy of each ready game's record (see
// SharedGamesCategories), kept for the next tables while the stored record reads the same.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hub/models/model_base.h"
#include "hub/names.h"
#include "platform/bus.h"
#include "platform/store.h"
#include "platform/value.h"

namespace hub {

class m_gameslist : public model_base {
 public:
  using Value = platform::Value;

  static constexpr const char* kTag = "[GAMESLIST]";

  static constexpr const char* Event_GamesList_Updated = "Event_GamesList_Updated";
  static constexpr const char* Event_GamesList_DownloadStart = "Event_GamesList_DownloadStart";
  static constexpr const char* Event_GamesList_DownloadProcess = "Event_GamesList_DownloadProcess";
  static constexpr const char* Event_GamesList_DownloadComplete =
      "Event_GamesList_DownloadComplete";
  static constexpr const char* Event_GamesList_DownloadCancel = "Event_GamesList_DownloadCancel";
  static constexpr const char* Event_GamesList_DeleteGame = "Event_GamesList_DeleteGame";
  static constexpr const char* Event_GamesList_HasFreeGame = "Event_GamesList_HasFreeGame";
  // {running: flag}: true once a launched game's level is up, false when the game host
  // returns to the hub. The hub's bars stay off the screen in between.
  static constexpr const char* Event_GamesList_GameLevel = "Event_GamesList_GameLevel";

  // Queue entry statuses.
  static constexpr const char* STATUS_PROCESS = "process";
  static constexpr const char* STATUS_PAUSED = "paused";

  // Game states (GetGameState).
  static constexpr const char* GAME_STATE_NOT_READY = "GAME_STATE_NOT_READY";
  static constexpr const char* GAME_STATE_AVAILABLE = "GAME_STATE_AVAILABLE";
  static constexpr const char* GAME_STATE_QUEUED = "GAME_STATE_QUEUED";
  static constexpr const char* GAME_STATE_DOWNLOADING = "GAME_STATE_DOWNLOADING";
  static constexpr const char* GAME_STATE_PAUSED = "GAME_STATE_PAUSED";
  static constexpr const char* GAME_STATE_INSTALLED = "GAME_STATE_INSTALLED";
  static constexpr const char* GAME_STATE_NEED_UPDATE = "GAME_STATE_NEED_UPDATE";
  static constexpr const char* GAME_STATE_UPDATING = "GAME_STATE_UPDATING";
  static constexpr const char* GAME_STATE_RUNNING = "GAME_STATE_RUNNING";

  // Store collections.
  static constexpr const char* kGames = names::kGamesCollection;
  static constexpr const char* kInstalled = names::kInstalledCollection;
  static constexpr const char* kLocal = names::kLocalCollection;
  static constexpr const char* kJournal = names::kJournalCollection;

  // A game released this many seconds ago (59 days) is still "new".
  static constexpr int64_t kNewGameSpan = 5097600;
  // Seconds before each retry of a failed packet. When the last retry fails too, the servers
  // are probed: unreachable, the game stays queued until the next online message; reachable
  // but not serving the packet (the host reports it "unavailable"), it is asked again after
  // kLaterRetryFirst seconds doubling up to kLaterRetryMax; otherwise the game is paused.
  static constexpr double kRetryDelays[] = {1, 2, 4};
  static constexpr double kLaterRetryFirst = 8;
  static constexpr double kLaterRetryMax = 30;
  static constexpr const char* kRetryTimer = "tmr_gameslist_packet_retry";
  // A games answer is written this many games a tick, each slice in one transaction, so that
  // a large catalogue never freezes a frame; the manifests follow the last slice.
  static constexpr size_t kGamesPerSlice = 200;
  static constexpr const char* kGamesWriteTimer = "tmr_gameslist_games_write";
  // Answered manifests are written this many at a time, or this many seconds after the first
  // of them came, in one transaction: one sync to disk for many manifests.
  static constexpr size_t kManifestsPerWrite = 100;
  static constexpr double kManifestsWriteDelay = 0.5;
  static constexpr const char* kManifestsWriteTimer = "tmr_gameslist_manifests_write";
  // At the sync's end the shared tables are made over ticks: the ready games' records copied
  // for them this many a tick (kBannersPerStep when the banners are the first to ask), then
  // each table sorted from those copies in a tick of its own.
  static constexpr size_t kBannersPerStep = 1000;
  static constexpr size_t kCategoryCopiesPerStep = 1000;
  static constexpr const char* kTablesTimer = "tmr_gameslist_tables";

  // Seconds after Initialize at which the stored games are first read and parsed and the
  // shared tables made.
  static constexpr double kReadGamesDelay = 0.1;

  explicit m_gameslist(HubEnv& env);
  void Initialize(m_vazevev& root) override;

  // ---- Sync --------------------------------------------------------------------------------
  // Sends the games request (also what every online message does).
  void UpdateGamesList();
  // Manifests still to fetch, in games-answer order; installed games whose packets changed.
  std::vector<int64_t> RequestGameDataList() const {
    return {requestGameDataList_.begin(), requestGameDataList_.end()};
  }
  const std::vector<int64_t>& GamesToUpdate() const { return gamesToUpdate_; }

  // ---- Queries -----------------------------------------------------------------------------
  // The stored game record, or an empty record.
  Value GetGameData(int64_t gameId) const;
  // Every ready game record in store order (an empty list when none).
  Value GetAllGames() const;
  Value GetAllBannersGames() const;
  // {new, recommended, sales, continue, popular: [game...], series: {name: [game...]}}.
  Value GetGamesCategories() const;
  Value GetRecommendedList() const;
  // The same tables, shared and never changed: made again only when what they are read from
  // changed (the games; for the categories also the offers and, for the "new" row, the server
  // time crossing a game's release span), so a holder of the last one knows by the pointer
  // that nothing changed. Their records are shared too: each game's record is copied once and
  // held by every table and row it is in, and a table made again holds the same record for a
  // game whose stored record did not change since (so a holder knows that by the pointer too).
  using Records = std::vector<std::shared_ptr<const Value>>;
  struct GamesTable {
    // The rows "new", "recommended", "sales", "continue" and "popular", in that order.
    std::vector<std::pair<std::string, Records>> rows;
    // One row per series, in the order the series first appear among the games.
    std::vector<std::pair<std::string, Records>> series;
  };
  std::shared_ptr<const GamesTable> SharedGamesCategories() const;
  std::shared_ptr<const Records> SharedRecommendedList() const;
  std::shared_ptr<const Records> SharedBannersGames() const;
  // A step of making the shared tables of the current games, for a caller that would rather
  // wait a few ticks than have them made at once: up to kGamesPerSlice ready games all of
  // them; more as the sync's end makes them (kCategoryCopiesPerStep records copied, or the
  // categories, or the recommended row, or the banners). True once all three are made; the
  // Shared* calls then answer at once.
  bool ContinueTables() const;
  // The tables as GetGamesCategories and the lists give them.
  static Value ToValue(const GamesTable& table);
  static Value ToValue(const Records& records);
  // The list with its most recently played game swapped into first place.
  static Value SortGamesList(Value list);
  // The game whose `is_game_of_month` is true, or an empty record.
  Value GetGameOfMonth() const;
  bool IsGameInstallProcess(int64_t gameId) const;
  bool IsGameInstallProcessPaused(int64_t gameId) const;
  bool IsGameNeedUpdate(int64_t gameId) const;
  // One of the GAME_STATE_* names (GAME_STATE_RUNNING while the running flag is set).
  std::string GetGameState(int64_t gameId) const;
  // The liked game ids (an empty list for none); a new list the caller may change.
  Value GetUserLikes() const;
  void SetUserLikes(const Value& list);
  void OpenGameDescription(const Value& game);
  void OpenSerieDescription(const Value& serie);
  void OpenSignIn(const Value& ignored = nullptr);

  // ---- Installer ---------------------------------------------------------------------------
  // True when it started a packet download.
  bool InstallGame(int64_t gameId);
  void PauseDownloadingGame(int64_t gameId);
  void ContinueDownloadingGame(int64_t gameId);
  // The stored queue (an empty list for 0).
  Value GetDownloadingQueue() const;
  // {game id, packet ID} in flight; {0, ""} when none.
  std::pair<int64_t, std::string> CurrentPacketDownload() const { return current_; }
  // True between a failed packet and its retry.
  bool IsRetryPending() const { return retryPending_; }

  // ---- Launch, cancel, delete --------------------------------------------------------------
  bool PlayGame(int64_t gameId);
  void CancelGame(int64_t gameId);
  void DeleteGame(int64_t gameId);
  bool IsGameRunning() const { return startPlayGame_; }
  int64_t GetCurrentPlayedGame() const { return currentGameRunning_; }

  // ---- Download journal --------------------------------------------------------------------
  // Inserts the game's journal for a download the player starts ({id, dwnld_progress 0,
  // play_last_action "Play", dwnld_time_start, last_time, dwnld_time 0, dwnld_time_end 0,
  // bundle_size, isDownloaded false}), or restarts an existing one (start time, last_time,
  // dwnld_time 0 and bundle_size). Returns the record as stored.
  Value StartDownloadJournal(int64_t gameId);
  Value GetDownloadJournal(int64_t gameId) const;

  // "Now" of the catalogue: server-clock Unix seconds, nothing before the clock is set.
  std::optional<int64_t> ServerNow() const;
  // The same, falling back on the device clock.
  int64_t NowOrDevice() const;

 private:
  platform::Bus& Bus() const;

  // Sync.
  void HandleNetOnline(const platform::Payload& payload);
  void HandleGamesAnswer(Value& result);
  void WriteGamesSlice();
  // Writes the entry's game; true when the store holds it afterwards.
  bool SaveGameEntry(const Value& entry);
  void StartManifestChain();
  void RequestNextManifest();
  void HandleManifestAnswer(const std::string& uri, Value& result);
  // The chain's end, once the games and manifests are stored: "Event_GamesList_Updated", once
  // the shared tables are made (see AnnounceWhenTablesMade).
  void EndSync();
  // Makes the shared tables of what the sync stored, then sends "Event_GamesList_Updated". Up
  // to kGamesPerSlice ready games all at once; more a step a tick (kCategoryCopiesPerStep of
  // the games' records copied, then the categories, the recommended row and the banners),
  // so that the list finds them made; the message goes out at once
  // when the games change meanwhile (the tables are then made when they are asked for).
  void AnnounceWhenTablesMade();
  void TablesStep(uint64_t version);
  void Announce();
  std::string GamesUri() const;
  // A games request or a manifest chain awaits an answer.
  bool IsSyncRunning() const;
  // What writing a manifest does to its game: the fields that change (none: no write) and
  // whether an installed game gets an update.
  struct ManifestPlan {
    Value changed;
    bool markForUpdate = false;
  };
  struct AnsweredManifest {
    int64_t id = 0;
    Value packets;  // the manifest's usable packets, without `installed`
  };
  // An answered manifest: written at once into manifestsWrite_, or, while a games answer is
  // being written, earlier manifests wait or the tables are being made, after them.
  void TakeManifest(AnsweredManifest answered);
  // Works the manifest out from the store as it is now and adds its write to manifestsWrite_.
  void WriteManifest(int64_t id, Value packets);
  // The shared tables are being made a step at a time (for the list, which waits for them):
  // a write to the games between two steps would start them again.
  bool TablesBeingMade() const;
  // Commits manifestsWrite_ with the waiting manifests, `most` of them (in answer order),
  // written first; the rest follow a tick later, kManifestsPerWrite at a time.
  void WriteAnsweredManifests(size_t most = kManifestsPerWrite);
  // WriteAnsweredManifests from its timer, `seconds` from now (0: the next tick); a start
  // before that replaces it.
  void WriteManifestsIn(double seconds);
  // The manifest's usable packets; nothing (traced) when it is to be refused.
  std::optional<Value> UsablePackets(const Value& manifest);
  // The write of a manifest to its game as the store holds it now; nothing for a game not
  // stored (traced when `trace`).
  std::optional<ManifestPlan> PlanManifest(int64_t id, Value packets, bool trace);
  void RequestLikes();
  // The ready games in store order, from games_ brought up to date first.
  const std::vector<const Value*>& ReadyGames() const;
  // Brings games_ up to date, parsing what was written since; the lists made from it are
  // made again at the next ReadyGames. The sync calls it after each of its writes, so that
  // the parsing is spread over the sync's ticks instead of falling on the first read after.
  void RefreshGames() const;
  // The stored game of that id (the first, as the store finds it) from games_ while it is
  // current, else read into `read`; null when none.
  const Value* StoredGame(int64_t gameId, Value& read) const;

  // Packet folders no record claims (m_gameslist_orphans.cpp).
  bool IsPacketFolderClaimed(int64_t gameId) const;
  void ListOrphanedPacketFolders();
  void SettleOrphanedPacketFolders();
  void ReadoptPackets(int64_t gameId, const Value& game, const std::vector<std::string>& files);

  // Installer.
  bool InstallGameImpl(int64_t gameId, bool continuation);
  // `playerAction`: a resume by the player, which (like the player's own InstallGame) clears
  // the running flag instead of stopping on it.
  void TryContinueDownloading(bool playerAction = false);
  std::optional<std::string> GetPacketForDownload(const Value& game) const;
  bool DownloadPacket(int64_t gameId, const std::string& packetId);
  static Value QueueSort(Value queue);
  bool HasGameToDownload() const;
  void WriteQueue(const Value& queue);
  static int GetGameOrderInQueue(const Value& queue, int64_t gameId);
  void CompleteGame(int64_t gameId);
  void HandleDownloadPacketCallBack(const platform::Payload& payload);
  void HandleSuccess(int64_t gameId, const std::string& packetId);
  void HandleFailed(int64_t gameId, const std::string& packetId, bool unavailable);
  void ScheduleRetry(double delay);
  void DecideAfterBackOff(int64_t gameId, const std::string& packetId, bool unavailable,
                          bool reachable);
  void RetryPacket();
  void UpdateJournal(int64_t gameId);
  void LogFailedPacket(int64_t gameId);
  void ClearCurrent();
  void HandleBackToHub();

  // A games answer being written, kGamesPerSlice games a tick.
  struct GamesWrite {
    Value games;                  // the answer's list; each entry emptied once written
    std::vector<size_t> entries;  // the valid entries, in answer order
    std::set<int64_t> listed;     // their IDs
    size_t next = 0;              // the next entry to write
    size_t present = 0;           // entries whose game the store holds
  };
  std::unique_ptr<GamesWrite> gamesWrite_;

  std::deque<int64_t> requestGameDataList_;  // asked for from the front
  std::vector<int64_t> gamesToUpdate_;
  bool manifestInFlight_ = false;
  bool chainEnded_ = false;      // the chain ended while the games were still being written
  bool endWhenWritten_ = false;  // the chain ended; the message waits for the last manifests
  bool syncWanted_ = false;      // an online message came while a sync ran
  std::string manifestUri_;      // the manifest the chain under way waits for
  std::vector<AnsweredManifest> answeredManifests_;  // answered, not written, in answer order
  // The manifests' writes, committed together (see WriteAnsweredManifests), and how many
  // manifests it holds.
  platform::DocumentStore::Pending manifestsWrite_;
  size_t manifestsPending_ = 0;

  std::vector<int64_t> orphanedFolders_;  // listed at start, settled after the sync

  std::pair<int64_t, std::string> current_{0, ""};
  std::string currentHash_;  // the hash the host verifies the packet in flight against
  bool hasFree_ = false;
  std::optional<std::pair<int64_t, std::string>> cancelDownload_;
  int failures_ = 0;  // failed reports of the packet in flight
  bool retryPending_ = false;

  bool startPlayGame_ = false;
  int64_t currentGameRunning_ = 0;

  // The stored games, parsed once and kept in step with the store; the ready ones, and the
  // first record of each whole-number id, as of its last refresh.
  mutable platform::DocumentStore::Mirror games_;
  mutable std::vector<const Value*> readyGames_;
  mutable std::unordered_map<int64_t, const Value*> gameById_;
  // games_ changed since readyGames_ and gameById_ were made (they may point at freed rows).
  mutable bool readyStale_ = false;
  // Counts the times readyGames_ was made again.
  mutable uint64_t readyVersion_ = 0;

  // Copies of the ready games' records, by the parsed record each was copied from, for the
  // tables to share. Made again, a step at a time, when the ready games change: a record equal
  // in every type and value to the copy made before keeps that copy (a key is never read
  // through: after a refresh it may point at freed or other memory).
  using RecordPool = std::unordered_map<const Value*, std::shared_ptr<const Value>>;
  static constexpr size_t kComparesPerCopy = 8;
  struct PoolBuild {
    bool started = false;
    uint64_t version = 0;
    size_t next = 0;  // the next of the ready games to copy
    RecordPool made;
  };
  // Copies up to `most` more records into the pool being made (and compares up to
  // kComparesPerCopy times as many with the copies made before): true when the pool was that
  // of the current games already (nothing done), or with `most` unbounded once it is.
  bool PoolStep(size_t most) const;
  // The shared copy of a ready game's record (the pool is current).
  const std::shared_ptr<const Value>& Pooled(const Value* game) const;
  Records PooledRecords(const std::vector<const Value*>& games) const;

  // The shared tables and what each was made from.
  struct SharedCategories {
    std::shared_ptr<const GamesTable> table;
    uint64_t version = 0;
    Value offers;
    // The server time it holds for: none, or above `newFrom` and up to `newUntil` (a game
    // leaves or joins the "new" row outside).
    bool timed = false;
    double newFrom = 0;
    double newUntil = 0;
    bool HoldsAt(std::optional<int64_t> now) const;
  };
  struct SharedList {
    std::shared_ptr<const Records> list;
    uint64_t version = 0;
  };
  // Sorts the ready games into the rows of a table made from the pool (current), with the
  // offers and time of `made`.
  std::shared_ptr<const GamesTable> MakeGamesCategories(std::optional<int64_t> now,
                                                        SharedCategories& made) const;
  // A step of the categories being made: the pool's (see PoolStep), or sorting the games into
  // rows; with `most` unbounded all of it at once. True once the shared categories are those
  // of now.
  bool ContinueCategories(size_t most) const;
  Records MakeRecommendedList() const;
  // The banner games in banner order (pointers into games_, or to `held`, a record read from
  // the store).
  std::vector<const Value*> BannerOrder(Value& held) const;
  // A step of the banners being made (the pool's, or the banners at once); true once the
  // shared banners are those of the current games.
  bool ContinueBanners(size_t most) const;
  mutable RecordPool pool_;
  mutable std::optional<uint64_t> poolVersion_;  // the games the pool holds; none: stale
  mutable PoolBuild poolBuild_;
  mutable SharedCategories categories_;
  mutable SharedList recommended_;
  mutable SharedList banners_;
};

}  // namespace hub
