// The form dialogs on the dialog layer, typed into with the on-screen keyboard (and, on the
// desktop, with the platform's text input): the per-key error line, server errors, OK refused
// while an error stands, fresh openings, the password form, the forgot-password flow and the
// date picker's drums.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hub/hub_fixture.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_vazevev.h"
#include "hub/views/dialogs/dialog_change_birthday.h"
#include "hub/views/widgets/v_dialog.h"
#include "hub/views/widgets/v_keyboard.h"
#include "platform/input.h"
#include "platform/strings.h"

namespace {

using hub::v_keyboard;
using platform::Value;

platform::PlatformFacts Facts(const char* platformName) {
  platform::PlatformFacts f;
  f.platform = platformName;
  f.screenWidth = 1080;
  f.screenHeight = 1920;
  return f;
}

// Drives the dialogs through taps and keys as a player does and records what their callbacks
// receive. The platform name picks the way of typing: "android" brings the on-screen keyboard,
// "pc" the platform's text input.
class FormsTest : public hubtest::HubTest {
 protected:
  explicit FormsTest(const char* platformName = "android") : HubTest(Facts(platformName)) {}

  void SetUp() override {
    StartAndLoad();
    // The loader keeps the interface layer hidden and deaf until it leaves.
    p.te.scene.InterfaceLayer().SetVisible(true);
    p.te.scene.InterfaceLayer().SetInput(true);
    // The date picker falls back on this date when it gets none, and its tests expect 2026 as the
    // last year. The time is noon UTC, so the calendar day is the same in time zones less than
    // twelve hours away.
    p.deviceClock.Set(1773576000);  // 15 March 2026, noon
  }

  hub::m_interface& Interface() { return *Root().Interface(); }

  // Opens a dialog of the kind whose accept and cancel are recorded.
  hub::DialogParamsPtr Open(const std::string& kind, bool autohide = false) {
    auto params = std::make_shared<hub::dialogParams>();
    params->acceptCallback = [this](const std::vector<Value>& args) { accepted.push_back(args); };
    params->cancelCallback = [this] { ++cancelled; };
    // Without autohide the dialog stays open after OK, and the test has to close it.
    params->autohide = autohide;
    return OpenWith(kind, params);
  }
  // Returns the same shared object it was given, because the dialog writes into it: dialogId on
  // opening and, in the date picker, currentDate after a drum has snapped.
  hub::DialogParamsPtr OpenWith(const std::string& kind, hub::DialogParamsPtr params) {
    Interface().ShowDialog(kind, params);
    p.te.Advance(0.05);
    return params;
  }
  // Widget names end in the dialog's id, for example "_2", so this is of use only once the dialog
  // is open; without an id it gives "_0".
  std::string Id(const hub::DialogParamsPtr& params) {
    return "_" + std::to_string(params->dialogId.value_or(0));
  }
  platform::Text& TextObj(const std::string& name) { return *p.te.scene.Get<platform::Text>(name); }
  bool Shown(const std::string& name) { return p.te.scene.Find(name)->IsShown(); }
  std::string String(const std::string& id) { return p.strings.Get(id); }

