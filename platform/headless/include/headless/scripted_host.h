// A scripted game host for tests: records every call and answers as the test sets.
// Download reports the test scripts (or the automatic answers) are sent from Pump(), like
// the real host's.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/game_host.h"
#include "platform/value.h"

namespace platform {
class Bus;
class Trace;
}  // namespace platform

namespace headless {

class ScriptedHost final : public platform::GameHost {
 public:
  struct Download {
    int64_t gameId = 0;
    std::string packetId;
    std::string url;
    int64_t size = 0;
    std::string hash;
  };
  struct GameCall {
    int64_t gameId = 0;
    platform::Value packets;
  };
  struct Show {
    std::string name;
    platform::Value param;
  };
  // What happens to each download when nobody scripts it: nothing (the test reports it),
  // or a "process" report at half the size and then "success", or one "failed".
  enum class AutoAnswer { kNone, kSuccess, kFail };

  // With a registry, shown dialogs are really loaded, initialised and shown.
  ScriptedHost(platform::Bus& bus, platform::Trace& trace,
               platform::ModuleRegistry* registry = nullptr);

  bool RegisterDialog(const std::string& name, const std::string& modulePath) override;
  bool ShowDialog(const std::string& name, const platform::Value& param = {}) override;
  bool HasFreeSpace(int64_t bytes) override;
  void DownloadPacket(int64_t gameId, const std::string& packetId, const std::string& url,
                      int64_t expectedSize, const std::string& expectedHash) override;
  bool DeleteGame(int64_t gameId, const platform::Value& packets = {}) override;
  bool AcceptLaunch(int64_t gameId, const platform::Value& packets) override;
  std::map<int64_t, std::vector<std::string>> PacketFolders() const override;
  bool DeletePackets(int64_t gameId) override;
  bool DeleteSaves(int64_t gameId) override;
  void SetLevel(platform::GameLevel level) override;
  platform::GameLevel Level() const override { return level_; }
  void ReturnToHub() override;
  void Pump() override;

  // Answers.
  void SetFreeSpace(int64_t bytes) { freeSpace_ = bytes; }  // default: plenty
  void SetAcceptLaunch(bool accept) { acceptLaunch_ = accept; }
  void SetAutoAnswer(AutoAnswer answer) { auto_ = answer; }
  // The packet folders on "disk" (DeletePackets removes one).
  void SetPacketFolders(std::map<int64_t, std::vector<std::string>> folders) {
    folders_ = std::move(folders);
  }

  // Reports sent at the next Pump.
  void ReportProgress(int64_t gameId, const std::string& packetId, int64_t complete, int64_t total);
  void ReportSuccess(int64_t gameId, const std::string& packetId);
  void ReportFailed(int64_t gameId, const std::string& packetId,
                    const char* failure = platform::kDownloadFailureRefused);
  // Any record as the progress message (for malformed reports).
  void Report(platform::Value record);
  // The host message that ends the in-game waiting mode, sent at once.
  void SendResponseGetSave(const platform::Value& payload = {});

  // Records.
  const std::vector<std::pair<std::string, std::string>>& Registrations() const {
    return registrations_;
  }
  const std::vector<Show>& Shows() const { return shows_; }
  const std::vector<int64_t>& FreeSpaceQueries() const { return freeSpaceQueries_; }
  const std::vector<Download>& Downloads() const { return downloads_; }
  const std::vector<GameCall>& Deletions() const { return deletions_; }
  const std::vector<GameCall>& Launches() const { return launches_; }
  const std::vector<int64_t>& PacketDeletions() const { return packetDeletions_; }
  const std::vector<int64_t>& SaveDeletions() const { return saveDeletions_; }
  const std::vector<platform::GameLevel>& Levels() const { return levels_; }
  size_t PendingReports() const { return pending_.size(); }

 private:
  std::optional<int64_t> SizeOf(int64_t gameId, const std::string& packetId) const;

  platform::Bus& bus_;
  std::optional<platform::DialogHost> dialogs_;
  std::vector<std::pair<std::string, std::string>> registrations_;
  std::vector<Show> shows_;
  std::vector<int64_t> freeSpaceQueries_;
  std::vector<Download> downloads_;
  std::vector<GameCall> deletions_;
  std::vector<GameCall> launches_;
  std::vector<int64_t> packetDeletions_;
  std::vector<int64_t> saveDeletions_;
  std::map<int64_t, std::vector<std::string>> folders_;
  std::vector<platform::GameLevel> levels_;
  std::vector<platform::Value> pending_;
  int64_t freeSpace_ = int64_t{1} << 50;
  bool acceptLaunch_ = true;
  AutoAnswer auto_ = AutoAnswer::kNone;
  platform::GameLevel level_ = platform::GameLevel::kHub;
  bool backToHub_ = false;
};

}  // namespace headless
