// m_net: the server client. For now it offers what start-up and the screens call (Start,
// IsOnline, GoOffline, ServerError) as stand-ins: it makes no requests, never decides an
// online state (IsOnline answers nothing) and sends no messages. The requests, tokens and
// online state come with the server-client feature.
#pragma once

#include <optional>

#include "hub/contracts.h"
#include "hub/hub_env.h"
#include "platform/value.h"

namespace hub {

class m_net : public model_module {
 public:
  static constexpr const char* kTag = "[NET]";

  // {online, lost_count}: sent when the hub goes offline and when it comes online.
  static constexpr const char* Event_Net_Online = "Event_Net_Online";
  // Sent when the servers require a newer client.
  static constexpr const char* Event_View_Version_Updated = "Event_View_Version_Updated";
  // Sent when the stored login has expired; its bus name is not its field's name.
  static constexpr const char* Event_Net_RefreshTokenExpired = "Event_Net_RequestGameManifest";

  explicit m_net(HubEnv& env) : env_(env) {}
  void Initialize(m_vazevev& root) override;

  // Called by the model root once every model is initialised.
  void Start();
  // true, false, or nothing before the first online or offline decision.
  std::optional<bool> IsOnline() const { return online_; }
  void GoOffline();
  // Keeps the first error given (not nothing, not false) for the rest of the run and returns
  // the held error, or nothing.
  platform::Value ServerError(const platform::Value& check = nullptr);

 private:
  HubEnv& env_;
  m_vazevev* root_ = nullptr;
  std::optional<bool> online_;
  platform::Value serverError_;
};

}  // namespace hub
