// The profile changes through the dialog layer's forms and date picker, with the account model
// and scripted servers behind them: each save's answer closes or keeps its form, answers to
// profile fetches are not taken for the save's, and the under-16 rule on a chosen birthday.
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hub/account/account_fixture.h"
#include "hub/models/m_interface.h"
#include "hub/views/screens/profile_changes.h"
#include "hub/views/widgets/v_dialog.h"
#include "hub/views/widgets/v_waiting.h"
#include "platform/scene.h"
#include "platform/store.h"

namespace {

using accounttest::AccountTest;
using accounttest::kUserSaveUrl;
using accounttest::kUserUrl;
using accounttest::Profile;
using hub::m_account;
using nettest::Json;
using platform::Value;

// Drives the name, e-mail, password and birthday dialogs by tapping scene objects, then checks the
// request sent, the dialog stack and the waiting indicator. A test opens a form through `changes`,
// lets the scene settle, fills in texts or a date, taps a button and hands a scripted answer to
// the pending request. Object names end in the id of the open dialog instance, so `Id` has to be
// asked after the dialog opens and before anything in it is touched. `pageClosed` counts the calls
// of the callback given to `changes`, which shows when a flow leaves the page.
class ProfileChangesTest : public AccountTest {
 protected:
  ProfileChangesTest() : AccountTest(nettest::FactsFor("android")) {}

  void SetUp() override {
    StartOnline(Value{{"usertype", "user"},
                      {"userName", "OldName"},
                      {"email", "old@mail.org"},
                      {"birth", "2001-03-07"}});
    p.te.scene.InterfaceLayer().SetVisible(true);
    p.te.scene.InterfaceLayer().SetInput(true);
    changes = std::make_unique<hub::profile_changes>(hub->Env(), Account(), Interface(),
                                                     [this] { ++pageClosed; });
  }
  // `changes` was built from the hub's environment, account model and interface, so it goes first,
  // while they still exist.
  void TearDown() override { changes.reset(); }

  hub::m_interface& Interface() { return *Root().Interface(); }
  hub::v_dialog& Dialog() { return *Global<hub::v_dialog>("v_dialog"); }
  bool Waiting() { return Global<hub::v_waiting>("v_waiting")->IsWaitingShowed(); }
  std::vector<std::string> Stack() { return Dialog().GetDialogStack(); }
  // The id suffix of the topmost instance of `kind`.
  std::string Id(const std::string& kind) {
    // The search runs from the top of the stack down, so with two dialogs of one kind the upper
    // one is found. When none is open the failure is recorded but the test goes on with "_0".
    for (auto it = Dialog().Stack().rbegin(); it != Dialog().Stack().rend(); ++it) {
      if (it->dialogType == kind) return "_" + std::to_string(it->dialogId);
    }
    ADD_FAILURE() << kind << " is not open";
    return "_0";
  }
  // The result is dereferenced unchecked, so the name has to belong to an object in the scene,
  // instance suffix included.
  platform::Text& TextObj(const std::string& name) { return *p.te.scene.Get<platform::Text>(name); }
  void Tap(const std::string& name) {
    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // line. The quarter second afterwards lets the tap take effect, so callers can check the stack
    // straight away.
    ASSERT_TRUE(p.te.Tap(name)) << name;
    p.te.Advance(0.25);
  }
  void Settle() { p.te.Advance(0.5); }
  // The parameters of the last dialog of `kind` shown.
  hub::DialogParamsPtr LastShown(const std::string& kind) {
    // The recorded bus messages are read from the newest back, so a dialog that has since closed
    // is found too. The result is the pointer the message itself carried, not a copy of the
    // parameters, and it is null when no such dialog was shown.
    for (auto it = bus.All().rbegin(); it != bus.All().rend(); ++it) {
      if (it->name != hub::m_interface::Event_Interface_Dialog_Show) continue;
      if (it->payload.value.value("dialogType", "") != kind) continue;
      return std::any_cast<hub::DialogParamsPtr>(it->payload.ref);
    }
    return nullptr;
  }
  Value StoredAccountData() {
    return p.store.Find("zurireza/local", "name", "account").value("data", Value());
  }

