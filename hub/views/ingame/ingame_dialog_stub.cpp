/*
 * Records that Init ran and what the last Show received, tracing both calls.
 */
#include "hub/views/ingame/ingame_dialog_stub.h"

namespace hub {

void ingame_dialog_stub::Init() {
  initialized_ = true;
  Trace("Init");
}

void ingame_dialog_stub::Show(const platform::Value& param) {
  lastParam_ = param;
  Trace("Show");
}

}  // namespace hub
