/*
 * Runs the age confirmation, the birthday picker and the profile save behind them, fetching the
 * models again at each step instead of keeping pointers. Cancelling the confirmation opens the
 * picker, whose accept leads to StartSave; an answer, going offline and the timeout then all meet
 * in OnSaved. Whatever ends a save goes through EndSave, which gives input back. save_ holds only
 * the handlers of one wait, while scope_ guards the dialog callbacks and the wait for the host's
 * message.
 */
#include "hub/views/ingame/v_ingamedialog.h"

#include <memory>
#include <string>

#include "hub/models/m_account.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/vazevev/vazevev.h"
#include "hub/views/ingame/ingame_screen.h"
#include "platform/game_host.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace hub {

static const ModuleRegistration registration{
    ViewModule<v_ingamedialog>(ModuleKind::kInGameDialog, 40)};

namespace {

m_interface* InterfaceOf(HubEnv& env) {
  m_vazevev* root = env.toolkit.GetModelRoot();
  return root ? root->Interface() : nullptr;
}

m_account* AccountOf(HubEnv& env) {
  m_vazevev* root = env.toolkit.GetModelRoot();
  return root ? root->Account() : nullptr;
}

}  // namespace

void v_ingamedialog::Init() {
  Trace("Loaded");
}

void v_ingamedialog::Show(const platform::Value& param) {
  ingame::LoadWidgetIfMissing(env_, "v_dialog");
  ingame::LoadWidgetIfMissing(env_, "v_waiting");
  const std::string mode = param.is_string() ? param.get<std::string>() : std::string();
  if (mode == "sixteen_confirm") {
    ShowConfirm();
  } else if (mode == "waiting") {
    m_interface* interface = InterfaceOf(env_);
    if (!interface) return;
    interface->ShowWaiting("str_v_waiting_default");
    // One subscription stands for every wait shown before the host's message: the message
    // ends them all.
    scope_.Subscribe(platform::kEventResponseGetSave,
                     [this](const std::string&, const platform::Payload&) {
                       // Drops this one event only; ending scope_ would also disarm the dialog
                       // callbacks it guards.
                       scope_.Unsubscribe(platform::kEventResponseGetSave);
                       if (m_interface* i = InterfaceOf(env_)) i->HideWaiting();
                     });
  }
}

void v_ingamedialog::Close() {
  if (platform::Object* root = env_.platform.scene.Find(kRoot)) {
    ingame::DetachFromGame(env_, *root);
  }
}

void v_ingamedialog::ShowConfirm() {
  m_interface* interface = InterfaceOf(env_);
  if (!interface) return;
  auto params = std::make_shared<dialogParams>();
  params->acceptCallback = scope_.Guard([this](const std::vector<platform::Value>&) {
    if (m_interface* i = InterfaceOf(env_)) i->HideDialog("sixteen_confirm");
  });
  params->cancelCallback = scope_.Guard([this] { ShowBirthdayChange(); });
  interface->ShowDialog("sixteen_confirm", params);
}

void v_ingamedialog::ShowBirthdayChange() {
  m_interface* interface = InterfaceOf(env_);
  if (!interface) return;
  auto params = std::make_shared<dialogParams>();
  params->acceptCallback = scope_.Guard([this](const std::vector<platform::Value>& args) {
    // An accept without arguments sends a null date to the check.
    const platform::Value date = args.empty() ? platform::Value() : args.front();
    if (env_.toolkit.CheckBirthdayValid(date) == vazevev::VALID_FIELD) {
      StartSave(date);
    } else if (m_interface* i = InterfaceOf(env_)) {
      i->HideDialog("change_birthday");
    }
  });
  // Cancel and close: the picker closes itself and the confirmation is on top again.
  params->cancelCallback = [] {};
  interface->ShowDialog("change_birthday", params);
}

void v_ingamedialog::SetInput(bool on) {
  platform::Scene& scene = env_.platform.scene;
  scene.InterfaceLayer().SetInput(on);
  scene.HubLevel().SetInput(on);
}

void v_ingamedialog::StartSave(const platform::Value& date) {
  m_account* account = AccountOf(env_);
  // A second accept during a wait is ignored, so one wait never has two sets of handlers.
  if (!account || saving_) return;
  saving_ = true;
  // Subscribed before the request is made, so an answer that arrives inside the UpdateUserData
  // call is not missed.
  save_.Subscribe(
      m_account::Event_User_DataUpdated,
      [this](const std::string&, const platform::Payload& payload) { OnSaved(payload.value); });
  save_.Subscribe(m_net::Event_Net_Online,
                  [this](const std::string&, const platform::Payload& payload) {
                    // Only an explicit true is ignored; false or a missing flag counts as offline
                    // and ends the wait without an answer.
                    if (platform::ReadBool(payload.value, "online") == true) return;
                    OnSaved(platform::Value());
                  });
  env_.toolkit.StartTimer(kSaveTimer, kSaveWait,
                          save_.Guard([this] { OnSaved(platform::Value()); }));
  // Input goes off before the request: done afterwards, an answer arriving inside the call would
  // run EndSave first and leave input off for good.
  SetInput(false);
  if (!account->UpdateUserData(platform::Value{{"birth", m_account::FormatBirth(date)}})) {
    // Nothing was sent (a save of the profile still waits): nothing to wait for here.
    EndSave();
  }
}

// Undoes each thing StartSave set up, so the next save can begin. Ending save_ drops both
// subscriptions and disarms the timer's guarded callback.
void v_ingamedialog::EndSave() {
  saving_ = false;
  SetInput(true);
  save_.End();
  env_.toolkit.StopTimer(kSaveTimer);
}

void v_ingamedialog::OnSaved(const platform::Value& payload) {
  // Comes before the checks below, so input is back even when there is no interface model to
  // report to.
  EndSave();
  m_interface* interface = InterfaceOf(env_);
  if (!interface) return;
  if (payload.is_null()) {
    // No answer: offline, or the wait ran out.
    interface->SetDialogErrors("change_birthday", {kNoAnswerText});
    return;
  }
  // Success closes the picker and the confirmation under it, then shows a notice that hides
  // itself. Any other status leaves the picker open for another try.
  if (platform::ReadBool(payload, "status") == true) {
    if (m_account* account = AccountOf(env_)) account->RemoveFromSaveBirthDate();
    interface->HideDialog("change_birthday");
    interface->HideDialog("sixteen_confirm");
    auto info = std::make_shared<dialogParams>();
    info->text = kSavedText;
    info->autohide = true;
    interface->ShowDialog("info", info);
    return;
  }
  if (std::optional<std::string> message = platform::ReadString(payload, "message")) {
    interface->SetDialogErrors("change_birthday", {*message});
  }
}

}  // namespace hub
