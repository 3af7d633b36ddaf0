// m_account: the account model. For now its Initialize keeps the root and subscribes its
// online handler to "Event_Net_Online"; the handler does nothing yet. Sign-in, sign-up and
// the profile come with the accounts-and-settings feature.
#pragma once

#include "hub/models/model_base.h"
#include "hub/names.h"
#include "platform/bus.h"

namespace hub {

class m_account : public model_base {
 public:
  static constexpr const char* kTag = "[account]";
  static constexpr const char* Event_User_PasswordReset = names::Event_User_PasswordReset;

  explicit m_account(HubEnv& env) : model_base(env, kTag) {}
  void Initialize(m_vazevev& root) override;

 private:
  void OnOnline(const platform::Payload& payload);
};

}  // namespace hub
