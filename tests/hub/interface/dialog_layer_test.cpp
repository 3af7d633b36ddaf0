// The dialog layer's mechanics: instance ids and the stack, closing by kind, reuse of an
// instance's objects, the single-instance kind, unknown kinds, error texts and the text edit of
// a form field.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hub/modules.h"
#include "hub/views/dialogs/dialog_kind.h"
#include "interface_fixture.h"
#include "platform/scene.h"

namespace {

using itest::InterfaceTest;
using platform::Value;
using Entries = std::vector<std::pair<std::string, int>>;

// A form kind built from a template made in the test: one entry field with its hint and its
// button, and an error line. It records what the layer hands it.
class RecordingForm : public hub::dialog_kind {
 public:
  // The edit catcher asked for here is what the edit test later looks up as
  // obj_v_dialog_transparent_test_form_1; the template built in SetUp holds no such object.
  explicit RecordingForm(hub::v_dialog& layer)
      : dialog_kind(layer,
                    {.type = "test_form", .width = 1000, .height = 600, .hasEditCatcher = true}) {}
  // PrepareInstance gives the instance's id, and the base names together with that id pick this
  // instance's own objects. The error line is blanked and hidden on every show, because the
  // objects are reused and would otherwise still carry the last showing's error.
  void Prepare(const hub::DialogParamsPtr& params) override {
    const int id = PrepareInstance(params);
    SetText("txt_v_dialog_test_form_error", id, "");
    SetShown("txt_v_dialog_test_form_error", id, false);
    BindButton("obj_v_dialog_test_form_field", id, "field", params);
  }
  // Runs for the button name bound in Prepare. The id is read from params without a check, so the
  // layer must have written it before a press can arrive. With id 1 the edit starts on
  // ted_v_dialog_test_form_field_1, and "email" is the tag that comes back in UpdateEditText.
  void ButtonPress(const std::string& button, const hub::DialogParamsPtr& params) override {
    if (button == "field") {
      layer_.StartTextEdit(
          "test_form", InstanceName("ted_v_dialog_test_form_field", *params->dialogId), "email");
    }
  }
  void UpdateEditText(int id, const std::string& fieldType, const Value& data) override {
    // A message without a "text" entry is recorded as an empty string instead of failing.
    keys.push_back({id, fieldType, data.value("text", "")});
  }
  void UpdateErrors(int id, const Value& errorsList) override {
    // An empty list leaves the error line as it is, neither shown nor cleared. Otherwise only the
    // first entry is used, so {"Name taken", "second"} shows "Name taken".
    if (!errorsList.is_array() || errorsList.empty()) return;
    SetText("txt_v_dialog_test_form_error", id, errorsList[0].get<std::string>());
    SetShown("txt_v_dialog_test_form_error", id, true);
  }
  struct Key {
    int id;
    std::string fieldType;
    std::string text;
  };
  // One entry per UpdateEditText call, in order of arrival, so its size tells whether a key
  // message got through.
  std::vector<Key> keys;
};

class DialogLayerTest : public InterfaceTest {
 protected:
  // Builds the template before registering the kind, so the objects are there by the time a test
  // shows the form. The names carry no id; an opened instance's objects have the same names with
  // _1, _2 and so on at the end.
  void SetUp() override {
    InterfaceTest::SetUp();
    platform::Scene& s = p.te.scene;
    auto* templ = s.Create<platform::Layout>("obj_v_dialog_test_form");
    auto* panel = s.Create<platform::Layout>("layout_v_dialog_test_form_root", templ);
    auto* field = s.Create(platform::Kind::kPlain, "obj_v_dialog_test_form_field", panel);
    field->SetPosition(500, 300);
    // With the left edge at -200 and a width of 400, and the top at -50 and a height of 100, the
    // area is centred on the field's position.
    field->SetInputRect({-200, -50, 400, 100});
    s.Create<platform::Text>("txt_v_dialog_test_form_field_info", panel);
    auto* entry = s.Create<platform::TextEdit>("ted_v_dialog_test_form_field", panel);
    // The entry starts hidden with the hint in its place; starting an edit swaps the two.
    entry->SetVisible(false);
    s.Create<platform::Text>("txt_v_dialog_test_form_error", panel);
    auto form = std::make_unique<RecordingForm>(Dialog());
    // The raw pointer has to be taken before the move, which leaves form null. From then on the
    // layer owns the object, so form_ is good only as long as the layer keeps the kind.
    form_ = form.get();
    Dialog().RegisterKind(std::move(form));
  }
  RecordingForm* form_ = nullptr;
};

TEST_F(DialogLayerTest, IdsFollowTheOpenInstancesAndClosesByKindTakeTheTopmostOfThatKind) {
  Show("choice");
  auto second = Show("choice");
  EXPECT_EQ(Stack(), (Entries{{"choice", 1}, {"choice", 2}}));
  EXPECT_EQ(second->dialogId, 2);
  EXPECT_TRUE(OnScreen("obj_v_dialog_choice_2"));

  // Two choices are open, so naming the kind is ambiguous; the upper one, id 2, has to go first
  // and the second call then takes id 1.
  Interface().HideDialog("choice");
  EXPECT_EQ(Stack(), (Entries{{"choice", 1}}));
  EXPECT_FALSE(OnScreen("obj_v_dialog_choice_2"));
  Interface().HideDialog("choice");
  EXPECT_TRUE(Stack().empty());
  EXPECT_FALSE(OnScreen("obj_v_dialog_choice_1"));
  EXPECT_FALSE(Dialog().IsDialogShowed());
}

TEST_F(DialogLayerTest, ClosingTheLowerInstanceLeavesTheUpperWithItsIdAndObjects) {
  Show("game_info");
  Show("game_delete");
  Interface().HideDialog("game_info");
  EXPECT_EQ(Stack(), (Entries{{"game_delete", 2}}));
  EXPECT_TRUE(OnScreen("obj_v_dialog_game_delete_2"));
  EXPECT_FALSE(OnScreen("obj_v_dialog_game_info_1"));

  // A new show takes an id no open instance holds.
  auto third = Show("info");
  // Id 1 is free again since game_info closed, yet the new dialog gets 3, above the 2 still open.
  // Ids are therefore not filled from the lowest gap.
  EXPECT_EQ(third->dialogId, 3);
  Interface().HideDialog();
  Interface().HideDialog();
  EXPECT_TRUE(Stack().empty());
  EXPECT_FALSE(OnScreen("obj_v_dialog_game_delete_2"));
}

// Each row opens its dialogs in order, hides once and compares what is left. A named kind that is
// not open does not make the call a no-op: the top dialog closes instead, as with no kind at all.
TEST_F(DialogLayerTest, HideTargetsTable) {
  struct Case {
    const char* what;
    std::vector<std::string> open;
    std::optional<std::string> hide;
    Entries left;
  };
  const Case cases[] = {
      {"no kind: the top", {"info", "choice"}, std::nullopt, {{"info", 1}}},
      {"a kind not open: the top", {"info", "choice"}, "change_birthday", {{"info", 1}}},
      {"a kind below the top", {"info", "choice"}, "info", {{"choice", 2}}},
      {"nothing open", {}, "info", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& kind : c.open) Show(kind);
    Interface().HideDialog(c.hide);
    // Whatever remains is then closed, so that the next row's ids start at 1 again.
    EXPECT_EQ(Stack(), c.left);
    while (Dialog().IsDialogShowed()) Interface().HideDialog();
  }
}

// The record goes in without an id and must come back without one, which is how a caller can tell
// that nothing opened. The dialog already open stays untouched.
TEST_F(DialogLayerTest, UnknownKindShowsNothingAndWritesNoId) {
  Show("info");
  auto params = Show("no_such_kind");
  EXPECT_FALSE(params->dialogId.has_value());
  EXPECT_EQ(Stack(), (Entries{{"info", 1}}));
  EXPECT_TRUE(trace.Contains("Error: dialog no_such_kind doesn't exists"));
}

TEST_F(DialogLayerTest, AReusedInstanceShowsNothingOfItsEarlierShowingAndKeepsOneBack) {
  auto first = std::make_shared<hub::dialogParams>();
  first->title = "An old title";
  first->text = "An old body";
  // Every round closes what it opened, so each show gets id 1 and works on the same objects. A
  // hundred rounds would make any object copied per show pile up or clash by name.
  for (int i = 0; i < 100; ++i) {
    Show("info", first);
    Interface().HideDialog();
  }
  auto second = std::make_shared<hub::dialogParams>();
  // No title is set on this record, so a title still on screen could only come from the earlier
  // showings. The header is expected even so.
  second->text = "A new body";
  Show("info", second);
  EXPECT_EQ(TextOf("txt_v_dialog_info_body_1"), "A new body");
  EXPECT_FALSE(OnScreen("txt_v_dialog_info_title_1"));
  EXPECT_TRUE(OnScreen("obj_v_dialog_header_info_1"));
  // One back per kind, copied once, beneath the panel, with no clone onto an existing name.
  platform::Object* back = p.te.scene.Find("obj_v_dialog_back_info");
  ASSERT_NE(back, nullptr);
  // Index 0 makes the back the first child of its parent, with the panel's parts after it.
  EXPECT_EQ(back->IndexInParent(), 0);
  EXPECT_TRUE(OnScreen("obj_v_dialog_back_info_1"));
  EXPECT_FALSE(trace.Contains("[ERROR] scene"));
  EXPECT_FALSE(trace.Contains("[ERROR] layout"));
}

TEST_F(DialogLayerTest, EachInstanceBackTakesThePressesMeantForWhatLiesBelow) {
  Show("info");
  Show("choice");
  // Beside the panels the top instance's back hears the press; the info's OK below is covered.
  platform::Input& input = p.te.scene.GetInput();
  // The point (5, 5) lies in the screen's corner, outside both panels, so only a full-screen back
  // can answer there.
  platform::Object* hit = input.HitTest(5, 5);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->Name(), "obj_v_dialog_input_choice_2");
  const platform::Point ok = p.te.TapPoint("obj_v_dialog_info_button_ok_1");
  // The button is still in the scene at this point, but the hit must land on something above it.
  EXPECT_NE(input.HitTest(ok.x, ok.y), p.te.scene.Find("obj_v_dialog_info_button_ok_1"));
  p.te.Tap({5, 5});
  // A press on the back is swallowed: it closes neither dialog.
  EXPECT_EQ(Stack().size(), 2u);
}

