/*
 * Holds settings as a JSON tree, read and written through dotted keys. LoadFile swaps in the new
 * tree only once the text has parsed as an object, so a failed load keeps the old settings.
 */
#include "platform/config.h"
#include "platform/files.h"

#include <fstream>
#include <sstream>

namespace platform {

bool Config::LoadFile(const std::string& path) {
  const std::optional<std::string> text = ReadFileText(path);
  if (!text) return false;
  auto v = ParseJson(*text);
  if (!v || !v->is_object()) return false;
  root_ = std::move(*v);
  return true;
}

const Value* Config::Find(std::string_view key) const {
  // A top-level key that matches in full, dots included, wins over the path: in {"a.b": 1, "a":
  // {"b": 2}} the key "a.b" finds 1.
  if (auto it = root_.find(key); it != root_.end()) return &*it;
  const Value* node = &root_;
  size_t start = 0;
  while (true) {
    size_t dot = key.find('.', start);
    std::string_view part = key.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (!node->is_object()) return nullptr;
    auto it = node->find(part);
    if (it == node->end()) return nullptr;
    node = &*it;
    if (dot == std::string_view::npos) return node;
    start = dot + 1;
  }
}

std::optional<std::string> Config::GetString(std::string_view key) const {
  const Value* v = Find(key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

void Config::Set(std::string_view key, Value value) {
  Value* node = &root_;
  size_t start = 0;
  while (true) {
    size_t dot = key.find('.', start);
    std::string part(key.substr(start, dot == std::string_view::npos ? dot : dot - start));
    // Anything else in the way is overwritten: setting "a.b" to 1 over {"a": 5} gives {"a": {"b":
    // 1}}. Steps just created are null and become objects here too.
    if (!node->is_object()) *node = Value::object();
    if (dot == std::string_view::npos) {
      (*node)[part] = std::move(value);
      return;
    }
    node = &(*node)[part];
    start = dot + 1;
  }
}

}  // namespace platform
