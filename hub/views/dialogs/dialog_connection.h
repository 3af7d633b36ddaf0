// "connection": the servers cannot be reached; refresh or exit. The only single-instance kind:
// a show while it is open rebinds the open instance to the new callbacks. Refresh calls
// acceptCallback (and closes its own instance only with autohide); exit calls cancelCallback
// and leaves the closing to it. On "ios" there is no exit and refresh sits in the middle.
#pragma once

#include <string>

#include "hub/views/dialogs/dialog_kind.h"

namespace hub {

class dialog_connection : public dialog_kind {
 public:
  explicit dialog_connection(v_dialog& layer);
  void Init() override;
  void Prepare(const DialogParamsPtr& params) override;
  void ButtonPress(const std::string& buttonName, const DialogParamsPtr& params) override;
};

}  // namespace hub