  std::unique_ptr<hub::profile_changes> changes;
  int pageClosed = 0;
};

// ---- Name, e-mail, password ----------------------------------------------------------------

struct Form {
  const char* kind;
  std::function<void(hub::profile_changes&)> open;
  std::vector<std::pair<std::string, std::string>> entries;  // entry template, text
  // The whole JSON body expected in the save request, so a surplus field fails the comparison as
  // well.
  Value sent;
  const char* errorLine;
};

// The password form has three entries but sends two fields: the repeated password stays out of the
// request, while a refusal is written on that entry's error line.
std::vector<Form> Forms() {
  return {
      {"change_name",
       [](hub::profile_changes& c) { c.ShowDialogChangeName(); },
       {{"ted_v_dialog_change_name_field", "NewName1"}},
       Value{{"userName", "NewName1"}},
       "txt_v_dialog_change_name_field_error"},
      {"change_email",
       [](hub::profile_changes& c) { c.ShowDialogChangeMail(); },
       {{"ted_v_dialog_change_email_email", "new@mail.org"}},
       Value{{"email", "new@mail.org"}},
       "txt_v_dialog_change_email_email_error"},
      {"change_password",
       [](hub::profile_changes& c) { c.ShowDialogChangePassword(); },
       {{"ted_v_dialog_change_password_old_password", "oldpass1"},
        {"ted_v_dialog_change_password_new_password", "newpass1"},
        {"ted_v_dialog_change_password_repeat_password", "newpass1"}},
       Value{{"old_password", "oldpass1"}, {"new_password", "newpass1"}},
       "txt_v_dialog_change_password_repeat_password_error"},
  };
}

TEST_F(ProfileChangesTest, EachFormSavesOnceAndItsOwnAnswerClosesOrKeepsIt) {
  struct Outcome {
    const char* what;
    platform::HttpAnswer answer;
    bool closes;
    const char* error;  // the error line afterwards; null: not shown
  };
  // The order matters: both refusals leave the form open for the next round under the same id, and
  // the accepted save comes last because it closes the form.
  const Outcome outcomes[] = {
      {"refused with a message", Json(200, Value{{"status", false}, {"message", "Not this one"}}),
       false, "Not this one"},
      {"refused without a message", Json(200, Value{{"status", false}}), false, nullptr},
      {"taken", Json(200, Profile(Value{{"usertype", "user"}, {"userName", "NewName1"}})), true,
       nullptr},
  };
  for (const Form& form : Forms()) {
    SCOPED_TRACE(form.kind);
    form.open(*changes);
    Settle();
    const std::string id = Id(form.kind);
    if (std::string(form.kind) == "change_name") {
      EXPECT_EQ(TextObj("txt_v_dialog_change_name_field_info" + id).GetText(), "OldName")
          << "the current name is the hint";
    }
    for (const Outcome& o : outcomes) {
      SCOPED_TRACE(o.what);
      for (const auto& [entry, text] : form.entries) TextObj(entry + id).SetText(text);
      // Saves add up over the forms and rounds, so each tap is measured against the count just
      // before it. The second form, for example, starts at 3 and its first tap must make 4.
      const size_t saves = p.http.CountUrl(kUserSaveUrl);
      Tap("obj_v_dialog_" + std::string(form.kind) + "_button_ok" + id);
      ASSERT_EQ(p.http.CountUrl(kUserSaveUrl), saves + 1);
      EXPECT_EQ(LastTo(kUserSaveUrl)->json, form.sent);
      EXPECT_TRUE(Waiting());

      // A profile fetch answered meanwhile is not the save's answer.
      p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
      // The online message makes the account model fetch the profile while the save is still
      // pending. This answer is a successful profile too, so only the request it belongs to tells
      // it from the save's answer.
      Answer(kUserUrl, 200, Profile(Value{{"usertype", "user"}, {"userName", "OldName"}}));
      Settle();
      EXPECT_TRUE(Waiting());
      EXPECT_EQ(Stack().back(), form.kind);

      Answer(kUserSaveUrl, o.answer);
      Settle();
      EXPECT_FALSE(Waiting());
      if (o.closes) {
        EXPECT_EQ(Stack(), std::vector<std::string>{"info"});
        ASSERT_NE(LastShown("info"), nullptr);
        EXPECT_EQ(LastShown("info")->text, std::optional<std::string>("str_dialog_info_userdata"));
        EXPECT_TRUE(LastShown("info")->autohide);
        EXPECT_TRUE(p.strings.Has(hub::profile_changes::kInfoText))
            << "the string table knows the confirmation";
        // The info has to be gone before the next form opens, since the refusal rounds expect a
        // stack holding that form alone.
        Tap("obj_v_dialog_info_button_ok" + Id("info"));
        EXPECT_TRUE(Stack().empty()) << "the info closes on its ok";
      } else {
        EXPECT_EQ(Stack(), std::vector<std::string>{form.kind});
        platform::Text& error = TextObj(form.errorLine + id);
        if (o.error) {
          EXPECT_TRUE(error.IsShown());
          EXPECT_EQ(error.GetText(), o.error);
        } else {
          // The first round's "Not this one" may still be on the line, so either a hidden line or
          // that old text passes. Any other visible text, even an empty one, fails.
          EXPECT_FALSE(error.IsShown() && error.GetText() != "Not this one")
              << "a refusal without a message writes no error";
        }
      }
    }
  }
}

TEST_F(ProfileChangesTest, ASaveThatCannotGoEndsTheWaitAndKeepsTheForm) {
  // This save stays unanswered while the form is used, and that is what keeps the form's own save
  // from going out.
  ASSERT_TRUE(Account().UpdateUserData(Value{{"gender", "female"}}));  // the page's gender save
  changes->ShowDialogChangeName();
  Settle();
  const std::string id = Id("change_name");
  TextObj("ted_v_dialog_change_name_field" + id).SetText("NewName1");
  Tap("obj_v_dialog_change_name_button_ok" + id);
  EXPECT_FALSE(Waiting());
  // The single request counted is the gender save; the tap on ok added none.
  EXPECT_EQ(p.http.CountUrl(kUserSaveUrl), 1u);
  Answer(kUserSaveUrl, 200, Profile(Value{{"usertype", "user"}, {"gender", "female"}}));
  Settle();
  EXPECT_EQ(Stack(), std::vector<std::string>{"change_name"})
      << "the gender save's answer does not close the form";
}

// ---- Birthday ------------------------------------------------------------------------------

class BirthdayTest : public ProfileChangesTest {
 protected:
  Value PickerDate() { return LastShown("change_birthday")->currentDate; }
  // Writes the date into the parameters the open picker was shown with, in place of turning its
  // wheels. It needs a picker shown earlier, as `LastShown` would otherwise give null.
  void SetPicked(const Value& date) { LastShown("change_birthday")->currentDate = date; }
  // A date `years` before today, `days` later in the month.
  Value YearsAgo(int years, int days = 0) {
    // With today at 2024-05-10, `YearsAgo(16)` is 2008-05-10, someone who turns 16 today, and
    // `YearsAgo(16, 1)` is 2008-05-11, someone still 15 until tomorrow. The two sit on either side
    // of the age limit.
    Value today = Toolkit().GetCurrentDate();
    return Value{{"year", today["year"].get<int>() - years},
                 {"month", today["month"]},
                 {"day", today["day"].get<int>() + days}};
  }
};

TEST_F(BirthdayTest, ThePickerStartsOnTheProfilesBirthUnlessItIsThePlaceholder) {
  changes->ShowDialogChangeBirthday();
  Settle();
  // The stored text "2001-03-07" arrives as plain numbers, without its leading zeros.
  EXPECT_EQ(PickerDate(), (Value{{"year", 2001}, {"month", 3}, {"day", 7}}));
  Tap("obj_v_dialog_change_birthday_button_cancel" + Id("change_birthday"));
  EXPECT_TRUE(Stack().empty()) << "a player of 16 or more: cancel only closes";

  (*Account().GetAccountData())["birth"] = "1990-06-15";
  (*Account().GetAccountData())["attributes"] = Value{{"tmp_date", true}};
  // The model now holds a birth of 1990 marked by `tmp_date`. Opening on today's date shows that
  // the mark overrides a birth that could be read perfectly well.
  changes->ShowDialogChangeBirthday();
  Settle();
  EXPECT_EQ(PickerDate(), Toolkit().GetCurrentDate());
}

TEST_F(BirthdayTest, SixteenOrMoreIsSavedZeroPaddedAndDropsTheDeviceBirth) {
  // Puts a birth into the account data stored on the device, so the test can see when it is
  // removed.
  Account().SetUserSixteenLocal(Value{{"year", 2015}, {"month", 1}, {"day", 2}});
  changes->ShowDialogChangeBirthday();
  Settle();
  const Value sixteen = YearsAgo(16);
  SetPicked(sixteen);
  Tap("obj_v_dialog_change_birthday_button_ok" + Id("change_birthday"));
  ASSERT_EQ(p.http.CountUrl(kUserSaveUrl), 1u);
  EXPECT_EQ(LastTo(kUserSaveUrl)->json, (Value{{"birth", m_account::FormatBirth(sixteen)}}));
  // The expected body is built with `FormatBirth` too, so the length checks the padding
  // independently: "2008-05-03" has 10 characters, "2008-5-3" only 8.
  EXPECT_EQ(LastTo(kUserSaveUrl)->json["birth"].get<std::string>().size(), 10u);
  EXPECT_TRUE(Waiting());

  Answer(kUserSaveUrl, 200, Value{{"status", false}, {"message", "Bad date"}});
  Settle();
  EXPECT_EQ(TextObj("txt_v_dialog_change_birthday_error" + Id("change_birthday")).GetText(),
            "Bad date");
  EXPECT_TRUE(StoredAccountData().contains("birth")) << "kept until the server takes one";

  // The picker stayed open after the refusal and still holds the chosen date, so a second tap is
  // enough to send it again.
  Tap("obj_v_dialog_change_birthday_button_ok" + Id("change_birthday"));
  Answer(kUserSaveUrl, 200,
         Profile(Value{{"usertype", "user"}, {"birth", m_account::FormatBirth(sixteen)}}));
  Settle();
  EXPECT_FALSE(StoredAccountData().contains("birth"));
  EXPECT_EQ(Stack(), std::vector<std::string>{"info"});
  // An ordinary birthday save leaves the page open, unlike the under-16 confirmation.
  EXPECT_EQ(pageClosed, 0);
}

TEST_F(BirthdayTest, AnUnder16DateAsksFirstAndItsConfirmationKeepsItAndLeaves) {
  changes->ShowDialogChangeBirthday();
  Settle();
  // One day short of 16, the closest date that still has to bring up the question.
  const Value young = YearsAgo(16, 1);
  SetPicked(young);
  Tap("obj_v_dialog_change_birthday_button_ok" + Id("change_birthday"));
  // The stack lists the lowest dialog first: the confirmation lies over the picker, which stays
  // open beneath it.
  EXPECT_EQ(Stack(), (std::vector<std::string>{"change_birthday", "sixteen_confirm"}));
  EXPECT_EQ(p.http.CountUrl(kUserSaveUrl), 0u);

  Tap("obj_v_dialog_sixteen_confirm_button_cancel" + Id("sixteen_confirm"));
  EXPECT_EQ(Stack(), std::vector<std::string>{"change_birthday"})
      << "cancel leaves the picker on the chosen date";
  EXPECT_EQ(PickerDate(), young);

  Tap("obj_v_dialog_change_birthday_button_ok" + Id("change_birthday"));
  Tap("obj_v_dialog_sixteen_confirm_button_ok" + Id("sixteen_confirm"));
  EXPECT_TRUE(Stack().empty());
  EXPECT_EQ(pageClosed, 1);
  EXPECT_FALSE(Waiting()) << "this save has no waiting indicator";
  ASSERT_EQ(p.http.CountUrl(kUserSaveUrl), 1u);
  EXPECT_EQ(LastTo(kUserSaveUrl)->json, (Value{{"birth", m_account::FormatBirth(young)}}));
  // The save has not been answered yet, so the date is kept on the device without waiting for the
  // server.
  EXPECT_EQ(StoredAccountData().value("birth", ""), m_account::FormatBirth(young));
  EXPECT_TRUE(Account().IsUserLessSixteenAge());

  // The next opening of the page starts with the opening confirmation; cancel leads to the
  // picker, whose cancel brings the confirmation back; its accept leaves the page.
  changes->ShowDialogSixteenOnOpen();
  Settle();
  // Here no picker lies underneath, so cancel has to open one, whereas in the earlier flow it
  // merely uncovered the picker already there.
  Tap("obj_v_dialog_sixteen_confirm_button_cancel" + Id("sixteen_confirm"));
  EXPECT_EQ(Stack(), std::vector<std::string>{"change_birthday"});
  // The same button only closed the picker for the older player; for a player under 16 it leads
  // back to the question, so cancelling never gets past it.
  Tap("obj_v_dialog_change_birthday_button_cancel" + Id("change_birthday"));
  EXPECT_EQ(Stack(), std::vector<std::string>{"sixteen_confirm"});
  Tap("obj_v_dialog_sixteen_confirm_button_ok" + Id("sixteen_confirm"));
  EXPECT_TRUE(Stack().empty());
  // One call for each accepted confirmation; the cancels in between added none.
  EXPECT_EQ(pageClosed, 2);
}

}  // namespace
