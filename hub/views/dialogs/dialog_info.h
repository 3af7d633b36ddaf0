// "info": a message with a title (or, without one, the header icon), a body and one OK button.
// OK calls acceptCallback when given and then always closes its own instance.
#pragma once

#include "hub/views/dialogs/dialog_message.h"

namespace hub {

class dialog_info : public dialog_message {
 public:
  explicit dialog_info(v_dialog& layer);
  void Prepare(const DialogParamsPtr& params) override;
  void ButtonPress(const std::string& buttonName, const DialogParamsPtr& params) override;
};

}  // namespace hub
