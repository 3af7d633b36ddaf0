#include "hub/models/m_account.h"

#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "platform/platform.h"

namespace hub {

static const ModuleRegistration registration{ModelModule<m_account>("account", 120)};

void m_account::Initialize(m_vazevev& root) {
  Attach(root);
  scope_.Subscribe(
      m_net::Event_Net_Online,
      [this](const std::string&, const platform::Payload& payload) { OnOnline(payload); });
  Trace("Initialized");
}

void m_account::OnOnline(const platform::Payload& payload) {
  (void)payload;
}

}  // namespace hub
