// The on-screen keyboard: key layout per state and screen, typing into the bound field, key
// messages, the slides, rebinding, forced hides, the in-game layout and the desktop build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "hub/hub_fixture.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_vazevev.h"
#include "hub/views/widgets/v_keyboard.h"
#include "platform/registry.h"
#include "platform/store.h"

namespace {

using hub::v_keyboard;
using platform::Value;

// Portrait Android phone by default. At 540 x 960 the layout scale is 960 / 2732, about 0.351,
// which makes the keyboard about 351 units high.
platform::PlatformFacts Phone(int w = 540, int h = 960, int inset = 0) {
  platform::PlatformFacts f;
  f.platform = "android";
  f.screenWidth = w;
  f.screenHeight = h;
  f.bottomInset = inset;
  return f;
}

constexpr const char* kField = "ted_test_field";
constexpr const char* kOther = "ted_test_other";

// Starts the hub with two spare text fields and the hub's own keyboard. Typing goes through taps
// on the keys and results are read from the field and from the bus spy, so the tests cover the
// path a finger takes.
class KeyboardTest : public hubtest::HubTest {
 protected:
  // The facts go to the base class here because the screen and the platform must be settled before
  // SetUp starts the hub. Derived fixtures change them only through this argument.
  explicit KeyboardTest(platform::PlatformFacts facts = Phone()) : HubTest(std::move(facts)) {}

  void SetUp() override {
    StartAndLoad();
    // The loader keeps the interface layer hidden and deaf until it leaves.
    p.te.scene.InterfaceLayer().SetVisible(true);
    p.te.scene.InterfaceLayer().SetInput(true);
    MakeField(kField, 0);
    MakeField(kOther, 0);
    kb = Global<v_keyboard>("v_keyboard");
    ASSERT_TRUE(kb);
  }

  // The field starts hidden, so a test that later finds it visible knows that Show did it. A limit
  // of 0 means no limit.
  platform::TextEdit* MakeField(const std::string& name, int limit) {
    auto* edit = p.te.scene.Create<platform::TextEdit>(name, &p.te.scene.HubLevel());
    edit->SetPosition(100, 100);
    edit->SetCharLimit(limit);
    edit->SetVisible(false);
    return edit;
  }
  // Looks the field up by name at each call and dereferences the result, so the name must belong
  // to a text edit that is in the scene.
  platform::TextEdit& Field(const char* name = kField) {
    return *p.te.scene.Get<platform::TextEdit>(name);
  }
  platform::Object& Obj(const std::string& name) { return *p.te.scene.Find(name); }
  // A key's button and its label share one code: "key1" is btn_v_keyboard_key1 for taps and
  // positions, and txt_v_keyboard_key1 for the text read by Label.
  platform::Object& Key(const std::string& code) { return Obj("btn_v_keyboard_" + code); }
  std::string Label(const std::string& code) {
    return p.te.scene.Get<platform::Text>("txt_v_keyboard_" + code)->GetText();
  }

  // Shows the keyboard on the field and waits for the slide to end.
  void Open(const char* field = kField, std::optional<std::string> text = std::string(),
            std::function<void()> ret = {}, std::function<void()> cancel = {}) {
    // The default text is an empty string, which empties the field. std::nullopt is a different
    // request: it keeps the text the field already has.
    kb->Show(field, text, std::move(ret), std::move(cancel));
    // The extra 0.02 s carries the clock past the end of the slide, since the keyboard counts as
    // shown only then. A failed ASSERT here leaves this helper but not the calling test.
    p.te.Advance(v_keyboard::kSlideTime + 0.02);
    ASSERT_TRUE(kb->IsKeyboardShowed());
  }
  // Presses and releases a key where a finger would.
  void Press(const std::string& code) {
    // The tap has to hit something, so a hidden or covered key fails here with its code in the
    // message instead of showing up later as missing text.
    ASSERT_TRUE(p.te.Tap("btn_v_keyboard_" + code)) << code;
    p.te.Advance(0.25);  // the key's flash
  }
  // Holds what was sent since the last bus.Clear(), in order. Tests clear after Open, so the list
  // matches their own presses one to one.
  std::vector<Value> KeyMessages() {
    return bus.Payloads(hub::m_interface::Event_Interface_Keyboard_KeyPressed);
  }

  // The instance the running hub uses. The in-game tests delete its scene objects and work with a
  // second instance, so they must not go on using this one.
  std::shared_ptr<v_keyboard> kb;
};

// ---- Layout --------------------------------------------------------------------------------

struct Screen {
  int w, h, inset;
};

// Runs each layout test once per screen. Keys are measured relative to the key block, whose origin
// is the middle of the keyboard's bottom edge: x runs both ways from 0 and keys have negative y.
class KeyboardLayoutTest : public KeyboardTest, public ::testing::WithParamInterface<Screen> {
 protected:
  KeyboardLayoutTest() : KeyboardTest(Phone(GetParam().w, GetParam().h, GetParam().inset)) {}

