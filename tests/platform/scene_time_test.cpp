// Time: timers, animations, the engine's tick order and the test engine's stepping.
#include <cmath>

#include "platform/engine.h"
#include "scene_fixture.h"

namespace scene_test {
namespace {

using platform::AnimKey;
using platform::AnimProperty;
using platform::Kind;
using platform::Object;
using platform::PumpSlot;

// ---------------------------------------------------------------------------------------------
// Timers

TEST_F(SceneTest, NamedTimerRestartedWhileRunningFiresOnceAtTheNewDeadline) {
  std::vector<double> fired;
  auto record = [&] { fired.push_back(te.Now()); };
  scene.StartTimer("tmr_a", 0.5, record, &scene.InterfaceLayer());
  te.Advance(0.3);
  scene.StartTimer("tmr_a", 0.5, record, &scene.InterfaceLayer());  // restart: 0.8
  EXPECT_NEAR(scene.Get<platform::Timer>("tmr_a")->SecondsLeft(), 0.5, 1e-9);
  te.Advance(0.45);
  EXPECT_TRUE(fired.empty());  // the first deadline (0.5) passed without a call
  te.Advance(0.1);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_NEAR(fired[0], 0.8, 1.0 / 60 + 1e-9);
  te.Advance(2);
  EXPECT_EQ(fired.size(), 1u);
  EXPECT_EQ(scene.RunningTimerCount(), 0u);
}

TEST_F(SceneTest, TimerObjectIsGoneBeforeItsCallbackWhichMayRestartTheSameName) {
  int runs = 0;
  std::function<void()> again = [&] {
    EXPECT_EQ(scene.Find("tmr_lazyload"), nullptr);  // deleted before the callback
    if (++runs < 3) scene.StartTimer("tmr_lazyload", 0.01, again);
  };
  scene.StartTimer("tmr_lazyload", 0.01, again);
  te.Advance(0.2);
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(scene.Find("tmr_lazyload"), nullptr);
}

TEST_F(SceneTest, TimersRunUnderHiddenInactiveInputlessAndDetachedParents) {
  Object* hidden = scene.Create(Kind::kPlain, "obj_hidden", &scene.InterfaceLayer());
  hidden->SetVisible(false);
  hidden->SetActive(false);
  hidden->SetInput(false);
  scene.InterfaceLayer().SetVisible(false);
  Object* stored = scene.Create(Kind::kPlain, "obj_stored");  // in storage
  Object* detached = scene.Create(Kind::kPlain, "obj_detached", &scene.HubLevel());
  scene.StartTimer("tmr_1", 0.1, Note("hidden"), hidden);
  scene.StartTimer("tmr_2", 0.2, Note("stored"), stored);
  scene.StartTimer("tmr_3", 0.3, Note("detached"), detached);
  scene.Detach(*detached);
  te.Advance(0.35);
  EXPECT_EQ(log, (std::vector<std::string>{"hidden", "stored", "detached"}));
}

TEST_F(SceneTest, DueTimersFireInDeadlineOrderAndNewOnesWaitForTheNextTick) {
  // Started out of order, all due within one jump.
  scene.StartTimer("tmr_c", 0.3, Note("c"));
  scene.StartTimer("tmr_a", 0.1, Note("a"));
  scene.StartTimer("tmr_b", 0.2, [&] {
    log.push_back("b");
    scene.StartTimer("tmr_new", 0, Note("new"));  // due at once, but only next tick
  });
  scene.StartTimer("tmr_a2", 0.1, Note("a2"));  // same deadline: start order
  te.FastForward(1.0);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "a2", "b", "c"}));
  te.Tick(0);
  EXPECT_EQ(log.back(), "new");
}

TEST_F(SceneTest, StoppedOrDeletedTimersNeverCallBack) {
  scene.StartTimer("tmr_stop", 0.1, Note("stop"));
  Object* parent = scene.Create(Kind::kPlain, "obj_parent", &scene.HubLevel());
  scene.StartTimer("tmr_child", 0.1, Note("child"), parent);
  EXPECT_TRUE(scene.StopTimer("tmr_stop"));
  scene.Delete(parent);
  te.Advance(0.5);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(scene.StopTimer("tmr_stop"));  // stopping again changes nothing
  EXPECT_EQ(scene.RunningTimerCount(), 0u);

  // A timer name held by another kind is refused.
  scene.Create(Kind::kSprite, "spr_taken");
  EXPECT_EQ(scene.StartTimer("spr_taken", 1, nullptr), nullptr);
  EXPECT_TRUE(traceSpy.Contains("cannot start timer 'spr_taken'"));
}

