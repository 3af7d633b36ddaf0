#include "hub/views/screens/v_offers.h"

#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_offers.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/views/v_vazevev.h"
#include "platform/platform.h"

namespace hub {

static const ModuleRegistration registration{
    ScreenModule<v_offers>(30, &v_offers::Init, &m_vazevev::Offers, &m_vazevev::Interface,
                           &m_vazevev::GamesList, &m_vazevev::Net)};

v_offers::v_offers(HubEnv& env) : screen_base(env, kName, kTag) {}

void v_offers::Init(m_offers& offers, m_interface& interface, m_gameslist& gamesList, m_net& net) {
  offers_ = &offers;
  interface_ = &interface;
  gamesList_ = &gamesList;
  net_ = &net;
  Trace("Loaded!");
}

void v_offers::PreOpen(const platform::Value& parameters) {
  (void)parameters;
  openScope_.Subscribe(m_interface::Event_Interface_SystemBack_Pressed);
}

void v_offers::Close(const platform::Value& parameters) {
  screen_base::Close(parameters);
}

}  // namespace hub
