// form_dialog: what the form kinds of the dialog layer share ("change_name", "change_email",
// "forgot_password", "change_password", "change_birthday"): the error line that shows a
// field's error or the server's text, the edit catcher that ends an edit, and the check of
// every change that the desktop's own text input makes to an entry (where no key messages
// come, the form checks each change as it would check a key).
#pragma once

#include <optional>
#include <string>

#include "hub/views/dialogs/dialog_kind.h"

namespace hub {

class form_dialog : public dialog_kind {
 public:
  using dialog_kind::dialog_kind;

  // The rule of the layer for server texts: for a list that is not empty the error line shows
  // its first entry and becomes visible; the field-error state is not touched.
  void UpdateErrors(int dialogId, const platform::Value& errorsList) override;

 protected:
  // The instance's error line (template name).
  virtual std::string ErrorLine() const = 0;
  // Shows the string of `stringId` in the error line, or hides it for none.
  void ShowFieldError(int dialogId, const std::optional<std::string>& stringId);
  // A press on the instance's edit catcher ends the edit at once ("end_edit"); the catcher
  // hears presses only while an edit is under way.
  void BindEditCatcher(int dialogId, const DialogParamsPtr& params);
  // Every change of the entry by the platform's text input runs UpdateEditText as a key would.
  void CheckEveryChange(const std::string& entry, int dialogId, const std::string& fieldType);
};

}  // namespace hub
