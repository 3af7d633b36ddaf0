#include "hub/models/m_notifications.h"

#include "hub/models/m_vazevev.h"
#include "platform/bus.h"
#include "platform/platform.h"

namespace hub {

m_notifications::~m_notifications() {
  if (root_) env_.platform.bus.UnsubscribeAll(this);
}

void m_notifications::Initialize(m_vazevev& root) {
  root_ = &root;
  env_.platform.bus.Subscribe(Event_LocalNotifications_GetInfo, this,
                              [this](const std::string&, const platform::Payload&) {
                                platform::Value entries = platform::Value::array();
                                for (auto& source : sources_) {
                                  if (source) entries.push_back(source());
                                }
                                // Nothing in the hub schedules them.
                              });
  root_->Trace(kTag, "Initialized");
}

}  // namespace hub
