// m_notifications: local notifications. The hub schedules none: Initialize keeps the root and
// subscribes to "Event_LocalNotifications_GetInfo", whose handler asks the registered sources
// for their entries and passes them nowhere.
#pragma once

#include <functional>
#include <vector>

#include "hub/models/model_base.h"
#include "platform/value.h"

namespace hub {

class m_notifications : public model_base {
 public:
  static constexpr const char* kTag = "[NOTIFICATIONS]";
  static constexpr const char* Event_LocalNotifications_GetInfo =
      "Event_LocalNotifications_GetInfo";

  using Source = std::function<platform::Value()>;

  explicit m_notifications(HubEnv& env) : model_base(env, kTag) {}
  void Initialize(m_vazevev& root) override;
  void AddSource(Source source) { sources_.push_back(std::move(source)); }

 private:
  std::vector<Source> sources_;
};

}  // namespace hub
