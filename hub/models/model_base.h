// model_base: what every model shares. The environment, the model root once Initialize has
// kept it, the scope of the model's subscriptions and pending callbacks (it ends with the
// model), and the tagged Trace ("[MODEL] " and the model's tag before the arguments; nothing
// is traced before Initialize).
#pragma once

#include "hub/contracts.h"
#include "hub/hub_env.h"
#include "hub/scope.h"
#include "hub/vazevev/vazevev.h"
#include "platform/platform.h"

namespace hub {

class model_base : public model_module {
 protected:
  model_base(HubEnv& env, const char* tag) : env_(env), scope_(env.platform.bus), tag_(tag) {}

  // Keeps the root; every model's Initialize calls it first.
  void Attach(m_vazevev& root) { root_ = &root; }

  template <class... A>
  void Trace(const A&... args) const {
    if (root_) env_.toolkit.Trace("[MODEL] ", tag_, args...);
  }

  HubEnv& env_;
  m_vazevev* root_ = nullptr;
  Scope scope_;

 private:
  const char* tag_;
};

}  // namespace hub
