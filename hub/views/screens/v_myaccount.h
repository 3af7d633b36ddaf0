// v_myaccount: the account screen. For now: its layout, and while it is open a subscription to the
// back key.
#pragma once

#include <string>

#include "hub/views/view_base.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace hub {

class m_account;
class m_interface;
class m_net;

class v_myaccount : public screen_base {
 public:
  static constexpr const char* kName = "v_myaccount";
  static constexpr const char* kTag = "[myaccount]";

  // Loading the module loads its layout; its root object "v_myaccount" waits in storage.
  explicit v_myaccount(HubEnv& env);
  void Init(m_account& account, m_interface& interface, m_net& net);
  void PreOpen(const platform::Value& parameters) override;
  void Close(const platform::Value& parameters) override;

 private:
  m_account* account_ = nullptr;
  m_interface* interface_ = nullptr;
  m_net* net_ = nullptr;
};

}  // namespace hub
