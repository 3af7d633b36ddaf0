/*
 * Puts server and field errors into the same error line of one dialog instance, found by template
 * name plus dialogId, and routes two kinds of input back into the dialog: a press on the catcher
 * becomes ButtonPress("end_edit"), and a text change becomes UpdateEditText.
 */
#include "hub/views/dialogs/form_dialog.h"

#include <memory>

#include "hub/views/widgets/v_dialog.h"
#include "platform/scene.h"

namespace hub {

void form_dialog::UpdateErrors(int dialogId, const platform::Value& errorsList) {
  if (!errorsList.is_array() || errorsList.empty()) return;
  const platform::Value& first = errorsList.front();
  // An entry that is not a string is shown as its JSON text, so an unexpected shape still shows
  // something.
  SetText(ErrorLine(), dialogId,
          first.is_string() ? first.get<std::string>() : platform::DumpJson(first));
  SetShown(ErrorLine(), dialogId, true);
}

void form_dialog::ShowFieldError(int dialogId, const std::optional<std::string>& stringId) {
  if (stringId) SetText(ErrorLine(), dialogId, *stringId);
  SetShown(ErrorLine(), dialogId, stringId.has_value());
}

void form_dialog::BindEditCatcher(int dialogId, const DialogParamsPtr& params) {
  platform::Object* catcher = Object("obj_v_dialog_transparent_" + Type(), dialogId);
  if (!catcher) return;
  catcher->SetInput(false);
  catcher->SetPressHandler(
      [this, params](const platform::PointerEvent&) { ButtonPress("end_edit", params); });
}

void form_dialog::CheckEveryChange(const std::string& entry, int dialogId,
                                   const std::string& fieldType) {
  auto* edit = env_.platform.scene.As<platform::TextEdit>(Object(entry, dialogId));
  if (!edit) return;
  // The handler keeps the name and looks the edit up at each change, so no pointer to a removed
  // entry is used.
  const std::string name = edit->Name();
  edit->SetChangeHandler([this, name, dialogId, fieldType] {
    auto* changed = env_.platform.scene.Get<platform::TextEdit>(name);
    if (!changed) return;
    UpdateEditText(dialogId, fieldType,
                   platform::Value{{"key", ""}, {"text", changed->GetText()}, {"objName", name}});
  });
}

}  // namespace hub
