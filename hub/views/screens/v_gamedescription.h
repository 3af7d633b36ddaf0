// v_gamedescription: the game page. For now only its layout; the page comes with the catalogue
// feature.
#pragma once

#include <string>

#include "hub/views/view_base.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace hub {

class m_gamedescription;
class m_gameslist;
class m_interface;
class m_net;

class v_gamedescription : public screen_base {
 public:
  static constexpr const char* kName = "v_gamedescription";
  static constexpr const char* kTag = "[GAMEDESCRIPTION]";

  // Loading the module loads its layout; its root object "v_gamedescription" waits in storage.
  explicit v_gamedescription(HubEnv& env);
  void Init(m_gamedescription& gameDescription, m_gameslist& gamesList, m_interface& interface,
            m_net& net);

 private:
  m_gamedescription* gameDescription_ = nullptr;
  m_gameslist* gamesList_ = nullptr;
  m_interface* interface_ = nullptr;
  m_net* net_ = nullptr;
};

}  // namespace hub
