#include "hub/models/m_gamedescription.h"

#include "hub/models/m_vazevev.h"

namespace hub {

void m_gamedescription::Initialize(m_vazevev& root) {
  root_ = &root;
  (void)env_;
  root_->Trace(kTag, "Initialized");
}

}  // namespace hub
