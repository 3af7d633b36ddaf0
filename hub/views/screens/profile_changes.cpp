#include "hub/views/screens/profile_changes.h"

#include "hub/models/m_account.h"
#include "hub/models/m_interface.h"
#include "platform/platform.h"

namespace hub {

profile_changes::profile_changes(HubEnv& env, m_account& account, m_interface& interface,
                                 ClosePage closePage)
    : env_(env),
      account_(account),
      interface_(interface),
      closePage_(std::move(closePage)),
      scope_(env.platform.bus) {}

profile_changes::~profile_changes() = default;

void profile_changes::ShowDialogChangeName() {}
void profile_changes::ShowDialogChangeMail() {}
void profile_changes::ShowDialogChangePassword() {}
void profile_changes::ShowDialogChangeBirthday() {}
void profile_changes::RequestUpdateUserBDay(const Value& date, Answer answer) {
  (void)date;
  (void)answer;
}
void profile_changes::ShowDialogSixteenOnOpen() {}
void profile_changes::SaveWithWait(const Value& change, Answer answer) {
  (void)change;
  (void)answer;
}
void profile_changes::FinishFormSave(const std::string& dialogType, const Value& answer) {
  (void)dialogType;
  (void)answer;
}

}  // namespace hub
