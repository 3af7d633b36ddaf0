// The interface model: the Android back routing in its fixed order, the reconnect, clear-data
// and game-card flows, the messages it sends for the widgets, and the support mail.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hub/models/m_gameslist.h"
#include "interface_fixture.h"
#include "platform/registry.h"
#include "platform/scene.h"

namespace {

using itest::InterfaceTest;
using platform::Value;
using Entries = std::vector<std::pair<std::string, int>>;

// Stand-ins for the keyboard and the terms overlay, whose states the back routing reads.
class FakeKeyboard : public platform::Module, public hub::keyboard_widget {
 public:
  // Only the object's name is kept; the text and both callbacks are dropped, so no test can rely
  // on a callback from this keyboard.
  void Show(const std::string& obj, const std::optional<std::string>&, std::function<void()>,
            std::function<void()>) override {
    shown.push_back(obj);
  }
  // Hiding is counted but does not change showed, so a test sets that flag itself before each key
  // press.
  void Hide(const Value&, bool) override { ++hides; }
  bool IsKeyboardShowed() const override { return showed; }
  // A fixed, recognisable number that KeyboardCallsReachTheKeyboard expects back from the
  // interface unchanged.
  double GetKeyboardHeight() const override { return 321; }
  bool showed = false;
  int hides = 0;
  std::vector<std::string> shown;
};

// Holds a state to read and nothing else. That the terms were told to hide shows up as a message
// on the bus.
class FakeTerms : public platform::Module, public hub::terms_overlay {
 public:
  bool IsTermsShowed() const override { return showed; }
  bool showed = false;
};

class BackRoutingTest : public InterfaceTest {
 protected:
  // The fakes are registered after the base set-up, which loads the widgets, so that they are the
  // ones found under these names when the key arrives.
  void SetUp() override {
    InterfaceTest::SetUp();
    p.registry.SetGlobal("v_keyboard", keyboard_);
    p.registry.SetGlobal("v_terms", terms_);
  }
  std::shared_ptr<FakeKeyboard> keyboard_ = std::make_shared<FakeKeyboard>();
  std::shared_ptr<FakeTerms> terms_ = std::make_shared<FakeTerms>();
};

// While a game runs the widgets over it (the in-game forms' keyboard, the age dialog, the
// save wait) take the key as in the hub, but the hub's screen hidden under the game never does.
TEST_F(BackRoutingTest, TheFirstWidgetThatTakesTheKeyTakesItAlone) {
  // The flags say what is on screen when the key is pressed, and taken names the single receiver
  // expected.
  struct Case {
    const char* what;
    bool game, waiting, keyboard, club, dialog, terms;
    // What happens: "nothing", "keyboard", "dialog", "terms", "screen" or "game" (no one in
    // the hub takes it).
    const char* taken;
  };
  // Read downwards, the rows fix the order: waiting, keyboard, dialog, terms, then the screen. The
  // club is the exception for the keyboard: with keyboard, club and dialog all set, the key passes
  // the keyboard and closes the dialog. With a game running and nothing over it, not even the
  // screen gets the key.
  const Case cases[] = {
      {"waiting over everything", false, true, true, false, true, true, "nothing"},
      {"keyboard over a dialog", false, false, true, false, true, true, "keyboard"},
      {"keyboard in the club passes", false, false, true, true, true, false, "dialog"},
      {"dialog over the terms", false, false, false, false, true, true, "dialog"},
      {"terms alone", false, false, false, false, false, true, "terms"},
      {"club keyboard, nothing else", false, false, true, true, false, false, "screen"},
      {"nothing shown", false, false, false, false, false, false, "screen"},
      {"game: waiting for its save", true, true, false, false, false, false, "nothing"},
      {"game: a form's keyboard", true, false, true, false, false, false, "keyboard"},
      {"game: the age dialog", true, false, false, false, true, false, "dialog"},
      {"game: nothing over it", true, false, false, false, false, false, "game"},
      {"game: launched from the club", true, false, false, true, false, false, "game"},
  };
  // Stored as ready and installed, so that PlayGame can start it in the rows with a game.
  StoreGame(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The screen is chosen before the game starts, because the last row needs a game launched
    // while the club is the current screen.
    Interface().SceneSwitch(c.club ? "v_club" : "v_gameslist");
    Interface().HideWaiting();  // the club's own wait for its room is not what this is about
    if (c.game) {
      ASSERT_TRUE(Root().GamesList()->PlayGame(5));
    }
    // Set only by the dialog's cancel callback. The back key closes a dialog without calling it,
    // so this has to stay false in every row.
    bool cancelled = false;
    if (c.dialog) {
      auto params = std::make_shared<hub::dialogParams>();
      params->cancelCallback = [&cancelled] { cancelled = true; };
      Show("choice", params);
    }
    if (c.waiting) Interface().ShowWaiting("str_v_waiting_default");
    keyboard_->showed = c.keyboard;
    keyboard_->hides = 0;
    terms_->showed = c.terms;
    // Building the row's state sends messages and writes traces of its own; both are cleared so
    // that the checks see only what the key caused.
    bus.Clear();
    trace.Clear();

    Back();
    const std::string taken = c.taken;
    // Each check below covers one receiver and also demands silence from it when another takes the
    // key. That is what proves the key is taken once.
    EXPECT_EQ(keyboard_->hides, taken == "keyboard" ? 1 : 0);
    // The dialog stays open when it was shown and something else took the key, as in the row with
    // the keyboard over it.
    EXPECT_EQ(Dialog().IsDialogShowed(), c.dialog && taken != "dialog");
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(bus.Count(hub::m_interface::Event_Interface_SceneTerms_Hide),
              taken == "terms" ? 1u : 0u);
    EXPECT_EQ(bus.Count(hub::m_interface::Event_Interface_SystemBack_Pressed),
              taken == "screen" ? 1u : 0u);
    // Waiting and a running game send no message of their own here, so their trace lines are what
    // tells these two outcomes apart.
    EXPECT_EQ(trace.Contains("Waiting is on screen: return"), taken == "nothing");
    EXPECT_EQ(trace.Contains("a game is running"), taken == "game");

    // The rows share one hub, so the waiting, the dialogs and the game are all undone before the
    // next one.
    Interface().HideWaiting();
    while (Dialog().IsDialogShowed()) Interface().HideDialog();
    if (c.game) {
      p.host.ReturnToHub();
      // The return is given a moment of time to finish, and the check stops the test if the game
      // would leak into the next row.
      p.te.Advance(0.1);
      ASSERT_FALSE(Interface().IsGameRunning());
    }
  }
}

// Start, unlike the base set-up's StartAndLoad, leaves the widgets unloaded. The key must then go
// to the screen, and asking for an open dialog must answer false without a layer to ask.
TEST_F(InterfaceTest, BackKeyBeforeTheWidgetsExistReachesTheScreen) {
  // A fresh hub whose widgets are not loaded yet (the first 0.2 s).
  hub.reset();
  bus.Clear();
  Start();
  Back();
  EXPECT_EQ(bus.Count(hub::m_interface::Event_Interface_SystemBack_Pressed), 1u);
  EXPECT_FALSE(Interface().IsDialogTypeOpened("info"));
}

class BackOffAndroidTest : public InterfaceTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // The platform has to be known when the base is constructed, so the parameter is passed on here
  // and not in SetUp.
  BackOffAndroidTest() : InterfaceTest(itest::Facts(GetParam())) {}
};

