// v_signin: the sign-in screen. For now: its layout; while it is open the footer is switched off
// and the back key is subscribed.
#pragma once

#include <string>

#include "hub/views/view_base.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace hub {

class m_account;
class m_interface;
class m_net;

class v_signin : public screen_base {
 public:
  static constexpr const char* kName = "v_signin";
  static constexpr const char* kTag = "[signin]";

  // Loading the module loads its layout; its root object "v_signin" waits in storage.
  explicit v_signin(HubEnv& env);
  void Init(m_account& account, m_interface& interface, m_net& net);
  void PreOpen(const platform::Value& parameters) override;
  void Close(const platform::Value& parameters) override;

 private:
  m_account* account_ = nullptr;
  m_interface* interface_ = nullptr;
  m_net* net_ = nullptr;
};

}  // namespace hub