TEST_F(SceneTest, OneShotTellsSecondsLeftAndEndlessTellsSecondsSinceStart) {
  platform::Timer* shot = scene.StartTimer("tmr_shot", 2.0, nullptr);
  platform::Timer* endless = scene.StartEndlessTimer("tmr_since");
  te.Advance(0.5);
  EXPECT_NEAR(shot->SecondsLeft(), 1.5, 1e-9);
  EXPECT_NEAR(endless->Elapsed(), 0.5, 1e-9);
  EXPECT_TRUE(endless->IsEndless());
  te.FastForward(100);
  EXPECT_NEAR(endless->Elapsed(), 100.5, 1e-9);
  EXPECT_EQ(scene.Find("tmr_shot"), nullptr);
}

TEST_F(SceneTest, AdvanceStepsSoEveryIntermediateTimerFiresInOrderNearItsDeadline) {
  std::vector<std::pair<std::string, double>> fired;
  for (int i = 1; i <= 5; ++i) {
    std::string name = "tmr_" + std::to_string(i);
    scene.StartTimer(name, 0.02 * (6 - i), [&, name] { fired.push_back({name, te.Now()}); });
  }
  te.Advance(0.1);
  ASSERT_EQ(fired.size(), 5u);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(fired[static_cast<size_t>(k)].first, "tmr_" + std::to_string(5 - k));
    double deadline = 0.02 * (k + 1);
    EXPECT_GE(fired[static_cast<size_t>(k)].second, deadline - 1e-9);
    EXPECT_LE(fired[static_cast<size_t>(k)].second, deadline + 1.0 / 60 + 1e-9);
  }
  EXPECT_NEAR(te.clock.Now(), 0.1, 1e-12);
}

// ---------------------------------------------------------------------------------------------
// Animation

struct CurveCase {
  int curve;
  double quarter, half;  // eased value at t = 0.25 and 0.5 of a 0 -> 100 move
};

class CurveTest : public SceneTest, public ::testing::WithParamInterface<CurveCase> {};

TEST_P(CurveTest, MidwayValueFollowsTheCurve) {
  const CurveCase& c = GetParam();
  Object* o = scene.Create(Kind::kSprite, "spr_moving", &scene.HubLevel());
  o->Animate(AnimProperty::kX, {{0, 0, {0}}, {1.0, c.curve, {100}}});
  EXPECT_DOUBLE_EQ(o->X(), 0);  // the first key applies at once
  te.FastForward(0.25);
  EXPECT_NEAR(o->X(), c.quarter, 1e-9);
  te.FastForward(0.25);
  EXPECT_NEAR(o->X(), c.half, 1e-9);
  te.FastForward(0.5);
  EXPECT_DOUBLE_EQ(o->X(), 100);
  EXPECT_FALSE(o->IsAnimating(AnimProperty::kX));
}

INSTANTIATE_TEST_SUITE_P(Curves, CurveTest,
                         ::testing::Values(CurveCase{0, 25.0, 50.0},      // linear
                                           CurveCase{1, 6.25, 25.0},      // ease-in
                                           CurveCase{2, 43.75, 75.0},     // ease-out
                                           CurveCase{3, 15.625, 50.0}));  // smoothstep

TEST_F(SceneTest, AnimationThroughSeveralKeysWithTwoValuesAndItsEndCallback) {
  Object* o = scene.Create(Kind::kSprite, "spr_tap", &scene.HubLevel());
  o->SetScale(1.2, 1.0);
  o->Animate(AnimProperty::kScale,
             {{0.0, 0, {1.2, 1.0}}, {0.1, 0, {1.176, 0.98}}, {0.2, 0, {1.2, 1.0}}}, false,
             [&] { log.push_back("end " + std::to_string(o->ScaleX())); });
  te.FastForward(0.1);
  EXPECT_NEAR(o->ScaleX(), 1.176, 1e-9);
  EXPECT_NEAR(o->ScaleY(), 0.98, 1e-9);
  te.FastForward(0.05);
  EXPECT_NEAR(o->ScaleX(), 1.188, 1e-9);
  EXPECT_TRUE(log.empty());
  te.FastForward(0.05);
  EXPECT_EQ(log, (std::vector<std::string>{"end 1.200000"}));
  EXPECT_DOUBLE_EQ(o->ScaleY(), 1.0);
}

