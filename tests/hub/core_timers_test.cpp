// One-shot named timers through StartTimer and StopTimer of vazevev.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "hub_fixture.h"

namespace {

// Checks named timers in virtual time. Each test gets a hub that is created but not started,
// starts timers through Toolkit() and moves the clock with p.te.Advance, so an end function is
// expected to run inside an Advance call. End functions append to `ran`, whose content and order
// are then compared. A running timer is also a scene object under its own name, so Find on that
// name tells whether it still exists.
class TimersTest : public hubtest::HubTest {
 protected:
  void SetUp() override { CreateHub(); }
  platform::Scene& Scene() { return p.te.scene; }
  std::vector<std::string> ran;
};

TEST_F(TimersTest, RestartingANamedTimerDropsTheFirstEndFunction) {
  EXPECT_EQ(Toolkit().StartTimer("tmr_x", 1.0, [this] { ran.push_back("first"); }), "tmr_x");
  p.te.Advance(0.5);
  Toolkit().StartTimer("tmr_x", 1.0, [this] { ran.push_back("second"); });
  p.te.Advance(0.9);  // 1.4 s: past the first deadline, before the second
  EXPECT_TRUE(ran.empty());
  // 1.6 s in all, past the second deadline at 0.5 + 1.0 = 1.5 s.
  p.te.Advance(0.2);
  EXPECT_EQ(ran, std::vector<std::string>{"second"});
  // Long enough for a repeat of either timer to show: each end function may run at most once.
  p.te.Advance(2.0);
  EXPECT_EQ(ran, std::vector<std::string>{"second"});
}

TEST_F(TimersTest, TheTimerObjectIsGoneBeforeItsEndFunctionSoItCanRestartItself) {
  int rounds = 0;
  // A named std::function, because a lambda cannot refer to itself through `auto`. It captures
  // itself and `rounds` by reference, so both must outlive the last round, which the Advance below
  // reaches within this body.
  std::function<void()> again = [&] {
    EXPECT_EQ(Scene().Find("tmr_loop"), nullptr);
    // Rounds 1 and 2 start the next timer and round 3 does not, so the chain ends after about 0.3
    // s of the 1.0 s.
    if (++rounds < 3) Toolkit().StartTimer("tmr_loop", 0.1, again);
  };
  Toolkit().StartTimer("tmr_loop", 0.1, again);
  p.te.Advance(1.0);
  EXPECT_EQ(rounds, 3);
  EXPECT_EQ(Scene().Find("tmr_loop"), nullptr);
}

TEST_F(TimersTest, NamelessTimersStartedTogetherGetDifferentNamesAndBothRun) {
  const std::string prefix = hub::vazevev::kCommonTimerPrefix;
  std::vector<std::string> names;
  for (int i = 0; i < 50; ++i) {
    names.push_back(Toolkit().StartTimer(0.2, [this, i] { ran.push_back(std::to_string(i)); }));
  }
  std::set<std::string> distinct(names.begin(), names.end());
  // The set drops duplicates, so equal sizes mean that no name was given twice.
  EXPECT_EQ(distinct.size(), names.size());
  for (const std::string& name : names) {
    // rfind from position 0 can match only at the start, which makes this a "starts with" test. It
    // is an ASSERT because the number is cut out behind the prefix next.
    ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
    const int n = std::stoi(name.substr(prefix.size()));
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 10000);
    ASSERT_NE(Scene().Find(name), nullptr);
    EXPECT_EQ(Scene().Find(name)->Parent(), &Scene().InterfaceLayer()) << "the default parent";
  }
  p.te.Advance(0.25);
  EXPECT_EQ(ran.size(), names.size());
}

TEST_F(TimersTest, StopTimer) {
  Toolkit().StartTimer("tmr_stop", 0.5, [this] { ran.push_back("stopped"); });
  Toolkit().StopTimer("tmr_stop");
  p.te.Advance(1.0);
  EXPECT_TRUE(ran.empty());

  Toolkit().StartTimer("tmr_done", 0.1, [this] { ran.push_back("done"); });
  p.te.Advance(0.2);
  Toolkit().StopTimer("tmr_done");  // after its end: changes nothing
  Toolkit().StopTimer("tmr_never_started");
  EXPECT_EQ(ran, std::vector<std::string>{"done"});
}

