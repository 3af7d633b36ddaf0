/*
 * Delivers named messages to subscribers, keeping at most one handler for each pair of name and
 * owner. Send shows a message to the observers first and then calls the name's handlers in the
 * order they subscribed. The lists hold shared entries, so a removal made during a delivery also
 * reaches the copy that the delivery walks. Nothing here takes a lock, so callers must not use one
 * bus from several threads at once.
 */
#include "platform/bus.h"

#include <algorithm>
#include <exception>

#include "platform/trace.h"

namespace platform {

void Bus::Subscribe(const std::string& name, Owner owner, Handler handler) {
  SubList& list = subs_[name];
  for (auto& sub : list) {
    if (sub->owner == owner) {
      // A new Handler object, not an assignment into the old one, which Send may be running at
      // this moment. The entry keeps its place in the delivery order.
      sub->handler = std::make_shared<Handler>(std::move(handler));
      return;
    }
  }
  list.push_back(
      std::make_shared<Sub>(Sub{owner, std::make_shared<Handler>(std::move(handler)), true}));
}

void Bus::Unsubscribe(const std::string& name, Owner owner) {
  auto it = subs_.find(name);
  if (it == subs_.end()) return;
  SubList& list = it->second;
  for (auto& sub : list) {
    if (sub->owner == owner) sub->alive = false;
  }
  std::erase_if(list, [](const std::shared_ptr<Sub>& s) { return !s->alive; });
  if (list.empty()) subs_.erase(it);
}

void Bus::UnsubscribeAll(Owner owner) {
  for (auto it = subs_.begin(); it != subs_.end();) {
    for (auto& sub : it->second) {
      if (sub->owner == owner) sub->alive = false;
    }
    std::erase_if(it->second, [](const std::shared_ptr<Sub>& s) { return !s->alive; });
    // Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
    it = it->second.empty() ? subs_.erase(it) : std::next(it);
  }
}

void Bus::Send(const std::string& name, const Payload& payload) {
  if (!observers_.empty()) {
    auto observers = observers_;
    for (auto& [id, obs] : observers) obs(name, payload);
  }
  // Looked up only after the observers have run: one of them may subscribe or unsubscribe, which
  // could invalidate an earlier iterator.
  auto it = subs_.find(name);
  if (it == subs_.end()) return;
  // A snapshot: subscriptions made during the delivery wait for the next message, and
  // entries unsubscribed during it are skipped through their alive flag.
  const SubList snapshot = it->second;
  for (const auto& sub : snapshot) {
    if (!sub->alive) continue;
    try {
      // This reference keeps the handler alive through its own call, even if it subscribes again
      // and so replaces sub->handler.
      const std::shared_ptr<Handler> handler = sub->handler;
      (*handler)(name, payload);
    } catch (const std::exception& e) {
      trace_.Line("[ERROR] handler of '" + name + "' failed: " + e.what());
    } catch (...) {
      trace_.Line("[ERROR] handler of '" + name + "' failed");
    }
  }
}

bool Bus::IsSubscribed(const std::string& name, Owner owner) const {
  auto it = subs_.find(name);
  if (it == subs_.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [owner](const auto& s) { return s->alive && s->owner == owner; });
}

size_t Bus::SubscriberCount(const std::string& name) const {
  auto it = subs_.find(name);
  return it == subs_.end() ? 0 : it->second.size();
}

int Bus::AddObserver(Observer observer) {
  observers_.emplace_back(nextObserver_, std::move(observer));
  return nextObserver_++;
}

void Bus::RemoveObserver(int id) {
  std::erase_if(observers_, [id](const auto& p) { return p.first == id; });
}

}  // namespace platform
