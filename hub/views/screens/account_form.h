// account_form: what the sign-in and sign-up screens share. Both lay out the same two fields
// (a login or e-mail field and a password field), a row of social provider buttons and a
// close button; both edit their fields the same way, mask the password, run the social step
// through the phone bridge, and after an answer keep the waiting indicator up while the server
// client still has requests outstanding. The field rules live here too, apart from the objects.
//
// Object names follow the screen's name: "ted_<screen>_player_name", "ted_<screen>_password",
// "ted_<screen>_password_show" (the stars the player sees), "txt_<screen>_<field>_info" (the
// hints), "txt_<screen>_<field>_error", "layout_<screen>_<field>_button" (press areas),
// "obj_<screen>_overlay" (ends an edit), "obj_<screen>_social_<word>" with its press area
// "layout_<screen>_social_<word>".
//
// Passwords: the password's own text edit is secret (never drawn, never measured); the masked
// edit shows one "*" per byte. On the on-screen keyboard the stars follow its key messages; on
// the desktop the platform's text input changes the edit directly, and its change handler
// redraws the stars and drops the characters the fields do not take.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hub/scope.h"
#include "hub/views/view_base.h"
#include "platform/value.h"

namespace hub {

class m_account;
class m_interface;
class m_net;

namespace account_rules {

inline constexpr size_t MIN_LEN = 6;
inline constexpr size_t MAX_LEN = 30;
// A login name or a password holding one of these is refused (see the rules below).
inline constexpr std::string_view PASSWORD_INVALID_PATTERN = "\"\\|/[]:;=,+*?<>`'";

// A text for an error line: a string id with its parameters, or a literal text.
struct FieldError {
  std::string text;
  std::vector<std::string> params;
  bool operator==(const FieldError&) const = default;
};

bool IsBlank(std::string_view text);
bool HasInvalidSymbol(std::string_view text);
// The sign-in screen's login rules, first failing rule wins: empty; not e-mail-shaped with a
// refused character; not e-mail-shaped and shorter than MIN_LEN or longer than MAX_LEN bytes;
// e-mail-shaped and not a valid e-mail (the literal "Invalid email format"). An e-mail-shaped
// login that is only too long passes.
std::optional<FieldError> LoginError(std::string_view login);
// The password rules of both screens: blank; shorter than MIN_LEN or longer than MAX_LEN
// bytes; a refused character together with a whitespace character (both, not either).
std::optional<FieldError> PasswordError(std::string_view password);
// The sign-up screen's e-mail rules: empty, malformed, too long (over 40 bytes).
std::optional<FieldError> SignUpEmailError(std::string_view email);
// The providers offered, in order ("apple", "google", "fb"); without "apple" on iOS before 13.
std::vector<std::string> OfferedProviders(std::optional<int> iosMajorVersion);
// The word the provider's objects carry: "facebook" for "fb".
std::string ProviderWord(const std::string& provider);

}  // namespace account_rules

class account_form_screen : public screen_base {
 public:
  // The providers whose buttons are shown.
  const std::vector<std::string>& Providers() const { return providers_; }

 protected:
  account_form_screen(HubEnv& env, const char* name, const char* tag);

  // Name of the screen's object "<kind>_<screen>_<rest>".
  std::string N(const char* kind, const std::string& rest) const;
  platform::Scene& S() const;
  double s() const { return s_; }

  // Keeps the models, binds the shared controls (fields, overlay, providers) and runs the
  // screen's own InitScreen.
  void InitForm(m_account& account, m_interface& interface, m_net& net);
  virtual void InitScreen() = 0;
  // The screen's handler of its button ids; "end_editing" and the field ids go to the form.
  virtual void ButtonPress(const std::string& id) = 0;
  // The presses both forms handle alike: close (back to the saved room), the two fields, the
  // end of editing and the providers. False for any other id.
  bool FormButtonPress(const std::string& id);
  // The screen's social step for one of the providers.
  virtual void Social(const std::string& provider) = 0;
  // "ClickButton" with the screen's name without its "v_" as the popup ("signin", "signup").
  void LogClick(const char* source);

  // ---- Layout helpers (design units times s; x from the screen's vertical centre line) ----
  // A block object placed at y (screen pixels) on the centre line, drawn at the scale factor.
  void PlaceBlock(const std::string& block, double y);
  // The close button's square in the top right corner, below the header bar when the header
  // shows on the screen (it would cover the button and take its presses).
  void PlaceClose(double top);
  // An underlined link: the line under the drawn text, the press area over the text.
  void PlaceLink(const std::string& block, double y);
  // The provider block with its top at y (screen pixels); shows the providers offered.
  void PlaceSocial(double top);
  // The drawn height of a text in design units (0 when missing).
  double TextHeight(const std::string& text) const;

  // ---- Fields -------------------------------------------------------------------------------
  void StartEdit(const std::string& field);
  void EndEdit();
  // Both fields empty and deaf, both hints shown, both error lines hidden.
  void ResetFields();
  std::string FieldText(const std::string& field) const;
  // Shows the error in the field's error line, or hides the line for none.
  void ShowFieldError(const std::string& field, const std::optional<account_rules::FieldError>& e);

  // ---- Requests -----------------------------------------------------------------------------
  // The social step: waiting indicator, one answer of the phone bridge, then `complete` with
  // the sign-in record, or `failed` (the waiting indicator is already closed).
  void StartSocial(const std::string& provider,
                   std::function<void(const platform::Value& params)> complete,
                   std::function<void()> failed);
  // After an answer: the waiting indicator closes once the server client has nothing
  // outstanding, at the latest after 15 one-second re-checks.
  void WaitForRequests();

  m_account* account_ = nullptr;
  m_interface* interface_ = nullptr;
  m_net* net_ = nullptr;
  double w_ = 0, h_ = 0;
  std::string last_editing_ = "player_name";
  int requestWaitingTime_ = 0;
  // Live while a sign-in or sign-up answer is awaited ("Event_User_LoggedIn").
  Scope loginScope_;

 private:
  void OnPasswordKey(const platform::Value& payload);
  void OnEditChanged(const std::string& field);
  void CheckRequests();

  const char* screen_;
  double s_ = 1;
  std::vector<std::string> providers_;
  Scope editScope_;
  Scope socialScope_;
};

}  // namespace hub
