// The game host: the native side that shows in-game dialogs over a running game, keeps the
// games' content packets on the device, and launches games.
//
// In-game dialogs are registered by name and module path. Showing one loads the module at
// its path through the ModuleRegistry as the global of that name, calls its Init() once
// before the first Show, then Show(param) with the request's parameter unchanged (null when
// none was given).
//
// Packets live under the data folder:
//   <data>/games/<gameId>/<packetId>          a packet whose size and SHA-256 were verified
//   <data>/games/<gameId>/<packetId>.part     a download in progress (or left by an earlier run)
//   <data>/saves/<gameId>/                    the game's local saves
//   <data>/removing/                          packet folders of deleted games, being removed
//
// DownloadPacket streams the body into the .part file and hashes it while it arrives. Pump
// takes in what arrived for a bounded slice of the tick; two helper threads of the host
// write and hash the same bytes side by side, then sync and rename the part, so that neither
// the disk nor the hashing holds up the loop or the transfer. An older copy of the packet
// leaves its name at once and is removed by the helpers. Every report is the bus message
// kEventContentDownloadProgress with
//   {gameID, packetID, status, complete_bytes, total_bytes}
// where status is "process" while the packet is running (at most one such report every
// 0.1 s of the host's clock per download), then one final "success" or "failed" (a "failed"
// report also says why in `failure`, see kDownloadFailureUnavailable). The .part
// file is renamed into place (file and folder synced) only when its size and hash match;
// otherwise the report is "failed" and nothing exists under the final name. All reports,
// including the "failed" of a request rejected at once, are sent from Pump(), never inside
// the call that asked.
//
// A .part left by an earlier run is resumed with "Range: bytes=<size>-": the hash covers the
// part from its first byte, and the answer is used only as a 206 whose Content-Range starts
// at the part's size; a complete part is verified without any request. A 200, a 206 starting
// elsewhere or a 416 restarts the packet from zero with a clean file. A dropped body keeps
// the .part for the next request; a hash or size mismatch deletes it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/value.h"

namespace platform {

class Bus;
class Clock;
class Trace;

// Host message names.
inline constexpr const char* kEventContentDownloadProgress = "Event_Content_DownloadProgress";
inline constexpr const char* kEventResponseGetSave = "Event_Response_Get_Save";
// Sent (without a payload) when the running game has ended and the hub level shows again.
inline constexpr const char* kEventGameHostBackToHub = "Event_GameHost_BackToHub";

// Download statuses of the progress record.
inline constexpr const char* kDownloadStatusProcess = "process";
inline constexpr const char* kDownloadStatusSuccess = "success";
inline constexpr const char* kDownloadStatusFailed = "failed";

// Why a packet failed, in the `failure` field of a "failed" report: the servers could not be
// reached or did not serve it (no connection, no answer, a status of 500 or more, a body cut
// off), or what came was refused (another status, a wrong size or hash, a local file error,
// a request rejected at once).
inline constexpr const char* kDownloadFailureUnavailable = "unavailable";
inline constexpr const char* kDownloadFailureRefused = "refused";

// The record of kEventContentDownloadProgress: {gameID, packetID, status, complete_bytes,
// total_bytes}, and `failure` when one is given.
Value DownloadProgressRecord(int64_t gameId, const std::string& packetId, const char* status,
                             int64_t complete, int64_t total, const char* failure = nullptr);

// The module interface of a dialog shown over a running game.
class InGameDialog : public Module {
 public:
  virtual void Init() = 0;
  // `param` is the show request's parameter, or null when none was given.
  virtual void Show(const Value& param) = 0;
};

// Which level the engine shows: the hub's own, or a running game's.
enum class GameLevel { kHub, kGame };

class GameHost {
 public:
  virtual ~GameHost() = default;

  // Registers (or re-registers) an in-game dialog. False for an empty name or path.
  virtual bool RegisterDialog(const std::string& name, const std::string& modulePath) = 0;
  // Shows a registered dialog (see the top of this file). False when the name is not
  // registered or the module cannot be loaded as an InGameDialog; traced.
  virtual bool ShowDialog(const std::string& name, const Value& param = {}) = 0;

  // True when `bytes` more bytes fit in the data folder's file system.
  virtual bool HasFreeSpace(int64_t bytes) = 0;

  // Starts the download of one packet. Reports arrive from Pump() (top of this file).
  // gameId must be positive; packetId must match [A-Za-z0-9._-]{1,128}, not be "." or ".."
  // and not end in ".part"; anything else reports "failed" without touching a file.
  // expectedHash is the SHA-256 of the packet in hex.
  virtual void DownloadPacket(int64_t gameId, const std::string& packetId, const std::string& url,
                              int64_t expectedSize, const std::string& expectedHash) = 0;

