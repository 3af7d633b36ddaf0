// The club screen on a scripted chat service: what a bubble shows, the tabs, the waiting rules
// on phones and on the desktop, the entry field and editor with the keyboard, sending, the
// back key, leaving, and the bubbles (own on the right by address, grouping, pooling).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub/models/m_club.h"
#include "hub/models/m_net.h"
#include "hub/screens/club_fixture.h"
#include "hub/views/screens/v_club.h"
#include "hub/views/widgets/v_keyboard.h"
#include "platform/phone_bridge.h"
#include "platform/scene.h"

namespace {

using clubtest::kOwnAddress;
using clubtest::Wire;
using hub::v_club;
using platform::Value;

// Two other players, neither at kOwnAddress, the address the fixture gives the chat service as the
// player's own. Tests pair these addresses with freely chosen names, so they can tell what depends
// on the address from what depends on the name.
const std::string kMia = "mia@chat.localhost";
const std::string kTom = "tom@chat.localhost";

// ---- What a bubble shows -----------------------------------------------------------------

TEST(ClubBubbleTextTest, TimeLabelOnTheTwelveHourClockOnlyForAValidTime) {
  struct Case {
    Value time;
    std::optional<std::string> label;
  };
  // Hour 0 shows as 12 AM, hour 12 stays 12 PM, and later hours lose 12, so 23:00 becomes "11:00
  // PM". Minutes are padded to two digits, hours are not. A label needs whole numbers in 0..23 and
  // 0..59: 24, 60, -1, 10.5, the string "10", a missing minute and a value that is no record all
  // give no label instead of a corrected one.
  const std::vector<Case> cases = {
      {Value{{"tm_hour", 9}, {"tm_min", 5}}, "9:05 AM"},
      {Value{{"tm_hour", 0}, {"tm_min", 7}}, "12:07 AM"},
      {Value{{"tm_hour", 12}, {"tm_min", 30}}, "12:30 PM"},
      {Value{{"tm_hour", 12}, {"tm_min", 15}}, "12:15 PM"},
      {Value{{"tm_hour", 23}, {"tm_min", 0}}, "11:00 PM"},
      {Value{{"tm_hour", 24}, {"tm_min", 0}}, std::nullopt},
      {Value{{"tm_hour", 10}, {"tm_min", 60}}, std::nullopt},
      {Value{{"tm_hour", -1}, {"tm_min", 0}}, std::nullopt},
      {Value{{"tm_hour", 10.5}, {"tm_min", 0}}, std::nullopt},
      {Value{{"tm_hour", "10"}, {"tm_min", 0}}, std::nullopt},
      {Value{{"tm_hour", 10}}, std::nullopt},
      {Value("10:00"), std::nullopt},
      {Value(), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(v_club::TimeLabel(c.time), c.label) << c.time.dump();
  }
}

TEST(ClubBubbleTextTest, NamesShowPrintableCutPastTwentyCharactersAndPlayerWhenMissing) {
  struct Case {
    Value name;
    std::string shown;
  };
  // The name is cleaned before it is tested for being empty, so "\x01\x02", which has nothing left
  // after cleaning, ends as "player" just like "". The literal with the bell is split in two
  // because a hex escape takes every hex digit after it and would swallow the "a". The bell is
  // dropped and the line break becomes a space, hence "Mia " with a space at the end.
  const std::vector<Case> cases = {
      {Value("Mia"), "Mia"},
      {Value("abcdefghijklmnopqrst"), "abcdefghijklmnopqrst"},   // 20: whole
      {Value("abcdefghijklmnopqrstu"), "abcdefghijklmnopq..."},  // 21: 17 and "..."
      // Characters, not bytes: 21 two-byte letters keep 17 of them.
      {Value("ééééééééééééééééééééé"), "ééééééééééééééééé..."},
      {Value("Mi\x07"
             "a\n"),
       "Mia "},
      {Value(), "player"},
      {Value(42), "player"},
      {Value(""), "player"},
      {Value("\x01\x02"), "player"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(v_club::ShownName(c.name), c.shown) << c.name.dump();
  }
}

TEST(ClubBubbleTextTest, ControlCharactersAreNotDrawn) {
  // A tab, a carriage return and a line feed each become one space, so "\r\n" leaves two. Other
  // control characters vanish without a space, and of an escape sequence only the escape character
  // itself goes: "[0m" stays as plain text.
  EXPECT_EQ(v_club::Printable("a\tb\r\nc"), "a b  c");
  EXPECT_EQ(v_club::Printable("bell\x07 del\x7f esc\x1b[0m"), "bell del esc[0m");
  // The dropped character and the no-break space after it both start with the byte C2 in UTF-8.
  // Only the first is a control character, so the filter has to judge whole characters: working on
  // single bytes would damage the no-break space or the "é".
  EXPECT_EQ(v_club::Printable("c1\xc2\x85 x \xc2\xa0y é"), "c1 x \xc2\xa0y é");  // NEL dropped
}

TEST(ClubBubbleTextTest, MessagesGroupBySenderAddressWithinFiveMinutesOfOneHour) {
  // A null time leaves the key out altogether, so the "no time" case tests a record without a
  // time, the form that Wire also produces when no hour is given.
  auto msg = [](const std::string& jid, const std::string& name, Value time) {
    Value m{{"t", "x"}, {"name", name}, {"jid", jid}};
    if (!time.is_null()) m["time"] = std::move(time);
    return m;
  };
  auto at = [](int h, int m) { return Value{{"tm_hour", h}, {"tm_min", m}}; };
  struct Case {
    const char* what;
    Value previous, message;
    bool grouped;
  };
  // Grouping needs the same non-empty address, a valid time on both sides, the same hour and a
  // small enough minute difference. 10:01 to 10:04 is 3 minutes and groups; 10:01 to 10:06 is 5
  // and does not. 10:58 to 11:01 is also only 3 minutes, but the hour changes, so a new group
  // starts. The name plays no part, in either direction.
  const std::vector<Case> cases = {
      {"10:01 then 10:04", msg(kMia, "Mia", at(10, 1)), msg(kMia, "Mia", at(10, 4)), true},
      {"10:58 then 11:01", msg(kMia, "Mia", at(10, 58)), msg(kMia, "Mia", at(11, 1)), false},
      {"10:01 then 10:06", msg(kMia, "Mia", at(10, 1)), msg(kMia, "Mia", at(10, 6)), false},
      {"one name, two senders", msg(kMia, "Sam", at(10, 1)), msg(kTom, "Sam", at(10, 2)), false},
      {"one sender, new name", msg(kMia, "Mia", at(10, 1)), msg(kMia, "Mia2", at(10, 2)), true},
      {"no time", msg(kMia, "Mia", at(10, 1)), msg(kMia, "Mia", Value()), false},
      {"no sender address", msg("", "Mia", at(10, 1)), msg("", "Mia", at(10, 1)), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(v_club::isFastMessage(c.previous, c.message), c.grouped) << c.what;
  }
}

// ---- The screen on a phone ---------------------------------------------------------------

class ClubScreenTest : public clubtest::ClubTest {
 protected:
  using ClubTest::ClubTest;

  platform::Object* Obj(const std::string& name) { return p.te.scene.Find(name); }
  // A name that is not in the scene counts as not shown, so EXPECT_FALSE(Shown(...)) holds both
  // for a hidden object and for one that was never made.
  bool Shown(const std::string& name) {
    platform::Object* o = Obj(name);
    return o && o->IsVisible() && o->IsActive();
  }
  // Layout distances in the tests are written in unscaled units and multiplied by this factor
  // before they are compared with positions on the screen.
  double S() { return Toolkit().GetScaleFactor(); }
  double W() { return Toolkit().GetAppSize().w; }
  // Needs the waiting indicator gone, because that takes the press meant for the entry field. The
  // half second lets the opening finish. A failed ASSERT here leaves only this helper, not the
  // test that called it.
  void OpenEditor() {
    Tap(v_club::kEntryField);
    p.te.Advance(0.5);
    ASSERT_TRUE(View().KeyboardOpened());
  }
  size_t Calls(const std::string& method, const std::string& arg) {
    size_t n = 0;
    // Each comparison adds 0 or 1. The count covers all calls recorded since the test began, so
    // leaving and joining a room twice counts twice.
    for (const auto& call : p.chat.Calls()) n += call.method == method && call.arg == arg;
    return n;
  }
};

TEST_F(ClubScreenTest, OpeningBuildsTheTabsJoinsTheSavedRoomAndWaitsForItsFirstMessage) {
  OpenClub();
  EXPECT_EQ(View().Tabs(), (std::vector<std::string>{"general", "puzzles", "news"}));
  EXPECT_TRUE(Shown("layout_v_club_chat_tab_active_general"));
  EXPECT_FALSE(Shown("layout_v_club_chat_tab_passive_general"));
  EXPECT_FALSE(Shown("layout_v_club_chat_tab_active_news"));
  EXPECT_TRUE(Shown("layout_v_club_chat_tab_passive_news"));
  EXPECT_EQ(TextOf("txt_v_club_chat_tab_puzzles"), "Puzzles");
  // Tabs lie side by side, left to right in list order.
  EXPECT_LT(Obj("obj_v_club_chat_tab_general")->X(), Obj("obj_v_club_chat_tab_puzzles")->X());
  EXPECT_LT(Obj("obj_v_club_chat_tab_puzzles")->X(), Obj("obj_v_club_chat_tab_news")->X());

  EXPECT_TRUE(p.chat.Joined("en_general"));
  // The check is left unanswered on purpose: an empty answer would end the waiting by itself, and
  // the message further down could no longer be shown to be what ends it.
  EXPECT_EQ(HistoryChecks(), 1u);
  EXPECT_TRUE(WaitingShown()) << "joined, but nothing has arrived yet";
  EXPECT_TRUE(Shown(v_club::kEmptyChat));
  // A message of a room that is not open is not drawn.
  Say("en_news", kMia, Wire("elsewhere", "Mia", 10, 0));
  EXPECT_TRUE(Bubbles().empty());
  EXPECT_TRUE(WaitingShown());

  Say("en_general", kMia, Wire("Hi", "Mia", 10, 1));
  EXPECT_FALSE(WaitingShown());
  EXPECT_FALSE(Shown(v_club::kEmptyChat));
  EXPECT_EQ(Bubbles().size(), 1u);
}

TEST_F(ClubScreenTest, ARoomIdWithoutUnderscoreKeepsTheChannel) {
  // In an id such as "en_general" the channel is the part after the underscore. "lobby" has no
  // such part, so the channel stays "general" and a tab is still marked active. The value has to
  // be stored before the club opens, since the opening picks the room.
  p.store.Update("zurireza/user", "name", "join_room", Value{{"value", "lobby"}});
  OpenClub();
  EXPECT_EQ(View().CurrentChannel(), "general");
  EXPECT_TRUE(Shown("layout_v_club_chat_tab_active_general"));
}

// Each way the waiting indicator may end, and the answers that must not end it.
TEST_F(ClubScreenTest, WaitingEndsOnlyForTheOpenRoomOrWhenNothingCanCome) {
  struct Case {
    const char* what;
    std::function<void()> act;
    bool ends;
  };
  const std::vector<Case> cases = {
      {"first message", [this] { Say("en_general", kMia, Wire("a", "Mia")); }, true},
      {"empty history", [this] { ASSERT_TRUE(AnswerHistory("en_general", false)); }, true},
      {"history that holds messages", [this] { ASSERT_TRUE(AnswerHistory("en_general", true)); },
       false},
      {"message of another room", [this] { Say("en_news", kMia, Wire("a", "Mia")); }, false},
      {"failed join",
       [this] {
         // The join made by the opening has already succeeded, so the refusal applies only to the
         // second join that OpenPublicRoom starts. The short advance gives its answer time to
         // arrive.
         p.chat.SetJoinResult(false);
         Club().OpenPublicRoom("en_general");
         p.te.Advance(0.1);
       },
       true},
      {"nothing for ten seconds", [this] { p.te.Advance(10.1); }, true},
      {"nothing for nine seconds", [this] { p.te.Advance(9); }, false},
  };
  // All cases run on one fixture, so each must hand over a clean state: it opens the club itself,
  // leaves it again, and joins are set to succeed once more at the end. The last two cases stand
  // on either side of the time limit, 10.1 seconds ending the waiting and 9 seconds not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenClub();
    ASSERT_TRUE(WaitingShown());
    c.act();
    EXPECT_EQ(!WaitingShown(), c.ends);
    // For the cases that do not end the waiting, the indicator is still up here, so this is where
    // leaving is shown to remove it.
    Switch("v_gameslist");
    EXPECT_FALSE(WaitingShown()) << "leaving ends the waiting";
    p.chat.SetJoinResult(true);
  }
}

TEST_F(ClubScreenTest, FailedConnectionEndsTheWaiting) {
  // Must be set before the opening, which is what starts the connection. Without a connection no
  // join follows and no message can come, so waiting on would be pointless.
  p.chat.SetConnectResult(false);
  OpenClub();
  EXPECT_FALSE(WaitingShown());
  EXPECT_FALSE(p.chat.Joined("en_general"));
}

TEST_F(ClubScreenTest, ALateHistoryAnswerOfThePreviousRoomDoesNotEndTheNewRoomsWaiting) {
  OpenClub();
  Say("en_general", kMia, Wire("hi", "Mia"));  // ends the waiting; the check is still out
  Tap("obj_v_club_chat_tab_puzzles");
  p.te.Advance(0.1);
  ASSERT_TRUE(WaitingShown());
  // The assertion also proves that the old room's check was still pending after the tab press. Its
  // answer says "empty", which would end the waiting if it were not matched to the room it was
  // asked for.
  ASSERT_TRUE(AnswerHistory("en_general", false));
  EXPECT_TRUE(WaitingShown());
  ASSERT_TRUE(AnswerHistory("en_puzzles", false));
  EXPECT_FALSE(WaitingShown());
}

TEST_F(ClubScreenTest, ATabPressLeavesSavesAndJoinsTheNewRoomReusingThePooledBubbles) {
  OpenClubReady();
  Say("en_general", kMia, Wire("first", "Mia", 10, 1));
  Say("en_general", kTom, Wire("second", "Tom", 10, 2));
  // The object's id is noted because its name proves nothing: numbering starts again at 1 after a
  // room change, so a newly made bubble would carry the same name. Only an equal id shows that the
  // pooled object was taken again.
  const platform::ObjectId firstBubble = Obj("obj_v_club_chat_message_1")->Id();

  Tap("obj_v_club_chat_tab_news");
  p.te.Advance(0.1);
  EXPECT_EQ(View().CurrentChannel(), "news");
  EXPECT_EQ(Calls("leave", "en_general"), 1u);
  EXPECT_TRUE(p.chat.Joined("en_news"));
  EXPECT_EQ(Club().GetCurrentJoinRoom(), "en_news");
  EXPECT_TRUE(WaitingShown());
  EXPECT_TRUE(Bubbles().empty());
  EXPECT_TRUE(Shown(v_club::kEmptyChat));
  EXPECT_TRUE(Shown("layout_v_club_chat_tab_passive_general"));
  EXPECT_TRUE(Shown("layout_v_club_chat_tab_active_news"));
  EXPECT_FALSE(Shown("layout_v_club_chat_tab_active_general"));

  Say("en_news", kTom, Wire("news!", "Tom", 11, 0));
  ASSERT_EQ(Bubbles().size(), 1u);
  EXPECT_EQ(Bubbles()[0]->Id(), firstBubble);
  // The reused bubble last held "first", Mia and 10:01 AM. Text, name and time are all checked,
  // since anything not written anew would show the previous room's content.
  EXPECT_EQ(TextOf("txt_v_club_chat_in_message_1"), "news!");
  EXPECT_EQ(TextOf("txt_v_club_chat_message_username_1"), "Tom");
  EXPECT_EQ(TextOf("txt_v_club_chat_message_time_1"), "11:00 AM");

  // Pressing the open tab leaves and joins it again, with a new check.
  ASSERT_TRUE(AnswerHistory("en_news", true));
  // Earlier openings have already made checks, so the count is taken as a base and only the
  // increase of one is tested.
  const size_t checks = HistoryChecks();
  Tap("obj_v_club_chat_tab_news");
  p.te.Advance(0.1);
  EXPECT_EQ(Calls("leave", "en_news"), 1u);
  EXPECT_EQ(HistoryChecks(), checks + 1);
  EXPECT_TRUE(WaitingShown());
}

TEST_F(ClubScreenTest, OwnBubblesSitRightByAddressOthersLeftUnderNameAndTime) {
  OpenClub();
  const double s = S();
  Say("en_general", kMia, Wire("hello", "Mia", 10, 1));
  // Another player who calls himself by the player's own name stays another player.
  Say("en_general", kTom, Wire("I am you", "Sam", 10, 2));
  // The name is the same as in the message before; only the address differs. That alone moves the
  // bubble to the right and leaves its name empty, while the time is still shown.
  Say("en_general", kOwnAddress, Wire("mine", "Sam", 10, 3));
  ASSERT_EQ(Bubbles().size(), 3u);

  platform::Object* mia = Obj("obj_v_club_chat_message_1");
  EXPECT_NEAR(mia->X(), 56 * s, 1e-6);
  EXPECT_TRUE(Shown("obj_v_club_chat_message_in_1"));
  EXPECT_FALSE(Shown("obj_v_club_chat_message_out_1"));
  EXPECT_EQ(TextOf("txt_v_club_chat_message_username_1"), "Mia");
  EXPECT_EQ(TextOf("txt_v_club_chat_message_time_1"), "10:01 AM");
  EXPECT_TRUE(Shown("spr_v_club_chat_in_message_corner_1"));

  EXPECT_NEAR(Obj("obj_v_club_chat_message_2")->X(), 56 * s, 1e-6);
  EXPECT_EQ(TextOf("txt_v_club_chat_message_username_2"), "Sam");

  platform::Object* own = Obj("obj_v_club_chat_message_3");
  // Own bubbles are held by their right edge, X plus width, at the same 56-unit margin that the
  // others keep on the left. The left edge of an own bubble therefore depends on its width.
  EXPECT_NEAR(own->X() + own->W(), W() - 56 * s, 1e-6);
  EXPECT_TRUE(Shown("obj_v_club_chat_message_out_3"));
  EXPECT_FALSE(Shown("obj_v_club_chat_message_in_3"));
  EXPECT_EQ(TextOf("txt_v_club_chat_message_username_3"), "");
  EXPECT_EQ(TextOf("txt_v_club_chat_message_time_3"), "10:03 AM");
  EXPECT_EQ(TextOf("txt_v_club_chat_out_message_3"), "mine");
}

TEST_F(ClubScreenTest, AQuickRunOfOneSenderIsDrawnAsOneGroup) {
  OpenClub();
  const double s = S();
  Say("en_general", kMia, Wire("one", "Mia", 10, 1));
  Say("en_general", kMia, Wire("two", "Mia", 10, 4));
  Say("en_general", kMia, Wire("three", "Mia", 10, 6));  // 5 minutes after the first
  Say("en_general", kTom, Wire("four", "Tom", 10, 6));

  EXPECT_EQ(TextOf("txt_v_club_chat_message_username_2"), "");
  EXPECT_EQ(TextOf("txt_v_club_chat_message_time_2"), "");
  EXPECT_FALSE(Shown("spr_v_club_chat_in_message_corner_2"));
  // The grouped bubble follows 10 s below the one before, a new one 45 s.
  const double gap2 =
      Obj("obj_v_club_chat_message_2")->H() - Obj("grd_v_club_chat_in_message_2")->H() * s;
  // The bubble object's height includes the gap above the drawn bubble. The object is measured in
  // screen units and the inner grid in unscaled ones, so the grid's height is multiplied by s
  // before it is subtracted; what remains is the gap.
  EXPECT_NEAR(gap2, 10 * s, 1e-6);
  // "three" is 2 minutes after "two": grouped with it.
  EXPECT_EQ(TextOf("txt_v_club_chat_message_username_3"), "");
  EXPECT_EQ(TextOf("txt_v_club_chat_message_username_4"), "Tom");
  EXPECT_TRUE(Shown("spr_v_club_chat_in_message_corner_4"));
  // Bubbles never overlap: each starts where the one before it ends.
  const auto bubbles = Bubbles();
  // Because the gap is part of each bubble's own height, the objects must touch exactly, with no
  // extra spacing between them.
  for (size_t i = 1; i < bubbles.size(); ++i) {
    const double prevBottom = bubbles[i - 1]->ScreenPosition().y + bubbles[i - 1]->H();
    EXPECT_NEAR(bubbles[i]->ScreenPosition().y, prevBottom, 1e-6) << i;
  }
}

TEST_F(ClubScreenTest, ControlCharactersInAMessageAreNotDrawn) {
  OpenClub();
  Say("en_general", kMia, Wire("line\none\x1b[31m red", "M\x07ia", 10, 1));
  EXPECT_EQ(TextOf("txt_v_club_chat_in_message_1"), "line one[31m red");
  EXPECT_EQ(TextOf("txt_v_club_chat_message_username_1"), "Mia");
}

TEST_F(ClubScreenTest, FillersKeepAShortChatAtTheBottomAndGoWhenTheListIsFull) {
  OpenClub();
  Say("en_general", kMia, Wire("only one", "Mia"));
  EXPECT_GT(Fillers(), 0u);
  auto* list = p.te.scene.Get<platform::ScrollContainer>(v_club::kMessages);
  // The one bubble ends within one filler cell of the list's bottom.
  platform::Object* bubble = Bubbles()[0];
  // Fillers come in whole cells, so the space below the bubble can be anything up to one cell. It
  // must not be negative, as that would mean the fillers had pushed the bubble past the bottom
  // edge.
  const double bottom = list->ChildOffset(*bubble).y + bubble->H();
  EXPECT_LE(list->H() - bottom, v_club::kFillerCell + 1e-6);
  EXPECT_GE(list->H() - bottom, 0);

  for (int i = 0; i < 40; ++i) Say("en_general", kTom, Wire("more " + std::to_string(i), "Tom"));
  EXPECT_EQ(Fillers(), 0u);
  EXPECT_DOUBLE_EQ(list->Position(), 1.0) << "the list follows the newest message";
}

TEST_F(ClubScreenTest, ABusyRoomKeepsAsManyBubblesAsTheModelKeepsMessages) {
  OpenClub();
  const size_t cap = hub::m_club::kMaxKeptMessages;
  // Deliver is used instead of Say so that all the messages arrive within one tick. The three
  // oldest go and the rest keep their numbers: with a cap of 100, 103 messages would leave bubbles
  // 4 to 103.
  for (size_t i = 1; i <= cap + 3; ++i) p.chat.Deliver("en_general", kTom, Wire("m", "Tom"));
  p.te.Advance(0.05);
  const auto bubbles = Bubbles();
  ASSERT_EQ(bubbles.size(), cap);
  EXPECT_EQ(bubbles.front()->Name(), "obj_v_club_chat_message_4");
  EXPECT_EQ(bubbles.back()->Name(), "obj_v_club_chat_message_" + std::to_string(cap + 3));
  EXPECT_EQ(Obj("obj_v_club_chat_message_1"), nullptr);
  // After a leave the ids start again, and the first bubble is made anew.
  Tap("obj_v_club_chat_tab_news");
  p.te.Advance(0.1);
  Say("en_news", kTom, Wire("fresh", "Tom"));
  EXPECT_EQ(TextOf("txt_v_club_chat_in_message_1"), "fresh");
}

TEST_F(ClubScreenTest, AResumeKeepsTheBubblesAndAddsWhatComesAfterThem) {
  OpenClub();
  Say("en_general", kMia, Wire("one", "Mia"));
  Say("en_general", kMia, Wire("two", "Mia"));
  // On a phone the bubbles stay and numbering goes on, so the next message is number 3. The
  // waiting starts at once with the event, before any time passes, and the new join ends it
  // without a new message.
  p.te.bus.Send(platform::kEventApplicationResumed);
  EXPECT_TRUE(WaitingShown());
  p.te.Advance(0.1);
  EXPECT_FALSE(WaitingShown()) << "the join answer ends the waiting after a resume";
  EXPECT_EQ(Bubbles().size(), 2u);
  Say("en_general", kTom, Wire("three", "Tom"));
  ASSERT_EQ(Bubbles().size(), 3u);
  EXPECT_EQ(TextOf("txt_v_club_chat_in_message_3"), "three");
}

// ---- Entry field, editor, keyboard, sending, back key ------------------------------------

TEST_F(ClubScreenTest, TheEditorOpensAboveTheKeyboardAndKeepsWhatIsTypedInIt) {
  OpenClubReady();
  OpenEditor();
  auto keyboard = Global<hub::v_keyboard>("v_keyboard");
  EXPECT_TRUE(keyboard->IsKeyboardShowed());
  EXPECT_EQ(keyboard->BoundField(), std::string(v_club::kEditorText));
  platform::Object* editor = Obj(v_club::kEditor);
  EXPECT_TRUE(editor->IsShown());
  // Y grows downwards, so the keyboard's top edge is the app height less the keyboard height, and
  // the editor's bottom edge must rest on it.
  const double keyboardTop = Toolkit().GetAppSize().h - Interface().GetKeyboardHeigth();
  EXPECT_NEAR(editor->Y() + editor->H(), keyboardTop, 1e-6);
  EXPECT_TRUE(Obj(v_club::kOutside)->TakesInput());

  Type("hel");
  // Each key message carries the whole text of the edit, not just the new letters, so the view
  // replaces what it holds. Appending would give "helhello".
  Type("hello");
  EXPECT_EQ(View().UnsentText(), "hello");
  // Keys typed into another field do not reach the club's text.
  p.te.bus.Send(hub::m_interface::Event_Interface_Keyboard_KeyPressed,
                Value{{"key", "x"}, {"text", "other"}, {"objName", "ted_v_somewhere_else"}});
  EXPECT_EQ(View().UnsentText(), "hello");

  // A press above the editor closes it; the entry field shows the text.
  Tap(v_club::kOutside);
  p.te.Advance(0.5);
  EXPECT_FALSE(View().KeyboardOpened());
  EXPECT_FALSE(keyboard->IsKeyboardShowed());
  EXPECT_EQ(TextOf(v_club::kEntryFieldText), "hello");
  EXPECT_FALSE(Obj(v_club::kOutside)->TakesInput());
  EXPECT_TRUE(Obj(v_club::kEntryField)->TakesInput());
  // Opening again starts from the kept text.
  OpenEditor();
  EXPECT_EQ(TextOf(v_club::kEditorText), "hello");
}

TEST_F(ClubScreenTest, BackClosesTheOpenEditorFirstThenGoesToTheGamesList) {
  OpenClub();
  // This message ends the waiting, so the press on the entry field can get through.
  Say("en_general", kMia, Wire("hi", "Mia"));
  OpenEditor();
  Back();
  p.te.Advance(0.5);
  EXPECT_FALSE(View().KeyboardOpened());
  EXPECT_FALSE(Global<hub::v_keyboard>("v_keyboard")->IsKeyboardShowed());
  EXPECT_EQ(Current(), "v_club");
  Back();
  p.te.Advance(0.5);
  EXPECT_EQ(Current(), "v_gameslist");
}

TEST_F(ClubScreenTest, SendingSendsTheTextEmptiesTheEntryAndDrawsTheEchoOnTheRight) {
  OpenClub();
  Say("en_general", kMia, Wire("hi", "Mia"));
  OpenEditor();
  Type("see you at the puzzle");
  Tap(v_club::kEditorSend);
  p.te.Advance(0.5);
  const auto sent = Sent();
  // One sent record and, further down, two bubbles show that the player's message is drawn once,
  // from the service's echo, and not a second time at the press.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["msg"], "see you at the puzzle");
  EXPECT_EQ(View().UnsentText(), "");
  EXPECT_EQ(TextOf(v_club::kEditorText), "");
  EXPECT_EQ(TextOf(v_club::kEntryFieldText), "Write a message...");
  EXPECT_FALSE(View().KeyboardOpened());
  ASSERT_EQ(Bubbles().size(), 2u);
  EXPECT_TRUE(Shown("obj_v_club_chat_message_out_2"));
}

TEST_F(ClubScreenTest, BlankTextIsNotSentAndOfflineSendingAsksForTheConnection) {
  OpenClub();
  Say("en_general", kMia, Wire("hi", "Mia"));
  OpenEditor();
  Type("   ");
  Tap(v_club::kEditorSend);
  p.te.Advance(0.5);
  EXPECT_TRUE(Sent().empty());
  EXPECT_FALSE(View().KeyboardOpened()) << "a blank send closes the editor";

  OpenEditor();
  Type("later");
  p.bridge.SetConnectivity(0);
  Net().GoOffline();
  // Connecting at the start may have left the same line in the trace. Clearing it ties the line
  // found below to this attempt to send.
  trace.Clear();
  View().MsgSend();
  EXPECT_TRUE(trace.Contains("[INFO] Connect"));
  EXPECT_TRUE(Sent().empty());
  // The refused text is kept so that the player can send it once the connection is back; a blank
  // send, by contrast, closes the editor.
  EXPECT_EQ(View().UnsentText(), "later");
  EXPECT_TRUE(View().KeyboardOpened()) << "the editor stays as it was";
}

TEST_F(ClubScreenTest, LeavingDisconnectsAndForgetsTheUnsentText) {
  OpenClub();
  Say("en_general", kMia, Wire("hi", "Mia"));
  OpenEditor();
  Type("half a thought");
  Tap(v_club::kOutside);
  p.te.Advance(0.5);
  Tap("obj_v_footer_button_games");
  p.te.Advance(0.5);
  EXPECT_EQ(Current(), "v_gameslist");
  EXPECT_EQ(Calls("leave", "en_general"), 1u);
  EXPECT_EQ(p.chat.Count("disconnect"), 1u);
  EXPECT_FALSE(p.chat.Connected());
  EXPECT_EQ(View().UnsentText(), "");
  EXPECT_EQ(TextOf(v_club::kEntryFieldText), "Write a message...");
  EXPECT_FALSE(Global<hub::v_keyboard>("v_keyboard")->IsKeyboardShowed());
  // This message names the club's own editor, so the field name alone would let it through. After
  // leaving it must still be ignored, or the next visit would begin with old text.
  p.te.bus.Send(hub::m_interface::Event_Interface_Keyboard_KeyPressed,
                Value{{"key", "x"}, {"text", "x"}, {"objName", v_club::kEditorText}});
  EXPECT_EQ(View().UnsentText(), "");

  // The next opening connects again and starts with an empty list.
  OpenClub();
  EXPECT_TRUE(p.chat.Joined("en_general"));
  EXPECT_TRUE(Bubbles().empty());
}

TEST_F(ClubScreenTest, TheClubButtonShowsTheComingSoonPopup) {
  OpenClubReady();
  Tap(v_club::kButtonClub);
  p.te.Advance(0.3);
  EXPECT_TRUE(OnScreen("obj_int_popup"));
  EXPECT_EQ(TextOf("txt_int_popup"), "Coming soon!");
  EXPECT_TRUE(trace.Contains("<club> screen pressed."));
}

// ---- The desktop: no on-screen keyboard --------------------------------------------------

class ClubPcTest : public ClubScreenTest {
 protected:
  // Takes over the helpers of the phone fixture but not its tests: googletest runs a TEST_F only
  // for the fixture it names.
  ClubPcTest() : ClubScreenTest(itest::Facts("pc")) {}
};

TEST_F(ClubPcTest, OpeningNeitherWaitsNorChecksButATabPressDoesBoth) {
  OpenClub();
  EXPECT_FALSE(WaitingShown());
  // With no check and no waiting at the opening, the desktop tests can press the entry field right
  // away, without first delivering a message or answering a check.
  EXPECT_EQ(HistoryChecks(), 0u);
  EXPECT_TRUE(p.chat.Joined("en_general"));
  Tap("obj_v_club_chat_tab_puzzles");
  p.te.Advance(0.1);
  EXPECT_TRUE(WaitingShown());
  EXPECT_EQ(HistoryChecks(), 1u);
}

TEST_F(ClubPcTest, SendReadsWhatWasTypedIntoTheEditor) {
  OpenClub();
  Tap(v_club::kEntryField);
  p.te.Advance(0.5);
  // The typing below names no field and goes to the edit that has the focus, so the focus is
  // asserted first.
  ASSERT_TRUE(p.te.scene.Get<platform::TextEdit>(v_club::kEditorText)->HasFocus());
  p.te.Type("typed on the desktop");
  p.te.Enter();  // the edit's enter action sends
  p.te.Advance(0.5);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["msg"], "typed on the desktop");
  EXPECT_EQ(TextOf(v_club::kEditorText), "");

  // Closing the editor keeps what was typed and shows it in the entry field.
  Tap(v_club::kEntryField);
  p.te.Advance(0.5);
  // The send above emptied the edit, so the draft stands alone and is not added to the sent text.
  p.te.Type("draft");
  Tap(v_club::kOutside);
  p.te.Advance(0.5);
  EXPECT_EQ(View().UnsentText(), "draft");
  EXPECT_EQ(TextOf(v_club::kEntryFieldText), "draft");
}

TEST_F(ClubPcTest, LeavingWithTheEditorOpenPutsTheScreenBack) {
  OpenClub();
  Tap(v_club::kEntryField);
  p.te.Advance(0.5);
  p.te.Type("unsent");
  Tap("obj_v_footer_button_games");  // the footer stays usable on the desktop
  p.te.Advance(0.5);
  // The editor is left open here, so leaving has to do the closing itself. The checks after the
  // second opening cover each part of that state: the open flag, the editor's place, the entry
  // field's input and its prompt.
  ASSERT_EQ(Current(), "v_gameslist");
  EXPECT_EQ(View().UnsentText(), "");
  EXPECT_FALSE(p.te.scene.Get<platform::TextEdit>(v_club::kEditorText)->HasFocus());
  OpenClub();
  EXPECT_FALSE(View().KeyboardOpened());
  EXPECT_FALSE(Obj(v_club::kEditor)->IsShown());
  EXPECT_TRUE(Obj(v_club::kEntryField)->TakesInput());
  EXPECT_EQ(TextOf(v_club::kEntryFieldText), "Write a message...");
}

TEST_F(ClubPcTest, AResumeClearsTheListAndJoinsAgain) {
  OpenClub();
  Say("en_general", kMia, Wire("one", "Mia"));
  // The opposite of the phone, where the bubbles stay and the waiting starts: here the list is
  // emptied as soon as the event is sent, and no waiting is shown.
  p.te.bus.Send(platform::kEventApplicationResumed);
  EXPECT_FALSE(WaitingShown());
  EXPECT_TRUE(Bubbles().empty());
}

}  // namespace

namespace {

// ---- A phone with a notch ----------------------------------------------------------------

platform::PlatformFacts NotchFacts() {
  // Everything but the device model comes from the ordinary iOS facts, so the model is what this
  // fixture adds to make the screen treat the phone as one with a notch.
  platform::PlatformFacts facts = itest::Facts("ios");
  facts.deviceModel = "iPhone X";
  return facts;
}

class ClubNotchTest : public clubtest::ClubTest {
 protected:
  ClubNotchTest() : ClubTest(NotchFacts()) {}
};

TEST_F(ClubNotchTest, TheTopButtonsAreHiddenAndTakeNoPresses) {
  OpenClubReady();
  for (const char* button : {v_club::kButtonClub, v_club::kButtonChat}) {
    // Visibility and input are separate states of an object, so both are checked: a button that
    // was merely invisible could still take a press in its area.
    platform::Object* o = p.te.scene.Find(button);
    EXPECT_FALSE(o->IsVisible()) << button;
    EXPECT_FALSE(o->TakesInput()) << button;
  }
  // The result tells whether the press was taken. The trace is checked as well, because on other
  // phones a press on this button writes that line.
  EXPECT_FALSE(p.te.Tap(v_club::kButtonClub));
  EXPECT_FALSE(trace.Contains("<club> screen pressed."));
}

}  // namespace