TEST_F(SceneTest, StoppingOrReplacingAnAnimationRunsNoCallback) {
  Object* o = scene.Create(Kind::kSprite, "spr_kb", &scene.HubLevel());
  o->Animate(AnimProperty::kY, {{0, 0, {0}}, {0.2, 2, {100}}}, false, Note("first"));
  te.FastForward(0.1);
  double mid = o->Y();
  o->StopAnimation(AnimProperty::kY);
  te.Advance(0.5);
  EXPECT_DOUBLE_EQ(o->Y(), mid);  // stays where it stood

  // A new animation of the same values replaces the running one; only the new one ends.
  o->Animate(AnimProperty::kScaleX, {{0, 0, {1}}, {0.2, 0, {2}}}, false, Note("scale x"));
  o->Animate(AnimProperty::kScale, {{0, 0, {1, 1}}, {0.2, 0, {3, 3}}}, false, Note("scale"));
  o->Animate(AnimProperty::kY, {{0, 0, {mid}}, {0.2, 0, {200}}}, false, Note("second"));
  EXPECT_EQ(scene.RunningAnimationCount(), 2u);
  te.Advance(0.5);
  EXPECT_EQ(log, (std::vector<std::string>{"scale", "second"}));
  EXPECT_DOUBLE_EQ(o->ScaleX(), 3);
}

TEST_F(SceneTest, EndCallbackMayStartTheSameProperty_LoopsNeverEnd) {
  Object* o = scene.Create(Kind::kSprite, "spr_chain", &scene.HubLevel());
  o->Animate(AnimProperty::kAlpha, {{0, 0, {1}}, {0.1, 0, {0}}}, false, [&] {
    log.push_back("faded");
    o->Animate(AnimProperty::kAlpha, {{0, 0, {0}}, {0.1, 0, {1}}}, false, Note("back"));
  });
  Object* spinner = scene.Create(Kind::kSprite, "spr_spin", &scene.HubLevel());
  spinner->Animate(AnimProperty::kRotation, {{0, 0, {0}}, {1.0, 0, {360}}}, true, Note("spun"));
  te.Advance(2.25);
  EXPECT_EQ(log, (std::vector<std::string>{"faded", "back"}));
  EXPECT_DOUBLE_EQ(o->Alpha(), 1);
  EXPECT_NEAR(spinner->Rotation(), 90, 1e-6);
  EXPECT_TRUE(spinner->IsAnimating(AnimProperty::kRotation));
}

// An animation resumed from an earlier start shows, from its first tick on, what one running
// since then shows: a loop at its wrapped place, a once-animation part-way or at its end (and
// then ending with its callback). A start not before now (later, or not a time) starts now.
TEST_F(SceneTest, AnimationStartedEarlierMatchesOneRunningSinceThen) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    bool loop;
    double ago;  // how long before now the resumed one says it started (< 0: that far ahead)
    std::vector<std::string> ends;  // the end callbacks from the resumed one's start on
  };
  const Case cases[] = {
      {"loop part-way", true, 1.5, {}},
      {"loop wrapped", true, 7.5, {}},
      {"once part-way", false, 0.5, {"running", "resumed"}},
      {"once past its end", false, 2.5, {"resumed"}},
      {"start ahead of now", true, -1, {}},
      {"no time", true, nan, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<AnimKey> keys = {{0, 0, {0}}, {c.loop ? 6.0 : 1.0, 0, {-360}}};
    const std::string tag = std::to_string(n++);
    Object* running = scene.Create(Kind::kSprite, "spr_running_" + tag, &scene.HubLevel());
    Object* resumed = scene.Create(Kind::kSprite, "spr_resumed_" + tag, &scene.HubLevel());
    const bool earlier = c.ago > 0;  // else both start now
    if (earlier) {
      running->Animate(AnimProperty::kRotation, keys, c.loop, Note("running"));
      te.Advance(c.ago);
    } else {
      te.Advance(1);
      running->Animate(AnimProperty::kRotation, keys, c.loop, Note("running"));
    }
    log.clear();
    scene.Animate(*resumed, AnimProperty::kRotation, keys, c.loop, Note("resumed"),
                  std::isnan(c.ago) ? nan : te.Now() - c.ago);
    EXPECT_NEAR(resumed->Rotation(), running->Rotation(), 1e-6) << "at once";
    if (earlier && c.loop) {
      EXPECT_NE(resumed->Rotation(), 0) << "not from the first key";
    }
    for (int tick = 0; tick < 90; ++tick) {
      te.Advance(1.0 / 60);
      ASSERT_NEAR(resumed->Rotation(), running->Rotation(), 1e-6) << "tick " << tick;
      ASSERT_EQ(resumed->IsAnimating(AnimProperty::kRotation),
                running->IsAnimating(AnimProperty::kRotation))
          << "tick " << tick;
    }
    EXPECT_EQ(log, c.ends);
    scene.StopAnimations(*running);
    scene.StopAnimations(*resumed);
  }
}