  void Tap(const std::string& name) {
    // ASSERT_TRUE in a helper leaves only the helper: the failure is recorded and the calling test
    // runs on.
    ASSERT_TRUE(p.te.Tap(name)) << name;
    p.te.Advance(0.25);
  }
  void Key(const std::string& code) {
    ASSERT_TRUE(p.te.Tap("btn_v_keyboard_" + code)) << code;
    p.te.Advance(0.22);
  }
  // Types `text` on the on-screen keyboard, switching states as a person would.
  void Type(const std::string& text) {
    for (char c : text) {
      const std::string ch(1, c);
      if (c == ' ') {
        Key("key_space");
        continue;
      }
      bool typed = false;
      // The columns are a key's values in the plain, shifted and number states. Trying them in
      // this order takes the state that needs no switch whenever it has the character.
      for (int column : {0, 1, 2}) {
        for (const auto& key : v_keyboard::KeyCodes()) {
          // Keys whose code starts with "key_" are passed over except for a comma or a full stop,
          // so other characters come from the ordinary keys.
          if (std::string(key.code).rfind("key_", 0) == 0 && ch != "," && ch != ".") continue;
          if (key.values[column] != ch) continue;
          // The state key goes before the character. Shift is not pressed again afterwards, so
          // this relies on it dropping by itself after one character, while the number state is
          // left with a second key_num; the next character is again searched from the plain state.
          if (column == 1) Key("key_shift");
          if (column == 2) Key("key_num");
          Key(key.code);
          if (column == 2) Key("key_num");
          typed = true;
          break;
        }
        if (typed) break;
      }
      ASSERT_TRUE(typed) << "no key types " << ch;
    }
  }
  void Backspaces(int n) {
    for (int i = 0; i < n; ++i) Key("key_backspace");
  }

