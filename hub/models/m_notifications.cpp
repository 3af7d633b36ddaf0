/*
 * Registers the model in the hub's module table and, on each request on the bus, calls the
 * registered sources in the order they were added, collecting their answers into an array local to
 * the handler.
 */
#include "hub/models/m_notifications.h"

#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "platform/bus.h"
#include "platform/platform.h"

namespace hub {

static const ModuleRegistration registration{ModelModule<m_notifications>("notifications", 30)};

void m_notifications::Initialize(m_vazevev& root) {
  Attach(root);
  scope_.Subscribe(Event_LocalNotifications_GetInfo,
                   [this](const std::string&, const platform::Payload&) {
                     platform::Value entries = platform::Value::array();
                     for (auto& source : sources_) {
                       // Calling an empty std::function throws std::bad_function_call, so such a
                       // source is passed over.
                       if (source) entries.push_back(source());
                     }
                     // Nothing in the hub schedules them.
                   });
  Trace("Initialized");
}

}  // namespace hub
