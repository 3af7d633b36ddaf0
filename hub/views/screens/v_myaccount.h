// v_myaccount: the account page. Two faces, chosen by the stored role: the user face (rows for
// name, password, e-mail, birthday and gender, and a change-player button to the sign-in
// screen) and the guest face (the player id with a copy link and a more-info popup, a guest
// text, a sign-up button and a sign-in link). The page fills itself at every opening and on
// every "Event_User_DataUpdated" while it is open. A gender tap shows at once and is saved
// 1 s after the last tap ("tmr_gamedescripton_change_gender"), also when the page has closed
// meanwhile. The name, e-mail, password and birthday rows start the profile changes
// (profile_changes); a player under 16 meets the age confirmation when the page opens. The
// page always closes to the settings screen.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "hub/views/view_base.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace hub {

class m_account;
class m_interface;
class m_net;
class profile_changes;

class v_myaccount : public screen_base {
 public:
  static constexpr const char* kName = "v_myaccount";
  static constexpr const char* kTag = "[myaccount]";
  static constexpr const char* kGenderTimer = "tmr_gamedescripton_change_gender";
  static constexpr double kGenderDelay = 1.0;
  static constexpr const char* kPasswordMask = "*******";
  // The player-id text's string id; its first parameter is the id.
  static constexpr const char* kUidText = "str_myaccount_uid";

  explicit v_myaccount(HubEnv& env);
  ~v_myaccount() override;
  void Init(m_account& account, m_interface& interface, m_net& net);
  void PreOpen(const platform::Value& parameters) override;
  void Open(const platform::Value& parameters) override;
  void Close(const platform::Value& parameters) override;

  // The profile record of the last fill (the model's own record), or null.
  platform::Value* UserData() const { return userData_; }
  bool IsGuestFace() const { return user_role_ == "guest"; }
  // Every button of the page; the profile changes close the page with "close".
  void ButtonPress(const std::string& id, const std::string& gender = {});

 private:
  void Layout();
  void UpdateViewByUserData();
  void PlaceGuestFace();
  void ChangeUserGender(const std::string& gender);
  void MarkGender(const std::string& gender);
  void SetSexTextColors(const std::string& gender);
  void InfoShow();
  void CopyId();
  std::string UserId() const;
  void SetValue(const std::string& text, const std::optional<std::string>& value,
                const std::string& placeholder = {});

  m_account* account_ = nullptr;
  m_interface* interface_ = nullptr;
  m_net* net_ = nullptr;
  std::unique_ptr<profile_changes> changes_;
  double w_ = 0, h_ = 0, s_ = 1;
  double titleY_ = 0;
  platform::Value* userData_ = nullptr;
  std::string user_role_ = "guest";
};

}  // namespace hub
