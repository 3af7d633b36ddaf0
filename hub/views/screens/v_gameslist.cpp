#include "hub/views/screens/v_gameslist.h"

#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/views/v_vazevev.h"
#include "platform/platform.h"

namespace hub {

namespace {
const ModuleRegistration registration{ScreenModule<v_gameslist>(
    20, &v_gameslist::Init, &m_vazevev::GamesList, &m_vazevev::Interface, &m_vazevev::Net)};
}  // namespace

v_gameslist::v_gameslist(HubEnv& env) : screen_base(env, kName, kTag) {}

void v_gameslist::Init(m_gameslist& gamesList, m_interface& interface, m_net& net) {
  gamesList_ = &gamesList;
  interface_ = &interface;
  net_ = &net;
  scope_.Subscribe(m_net::Event_Net_RefreshTokenExpired,
                   [this](const std::string&, const platform::Payload&) { signInPending_ = true; });
  Trace("Loaded!");
}

void v_gameslist::PreOpen(const platform::Value& parameters) {
  (void)parameters;
  openScope_.Subscribe(m_gameslist::Event_GamesList_Updated);
  openScope_.Subscribe(m_gameslist::Event_GamesList_DownloadComplete);
  openScope_.Subscribe(m_gameslist::Event_GamesList_DownloadCancel);
  openScope_.Subscribe(m_gameslist::Event_GamesList_DownloadProcess);
  openScope_.Subscribe(m_interface::Event_Interface_SystemBack_Pressed,
                       [this](const std::string&, const platform::Payload&) { ++backPresses_; });
}

void v_gameslist::Open(const platform::Value& parameters) {
  (void)parameters;
  // The sign-in screen that an expired login calls for opens with the accounts feature.
  signInPending_ = false;
  if (!net_->ServerError().is_null()) {
    interface_->ShowDialogReconnect();
  } else if (net_->IsOnline() != true) {
    net_->GoOffline();
  }
}

void v_gameslist::Close(const platform::Value& parameters) {
  screen_base::Close(parameters);
  backPresses_ = 0;
}

}  // namespace hub
