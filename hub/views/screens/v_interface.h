// v_interface: the link bar, page icons and pointer popup (not a scene). For now only its layout.
#pragma once

#include <string>

#include "hub/views/view_base.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace hub {

class m_interface;

class v_interface : public view_base {
 public:
  static constexpr const char* kName = "v_interface";
  static constexpr const char* kTag = "[INTEFACE]";

  // Loading the module loads its layout; its root object "v_interface" waits in storage.
  explicit v_interface(HubEnv& env);
  void Init(m_interface& interface);

 private:
  m_interface* interface_ = nullptr;
};

}  // namespace hub