// An open dialog would take the key on Android. On these platforms it neither closes the dialog
// nor passes the key to the screen.
TEST_P(BackOffAndroidTest, TheHostsBackKeyChangesNothing) {
  Show("info");
  bus.Clear();
  Back();
  EXPECT_TRUE(Dialog().IsDialogShowed());
  EXPECT_FALSE(bus.Sent(hub::m_interface::Event_Interface_SystemBack_Pressed));
}

INSTANTIATE_TEST_SUITE_P(Platforms, BackOffAndroidTest, ::testing::Values("ios", "pc"));

// ---- Reconnect -------------------------------------------------------------------------------

class ReconnectTest : public InterfaceTest {
 protected:
  // The tests below go offline from an online state, so they stop here if the scripted login did
  // not bring the client online.
  void SetUp() override {
    InterfaceTest::SetUp();
    ASSERT_EQ(Net().OnlineState(), true);
  }
  // Counts the requests to the bare API address. Requests to a path below it, such as the save
  // request, have a longer url and do not match.
  size_t Pings() const {
    size_t n = 0;
    for (const auto& r : p.http.Requests()) n += r.request.url == itest::kApi ? 1 : 0;
    return n;
  }
};

// Three messages find one dialog, with id 1 throughout, since the kind never opens a second
// instance.
TEST_F(ReconnectTest, EveryOfflineMessageLeavesOneConnectionDialog) {
  Net().GoOffline();
  Net().GoOffline();
  Net().GoOffline();
  EXPECT_EQ(Stack(), (Entries{{"connection", 1}}));
}

