/*
 * Advances a scene and its pumps one tick at a time. Each Tick moves the time forward, runs the
 * scene's timers and then its animations at that time, and calls the pumps in slot order. The
 * scene is either owned or borrowed; the code reaches both through scene_, and a borrowed one must
 * outlive the engine.
 */
#include "platform/engine.h"

#include <exception>
#include <string>

#include "platform/input.h"
#include "platform/trace.h"

namespace platform {

namespace {
const char* SlotName(int slot) {
  switch (slot) {
    case 0:
      return "http";
    case 1:
      return "chat";
    case 2:
      return "host";
    case 3:
      return "render";
  }
  return "?";
}
}  // namespace

Engine::Engine(Bus& bus, Trace& trace)
    : ownScene_(std::make_unique<Scene>(trace)),
      scene_(ownScene_.get()),
      bus_(bus),
      trace_(trace) {}

Engine::Engine(Scene& scene, Bus& bus, Trace& trace) : scene_(&scene), bus_(bus), trace_(trace) {
  // Continues from the borrowed scene's time, so the first Tick doesn't hand it an earlier one.
  now_ = scene.Now();
}

Engine::~Engine() = default;

Input& Engine::GetInput() {
  return scene_->GetInput();
}

void Engine::Tick(double dt) {
  // A negative step becomes zero as well, so time doesn't run backwards; timers and pumps still
  // run.
  if (!(dt > 0.0)) dt = 0.0;  // also NaN
  now_ += dt;
  ++ticks_;
  tickStart_ = wall_.Now();
  scene_->RunTimers(now_);
  scene_->RunAnimations(now_);
  for (int slot = 0; slot < kPumpSlotCount; ++slot) {
    if (!pumps_[static_cast<size_t>(slot)]) continue;
    // A copy, so that a pump may replace itself.
    std::function<void()> pump = pumps_[static_cast<size_t>(slot)];
    // Caught per pump, so a failing one doesn't keep the later slots from running.
    try {
      pump();
    } catch (const std::exception& e) {
      trace_.Line(std::string("[ERROR] engine: ") + SlotName(slot) + " pump failed: " + e.what());
    } catch (...) {
      trace_.Line(std::string("[ERROR] engine: ") + SlotName(slot) + " pump failed");
    }
  }
}

void Engine::SetPump(PumpSlot slot, std::function<void()> pump) {
  int index = static_cast<int>(slot);
  if (index < 0 || index >= kPumpSlotCount) {
    trace_.Line("[ERROR] engine: no pump slot " + std::to_string(index));
    return;
  }
  // An empty function clears the slot, as Tick skips empty ones.
  pumps_[static_cast<size_t>(index)] = std::move(pump);
}

void Engine::SwitchLevel(Level level) {
  level_ = level;
  if (levelObserver_) {
    // Called through a copy, so the observer may replace itself; level_ already holds the new
    // level by then.
    auto observer = levelObserver_;
    observer(level);
  }
}

}  // namespace platform
