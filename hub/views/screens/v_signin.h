// v_signin: the hub's sign-in screen. The player signs in with a login (a player name or an
// e-mail) and a password, checked by the screen's own rules (account_rules) when the sign-in
// button is released, or through a social provider; a forgot-password dialog sends a reset.
// A successful sign-in opens the account page; a refusal shows the server's message under the
// login field. The close button and the back key return to the saved room; the sign-up link
// opens the sign-up screen. The footer is hidden while the screen is open.
#pragma once

#include <optional>
#include <string>

#include "hub/views/screens/account_form.h"
#include "platform/value.h"

namespace hub {

class v_signin : public account_form_screen {
 public:
  static constexpr const char* kName = "v_signin";
  static constexpr const char* kTag = "[signin]";
  // Shown for an e-mail-shaped login that is not a valid e-mail, in every language.
  static constexpr const char* kInvalidEmail = "Invalid email format";

  explicit v_signin(HubEnv& env);
  void Init(m_account& account, m_interface& interface, m_net& net);
  void PreOpen(const platform::Value& parameters) override;
  void Close(const platform::Value& parameters) override;

  // The `last_scene` of the last opening.
  const std::optional<std::string>& LastScene() const { return last_scene_; }

 protected:
  void InitScreen() override;
  void ButtonPress(const std::string& id) override;

 private:
  void SignIn();
  void UserLoggedIn(const platform::Value& payload);
  void ForgotPassword();
  void Social(const std::string& provider) override;

  std::optional<std::string> last_scene_;
  Scope resetScope_;
};

}  // namespace hub