  double Left(const std::string& code) {
    // The input rectangle is relative to the key's own position, so its x is added to the key's X
    // to get an edge.
    const auto& r = Key(code).InputRects().at(0);
    return Key(code).X() + r.x;
  }
  double Right(const std::string& code) { return Left(code) + Key(code).InputRects().at(0).w; }
  double Width(const std::string& code) { return Key(code).InputRects().at(0).w; }
};

TEST_P(KeyboardLayoutTest, KeysFollowTheFormulasInEveryState) {
  const Screen sc = GetParam();
  // The smaller ratio wins, so that the design of 1536 x 2732 fits both ways. On the screens used
  // here it is the height's: 960 / 2732 is just below 540 / 1536.
  const double s = std::min(sc.w / 1536.0, sc.h / 2732.0);
  const double W = sc.w;
  // Ten keys and nine gaps of 22 s fill the width less 30 s. For 540 x 960 this gives (540 - 10.5
  // - 69.6) / 10, about 46.
  const double w = (W - 30 * s - 9 * 22 * s) / 10;
  // Shift and backspace share what seven letter keys and eight gaps leave of the same width, about
  // 72.8 each at 540 x 960. The num and return keys are expected to have this width too.
  const double sys = (W - 30 * s - 8 * 22 * s - 7 * w) / 2;
  const double g = 22 * s;
  // Centre of the bottom row: half a key (85 s) plus 120 s above the bottom edge, and above the
  // inset as well. With s about 0.703 and an inset of 60 that is about -204.
  const double y0 = -(85 * s + 120 * s + sc.inset);
  // A key's height plus the gap between rows. The first row lies three steps above the bottom one,
  // at -844 s without an inset, so its top edge at 929 s stays inside the 1000 s of the keyboard.
  const double rowStep = 170 * s + 43 * s;
  EXPECT_NEAR(kb->GetKeyboardHeight(), 1000 * s + sc.inset, 1e-9);
  EXPECT_NEAR(Obj("v_keyboard").X(), W / 2, 1e-9);
  // The origin is the bottom edge, so a whole keyboard height below the screen puts the top edge
  // exactly on the screen's end.
  EXPECT_NEAR(Obj("v_keyboard").Y(), sc.h + kb->GetKeyboardHeight(), 1e-9) << "hidden at Init";

  // Widths: every row of keys and gaps spans W - 30 s.
  EXPECT_NEAR(10 * Width("key1") + 9 * g, W - 30 * s, 1e-6);
  EXPECT_NEAR(Width("key_shift") + 7 * w + Width("key_backspace") + 8 * g, W - 30 * s, 1e-6);
  EXPECT_NEAR(Width("key_num") + Width("key_comma") + Width("key_space") + Width("key_dot") +
                  Width("key_return") + 4 * g,
              W - 30 * s, 1e-6);
  EXPECT_NEAR(Width("key_num"), sys, 1e-9);
  EXPECT_NEAR(Width("key_return"), sys, 1e-9);
  EXPECT_NEAR(Width("key_comma"), w, 1e-9);
  // The first row is centred; the bottom row starts 30 s in from the left of the key block.
  EXPECT_NEAR(Left("key1"), -(W - 30 * s) / 2, 1e-6);
  EXPECT_NEAR(Right("key10"), (W - 30 * s) / 2, 1e-6);
  // Counts ten gaps where the row has nine, so A comes to W + 22 s. The bottom row therefore
  // starts at -W/2 + 19 s, which is 4 s to the right of the first row, and ends at W/2 - 11 s.
  const double A = 10 * w + 10 * g + 30 * s;
  EXPECT_NEAR(Left("key_num"), -A / 2 + 30 * s, 1e-6);
  EXPECT_NEAR(Right("key_return"), -A / 2 + 30 * s + W - 30 * s, 1e-6);
  EXPECT_NEAR(Left("key_shift"), -A / 2 + 30 * s, 1e-6);
  EXPECT_NEAR(Right("key_backspace"), A / 2 - 30 * s, 1e-6);
  for (const char* code : {"key_shift", "key_backspace"})
    EXPECT_NEAR(Key(code).Y(), y0 - rowStep, 1e-9);
  for (const char* code : {"key_num", "key_comma", "key_space", "key_dot", "key_return"})
    EXPECT_NEAR(Key(code).Y(), y0, 1e-9) << code;
  // Every key is as high as a key, its input area its face.
  EXPECT_NEAR(Key("key5").InputRects().at(0).h, 170 * s, 1e-9);

  // One state to reach and what it must look like. Each entry of rows holds the first and last key
  // number of a row; the same keys are regrouped between states, so key20 opens the third row in
  // letters but closes the second in numbers.
  struct State {
    const char* what;
    std::vector<const char*> presses;  // from letters
    std::vector<std::vector<int>> rows;
    bool numbers;
    std::string key1, key20, num, shiftIcon;
  };
  // The num key's label tells where it leads back to, case included: "ABC" while shift is held and
  // "abc" otherwise. The digits themselves do not change with shift.
  const State states[] = {
      {"letters", {}, {{1, 10}, {11, 19}, {20, 26}}, false, "q", "z", "?123", "caps_of"},
      {"shift", {"key_shift"}, {{1, 10}, {11, 19}, {20, 26}}, false, "Q", "Z", "?123", "caps_on"},
      {"numbers", {"key_num"}, {{1, 10}, {11, 20}, {21, 28}}, true, "1", "=", "abc", "caps_of"},
      {"numbers with shift",
       {"key_shift", "key_num"},
       {{1, 10}, {11, 20}, {21, 28}},
       true,
       "1",
       "=",
       "ABC",
       "caps_on"},
  };
  // Each state starts from a new Open, which brings the letters back, so the presses of the
  // previous state do not carry over.
  for (const State& st : states) {
    SCOPED_TRACE(st.what);
    Open();
    for (const char* code : st.presses) Press(code);
    for (int r = 1; r <= 3; ++r) {
      const int first = st.rows[r - 1][0], last = st.rows[r - 1][1];
      const int n = last - first + 1;
      // On the 540-wide screen key28 would end near 211 without this half key, past the backspace
      // key, which starts near 190 if it and shift are equally wide. Moved left, it ends near 188.
      const double shiftLeft = (st.numbers && r == 3) ? w / 2 : 0;
      for (int j = 1; j <= n; ++j) {
        const std::string code = "key" + std::to_string(first + j - 1);
        // Centres n keys around 0. With nine keys the fifth sits at 0 and the first at -4 (w + g);
        // with ten the first sits at -4.5 (w + g).
        EXPECT_NEAR(Key(code).X(), (j - (n + 1) / 2.0) * (w + g) - shiftLeft, 1e-6) << code;
        EXPECT_NEAR(Key(code).Y(), y0 - (4 - r) * rowStep, 1e-6) << code;
        EXPECT_TRUE(Key(code).IsVisible()) << code;
      }
    }
    EXPECT_EQ(Key("key27").IsVisible(), st.numbers);
    EXPECT_EQ(Key("key28").IsVisible(), st.numbers);
    // In the number state key21 lies where shift was, so shift has to go or the two would overlap.
    EXPECT_EQ(Key("key_shift").IsVisible(), !st.numbers);
    EXPECT_EQ(Label("key1"), st.key1);
    EXPECT_EQ(Label("key20"), st.key20);
    EXPECT_EQ(Label("key_num"), st.num);
    // Third row in letters is z, x, c, v from key20 on, so key23 is the v. It is checked because
    // its number-state label is a quotation mark, which needs correct escaping.
    EXPECT_EQ(Label("key23"), st.numbers ? "\"" : (st.key1 == "Q" ? "V" : "v"));
    // The icon is checked in the number states too, although the shift key is hidden there: it
    // shows that the held shift outlives the change of state.
    const std::string icon = p.te.scene.Get<platform::Sprite>(v_keyboard::kShiftIcon)->ImagePath();
    EXPECT_EQ(icon, "assets/vazevev/resources/keyboard/" + st.shiftIcon);
    if (st.numbers) {
      // The third number row ends left of the backspace key.
      EXPECT_LT(Right("key28"), Left("key_backspace"));
    }
    kb->Hide();
    // Longer than the slide-out, so the next Open starts from a parked keyboard.
    p.te.Advance(0.3);
  }
}

TEST_P(KeyboardLayoutTest, KeysAreMadeOnceAndTheBackgroundCoversTheKeyboard) {
  // The count is taken after the hub's start has already built the keys. Laying them out again
  // must reuse those objects, or each new layout would leave a second set in the scene.
  const size_t objects = p.te.scene.ObjectCount();
  kb->SetKeys();
  kb->SetKeys();
  EXPECT_EQ(p.te.scene.ObjectCount(), objects);
  const auto& bg = Obj(v_keyboard::kBackground);
  // The background is taken to be 64 units wide before scaling, so a screen width of 540 needs a
  // scale of 8.4375.
  EXPECT_NEAR(bg.ScaleX() * 64, GetParam().w, 1e-6);
  EXPECT_NEAR(bg.ScaleY() * 64, kb->GetKeyboardHeight(), 1e-6);
  EXPECT_NEAR(bg.Y(), -kb->GetKeyboardHeight() / 2, 1e-9);
}

// Parked below the screen the keyboard shows nothing, not even a line along the screen's
// bottom (over a game no footer hides it); shown, the separator line runs along its top edge.
TEST_P(KeyboardLayoutTest, ParkedNothingOfItReachesTheScreen) {
  // Screen y grows downwards, so the top is the smaller y of the two left corners after the full
  // transform. Taking the minimum keeps this right even if the box is flipped.
  auto top = [this](const char* name) {
    platform::Object& o = Obj(name);
    const platform::Rect box = o.LocalBox();
    const platform::Affine t = o.ScreenTransform();
    return std::min(t.Apply({box.x, box.y}).y, t.Apply({box.x, box.y + box.h}).y);
  };
  // The line has a thickness of its own. Centred on the background's edge it would stick out by
  // half of it and stay visible while parked, so its top is tested apart from the background's.
  for (const char* name : {v_keyboard::kBackground, v_keyboard::kBackgroundLine}) {
    EXPECT_GE(top(name), GetParam().h - 1e-6) << name;
  }
  Open();
  EXPECT_NEAR(top(v_keyboard::kBackgroundLine), top(v_keyboard::kBackground), 1e-6);
  EXPECT_NEAR(top(v_keyboard::kBackground), GetParam().h - kb->GetKeyboardHeight(), 1e-6);
}

// The second screen doubles the first, and s with it. The third adds an inset of 60, which raises
// the rows and the height but leaves the key widths alone.
INSTANTIATE_TEST_SUITE_P(Screens, KeyboardLayoutTest,
                         ::testing::Values(Screen{540, 960, 0}, Screen{1080, 1920, 0},
                                           Screen{1080, 1920, 60}));

// ---- Typing --------------------------------------------------------------------------------

TEST_F(KeyboardTest, TypingTable) {
  // One field is reused for all rows. reported has an entry for each press, also for presses that
  // type nothing, such as shift or a key on a full field.
  struct Case {
    const char* what;
    int limit;
    std::string start;
    std::vector<const char*> keys;
    std::string text;                   // the field after the keys
    std::vector<std::string> reported;  // `text` of each key message
  };
  // Shift lasts for one typed character, be it a letter, digit or space, while the num key leaves
  // it held. Limits count UTF-8 bytes but deletion takes whole characters: "añ" already fills a
  // limit of 3, and one backspace removes all three bytes of "€".
  const Case cases[] = {
      {"ASCII",
       0,
       "",
       {"key1", "key2", "key_space", "key_dot"},
       "qw .",
       {"q", "qw", "qw ", "qw ."}},
      {"shift for one letter", 0, "", {"key_shift", "key1", "key1"}, "Qq", {"", "Q", "Qq"}},
      {"shift twice types nothing", 0, "", {"key_shift", "key_shift", "key1"}, "q", {"", "", "q"}},
      {"num and back", 0, "", {"key_num", "key1", "key_num", "key1"}, "1q", {"", "1", "1", "1q"}},
      {"shift survives num and back",
       0,
       "",
       {"key_shift", "key_num", "key_num", "key1"},
       "Q",
       {"", "", "", "Q"}},
      {"a digit releases the shift",
       0,
       "",
       {"key_shift", "key_num", "key11", "key_num", "key1"},
       "@q",
       {"", "", "@", "@", "@q"}},
      {"space releases the shift",
       0,
       "",
       {"key_shift", "key_space", "key1"},
       " q",
       {"", " ", " q"}},
      {"limit reached", 3, "ab", {"key1", "key2"}, "abq", {"abq", "abq"}},
      {"a full field takes nothing", 10, "0123456789", {"key1"}, "0123456789", {"0123456789"}},
      {"the limit counts bytes", 3, "añ", {"key1"}, "añ", {"añ"}},
      {"no limit",
       0,
       "",
       {"key1", "key1", "key1", "key1", "key1", "key1"},
       "qqqqqq",
       {"q", "qq", "qqq", "qqqq", "qqqqq", "qqqqqq"}},
      {"backspace over a two-byte character", 0, "hé", {"key_backspace"}, "h", {"h"}},
      {"backspace over a three-byte character",
       0,
       "a€",
       {"key_backspace", "key_backspace"},
       "",
       {"a", ""}},
      {"backspace on an empty field", 0, "", {"key_backspace"}, "", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Field().SetCharLimit(c.limit);
    Open(kField, c.start);
    // Cleared after Open, so only the messages of the presses below are compared.
    bus.Clear();
    for (const char* code : c.keys) Press(code);
    EXPECT_EQ(Field().GetText(), c.text);
    std::vector<std::string> reported;
    for (const Value& v : KeyMessages()) {
      reported.push_back(v.value("text", ""));
      EXPECT_EQ(v.value("objName", ""), kField);
    }
    EXPECT_EQ(reported, c.reported);
    kb->Hide();
    p.te.Advance(0.3);
  }
}

TEST_F(KeyboardTest, KeyMessagesNameTheKey) {
  Open();
  bus.Clear();
  for (const char* code : {"key_shift", "key3", "key_space", "key_num", "key_backspace"})
    Press(code);
  std::vector<std::string> keys;
  for (const Value& v : KeyMessages()) keys.push_back(v.value("key", ""));
  // Function keys report a name, typing keys the character they produced: key3 after shift gives
  // "E" and space gives " ".
  EXPECT_EQ(keys, (std::vector<std::string>{"shift", "E", " ", "num", "backspace"}));
  // One sound per press, and none from opening the keyboard, as the effects are not cleared
  // beforehand.
  EXPECT_EQ(p.sound.Effects().size(), 5u);
}

TEST_F(KeyboardTest, ShowWithoutTextStartsFromTheFieldsText) {
  Field().SetText("abc");
  Open(kField, std::nullopt);
  bus.Clear();
  // Shift types nothing but still reports the current text, so its message reveals what the
  // keyboard started from without changing it.
  Press("key_shift");
  ASSERT_EQ(KeyMessages().size(), 1u);
  EXPECT_EQ(KeyMessages()[0]["text"], "abc");
}

// ---- Slides, rebinding, hides --------------------------------------------------------------

TEST_F(KeyboardTest, SlidesInAndOutInATwoTenthsSecond) {
  const double shown = kb->ShownY(), hidden = kb->HiddenY();
  EXPECT_GT(hidden, shown);
  kb->Show(
      kField, std::string(), [] {}, nullptr);
  EXPECT_TRUE(Field().IsVisible());
  // The field and the keyboard must not both take input before the slide has ended.
  EXPECT_FALSE(Field().TakesInput() && Obj("v_keyboard").TakesInput());
  // Half of the 0.2 s slide. The later step of 0.11 s ends at 0.21 s, just past its end, so the
  // checks in between see a keyboard still on its way.
  p.te.Advance(0.1);
  const double mid = Obj("v_keyboard").Y();
  EXPECT_LT(mid, hidden);
  EXPECT_GT(mid, shown);
  EXPECT_FALSE(kb->IsKeyboardShowed());
  EXPECT_FALSE(bus.Sent(hub::m_interface::Event_Interface_Keyboard_Shown));
  // A key cannot be pressed during the slide.
  p.te.Tap("btn_v_keyboard_key1");
  EXPECT_TRUE(KeyMessages().empty());
  p.te.Advance(0.11);
  // Compared exactly, not within a tolerance: the slide must finish on its target and not merely
  // near it.
  EXPECT_DOUBLE_EQ(Obj("v_keyboard").Y(), shown);
  EXPECT_TRUE(kb->IsKeyboardShowed());
  EXPECT_EQ(bus.Count(hub::m_interface::Event_Interface_Keyboard_Shown), 1u);
  EXPECT_TRUE(Field().TakesInput());
  EXPECT_TRUE(Field().HasEnterAction());

  kb->Hide();
  // The binding goes at once, while the shown state and the Hides event wait for the end of the
  // slide-out.
  EXPECT_FALSE(kb->BoundField());
  p.te.Advance(0.1);
  EXPECT_TRUE(kb->IsKeyboardShowed()) << "until the slide-out ends";
  EXPECT_FALSE(bus.Sent(hub::m_interface::Event_Interface_Keyboard_Hides));
  p.te.Advance(0.11);
  EXPECT_DOUBLE_EQ(Obj("v_keyboard").Y(), hidden);
  EXPECT_FALSE(kb->IsKeyboardShowed());
  EXPECT_EQ(bus.Count(hub::m_interface::Event_Interface_Keyboard_Hides), 1u);
  kb->Hide();  // on a hidden keyboard: nothing
  p.te.Advance(0.3);
  EXPECT_EQ(bus.Count(hub::m_interface::Event_Interface_Keyboard_Hides), 1u);
}

TEST_F(KeyboardTest, ShowWhileShownRebindsAtOnceInLetters) {
  Open(kField);
  Press("key_shift");
  bus.Clear();
  // Goes through the interface, as hub code would, and must reach the same keyboard. The label is
  // read with no time advanced, so the change of field and state has to happen inside the call.
  Root().Interface()->KeyboardShow(kOther, std::string(), nullptr, nullptr);
  EXPECT_EQ(Label("key1"), "q") << "back to letters";
  EXPECT_TRUE(kb->IsKeyboardShowed());
  Press("key2");
  EXPECT_EQ(Field(kOther).GetText(), "w");
  EXPECT_EQ(Field(kField).GetText(), "");
  ASSERT_EQ(KeyMessages().size(), 1u);
  EXPECT_EQ(KeyMessages()[0]["objName"], kOther);
  EXPECT_FALSE(bus.Sent(hub::m_interface::Event_Interface_Keyboard_Shown)) << "no second slide";
}

TEST_F(KeyboardTest, HideWhileSlidingInSlidesOutAndShowWhileSlidingOutComesBack) {
  kb->Show(kField, std::string(), nullptr, nullptr);
  p.te.Advance(0.1);
  // Turns the keyboard round halfway. The Shown event belongs to the end of a slide-in, so an
  // interrupted one must not send it, even after its original end time has passed.
  kb->Hide();
  p.te.Advance(0.3);
  EXPECT_FALSE(bus.Sent(hub::m_interface::Event_Interface_Keyboard_Shown));
  EXPECT_DOUBLE_EQ(Obj("v_keyboard").Y(), kb->HiddenY());
  Open();
  kb->Hide();
  p.te.Advance(0.1);
  // Binds another field during the slide-out. Open itself fails unless the keyboard is fully shown
  // again after one slide time, so a leftover slide-out must not win.
  Open(kOther);
  EXPECT_DOUBLE_EQ(Obj("v_keyboard").Y(), kb->ShownY());
}

TEST_F(KeyboardTest, ForcedHideRestoresTheFieldAndRunsTheCancelAction) {
  struct Case {
    const char* what;
    bool withCancel;
    std::vector<std::string> ran;
  };
  // The owner hears of a forced close exactly once: through the cancel action if there is one,
  // otherwise through the return action.
  const Case cases[] = {{"with a cancel action", true, {"cancel"}},
                        {"without one, the return action", false, {"return"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Field().SetText("old");
    Field().SetVisible(false);
    std::vector<std::string> ran;
    std::function<void()> cancel;
    // Left empty in the second case, which is how Show is told that there is no cancel action.
    if (c.withCancel) cancel = [&] { ran.push_back("cancel"); };
    kb->Show(
        kField, std::string("new"), [&] { ran.push_back("return"); }, cancel);
    p.te.Advance(0.25);
    Press("key1");
    EXPECT_EQ(Field().GetText(), "newq");
    // Text, visibility and the owner's call are checked before time moves on, so the restore must
    // happen in Hide itself and not at the end of the slide. "old" comes back, not the "new"
    // passed to Show.
    kb->Hide(nullptr, true);
    EXPECT_EQ(Field().GetText(), "old");
    EXPECT_FALSE(Field().IsVisible());
    EXPECT_EQ(ran, c.ran);
    p.te.Advance(0.3);
    EXPECT_FALSE(kb->IsKeyboardShowed());
  }
}

TEST_F(KeyboardTest, UnforcedHideAppliesItsParametersOnly) {
  Open(kField, std::string("abc"));
  // Without the force flag the typed text stays; only the record's entries are applied to the
  // field. The second half shows that a value that is no record changes nothing and the field
  // stays visible.
  kb->Hide(Value{{"visible", false}});
  EXPECT_FALSE(Field().IsVisible());
  EXPECT_EQ(Field().GetText(), "abc");
  Open(kField, std::string("abc"));
  kb->Hide(Value("not a record"));
  EXPECT_TRUE(Field().IsVisible());
}

TEST_F(KeyboardTest, ReturnRunsTheOwnersFunctionThenClosesAndReportsEnterLast) {
  std::vector<std::string> order;
  int stillListening = 0;
  p.te.bus.Subscribe(hub::m_interface::Event_Interface_Keyboard_Shown, this,
                     [](const std::string&, const platform::Payload&) {});
  // The addresses of the two locals serve as subscriber keys, so one listener can be removed while
  // the other stays.
  p.te.bus.Subscribe(
      hub::m_interface::Event_Interface_Keyboard_KeyPressed, &order,
      [&](const std::string&, const platform::Payload&) { order.push_back("message"); });
  p.te.bus.Subscribe(hub::m_interface::Event_Interface_Keyboard_KeyPressed, &stillListening,
                     [&](const std::string&, const platform::Payload&) { ++stillListening; });
  Open(kField, std::string("hi"), [&] {
    // Runs inside the handling of the return key. By the time the key message goes out, this
    // function has removed the second listener and dropped the binding, which the checks below
    // rely on.
    order.push_back("return");
    // The owner ends its edit: it closes the keyboard and stops listening.
    p.te.bus.Unsubscribe(hub::m_interface::Event_Interface_Keyboard_KeyPressed, &stillListening);
    kb->Hide();
  });
  bus.Clear();
  Press("key_return");
  EXPECT_EQ(order, (std::vector<std::string>{"return", "message"}));
  EXPECT_EQ(stillListening, 0);
  ASSERT_EQ(KeyMessages().size(), 1u);
  EXPECT_EQ(KeyMessages()[0]["key"], "enter");
  // The binding is gone when the message is built, so it carries no text and a null name, although
  // the field itself keeps "hi".
  EXPECT_EQ(KeyMessages()[0]["text"], "");
  EXPECT_TRUE(KeyMessages()[0]["objName"].is_null());
  EXPECT_EQ(Field().GetText(), "hi");
  p.te.Advance(0.3);
  EXPECT_FALSE(kb->IsKeyboardShowed());
  // The owner's Hide and the keyboard's own closing must end in a single Hides event.
  EXPECT_EQ(bus.Count(hub::m_interface::Event_Interface_Keyboard_Hides), 1u);
  p.te.bus.UnsubscribeAll(this);
  // The handler refers to the local order, so it has to be removed before the test returns and
  // order is destroyed.
  p.te.bus.UnsubscribeAll(&order);
}

TEST_F(KeyboardTest, SecretFieldsStayHiddenAndShowAMissingFieldBindsNothing) {
  Field().SetSecret(true);
  Open(kField);
  // Typing reaches a secret field as usual; only showing it is held back.
  Press("key1");
  EXPECT_EQ(Field().GetText(), "q");
  EXPECT_FALSE(Field().IsVisible());
  kb->Hide();
  p.te.Advance(0.3);
  kb->Show("ted_missing", std::string(), nullptr, nullptr);
  // With no such field, Show neither binds nor slides, so the keyboard is still hidden after a
  // full slide time.
  EXPECT_FALSE(kb->BoundField());
  p.te.Advance(0.3);
  EXPECT_FALSE(kb->IsKeyboardShowed());
}

// A character is taken whole or not at all, and the text is unchanged when it is refused. "ab"
// plus "é" makes 2 + 2 = 4 bytes and fits a limit of 4; "abc" plus "é" makes 5 and does not.
TEST(KeyboardText, AppendWithinLimitCountsBytes) {
  struct Case {
    std::string text, character;
    size_t limit;
    bool taken;
  };
  const Case cases[] = {{"", "a", 0, true},     {"abc", "d", 4, true}, {"abcd", "e", 4, false},
                        {"abc", "é", 4, false}, {"ab", "é", 4, true},  {"", "€", 2, false}};
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(v_keyboard::AppendWithinLimit(text, c.character, c.limit), c.taken)
        << c.text << " + " << c.character;
    EXPECT_EQ(text, c.taken ? c.text + c.character : c.text);
  }
}

// ---- In-game layout ------------------------------------------------------------------------

class KeyboardInGameTest : public KeyboardTest {
 protected:
  explicit KeyboardInGameTest(platform::PlatformFacts f) : KeyboardTest(std::move(f)) {}
  // Starts a game, then loads the keyboard again as an in-game form does.
  std::shared_ptr<v_keyboard> ReloadInGame() {
    // The record must be in the store before PlayGame(7), which has to accept it: ready, installed
    // and with an empty packet list.
    p.store.Insert(
        "zurireza/games",
        Value{{"id", 7}, {"ready", true}, {"installed", true}, {"packets", Value::array()}});
    EXPECT_TRUE(Root().GamesList()->PlayGame(7));
    // Both keyboards use the same object names, so the old objects go first; otherwise a lookup by
    // name could return one of them.
    p.te.scene.Delete("v_keyboard");
    auto again = std::dynamic_pointer_cast<v_keyboard>(
        p.registry.LoadInstance("assets/vazevev/scripts/views/mod_v_keyboard"));
    EXPECT_TRUE(again);
    // A freshly loaded instance still needs its Init. EXPECT does not stop the function, hence the
    // test for null; callers assert on the result.
    if (again) again->Init(*Root().Interface(), Root(), *Root().Net());
    return again;
  }
};

class KeyboardInGameAndroidTest : public KeyboardInGameTest {
 protected:
  KeyboardInGameAndroidTest() : KeyboardInGameTest(Phone(1080, 1920)) {}
};

TEST_F(KeyboardInGameAndroidTest, DrawnAtMostFortyFivePercentOfTheShortSideAtFullWidth) {
  auto game = ReloadInGame();
  ASSERT_TRUE(game);
  EXPECT_TRUE(game->IsInGameMode());
  // The scale still comes from the portrait size although the game runs in landscape: 1920 / 2732,
  // about 0.703, so KH is about 703. T is 486, which gives the key root a scale of about 0.69.
  const double s = std::min(1080 / 1536.0, 1920 / 2732.0);
  const double KH = 1000 * s;
  const double T = 0.45 * 1080;
  // The reported height is the unscaled one, not the 486 that is drawn. HiddenY uses it as well,
  // so in a game the keyboard parks lower than its drawn height needs.
  EXPECT_NEAR(game->GetKeyboardHeight(), KH, 1e-9);
  const auto& keysRoot = Obj(v_keyboard::kRootObject);
  EXPECT_NEAR(keysRoot.ScaleX(), T / KH, 1e-9);
  const auto& bg = Obj(v_keyboard::kBackground);
  // The root's scale would shrink the width too, so the background's own scale has to make up for
  // it to span 1920.
  EXPECT_NEAR(bg.ScaleX() * 64 * keysRoot.ScaleX(), 1920, 1e-6) << "full landscape width";
  EXPECT_NEAR(bg.ScaleY() * 64 * keysRoot.ScaleY(), T, 1e-6);
  EXPECT_NEAR(Obj("v_keyboard").X(), 960, 1e-9);
  EXPECT_NEAR(game->ShownY(), 1080, 1e-9);
  EXPECT_NEAR(game->HiddenY(), 1080 + KH, 1e-9);
  EXPECT_EQ(Obj("v_keyboard").Parent(), &p.te.scene.InterfaceLayer());
  // Keys are drawn w wide: their widths are divided by k.
  const double w = (1920 - 30 * s - 9 * 22 * s) / 10;
  // Drawn width is about 176, so the key itself is about 254 wide before the root's scale.
  EXPECT_NEAR(Key("key1").InputRects().at(0).w * keysRoot.ScaleX(), w, 1e-6);
}

class KeyboardInGameIphoneTest : public KeyboardInGameTest {
 protected:
  static platform::PlatformFacts Facts() {
    platform::PlatformFacts f = Phone(1125, 2436);
    f.platform = "ios";
    f.deviceModel = "iPhone X";
    return f;
  }
  KeyboardInGameIphoneTest() : KeyboardInGameTest(Facts()) {}
};

TEST_F(KeyboardInGameIphoneTest, OnAnIphoneXTheCentreLiesFiftyEightUnitsLeft) {
  auto game = ReloadInGame();
  ASSERT_TRUE(game);
  // The starting point is 512, not half of the phone's long side as on the Android screen above.
  // Moved left by 58 it becomes 454.
  EXPECT_NEAR(Obj("v_keyboard").X(), 512 - 58, 1e-9);
}

TEST_F(KeyboardTest, OutsideAGameTheHeightIsNotLimited) {
  EXPECT_FALSE(kb->IsInGameMode());
  // At 540 x 960 the keyboard is about 351 high, well over 45 percent of 540 (243), so a limit
  // applied outside a game would show up as a scale below 1.
  EXPECT_DOUBLE_EQ(Obj(v_keyboard::kRootObject).ScaleX(), 1.0);
}

// ---- Desktop -------------------------------------------------------------------------------

class KeyboardDesktopTest : public KeyboardTest {
 protected:
  static platform::PlatformFacts Facts() {
    platform::PlatformFacts f = Phone();
    f.platform = "pc";
    return f;
  }
  KeyboardDesktopTest() : KeyboardTest(Facts()) {}
};

// Where the keyboard is off, Show still binds, fills and focuses the field but leaves the keyboard
// parked, and the text comes from the platform. The owner's return function then hangs on the
// enter key.
TEST_F(KeyboardDesktopTest, TheDesktopTypesThroughThePlatformsTextInput) {
  EXPECT_FALSE(kb->IsOn());
  int returned = 0;
  Field().SetCharLimit(5);
  kb->Show(
      kField, std::string("ab"), [&] { ++returned; }, nullptr);
  EXPECT_TRUE(Field().IsVisible());
  EXPECT_TRUE(Field().HasFocus());
  p.te.Advance(0.3);
  EXPECT_FALSE(kb->IsKeyboardShowed());
  EXPECT_DOUBLE_EQ(Obj("v_keyboard").Y(), kb->HiddenY());
  // "ab" plus "cé" is exactly 5 bytes, so the limit of 5 just lets it through.
  p.te.Type("cé");
  EXPECT_EQ(Field().GetText(), "abcé");
  p.te.Enter();
  EXPECT_EQ(returned, 1);
  kb->Hide(Value{{"visible", false}});
  EXPECT_FALSE(Field().IsVisible());
  EXPECT_EQ(kb->BoundField(), kField) << "the binding stays until the next Show";
  // The spy is not cleared in this test, so none of these messages may have been sent since the
  // start, typing and enter included.
  for (const char* name : {hub::m_interface::Event_Interface_Keyboard_KeyPressed,
                           hub::m_interface::Event_Interface_Keyboard_Shown,
                           hub::m_interface::Event_Interface_Keyboard_Hides}) {
    EXPECT_FALSE(bus.Sent(name)) << name;
  }
}

TEST_F(KeyboardDesktopTest, InsideTheEditorTheKeyboardIsOn) {
  p.te.trace.SetEditor(true);
  // The keyboard was set up before the editor flag was raised, so it is set up again for the flag
  // to take effect.
  kb->Init(*Root().Interface(), Root(), *Root().Net());
  EXPECT_TRUE(kb->IsOn());
  Open();
  Press("key1");
  EXPECT_EQ(Field().GetText(), "q");
}

}  // namespace