TEST_F(TimersTest, StopTimerLeavesObjectsThatAreNoTimers) {
  // A screen's root with a child sprite, and a loose sprite, all under names a caller might
  // hand to StopTimer by mistake.
  auto* root = Scene().Create(platform::Kind::kLayout, "v_screen", &Scene().HubLevel());
  Scene().Create(platform::Kind::kSprite, "spr_child", root);
  Scene().Create(platform::Kind::kSprite, "spr_loose", &Scene().InterfaceLayer());
  for (const char* name : {"v_screen", "spr_child", "spr_loose"}) {
    SCOPED_TRACE(name);
    Toolkit().StopTimer(name);
    // A tick before the lookup, so that a removal put off until the next tick would be noticed
    // too.
    p.te.Advance(0.02);
    ASSERT_NE(Scene().Find(name), nullptr);
  }
  EXPECT_EQ(Scene().Find("spr_child")->Parent(), root);
}

TEST_F(TimersTest, TimeAsNumberOrNumericText) {
  struct Case {
    platform::Value time;
    bool starts;
    // The end function must have run by then, but not yet 0.1 s earlier: for 0.3 s, silent at 0.25
    // and done at 0.35.
    double firesBy;  // seconds
  };
  const Case cases[] = {
      {0.3, true, 0.35},
      {"0.3", true, 0.35},
      {" 0.3 ", true, 0.35},
      {2, true, 2.05},
      {"abc", false, 0},
      {"0.3s", false, 0},
      {"", false, 0},
      {platform::Value(), false, 0},
      {platform::Value::array(), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time.dump());
    ran.clear();
    // Without this an error traced for an earlier case would satisfy the check of a later one.
    trace.Clear();
    const std::string name =
        Toolkit().StartTimer("tmr_case", c.time, [this] { ran.push_back("end"); });
    if (!c.starts) {
      EXPECT_EQ(name, "");
      EXPECT_TRUE(trace.Contains("[ERROR] StartTimer"));
      EXPECT_EQ(Scene().Find("tmr_case"), nullptr);
      continue;
    }
    p.te.Advance(c.firesBy - 0.1);
    EXPECT_TRUE(ran.empty());
    p.te.Advance(0.1);
    EXPECT_EQ(ran.size(), 1u);
  }
}

TEST_F(TimersTest, TimersRunUnderHiddenOrDetachedParents) {
  auto* hidden = Scene().Create(platform::Kind::kPlain, "obj_hidden", &Scene().InterfaceLayer());
  hidden->SetVisible(false);
  Scene().Create(platform::Kind::kPlain, "obj_stored");  // in storage
  Toolkit().StartTimer(
      "tmr_hidden", 0.1, [this] { ran.push_back("hidden"); }, "obj_hidden");
  Toolkit().StartTimer(
      "tmr_stored", 0.1, [this] { ran.push_back("stored"); }, "obj_stored");
  // Looked up before time advances, since the object is gone once the timer has ended.
  EXPECT_EQ(Scene().Find("tmr_hidden")->Parent(), hidden);
  p.te.Advance(0.2);
  EXPECT_EQ(ran, (std::vector<std::string>{"hidden", "stored"}));
}

TEST_F(TimersTest, AMissingParentFallsBackToTheInterfaceLayer) {
  Toolkit().StartTimer(
      "tmr_orphan", 0.1, [this] { ran.push_back("orphan"); }, "obj_gone");
  EXPECT_TRUE(trace.Contains("obj_gone"));
  EXPECT_EQ(Scene().Find("tmr_orphan")->Parent(), &Scene().InterfaceLayer());
  p.te.Advance(0.2);
  EXPECT_EQ(ran.size(), 1u);
}

TEST_F(TimersTest, TimerWithoutEndFunction) {
  Toolkit().StartTimer("tmr_silent", 0.1);
  // The object is removed at the deadline even though there is nothing to call.
  p.te.Advance(0.2);
  EXPECT_EQ(Scene().Find("tmr_silent"), nullptr);
}

}  // namespace