// Showing the kind while it is open adds no stack entry, but the new record still gets the open
// instance's id and its callbacks replace the earlier ones. One tap on refresh must therefore add
// "second" alone.
TEST_F(DialogLayerTest, ConnectionIsSingleInstanceAndTakesTheLatestCallbacks) {
  std::vector<std::string> calls;
  auto first = std::make_shared<hub::dialogParams>();
  first->acceptCallback = [&calls](const auto&) { calls.push_back("first"); };
  auto second = std::make_shared<hub::dialogParams>();
  second->acceptCallback = [&calls](const auto&) { calls.push_back("second"); };
  Show("info");
  Show("connection", first);
  Show("connection", second);
  EXPECT_EQ(Stack(), (Entries{{"info", 1}, {"connection", 2}}));
  EXPECT_EQ(second->dialogId, 2);
  Tap("obj_v_dialog_connection_button_refresh_2");
  EXPECT_EQ(calls, std::vector<std::string>{"second"});
}

TEST_F(DialogLayerTest, ErrorTextsReachTheTopmostOpenInstanceOfTheirKind) {
  Show("test_form");
  Show("info");
  Show("test_form");
  // The empty list reaches the form as no errors, and the line that Prepare hid stays hidden.
  Interface().SetDialogErrors("test_form", {});
  EXPECT_FALSE(OnScreen("txt_v_dialog_test_form_error_3"));
  Interface().SetDialogErrors("test_form", {"Name taken", "second"});
  // The open forms are ids 1 and 3 with info as 2 between them. The texts go to 3 only, so form 1
  // keeps the empty line from its Prepare.
  EXPECT_TRUE(OnScreen("txt_v_dialog_test_form_error_3"));
  EXPECT_EQ(TextOf("txt_v_dialog_test_form_error_3"), "Name taken");
  EXPECT_EQ(TextOf("txt_v_dialog_test_form_error_1"), "");

  // Clearing the trace first makes sure the error found below comes from this call.
  trace.Clear();
  Interface().SetDialogErrors("change_email", {"x"});
  EXPECT_TRUE(trace.Contains("Error: dialog change_email don't opened"));
  EXPECT_EQ(Stack().size(), 3u);
}