TEST_F(ReconnectTest, RefreshClosesShowsTheWaitingTextAndReconnectsTwoSecondsLater) {
  Net().GoOffline();
  Tap("obj_v_dialog_connection_button_refresh_1");
  EXPECT_FALSE(Interface().IsDialogTypeOpened("connection"));
  EXPECT_TRUE(Waiting().IsWaitingShowed());
  EXPECT_EQ(TextOf("txt_v_waiting_text"), "Connecting...");
  EXPECT_NE(p.te.scene.Find(hub::m_interface::kReconnectTimer), nullptr);
  // Requests made before the tap are already in the list, so the ping is measured against this
  // count.
  const size_t before = Pings();
  p.te.Advance(1.9);
  EXPECT_EQ(Pings(), before);
  // The clock stands at 1.9 seconds without a ping; this step takes it to 2.1, past the two-second
  // timer.
  p.te.Advance(0.2);
  EXPECT_EQ(Pings(), before + 1);
}

TEST_F(ReconnectTest, RefreshWithoutInternetBringsTheDialogBackOverTheWaitingIndicator) {
  Net().GoOffline();
  // With connectivity gone before the tap, the attempt two seconds later fails and the dialog
  // opens again, while the waiting indicator from the refresh stays up.
  p.bridge.SetConnectivity(0);
  Tap("obj_v_dialog_connection_button_refresh_1");
  p.te.Advance(2.1);
  EXPECT_EQ(Stack(), (Entries{{"connection", 1}}));
  EXPECT_TRUE(Waiting().IsWaitingShowed());
  // A further refresh counts one more show and keeps the text.
  Tap("obj_v_dialog_connection_button_refresh_1");
  // Each of the two refreshes added one show and nothing took one away, so it would take two hides
  // to clear the indicator.
  EXPECT_EQ(Waiting().Counter(), 2);
  EXPECT_EQ(TextOf("txt_v_waiting_text"), "Connecting...");
}

