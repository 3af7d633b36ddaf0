#include "hub/models/m_offers.h"

#include "hub/models/m_vazevev.h"

namespace hub {

void m_offers::Initialize(m_vazevev& root) {
  root_ = &root;
  (void)env_;
  root_->Trace(kTag, "Initialized");
}

}  // namespace hub
