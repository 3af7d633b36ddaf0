/*
 * Plays the host side for the hub's code: requests are recorded for a test to inspect and answered
 * from preset fields. Download progress is queued in pending_, either by the automatic answer or
 * by the Report methods, and reaches the bus only in Pump(). Dialog calls go to a real dialog
 * object when a registry was given, and otherwise get a simple answer from the recorded
 * registrations.
 */
#include "headless/scripted_host.h"

#include "platform/bus.h"

namespace headless {

using platform::Value;

using platform::DownloadProgressRecord;

ScriptedHost::ScriptedHost(platform::Bus& bus, platform::Trace& trace,
                           platform::ModuleRegistry* registry)
    : bus_(bus) {
  if (registry != nullptr) dialogs_.emplace(*registry, trace);
}

// The attempt is recorded before it is judged, so refused registrations show up in registrations_
// too. Without a registry, acceptance only needs both strings to be non-empty.
bool ScriptedHost::RegisterDialog(const std::string& name, const std::string& modulePath) {
  registrations_.emplace_back(name, modulePath);
  if (dialogs_) return dialogs_->Register(name, modulePath);
  return !name.empty() && !modulePath.empty();
}

bool ScriptedHost::ShowDialog(const std::string& name, const Value& param) {
  shows_.push_back({name, param});
  if (dialogs_) return dialogs_->Show(name, param);
  for (const auto& r : registrations_) {
    if (r.first == name) return true;
  }
  return false;
}

bool ScriptedHost::HasFreeSpace(int64_t bytes) {
  freeSpaceQueries_.push_back(bytes);
  // A request for exactly the free space fits; a negative size is refused.
  return bytes >= 0 && bytes <= freeSpace_;
}

void ScriptedHost::DownloadPacket(int64_t gameId, const std::string& packetId,
                                  const std::string& url, int64_t expectedSize,
                                  const std::string& expectedHash) {
  downloads_.push_back({gameId, packetId, url, expectedSize, expectedHash});
  switch (auto_) {
    case AutoAnswer::kNone:
      break;
    case AutoAnswer::kSuccess:
      // Two records imitate a short download: a size of 101 gives 50 of 101 in process (integer
      // division), then 101 of 101 as success. Both go out in the same Pump.
      pending_.push_back(DownloadProgressRecord(gameId, packetId, platform::kDownloadStatusProcess,
                                                expectedSize / 2, expectedSize));
      pending_.push_back(DownloadProgressRecord(gameId, packetId, platform::kDownloadStatusSuccess,
                                                expectedSize, expectedSize));
      break;
    case AutoAnswer::kFail:
      pending_.push_back(DownloadProgressRecord(gameId, packetId, platform::kDownloadStatusFailed,
                                                0, expectedSize,
                                                platform::kDownloadFailureRefused));
      break;
  }
}

bool ScriptedHost::DeleteGame(int64_t gameId, const Value& packets) {
  deletions_.push_back({gameId, packets});
  return gameId > 0;
}

std::map<int64_t, std::vector<std::string>> ScriptedHost::PacketFolders() const {
  return folders_;
}

bool ScriptedHost::DeletePackets(int64_t gameId) {
  packetDeletions_.push_back(gameId);
  // Dropping the entry keeps later PacketFolders() calls consistent with the deletion;
  // DeleteGame() leaves folders_ alone.
  folders_.erase(gameId);
  return gameId > 0;
}

bool ScriptedHost::DeleteSaves(int64_t gameId) {
  saveDeletions_.push_back(gameId);
  return gameId > 0;
}

bool ScriptedHost::AcceptLaunch(int64_t gameId, const Value& packets) {
  launches_.push_back({gameId, packets});
  return acceptLaunch_;
}

void ScriptedHost::SetLevel(platform::GameLevel level) {
  levels_.push_back(level);
  level_ = level;
}

std::optional<int64_t> ScriptedHost::SizeOf(int64_t gameId, const std::string& packetId) const {
  // Searches newest first, so a packet requested again with another size reports the latest one.
  // The Report methods fall back to 0 when it was never requested.
  for (auto it = downloads_.rbegin(); it != downloads_.rend(); ++it) {
    if (it->gameId == gameId && it->packetId == packetId) return it->size;
  }
  return std::nullopt;
}

void ScriptedHost::ReportProgress(int64_t gameId, const std::string& packetId, int64_t complete,
                                  int64_t total) {
  pending_.push_back(
      DownloadProgressRecord(gameId, packetId, platform::kDownloadStatusProcess, complete, total));
}

void ScriptedHost::ReportSuccess(int64_t gameId, const std::string& packetId) {
  const int64_t size = SizeOf(gameId, packetId).value_or(0);
  pending_.push_back(
      DownloadProgressRecord(gameId, packetId, platform::kDownloadStatusSuccess, size, size));
}

void ScriptedHost::ReportFailed(int64_t gameId, const std::string& packetId, const char* failure) {
  pending_.push_back(DownloadProgressRecord(gameId, packetId, platform::kDownloadStatusFailed, 0,
                                            SizeOf(gameId, packetId).value_or(0), failure));
}

void ScriptedHost::Report(Value record) {
  pending_.push_back(std::move(record));
}

// Goes out immediately, without waiting for Pump() as the progress records do.
void ScriptedHost::SendResponseGetSave(const Value& payload) {
  bus_.Send(platform::kEventResponseGetSave, payload);
}

// The level changes at once but the event waits for Pump(). Being at the hub already makes this a
// no-op, so repeated calls before a Pump yield one event.
void ScriptedHost::ReturnToHub() {
  if (level_ == platform::GameLevel::kHub) return;
  level_ = platform::GameLevel::kHub;
  backToHub_ = true;
}

void ScriptedHost::Pump() {
  std::vector<Value> due;
  due.swap(pending_);
  for (auto& r : due) bus_.Send(platform::kEventContentDownloadProgress, r);
  // Checked after the progress records, so a handler of one that calls ReturnToHub() still gets
  // its event in this Pump. Clearing the flag before sending lets a return requested by the
  // event's own handlers survive until the next Pump.
  if (backToHub_) {
    backToHub_ = false;
    bus_.Send(platform::kEventGameHostBackToHub);
  }
}

}  // namespace headless
