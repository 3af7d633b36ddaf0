// Small helpers the views share.
#pragma once

#include <string>

#include "hub/hub_env.h"

namespace platform {
class Object;
}

namespace hub {

// Loads assets/layouts/<module>.json into the detached storage and returns its root object;
// a missing or broken file is traced and gives null. A root object of that name that exists
// already (the layout was loaded before) is returned as it is.
platform::Object* LoadModuleLayout(HubEnv& env, const std::string& module);

}  // namespace hub
