// The sign-in and sign-up screens and the account page on the headless platform. The screens'
// outcomes arrive as the account model's messages; where a test plays the model's part it
// sends them itself, so each test states the answer it needs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hub/models/m_account.h"
#include "hub/views/screens/account_form.h"
#include "hub/views/screens/v_myaccount.h"
#include "hub/views/screens/v_signin.h"
#include "hub/views/screens/v_signup.h"
#include "platform/phone_bridge.h"
#include "screens_fixture.h"

namespace {

using hub::m_account;
using hub::account_rules::FieldError;
using platform::Value;
using FE = std::optional<FieldError>;

// Posts() compares these addresses whole, so a request that carried anything after the path would
// not be counted.
const std::string kLoginUrl = cattest::kAuth + "api/login";
const std::string kRegistrationUrl = cattest::kAuth + "api/registration";

// ---- The field rules ------------------------------------------------------------------------

FieldError Length(const char* id) {
  // The two bounds stay strings because they are the parameters put into the localized text;
  // logins and passwords share 6 and 30.
  return {id, {"6", "30"}};
}

TEST(AccountRules, LoginRulesTakeTheFirstThatHolds) {
  struct Case {
    std::string login;
    FE error;
  } cases[] = {
      {"", FieldError{"str_signin_player_name_error_empty", {}}},
      {"abc", Length("str_signin_player_name_error_length")},
      {std::string(31, 'a'), Length("str_signin_player_name_error_length")},
      // The symbol rule comes before the length rule.
      {"a;b", FieldError{"str_signin_player_name_error_symbols", {}}},
      // Six blanks: not empty, no refused character, a valid length.
      {"      ", std::nullopt},
      {"player1", std::nullopt},
      {"bad..dots@example.com", FieldError{"Invalid email format", {}}},
      // An e-mail-shaped login that is only too long for the e-mail validator passes.
      {std::string(33, 'a') + "@mail.com", std::nullopt},
  };
  for (const Case& c : cases) {
    // The checks below do not stop the loop, so this trace tells which input a failure belongs to.
    SCOPED_TRACE(c.login);
    EXPECT_EQ(hub::account_rules::LoginError(c.login), c.error);
  }
}

// Six blanks count as an empty password, although the login rules accept them. "abc; def" holds
// both a semicolon and a blank and is refused, while "abc;def" and "abc def", with one of the two
// each, pass.
TEST(AccountRules, PasswordRefusesSymbolsOnlyTogetherWithWhitespace) {
  struct Case {
    std::string password;
    FE error;
  } cases[] = {
      {"", FieldError{"str_signin_password_error_empty", {}}},
      {"      ", FieldError{"str_signin_password_error_empty", {}}},
      {"abcde", Length("str_signin_password_error_length")},
      {std::string(31, 'x'), Length("str_signin_password_error_length")},
      {"abc; def", FieldError{"str_signin_password_error_symbols", {}}},
      {"abc;def", std::nullopt},
      {"abc def", std::nullopt},
      {"secret12", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    EXPECT_EQ(hub::account_rules::PasswordError(c.password), c.error);
  }
}

TEST(AccountRules, SignUpEmail) {
  EXPECT_EQ(hub::account_rules::SignUpEmailError(""),
            (FieldError{"str_signup_error_email_empty", {}}));
  EXPECT_EQ(hub::account_rules::SignUpEmailError("abc"),
            (FieldError{"str_signup_error_email_format", {}}));
  // The result is an optional error, so true means refused. This address has 32 + 9 = 41
  // characters and is too long for signing up, while the login rules let one of 42 through.
  EXPECT_TRUE(hub::account_rules::SignUpEmailError(std::string(32, 'a') + "@mail.com"));
  EXPECT_FALSE(hub::account_rules::SignUpEmailError("player@example.com"));
}

TEST(AccountRules, ProvidersOffered) {
  using V = std::vector<std::string>;
  // The boundary lies between 12 and 13: apple joins at 13 and takes the first place. With no
  // number at all the full list is offered, as for 13.
  EXPECT_EQ(hub::account_rules::OfferedProviders(12), (V{"google", "fb"}));
  EXPECT_EQ(hub::account_rules::OfferedProviders(13), (V{"apple", "google", "fb"}));
  EXPECT_EQ(hub::account_rules::OfferedProviders(std::nullopt), (V{"apple", "google", "fb"}));
}

// ---- Screens --------------------------------------------------------------------------------

class AccountScreensTest : public screentest::ScreensTest {
 protected:
  // Every screen test starts on the games list, which is why "v_gameslist" is the room that
  // closing a screen returns to unless the test goes elsewhere first.
  void SetUp() override { StartAtList(); }

  // The tick of zero length lets the switch take effect without moving the clock, so the time-outs
  // measured by the tests are not disturbed.
  void Open(const std::string& scene, const Value& params = Value::object()) {
    Root().SceneSwitch(scene, false, params);
    p.te.Tick(0);
  }
  // Sets the field's text directly, past the filtering that typed input goes through. That is how
  // "abc; def" gets into a password field that drops blanks when they are typed. The edit must
  // exist in the current scene.
  void Type(const std::string& edit, const std::string& text) {
    Scene().Get<platform::TextEdit>(edit)->SetText(text);
  }
  // Plays the sender's part on the message bus, then runs one frame without passing time, so the
  // effects can be checked right after the call.
  void Send(const std::string& name, const Value& payload) {
    p.te.bus.Send(name, payload);
    p.te.Tick(0);
  }
  // The login posts (sign-in and social sign-in) and registrations sent, decoded.
  std::vector<Value> Posts(const std::string& url) {
    // The list covers the whole test so far, in the order of the recorded requests, so back() is
    // the latest and earlier posts stay in the count.
    std::vector<Value> out;
    for (const auto& r : p.http.Requests()) {
      if (r.request.url == url) out.push_back(r.json);
    }
    return out;
  }
  // Gives an empty string both when no wait was ever shown and when the last one carried no
  // message.
  std::string LastWaitingText() {
    const auto shows = bus.Payloads(hub::m_interface::Event_Interface_Waiting_Show);
    return shows.empty() ? "" : shows.back().value("message", std::string());
  }
  // Walks the recorded messages from the newest back, and the first show or hide it meets decides.
  // With neither recorded it also returns true, so the result says most after a step that is known
  // to start a wait.
  bool WaitingHiddenLast() {
    for (auto it = bus.All().rbegin(); it != bus.All().rend(); ++it) {
      if (it->name == hub::m_interface::Event_Interface_Waiting_Show) return false;
      if (it->name == hub::m_interface::Event_Interface_Waiting_Hide) return true;
    }
    return true;
  }
  std::optional<std::string> Current() { return Root().SceneGetCurrent(); }
  // For taps that must land. A test that expects the tap to be refused calls p.te.Tap itself,
  // since this helper would record a failure.
  void Tap(const std::string& name) {
    EXPECT_TRUE(p.te.Tap(name)) << "no tap on " << name;
    p.te.Tick(0);
  }
};

TEST_F(AccountScreensTest, SignInChecksBothFieldsAndSendsNothingOnAnError) {
  Open("v_signin", Value{{"last_scene", "games"}});
  EXPECT_FALSE(Visible("v_footer")) << "the footer is hidden on the sign-in screen";
  // Both fields are still empty here. Both errors appear after one tap, so the check does not stop
  // at the login.
  Tap("layout_v_signin_signin");
  EXPECT_TRUE(Visible("txt_v_signin_player_name_error"));
  EXPECT_EQ(Text("txt_v_signin_player_name_error"), Str("str_signin_player_name_error_empty"));
  EXPECT_EQ(Text("txt_v_signin_password_error"), Str("str_signin_password_error_empty"));

  // The login is 3 characters long, and the password combines a semicolon with a blank, the one
  // mix its symbol rule refuses.
  Type("ted_v_signin_player_name", "abc");
  Type("ted_v_signin_password", "abc; def");
  Tap("layout_v_signin_signin");
  EXPECT_EQ(Text("txt_v_signin_player_name_error"),
            Str("str_signin_player_name_error_length", {"6", "30"}));
  EXPECT_EQ(Text("txt_v_signin_password_error"), Str("str_signin_password_error_symbols"));
  // The recording spans the whole test, so this covers both taps: neither refused attempt got as
  // far as showing a wait.
  EXPECT_FALSE(bus.Sent(hub::m_interface::Event_Interface_Waiting_Show));
  // The button press is reported even though the fields were refused.
  EXPECT_EQ(Analytics("ClickButton").back(), (Value{{"button_source", "SignIn"},
                                                    {"tab_name", "empty"},
                                                    {"game_id", "empty"},
                                                    {"info_type", "empty"},
                                                    {"popup_name", "signin"}}));
}

// The "last_scene" parameter given on opening decides the source reported to analytics. "games"
// has no source of its own and reports an empty string.
TEST_F(AccountScreensTest, SignInAnswersByTheScreenItCameFrom) {
  struct Case {
    std::string lastScene;
    std::string source;
  } cases[] = {{"sign_up", "sign_in_here"}, {"my_account", "change_player"}, {"games", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastScene);
    Open("v_signin", Value{{"last_scene", c.lastScene}});
    Type("ted_v_signin_player_name", "player1");
    Type("ted_v_signin_password", "abc;def");
    Tap("layout_v_signin_signin");
    EXPECT_EQ(LastWaitingText(), "str_v_waiting_server");
    ASSERT_FALSE(Posts(kLoginUrl).empty());
    EXPECT_EQ(Posts(kLoginUrl).back().value("loginOrEmail", ""), "player1");

    // The post itself stays unanswered; the model's message is what completes the sign-in for the
    // screen.
    Send(m_account::Event_User_LoggedIn, Value{{"status", true}});
    EXPECT_EQ(Current(), "v_myaccount");
    EXPECT_EQ(Analytics("SignInPopup").back(),
              (Value{{"login_source", c.source}, {"login_success", true}}));
    // A second message is no longer this sign-in's answer.
    const size_t logged = Analytics("SignInPopup").size();
    // Only the first answer after a tap belongs to the sign-in, so the analytics count must stay
    // as it was.
    Send(m_account::Event_User_LoggedIn, Value{{"status", true}});
    EXPECT_EQ(Analytics("SignInPopup").size(), logged);
    // One step more than the 15 re-checks, so the wait has to be over even if what it waits for
    // never finishes.
    p.te.Advance(16);
    EXPECT_TRUE(WaitingHiddenLast()) << "the wait ends after at most 15 re-checks";
  }
}

// The server's message is shown with its first letter in upper case: "wrong password" becomes
// "Wrong password". "3 tries left" begins with a digit and stays as it is.
TEST_F(AccountScreensTest, ARefusalShowsTheServersMessageUnderTheLogin) {
  struct Case {
    std::string message, shown;
  } cases[] = {{"wrong password", "Wrong password"}, {"3 tries left", "3 tries left"}};
  // Opened once, outside the loop, so the second case also shows that the screen accepts a new
  // attempt after a refusal.
  Open("v_signin", Value{{"last_scene", "games"}});
  for (const Case& c : cases) {
    Type("ted_v_signin_player_name", "player@example.com");
    Type("ted_v_signin_password", "secret12");
    Tap("layout_v_signin_signin");
    Send(m_account::Event_User_LoggedIn, Value{{"status", false}, {"message", c.message}});
    EXPECT_EQ(Current(), "v_signin");
    EXPECT_TRUE(Visible("txt_v_signin_player_name_error"));
    EXPECT_EQ(Text("txt_v_signin_player_name_error"), c.shown);
    // The catalogue's requests stay outstanding: the wait ends after its re-checks.
    p.te.Advance(16);
    EXPECT_TRUE(WaitingHiddenLast());
  }
  // Opening again starts clean.
  Open("v_gameslist");
  // The detour through the games list makes this a fresh opening. The error, the info line and
  // both fields must be back in their initial state.
  Open("v_signin", Value{{"last_scene", "games"}});
  EXPECT_FALSE(Visible("txt_v_signin_player_name_error"));
  EXPECT_TRUE(Visible("txt_v_signin_player_name_info"));
  EXPECT_EQ(Text("ted_v_signin_player_name"), "");
  EXPECT_EQ(Text("ted_v_signin_password"), "");
}

TEST_F(AccountScreensTest, PasswordIsNeverDrawnAndItsStarsFollowTheText) {
  Open("v_signin", Value{{"last_scene", "games"}});
  Tap("layout_v_signin_password_button");
  // The secret edit holds the real text but draws nothing; a separate text object,
  // "ted_v_signin_password_show", shows one star per character.
  auto* edit = Scene().Get<platform::TextEdit>("ted_v_signin_password");
  ASSERT_TRUE(edit->IsSecret());
  // The on-screen keyboard reports each key with the field's text after it.
  Send(hub::m_interface::Event_Interface_Keyboard_KeyPressed,
       Value{{"key", "c"}, {"text", "abc"}, {"objName", "ted_v_signin_password"}});
  // The stars are counted from the text in the message: "abc" gives three.
  EXPECT_EQ(Text("ted_v_signin_password_show"), "***");
  // The desktop's text input changes the field itself; refused characters are dropped.
  ASSERT_TRUE(edit->HasFocus());
  // The key message above changed the stars but not the field, which is still empty. So "de f"
  // without its blank leaves "def" and not "abcdef", and the stars are three again.
  p.te.input.TypeText("de f");
  EXPECT_EQ(edit->GetText(), "def");
  EXPECT_EQ(Text("ted_v_signin_password_show"), "***");
  EXPECT_EQ(edit->DrawnText(), "");
  // A tap outside the field ends the typing by taking the focus away.
  Tap("obj_v_signin_overlay");
  EXPECT_FALSE(edit->HasFocus());
}

TEST_F(AccountScreensTest, ForgotPasswordSendsTheResetAndShowsItsAnswer) {
  Open("v_signin", Value{{"last_scene", "games"}});
  Tap("obj_v_signin_password_forgot");
  auto dialogs = Dialogs();
  ASSERT_FALSE(dialogs.empty());
  ASSERT_EQ(dialogs.back().dialogType, "forgot_password");
  EXPECT_FALSE(dialogs.back().autohide);
  // Calling the callback stands for the player's confirmation. It leaves the dialog open, because
  // only the server's answer decides whether it closes.
  dialogs.back().acceptCallback({Value("player@example.com")});
  p.te.Tick(0);
  EXPECT_EQ(LastWaitingText(), "str_v_waiting_default");

  // A refusal shows its message in the dialog, which stays open.
  Send(m_account::Event_User_PasswordReset, Value{{"status", false}, {"message", "Unknown"}});
  EXPECT_TRUE(WaitingHiddenLast());
  auto errors = bus.Payloads(hub::m_interface::Event_Interface_Dialog_SetErrors);
  ASSERT_EQ(errors.size(), 1u);
  // The message is passed to the dialog unchanged, as a list with one entry.
  EXPECT_EQ(errors[0]["errorsList"], Value::array({"Unknown"}));
  EXPECT_TRUE(Root().Interface()->IsDialogTypeOpened("forgot_password"));
  // The handler was one-shot: a later answer reaches no dialog.
  Send(m_account::Event_User_PasswordReset, Value{{"status", true}});
  EXPECT_TRUE(Root().Interface()->IsDialogTypeOpened("forgot_password"));

  // Confirming again is what sets up a new handler. Without it the success below would be ignored
  // like the one above.
  dialogs.back().acceptCallback({Value("player@example.com")});
  Send(m_account::Event_User_PasswordReset, Value{{"status", true}});
  EXPECT_FALSE(Root().Interface()->IsDialogTypeOpened("forgot_password"));
}

TEST_F(AccountScreensTest, SocialSignInSendsTheIdentityTokenOnlyWhenComplete) {
  Open("v_signin", Value{{"last_scene", "games"}});
  Tap("layout_v_signin_social_google");
  EXPECT_EQ(p.bridge.Args("SocialSignIn").back()["provider"], "google");
  // A cancelled step ends the wait and must not send a login. The check accepts either no login
  // post at all or a last one without the provider's field.
  p.bridge.SendSignCallBack(Value{{"result", "cancelled"}});
  p.te.Tick(0);
  EXPECT_TRUE(WaitingHiddenLast());
  EXPECT_TRUE(Posts(kLoginUrl).empty() || !Posts(kLoginUrl).back().contains("googleId"));

  Tap("layout_v_signin_social_facebook");
  p.bridge.SendSignCallBack(Value{{"result", "complete"},
                                  {"id", "fb-user"},
                                  {"email", "fb@example.com"},
                                  {"token", "identity-token"}});
  p.te.Tick(0);
  ASSERT_FALSE(Posts(kLoginUrl).empty());
  const Value sent = Posts(kLoginUrl).back();
  // The value sent under "facebookId" is the identity token and not the "id" from the payload,
  // "fb-user".
  EXPECT_EQ(sent.value("facebookId", ""), "identity-token");
  EXPECT_EQ(sent.value("email", ""), "fb@example.com");
  Send(m_account::Event_User_LoggedIn, Value{{"status", true}});
  EXPECT_EQ(Current(), "v_myaccount");
}

TEST_F(AccountScreensTest, CloseAndBackReturnToTheSavedRoom) {
  Open("v_signin", Value{{"last_scene", "games"}});
  Send(hub::m_interface::Event_Interface_SystemBack_Pressed, Value());
  EXPECT_EQ(Current(), "v_gameslist");
  // Through the sign-up link and back, the room saved first stays.
  Open("v_signin", Value{{"last_scene", "games"}});
  // The sign-up screen is entered from the sign-in screen here. Closing it still leads to the
  // games list, so the sign-in screen was not saved as a room to return to.
  Tap("obj_v_signin_signup");
  EXPECT_EQ(Current(), "v_signup");
  EXPECT_FALSE(Visible("v_footer"));
  Tap("obj_v_signup_close");
  EXPECT_EQ(Current(), "v_gameslist");
  EXPECT_TRUE(Visible("v_footer"));
}

// ---- Sign-up --------------------------------------------------------------------------------

class SignUpTest : public AccountScreensTest {
 protected:
  // The base set-up must run first, because the games list it opens becomes the saved room. Both
  // fields are then filled with valid values, and a test overwrites them where it needs an error.
  void SetUp() override {
    AccountScreensTest::SetUp();
    Open("v_signup");
    Type("ted_v_signup_player_name", "new@example.com");
    Type("ted_v_signup_password", "secret12");
  }
  // Counts the error dialogs shown during the test, including those closed since. Whether one is
  // open now is a separate question, asked through IsDialogTypeOpened.
  std::vector<hub::dialogParams> ErrorDialogs() {
    std::vector<hub::dialogParams> out;
    for (const auto& d : Dialogs()) {
      if (d.dialogType == "choice") out.push_back(d);
    }
    return out;
  }
  // The player's retry on the error dialog shown last.
  void TapRetry() {
    ASSERT_FALSE(ErrorDialogs().empty());
    // The button's object name ends in the dialog's id, so the tap reaches the latest dialog and
    // no earlier one.
    Tap("obj_v_dialog_choice_button_ok_" + std::to_string(ErrorDialogs().back().dialogId.value()));
  }
};

TEST_F(SignUpTest, FieldErrorsSendNothing) {
  Type("ted_v_signup_player_name", "abc");
  Type("ted_v_signup_password", "abcde");
  Tap("layout_v_signup_signup");
  EXPECT_EQ(Text("txt_v_signup_player_name_error"), Str("str_signup_error_email_format"));
  EXPECT_EQ(Text("txt_v_signup_password_error"),
            Str("str_signin_password_error_length", {"6", "30"}));
  // The trace line shows that the tap reached the form and was turned down there; an empty list of
  // posts alone could also mean that the tap did nothing.
  EXPECT_TRUE(trace.Contains("not SendUserSignupRequest"));
  EXPECT_TRUE(Posts(kRegistrationUrl).empty());
}

TEST_F(SignUpTest, SuccessReturnsToTheSavedRoom) {
  Tap("layout_v_signup_signup");
  EXPECT_EQ(LastWaitingText(), "Waiting answer from server");
  ASSERT_EQ(Posts(kRegistrationUrl).size(), 1u);
  EXPECT_EQ(Posts(kRegistrationUrl)[0].value("email", ""), "new@example.com");
  // A registration is answered by the same message as a sign-in, with the same "status" field.
  Send(m_account::Event_User_LoggedIn, Value{{"status", true}});
  EXPECT_EQ(Current(), "v_gameslist");
  EXPECT_EQ(Analytics("SignUpPopup").back(),
            (Value{{"reg_source", "v_gameslist"}, {"reg_success", true}}));
  // One second past the 70 s time-out. A timer still running after the answer would have opened
  // the error dialog by now.
  p.te.Advance(71);
  EXPECT_TRUE(ErrorDialogs().empty()) << "the answer stopped the time-out";
}

TEST_F(SignUpTest, ARefusalOpensTheErrorDialogWithTheMessageAsSent) {
  Tap("layout_v_signup_signup");
  Send(m_account::Event_User_LoggedIn, Value{{"status", false}, {"message", "e-mail taken"}});
  ASSERT_EQ(ErrorDialogs().size(), 1u);
  // Unlike the sign-in screen, which raises the first letter, this dialog shows the text exactly
  // as it came.
  EXPECT_EQ(ErrorDialogs()[0].text, "e-mail taken");
  EXPECT_TRUE(WaitingHiddenLast());
  EXPECT_EQ(Current(), "v_signup");
}

TEST_F(SignUpTest, TimeOutOffersARetryThatSendsTheSameFieldsAgain) {
  Tap("layout_v_signup_signup");
  // The time-out is 70 s: nothing may show at 69 s, and the next step goes to 70.5 s, just past
  // it.
  p.te.Advance(69);
  EXPECT_TRUE(ErrorDialogs().empty());
  p.te.Advance(1.5);
  auto dialogs = ErrorDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "str_messagebox_title_error");
  EXPECT_EQ(dialogs[0].text, "str_messagebox_title_error_503");
  EXPECT_EQ(dialogs[0].buttonCancelText, "str_common_close");
  EXPECT_EQ(dialogs[0].buttonAcceptText, "str_common_retry");
  EXPECT_TRUE(WaitingHiddenLast());

  // The player edits nothing; retry sends the same again and waits another 70 s.
  TapRetry();
  EXPECT_FALSE(Root().Interface()->IsDialogTypeOpened("choice"));
  ASSERT_EQ(Posts(kRegistrationUrl).size(), 2u);
  // The whole decoded bodies are compared, so the retry must repeat each field and not only the
  // e-mail.
  EXPECT_EQ(Posts(kRegistrationUrl)[1], Posts(kRegistrationUrl)[0]);
  // The retry starts a full new period. 69 s after it there is still only the first dialog, and at
  // 70.5 s the second appears.
  p.te.Advance(69);
  EXPECT_EQ(ErrorDialogs().size(), 1u);
  p.te.Advance(1.5);
  EXPECT_EQ(ErrorDialogs().size(), 2u);
}

TEST_F(SignUpTest, ALateSuccessClosesTheErrorDialogAndGoesOn) {
  Tap("layout_v_signup_signup");
  p.te.Advance(70.5);
  ASSERT_TRUE(Root().Interface()->IsDialogTypeOpened("choice"));
  // Taps directly because the tap has to fail here: the form cannot be sent a second time behind
  // the dialog.
  EXPECT_FALSE(p.te.Tap("layout_v_signup_signup")) << "the dialog covers the form";
  // A late refusal changes nothing.
  Send(m_account::Event_User_LoggedIn, Value{{"status", false}, {"message", "late"}});
  EXPECT_EQ(ErrorDialogs().size(), 1u);
  EXPECT_TRUE(Root().Interface()->IsDialogTypeOpened("choice"));
  EXPECT_EQ(Current(), "v_signup");

  // The retry times out too; its late success means the player is registered.
  TapRetry();
  p.te.Advance(70.5);
  ASSERT_TRUE(Root().Interface()->IsDialogTypeOpened("choice"));
  // After a time-out the two answers are treated differently: a refusal is ignored, but a success
  // closes the dialog, leaves the screen and is reported as a registration.
  Send(m_account::Event_User_LoggedIn, Value{{"status", true}});
  EXPECT_FALSE(Root().Interface()->IsDialogTypeOpened("choice"));
  EXPECT_EQ(Current(), "v_gameslist");
  EXPECT_EQ(Analytics("SignUpPopup").back(),
            (Value{{"reg_source", "v_gameslist"}, {"reg_success", true}}));
}

TEST_F(SignUpTest, AFailedSocialStepOpensTheErrorDialog) {
  Tap("layout_v_signup_social_apple");
  // A null payload counts as a failed step, not as a silent cancellation.
  p.bridge.SendSignCallBack(Value());
  p.te.Tick(0);
  ASSERT_EQ(ErrorDialogs().size(), 1u);
  EXPECT_EQ(ErrorDialogs()[0].text, "Error Login In");
  EXPECT_TRUE(trace.Contains("Error Login In"));
  // Its retry starts the provider's step again; nothing goes to the servers meanwhile.
  TapRetry();
  // One call came from the button and one from the retry, so the retry remembers which provider
  // was chosen.
  EXPECT_EQ(p.bridge.Args("SocialSignIn").size(), 2u);
  EXPECT_EQ(p.bridge.Args("SocialSignIn").back()["provider"], "apple");
  EXPECT_TRUE(Posts(kRegistrationUrl).empty());
}

// ---- The account page -----------------------------------------------------------------------

class AccountPageTest : public AccountScreensTest {
 protected:
  void SetRole(const std::string& role) {
    // The record is read, changed in one field and written back whole, which keeps its other data.
    // The tests set the role before opening the page, since the page chooses its face on opening.
    Value account = Store().Find("zurireza/local", "name", "account");
    account["data"]["usertype"] = role;
    Store().Update("zurireza/local", "name", "account", account);
  }
  // Answers the pending profile request with `user`.
  void AnswerProfile(const Value& user) {
    Answer(cattest::kAuth + "api/user", Value{{"status", true}, {"user", user}});
  }
  hub::v_myaccount& Page() { return *Global<hub::v_myaccount>("v_myaccount"); }
  // Passing through the settings makes the page open anew even if it is the current scene, so a
  // loop can change the role and call this again.
  void OpenPage() {
    Open("v_settings");
    Open("v_myaccount");
  }
};

// Only "guest" gets the guest face among these roles; "vip" is shown the profile just as "user"
// is.
TEST_F(AccountPageTest, RoleChoosesTheFace) {
  struct Case {
    std::string role;
    bool guest;
  } cases[] = {{"guest", true}, {"user", false}, {"vip", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    SetRole(c.role);
    OpenPage();
    EXPECT_EQ(Visible("obj_v_myaccount_info"), c.guest);
    EXPECT_EQ(Visible("obj_v_myaccount_signup"), c.guest);
    EXPECT_EQ(Visible("spr_v_myaccount_guest_face"), c.guest);
    EXPECT_EQ(Visible("obj_v_myaccount_player_name"), !c.guest);
    EXPECT_EQ(Visible("obj_v_myaccount_change_player"), !c.guest);
    // The seven stars are the same for each role, so they say nothing about the length of a real
    // password.
    EXPECT_EQ(Text("txt_v_myaccount_password"), "*******");
  }
  // Without an account record the page shows the guest face.
  Store().Delete("zurireza/local", "name", "account");
  OpenPage();
  EXPECT_TRUE(Visible("obj_v_myaccount_info"));
}

// The change-player button stands wholly on the screen from its left edge: frame and press
// area 534 x 200 with the centre 530 above the footer, the icon 40 in from the right end, the
// title centred in the part left of the icon and within 350.
TEST_F(AccountPageTest, ChangePlayerButtonStandsOnTheScreenFromItsLeftEdge) {
  SetRole("user");
  OpenPage();
  // The layout's sizes are in design units, so each expected length is multiplied by this factor
  // before it is compared with a screen position.
  const double s = Toolkit().GetScaleFactor();
  // The left and right screen x of a box in an object's own space, and its top and bottom y.
  struct Span {
    double left, right, top, bottom;
  };
  // Transforms two opposite corners only, which describes the box fully as long as the object is
  // not rotated.
  auto span = [](const platform::Object& o, const platform::Rect& box) {
    const platform::Affine t = o.ScreenTransform();
    const platform::Point a = t.Apply({box.x, box.y});
    const platform::Point b = t.Apply({box.x + box.w, box.y + box.h});
    return Span{a.x, b.x, a.y, b.y};
  };
  auto* grid = Scene().Get<platform::Grid>("grd_v_myaccount_change_player_button");
  platform::Object* press = Scene().Find("layout_v_myaccount_change_player_button");
  platform::Object* icon = Scene().Find("spr_v_myaccount_change_player_icon");
  auto* title = Scene().Get<platform::Text>("txt_v_myaccount_change_player_title");
  ASSERT_TRUE(grid && press && icon && title);
  ASSERT_TRUE(Visible("obj_v_myaccount_change_player"));

  // Vertices 0 and 15 are the first and last of the grid and serve as its opposite corners.
  const platform::Point topLeft = grid->ScreenTransform().Apply(grid->Vertex(0));
  const platform::Point bottomRight = grid->ScreenTransform().Apply(grid->Vertex(15));
  const Span frame{topLeft.x, bottomRight.x, topLeft.y, bottomRight.y};
  EXPECT_NEAR(frame.left, 0, 1e-6);
  EXPECT_NEAR(frame.right, 534 * s, 1e-6);
  EXPECT_NEAR(frame.bottom - frame.top, 200 * s, 1e-6);
  const double footerTop = Toolkit().GetAppSize().h - Root().Interface()->GetFooterHeight();
  // Screen y grows downwards, so a centre above the footer is the footer's top minus 530 scaled
  // units.
  EXPECT_NEAR((frame.top + frame.bottom) / 2, footerTop - 530 * s, 1e-6);

  // Asserted, not just expected, because the next line reads the first rectangle.
  ASSERT_EQ(press->InputRects().size(), 1u);
  const Span area = span(*press, press->InputRects()[0]);
  EXPECT_NEAR(area.left, frame.left, 1e-6);
  EXPECT_NEAR(area.right, frame.right, 1e-6);
  EXPECT_NEAR(area.top, frame.top, 1e-6);
  EXPECT_NEAR(area.bottom, frame.bottom, 1e-6);

  const Span iconBox = span(*icon, icon->LocalBox());
  // In design units the icon's right end is at 534 - 40 = 494.
  EXPECT_NEAR(iconBox.right, frame.right - 40 * s, 1e-6);
  const Span titleBox = span(*title, title->LocalBox());
  // The title is centred between the frame's left edge and the icon's left edge, not in the frame
  // as a whole. With the frame starting at 0, that is half of the icon's left edge.
  EXPECT_NEAR((titleBox.left + titleBox.right) / 2, (frame.left + iconBox.left) / 2, 1e-6);
  EXPECT_GE(titleBox.left, frame.left);
  EXPECT_LE(titleBox.right - titleBox.left, 350 * s + 1e-6);
}

TEST_F(AccountPageTest, ProfileFaceShowsTheProfile) {
  SetRole("user");
  // The profile request is already pending before the page opens, so the answer can come first and
  // the page finds the profile ready.
  AnswerProfile(Value{{"usertype", "user"},
                      {"userName", "Ann"},
                      {"email", "ann@example.com"},
                      {"birth", "2001-03-07"},
                      {"gender", "female"}});
  OpenPage();
  EXPECT_EQ(Text("txt_v_myaccount_player_name"), "Ann");
  EXPECT_EQ(Text("txt_v_myaccount_email"), "ann@example.com");
  EXPECT_FALSE(Visible("txt_v_myaccount_email_temporary"));
  // The month strings count from zero, so "03" uses str_month_2, and the day "07" loses its
  // leading zero.
  EXPECT_EQ(Text("txt_v_myaccount_birthday"), "7 " + Str("str_month_2") + " 2001");
  EXPECT_FALSE(Visible("txt_v_myaccount_birthday_istemp"));
  // There is one marker for the active gender. It is moved under the chosen field, so its parent
  // tells which gender is marked.
  EXPECT_EQ(Scene().Find("obj_v_myaccount_sex_active")->Parent()->Name(),
            "obj_v_myaccount_sex_field_female");

  // A save's answer refills the open page: without e-mail, birth and gender it shows the
  // placeholders, and "other" marked.
  Root().Account()->UpdateUserData(Value{{"userName", "Bo"}});
  p.te.Tick(0);
  Answer(cattest::kAuth + "api/user/save",
         Value{{"status", true}, {"user", Value{{"usertype", "user"}, {"userName", "Bo"}}}});
  // The answer replaces the profile as a whole. The e-mail and birth date shown before are not
  // kept when the new user lacks them.
  EXPECT_EQ(Text("txt_v_myaccount_player_name"), "Bo");
  EXPECT_TRUE(Visible("txt_v_myaccount_email_temporary"));
  EXPECT_FALSE(Visible("txt_v_myaccount_email"));
  EXPECT_TRUE(Visible("txt_v_myaccount_birthday_istemp"));
}

TEST_F(AccountPageTest, GenderTapsSaveOnceASecondAfterTheLast) {
  SetRole("user");
  AnswerProfile(Value{{"usertype", "user"}, {"userName", "Ann"}, {"gender", "male"}});
  OpenPage();
  const std::string save = cattest::kAuth + "api/user/save";
  Tap("obj_v_myaccount_sex_field_male");
  p.te.Advance(1.2);
  EXPECT_EQ(p.http.CountUrl(save), 0u) << "the active gender sends nothing";

  Tap("obj_v_myaccount_sex_field_female");
  p.te.Advance(0.3);
  Tap("obj_v_myaccount_sex_field_other");
  EXPECT_EQ(Scene().Find("obj_v_myaccount_sex_active")->Parent()->Name(),
            "obj_v_myaccount_sex_field_other");
  // The page's own data changes with the tap, well before anything is sent.
  EXPECT_EQ((*Page().UserData())["gender"], "other");
  // The page closes within the second; the save still goes out.
  Tap("obj_v_myaccount_close");
  EXPECT_EQ(Current(), "v_settings");
  // This is 0.9 s after the last tap but 1.2 s after the one on "female". No save so far means the
  // second tap restarted the delay.
  p.te.Advance(0.9);
  EXPECT_EQ(p.http.CountUrl(save), 0u);
  p.te.Advance(0.2);
  // Now 1.1 s have passed since the last tap. The two changes led to a single request, which
  // carries the final value and no other field of the profile.
  ASSERT_EQ(p.http.CountUrl(save), 1u);
  EXPECT_EQ(p.http.Last()->json, (Value{{"gender", "other"}}));
}

TEST_F(AccountPageTest, CopyPutsThePlayerIdOnTheClipboard) {
  SetRole("guest");
  OpenPage();
  EXPECT_EQ(Text("txt_myaccunt_uid"), Str("str_myaccount_uid", {"7"}));
  Tap("txt_v_myaccount_uid_copy");
  EXPECT_EQ(p.bridge.Clipboard(), "7");
  ASSERT_FALSE(Popups().empty());
  const Value popup = Popups().back();
  EXPECT_EQ(popup["text"], "str_common_clipboard");
  EXPECT_EQ(popup["bHidePoint"], true);
  // The popup's y is the top edge of the footer.
  EXPECT_DOUBLE_EQ(popup["y"].get<double>(),
                   Toolkit().GetAppSize().h - Root().Interface()->GetFooterHeight());
}

TEST_F(AccountPageTest, GuestButtonsOpenTheAccountScreens) {
  SetRole("guest");
  OpenPage();
  Tap("layout_v_myaccount_signup");
  EXPECT_EQ(Current(), "v_signup");
  // Opening sign-up from here is reported under "SignInPopup". No sign-in has taken place yet, so
  // the success field holds the string "empty" instead of a boolean.
  EXPECT_EQ(Analytics("SignInPopup").back(),
            (Value{{"login_source", "change_player"}, {"login_success", "empty"}}));
  Tap("obj_v_signup_close");
  EXPECT_EQ(Current(), "v_myaccount") << "the sign-up screen saved the page as its room";
  Tap("obj_v_myaccount_signin");
  EXPECT_EQ(Current(), "v_signin");
  // The page hands over "my_account", the value that makes a later sign-in report "change_player"
  // as its source.
  EXPECT_EQ(Global<hub::v_signin>("v_signin")->LastScene(), "my_account");
  Send(hub::m_interface::Event_Interface_SystemBack_Pressed, Value());
  EXPECT_EQ(Current(), "v_myaccount");
  // The sign-in screen was the last one visited, yet going back from the page leads to the
  // settings.
  Send(hub::m_interface::Event_Interface_SystemBack_Pressed, Value());
  EXPECT_EQ(Current(), "v_settings") << "the page always closes to the settings";
}

TEST_F(AccountPageTest, APlayerUnderSixteenMeetsTheAgeConfirmationOnOpening) {
  SetRole("user");
  // The birth year is derived from the toolkit's current date, so the player stays ten years old
  // whenever the test runs. With 1 January as the birthday, that age is already reached on any day
  // of the year.
  const Value today = Toolkit().GetCurrentDate();
  const int64_t year = today["year"].get<int64_t>() - 10;
  char birth[16];
  std::snprintf(birth, sizeof birth, "%04d-01-01", static_cast<int>(year));
  AnswerProfile(Value{{"usertype", "user"}, {"userName", "Kid"}, {"birth", birth}});
  OpenPage();
  ASSERT_FALSE(Dialogs().empty());
  EXPECT_EQ(Dialogs().back().dialogType, "sixteen_confirm");

  // A player of sixteen or more meets none.
  CloseDialogs();
  Open("v_settings");
  // The profile request has been answered already, so the new birth date comes in through a save
  // and its answer. The tick lets the request go out before it is answered.
  Root().Account()->UpdateUserData(Value{{"birth", "1990-01-01"}});
  p.te.Tick(0);
  Answer(
      cattest::kAuth + "api/user/save",
      Value{{"status", true},
            {"user", Value{{"usertype", "user"}, {"userName", "Ann"}, {"birth", "1990-01-01"}}}});
  // The count is compared before and after because Dialogs() may still list the confirmation shown
  // earlier.
  const size_t before = Dialogs().size();
  Open("v_myaccount");
  EXPECT_EQ(Dialogs().size(), before);
}

}  // namespace
