#include "hub/models/m_net.h"

#include "hub/models/m_vazevev.h"

namespace hub {

void m_net::Initialize(m_vazevev& root) {
  root_ = &root;
  (void)env_;
  root_->Trace(kTag, "Initialized");
}

void m_net::Start() {
  root_->Trace(kTag, "[INFO] Start");
}

void m_net::GoOffline() {
  root_->Trace(kTag, "[INFO] GoOffline");
}

platform::Value m_net::ServerError(const platform::Value& check) {
  const bool given = !check.is_null() && !(check.is_boolean() && !check.get<bool>());
  if (given && serverError_.is_null()) serverError_ = check;
  return serverError_;
}

}  // namespace hub
