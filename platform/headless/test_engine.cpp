/*
 * Drives a whole engine from a test, with virtual time and simulated pointer input. Step() is the
 * base of all time control, and the named input methods turn an object's name into a screen point
 * through TapPoint(). A name that is not found is reported through scene.Error() and no input is
 * sent.
 */
#include "headless/test_engine.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace headless {

namespace {
platform::Trace::Sink MakeSink(bool echo) {
  // The variable's presence is enough; its value is not looked at.
  if (echo || std::getenv("HUB_TRACE") != nullptr) {
    return [](std::string_view line) {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    };
  }
  return [](std::string_view) {};
}
}  // namespace

TestEngine::TestEngine(bool echoTrace)
    : trace(MakeSink(echoTrace)),
      bus(trace),
      engine(bus, trace),
      scene(engine.GetScene()),
      input(engine.GetInput()) {}

void TestEngine::Step(double dt) {
  // Written as a negated comparison so that NaN also becomes 0.
  if (!(dt > 0.0)) dt = 0.0;
  clock.Set(engine.Now() + dt);
  engine.Tick(dt);
  // Set again after the tick so the clock follows the engine's own time, even if that did not
  // advance by exactly dt.
  clock.Set(engine.Now());
}

void TestEngine::Advance(double seconds) {
  if (!(seconds > 0.0)) {
    Step(0.0);
    return;
  }
  // The small subtraction absorbs rounding: a quotient of 3.0000000000000004 gives 3 steps rather
  // than 4. The time is then split evenly, so the steps add up to the requested span.
  const int steps = static_cast<int>(std::ceil(seconds / kMaxStep - 1e-9));
  const double dt = seconds / steps;
  for (int i = 0; i < steps; ++i) Step(dt);
}

// Passes the whole span as a single tick, where Advance() would split it.
void TestEngine::FastForward(double seconds) {
  Step(seconds);
}

platform::Point TestEngine::TapPoint(std::string_view name) const {
  platform::Object* o = scene.Find(name);
  if (!o) {
    scene.Error("no object '" + std::string(name) + "' to tap");
    return {};
  }
  if (!o->InputRects().empty()) {
    // Input rectangles are in the object's own coordinates, hence the transform; only the first
    // one is used.
    return o->ScreenTransform().Apply(o->InputRects().front().Centre());
  }
  return o->ScreenCentre();
}

bool TestEngine::Press(std::string_view name, int pointer) {
  platform::Object* o = scene.Find(name);
  if (!o) {
    scene.Error("no object '" + std::string(name) + "' to press");
    return false;
  }
  platform::Point p = TapPoint(name);
  // Tested before the press, since press handlers may move or remove the object. False means
  // something else, or nothing, was hit there, but the press is sent anyway.
  bool hit = input.HitTest(p.x, p.y) == o;
  input.Press(p.x, p.y, pointer);
  return hit;
}

void TestEngine::Press(platform::Point p, int pointer) {
  input.Press(p.x, p.y, pointer);
}

void TestEngine::Release(std::string_view name, int pointer) {
  if (!scene.Find(name)) {
    scene.Error("no object '" + std::string(name) + "' to release over");
    return;
  }
  platform::Point p = TapPoint(name);
  input.Release(p.x, p.y, pointer);
}

void TestEngine::Release(platform::Point p, int pointer) {
  input.Release(p.x, p.y, pointer);
}

void TestEngine::Move(platform::Point p, int pointer) {
  input.Move(p.x, p.y, pointer);
}

bool TestEngine::Tap(std::string_view name) {
  if (!scene.Find(name)) {
    scene.Error("no object '" + std::string(name) + "' to tap");
    return false;
  }
  // Fixed before pressing, so the release lands on the same spot even if the press moves or
  // deletes the object.
  platform::Point p = TapPoint(name);
  bool hit = Press(name);
  input.Release(p.x, p.y);
  return hit;
}

void TestEngine::Tap(platform::Point p) {
  input.Press(p.x, p.y);
  input.Release(p.x, p.y);
}

void TestEngine::Drag(platform::Point from, platform::Point to, int steps, int pointer) {
  if (steps < 1) steps = 1;
  input.Press(from.x, from.y, pointer);
  for (int i = 1; i <= steps; ++i) {
    // Dragging x from 0 to 100 in 4 steps moves to 25, 50, 75 and 100, so the last move reaches
    // the target before the release.
    double f = static_cast<double>(i) / steps;
    input.Move(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, pointer);
  }
  input.Release(to.x, to.y, pointer);
}

void TestEngine::Drag(std::string_view name, double dx, double dy, int steps, int pointer) {
  if (!scene.Find(name)) {
    scene.Error("no object '" + std::string(name) + "' to drag");
    return;
  }
  platform::Point from = TapPoint(name);
  Drag(from, {from.x + dx, from.y + dy}, steps, pointer);
}

}  // namespace headless
