#include "hub/views/screens/v_club.h"

#include "hub/models/m_club.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/views/v_vazevev.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace hub {

static const ModuleRegistration registration{
    ScreenModule<v_club>(80, &v_club::Init, &m_vazevev::Club, &m_vazevev::Interface,
                         &m_vazevev::GamesList, &m_vazevev::Net)};

v_club::v_club(HubEnv& env) : screen_base(env, kName, kTag) {
  Bind(kEntryField, platform::Kind::kTextEdit);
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
  openScope_.Subscribe(m_interface::Event_Interface_Keyboard_KeyPressed,
                       [this](const std::string&, const platform::Payload& payload) {
                         pendingText_ = platform::GetString(payload.value, "text");
                       });
  openScope_.Subscribe(m_interface::Event_Interface_SystemBack_Pressed);
  openScope_.Subscribe(platform::kEventApplicationResumed);
  openScope_.Subscribe(platform::kEventApplicationUnpaused);
}

void v_club::Close(const platform::Value& parameters) {
  screen_base::Close(parameters);
  pendingText_.clear();
  if (auto* entry = env_.platform.scene.Find(kEntryField)) {
    if (auto* text = env_.platform.scene.As<platform::Text>(entry)) text->SetText("");
  }
}

}  // namespace hub
