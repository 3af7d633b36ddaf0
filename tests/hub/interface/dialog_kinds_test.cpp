// The dialog kinds "info", "choice", "game_info", "game_delete" and "connection": what each
// button calls and whether its dialog is still open when the callback runs, the contents each
// kind shows, the message kinds' panel height, and the connection dialog on iOS.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hub/views/dialogs/dialog_game_info.h"
#include "hub/views/dialogs/dialog_message.h"
#include "interface_fixture.h"
#include "platform/scene.h"

namespace {

using itest::InterfaceTest;
using platform::Value;
using Entries = std::vector<std::pair<std::string, int>>;

class DialogKindsTest : public InterfaceTest {};

// Runs one press per row. With autohide off, an accept button other than info's leaves its dialog
// open; with it on, choice closes before the callback while game_info, game_delete and connection
// close after it. The cancel rows close first, except the connection exit, which stays open.
TEST_F(DialogKindsTest, ButtonsCallTheirCallbackAndCloseInTheKindsOrder) {
  struct Case {
    const char* kind;
    const char* button;  // object of instance 1
    bool autohide;
    const char* called;       // "accept", "cancel" or nullptr
    bool openDuringCallback;  // whether the dialog is still open while the callback runs
    bool openAfter;
  };
  const Case cases[] = {
      {"info", "obj_v_dialog_info_button_ok_1", false, "accept", true, false},
      {"info", "obj_v_dialog_info_button_ok_1", true, "accept", true, false},
      {"choice", "obj_v_dialog_choice_button_ok_1", false, "accept", true, true},
      {"choice", "obj_v_dialog_choice_button_ok_1", true, "accept", false, false},
      {"choice", "obj_v_dialog_choice_button_cancel_1", false, "cancel", false, false},
      {"choice", "obj_v_dialog_choice_button_close_1", false, "cancel", false, false},
      {"game_info", "obj_v_dialog_game_info_button_delete_1", false, "accept", true, true},
      {"game_info", "obj_v_dialog_game_info_button_delete_1", true, "accept", true, false},
      {"game_info", "obj_v_dialog_game_info_button_close_1", false, "cancel", false, false},
      {"game_delete", "obj_v_dialog_game_delete_button_ok_1", false, "accept", true, true},
      {"game_delete", "obj_v_dialog_game_delete_button_ok_1", true, "accept", true, false},
      {"game_delete", "obj_v_dialog_game_delete_button_cancel_1", false, "cancel", false, false},
      {"game_delete", "obj_v_dialog_game_delete_button_close_1", false, "cancel", false, false},
      {"connection", "obj_v_dialog_connection_button_refresh_1", false, "accept", true, true},
      {"connection", "obj_v_dialog_connection_button_refresh_1", true, "accept", true, false},
      {"connection", "obj_v_dialog_connection_button_exit_1", false, "cancel", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.button + (c.autohide ? " autohide" : ""));
    // Both are fresh for each row. openDuring stays empty if no callback runs, and an empty
    // optional equals neither true nor false, so a missing call fails the check too.
    std::vector<std::string> calls;
    std::optional<bool> openDuring;
    auto params = std::make_shared<hub::dialogParams>();
    params->autohide = c.autohide;
    // The callback refers to locals of this pass but copies the kind. Dialogs still open must
    // therefore be hidden before the pass ends, which also lets the next row find its button under
    // number 1 again.
    params->acceptCallback = [&, kind = std::string(c.kind)](const auto&) {
      calls.push_back("accept");
      openDuring = Interface().IsDialogTypeOpened(kind);
    };
    params->cancelCallback = [&, kind = std::string(c.kind)] {
      calls.push_back("cancel");
      openDuring = Interface().IsDialogTypeOpened(kind);
    };
    Show(c.kind, params);
    Tap(c.button);
    // Comparing the whole list catches a second call or the wrong callback, not just a missing
    // one.
    EXPECT_EQ(calls, std::vector<std::string>{c.called});
    EXPECT_EQ(openDuring, c.openDuringCallback);
    EXPECT_EQ(Interface().IsDialogTypeOpened(c.kind), c.openAfter);
    while (Dialog().IsDialogShowed()) Interface().HideDialog();
  }
}

// These three buttons close their dialog even without autohide. Each dialog must be gone before
// the next opens, since the following tap expects instance 1 again.
TEST_F(DialogKindsTest, ButtonsWithoutCallbacksOnlyDoTheirClosing) {
  Show("info");
  Tap("obj_v_dialog_info_button_ok_1");
  Show("choice");
  Tap("obj_v_dialog_choice_button_close_1");
  Show("game_delete");
  Tap("obj_v_dialog_game_delete_button_cancel_1");
  EXPECT_TRUE(Stack().empty());
}

TEST_F(DialogKindsTest, ACallbackThatOpensADialogLeavesTheNewOneAndClosesThePressedOne) {
  Show("info");
  auto pressed = std::make_shared<hub::dialogParams>();
  // The callback runs while instance 2 is still open, so the new dialog gets number 3 and lies on
  // top. Closing must then go by the pressed dialog's number; hiding the topmost one would remove
  // 3 and leave 2.
  pressed->acceptCallback = [this](const auto&) { Show("info"); };
  Show("info", pressed);
  Tap("obj_v_dialog_info_button_ok_2");
  EXPECT_EQ(Stack(), (Entries{{"info", 1}, {"info", 3}}));
  EXPECT_TRUE(OnScreen("obj_v_dialog_info_3"));
  EXPECT_FALSE(OnScreen("obj_v_dialog_info_2"));

  // The same with autohide on a choice: it closes before its callback opens the next.
  auto choice = std::make_shared<hub::dialogParams>();
  choice->autohide = true;
  choice->acceptCallback = [this](const auto&) { Show("game_info"); };
  Show("choice", choice);
  Tap("obj_v_dialog_choice_button_ok_4");
  // The choice was number 4 and had left the stack before its callback ran, so the new dialog
  // takes 4 again. Had it closed afterwards, the new one would have been 5.
  EXPECT_EQ(Stack(), (Entries{{"info", 1}, {"info", 3}, {"game_info", 4}}));
}

TEST_F(DialogKindsTest, InfoShowsItsTitleOrElseTheHeaderIcon) {
  auto plain = std::make_shared<hub::dialogParams>();
  // The text is a string id here and is looked up, while the second dialog passes ready wording,
  // which comes out unchanged.
  plain->text = "str_messagebox_support_error";
  Show("info", plain);
  EXPECT_EQ(TextOf("txt_v_dialog_info_body_1"),
            "The message could not be sent. Please try again later.");
  EXPECT_TRUE(OnScreen("obj_v_dialog_header_info_1"));
  EXPECT_FALSE(OnScreen("txt_v_dialog_info_title_1"));

  auto titled = std::make_shared<hub::dialogParams>();
  titled->title = "A ready title";
  titled->text = "A ready text";
  // The first dialog is still open, so this one is instance 2 and its objects carry that suffix.
  Show("info", titled);
  EXPECT_EQ(TextOf("txt_v_dialog_info_title_2"), "A ready title");
  EXPECT_TRUE(OnScreen("txt_v_dialog_info_title_2"));
  EXPECT_FALSE(OnScreen("obj_v_dialog_header_info_2"));
}

TEST_F(DialogKindsTest, ChoiceCaptionsTitleAndIcon) {
  // With no captions, title or icon flag set, the dialog falls back to "OK", "Cancel", a hidden
  // title and the info icon.
  auto plain = std::make_shared<hub::dialogParams>();
  plain->text = "Go on?";
  Show("choice", plain);
  EXPECT_EQ(TextOf("txt_v_dialog_choice_button_ok_1"), "OK");
  EXPECT_EQ(TextOf("txt_v_dialog_choice_button_cancel_1"), "Cancel");
  EXPECT_FALSE(OnScreen("txt_v_dialog_choice_title_1"));
  auto* icon = p.te.scene.Get<platform::Sprite>("spr_v_dialog_header_choice_icon_1");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->ImagePath(), "assets/vazevev/resources/accounting/info_icon");