  std::vector<std::vector<Value>> accepted;
  int cancelled = 0;
};

// ---- Text-field forms ----------------------------------------------------------------------

struct TextForm {
  // The names below lack the dialog's id, which the tests append. kind is also part of the button
  // names, as in "obj_v_dialog_change_name_button_ok".
  const char* kind;
  const char* field;
  const char* entry;
  const char* error;
  // The last part of the error string's id. It tells the kind of content, not of dialog:
  // change_email and forgot_password share "email".
  const char* fieldType;
};
const TextForm kTextForms[] = {
    {"change_name", "obj_v_dialog_change_name_field", "ted_v_dialog_change_name_field",
     "txt_v_dialog_change_name_field_error", "player_name"},
    {"change_email", "obj_v_dialog_change_email_email", "ted_v_dialog_change_email_email",
     "txt_v_dialog_change_email_email_error", "email"},
    {"forgot_password", "obj_v_dialog_forgot_password_field", "ted_v_dialog_forgot_password_field",
     "txt_v_dialog_forgot_password_field_error", "email"},
};

TEST_F(FormsTest, TextFieldsShowTheValidatorsResultAfterEveryKey) {
  struct Case {
    const char* kind;
    std::string typed;
    int backspaces;
    const char* result;  // nullptr: no error
  };
  // The results are those of the validators: three letters are under the minimum of 6, 31 over the
  // maximum of 30. "ab" with two backspaces ends as an empty field, and its error shows because
  // keys have been pressed; a freshly opened form with an empty field has none.
  const Case cases[] = {
      {"change_name", "abc", 0, "short"},
      {"change_name", "abcdef", 0, nullptr},
      {"change_name", std::string(31, 'a'), 0, "long"},
      {"change_name", "abc'def", 0, "symbols"},
      {"change_name", "ab", 2, "empty"},
      {"change_email", "player", 0, "non_valid"},
      {"change_email", "a@b.co", 0, nullptr},
      {"change_email", "a@", 2, "empty"},
      {"forgot_password", "player", 0, "non_valid"},
      {"forgot_password", "me@mail.org", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " '" + c.typed + "'");
    const TextForm* form = nullptr;
    for (const TextForm& f : kTextForms) {
      if (std::string(f.kind) == c.kind) form = &f;
    }
    ASSERT_TRUE(form);
    // The list grows with each accept callback, so it is emptied here for the size checks below to
    // count this row alone.
    accepted.clear();
    auto params = Open(c.kind);
    const std::string id = Id(params);
    Tap(form->field + id);
    Type(c.typed);
    Backspaces(c.backspaces);
    EXPECT_EQ(Shown(form->error + id), c.result != nullptr);
    if (c.result) {
      EXPECT_EQ(TextObj(form->error + id).GetText(),
                String(std::string("str_field_error_") + c.result + "_" + form->fieldType));
    }
    Key("key_return");
    Tap(std::string("obj_v_dialog_") + c.kind + "_button_ok" + id);
    if (c.result) {
      EXPECT_TRUE(accepted.empty()) << "OK refused while an error stands";
    } else {
      ASSERT_EQ(accepted.size(), 1u);
      EXPECT_EQ(accepted[0], std::vector<Value>{Value(c.typed)});
    }
    // OK left the dialog open, so it is closed here before the next row opens its own.
    Tap(std::string("obj_v_dialog_") + c.kind + "_button_cancel" + id);
  }
}

TEST_F(FormsTest, TheErrorLineFollowsTheKeysAndServerTextsDoNotBlockOk) {
  auto params = Open("change_email", true);
  const std::string id = Id(params);
  const std::string error = "txt_v_dialog_change_email_email_error" + id;
  Tap("obj_v_dialog_change_email_email" + id);
  Type("me@mail");
  EXPECT_TRUE(Shown(error));
  // The label after the dot needs two characters, so the text turns valid at the "r" and stays so
  // with the "g".
  Type(".org");
  EXPECT_FALSE(Shown(error)) << "the error clears with the key that mends the field";
  Key("key_return");

  Interface().SetDialogErrors("change_email", {"Address taken"});
  EXPECT_TRUE(Shown(error));
  EXPECT_EQ(TextObj(error).GetText(), "Address taken");
  Tap("obj_v_dialog_change_email_email" + id);
  Backspaces(4);
  EXPECT_EQ(TextObj(error).GetText(), String("str_field_error_non_valid_email"))
      << "the next key's check replaces the server's text";
  Type(".org");
  Key("key_return");
  // This time no key follows the server's text, so the line still shows it when OK is tapped. What
  // blocks OK is a failed check of the field, not a visible error line.
  Interface().SetDialogErrors("change_email", {"Try later"});
  Tap("obj_v_dialog_change_email_button_ok" + id);
  ASSERT_EQ(accepted.size(), 1u) << "a server text does not block OK";
  EXPECT_EQ(accepted[0][0], "me@mail.org");
  EXPECT_FALSE(Interface().IsDialogTypeOpened("change_email")) << "autohide";
}

TEST_F(FormsTest, AFormOpenedAgainStartsEmptyWithNoErrorStanding) {
  for (const TextForm& form : kTextForms) {
    SCOPED_TRACE(form.kind);
    accepted.clear();
    auto params = Open(form.kind);
    std::string id = Id(params);
    Tap(form.field + id);
    // "ab" is too short for a name and has no at sign for an email, so each of the three forms
    // closes with both a text and an error to clear.
    Type("ab");
    Key("key_return");
    Tap(std::string("obj_v_dialog_") + form.kind + "_button_cancel" + id);
    EXPECT_FALSE(Interface().IsDialogTypeOpened(form.kind));
    params = Open(form.kind);
    id = Id(params);
    // An empty field is an error only once a key has been checked. Until then none stands, so OK
    // passes and hands over an empty string.
    EXPECT_FALSE(Shown(form.error + id));
    EXPECT_EQ(TextObj(form.entry + id).GetText(), "");
    Tap(std::string("obj_v_dialog_") + form.kind + "_button_ok" + id);
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0][0], "");
    Tap(std::string("obj_v_dialog_") + form.kind + "_button_close" + id);
  }
  // Three forms, each closed once by the cancel button and once by the close button: both run the
  // cancel callback, and the OK in between does not.
  EXPECT_EQ(cancelled, 6);
}

TEST_F(FormsTest, ChangeNameShowsTheOldNameAsItsHintAndPassesOnlyWhatIsTyped) {
  auto params = std::make_shared<hub::dialogParams>();
  params->oldName = "Oldname";
  params->acceptCallback = [this](const std::vector<Value>& args) { accepted.push_back(args); };
  OpenWith("change_name", params);
  const std::string id = Id(params);
  // The old name stands in a separate info text, not in the entry, so OK without typing passes ""
  // and not "Oldname".
  EXPECT_EQ(TextObj("txt_v_dialog_change_name_field_info" + id).GetText(), "Oldname");
  EXPECT_TRUE(Shown("txt_v_dialog_change_name_field_info" + id));
  Tap("obj_v_dialog_change_name_button_ok" + id);
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0][0], "");
}

