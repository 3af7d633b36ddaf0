/*
 * Reads and raises one stored yes/no flag, going to the document store on every call and keeping
 * no copy in the model.
 */
#include "hub/models/m_loader.h"

#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "platform/platform.h"
#include "platform/store.h"

namespace hub {

static const ModuleRegistration registration{ModelModule<m_loader>("loader", 10)};

void m_loader::Initialize(m_vazevev& root) {
  Attach(root);
  Trace("Initialized");
}

bool m_loader::IsUserNotifycationOn() const {
  platform::Value record = env_.platform.store.Find(kCollection, "name", kRecordName);
  // Only a stored boolean true counts as already offered.
  return platform::ReadBool(record, "value").value_or(false);
}

void m_loader::SetUserNotifycation() {
  env_.platform.store.Update(kCollection, "name", kRecordName, {{"value", true}});
}

}  // namespace hub