// Many objects animated at once, some ending, some stopped, one deleted: each object's own
// animations are found after the ended ones are cleared out, and no other object's.
TEST_F(SceneTest, EachObjectKeepsItsOwnAnimationsWhileOthersEndOrStop) {
  std::vector<Object*> tiles;
  for (int i = 0; i < 6; ++i) {
    Object* o = scene.Create(Kind::kSprite, "spr_tile_" + std::to_string(i), &scene.HubLevel());
    // Even tiles turn for ever; odd ones fade once, the later the higher.
    if (i % 2 == 0) {
      o->Animate(AnimProperty::kRotation, {{0, 0, {0}}, {1.0, 0, {360}}}, true);
    } else {
      o->Animate(AnimProperty::kAlpha, {{0, 0, {1}}, {0.1 * i, 0, {0}}}, false, Note("faded"));
    }
    o->Animate(AnimProperty::kY, {{0, 0, {0}}, {10, 0, {100}}});
    tiles.push_back(o);
  }
  te.Advance(0.15);  // tile 1 has faded: the list of animations is cleared out
  EXPECT_EQ(log, (std::vector<std::string>{"faded"}));
  EXPECT_FALSE(tiles[1]->IsAnimating(AnimProperty::kAlpha));
  EXPECT_TRUE(tiles[1]->IsAnimating(AnimProperty::kY));
  EXPECT_TRUE(tiles[3]->IsAnimating(AnimProperty::kAlpha));
  tiles[2]->StopAnimation(AnimProperty::kRotation);
  tiles[4]->Animate(AnimProperty::kRotation, {{0, 0, {0}}, {1.0, 0, {-360}}}, true);
  EXPECT_TRUE(scene.Delete(tiles[0]));
  te.Advance(0.25);  // tile 3 fades too
  EXPECT_EQ(log, (std::vector<std::string>{"faded", "faded"}));
  EXPECT_FALSE(tiles[2]->IsAnimating(AnimProperty::kRotation));
  EXPECT_TRUE(tiles[2]->IsAnimating(AnimProperty::kY));
  EXPECT_TRUE(tiles[4]->IsAnimating(AnimProperty::kRotation));
  EXPECT_NEAR(tiles[4]->Rotation(), -90, 1e-6);  // the replacement turns, started at 0.15
  EXPECT_TRUE(tiles[5]->IsAnimating(AnimProperty::kAlpha));
  // One turning (4), five moving (1..5), one fading (5).
  EXPECT_EQ(scene.RunningAnimationCount(), 7u);
  for (Object* o : {tiles[1], tiles[2], tiles[3], tiles[4], tiles[5]}) scene.StopAnimations(*o);
  EXPECT_EQ(scene.RunningAnimationCount(), 0u);
}

