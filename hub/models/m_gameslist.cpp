/*
 * Wires the games-list model to the bus: going online, packet progress and the return from a game
 * each reach their handler from here. It also warms the shared tables soon after start and
 * supplies the catalogue's clock.
 */
#include "hub/models/m_gameslist.h"

#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/vazevev/vazevev.h"
#include "platform/bus.h"
#include "platform/game_host.h"
#include "platform/platform.h"
#include "platform/server_clock.h"

namespace hub {

static const ModuleRegistration registration{ModelModule<m_gameslist>("gameslist", 50)};

m_gameslist::m_gameslist(HubEnv& env)
    : model_base(env, kTag),
      manifestsWrite_(env.platform.store),
      games_(env.platform.store, kGames) {}

platform::Bus& m_gameslist::Bus() const {
  return env_.platform.bus;
}

void m_gameslist::Initialize(m_vazevev& root) {
  Attach(root);
  scope_.Subscribe(m_net::Event_Net_Online,
                   [this](const std::string&, const platform::Payload& p) { HandleNetOnline(p); });
  scope_.Subscribe(
      platform::kEventContentDownloadProgress,
      [this](const std::string&, const platform::Payload& p) { HandleDownloadPacketCallBack(p); });
  scope_.Subscribe(platform::kEventGameHostBackToHub,
                   [this](const std::string&, const platform::Payload&) { HandleBackToHub(); });
  ListOrphanedPacketFolders();
  // Parsed, and the list's tables made, on a loader frame rather than in the one that first
  // shows the games.
  env_.toolkit.StartTimer(kReadGamesDelay, scope_.Guard([this] {
    // The results are dropped on purpose: each call leaves its table cached in the model. The
    // copied game records are shared, so the later two calls can reuse those made for the first.
    SharedGamesCategories();
    SharedRecommendedList();
    SharedBannersGames();
  }));
  Trace("Initialized");
}

std::optional<int64_t> m_gameslist::ServerNow() const {
  Value date = env_.toolkit.ConvertTimeInUnix();
  if (date.is_null()) return std::nullopt;
  return vazevev::ToUnixSeconds(date);
}

int64_t m_gameslist::NowOrDevice() const {
  // Tests for a missing value, not for zero, so the device clock is read only while ServerNow has
  // nothing to give.
  if (auto now = ServerNow()) return *now;
  return env_.platform.deviceClock.Now();
}

}  // namespace hub
