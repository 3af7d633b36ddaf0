/*
 * Runs three one-field forms from one class, with a Family record supplying what differs. Prepare
 * empties the entry, clears the standing error and binds the buttons. Pressing the field starts an
 * edit in the layer, and UpdateEditText then validates the text and stores the outcome per dialog
 * id. OK consults that stored outcome and does not validate again, so the entry's changes must
 * reach UpdateEditText.
 */
#include "hub/views/dialogs/dialog_text_field.h"

#include "hub/vazevev/vazevev.h"
#include "hub/views/dialogs/form_rules.h"
#include "hub/views/widgets/v_dialog.h"
#include "platform/scene.h"

namespace hub {

const text_field_dialog::Family& text_field_dialog::ChangeName() {
  // The values are matched to Family's fields by position, so a field added or moved there must be
  // added or moved in all three families. The last two are hintIsOldName and entryHidden.
  static const Family f{"change_name",
                        1110,
                        "player_name",
                        &vazevev::CheckNameValid,
                        "obj_v_dialog_change_name_field",
                        "ted_v_dialog_change_name_field",
                        "txt_v_dialog_change_name_field_info",
                        "txt_v_dialog_change_name_field_error",
                        true,
                        false};
  return f;
}

const text_field_dialog::Family& text_field_dialog::ChangeEmail() {
  static const Family f{"change_email",
                        1420,
                        "email",
                        &vazevev::CheckEmailValid,
                        "obj_v_dialog_change_email_email",
                        "ted_v_dialog_change_email_email",
                        "txt_v_dialog_change_email_email_info",
                        "txt_v_dialog_change_email_email_error",
                        false,
                        true};
  return f;
}

const text_field_dialog::Family& text_field_dialog::ForgotPassword() {
  // Shares field type and validator with "change_email", so both apply the same check to an
  // address; the names and the panel height differ.
  static const Family f{"forgot_password",
                        1110,
                        "email",
                        &vazevev::CheckEmailValid,
                        "obj_v_dialog_forgot_password_field",
                        "ted_v_dialog_forgot_password_field",
                        "txt_v_dialog_forgot_password_field_info",
                        "txt_v_dialog_forgot_password_field_error",
                        false,
                        true};
  return f;
}

// Only a reference to the family is kept, so it must live as long as the dialog.
text_field_dialog::text_field_dialog(v_dialog& layer, const Family& family)
    : form_dialog(
          layer,
          Options{
              .type = family.type, .width = 1408, .height = family.height, .hasEditCatcher = true}),
      family_(family) {}

std::optional<std::string> text_field_dialog::Errors(int dialogId) const {
  auto it = errors_.find(dialogId);
  // An id never prepared and an id whose last check passed both give none.
  return it == errors_.end() ? std::nullopt : it->second;
}

void text_field_dialog::Prepare(const DialogParamsPtr& params) {
  const int id = PrepareInstance(params);
  if (id == 0) return;
  SetShown(family_.hint, id, true);
  if (family_.hintIsOldName) SetText(family_.hint, id, params->oldName.value_or(""));
  if (platform::Text* entry = TextOf(family_.entry, id)) {
    entry->SetText("");
    if (family_.entryHidden) entry->SetVisible(false);
  }
  SetShown(family_.error, id, false);
  // A reused instance may have been closed with an error standing, which would block OK in the new
  // showing.
  errors_[id] = std::nullopt;
  if (platform::Object* field = Object(family_.field, id)) field->SetInput(true);

  BindButton(TemplateName() + "_button_ok", id, "ok", params);
  BindButton(TemplateName() + "_button_cancel", id, "cancel", params);
  BindButton(TemplateName() + "_button_close", id, "close", params);
  // The field is bound under its field type, "player_name" or "email", and ButtonPress compares
  // with the same string to start the edit.
  BindButton(family_.field, id, family_.fieldType, params);
  BindEditCatcher(id, params);
  CheckEveryChange(family_.entry, id, family_.fieldType);
}

void text_field_dialog::ButtonPress(const std::string& buttonName, const DialogParamsPtr& params) {
  if (!params || !params->dialogId) return;
  const int id = *params->dialogId;
  if (buttonName == family_.fieldType) {
    layer_.StartTextEdit(Type(), InstanceName(family_.entry, id), family_.fieldType);
  } else if (buttonName == "end_edit") {
    layer_.EndTextEdit();
  } else if (buttonName == "cancel" || buttonName == "close") {
    CloseOwn(params);
    if (params->cancelCallback) params->cancelCallback();
  } else if (buttonName == "ok") {
    // An empty entry that was never edited has no error stored, so OK passes it on as an empty
    // text.
    if (Errors(id)) return;
    platform::Text* entry = TextOf(family_.entry, id);
    // The text is read before the callback and the close, and a missing entry gives an empty
    // string.
    const std::string text = entry ? entry->GetText() : std::string();
    if (params->acceptCallback) params->acceptCallback({platform::Value(text)});
    if (params->autohide) CloseOwn(params);
  }
}

void text_field_dialog::UpdateEditText(int dialogId, const std::string& fieldType,
                                       const platform::Value& editingData) {
  (void)fieldType;
  const std::string result = family_.validator(platform::GetString(editingData, "text"));
  const std::optional<std::string> id = forms::FieldErrorId(result, family_.fieldType);
  // Two different strings come from one check: the validator's result is stored for Errors, while
  // the id derived from it goes to the error line. With no id the stored error is cleared, which
  // lets OK through again.
  errors_[dialogId] = id ? std::optional<std::string>(result) : std::nullopt;
  // Called after a passed check as well, with no id, so that the line follows the current text.
  ShowFieldError(dialogId, id);
}

}  // namespace hub