TEST_F(SceneTest, AfterReplacedAndEndedAnimationsAreSweptTheRunningOneIsSeenAndStops) {
  Object* o = scene.Create(Kind::kSprite, "spr_turn", &scene.HubLevel());
  const std::vector<platform::AnimKey> turn = {{0, 0, {0}}, {1.0, 0, {360}}};
  o->Animate(AnimProperty::kRotation, turn, true);
  o->Animate(AnimProperty::kRotation, turn, true);  // replaces the first
  o->Animate(AnimProperty::kAlpha, {{0, 0, {1}}, {0.1, 0, {0}}});
  te.Advance(0.5);  // the replaced and the ended one are swept
  EXPECT_TRUE(o->IsAnimating(AnimProperty::kRotation));
  EXPECT_FALSE(o->IsAnimating(AnimProperty::kAlpha));
  // A clone does not run the source's animations.
  Object* copy = scene.Clone(*o, "_copy", &scene.HubLevel(), false);
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->IsAnimating(AnimProperty::kRotation));

  o->StopAnimation(AnimProperty::kRotation);
  const double stopped = o->Rotation();
  te.Advance(0.5);
  EXPECT_DOUBLE_EQ(o->Rotation(), stopped);
  EXPECT_EQ(scene.RunningAnimationCount(), 0u);

  // Deleting an object drops its animations; the next one on another object runs.
  o->Animate(AnimProperty::kRotation, turn, true);
  scene.Delete(o);
  EXPECT_EQ(scene.RunningAnimationCount(), 0u);
  copy->Animate(AnimProperty::kRotation, turn, true);
  te.Advance(0.25);
  EXPECT_NEAR(copy->Rotation(), 90, 1e-6);
}

TEST_F(SceneTest, StoppedAnimationsOfDeletedObjectsWaitHarmlesslyForTheirSweep) {
  // Ten spinners; two of them are deleted and one stopped by its id: fewer than half are
  // gone, so their entries stay a while behind the running ones.
  std::vector<Object*> spinners;
  std::vector<platform::AnimationId> ids;
  for (int i = 0; i < 10; ++i) {
    Object* o = scene.Create(Kind::kSprite, "spr_spin_" + std::to_string(i), &scene.HubLevel());
    ids.push_back(o->Animate(AnimProperty::kRotation, {{0, 0, {0}}, {1.0, 0, {360}}}, true));
    spinners.push_back(o);
  }
  te.Advance(0.25);
  ASSERT_TRUE(scene.Delete(spinners[3]));
  ASSERT_TRUE(scene.Delete(spinners[7]));
  scene.StopAnimation(ids[5]);
  // A new object may take the deleted ones' memory; the old entries must not move it.
  Object* late = scene.Create(Kind::kSprite, "spr_late", &scene.HubLevel());
  const platform::AnimationId lateId =
      late->Animate(AnimProperty::kAlpha, {{0, 0, {1}}, {10, 0, {0}}});
  te.Advance(0.25);
  EXPECT_NEAR(spinners[0]->Rotation(), 180, 1e-6);
  EXPECT_NEAR(spinners[5]->Rotation(), 90, 1e-6);  // stopped where it was
  EXPECT_NEAR(late->Alpha(), 0.975, 1e-6);
  EXPECT_DOUBLE_EQ(late->Rotation(), 0);
  struct Case {
    platform::AnimationId id;
    bool running;
  };
  for (const Case& c : std::vector<Case>{{ids[0], true},
                                         {ids[3], false},
                                         {ids[5], false},
                                         {ids[9], true},
                                         {lateId, true},
                                         {lateId + 1, false},
                                         {0, false}}) {
    EXPECT_EQ(scene.IsAnimationRunning(c.id), c.running) << c.id;
  }
  EXPECT_EQ(scene.RunningAnimationCount(), 8u);
  // Once most have stopped they are swept; the rest keep their places and their ids.
  for (int i : {0, 1, 2, 4, 6})
    spinners[static_cast<size_t>(i)]->StopAnimation(AnimProperty::kRotation);
  te.Advance(0.25);
  EXPECT_TRUE(scene.IsAnimationRunning(ids[8]));
  EXPECT_FALSE(scene.IsAnimationRunning(ids[4]));
  scene.StopAnimation(ids[8]);
  EXPECT_FALSE(spinners[8]->IsAnimating(AnimProperty::kRotation));
  EXPECT_TRUE(spinners[9]->IsAnimating(AnimProperty::kRotation));
  EXPECT_NEAR(spinners[9]->Rotation(), 270, 1e-6);
  EXPECT_EQ(scene.RunningAnimationCount(), 2u);
}