// ---- Password form -------------------------------------------------------------------------

TEST_F(FormsTest, PasswordFormChecksAllThreeFieldsOnEveryKey) {
  struct Step {
    const char* field;
    std::string typed;
    const char* shown;  // the error id's result, nullptr: none
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool okPasses;
  };
  // Each expected result follows from all three texts at that moment. In the first case "secret1"
  // with an empty repeat gives "nonequals", although the old field is empty too, because the
  // edited field is judged first. Once the repeat matches, the empty old password is the failure
  // that remains.
  const Case cases[] = {
      {"old empty",
       {{"new_password", "secret1", "nonequals"}, {"repeat_password", "secret1", "empty"}},
       false},
      {"new short",
       {{"old_password", "oldpass", "empty"}, {"new_password", "abc", "short"}},
       false},
      {"repeat different",
       {{"old_password", "oldpass", "empty"},
        {"new_password", "secret1", "nonequals"},
        {"repeat_password", "secret2", "nonequals"}},
       false},
      {"all good",
       {{"old_password", "oldpass", "empty"},
        {"new_password", "secret1", "nonequals"},
        {"repeat_password", "secret1", nullptr}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    accepted.clear();
    auto params = Open("change_password");
    const std::string id = Id(params);
    for (const Step& step : c.steps) {
      Tap(std::string("obj_v_dialog_change_password_") + step.field + id);
      Type(step.typed);
      const std::string entry = std::string("ted_v_dialog_change_password_") + step.field + id;
      EXPECT_FALSE(TextObj(entry).IsVisible()) << "the password is never drawn";
      EXPECT_TRUE(p.te.scene.Get<platform::TextEdit>(entry)->IsSecret());
      EXPECT_EQ(TextObj(std::string("ted_v_dialog_change_password_") + step.field + "_show" + id)
                    .GetText(),
                std::string(step.typed.size(), '*'));
      // The three fields share one error line, named after the repeat field, so it shows one
      // failure at a time.
      const std::string error = "txt_v_dialog_change_password_repeat_password_error" + id;
      EXPECT_EQ(Shown(error), step.shown != nullptr) << step.field;
      if (step.shown) {
        EXPECT_EQ(TextObj(error).GetText(),
                  String(std::string("str_field_error_") + step.shown + "_password"));
      }
      Key("key_return");
    }
    Tap("obj_v_dialog_change_password_button_ok" + id);
    if (c.okPasses) {
      ASSERT_EQ(accepted.size(), 1u);
      // The repeat is only compared, not passed on. The outer parentheses keep the commas in the
      // braces from being taken as separators of the macro's arguments.
      EXPECT_EQ(accepted[0], (std::vector<Value>{Value("oldpass"), Value("secret1")}));
    } else {
      EXPECT_TRUE(accepted.empty());
    }
    Tap("obj_v_dialog_change_password_button_cancel" + id);
  }
  // The rows do not clear the trace, so this one pass covers the typing and the OK taps of all
  // four dialogs.
  for (const auto& line : trace.Lines()) {
    EXPECT_EQ(line.find("secret1"), std::string::npos) << line;
    EXPECT_EQ(line.find("oldpass"), std::string::npos) << line;
  }
}

TEST_F(FormsTest, ForgotLinkOpensTheResetFormOverThePasswordForm) {
  auto params = Open("change_password");
  const std::string id = Id(params);
  Tap("txt_v_dialog_change_password_old_password_forgot" + id);
  const auto logged = p.bridge.Args("LogAnalytics");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["key"], "ClickButton");
  EXPECT_EQ(logged[0]["fields"].dump(), (Value{{"button_source", "Forgot"},
                                               {"tab_name", "empty"},
                                               {"game_id", "empty"},
                                               {"info_type", "empty"},
                                               {"popup_name", "myaccount"}})
                                            .dump())
      << "the fields in their order";
  EXPECT_EQ(logged[0]["flag"], true);
  ASSERT_TRUE(Interface().IsDialogTypeOpened("forgot_password"));
  auto stack = Global<hub::v_dialog>("v_dialog")->GetDialogStack();
  EXPECT_EQ(stack, (std::vector<std::string>{"change_password", "forgot_password"}));

  struct Answer {
    const char* what;
    Value payload;
    bool closes;
    std::string error;  // "" for none
  };
  const Answer answers[] = {
      {"refused with a message",
       {{"status", false}, {"message", "Unknown address"}},
       false,
       "Unknown address"},
      {"refused without a message", {{"status", false}}, false, ""},
      {"accepted", {{"status", true}}, true, ""},
  };
  // The link opens this form, not the test, so there are no params to take the id from. It is the
  // second dialog open, above the password form.
  const std::string forgotId = "_2";
  // Other listeners may exist, so the count is taken before OK and compared as a difference: OK
  // must add one, and the answer must take it away.
  const size_t listeners = p.te.bus.SubscriberCount(hub::m_interface::Event_User_PasswordReset);
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.what);
    Tap("obj_v_dialog_forgot_password_field" + forgotId);
    // A refused answer leaves the form open with its text, so the address is typed only in the
    // first round.
    if (TextObj("ted_v_dialog_forgot_password_field" + forgotId).GetText().empty()) {
      Type("me@mail.org");
    }
    Key("key_return");
    Tap("obj_v_dialog_forgot_password_button_ok" + forgotId);
    EXPECT_EQ(p.te.bus.SubscriberCount(hub::m_interface::Event_User_PasswordReset), listeners + 1);
    p.te.bus.Send(hub::m_interface::Event_User_PasswordReset, a.payload);
    p.te.Advance(0.1);
    EXPECT_EQ(p.te.bus.SubscriberCount(hub::m_interface::Event_User_PasswordReset), listeners)
        << "the first answer ends the subscription";
    EXPECT_EQ(Interface().IsDialogTypeOpened("forgot_password"), !a.closes);
    if (!a.error.empty()) {
      EXPECT_EQ(TextObj("txt_v_dialog_forgot_password_field_error" + forgotId).GetText(), a.error);
    }
    EXPECT_TRUE(Interface().IsDialogTypeOpened("change_password")) << "stays beneath";
  }
  // An answer that comes after its form was closed only ends the waiting: it neither closes
  // the password form beneath nor writes an error anywhere.
  Tap("txt_v_dialog_change_password_old_password_forgot" + id);
  // The earlier reset form has closed, so the new one takes the same id again.
  Tap("obj_v_dialog_forgot_password_field" + forgotId);
  Type("me@mail.org");
  Key("key_return");
  Tap("obj_v_dialog_forgot_password_button_ok" + forgotId);
  // Closing comes after OK, so the subscription is already waiting and outlives its form.
  Interface().HideDialog(std::string("forgot_password"));
  // Cleared so that the check below sees only lines written from the late answer on.
  trace.Clear();
  p.te.bus.Send(hub::m_interface::Event_User_PasswordReset, Value{{"status", true}});
  p.te.Advance(0.1);
  EXPECT_TRUE(Interface().IsDialogTypeOpened("change_password"));
  EXPECT_FALSE(trace.Contains("don't opened"));
  EXPECT_EQ(p.te.bus.SubscriberCount(hub::m_interface::Event_User_PasswordReset), listeners);
}

