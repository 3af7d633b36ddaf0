// m_notifications: local notifications. The hub schedules none: Initialize keeps the root and
// subscribes to "Event_LocalNotifications_GetInfo", whose handler asks the registered sources
// for their entries and passes them nowhere.
#pragma once

#include <functional>
#include <vector>

#include "hub/contracts.h"
#include "hub/hub_env.h"
#include "platform/value.h"

namespace hub {

class m_notifications : public model_module {
 public:
  static constexpr const char* kTag = "[NOTIFICATIONS]";
  static constexpr const char* Event_LocalNotifications_GetInfo =
      "Event_LocalNotifications_GetInfo";

  using Source = std::function<platform::Value()>;

  explicit m_notifications(HubEnv& env) : env_(env) {}
  ~m_notifications() override;
  void Initialize(m_vazevev& root) override;
  void AddSource(Source source) { sources_.push_back(std::move(source)); }

 private:
  HubEnv& env_;
  m_vazevev* root_ = nullptr;
  std::vector<Source> sources_;
};

}  // namespace hub
