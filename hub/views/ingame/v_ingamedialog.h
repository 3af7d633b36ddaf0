// v_ingamedialog: the age confirmation and the save-waiting indicator over a running game. It
// draws nothing of its own: Show loads the dialog layer and the waiting indicator when they
// are missing and drives them through the interface model.
//
//   "sixteen_confirm"  the under-16 confirmation: ok closes it; cancel opens the birthday
//                      picker over it. A picked date of 16 years or more is saved
//                      ({birth: "%04d-%02d-%02d"}); a younger one only closes the picker.
//                      While the save waits, the interface layer and the hub level take no
//                      input. The wait ends with the first "Event_User_DataUpdated" after the
//                      save, or (the picker then showing "str_ingame_error_noanswer") when the
//                      hub goes offline or kSaveWait seconds pass: input always comes back.
//   "waiting"          the waiting indicator until the host's "Event_Response_Get_Save".
//   anything else      nothing, after loading a missing widget.
#pragma once

#include <vector>

#include "hub/scope.h"
#include "hub/views/view_base.h"
#include "platform/value.h"

namespace hub {

class v_ingamedialog : public ingame_dialog_base {
 public:
  static constexpr const char* kName = "v_ingamedialog";
  static constexpr const char* kTag = "[ingamedialog]";
  static constexpr const char* kRoot = "obj_v_ingamedialog";
  static constexpr const char* kSaveTimer = "tmr_v_ingamedialog_save";
  static constexpr double kSaveWait = 70;
  static constexpr const char* kSavedText = "str_dialog_info_userdata";
  static constexpr const char* kNoAnswerText = "str_ingame_error_noanswer";

  explicit v_ingamedialog(HubEnv& env) : ingame_dialog_base(env, kTag), save_(env.platform.bus) {}

  void Init() override;
  void Show(const platform::Value& param) override;
  void Close();
  void Destroy() {}

  bool IsSaving() const { return saving_; }

 private:
  void ShowConfirm();
  void ShowBirthdayChange();
  void StartSave(const platform::Value& date);
  // Input back, the answer's subscription and the bounded wait dropped.
  void EndSave();
  void OnSaved(const platform::Value& payload);
  void SetInput(bool on);

  Scope save_;  // what lives while a birthday save waits
  bool saving_ = false;
};

}  // namespace hub
