// "change_password": the password form of the dialog layer. Three secret fields (old, new,
// repeat) whose entries are never drawn; each shows one star per byte in its mask. Every key
// (on the desktop every change) checks all three fields: the old password not empty, the new
// one and its repeat valid and equal; the one error line shows the edited field's failure
// first, else another's, and OK passes (old, repeat) only while none stands. The forgot link
// logs its press and opens "forgot_password" over this form with the password-reset flow.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "hub/views/dialogs/form_dialog.h"

namespace hub {

class change_password_dialog : public form_dialog {
 public:
  static constexpr const char* kType = "change_password";
  static constexpr const char* kErrorLine = "txt_v_dialog_change_password_repeat_password_error";
  static constexpr const char* kForgotLink = "txt_v_dialog_change_password_old_password_forgot";
  static constexpr double kOldMaskWidth = 1000;

  explicit change_password_dialog(v_dialog& layer);
  ~change_password_dialog() override;

  void Init() override;
  void Prepare(const DialogParamsPtr& params) override;
  void ButtonPress(const std::string& buttonName, const DialogParamsPtr& params) override;
  void UpdateEditText(int dialogId, const std::string& fieldType,
                      const platform::Value& editingData) override;

  // The failure standing in the instance ("nonequals" or a validator result), or none.
  std::optional<std::string> Errors(int dialogId) const;

  // The names of a field's objects in the template.
  static std::string Entry(const std::string& fieldType);
  static std::string Mask(const std::string& fieldType);
  static std::string Hint(const std::string& fieldType);
  static std::string FieldButton(const std::string& fieldType);

 protected:
  std::string ErrorLine() const override { return kErrorLine; }

 private:
  // The forgot-password form's accept: sends the reset and waits for its one answer.
  void ResetPassword(const std::string& email);
  void OnPasswordReset(const platform::Value& answer);

  std::map<int, std::optional<std::string>> errors_;
};

}  // namespace hub
