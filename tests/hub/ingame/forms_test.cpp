// The in-game sign-in and sign-up forms: field checks on every key and on send, the request,
// the outcome (success, refusal, no answer), the social step, and a fresh form at every show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub/ingame/ingame_fixture.h"
#include "hub/models/m_net.h"
#include "hub/views/ingame/v_ingamesignin.h"
#include "hub/views/ingame/v_ingamesignup.h"

namespace igtest {
namespace {

// Drives the sign-in and sign-up forms as a player would and reads back what they show and send. A
// test shows a form with ShowInGame, fills its fields with SetEdit or with Tap and Key, and
// presses send; field errors appear in a line per field, and a request goes out only if the fields
// pass. The account's outcome is then played by sending Event_User_LoggedIn on the bus, which ends
// the waiting indicator and either closes the form or puts a message in the player line. Helpers
// build object names from the form's short name, "signin" or "signup".
class FormsTest : public InGameTest {
 protected:
  // In("signin", "_form_send") gives "obj_v_ingamesignin_form_send".
  std::string In(const std::string& form, const std::string& rest) {
    return "obj_v_ingame" + form + rest;
  }
  // Writes the text straight into the field without opening an edit first, for tests that are
  // about the check on send.
  void SetEdit(const std::string& name, const std::string& text) {
    p.te.scene.Get<platform::TextEdit>(name)->SetText(text);
  }
  // The error line's text, or "" while it is hidden.
  std::string Error(const std::string& form, const std::string& field) {
    const std::string name = "txt_v_ingame" + form + "_form_" + field + "_error";
    platform::Object* o = p.te.scene.Find(name);
    // A name that is not in the scene gives "" as well, so "" means "no error is shown", not "the
    // line exists".
    return o && o->IsVisible() ? TextOf(name) : "";
  }
  std::string Id(const std::string& id) { return p.strings.Get(id); }
  void Send(const std::string& form) { Tap(In(form, "_form_send")); }
  // Valid only after the form's first show: the hub does not load the in-game dialogs itself, so
  // until then there is no global to dereference.
  hub::v_ingamesignin& SignIn() { return *Global<hub::v_ingamesignin>("v_ingamesignin"); }
};

TEST_F(FormsTest, SignInChecksBothFieldsOnSendAndSendsOnlyWhenBothPass) {
  struct Case {
    const char* login;
    const char* password;
    const char* loginError;     // a string id, or ""
    const char* passwordError;  // a string id, or ""
  };
  // The two refused names have 5 and 31 characters, while "player1" with 7 passes. An address
  // passes in the same field, and with both fields empty each line gets its own error, so one
  // failure does not hide the other.
  const Case cases[] = {
      {"abcde", "secret1", "str_field_error_short_player_name", ""},
      {"abcdefghijklmnopqrstuvwxyzabcde", "secret1", "str_field_error_long_player_name", ""},
      {"me@example.com", "12345", "", "str_field_error_short_password"},
      {"player1", "secret;1", "", "str_field_error_symbols_password"},
      {"", "", "str_field_error_empty_player_name", "str_field_error_empty_password"},
      {"player1", "secret1", "", ""},
      {"me@example.com", "secret1", "", ""},
  };
  // Shown once for all rows, so every send must also clear or replace the errors left by the row
  // before.
  ShowInGame("v_ingamesignin");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.login) + " / " + c.password);
    // Requests add up over the rows, so each row compares with its own starting count.
    const size_t before = Requests("api/login");
    SetEdit("ted_v_ingamesignin_form_player", c.login);
    SetEdit("ted_v_ingamesignin_form_password", c.password);
    Send("signin");
    EXPECT_EQ(Error("signin", "player"), *c.loginError ? Id(c.loginError) : "");
    EXPECT_EQ(Error("signin", "password"), *c.passwordError ? Id(c.passwordError) : "");
    const bool sent = !*c.loginError && !*c.passwordError;
    ASSERT_EQ(Requests("api/login"), before + (sent ? 1 : 0));
    if (sent) {
      const Value body = LastBody("api/login");
      EXPECT_EQ(body["loginOrEmail"], c.login);
      EXPECT_EQ(body["password"], c.password);
      EXPECT_TRUE(Waiting().IsWaitingShowed());
      // Plays the account's refusal, which ends the wait and leaves the form open for the next
      // row. A success would close it.
      p.te.bus.Send(hub::m_account::Event_User_LoggedIn, Value{{"status", false}});
      EXPECT_FALSE(Waiting().IsWaitingShowed());
    }
  }
}

