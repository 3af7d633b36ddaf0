#include "hub/models/m_gameslist.h"

#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/vazevev/vazevev.h"
#include "platform/bus.h"
#include "platform/game_host.h"
#include "platform/platform.h"
#include "platform/server_clock.h"

namespace hub {

m_gameslist::m_gameslist(HubEnv& env) : env_(env), alive_(std::make_shared<bool>(true)) {}

m_gameslist::~m_gameslist() {
  Bus().UnsubscribeAll(this);
}

void m_gameslist::Trace(const std::string& line) const {
  if (root_) root_->Trace(kTag, line);
}

platform::Bus& m_gameslist::Bus() const {
  return env_.platform.bus;
}

void m_gameslist::Initialize(m_vazevev& root) {
  root_ = &root;
  Bus().Subscribe(m_net::Event_Net_Online, this,
                  [this](const std::string&, const platform::Payload& p) { HandleNetOnline(p); });
  Bus().Subscribe(
      platform::kEventContentDownloadProgress, this,
      [this](const std::string&, const platform::Payload& p) { HandleDownloadPacketCallBack(p); });
  ListOrphanedPacketFolders();
  Trace("Initialized");
}

std::optional<int64_t> m_gameslist::ServerNow() const {
  Value date = env_.toolkit.ConvertTimeInUnix();
  if (date.is_null()) return std::nullopt;
  return vazevev::ToUnixSeconds(date);
}

int64_t m_gameslist::NowOrDevice() const {
  if (auto now = ServerNow()) return *now;
  return env_.platform.deviceClock.Now();
}

}  // namespace hub
