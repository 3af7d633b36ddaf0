#include "hub/views/screens/v_offers.h"

#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_offers.h"
#include "hub/views/v_vazevev.h"
#include "hub/views/view_util.h"
#include "platform/platform.h"

namespace hub {

template <class... A>
void v_offers::Trace(const A&... args) const {
  if (auto* view = env_.toolkit.GetViewRoot()) view->Trace(kTag, args...);
}

v_offers::v_offers(HubEnv& env) : env_(env) {
  LoadModuleLayout(env_, kName);
}

v_offers::~v_offers() {
  env_.platform.bus.UnsubscribeAll(this);
  env_.platform.bus.UnsubscribeAll(&openOwner_);
}

void v_offers::Init(m_offers& offers, m_interface& interface, m_gameslist& gamesList, m_net& net) {
  offers_ = &offers;
  interface_ = &interface;
  gamesList_ = &gamesList;
  net_ = &net;
  Trace("Loaded!");
}

void v_offers::PreOpen(const platform::Value& parameters) {
  (void)parameters;
  env_.platform.bus.Subscribe(m_interface::Event_Interface_SystemBack_Pressed, &openOwner_,
                              [](const std::string&, const platform::Payload&) {});
}

void v_offers::Close(const platform::Value& parameters) {
  (void)parameters;
  env_.platform.bus.UnsubscribeAll(&openOwner_);
}

}  // namespace hub