  auto retry = std::make_shared<hub::dialogParams>();
  retry->title = "str_messagebox_title_error";
  retry->text = "Go on?";
  // This flag alone selects the delete icon; the captions and the title are set separately through
  // their own string ids.
  retry->clerDataIcon = true;
  retry->buttonAcceptText = "str_common_retry";
  retry->buttonCancelText = "str_common_close";
  Show("choice", retry);
  EXPECT_EQ(TextOf("txt_v_dialog_choice_button_ok_2"), "Retry");
  EXPECT_EQ(TextOf("txt_v_dialog_choice_button_cancel_2"), "Close");
  EXPECT_EQ(TextOf("txt_v_dialog_choice_title_2"), "Error");
  EXPECT_TRUE(OnScreen("txt_v_dialog_choice_title_2"));
  EXPECT_EQ(p.te.scene.Get<platform::Sprite>("spr_v_dialog_header_choice_icon_2")->ImagePath(),
            "assets/vazevev/resources/page_icons/icon_delete");
}

// A body taller than its room adds the excess to the smallest panel height. For info that is 768 -
// 170 + 194.4 = 792.4, rounded up to 793 and then to the even 794; for choice with seven lines,
// 1110 - 370 + 453.6 = 1193.6, so 1194.
TEST_F(DialogKindsTest, MessagePanelsGrowWithTheirBodyAndKeepAnEvenHeight) {
  // The headless text metric: height = lines x font size x 1.2 (font size 54 in both kinds).
  struct Case {
    const char* kind;
    int lines;
    double height;  // panel height in design units
  };
  const Case cases[] = {
      {"info", 1, 768},     // 64.8 fits in 170
      {"info", 3, 794},     // 194.4: 792.4 -> 793 -> 794
      {"info", 4, 858},     // 259.2: 857.2 -> 858
      {"choice", 5, 1110},  // 324 fits in 370
      {"choice", 7, 1194},  // 453.6: 1193.6 -> 1194
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.lines) + " lines");
    std::string body = "x";
    // Starts at 1 because the body already holds one line: three lines need two breaks.
    for (int i = 1; i < c.lines; ++i) body += "\nx";
    auto params = std::make_shared<hub::dialogParams>();
    params->text = body;
    Show(c.kind, params);
    // Showing the dialog writes its instance number into the record, so the object names are built
    // from that number, not from an assumed 1.
    const int id = *params->dialogId;
    const std::string suffix = "_" + std::to_string(id);
    auto* panel = p.te.scene.Find("layout_v_dialog_" + std::string(c.kind) + "_root" + suffix);
    ASSERT_NE(panel, nullptr);
    EXPECT_DOUBLE_EQ(panel->H(), c.height);
    // The panel hangs from its top edge, so it is moved up by half its height to stay centred. The
    // height is in design units but the position is scaled: 768 gives -384 times the scale factor.
    EXPECT_DOUBLE_EQ(panel->Y(), -(c.height / 2) * Toolkit().GetScaleFactor());
    auto* frame =
        p.te.scene.Get<platform::Grid>("grd_v_dialog_" + std::string(c.kind) + "_frame" + suffix);
    // The top and bottom bands keep their height and just the middle stretches. An info panel of
    // 768 has its four vertices at -384, -199, 199 and 384; a choice panel of 1110 at -555, -81,
    // 81 and 555.
    const double band = std::string(c.kind) == "info" ? 185 : 474;
    EXPECT_DOUBLE_EQ(frame->Vertex(0).y, -c.height / 2);
    EXPECT_DOUBLE_EQ(frame->Vertex(5).y, -c.height / 2 + band);
    EXPECT_DOUBLE_EQ(frame->Vertex(10).y, c.height / 2 - band);
    EXPECT_DOUBLE_EQ(frame->Vertex(15).y, c.height / 2);
    Interface().HideDialog();
  }
}

