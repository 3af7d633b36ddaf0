#include "hub/models/m_settings.h"

#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"

namespace hub {

static const ModuleRegistration registration{ModelModule<m_settings>("settings", 80)};

void m_settings::Initialize(m_vazevev& root) {
  Attach(root);
  Trace("Initialized");
}

}  // namespace hub
