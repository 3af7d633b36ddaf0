// v_settings: the settings screen. For now: its layout, and while it is open a subscription to the
// back key.
#pragma once

#include <string>

#include "hub/views/view_base.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace hub {

class m_settings;
class m_interface;
class m_net;

class v_settings : public screen_base {
 public:
  static constexpr const char* kName = "v_settings";
  static constexpr const char* kTag = "[SETTINGS]";

  // Loading the module loads its layout; its root object "v_settings" waits in storage.
  explicit v_settings(HubEnv& env);
  void Init(m_settings& settings, m_interface& interface, m_net& net);
  void PreOpen(const platform::Value& parameters) override;
  void Close(const platform::Value& parameters) override;

 private:
  m_settings* settings_ = nullptr;
  m_interface* interface_ = nullptr;
  m_net* net_ = nullptr;
};

}  // namespace hub
