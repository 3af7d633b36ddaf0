// A whole engine for tests in one line: trace, bus, virtual clock, engine with its scene and
// input, all deterministic.
//
//   headless::TestEngine te;
//   te.scene.Create<platform::Sprite>("spr_a", &te.scene.HubLevel());
//   te.Advance(0.5);          // 30 ticks of 1/60 s: every timer in between fires in order
//   te.Tap("obj_button");     // press + release at the object's centre
//
// The clock always shows the engine's time (it is moved before each tick, so handlers that
// read it see the tick's time). Trace lines go nowhere unless echo is asked for (or the
// environment variable HUB_TRACE is set); tap them with a TraceSpy.
#pragma once

#include <string_view>

#include "platform/bus.h"
#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/geometry.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "platform/trace.h"

namespace headless {

class TestEngine {
 public:
  static constexpr double kMaxStep = 1.0 / 60.0;

  explicit TestEngine(bool echoTrace = false);
  TestEngine(const TestEngine&) = delete;
  TestEngine& operator=(const TestEngine&) = delete;

  platform::Trace trace;
  platform::Bus bus;
  platform::VirtualClock clock;
  platform::Engine engine;
  platform::Scene& scene;
  platform::Input& input;

  // Moves time on by `seconds` in equal ticks of at most 1/60 s (one tick of 0 s for 0).
  void Advance(double seconds);
  // Moves time on by `seconds` in one tick.
  void FastForward(double seconds);
  // One tick of dt.
  void Tick(double dt) { Step(dt); }
  double Now() const { return engine.Now(); }

  // Where a tap on the object lands: the centre of its first input rectangle, or the centre
  // of its drawn box when it has none. Traced error and {0,0} for a missing object.
  platform::Point TapPoint(std::string_view name) const;

  // Press and release at the object's tap point. True when the press landed on that object
  // (it was the topmost one hearing input there); the release happens in either case.
  bool Tap(std::string_view name);
  void Tap(platform::Point p);
  bool Press(std::string_view name, int pointer = 0);
  void Press(platform::Point p, int pointer = 0);
  void Release(std::string_view name, int pointer = 0);
  void Release(platform::Point p, int pointer = 0);
  void Move(platform::Point p, int pointer = 0);
  // Press at `from`, move in `steps` equal steps to `to`, release there. No time passes.
  void Drag(platform::Point from, platform::Point to, int steps = 8, int pointer = 0);
  // From the object's tap point, by (dx, dy) screen pixels.
  void Drag(std::string_view name, double dx, double dy, int steps = 8, int pointer = 0);

  // Text input into the focused edit.
  void Type(std::string_view utf8) { input.TypeText(utf8); }
  void Enter() { input.Enter(); }

 private:
  void Step(double dt);
};

}  // namespace headless
