// The engine: the one loop of the application. Each Tick(dt) moves the engine's time on by
// dt and then runs, in this order:
//   1. the due timers, in deadline order (a timer started during the tick waits for the next),
//   2. the running animations,
//   3. the pumps, in fixed slot order: HTTP, chat, game host downloads, render.
// A pump is a function installed per slot; it must never block. Every late answer (HTTP, chat,
// host) is delivered from its pump, so from Tick, never inside the call that asked for it.
//
// The engine is a Clock: Now() is the engine's time (seconds since it was made, moved only by
// Tick), so services that need time can be handed the engine.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "platform/clock.h"
#include "platform/scene.h"

namespace platform {

class Bus;
class Trace;
class Input;

enum class PumpSlot { kHttp = 0, kChat = 1, kHost = 2, kRender = 3 };
inline constexpr int kPumpSlotCount = 4;

// Which level the engine runs: the hub's, or a game's.
enum class Level { kHub, kGame };

class Engine final : public Clock {
 public:
  // An engine with a scene of its own.
  Engine(Bus& bus, Trace& trace);
  // An engine that runs a scene it is given (which must outlive it).
  Engine(Scene& scene, Bus& bus, Trace& trace);
  ~Engine() override;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // A dt below 0 counts as 0.
  void Tick(double dt);
  double Now() const override { return now_; }
  uint64_t TickCount() const { return ticks_; }
  // Wall seconds since the tick under way began (for pumps that share out a tick's time).
  double TickSeconds() const { return wall_.Now() - tickStart_; }

  // Installs (or with an empty function removes) the pump of a slot; one per slot.
  void SetPump(PumpSlot slot, std::function<void()> pump);

  // The level switch: records the level and tells the observer; showing or hiding the levels'
  // objects is up to the caller.
  void SwitchLevel(Level level);
  Level CurrentLevel() const { return level_; }
  void SetLevelObserver(std::function<void(Level)> observer) {
    levelObserver_ = std::move(observer);
  }

  Scene& GetScene() { return *scene_; }
  Input& GetInput();
  Bus& GetBus() { return bus_; }
  Trace& GetTrace() { return trace_; }

 private:
  std::unique_ptr<Scene> ownScene_;
  Scene* scene_;
  Bus& bus_;
  Trace& trace_;
  double now_ = 0;
  uint64_t ticks_ = 0;
  MonotonicClock wall_;
  double tickStart_ = 0;
  std::array<std::function<void()>, kPumpSlotCount> pumps_;
  Level level_ = Level::kHub;
  std::function<void(Level)> levelObserver_;
};

}  // namespace platform