  // Removes the game's packets and saves (<data>/games/<id>/ and <data>/saves/<id>/). A
  // download of the game still running is stopped and reports "failed". `packets` (the
  // game's packet list) is accepted for the callers' convenience; the whole folder goes.
  virtual bool DeleteGame(int64_t gameId, const Value& packets = {}) = 0;

  // True when every packet record {ID, size, hash} of `packets` is present under its final
  // name with that size and hash. False for an empty or malformed list. A packet this host
  // downloaded, or hashed before, is not read again while the file system shows it unchanged
  // since (same file, size, modification and change times).
  virtual bool AcceptLaunch(int64_t gameId, const Value& packets) = 0;

  // The games that have a packet folder (<data>/games/<id>/, the id a positive whole number),
  // each with the names of the files in it. Other entries of games/ are not the hub's.
  virtual std::map<int64_t, std::vector<std::string>> PacketFolders() const = 0;
  // Removes the game's packet folder only; its saves stay. A download of the game still
  // running is stopped and reports "failed". The folder leaves its name at once; its files
  // are removed on a helper thread (what a stopped run left is removed by the next).
  virtual bool DeletePackets(int64_t gameId) = 0;
  // Removes the game's local saves only (<data>/saves/<id>/); its packets stay. False for a
  // game id that is not positive or a folder that cannot be removed; no saves is no error.
  virtual bool DeleteSaves(int64_t gameId) = 0;

  // The level the engine side switched to; the host only records it.
  virtual void SetLevel(GameLevel level) = 0;
  virtual GameLevel Level() const = 0;
  // The running game has ended: the host is back on the hub level and sends
  // kEventGameHostBackToHub from the next Pump. Nothing happens on the hub level already.
  virtual void ReturnToHub() = 0;

  // Called every engine tick; never blocks.
  virtual void Pump() = 0;
};

// True for a packet id that may name a file: [A-Za-z0-9._-]{1,128}, not "." or "..", and
// not ending in ".part".
bool IsValidPacketId(std::string_view packetId);

// The registered in-game dialogs and their loading; shared by the real host and the
// scripted one.
class DialogHost {
 public:
  DialogHost(ModuleRegistry& registry, Trace& trace) : registry_(registry), trace_(trace) {}

  bool Register(const std::string& name, const std::string& modulePath);
  bool Show(const std::string& name, const Value& param);
  bool IsRegistered(const std::string& name) const { return paths_.count(name) != 0; }
  std::optional<std::string> PathOf(const std::string& name) const;

 private:
  ModuleRegistry& registry_;
  Trace& trace_;
  std::map<std::string, std::string> paths_;
  std::set<std::string> initialised_;
};

// The host of the desktop build: packets on the local file system, downloaded with its own
// libcurl multi handle.
class FileGameHost final : public GameHost {
 public:
  struct Options {
    std::string dataDir;  // the data folder; created when missing
    // Seconds of the host's clock between two "process" reports of one download.
    double progressInterval = 0.1;
    // Downloaded bytes a download may hold for the disk before its transfer waits (at least
    // a megabyte).
    size_t writeBufferBytes = size_t{16} << 20;
  };

  FileGameHost(Options options, Bus& bus, Trace& trace, const Clock& clock,
               ModuleRegistry& registry);
  ~FileGameHost() override;
  FileGameHost(const FileGameHost&) = delete;
  FileGameHost& operator=(const FileGameHost&) = delete;

  bool RegisterDialog(const std::string& name, const std::string& modulePath) override;
  bool ShowDialog(const std::string& name, const Value& param = {}) override;
  bool HasFreeSpace(int64_t bytes) override;
  void DownloadPacket(int64_t gameId, const std::string& packetId, const std::string& url,
                      int64_t expectedSize, const std::string& expectedHash) override;
  bool DeleteGame(int64_t gameId, const Value& packets = {}) override;
  bool AcceptLaunch(int64_t gameId, const Value& packets) override;
  std::map<int64_t, std::vector<std::string>> PacketFolders() const override;
  bool DeletePackets(int64_t gameId) override;
  bool DeleteSaves(int64_t gameId) override;
  void SetLevel(GameLevel level) override { level_ = level; }
  GameLevel Level() const override { return level_; }
  void ReturnToHub() override;
  void Pump() override;

  // Downloads not finished yet (waiting, hashing a part, or transferring).
  size_t ActiveDownloads() const;
  const std::string& DataDir() const;
  std::string PacketPath(int64_t gameId, const std::string& packetId) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  DialogHost dialogs_;
  GameLevel level_ = GameLevel::kHub;
  bool backToHub_ = false;  // to be reported at the next Pump
};

}  // namespace platform