TEST_F(FormsTest, EveryKeyChecksTheEditedFieldByWhatTheLoginLooksLike) {
  ShowInGame("v_ingamesignin");
  Tap("obj_v_ingamesignin_form_player");
  EXPECT_TRUE(SignIn().IsEditing());
  Key("ted_v_ingamesignin_form_player", "abcde");
  EXPECT_EQ(Error("signin", "player"), Id("str_field_error_short_player_name"));
  Key("ted_v_ingamesignin_form_player", "player;1");
  EXPECT_EQ(Error("signin", "player"), Id("str_field_error_symbols_player_name"))
      << "not shaped like an address: the name rules";
  // 40 + 12 = 52 characters. The "@example.com" ending is what moves the check from the name rules
  // to the e-mail rules.
  Key("ted_v_ingamesignin_form_player", std::string(40, 'a') + "@example.com");
  EXPECT_EQ(Error("signin", "player"), Id("str_field_error_long_email"))
      << "shaped like an address: the e-mail rules";
  Key("ted_v_ingamesignin_form_player", "player1");
  EXPECT_EQ(Error("signin", "player"), "");
  // A press beside the fields ends the edit.
  Tap("obj_v_ingamesignin_overlay");
  EXPECT_FALSE(SignIn().IsEditing());

  Tap("obj_v_ingamesignin_form_password");
  EXPECT_EQ(SignIn().LastEditing(), "password");
  Key("ted_v_ingamesignin_form_password", "abc");
  // Three typed characters give three asterisks in a separate object, while the edit itself
  // receives the real text.
  EXPECT_EQ(TextOf("ted_v_ingamesignin_form_password_show"), "***");
  EXPECT_EQ(Error("signin", "password"), Id("str_field_error_short_password"));
  EXPECT_EQ(Error("signin", "player"), "") << "only the edited field's line changes";
}

TEST_F(FormsTest, AnEditThatLeavesOnlySpacesShowsTheHintAgain) {
  ShowInGame("v_ingamesignin");
  Tap("obj_v_ingamesignin_form_player");
  EXPECT_FALSE(OnScreen("txt_v_ingamesignin_form_player_info"));
  Key("ted_v_ingamesignin_form_player", "   ");
  Tap("obj_v_ingamesignin_overlay");
  EXPECT_TRUE(OnScreen("txt_v_ingamesignin_form_player_info"));
  EXPECT_EQ(TextOf("ted_v_ingamesignin_form_player"), "   ") << "the spaces stay";
  SetEdit("ted_v_ingamesignin_form_password", "secret1");
  Send("signin");
  // Three spaces count as empty for the check on send, just as they do for the hint, although the
  // text is kept.
  EXPECT_EQ(Error("signin", "player"), Id("str_field_error_empty_player_name"));
}

