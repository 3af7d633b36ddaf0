// Read-only configuration values by dotted key ("mobile_hub.api_host"). There are no
// defaults: a missing key is nothing, and the caller decides what that means.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/value.h"

namespace platform {

class Config {
 public:
  Config() = default;
  explicit Config(Value root) : root_(std::move(root)) {}

  // Loads a JSON file (nested objects, or flat dotted keys, or both). False when the file
  // cannot be read or is not a JSON object; the current values stay.
  bool LoadFile(const std::string& path);

  // A value by dotted key: a flat key of that exact text wins, else the nested path.
  const Value* Find(std::string_view key) const;
  std::optional<std::string> GetString(std::string_view key) const;

  // Sets a value under its nested path (tests and the desktop runner use it).
  void Set(std::string_view key, Value value);

  const Value& Root() const { return root_; }

 private:
  Value root_ = Value::object();
};

}  // namespace platform
