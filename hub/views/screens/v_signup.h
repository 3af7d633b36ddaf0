// v_signup: the hub's sign-up screen. The player creates an account with an e-mail and a
// password (the e-mail checked by the e-mail validator, the password by the sign-in screen's
// rules, when the sign-up button is released) or signs in through a social provider. A
// request waits 70 s for its answer ("tmr_signup_error_login"); the time-out, a refusal with a
// message and a failed social step open an error dialog whose retry sends the sign-up again.
// A success, also one that arrives after the time-out opened the dialog (the player is then
// registered, so the dialog closes), returns to the saved room. Close and the back key return
// there too; the terms link bar lies at the bottom; the footer is hidden while it is open.
#pragma once

#include <optional>
#include <string>

#include "hub/views/screens/account_form.h"
#include "platform/value.h"

namespace hub {

class v_signup : public account_form_screen {
 public:
  static constexpr const char* kName = "v_signup";
  static constexpr const char* kTag = "[signup]";
  static constexpr const char* kTimer = "tmr_signup_error_login";
  static constexpr double kTimeout = 70;
  // Literal texts, the same in every language.
  static constexpr const char* kWaitingText = "Waiting answer from server";
  static constexpr const char* kSocialError = "Error Login In";

  explicit v_signup(HubEnv& env);
  void Init(m_account& account, m_interface& interface, m_net& net);
  void PreOpen(const platform::Value& parameters) override;
  void Close(const platform::Value& parameters) override;

 protected:
  void InitScreen() override;
  void ButtonPress(const std::string& id) override;

 private:
  void SignUp();
  void SendUserSignupRequest();
  void UserLoggedIn(const platform::Value& payload);
  // The error dialog; its retry sends the sign-up again, or after a failed social step starts
  // that provider's step again (`provider`).
  void LogInError(const std::optional<std::string>& text, const std::string& provider = {});
  void Social(const std::string& provider) override;
  void SubscribeAnswer();
  void SizeSignUpButton();

  std::string last_scene_;
  // The error dialog opened by the time-out, while a late answer may still come.
  bool timedOut_ = false;
};

}  // namespace hub
