// Scope: the lifetime of what a module hangs on the bus and on pending callbacks. Subscriptions
// made through it and callbacks wrapped by Guard end together, when the scope ends: at End()
// (a screen's Close) or when the scope is destroyed with its module. After End the scope can be
// used again; what was wrapped before stays dead.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/bus.h"

namespace hub {

class Scope {
 public:
  explicit Scope(platform::Bus& bus) : bus_(bus) {}
  ~Scope() { bus_.UnsubscribeAll(this); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  // The bus owner of this scope's subscriptions (for requests that take an owner).
  platform::Owner Owner() const { return this; }

  void Subscribe(const std::string& name, platform::Handler handler) {
    bus_.Subscribe(name, this, std::move(handler));
  }
  // A subscription whose handler ignores the message (a placeholder the screen keeps open).
  void Subscribe(const std::string& name) {
    bus_.Subscribe(name, this, [](const std::string&, const platform::Payload&) {});
  }
  void Unsubscribe(const std::string& name) { bus_.Unsubscribe(name, this); }
  bool IsSubscribed(const std::string& name) const { return bus_.IsSubscribed(name, this); }

  // `fn` wrapped so that it does nothing once the scope has ended (also when the module is
  // gone). The wrapper takes and forwards any arguments.
  template <class F>
  auto Guard(F fn) const {
    return [alive = std::weak_ptr<const char>(token_), fn = std::move(fn)](auto&&... args) mutable {
      if (alive.expired()) return;
      fn(std::forward<decltype(args)>(args)...);
    };
  }
  // Expires when the scope ends: for code that must look again after a call that may have
  // ended it.
  std::weak_ptr<const char> Token() const { return token_; }

  // Ends every subscription and every guarded callback of the scope.
  void End() {
    bus_.UnsubscribeAll(this);
    token_ = std::make_shared<const char>(0);
  }

 private:
  platform::Bus& bus_;
  std::shared_ptr<const char> token_ = std::make_shared<const char>(0);
};

}  // namespace hub
