// ingame_form: the sign-in and sign-up forms shown over a running game (v_ingamesignin,
// v_ingamesignup), one piece of code for the two twins; each names its own objects, fields,
// request and analytics in a Config.
//
// Fields: a press on a field's area starts its edit (the keyboard is bound to the field's edit;
// a password field's typing goes into an undrawn edit and shows as one "*" per byte); the
// overlay press or Return ends it. Every key (and, with the platform's own text input, every
// change) checks the edited field with the shared validators and shows its field_error id.
// Send checks every field and, when all pass, shows the waiting indicator and asks the account
// model; the outcome is the next "Event_User_LoggedIn". A provider button starts the phone's
// social sign-in; a "complete" answer signs in with the provider's token.
//
// The wait for an outcome is bounded: going offline or kOutcomeWait seconds without an answer
// hide the waiting indicator and show "str_ingame_error_noanswer" under the first field.
// Close ends an edit in progress and unbinds the keyboard. Nothing typed is traced.
#pragma once

#include <string>
#include <vector>

#include "hub/scope.h"
#include "hub/views/ingame/ingame_screen.h"
#include "hub/views/view_base.h"
#include "platform/value.h"

namespace hub {

class ingame_form : public ingame_dialog_base {
 public:
  static constexpr double kOutcomeWait = 70;
  static constexpr const char* kNoAnswerText = "str_ingame_error_noanswer";
  static constexpr int MIN_LEN = 6;
  static constexpr int MAX_LEN = 30;

  struct Config {
    const char* name;        // "v_ingamesignin"
    const char* tag;         // "[ingamesignin]"
    bool signUp;             // three fields (e-mail, password, repeat) and TrySignUp
    double offset;           // 60 (sign-in) or 30 (sign-up)
    const char* otherForm;   // the form its link opens
    const char* otherLink;   // "tosignup" or "tosignin"
    const char* popupEvent;  // "SignInPopup" or "SignUpPopup"
    const char* sourceField;
    const char* successField;
    const char* buttonSource;  // "SignIn" or "SignUp"
    const char* popupName;     // "signin" or "signup"
  };

  void Init() override;
  void Show(const platform::Value& param) override;
  void Open() { Show(platform::Value()); }
  void Close();
  void Destroy() {}

  // "player", "password" or "repeat": the field being edited or edited last.
  const std::string& LastEditing() const { return lastEditing_; }
  bool IsEditing() const { return editing_; }
  bool IsWaiting() const { return waiting_; }

 protected:
  ingame_form(HubEnv& env, Config config);

 private:
  std::string N(const std::string& rest) const;  // "<kind>_" + name + rest, kind first
  std::string Obj(const std::string& kind, const std::string& rest) const;
  std::vector<std::string> Fields() const;
  std::string EditOf(const std::string& field) const;   // the edit typed into
  std::string ShownOf(const std::string& field) const;  // the edit drawn
  bool IsSecret(const std::string& field) const { return field != "player"; }

  void LayOut();
  void LayOutField(const std::string& field, double y);
  void LayOutLinks();
  void BindButtons();
  void StartEdit(const std::string& field);
  void EndEdit();
  void OnKey(const std::string& text);
  // The id shown under `field` for `text`; nothing when the text passes.
  std::optional<std::string> Check(const std::string& field, const std::string& text) const;
  void SetError(const std::string& field, const std::optional<std::string>& textOrId);
  void Send();
  void Social(const std::string& provider);
  void AwaitOutcome();
  void OnOutcome(const platform::Value& payload);
  void EndWait();
  void OpenTerms(const char* page);
  void LogPopup(const platform::Value& success);

  Config config_;
  ingame::Basis basis_;
  std::string lastEditing_ = "player";
  bool editing_ = false;
  bool waiting_ = false;
  Scope edit_;     // the key handler, during an edit
  Scope outcome_;  // the outcome's handlers and the bounded wait
};

}  // namespace hub
