// m_gameslist: the games-list model (catalogue sync, download queue, launches). For now it
// keeps the root and names the messages the catalogue screens subscribe to; its behaviour
// comes with the catalogue feature.
#pragma once

#include "hub/contracts.h"
#include "hub/hub_env.h"

namespace hub {

class m_gameslist : public model_module {
 public:
  static constexpr const char* kTag = "[GAMESLIST]";

  static constexpr const char* Event_GamesList_Updated = "Event_GamesList_Updated";
  static constexpr const char* Event_GamesList_DownloadStart = "Event_GamesList_DownloadStart";
  static constexpr const char* Event_GamesList_DownloadProcess = "Event_GamesList_DownloadProcess";
  static constexpr const char* Event_GamesList_DownloadComplete =
      "Event_GamesList_DownloadComplete";
  static constexpr const char* Event_GamesList_DownloadCancel = "Event_GamesList_DownloadCancel";
  static constexpr const char* Event_GamesList_DeleteGame = "Event_GamesList_DeleteGame";
  static constexpr const char* Event_GamesList_HasFreeGame = "Event_GamesList_HasFreeGame";

  explicit m_gameslist(HubEnv& env) : env_(env) {}
  void Initialize(m_vazevev& root) override;

 private:
  HubEnv& env_;
  m_vazevev* root_ = nullptr;
};

}  // namespace hub
