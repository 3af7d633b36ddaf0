// profile_changes: the profile changes the account page starts from its user face, each one
// save of the account model: a new name, e-mail or password through the dialog layer's forms,
// a new birthday through its date picker with the under-16 rule applied to the chosen date,
// and the age confirmation the page shows a player under 16 when it opens.
//
// Each form's accept shows the waiting indicator and sends one save; the answer of that very
// save ("Event_User_DataUpdated" with `request` "user/save", the first after the accept) ends
// the wait: success closes the form and confirms with the "info" dialog
// ("str_dialog_info_userdata"), a refusal with a message shows it in the form's error line
// and the form stays open, a refusal without one only ends the wait. Answers to profile
// fetches are not taken for the save's. A save that could not be sent (another is still
// waiting) ends the wait at once and leaves the form open.
//
// The page owns one instance, made in its Init with the account and interface models and its
// close (the close button's press); the waits outlive the page's closing, not the instance.
// The held profile (m_account::GetAccountData) gives the old name and the picker's start.
#pragma once

#include <functional>
#include <string>

#include "hub/hub_env.h"
#include "hub/scope.h"
#include "platform/value.h"

namespace hub {

class m_account;
class m_interface;

class profile_changes {
 public:
  using Value = platform::Value;
  // Closes the page as its close button does (trace, tap sound, analytics, CloseAccountPage).
  using ClosePage = std::function<void()>;
  // Receives the save's answer (user_data_updated_payload).
  using Answer = std::function<void(const Value& answer)>;

  static constexpr const char* kInfoText = "str_dialog_info_userdata";
  static constexpr const char* kWaitingText = "str_v_waiting_default";

  profile_changes(HubEnv& env, m_account& account, m_interface& interface, ClosePage closePage);
  ~profile_changes();
  profile_changes(const profile_changes&) = delete;
  profile_changes& operator=(const profile_changes&) = delete;

  // "change_name" with the held profile's name as the old name; sends {userName}.
  void ShowDialogChangeName();
  // "change_email"; sends {email}.
  void ShowDialogChangeMail();
  // "change_password"; sends {old_password, new_password}.
  void ShowDialogChangePassword();
  // "change_birthday", starting on the held birth unless it is the placeholder (then today).
  // Accept: 16 or more saves {birth}; under 16 asks "sixteen_confirm" over the picker, whose
  // accept keeps the birth on the device, saves it and closes the picker and the page.
  // Cancel: the opening age confirmation again for a player under 16.
  void ShowDialogChangeBirthday();
  // Saves {birth} of `date` with the waiting indicator; `answer` gets the save's answer.
  void RequestUpdateUserBDay(const Value& date, Answer answer);
  // "sixteen_confirm" for a player under 16 opening the page: accept closes it and the page,
  // cancel opens the picker (unless one is open already).
  void ShowDialogSixteenOnOpen();

 private:
  // Shows the wait, sends `change` and hands the save's answer to `answer`.
  void SaveWithWait(const Value& change, Answer answer);
  // The end of a form's save: close and confirm, or show the server's message.
  void FinishFormSave(const std::string& dialogType, const Value& answer);

  HubEnv& env_;
  m_account& account_;
  m_interface& interface_;
  ClosePage closePage_;
  Scope scope_;
  Answer pending_;
};

}  // namespace hub
