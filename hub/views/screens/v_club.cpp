#include "hub/views/screens/v_club.h"

#include "hub/models/m_club.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/views/v_vazevev.h"
#include "hub/views/view_util.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace hub {

template <class... A>
void v_club::Trace(const A&... args) const {
  if (auto* view = env_.toolkit.GetViewRoot()) view->Trace(kTag, args...);
}

v_club::v_club(HubEnv& env) : env_(env) {
  LoadModuleLayout(env_, kName);
}

v_club::~v_club() {
  env_.platform.bus.UnsubscribeAll(this);
  env_.platform.bus.UnsubscribeAll(&openOwner_);
}

void v_club::Init(m_club& club, m_interface& interface, m_gameslist& gamesList, m_net& net) {
  club_ = &club;
  interface_ = &interface;
  gamesList_ = &gamesList;
  net_ = &net;
  Trace("Loaded!");
}

void v_club::PreOpen(const platform::Value& parameters) {
  (void)parameters;
  auto& bus = env_.platform.bus;
  auto ignore = [](const std::string&, const platform::Payload&) {};
  bus.Subscribe(m_interface::Event_Interface_Keyboard_KeyPressed, &openOwner_,
                [this](const std::string&, const platform::Payload& payload) {
                  pendingText_ = platform::GetString(payload.value, "text");
                });
  bus.Subscribe(m_interface::Event_Interface_SystemBack_Pressed, &openOwner_, ignore);
  bus.Subscribe(platform::kEventApplicationResumed, &openOwner_, ignore);
  bus.Subscribe(platform::kEventApplicationUnpaused, &openOwner_, ignore);
}

void v_club::Close(const platform::Value& parameters) {
  (void)parameters;
  env_.platform.bus.UnsubscribeAll(&openOwner_);
  pendingText_.clear();
  if (auto* entry = env_.platform.scene.Find(kEntryField)) {
    if (auto* text = env_.platform.scene.As<platform::Text>(entry)) text->SetText("");
  }
}

}  // namespace hub