TEST_F(DialogKindsTest, SetBackSizeRoundsToAWholeEvenHeight) {
  Show("info");
  // SetBackSize belongs to the message kinds, so the kind object is cast to that class; the check
  // below stops the test if the cast fails.
  auto* kind = dynamic_cast<hub::dialog_message*>(Dialog().Kind("info"));
  ASSERT_NE(kind, nullptr);
  // Fractions round up first and odd results go up by one: 800.2 becomes 801, then 802, while
  // 799.5 becomes 800 and stays. The heights go up and down on one dialog, so each call must set
  // the height afresh, not add to it.
  const std::pair<double, double> cases[] = {{801, 802}, {800, 800}, {800.2, 802}, {799.5, 800}};
  for (const auto& [asked, height] : cases) {
    SCOPED_TRACE(asked);
    kind->SetBackSize(1, asked);
    EXPECT_DOUBLE_EQ(p.te.scene.Find("layout_v_dialog_info_root_1")->H(), height);
  }
}

TEST_F(DialogKindsTest, GameCardShowsTheGameAndHidesTheLoadingSpriteWhenTheIconArrives) {
  auto params = std::make_shared<hub::dialogParams>();
  // The size is given in bytes and shown in megabytes: 150 * 1024 * 1024 reads as 150 MB.
  params->gameData = Value{{"ID", 4},
                           {"name", "Garden Tales 1"},
                           {"series_id", "Garden Tales"},
                           {"app_size", 150 * 1024 * 1024},
                           {"icon", "https://cdn.example.org/icon.png"}};
  Show("game_info", params);
  EXPECT_EQ(TextOf("txt_v_dialog_game_info_game_name_1"), "Garden Tales 1");
  EXPECT_EQ(TextOf("txt_v_dialog_game_info_game_series_1"), "Garden Tales");
  EXPECT_EQ(TextOf("txt_v_dialog_game_info_game_size_1"), "Size: 150 MB");
  EXPECT_TRUE(OnScreen("spr_v_dialog_game_info_game_icon_loading_1"));
  p.te.Advance(0.05);  // the remote image hand-over
  auto* icon = p.te.scene.Get<platform::Sprite>("spr_v_dialog_game_info_game_icon_1");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->RemoteUrl(), "https://cdn.example.org/icon.png");
  // Having the address is not enough: the loading sprite stays until the picture itself is
  // delivered, which the test does by hand with an empty image.
  EXPECT_TRUE(OnScreen("spr_v_dialog_game_info_game_icon_loading_1"));
  icon->RemoteImageArrived(icon->RemoteUrl(), std::make_shared<platform::Image>());
  EXPECT_FALSE(OnScreen("spr_v_dialog_game_info_game_icon_loading_1"));
}

