// Test spies: a BusSpy records every message sent on a bus; a TraceSpy every trace line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/bus.h"
#include "platform/trace.h"

namespace headless {

class BusSpy {
 public:
  struct Entry {
    std::string name;
    platform::Payload payload;
  };

  explicit BusSpy(platform::Bus& bus);
  ~BusSpy();
  BusSpy(const BusSpy&) = delete;
  BusSpy& operator=(const BusSpy&) = delete;

  const std::vector<Entry>& All() const { return entries_; }
  // Entries sent under `name`, in order.
  std::vector<platform::Value> Payloads(std::string_view name) const;
  size_t Count(std::string_view name) const;
  bool Sent(std::string_view name) const { return Count(name) != 0; }
  // The names in the order they were sent (handy to check sequences).
  std::vector<std::string> Names() const;
  void Clear() { entries_.clear(); }

 private:
  platform::Bus& bus_;
  int id_;
  std::vector<Entry> entries_;
};

class TraceSpy {
 public:
  // Taps the trace; lines keep flowing to its sink as well.
  explicit TraceSpy(platform::Trace& trace);
  TraceSpy(const TraceSpy&) = delete;
  TraceSpy& operator=(const TraceSpy&) = delete;

  const std::vector<std::string>& Lines() const { return *lines_; }
  bool Contains(std::string_view part) const;
  size_t CountContaining(std::string_view part) const;
  void Clear() { lines_->clear(); }

 private:
  std::shared_ptr<std::vector<std::string>> lines_;
};

}  // namespace headless
