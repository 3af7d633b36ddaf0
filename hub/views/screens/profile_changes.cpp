/*
 * Runs the profile dialogs of the account page and turns an accepted form into a save of the
 * account model. The ShowDialog methods fill a dialogParams and hang their callbacks on it; accept
 * normally goes to SaveWithWait, which holds the answer callback in pending_ until the model
 * reports the save, and FinishFormSave then closes the form or shows the refusal. The birthday
 * picker and the age confirmation lead to one another through their cancel callbacks, so a player
 * under 16 who cancels one is brought to the other.
 */
#include "hub/views/screens/profile_changes.h"

#include <memory>
#include <utility>
#include <vector>

#include "hub/models/m_account.h"
#include "hub/models/m_interface.h"
#include "hub/vazevev/vazevev.h"
#include "platform/platform.h"

namespace hub {

namespace {

using Value = platform::Value;

// A missing argument, or one that is not a text, gives "", so the save is still sent, with an
// empty field.
std::string TextArg(const std::vector<Value>& args, size_t index) {
  return index < args.size() && args[index].is_string() ? args[index].get<std::string>() : "";
}

}  // namespace

profile_changes::profile_changes(HubEnv& env, m_account& account, m_interface& interface,
                                 ClosePage closePage)
    : env_(env),
      account_(account),
      interface_(interface),
      closePage_(std::move(closePage)),
      scope_(env.platform.bus) {}

profile_changes::~profile_changes() = default;

void profile_changes::SaveWithWait(const Value& change, Answer answer) {
  pending_ = std::move(answer);
  // Subscribed before UpdateUserData is called, so that an answer published during that very call
  // would still be heard.
  scope_.Subscribe(m_account::Event_User_DataUpdated, [this](const std::string&,
                                                             const platform::Payload& payload) {
    // A profile fetch is not the save's answer.
    if (platform::ReadString(payload.value, "request") != std::string(m_account::kUserSaveUri)) {
      return;
    }
    scope_.Unsubscribe(m_account::Event_User_DataUpdated);
    interface_.HideWaiting();
    // pending_ is emptied before the callback runs, so a callback that starts another save can
    // store its own answer there without this one wiping it.
    Answer done = std::exchange(pending_, nullptr);
    if (done) done(payload.value);
  });
  interface_.ShowWaiting(std::string(kWaitingText));
  // False means no answer is coming, so the subscription, the callback and the indicator set up
  // above are undone by hand. `answer` is not called, which leaves the dialog as it was.
  if (!account_.UpdateUserData(change)) {
    scope_.Unsubscribe(m_account::Event_User_DataUpdated);
    pending_ = nullptr;
    interface_.HideWaiting();
  }
}

void profile_changes::FinishFormSave(const std::string& dialogType, const Value& answer) {
  // A missing `status` counts as a refusal, since the optional equals true only when the field was
  // read as true.
  if (platform::ReadBool(answer, "status") == true) {
    interface_.HideDialog(dialogType);
    auto info = std::make_shared<dialogParams>();
    info->text = kInfoText;
    info->autohide = true;
    interface_.ShowDialog("info", info);
    return;
  }
  if (std::optional<std::string> message = platform::ReadString(answer, "message")) {
    interface_.SetDialogErrors(dialogType, {*message});
  }
}

void profile_changes::ShowDialogChangeName() {
  auto params = std::make_shared<dialogParams>();
  const Value* profile = account_.GetAccountData();
  params->oldName = profile ? platform::ReadString(*profile, "name").value_or("") : "";
  params->acceptCallback = scope_.Guard([this](const std::vector<Value>& args) {
    SaveWithWait(Value{{"userName", TextArg(args, 0)}},
                 [this](const Value& answer) { FinishFormSave("change_name", answer); });
  });
  interface_.ShowDialog("change_name", params);
}

void profile_changes::ShowDialogChangeMail() {
  auto params = std::make_shared<dialogParams>();
  params->acceptCallback = scope_.Guard([this](const std::vector<Value>& args) {
    SaveWithWait(Value{{"email", TextArg(args, 0)}},
                 [this](const Value& answer) { FinishFormSave("change_email", answer); });
  });
  interface_.ShowDialog("change_email", params);
}

void profile_changes::ShowDialogChangePassword() {
  auto params = std::make_shared<dialogParams>();
  params->acceptCallback = scope_.Guard([this](const std::vector<Value>& args) {
    SaveWithWait(Value{{"old_password", TextArg(args, 0)}, {"new_password", TextArg(args, 1)}},
                 [this](const Value& answer) { FinishFormSave("change_password", answer); });
  });
  interface_.ShowDialog("change_password", params);
}

void profile_changes::ShowDialogChangeBirthday() {
  auto params = std::make_shared<dialogParams>();
  if (const Value* profile = account_.GetAccountData()) {
    const Value* attributes = platform::ReadObject(*profile, "attributes");
    // A missing `attributes` or `tmp_date` means a real birth. With the flag set, currentDate
    // stays unset, just as for a profile without a birth.
    const bool placeholder =
        attributes && platform::ReadBool(*attributes, "tmp_date") == std::optional<bool>(true);
    std::optional<std::string> birth = platform::ReadString(*profile, "birth");
    if (birth && !placeholder) params->currentDate = m_account::GetDateTableFromString(*birth);
  }
  params->acceptCallback = scope_.Guard([this](const std::vector<Value>& args) {
    const Value date = args.empty() ? Value() : args[0];
    if (env_.toolkit.CheckBirthdayValid(date) == vazevev::VALID_FIELD) {
      RequestUpdateUserBDay(date, [this](const Value& answer) {
        // Called only when the save succeeded; after a refusal the account model's own record is
        // not touched.
        if (platform::ReadBool(answer, "status") == true) account_.RemoveFromSaveBirthDate();
        FinishFormSave("change_birthday", answer);
      });
      return;
    }
    // Under 16: the player confirms the date over the picker, or picks another.
    auto confirm = std::make_shared<dialogParams>();
    confirm->autohide = true;
    confirm->acceptCallback = scope_.Guard([this, date](const std::vector<Value>&) {
      account_.SetUserSixteenLocal(date);
      // Sent without the indicator or an answer callback: the picker and the page close at once,
      // whatever the server replies.
      account_.UpdateUserData(Value{{"birth", m_account::FormatBirth(date)}});
      interface_.HideDialog(std::string("change_birthday"));
      if (closePage_) closePage_();
    });
    confirm->cancelCallback = scope_.Guard([this] {
      // The picker normally still lies under this confirmation, so cancelling just uncovers it; it
      // is opened anew only when it has gone meanwhile.
      if (!interface_.IsDialogTypeOpened("change_birthday")) ShowDialogChangeBirthday();
    });
    interface_.ShowDialog("sixteen_confirm", confirm);
  });
  params->cancelCallback = scope_.Guard([this] {
    if (account_.IsUserLessSixteenAge()) ShowDialogSixteenOnOpen();
  });
  interface_.ShowDialog("change_birthday", params);
}

void profile_changes::RequestUpdateUserBDay(const Value& date, Answer answer) {
  SaveWithWait(Value{{"birth", m_account::FormatBirth(date)}}, std::move(answer));
}

void profile_changes::ShowDialogSixteenOnOpen() {
  auto params = std::make_shared<dialogParams>();
  params->acceptCallback = scope_.Guard([this](const std::vector<Value>&) {
    // autohide is not set for this confirmation, unlike the one shown over the picker, so accept
    // has to close it before closing the page.
    interface_.HideDialog(std::string("sixteen_confirm"));
    if (closePage_) closePage_();
  });
  params->cancelCallback = scope_.Guard([this] {
    // An open picker is left alone, so that a second one is not stacked on it.
    if (interface_.IsDialogTypeOpened("change_birthday")) return;
    interface_.HideDialog(std::string("sixteen_confirm"));
    ShowDialogChangeBirthday();
  });
  interface_.ShowDialog("sixteen_confirm", params);
}

}  // namespace hub
