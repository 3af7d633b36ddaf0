#include "hub/views/screens/v_gameslist.h"

#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/views/v_vazevev.h"
#include "hub/views/view_util.h"
#include "platform/platform.h"

namespace hub {

template <class... A>
void v_gameslist::Trace(const A&... args) const {
  if (auto* view = env_.toolkit.GetViewRoot()) view->Trace(kTag, args...);
}

v_gameslist::v_gameslist(HubEnv& env) : env_(env) {
  LoadModuleLayout(env_, kName);
}

v_gameslist::~v_gameslist() {
  env_.platform.bus.UnsubscribeAll(this);
  env_.platform.bus.UnsubscribeAll(&openOwner_);
}

void v_gameslist::Init(m_gameslist& gamesList, m_interface& interface, m_net& net) {
  gamesList_ = &gamesList;
  interface_ = &interface;
  net_ = &net;
  env_.platform.bus.Subscribe(
      m_net::Event_Net_RefreshTokenExpired, this,
      [this](const std::string&, const platform::Payload&) { signInPending_ = true; });
  Trace("Loaded!");
}

void v_gameslist::PreOpen(const platform::Value& parameters) {
  (void)parameters;
  auto& bus = env_.platform.bus;
  auto ignore = [](const std::string&, const platform::Payload&) {};
  bus.Subscribe(m_gameslist::Event_GamesList_Updated, &openOwner_, ignore);
  bus.Subscribe(m_gameslist::Event_GamesList_DownloadComplete, &openOwner_, ignore);
  bus.Subscribe(m_gameslist::Event_GamesList_DownloadCancel, &openOwner_, ignore);
  bus.Subscribe(m_gameslist::Event_GamesList_DownloadProcess, &openOwner_, ignore);
  bus.Subscribe(m_interface::Event_Interface_SystemBack_Pressed, &openOwner_,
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
  (void)parameters;
  env_.platform.bus.UnsubscribeAll(&openOwner_);
  backPresses_ = 0;
}

}  // namespace hub
