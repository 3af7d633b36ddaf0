// The message bus: named messages with one payload, delivered synchronously to the
// handlers subscribed under that name, in subscription order.
//
// A handler is keyed by (name, owner): subscribing again replaces the handler and keeps its
// place (a delivery in progress calls the new handler when it reaches that place). A handler
// unsubscribed during a delivery is not called afterwards in that delivery; one subscribed during
// it first hears the next message. A handler that throws is caught, traced as "[ERROR]", and the
// delivery goes on.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/value.h"

namespace platform {

class Trace;

// A message's payload: a record, plus an optional reference to a C++ object for records
// that carry functions (dialog parameters with callbacks). Functions are never serialised.
struct Payload {
  Value value;
  std::any ref;  // holds a std::shared_ptr<T> when set

  Payload() = default;
  Payload(Value v) : value(std::move(v)) {}  // NOLINT(google-explicit-constructor)
  template <class T>
  Payload(Value v, std::shared_ptr<T> r) : value(std::move(v)), ref(std::move(r)) {}

  // The referenced object when it is a T, else null.
  template <class T>
  std::shared_ptr<T> Ref() const {
    if (auto p = std::any_cast<std::shared_ptr<T>>(&ref)) return *p;
    return nullptr;
  }
};

using Owner = const void*;
using Handler = std::function<void(const std::string& name, const Payload& payload)>;

class Bus {
 public:
  explicit Bus(Trace& trace) : trace_(trace) {}
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  void Subscribe(const std::string& name, Owner owner, Handler handler);
  void Unsubscribe(const std::string& name, Owner owner);
  void UnsubscribeAll(Owner owner);
  void Send(const std::string& name, const Payload& payload = {});

  bool IsSubscribed(const std::string& name, Owner owner) const;
  size_t SubscriberCount(const std::string& name) const;

  // Observers see every message before its handlers (the headless BusSpy uses this).
  using Observer = std::function<void(const std::string& name, const Payload& payload)>;
  int AddObserver(Observer observer);
  void RemoveObserver(int id);

 private:
  struct Sub {
    Owner owner;
    // Shared so that a handler which re-subscribes its own key keeps running safely.
    std::shared_ptr<Handler> handler;
    bool alive = true;
  };
  using SubList = std::vector<std::shared_ptr<Sub>>;

  Trace& trace_;
  std::unordered_map<std::string, SubList> subs_;
  std::vector<std::pair<int, Observer>> observers_;
  int nextObserver_ = 1;
};

}  // namespace platform
