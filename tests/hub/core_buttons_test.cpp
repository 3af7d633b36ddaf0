// Buttons bound through ButtonInit of the view root.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "hub/views/v_vazevev.h"
#include "hub_fixture.h"

namespace {

using platform::Point;

// Three objects, of which btn_unbound has no handler and serves as a release target. Each handler
// appends its letter to `fired`, so tests can check which buttons fired and in what order.
class ButtonsTest : public hubtest::HubTest {
 protected:
  void SetUp() override {
    Start();
    MakeButton("btn_a", 100, 100);
    MakeButton("btn_b", 400, 100);
    MakeButton("btn_unbound", 700, 100);
    ASSERT_TRUE(View().ButtonInit("btn_a", [this] { fired.push_back("a"); }));
    ASSERT_TRUE(View().ButtonInit("btn_b", [this] { fired.push_back("b"); }));
  }
  void MakeButton(const std::string& name, double x, double y) {
    // On the hub level: the loader keeps the interface layer hidden and deaf until it leaves.
    auto* sprite = p.te.scene.Create<platform::Sprite>(name, &p.te.scene.HubLevel());
    // The buttons are 100 wide and 300 apart, so they do not overlap, and kEmpty at y 900 lies
    // well below them all.
    sprite->SetPosition(x, y);
    sprite->SetSize(100, 100);
    sprite->SetInputRect({-50, -50, 100, 100});
  }