// ---- Date picker ---------------------------------------------------------------------------

class DatePickerTest : public FormsTest {
 protected:
  hub::DialogParamsPtr OpenOn(Value date) {
    auto params = std::make_shared<hub::dialogParams>();
    params->currentDate = std::move(date);
    params->acceptCallback = [this](const std::vector<Value>& args) { accepted.push_back(args); };
    return OpenWith("change_birthday", params);
  }
  // Drags the drum by `rows` rows (positive: to later rows) and lets it snap.
  void DragDrum(const hub::DialogParamsPtr& params, const std::string& drum, double rows) {
    // Rows are 94 apart in the layout's units, while the input takes screen points, so the
    // distance is scaled.
    const double s = Toolkit().GetScaleFactor();
    const std::string area = hub::change_birthday_dialog::PressArea(drum) + Id(params);
    p.te.input.Press(p.te.TapPoint(area).x, p.te.TapPoint(area).y);
    EXPECT_TRUE(p.te.input.DragGesturesSuspended());
    const platform::Point from = p.te.TapPoint(area);
    // The pointer moves in eighths of the way. Moving up, to a smaller y, brings later rows.
    for (int i = 1; i <= 8; ++i) p.te.input.Move(from.x, from.y - rows * 94 * s * i / 8);
    p.te.input.Release(from.x, from.y - rows * 94 * s);
    EXPECT_FALSE(p.te.input.DragGesturesSuspended());
    p.te.Advance(1.0);
  }
  // The value is 0 with row 1 chosen and 94 less for each later row: day 10 gives -9 * 94 = -846.
  double ContainerY(const hub::DialogParamsPtr& params, const std::string& drum) {
    return p.te.scene.Find(hub::change_birthday_dialog::Container(drum) + Id(params))->Y();
  }
  size_t RowCount(const hub::DialogParamsPtr& params, const std::string& drum) {
    size_t n = 0;
    for (auto* child :
         p.te.scene.Find(hub::change_birthday_dialog::Container(drum) + Id(params))->Children()) {
      if (child->IsVisible()) ++n;
    }
    return n;
  }
};