TEST_F(DialogLayerTest, AnEditTakesOnlyItsFieldsKeysAndEndsWithItsDialog) {
  Show("test_form");
  // The tap runs the form's ButtonPress, which starts the edit; the checks below are the state the
  // layer holds while it lasts.
  Tap("obj_v_dialog_test_form_field_1");
  ASSERT_TRUE(Dialog().CurrentEdit().has_value());
  EXPECT_FALSE(OnScreen("txt_v_dialog_test_form_field_info_1"));
  EXPECT_TRUE(OnScreen("ted_v_dialog_test_form_field_1"));
  // During the edit the catcher takes the input and the field's own button gives it up; closing
  // has to reverse both.
  EXPECT_TRUE(p.te.scene.Find("obj_v_dialog_transparent_test_form_1")->TakesInput());
  EXPECT_FALSE(p.te.scene.Find("obj_v_dialog_test_form_field_1")->TakesInput());

  const char* kKey = hub::m_interface::Event_Interface_Keyboard_KeyPressed;
  p.te.bus.Send(kKey,
                Value{{"key", "a"}, {"text", "a"}, {"objName", "ted_v_dialog_test_form_field_1"}});
  // The message names another object, so it must not reach the form, and the count stays at 1.
  p.te.bus.Send(kKey, Value{{"key", "b"}, {"text", "b"}, {"objName", "ted_other_field"}});
  ASSERT_EQ(form_->keys.size(), 1u);
  EXPECT_EQ(form_->keys[0].id, 1);
  EXPECT_EQ(form_->keys[0].fieldType, "email");
  EXPECT_EQ(form_->keys[0].text, "a");

  // The entry is blank: closing the form ends the edit and shows the hint again.
  Interface().HideDialog();
  EXPECT_FALSE(Dialog().CurrentEdit().has_value());
  // The same message that was accepted during the edit must now be ignored, since no edit is open.
  p.te.bus.Send(kKey,
                Value{{"key", "c"}, {"text", "c"}, {"objName", "ted_v_dialog_test_form_field_1"}});
  EXPECT_EQ(form_->keys.size(), 1u);
  // IsVisible reads the object's own flag. OnScreen would be false for everything in a closed
  // dialog and could not tell the hint from the entry.
  EXPECT_TRUE(p.te.scene.Find("txt_v_dialog_test_form_field_info_1")->IsVisible());
  EXPECT_FALSE(p.te.scene.Find("ted_v_dialog_test_form_field_1")->IsVisible());
  EXPECT_FALSE(p.te.scene.Find("obj_v_dialog_transparent_test_form_1")->TakesInput());
  EXPECT_TRUE(p.te.scene.Find("obj_v_dialog_test_form_field_1")->TakesInput());
}

