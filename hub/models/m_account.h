// m_account: the account model, the player's side of the account. Trace tag "[account]".
//
// Sign-in (e-mail or player name with a password, or a social provider's identity token) and
// sign-up (e-mail and password) go through the server client's login call; the outcome of
// each attempt is one "Event_User_LoggedIn" with the login answer's data. The profile is
// fetched from the authentication host ("user") on every going online and after every
// successful sign-in or sign-up, and saved one change at a time ("user/save"); every profile
// answer is broadcast as "Event_User_DataUpdated". The password reset ("reset/password") is
// answered by "Event_User_PasswordReset". The model also keeps the under-16 rule with the
// device copy of the profile, the saved room the account screens close to, and reads the
// player's role.
//
// It touches no screen and no widget, starts no timer and logs no analytics. Nothing the
// player types (passwords, e-mails, names), no login answer and no token reaches a trace.
//
// Records (platform::Value):
//   sign_in_params          {loginOrEmail, password}
//   social_sign_in_params   {googleId | appleId | facebookId: the provider's identity token,
//                            email (optional)}
//   sign_up_params          {email, password}
//   password_reset_params   {email}
//   profile_save_params     one change: {userName} | {email} | {old_password, new_password} |
//                           {birth: "%04d-%02d-%02d"} | {gender: "male" | "female" | "other"}
//   account_data_record     the held profile: {usertype, name, email, gender, birth,
//                           attributes: {tmp_date}} (device copy: lessSixteen, no email)
//   login_result_payload    {status, message?}: the login answer's data without tokens
//   user_data_updated_payload {status, message?, user?, request: "user" | "user/save"}
//   password_reset_payload  {status, message?}
//   sign_callback_payload   {result: "complete" | ..., id, email?} (sent by the phone bridge)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hub/models/model_base.h"
#include "hub/names.h"
#include "platform/bus.h"
#include "platform/phone_bridge.h"
#include "platform/value.h"

namespace hub {

class m_account : public model_base {
 public:
  using Value = platform::Value;

  static constexpr const char* kTag = "[account]";

  // Messages (each text equals its field's name).
  static constexpr const char* Event_User_LoggedIn = "Event_User_LoggedIn";
  static constexpr const char* Event_User_DataUpdated = "Event_User_DataUpdated";
  static constexpr const char* Event_User_PasswordReset = names::Event_User_PasswordReset;
  // Sent by the phone bridge after a social sign-in was started; the model never hears it.
  static constexpr const char* Event_Sign_CallBackInfo = platform::kEventSignCallBackInfo;

  // Requests on the authentication host.
  static constexpr const char* kUserUri = "user";
  static constexpr const char* kUserSaveUri = "user/save";
  static constexpr const char* kResetPasswordUri = "reset/password";
  static constexpr const char* kLoginEndpoint = "login";
  static constexpr const char* kRegistrationEndpoint = "registration";

  // Store records.
  static constexpr const char* kLocalCollection = names::kLocalCollection;
  static constexpr const char* kAccountRecord = "account";
  static constexpr const char* kUserCollection = names::kUserCollection;
  static constexpr const char* kUserNameRecord = "user_name";
  static constexpr const char* kJoinRoomRecord = "join_room";
  static constexpr const char* kGamesCollection = names::kGamesCollection;

  // Roles.
  static constexpr const char* kGuest = "guest";
  static constexpr const char* kUser = "user";
  // The birth of a profile that has none (attributes.tmp_date true), and the gender default.
  static constexpr const char* kBirthPlaceholder = "1990-06-15";
  static constexpr const char* kDefaultGender = "male";

  // The social providers (a form's button name, the phone bridge's argument) and the field
  // of social_sign_in_params each fills.
  static constexpr const char* kProviderApple = "apple";
  static constexpr const char* kProviderGoogle = "google";
  static constexpr const char* kProviderFacebook = "fb";
  // "appleId", "googleId" or "facebookId"; nothing for another provider id.
  static std::optional<std::string> SocialIdField(std::string_view provider);
  // The social_sign_in_params for a "complete" sign_callback_payload of `provider`: the
  // provider's field holds the payload's identity `token` (which the servers verify; a bare
  // user id could be forged), and `email` the payload's e-mail when it has one. Null for
  // another provider, a payload that is not "complete", or one without a token.
  static Value SocialSignInParams(std::string_view provider, const Value& signCallbackPayload);

