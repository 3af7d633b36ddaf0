#include "hub/models/m_account.h"

#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "platform/platform.h"

namespace hub {

m_account::~m_account() {
  if (root_) env_.platform.bus.UnsubscribeAll(this);
}

void m_account::Initialize(m_vazevev& root) {
  root_ = &root;
  env_.platform.bus.Subscribe(
      m_net::Event_Net_Online, this,
      [this](const std::string&, const platform::Payload& payload) { OnOnline(payload); });
  root_->Trace(kTag, "Initialized");
}

void m_account::OnOnline(const platform::Payload& payload) {
  (void)payload;
}

}  // namespace hub