TEST_F(DialogLayerTest, AnEditEndedWithTextKeepsTheTextShown) {
  Show("test_form");
  Tap("obj_v_dialog_test_form_field_1");
  // The text is put straight into the entry, without key messages, so the end of the edit has to
  // look at what the entry holds. With text in it the entry stays shown and the hint stays hidden,
  // the reverse of the blank case above.
  p.te.scene.Get<platform::TextEdit>("ted_v_dialog_test_form_field_1")->SetText("me@example.org");
  Dialog().EndTextEdit();
  EXPECT_TRUE(OnScreen("ted_v_dialog_test_form_field_1"));
  EXPECT_FALSE(p.te.scene.Find("txt_v_dialog_test_form_field_info_1")->IsVisible());
  EXPECT_FALSE(Dialog().CurrentEdit().has_value());
}

}  // namespace

namespace {

TEST_F(InterfaceTest, AReloadedLayerReplacesTheOldOneAndOnlyItAnswers) {
  // Holding the shared pointer keeps the old layer alive after its scene object is deleted, so its
  // stack can still be read at the end.
  std::shared_ptr<hub::v_dialog> old = Global<hub::v_dialog>("v_dialog");
  Show("info");
  // Over a game the host finds no "v_dialog" and loads the module again.
  p.facts.orientation = "landscape";
  p.te.scene.Delete("v_dialog");
  auto fresh =
      std::dynamic_pointer_cast<hub::v_dialog>(p.registry.LoadInstance(hub::ViewPath("v_dialog")));
  ASSERT_NE(fresh, nullptr);
  // The new layer is tied to the interface already running, and from here the global name must
  // lead to it.
  fresh->Init(Interface());
  EXPECT_EQ(Global<hub::v_dialog>("v_dialog"), fresh);

  auto params = Show("choice");
  // The new layer counts from 1 on its own, although the old one still lists an open info.
  EXPECT_EQ(params->dialogId, 1);
  EXPECT_EQ(fresh->GetDialogStack(), std::vector<std::string>{"choice"});
  EXPECT_EQ(old->GetDialogStack(), std::vector<std::string>{"info"});
  EXPECT_TRUE(OnScreen("obj_v_dialog_choice_1"));
  // The interface answers from the new layer's stack alone, so the old layer's info counts as not
  // open.
  EXPECT_TRUE(Interface().IsDialogTypeOpened("choice"));
  EXPECT_FALSE(Interface().IsDialogTypeOpened("info"));
}

}  // namespace