// The exit button is the same in all rows; what differs is the state of the connection. When it
// quits, the dialog stays open, and when it does not, the dialog just closes.
TEST_F(ReconnectTest, ExitQuitsOnlyWhenOfflineOrAfterAServerError) {
  struct Case {
    const char* what;
    bool offline;
    bool serverError;
    bool quits;
  };
  const Case cases[] = {
      {"online, no error: only closes", false, false, false},
      {"offline", true, false, true},
      {"server error while online", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bridge keeps counting over the rows, so each row compares with the number it started
    // from.
    const size_t quits = p.bridge.Count("Quit");
    if (c.serverError) Net().ServerError(Value("sign-in refused"));
    if (c.offline) {
      Net().GoOffline();
      // The probe must not find the connection back on its own.
      p.bridge.SetConnectivity(0);
    } else {
      // No offline message opens the dialog in these rows, so it is asked for directly.
      Interface().ShowDialogReconnect();
    }
    Tap("obj_v_dialog_connection_button_exit_1");
    EXPECT_EQ(p.bridge.Count("Quit"), quits + (c.quits ? 1 : 0));
    EXPECT_EQ(Interface().IsDialogTypeOpened("connection"), c.quits);
    while (Dialog().IsDialogShowed()) Interface().HideDialog();
    // Connectivity is given back because the offline row turned it off and the row after it needs
    // it.
    p.bridge.SetConnectivity(1);
  }
}

// ---- Clear data and game card ----------------------------------------------------------------

TEST_F(InterfaceTest, ClearDataAsksTwiceAndCleansOnceAfterBothClose) {
  int cleaned = 0;
  bool closedWhenCleaned = false;
  // The callback looks at the stack at the very moment it runs, so the flag proves that both
  // questions were closed before the cleaning, not merely by the end of the tap.
  Interface().ShowDialogClearData([&] {
    ++cleaned;
    closedWhenCleaned = !Dialog().IsDialogShowed();
  });
  EXPECT_EQ(TextOf("txt_v_dialog_choice_title_1"), "Clear data");
  // OK on the first question does not close it: the warning opens above it with id 2.
  Tap("obj_v_dialog_choice_button_ok_1");
  EXPECT_EQ(Stack(), (Entries{{"choice", 1}, {"choice", 2}}));
  EXPECT_EQ(TextOf("txt_v_dialog_choice_title_2"), "Warning");

  // Cancel on the second leaves the first.
  Tap("obj_v_dialog_choice_button_cancel_2");
  EXPECT_EQ(Stack(), (Entries{{"choice", 1}}));
  EXPECT_EQ(cleaned, 0);

  // The first question works again after the cancel, and the new warning gets id 2 once more
  // because that id was freed.
  Tap("obj_v_dialog_choice_button_ok_1");
  Tap("obj_v_dialog_choice_button_ok_2");
  EXPECT_EQ(cleaned, 1);
  EXPECT_TRUE(closedWhenCleaned);
  EXPECT_TRUE(Stack().empty());
}

// Info holds id 1, so the two questions are 2 and 3. With 2 closed from outside, a flow that
// simply closed the two topmost dialogs would take the info as well.
TEST_F(InterfaceTest, ClearDataClosesOnlyItsOwnQuestions) {
  Show("info");
  int cleaned = 0;
  Interface().ShowDialogClearData([&cleaned] { ++cleaned; });
  Tap("obj_v_dialog_choice_button_ok_2");
  // The first question went another way; the info beneath is not the flow's to close.
  Dialog().CloseInstance(2);
  Tap("obj_v_dialog_choice_button_ok_3");
  EXPECT_EQ(cleaned, 1);
  EXPECT_EQ(Stack(), (Entries{{"info", 1}}));
}

// Delete on the card only opens the confirmation. Cancelling returns to the card with nothing
// deleted; confirming calls the callback once and closes both dialogs.
TEST_F(InterfaceTest, GameCardDeletesOnceThroughItsConfirmation) {
  int deleted = 0;
  const Value game{{"ID", 3}, {"name", "Garden Tales 3"}, {"app_size", 1048576}};
  Interface().ShowDialogGameInfo(game, [&deleted] { ++deleted; });
  Tap("obj_v_dialog_game_info_button_delete_1");
  EXPECT_EQ(Stack(), (Entries{{"game_info", 1}, {"game_delete", 2}}));
  Tap("obj_v_dialog_game_delete_button_cancel_2");
  EXPECT_EQ(Stack(), (Entries{{"game_info", 1}}));
  EXPECT_EQ(deleted, 0);

  Tap("obj_v_dialog_game_info_button_delete_1");
  Tap("obj_v_dialog_game_delete_button_ok_2");
  EXPECT_EQ(deleted, 1);
  EXPECT_TRUE(Stack().empty());
  EXPECT_FALSE(OnScreen("obj_v_dialog_game_delete_2"));
}

TEST_F(InterfaceTest, GameCardCloseCallsNothing) {
  int deleted = 0;
  // The record has no name and no size, and the card still has to open with a working close
  // button.
  Interface().ShowDialogGameInfo(Value{{"ID", 3}}, [&deleted] { ++deleted; });
  Tap("obj_v_dialog_game_info_button_close_1");
  EXPECT_TRUE(Stack().empty());
  EXPECT_EQ(deleted, 0);
}

// ---- Messages and pass-throughs ----------------------------------------------------------------

TEST_F(InterfaceTest, ShowDialogWritesTheKindIntoTheVeryRecordItSends) {
  auto params = std::make_shared<hub::dialogParams>();
  // A different kind is filled in beforehand to show that ShowDialog overwrites it.
  params->dialogType = "choice";
  std::shared_ptr<hub::dialogParams> received;
  p.te.bus.Subscribe(hub::m_interface::Event_Interface_Dialog_Show, this,
                     [&received](const std::string&, const platform::Payload& payload) {
                       received = payload.Ref<hub::dialogParams>();
                     });
  Interface().ShowDialog("info", params);
  // This compares pointers: the subscriber gets the caller's own record, not a copy. That is why a
  // caller can read the dialog id from it afterwards.
  EXPECT_EQ(received, params);
  EXPECT_EQ(params->dialogType, "info");
  // Without a record from the caller one is still sent, with the kind in it. Its id is 2 because
  // the first info is still open.
  Interface().ShowDialog("info");
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(received->dialogType, "info");
  EXPECT_EQ(received->dialogId, 2);
  // The handler writes to a local variable by reference, so it has to be gone before the test
  // returns.
  p.te.bus.UnsubscribeAll(this);
}

TEST_F(InterfaceTest, WidgetMessagesCarryTheirRecords) {
  bus.Clear();
  Interface().SetDialogErrors("change_name", {"Taken"});
  Interface().SetFooterActive(Value{{"active", false}});
  Interface().SetFooterInput(Value{{"active", true}});
  Interface().TermsOfUseShow(Value{{"button", "privacy"}});
  Interface().HideDialog("info");
  // Taking the first payload with at(0) fails the test when no message was sent, instead of
  // reading past the end.
  EXPECT_EQ(bus.Payloads(hub::m_interface::Event_Interface_Dialog_SetErrors).at(0),
            (Value{{"errorsList", {"Taken"}}, {"dialogType", "change_name"}}));
  EXPECT_EQ(bus.Payloads(hub::m_interface::Event_Interface_SetFooter_Active).at(0),
            (Value{{"active", false}}));
  EXPECT_EQ(bus.Payloads(hub::m_interface::Event_Interface_SetFooter_Input).at(0),
            (Value{{"active", true}}));
  EXPECT_EQ(bus.Payloads(hub::m_interface::Event_Interface_SceneTerms_Show).at(0),
            (Value{{"button", "privacy"}}));
  // The kind to hide travels as a plain string, not as an object with a key like the other
  // messages.
  EXPECT_EQ(bus.Payloads(hub::m_interface::Event_Interface_Dialog_Hide).at(0), Value("info"));
}

TEST_F(InterfaceTest, LockAllTakesAndGivesBackInputOfScreensAndWidgets) {
  platform::Object* container = p.te.scene.Find("obj_level_hub");
  ASSERT_NE(container, nullptr);
  // Input is off before the lock, yet unlocking turns it on. LockAll sets the state outright and
  // does not remember what it was.
  container->SetInput(false);
  Interface().LockAll(true);
  EXPECT_FALSE(container->TakesInput());
  EXPECT_FALSE(p.te.scene.InterfaceLayer().TakesInput());
  Interface().LockAll(false);
  EXPECT_TRUE(container->TakesInput());
  EXPECT_TRUE(p.te.scene.InterfaceLayer().TakesInput());
}

TEST_F(InterfaceTest, LegalTextsAreKeptForTermsAndPrivacyOnly) {
  EXPECT_EQ(Interface().GetLongText("terms"), p.bridge.LegalText("terms", "en"));
  EXPECT_EQ(Interface().GetLongText("privacy"), p.bridge.LegalText("privacy", "en"));
  // An unknown name gives no value at all, which differs from an empty text.
  EXPECT_EQ(Interface().GetLongText("policy"), std::nullopt);
}

class BarsTest : public InterfaceTest {
 protected:
  // The facts must be complete before the base is constructed, so a lambda called on the spot
  // fills in the inset.
  BarsTest()
      : InterfaceTest([] {
          platform::PlatformFacts facts = itest::Facts("ios");
          facts.bottomInset = 34;
          return facts;
        }()) {}
};

// The inset of 34 is added to the footer before scaling, giving 256 times the factor; the header's
// 170 is scaled without it.
TEST_F(BarsTest, BarHeightsAreScaledAndTheFooterHoldsTheInset) {
  const double s = Toolkit().GetScaleFactor();
  EXPECT_DOUBLE_EQ(Interface().GetHeaderHeight(), 170 * s);
  EXPECT_DOUBLE_EQ(Interface().GetFooterHeight(), (222 + 34) * s);
}

TEST_F(BackRoutingTest, KeyboardCallsReachTheKeyboard) {
  Interface().KeyboardShow("ted_some_field", std::nullopt, [] {});
  Interface().KeyboardHide();
  EXPECT_EQ(keyboard_->shown, std::vector<std::string>{"ted_some_field"});
  EXPECT_EQ(keyboard_->hides, 1);
  EXPECT_DOUBLE_EQ(Interface().GetKeyboardHeigth(), 321);
}

// ---- Support mail ----------------------------------------------------------------------------

class SupportMailTest : public InterfaceTest {};

// The notice comes from the failed opening itself, before any result message. A DONE sent
// afterwards must be ignored, since no window was open, and leaves the one dialog alone.
TEST_F(SupportMailTest, AWindowThatDoesNotOpenShowsTheNoMailNoticeAtOnce) {
  p.bridge.SetMailWindowOpens(false);
  Interface().OpenSupportMailWindow("settings");
  EXPECT_EQ(Stack(), (Entries{{"info", 1}}));
  EXPECT_EQ(TextOf("txt_v_dialog_info_body_1"),
            "No mail app is set up on this device. Please write to us from your mail.");
  p.te.bus.Send(hub::m_interface::Event_MailWindow_Closed, Value{{"result", "DONE"}});
  EXPECT_EQ(Stack().size(), 1u);
}

// Every row opens a window, sends its result and then a second DONE. In the CANCELLED row that
// second message would open a thank-you notice if it counted, so the empty stack proves that it
// does not.
TEST_F(SupportMailTest, TheWindowsResultPicksTheNotice) {
  struct Case {
    const char* result;
    const char* body;  // nullptr: no dialog
  };
  const Case cases[] = {
      {"DONE", "Thank you! Your message has been sent."},
      {"ERROR", "The message could not be sent. Please try again later."},
      {"CANCELLED", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    Interface().OpenSupportMailWindow("settings");
    EXPECT_TRUE(Stack().empty());
    // The bridge keeps the arguments of every call, and the last entry belongs to the window
    // opened in this row.
    const Value mail = p.bridge.Args("OpenMailWindow").back();
    EXPECT_NE(mail.value("subject", "").find("7"), std::string::npos);  // the user id
    p.te.bus.Send(hub::m_interface::Event_MailWindow_Closed, Value{{"result", c.result}});
    // Only the first result after an opened window counts.
    p.te.bus.Send(hub::m_interface::Event_MailWindow_Closed, Value{{"result", "DONE"}});
    if (c.body) {
      EXPECT_EQ(Stack(), (Entries{{"info", 1}}));
      EXPECT_EQ(TextOf("txt_v_dialog_info_body_1"), c.body);
    } else {
      EXPECT_TRUE(Stack().empty());
    }
    while (Dialog().IsDialogShowed()) Interface().HideDialog();
  }
}

}  // namespace
