// v_seriedescription: the series description page (only its Init runs in the hub). For now only its
// layout.
#pragma once

#include <string>

#include "hub/views/view_base.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace hub {

class m_gameseries;
class m_gameslist;
class m_interface;
class m_net;

class v_seriedescription : public screen_base {
 public:
  static constexpr const char* kName = "v_seriedescription";
  static constexpr const char* kTag = "[SERIESDESC]";

  // Loading the module loads its layout; its root object "v_seriedescription" waits in storage.
  explicit v_seriedescription(HubEnv& env);
  void Init(m_gameseries& gameSeries, m_gameslist& gamesList, m_interface& interface, m_net& net);

 private:
  m_gameseries* gameSeries_ = nullptr;
  m_gameslist* gamesList_ = nullptr;
  m_interface* interface_ = nullptr;
  m_net* net_ = nullptr;
};

}  // namespace hub
