// "choice": a question with a title (hidden without one), an icon (the delete icon with
// clerDataIcon), a body, OK, cancel and close. OK closes its own instance first when autohide
// is set, then calls acceptCallback; cancel and close close it, then call cancelCallback.
#pragma once

#include "hub/views/dialogs/dialog_message.h"

namespace hub {

class dialog_choice : public dialog_message {
 public:
  static constexpr const char* kDeleteIcon = "assets/vazevev/resources/page_icons/icon_delete";
  static constexpr const char* kInfoIcon = "assets/vazevev/resources/accounting/info_icon";

  explicit dialog_choice(v_dialog& layer);
  void Prepare(const DialogParamsPtr& params) override;
  void ButtonPress(const std::string& buttonName, const DialogParamsPtr& params) override;
};

}  // namespace hub