// Needs no hub, as the conversion is static. 1572864 bytes are 1.5 times 1048576, so one decimal
// is kept, whole values drop it, and a value that is not a number gives "0".
TEST(GameInfoSize, MegabytesAreWholeOrOneDecimal) {
  EXPECT_EQ(hub::dialog_game_info::MegabytesText(Value(150 * 1024 * 1024)), "150");
  EXPECT_EQ(hub::dialog_game_info::MegabytesText(Value(1572864)), "1.5");
  EXPECT_EQ(hub::dialog_game_info::MegabytesText(Value("big")), "0");
}

class ConnectionOnIosTest : public InterfaceTest {
 protected:
  // The platform is passed to the base constructor, so it is already iOS when the hub is set up.
  ConnectionOnIosTest() : InterfaceTest(itest::Facts("ios")) {}
};

TEST_F(ConnectionOnIosTest, OffersRefreshAloneInTheMiddle) {
  Show("connection");
  EXPECT_FALSE(OnScreen("obj_v_dialog_connection_button_exit_1"));
  EXPECT_TRUE(OnScreen("obj_v_dialog_connection_button_refresh_1"));
  // Without the exit button beside it, refresh moves to half of the width 1408, which is 704.
  EXPECT_DOUBLE_EQ(p.te.scene.Find("obj_v_dialog_connection_button_refresh_1")->X(), 1408 / 2.0);
}

// The counterpart on the fixture's default platform, where the exit button must not be hidden.
TEST_F(DialogKindsTest, ConnectionOffersBothButtonsElsewhere) {
  Show("connection");
  EXPECT_TRUE(OnScreen("obj_v_dialog_connection_button_exit_1"));
  EXPECT_TRUE(OnScreen("obj_v_dialog_connection_button_refresh_1"));
}

}  // namespace
