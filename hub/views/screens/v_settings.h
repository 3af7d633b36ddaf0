// v_settings: the settings screen. For now: its layout, and while it is open a subscription to the
// back key.
#pragma once

#include <string>

#include "hub/contracts.h"
#include "hub/hub_env.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace hub {

class m_settings;
class m_interface;
class m_net;

class v_settings : public scene_module {
 public:
  static constexpr const char* kName = "v_settings";
  static constexpr const char* kTag = "[SETTINGS]";

  // Loading the module loads its layout; its root object "v_settings" waits in storage.
  explicit v_settings(HubEnv& env);
  ~v_settings() override;
  void Init(m_settings& settings, m_interface& interface, m_net& net);
  void PreOpen(const platform::Value& parameters) override;
  void Close(const platform::Value& parameters) override;

 private:
  template <class... A>
  void Trace(const A&... args) const;

  HubEnv& env_;
  m_settings* settings_ = nullptr;
  m_interface* interface_ = nullptr;
  m_net* net_ = nullptr;
  // Owner of the subscriptions that last while the screen is open.
  char openOwner_ = 0;
};

}  // namespace hub
