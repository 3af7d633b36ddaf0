// tests: the developer self-test module. Start-up loads it; nothing calls it and loading it
// has no effect.
#pragma once

#include "platform/registry.h"

namespace hub {

class tests : public platform::Module {};

}  // namespace hub