TEST_F(DatePickerTest, DrumsDragAndSnapToADayMonthAndYear) {
  auto params = OpenOn(Value{{"year", 2000}, {"month", 3}, {"day", 10}});
  EXPECT_DOUBLE_EQ(ContainerY(params, "day"), -9 * 94);
  // From 10, 3.3 rows on is 13.3, which snaps to 13; the date in params changes without OK.
  DragDrum(params, "day", 3.3);
  EXPECT_EQ(params->currentDate["day"], 13);
  EXPECT_DOUBLE_EQ(ContainerY(params, "day"), -12 * 94);
  // From 3, 1.6 rows back is 1.4, which snaps to 1.
  DragDrum(params, "month", -1.6);
  EXPECT_EQ(params->currentDate["month"], 1);
  DragDrum(params, "year", 5);
  EXPECT_EQ(params->currentDate["year"], 2005);
  DragDrum(params, "day", -40);  // far past the first row
  EXPECT_EQ(params->currentDate["day"], 1);
  EXPECT_DOUBLE_EQ(ContainerY(params, "day"), 0);
  Tap("obj_v_dialog_change_birthday_button_ok" + Id(params));
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0][0], (Value{{"year", 2005}, {"month", 1}, {"day", 1}}));
}

TEST_F(DatePickerTest, TheDayStaysWithinTheChosenMonth) {
  struct Case {
    int year;
    int rowsToFebruary;  // from March
    int day;
  };
  // February has no 31st, so moving the month also pulls the day back, hides the surplus rows and
  // moves the day drum: in 2004 to row 29, at -28 * 94 = -2632.
  for (const Case& c : {Case{2004, -1, 29}, Case{2005, -1, 28}}) {
    SCOPED_TRACE(c.year);
    auto caller = Value{{"year", c.year}, {"month", 3}, {"day", 31}};
    auto params = OpenOn(caller);
    DragDrum(params, "month", c.rowsToFebruary);
    EXPECT_EQ(params->currentDate, (Value{{"year", c.year}, {"month", 2}, {"day", c.day}}));
    EXPECT_EQ(RowCount(params, "day"), static_cast<size_t>(c.day));
    EXPECT_DOUBLE_EQ(ContainerY(params, "day"), -(c.day - 1) * 94.0);
    Tap("obj_v_dialog_change_birthday_button_cancel" + Id(params));
  }
  // 29 February of a leap year, the year moved to one without that day.
  auto params = OpenOn(Value{{"year", 2004}, {"month", 2}, {"day", 29}});
  DragDrum(params, "year", 1);
  EXPECT_EQ(params->currentDate, (Value{{"year", 2005}, {"month", 2}, {"day", 28}}));
}

