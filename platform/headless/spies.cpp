/*
 * Records bus messages and trace lines so that tests can query them afterwards. Both spies attach
 * themselves on construction and see only what comes later.
 */
#include "headless/spies.h"

#include <algorithm>

namespace headless {

BusSpy::BusSpy(platform::Bus& bus) : bus_(bus) {
  id_ = bus_.AddObserver([this](const std::string& name, const platform::Payload& payload) {
    entries_.push_back(Entry{name, payload});
  });
}

BusSpy::~BusSpy() {
  // The observer captures this, so it has to be removed before entries_ goes away; the bus must
  // therefore outlive the spy.
  bus_.RemoveObserver(id_);
}

// Returns the records in sending order, without each payload's ref object.
std::vector<platform::Value> BusSpy::Payloads(std::string_view name) const {
  std::vector<platform::Value> out;
  for (const auto& e : entries_) {
    if (e.name == name) out.push_back(e.payload.value);
  }
  return out;
}

size_t BusSpy::Count(std::string_view name) const {
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                           [&](const Entry& e) { return e.name == name; }));
}

std::vector<std::string> BusSpy::Names() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.name);
  return out;
}

TraceSpy::TraceSpy(platform::Trace& trace) : lines_(std::make_shared<std::vector<std::string>>()) {
  // The trace may outlive the spy, so the tap holds the lines by shared ownership.
  auto lines = lines_;
  trace.AddTap([lines](std::string_view line) { lines->emplace_back(line); });
}

bool TraceSpy::Contains(std::string_view part) const {
  return CountContaining(part) != 0;
}

// Counts lines, not occurrences: a line holding the part twice adds 1. An empty part matches every
// line.
size_t TraceSpy::CountContaining(std::string_view part) const {
  return static_cast<size_t>(std::count_if(lines_->begin(), lines_->end(), [&](const auto& l) {
    return l.find(part) != std::string::npos;
  }));
}

}  // namespace headless