  explicit m_account(HubEnv& env) : model_base(env, kTag) {}

  // Keeps the root, listens to "Event_Net_Online"; traces "Initialized".
  void Initialize(m_vazevev& root) override;

  // ---- Sign-in and sign-up -----------------------------------------------------------------
  // `params` is sign_in_params or social_sign_in_params; the model puts `endpoint` ("login")
  // into the very record it is given, and the server client takes it out again. The outcome
  // comes as one "Event_User_LoggedIn"; with no answer (no connection) nothing is sent and
  // the hub goes offline. A success runs the local reset, fetches the profile, then sends
  // "Event_User_DataUpdated" and last "Event_User_LoggedIn" (status true).
  void TrySignIn(Value& params);
  void TrySignIn(Value&& params);
  // `params` is sign_up_params; endpoint "registration"; as TrySignIn otherwise.
  void TrySignUp(Value& params);
  void TrySignUp(Value&& params);

  // ---- Profile -----------------------------------------------------------------------------
  // The held profile, the model's own record (callers may write into it: the account page
  // writes `gender`); null before the first under-16 test. Never holds a token.
  Value* GetAccountData();
  // One change (profile_save_params) as "user/save"; its answer is broadcast as
  // "Event_User_DataUpdated" with `request` "user/save". False when nothing was sent: a save
  // is still waiting for its answer (the server client keeps one per address), or `params`
  // is no record.
  bool UpdateUserData(const Value& params);
  // "reset/password" with password_reset_params; answered by "Event_User_PasswordReset".
  void TryResetPasswrod(const Value& params);

  // ---- Under-16 rule -----------------------------------------------------------------------
  // True when the held profile has a birth that is under 16 today (server clock, the device
  // clock before the server clock has a time). Fills the held profile from the device copy
  // when none is held yet.
  bool IsUserLessSixteenAge();
  // With a date {year, month, day}: it becomes the held birth, and the device copy of the
  // profile (birth, lessSixteen, name, gender, attributes.tmp_date) is written into the
  // account record. Without a date (null): nothing.
  void SetUserSixteenLocal(const Value& date = nullptr);
  // Drops `birth` from the device copy; the held profile keeps it.
  void RemoveFromSaveBirthDate();

  // ---- Rooms and scenes --------------------------------------------------------------------
  // The room (or, without one, the scene below the top of the stack) becomes the saved room,
  // unless it is "v_signin" or "v_signup".
  void SavePreviousRoom(const std::optional<std::string>& room = std::nullopt);
  const std::string& GetPreviousRoom() const { return lastEntryRoom_; }
  // A forward switch to the saved room with an empty parameter record.
  void CloseAccountPage();
  // A forward switch to `scene` with `params` (an empty record when null).
  void ChangeScene(const std::string& scene, const Value& params = nullptr);

  // ---- Reads -------------------------------------------------------------------------------
  // The stored usertype; "guest" without an account record.
  std::string GetUserRole() const;
  // The id of the game launched last; 0 before any launch.
  int64_t GetCurrentPlayedGame() const;

  // ---- Dates -------------------------------------------------------------------------------
  // A "year-month-day" text as {year, month, day}; null when it does not parse as a date.
  static Value GetDateTableFromString(std::string_view birth);
  // {year, month, day} as "%04d-%02d-%02d"; empty for a record that is no date.
  static std::string FormatBirth(const Value& date);

 private:
  void OnOnline(const platform::Payload& payload);
  void SendLogin(Value& params, const char* endpoint);
  void LoginHandler(const Value& response);
  void ResetSaveToDefaults();
  void RequestProfile();
  void OnProfileAnswer(const Value& result, uint64_t generation);
  void Handle_User_Data(const Value& result, const char* request);
  Value ReadAccount() const;
  void WriteAccountData(const Value& data);

  std::optional<Value> userData_;
  std::string lastEntryRoom_;
  // A successful sign-in waiting for its profile answer: the login answer's data.
  std::optional<Value> pendingLogin_;
  // Counts successful sign-ins: a profile asked with an earlier player's token is asked again.
  uint64_t tokenGeneration_ = 0;
};

}  // namespace hub
