// v_offerdescription: the offer description page (only its Init runs in the hub). For now only its
// layout.
#pragma once

#include <string>

#include "hub/views/view_base.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace hub {

class m_offerdescription;
class m_interface;
class m_net;

class v_offerdescription : public screen_base {
 public:
  static constexpr const char* kName = "v_offerdescription";
  static constexpr const char* kTag = "[OFFERDESCRIPTION]";

  // Loading the module loads its layout; its root object "v_offerdescription" waits in storage.
  explicit v_offerdescription(HubEnv& env);
  void Init(m_offerdescription& offerDescription, m_interface& interface, m_net& net);

 private:
  m_offerdescription* offerDescription_ = nullptr;
  m_interface* interface_ = nullptr;
  m_net* net_ = nullptr;
};

}  // namespace hub
