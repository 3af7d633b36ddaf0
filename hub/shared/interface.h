// interface: the module the hub shares with the host game. Start-up loads it and calls Init
// once; neither Init nor Destroy does anything.
#pragma once

#include "platform/registry.h"

namespace hub {

class interface : public platform::Module {
 public:
  void Init() {}
  void Destroy() {}
};

}  // namespace hub