TEST_F(SceneTest, BadAnimationKeysAreTracedAndChangeNothing) {
  Object* o = scene.Create(Kind::kSprite, "spr_bad", &scene.HubLevel());
  o->SetX(7);
  struct BadCase {
    AnimProperty property;
    std::vector<AnimKey> keys;
    const char* trace;
  };
  const BadCase cases[] = {
      {AnimProperty::kX, {}, "no keys"},
      {AnimProperty::kX, {{0, 0, {1, 2}}}, "2 values, not 1"},
      {AnimProperty::kX, {{0.5, 0, {1}}, {0.2, 0, {2}}}, "backwards"},
      {AnimProperty::kScrollPosition, {{0, 0, {1}}}, "not a scroll container"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.trace);
    EXPECT_EQ(o->Animate(c.property, c.keys), 0u);
    EXPECT_TRUE(traceSpy.Contains(c.trace));
  }
  EXPECT_DOUBLE_EQ(o->X(), 7);
  EXPECT_EQ(scene.RunningAnimationCount(), 0u);
}

TEST_F(SceneTest, ScrollPositionAndCropWidthAnimate) {
  auto* scroll = scene.Create<platform::ScrollContainer>("scc_terms", &scene.HubLevel());
  int moves = 0;
  scroll->SetMoveHandler([&] { ++moves; });
  scroll->Animate(AnimProperty::kScrollPosition, {{0, 0, {0}}, {0.5, 0, {1}}});
  auto* bar = scene.Create<platform::Sprite>("spr_progress", &scene.HubLevel());
  bar->SetSize(200, 10);
  bar->Animate(AnimProperty::kCropWidth, {{0, 0, {0}}, {0.5, 0, {200}}});
  te.FastForward(0.25);
  EXPECT_DOUBLE_EQ(scroll->Position(), 0.5);
  EXPECT_DOUBLE_EQ(bar->Crop().w, 100);
  EXPECT_DOUBLE_EQ(bar->Crop().x, -100);  // a sprite's box is centred
  te.FastForward(0.25);
  EXPECT_EQ(moves, 2);
}

// ---------------------------------------------------------------------------------------------
// Engine

TEST_F(SceneTest, TickRunsTimersThenAnimationsThenPumpsInSlotOrder) {
  platform::Engine& engine = te.engine;
  engine.SetPump(PumpSlot::kRender, Note("render"));
  engine.SetPump(PumpSlot::kHost, Note("host"));
  engine.SetPump(PumpSlot::kHttp, Note("http"));
  engine.SetPump(PumpSlot::kChat, Note("chat"));
  Object* o = scene.Create(Kind::kSprite, "spr_o", &scene.HubLevel());
  o->Animate(AnimProperty::kX, {{0, 0, {0}}, {0.01, 0, {1}}}, false, Note("animation"));
  scene.StartTimer("tmr_t", 0.01, Note("timer"));
  te.FastForward(0.02);
  EXPECT_EQ(log,
            (std::vector<std::string>{"timer", "animation", "http", "chat", "host", "render"}));
  EXPECT_DOUBLE_EQ(engine.Now(), 0.02);
  EXPECT_EQ(engine.TickCount(), 1u);

  // A pump that throws is traced and the others still run; an empty function removes a pump.
  log.clear();
  engine.SetPump(PumpSlot::kHttp, [] { throw std::runtime_error("down"); });
  engine.SetPump(PumpSlot::kRender, nullptr);
  engine.Tick(-1);  // counts as 0
  EXPECT_EQ(log, (std::vector<std::string>{"chat", "host"}));
  EXPECT_TRUE(traceSpy.Contains("[ERROR] engine: http pump failed: down"));
  EXPECT_DOUBLE_EQ(engine.Now(), 0.02);
}

TEST(EngineTest, RunsAGivenSceneAndRecordsTheLevel) {
  platform::Trace trace{[](std::string_view) {}};
  platform::Bus bus{trace};
  platform::Scene scene{trace};
  platform::Engine engine{scene, bus, trace};
  int fired = 0;
  scene.StartTimer("tmr", 0.5, [&] { ++fired; });
  engine.Tick(0.5);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(&engine.GetScene(), &scene);

  std::vector<platform::Level> levels;
  engine.SetLevelObserver([&](platform::Level l) { levels.push_back(l); });
  engine.SwitchLevel(platform::Level::kGame);
  EXPECT_EQ(engine.CurrentLevel(), platform::Level::kGame);
  EXPECT_EQ(levels, (std::vector<platform::Level>{platform::Level::kGame}));
}

}  // namespace
}  // namespace scene_test
