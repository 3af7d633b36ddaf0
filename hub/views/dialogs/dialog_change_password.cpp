/*
 * Keeps three password texts in hidden entries, mirrors their lengths as stars in separate masks
 * and decides whether OK may pass them on. Edits arrive in UpdateEditText, which checks the three
 * texts together and stores the outcome in errors_ under the dialog id, where ButtonPress reads it
 * on OK. The forgot link takes another path: it opens a second form, whose accept sends a reset
 * request, and the answer returns over the bus to OnPasswordReset.
 */
#include "hub/views/dialogs/dialog_change_password.h"

#include <memory>
#include <vector>

#include "hub/vazevev/vazevev.h"
#include "hub/views/dialogs/form_rules.h"
#include "hub/views/widgets/v_dialog.h"
#include "platform/bus.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace hub {

namespace {

// These names double as field types, button names and parts of object names, so ButtonPress can
// compare a button directly with them.
constexpr const char* kFields[] = {forms::kOldPassword, forms::kNewPassword,
                                   forms::kRepeatPassword};

}  // namespace

change_password_dialog::change_password_dialog(v_dialog& layer)
    : form_dialog(layer,
                  Options{.type = kType, .width = 1408, .height = 1728, .hasEditCatcher = true}) {}

change_password_dialog::~change_password_dialog() {
  // The subscription made in ResetPassword captures this, so it must not outlive the object.
  env_.platform.bus.UnsubscribeAll(this);
}

std::string change_password_dialog::Entry(const std::string& fieldType) {
  return "ted_v_dialog_change_password_" + fieldType;
}
std::string change_password_dialog::Mask(const std::string& fieldType) {
  return Entry(fieldType) + "_show";
}
std::string change_password_dialog::Hint(const std::string& fieldType) {
  return "txt_v_dialog_change_password_" + fieldType + "_info";
}
std::string change_password_dialog::FieldButton(const std::string& fieldType) {
  return "obj_v_dialog_change_password_" + fieldType;
}

// An id that was never prepared and one whose last check passed both give no failure.
std::optional<std::string> change_password_dialog::Errors(int dialogId) const {
  auto it = errors_.find(dialogId);
  return it == errors_.end() ? std::nullopt : it->second;
}

void change_password_dialog::Init() {
  // Read before the base Init runs, as that call may change the answer.
  const bool first = !IsInitialized();
  form_dialog::Init();
  if (!first) return;
  if (auto* link = env_.platform.scene.Get<platform::Text>(kForgotLink)) {
    // The link's own text is the translation key. A second pass would look up the translated text
    // as a key, which is why this part runs once; the underline is created after the final text is
    // in place.
    link->SetText(Translate(link->GetText()));
  }
  env_.toolkit.CreateUnderlineText(kForgotLink);
}

void change_password_dialog::Prepare(const DialogParamsPtr& params) {
  const int id = PrepareInstance(params);
  if (id == 0) return;
  platform::Scene& scene = env_.platform.scene;
  for (const char* field : kFields) {
    SetShown(Hint(field), id, true);
    if (platform::Object* button = Object(FieldButton(field), id)) button->SetInput(true);
    for (const std::string& edit : {Entry(field), Mask(field)}) {
      if (auto* text = scene.As<platform::TextEdit>(Object(edit, id))) {
        // Entry and mask are emptied together, so no stars stand for a text that is gone.
        text->SetText("");
        text->SetVisible(false);
        // The entries hold the passwords: never drawn, whatever their visibility.
        if (edit == Entry(field)) text->SetSecret(true);
      }
    }
  }
  ShowFieldError(id, std::nullopt);
  // A failure left under this id would otherwise keep blocking OK.
  errors_[id] = std::nullopt;

  // The forgot link takes presses over its drawn size; the old password's stars stop before it.
  const std::string link = InstanceName(kForgotLink, id);
  const platform::Size size = env_.toolkit.GetObjectDrawSize(link);
  if (platform::Object* o = scene.Find(link)) {
    // Centres the drawn size in the link's box: for a box at x 0 and 400 wide with a drawn width
    // of 200, the press area starts at 0 + 200 - 100 = 100.
    const platform::Rect box = o->LocalBox();
    o->SetInputRect(
        {box.x + box.w / 2 - size.w / 2, box.y + box.h / 2 - size.h / 2, size.w, size.h});
  }
  if (platform::Text* mask = TextOf(Mask(forms::kOldPassword), id)) {
    // A link drawn 240 wide leaves 1000 - 240 = 760 for the stars.
    mask->SetWidthLimit(kOldMaskWidth - size.w);
  }

  BindButton(TemplateName() + "_button_ok", id, "ok", params);
  BindButton(TemplateName() + "_button_cancel", id, "cancel", params);
  BindButton(TemplateName() + "_button_close", id, "close", params);
  for (const char* field : kFields) {
    // The field name is passed as the button name, which is how a press on the field reaches
    // StartTextEdit in ButtonPress.
    BindButton(FieldButton(field), id, field, params);
    CheckEveryChange(Entry(field), id, field);
  }
  BindButton(kForgotLink, id, "forgot", params);
  BindEditCatcher(id, params);
}