TEST_F(DatePickerTest, WithoutADateTodayIsPickedAndTheYearsEndAtTheCurrentOne) {
  auto params = OpenWith("change_birthday", std::make_shared<hub::dialogParams>());
  // No date was given, so the picker writes the device clock's day into params on opening.
  EXPECT_EQ(params->currentDate, (Value{{"year", 2026}, {"month", 3}, {"day", 15}}));
  // The years run from 1927 to 2026, which makes 100 rows; row n shows 1926 + n.
  EXPECT_EQ(RowCount(params, "year"), 100u);
  EXPECT_EQ(TextObj("txt_v_dialog_change_birthday_year_scroll_symbol_1").GetText(), "1927");
  EXPECT_EQ(TextObj("txt_v_dialog_change_birthday_year_scroll_symbol_100").GetText(), "2026");
  // Rows count from 1, the month strings from 0. These symbol names carry no dialog id.
  EXPECT_EQ(TextObj("txt_v_dialog_change_birthday_month_scroll_symbol_1").GetText(),
            String("str_month_abb_0"));
  DragDrum(params, "year", 30);  // past the last year
  EXPECT_EQ(params->currentDate["year"], 2026);
  Interface().SetDialogErrors("change_birthday", {"Too young"});
  EXPECT_EQ(TextObj("txt_v_dialog_change_birthday_error" + Id(params)).GetText(), "Too young");
}

// ---- Desktop -------------------------------------------------------------------------------

class DesktopFormsTest : public FormsTest {
 protected:
  DesktopFormsTest() : FormsTest("pc") {}
};

TEST_F(DesktopFormsTest, ThePhysicalKeyboardGetsTheSamePerKeyErrors) {
  auto params = Open("change_name");
  const std::string id = Id(params);
  const std::string error = "txt_v_dialog_change_name_field_error" + id;
  Tap("obj_v_dialog_change_name_field" + id);
  // This Type is the platform's text input, not the fixture's on-screen typing.
  p.te.Type("abc");
  EXPECT_TRUE(Shown(error));
  EXPECT_EQ(TextObj(error).GetText(), String("str_field_error_short_player_name"));
  p.te.Type("def");
  EXPECT_FALSE(Shown(error));
  p.te.Enter();
  Tap("obj_v_dialog_change_name_button_ok" + id);
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0][0], "abcdef");
  // The on-screen keyboard's event was not sent, so the errors above came from the text input
  // alone.
  EXPECT_FALSE(bus.Sent(hub::m_interface::Event_Interface_Keyboard_KeyPressed));
}

TEST_F(DesktopFormsTest, PasswordsAreMaskedOnTheDesktopToo) {
  auto params = Open("change_password");
  const std::string id = Id(params);
  Tap("obj_v_dialog_change_password_new_password" + id);
  p.te.Type("secret1");
  auto* entry =
      p.te.scene.Get<platform::TextEdit>("ted_v_dialog_change_password_new_password" + id);
  // The entry keeps the real text but draws nothing; the stars stand in its "_show" object, seven
  // for "secret1".
  EXPECT_EQ(entry->GetText(), "secret1");
  EXPECT_TRUE(entry->IsSecret());
  EXPECT_EQ(entry->DrawnText(), "");
  EXPECT_EQ(TextObj("ted_v_dialog_change_password_new_password_show" + id).GetText(), "*******");
}

}  // namespace