TEST_F(FormsTest, TheOutcomeClosesOnSuccessOrShowsTheServersMessage) {
  struct Case {
    const char* name;
    Value answer;
    bool closed;
    // The expected player error line: the server's message with its first letter raised, or ""
    // when the answer has no message.
    const char* shown;
  };
  const Case cases[] = {
      {"signed in", Value{{"status", true}}, true, ""},
      {"lower-case message", Value{{"status", false}, {"message", "wrong password"}}, false,
       "Wrong password"},
      {"digit first", Value{{"status", false}, {"message", "3 tries left"}}, false, "3 tries left"},
      {"no message", Value{{"status", false}}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowInGame("v_ingamesignin");
    // Forgets the analytics of earlier rows, so that exactly one SignInPopup report can be
    // expected below.
    p.bridge.Clear();
    SetEdit("ted_v_ingamesignin_form_player", "player1");
    SetEdit("ted_v_ingamesignin_form_password", "secret1");
    Send("signin");
    p.te.bus.Send(hub::m_account::Event_User_LoggedIn, c.answer);
    EXPECT_FALSE(Waiting().IsWaitingShowed());
    EXPECT_EQ(Attached("obj_v_ingamesignin"), !c.closed);
    EXPECT_EQ(Error("signin", "player"), c.shown);
    const std::vector<Value> popups = Analytics("SignInPopup");
    ASSERT_EQ(popups.size(), 1u);
    // A refusal is reported as well, with login_success taken from the answer's status.
    EXPECT_EQ(popups[0],
              (Value{{"login_source", "game_id:3"}, {"login_success", c.answer["status"]}}));
  }
}

TEST_F(FormsTest, WithoutAnAnswerTheWaitEndsWithAnError) {
  // Both ways must end alike: no wait, an error in the player line and the form still open for
  // another try.
  for (bool offline : {true, false}) {
    SCOPED_TRACE(offline ? "offline" : "time-out");
    ShowInGame("v_ingamesignin");
    SetEdit("ted_v_ingamesignin_form_player", "player1");
    SetEdit("ted_v_ingamesignin_form_password", "secret1");
    Send("signin");
    // Makes sure a wait has begun; otherwise the checks for its end would pass without testing
    // anything.
    ASSERT_TRUE(SignIn().IsWaiting());
    if (offline) {
      p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", false}});
    } else {
      // Just past the form's own limit for an outcome, with no answer sent at all.
      p.te.FastForward(hub::ingame_form::kOutcomeWait + 0.1);
    }
    EXPECT_FALSE(SignIn().IsWaiting());
    EXPECT_FALSE(Waiting().IsWaitingShowed());
    EXPECT_EQ(Error("signin", "player"), Id("str_ingame_error_noanswer"));
    EXPECT_TRUE(Attached("obj_v_ingamesignin"));
  }
}

TEST_F(FormsTest, ASocialStepSignsInOnlyWhenItCompletes) {
  ShowInGame("v_ingamesignin");
  const size_t before = Requests("api/login");
  Tap("obj_v_ingamesignin_form_social_google");
  EXPECT_TRUE(Waiting().IsWaitingShowed());
  // Any api/login request after this would be wrong: a cancelled step ends the wait and leaves
  // only a trace line.
  p.bridge.SendSignCallBack(Value{{"result", "cancelled"}});
  EXPECT_FALSE(Waiting().IsWaitingShowed());
  EXPECT_TRUE(trace.Contains("Error Login In"));
  EXPECT_EQ(Requests("api/login"), before);

  EXPECT_FALSE(p.te.Tap("obj_v_ingamesignup_form_social_fb")) << "not shown";
  ShowInGame("v_ingamesignup");
  Tap("obj_v_ingamesignup_form_social_fb");
  p.bridge.SendSignCallBack(
      Value{{"result", "complete"}, {"id", "fb-1"}, {"token", "tok"}, {"email", "a@b.co"}});
  EXPECT_TRUE(Waiting().IsWaitingShowed()) << "it stays for the account's outcome";
  ASSERT_EQ(Requests("api/login"), before + 1) << "a provider signs in, also from sign-up";
  // The provider's token is sent here, not its id "fb-1".
  EXPECT_EQ(LastBody("api/login")["facebookId"], "tok");
  p.te.bus.Send(hub::m_account::Event_User_LoggedIn, Value{{"status", true}});
  EXPECT_FALSE(Attached("obj_v_ingamesignup"));
  // The same login event is reported by the form that is open: from sign-up it becomes SignUpPopup
  // with the reg_ keys. The list is not cleared in this test, so the last entry is the one to
  // compare.
  const std::vector<Value> popups = Analytics("SignUpPopup");
  ASSERT_FALSE(popups.empty());
  EXPECT_EQ(popups.back(), (Value{{"reg_source", "game_id:3"}, {"reg_success", true}}));
}

TEST_F(FormsTest, SignUpComparesTheRepeatAndSendsTheEmailAndPassword) {
  ShowInGame("v_ingamesignup");
  Tap("obj_v_ingamesignup_form_password");
  // Too short on purpose: the repeat can then equal the password and still be invalid, which
  // separates the comparison from the validator.
  Key("ted_v_ingamesignup_form_password", "abc");
  Tap("obj_v_ingamesignup_overlay");
  Tap("obj_v_ingamesignup_form_repeat");
  Key("ted_v_ingamesignup_form_repeat", "abc");
  EXPECT_EQ(Error("signup", "repeat"), Id("str_field_error_short_password"))
      << "equal, so the validator speaks";
  // Seven characters would pass the length rule, so the error can only come from the comparison
  // with "abc".
  Key("ted_v_ingamesignup_form_repeat", "abcdefg");
  EXPECT_EQ(Error("signup", "repeat"), Id("str_field_error_nonequals_password"));
  EXPECT_EQ(Error("signup", "password"), Id("str_field_error_short_password"));
  Tap("obj_v_ingamesignup_overlay");

  // Equal to the password again. On a key this pair gave the short-password error in the repeat
  // line; on send that error belongs to the password line alone.
  SetEdit("ted_v_ingamesignup_form_repeat", "abc");
  Send("signup");
  EXPECT_EQ(Error("signup", "repeat"), "") << "on send only the comparison";
  EXPECT_EQ(Error("signup", "password"), Id("str_field_error_short_password"));
  EXPECT_EQ(Error("signup", "player"), Id("str_field_error_empty_email"));

  const size_t before = Requests("api/registration");
  SetEdit("ted_v_ingamesignup_form_player", "new@example.com");
  SetEdit("ted_v_ingamesignup_form_password", "secret1");
  // Every field is valid by itself now, so the mismatch alone must hold the request back.
  SetEdit("ted_v_ingamesignup_form_repeat", "secret2");
  Send("signup");
  EXPECT_EQ(Error("signup", "repeat"), Id("str_field_error_nonequals_password"));
  EXPECT_EQ(Requests("api/registration"), before);
  SetEdit("ted_v_ingamesignup_form_repeat", "secret1");
  Send("signup");
  ASSERT_EQ(Requests("api/registration"), before + 1);
  const Value body = LastBody("api/registration");
  EXPECT_EQ(body["email"], "new@example.com");
  EXPECT_EQ(body["password"], "secret1");
  // The repeat serves only the comparison on the device and is not part of the request.
  EXPECT_FALSE(body.contains("repeat"));
  p.te.bus.Send(hub::m_account::Event_User_LoggedIn,
                Value{{"status", false}, {"message", "e-mail taken"}});
  EXPECT_EQ(Error("signup", "player"), "E-mail taken");
}

TEST_F(FormsTest, ShowingAgainStartsAFreshFormAndCloseEndsAnEdit) {
  ShowInGame("v_ingamesignup");
  Tap("obj_v_ingamesignup_form_repeat");
  Key("ted_v_ingamesignup_form_repeat", "abcdefg");
  // Closed in the middle of an edit, without the press on the overlay that normally ends one.
  Global<hub::v_ingamesignup>("v_ingamesignup")->Close();
  EXPECT_FALSE(Global<hub::v_ingamesignup>("v_ingamesignup")->IsEditing());
  Key("ted_v_ingamesignup_form_repeat", "x");  // no longer heard
  ShowInGame("v_ingamesignup");
  for (const char* field : {"player", "password", "repeat"}) {
    SCOPED_TRACE(field);
    EXPECT_EQ(Error("signup", field), "");
    EXPECT_TRUE(OnScreen(std::string("txt_v_ingamesignup_form_") + field + "_info"));
    // Both the "abcdefg" typed before the close and the "x" sent after it must be gone from the
    // repeat field.
    EXPECT_EQ(TextOf(std::string("ted_v_ingamesignup_form_") + field), "");
  }
  // The hint shows the password's length limits as numbers in its text.
  EXPECT_EQ(TextOf("txt_v_ingamesignup_form_password_info"), "6 to 30 characters");
}

}  // namespace
}  // namespace igtest