void change_password_dialog::ButtonPress(const std::string& buttonName,
                                         const DialogParamsPtr& params) {
  if (!params || !params->dialogId) return;
  const int id = *params->dialogId;
  for (const char* field : kFields) {
    if (buttonName == field) {
      layer_.StartTextEdit(Type(), InstanceName(Entry(field), id), field);
      return;
    }
  }
  if (buttonName == "end_edit") {
    layer_.EndTextEdit();
  } else if (buttonName == "cancel" || buttonName == "close") {
    CloseOwn(params);
    if (params->cancelCallback) params->cancelCallback();
  } else if (buttonName == "ok") {
    // Nothing is reported here, because UpdateEditText has already put the failure on the error
    // line when it stored it.
    if (Errors(id)) return;
    platform::Text* oldEntry = TextOf(Entry(forms::kOldPassword), id);
    platform::Text* repeatEntry = TextOf(Entry(forms::kRepeatPassword), id);
    if (params->acceptCallback) {
      // The repeat can stand for the new password because the check stores a failure while the two
      // differ. A missing entry object is passed as an empty text.
      params->acceptCallback({platform::Value(oldEntry ? oldEntry->GetText() : ""),
                              platform::Value(repeatEntry ? repeatEntry->GetText() : "")});
    }
    if (params->autohide) CloseOwn(params);
  } else if (buttonName == "forgot") {
    env_.platform.bridge.LogAnalytics("ClickButton",
                                      platform::Value{{"button_source", "Forgot"},
                                                      {"tab_name", "empty"},
                                                      {"game_id", "empty"},
                                                      {"info_type", "empty"},
                                                      {"popup_name", "myaccount"}},
                                      true);
    auto forgot = std::make_shared<dialogParams>();
    forgot->acceptCallback = [this](const std::vector<platform::Value>& args) {
      // A missing or non-string first argument becomes an empty email, and the request is still
      // sent.
      ResetPassword(!args.empty() && args[0].is_string() ? args[0].get<std::string>() : "");
    };
    if (m_interface* interface = layer_.Interface())
      interface->ShowDialog("forgot_password", forgot);
  }
}

void change_password_dialog::UpdateEditText(int dialogId, const std::string& fieldType,
                                            const platform::Value& editingData) {
  const std::string text = platform::GetString(editingData, "text");
  if (platform::Text* mask = TextOf(Mask(fieldType), dialogId)) {
    mask->SetText(std::string(text.size(), '*'));
  }
  // The edited field's text is taken from editingData, so the check does not depend on its entry
  // having been updated yet. The other two are read from their entries, and a missing one counts
  // as empty.
  auto entryText = [&](const char* field) {
    if (fieldType == field) return text;
    platform::Text* entry = TextOf(Entry(field), dialogId);
    return entry ? entry->GetText() : std::string();
  };
  const forms::PasswordTexts texts{entryText(forms::kOldPassword), entryText(forms::kNewPassword),
                                   entryText(forms::kRepeatPassword)};
  const std::optional<std::string> failure = forms::PasswordFailure(texts, fieldType);
  // This stored value, not the visible line, is what OK tests, so both are set from the same
  // failure.
  errors_[dialogId] = failure;
  ShowFieldError(dialogId, failure ? forms::FieldErrorId(*failure, "password") : std::nullopt);
}

// One subscription at a time (the bus keys it by this kind), made before the request; the
// first answer ends it, and it acts on the form only while a forgot-password form is open.
void change_password_dialog::ResetPassword(const std::string& email) {
  m_interface* interface = layer_.Interface();
  if (!interface) return;
  env_.platform.bus.Subscribe(m_interface::Event_User_PasswordReset, this,
                              [this](const std::string&, const platform::Payload& payload) {
                                OnPasswordReset(payload.value);
                              });
  // Stays up until OnPasswordReset hides it.
  interface->ShowWaiting(std::string("str_v_waiting_default"));
  interface->TryResetPasswrod(platform::Value{{"email", email}});
}

void change_password_dialog::OnPasswordReset(const platform::Value& answer) {
  env_.platform.bus.Unsubscribe(m_interface::Event_User_PasswordReset, this);
  m_interface* interface = layer_.Interface();
  if (!interface) return;
  // Comes before the check for an open form, so the waiting display also ends when the user has
  // closed that form in the meantime.
  interface->HideWaiting();
  if (!interface->IsDialogTypeOpened("forgot_password")) return;
  // An answer without a status counts as a failure; if it has no message either, the form stays
  // open unchanged.
  if (platform::ReadBool(answer, "status") == true) {
    interface->HideDialog(std::string("forgot_password"));
  } else if (auto message = platform::ReadString(answer, "message")) {
    interface->SetDialogErrors("forgot_password", {*message});
  }
}

}  // namespace hub
