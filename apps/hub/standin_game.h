// The runner's stand-in for a game: there is no game module on the desktop, so when the hub
// launches an installed game this screen takes the game level in its place. It names the
// game and asks the game host for the hub's in-game dialogs as a game would (by their
// registered names, with their parameters), and its last button ends the game, which brings
// the hub back. It is a test fixture of the runner, not part of the hub.
//
// Launching turns the screen to landscape, as a phone does for a game: the screen size in the
// platform facts is swapped and the interface layer is fitted to the turned screen (scaled so
// that the hub's portrait widgets fit its height, centred across); the hub's in-game dialogs
// undo that scale and position. Returning to the hub turns everything back.
//
// The host side of the "waiting" dialog: the save button asks for the waiting indicator and
// sends "Event_Response_Get_Save" kSaveSeconds later, as a host does when a save has arrived.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/game_host.h"
#include "platform/platform.h"
#include "platform/value.h"

namespace runner {

class StandInGame {
 public:
  static constexpr const char* kRoot = "obj_runner_game";
  static constexpr const char* kName = "txt_runner_game_name";
  static constexpr const char* kSaveTimer = "tmr_runner_game_save";
  static constexpr double kSaveSeconds = 1.5;

  struct Button {
    const char* id;       // the button is "obj_runner_game_<id>"
    const char* caption;  // what it says
    const char* dialog;   // the dialog it asks the host for ("" for the way back)
    const char* param;    // the Show parameter ("" for none)
  };
  static const std::vector<Button>& Buttons();

  // `turn` is called with the new screen size whenever the screen turns.
  StandInGame(platform::Platform& platform, std::function<void(int, int)> turn);
  ~StandInGame();
  StandInGame(const StandInGame&) = delete;
  StandInGame& operator=(const StandInGame&) = delete;

  // The game `gameId` was launched / has ended.
  void Start(int64_t gameId);
  void End();
  bool Running() const { return running_; }

 private:
  void Build(const std::string& gameName);
  void Press(const Button& button);
  void Turn(bool landscape);

  platform::Platform& p_;
  std::function<void(int, int)> turn_;
  bool running_ = false;
  bool turned_ = false;
  double layerScaleX_ = 1, layerScaleY_ = 1, layerX_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The game host the hub is given: the real host, with the launch and the way back passed on
// to the stand-in game.
class StandInGameHost final : public platform::GameHost {
 public:
  explicit StandInGameHost(platform::GameHost& host) : host_(host) {}
  void SetGame(StandInGame* game) { game_ = game; }

  bool RegisterDialog(const std::string& name, const std::string& modulePath) override {
    return host_.RegisterDialog(name, modulePath);
  }
  bool ShowDialog(const std::string& name, const platform::Value& param = {}) override {
    return host_.ShowDialog(name, param);
  }
  bool HasFreeSpace(int64_t bytes) override { return host_.HasFreeSpace(bytes); }
  void DownloadPacket(int64_t gameId, const std::string& packetId, const std::string& url,
                      int64_t expectedSize, const std::string& expectedHash) override {
    host_.DownloadPacket(gameId, packetId, url, expectedSize, expectedHash);
  }
  bool DeleteGame(int64_t gameId, const platform::Value& packets = {}) override {
    return host_.DeleteGame(gameId, packets);
  }
  bool AcceptLaunch(int64_t gameId, const platform::Value& packets) override;
  std::map<int64_t, std::vector<std::string>> PacketFolders() const override {
    return host_.PacketFolders();
  }
  bool DeletePackets(int64_t gameId) override { return host_.DeletePackets(gameId); }
  bool DeleteSaves(int64_t gameId) override { return host_.DeleteSaves(gameId); }
  void SetLevel(platform::GameLevel level) override;
  platform::GameLevel Level() const override { return host_.Level(); }
  void ReturnToHub() override;
  void Pump() override { host_.Pump(); }

 private:
  platform::GameHost& host_;
  StandInGame* game_ = nullptr;
  int64_t accepted_ = 0;  // the game whose launch was accepted last
};

}  // namespace runner