  static constexpr Point kEmpty{300, 900};
  std::vector<std::string> fired;
};

TEST_F(ButtonsTest, PressAndReleaseTable) {
  struct Case {
    const char* what;
    const char* press;    // object, or nullptr for empty space
    const char* release;  // object, or nullptr for empty space
    std::vector<std::string> fired;
  };
  // A button fires only when press and release land on the same object. Neither half alone is
  // enough, whichever side is missing or different.
  const Case cases[] = {
      {"same button", "btn_a", "btn_a", {"a"}},
      {"onto another bound button", "btn_a", "btn_b", {}},
      {"onto an unbound object", "btn_a", "btn_unbound", {}},
      {"off into empty space", "btn_a", nullptr, {}},
      {"press in empty space, release on a button", nullptr, "btn_b", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fired.clear();
    if (c.press) {
      // A press on a named object must hit it, or the row would prove nothing.
      ASSERT_TRUE(p.te.Press(c.press));
    } else {
      p.te.Press(kEmpty);
    }
    if (c.press && std::string(c.press) == "btn_a") {
      EXPECT_EQ(View().PressedObject(), "btn_a");
    }
    if (c.release) {
      p.te.Release(c.release);
    } else {
      p.te.Release(kEmpty);
    }
    EXPECT_EQ(fired, c.fired);
    EXPECT_EQ(View().PressedObject(), std::nullopt) << "every release clears the pressed object";
  }
}

TEST_F(ButtonsTest, DragOffAndBackStillFiresOnRelease) {
  p.te.Press("btn_a");
  // Moving away does not cancel the press: what counts is the object under the release.
  p.te.Move(kEmpty);
  p.te.Release("btn_a");
  EXPECT_EQ(fired, std::vector<std::string>{"a"});
}

TEST_F(ButtonsTest, TwoButtonsPressedAtOnceOnlyTheLastPressedCanFire) {
  // Released last-pressed first: it fires.
  p.te.Press("btn_a", 0);
  // The second argument tells the touches apart, but both share one pressed-object slot, so this
  // press overwrites btn_a. Once btn_b is released the slot is empty, and the later release of
  // btn_a finds no match.
  p.te.Press("btn_b", 1);
  EXPECT_EQ(View().PressedObject(), "btn_b");
  p.te.Release("btn_b", 1);
  p.te.Release("btn_a", 0);
  EXPECT_EQ(fired, std::vector<std::string>{"b"});

  // Released first-pressed first: its release clears the slot, so neither fires.
  fired.clear();
  p.te.Press("btn_a", 0);
  p.te.Press("btn_b", 1);
  p.te.Release("btn_a", 0);
  p.te.Release("btn_b", 1);
  EXPECT_TRUE(fired.empty());
}

TEST_F(ButtonsTest, AHandlerThatFailsHalfWayKeepsWhatItDidAndWorksAgain) {
  int steps = 0;
  // Replaces the handler bound in SetUp(), which is why `fired` holds no "a" at the end.
  ASSERT_TRUE(View().ButtonInit("btn_a", [&steps] {
    ++steps;
    throw std::runtime_error("half-way");
  }));
  trace.Clear();
  // The tap still counts as handled and the exception does not reach the test. The step made
  // before the throw stays, and the pressed slot is cleared, so the next tap works.
  EXPECT_TRUE(p.te.Tap("btn_a"));
  EXPECT_EQ(steps, 1);
  EXPECT_TRUE(trace.Lines().empty()) << "nothing is reported: " << trace.Lines().front();
  EXPECT_EQ(View().PressedObject(), std::nullopt);
  EXPECT_TRUE(p.te.Tap("btn_a"));
  EXPECT_EQ(steps, 2);
  // Other buttons are unaffected.
  EXPECT_TRUE(p.te.Tap("btn_b"));
  EXPECT_EQ(fired, std::vector<std::string>{"b"});
}

TEST_F(ButtonsTest, FurtherValuesAreCapturedAtBindingAndBindingAgainReplaces) {
  std::vector<std::string> got;
  std::string value = "first";
  ASSERT_TRUE(View().ButtonInit(
      "btn_a", [&got](const std::string& v, int n) { got.push_back(v + std::to_string(n)); }, value,
      1));
  // The binding holds its own copy, so both taps still give "first" and 1, joined to "first1".
  value = "changed";
  p.te.Tap("btn_a");
  p.te.Tap("btn_a");
  EXPECT_EQ(got, (std::vector<std::string>{"first1", "first1"}));
  EXPECT_TRUE(fired.empty()) << "the earlier handler is gone";

  // Binding to an object that does not exist returns false and traces its name.
  EXPECT_FALSE(View().ButtonInit("btn_missing", [] {}));
  EXPECT_TRUE(trace.Contains("btn_missing"));
}

TEST_F(ButtonsTest, AHandlerMayDeleteItsOwnButton) {
  // The button is deleted while its handler is running. The push_back after it uses the captured
  // `this`, so the handler must outlive the object it was bound to.
  ASSERT_TRUE(View().ButtonInit("btn_a", [this] {
    p.te.scene.Delete("btn_a");
    fired.push_back("deleted");
  }));
  p.te.Tap("btn_a");
  EXPECT_EQ(fired, std::vector<std::string>{"deleted"});
  EXPECT_EQ(p.te.scene.Find("btn_a"), nullptr);
  EXPECT_EQ(View().PressedObject(), std::nullopt);
  // Shows that the deletion left no stale press behind to block other buttons.
  p.te.Tap("btn_b");
  ASSERT_FALSE(fired.empty());
  EXPECT_EQ(fired.back(), "b");
}

TEST_F(ButtonsTest, AClonedButtonFiresOnlyForAPressAndReleaseOnItself) {
  // A list row copied from its template keeps the template's handler.
  platform::Object* clone = p.te.scene.Clone("btn_a", "_1", &p.te.scene.HubLevel(), false);
  ASSERT_NE(clone, nullptr);
  // Moved off the template, so that a press on one does not land on the other.
  clone->SetPosition(100, 400);
  struct Case {
    const char* press;
    const char* release;
    std::vector<std::string> fired;
  };
  // Both objects run the same handler and push "a", so a match by handler would wrongly fire the
  // two mixed rows. The objects themselves are compared.
  const Case cases[] = {
      {"btn_a_1", "btn_a_1", {"a"}},
      {"btn_a_1", "btn_a", {}},
      {"btn_a", "btn_a_1", {}},
      {"btn_a", "btn_a", {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.press) + " -> " + c.release);
    fired.clear();
    ASSERT_TRUE(p.te.Press(c.press));
    EXPECT_EQ(View().PressedObject(), c.press);
    p.te.Release(c.release);
    EXPECT_EQ(fired, c.fired);
    EXPECT_EQ(View().PressedObject(), std::nullopt);
  }
}

}  // namespace
