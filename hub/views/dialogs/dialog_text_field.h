// The text-field forms of the dialog layer: "change_name", "change_email" and
// "forgot_password". Each has one field checked after every key (on the desktop, after every
// change the platform's text input makes), an error line that also shows the server's text,
// and OK, cancel and close. OK passes the field's text and does nothing while a field error
// stands; every opening starts empty with no error standing.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "hub/views/dialogs/form_dialog.h"

namespace hub {

class text_field_dialog : public form_dialog {
 public:
  // What tells the three kinds apart.
  struct Family {
    const char* type;
    double height;          // the panel's height in design units
    const char* fieldType;  // also the field button's press name
    std::string (*validator)(std::string_view text);
    const char* field;  // the field button, the entry, the hint and the error line
    const char* entry;
    const char* hint;
    const char* error;
    bool hintIsOldName;  // "change_name": the hint shows the current name
    bool entryHidden;    // the e-mail forms hide their entry until it is edited
  };
  static const Family& ChangeName();
  static const Family& ChangeEmail();
  static const Family& ForgotPassword();

  text_field_dialog(v_dialog& layer, const Family& family);

  void Prepare(const DialogParamsPtr& params) override;
  void ButtonPress(const std::string& buttonName, const DialogParamsPtr& params) override;
  void UpdateEditText(int dialogId, const std::string& fieldType,
                      const platform::Value& editingData) override;

  // The failed validator result standing in the instance, or none.
  std::optional<std::string> Errors(int dialogId) const;

 protected:
  std::string ErrorLine() const override { return family_.error; }

 private:
  const Family& family_;
  std::map<int, std::optional<std::string>> errors_;
};

}  // namespace hub
