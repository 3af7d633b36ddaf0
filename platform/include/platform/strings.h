// The string table: texts by string id for the language loaded at start, with the
// positional parameters %1 .. %9. An unknown id shows as itself.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class Strings {
 public:
  // Loads a JSON object of id -> text. False when it cannot be read; the table stays.
  bool LoadFile(const std::string& path);
  void Set(std::string id, std::string text) { table_[std::move(id)] = std::move(text); }
  void Clear() { table_.clear(); }
  bool Has(std::string_view id) const { return table_.count(std::string(id)) != 0; }

  std::string Get(std::string_view id, const std::vector<std::string>& params = {}) const;

  // Replaces %1 .. %9 in `text` by the parameters; a missing parameter leaves the marker.
  static std::string Format(std::string_view text, const std::vector<std::string>& params);

 private:
  std::unordered_map<std::string, std::string> table_;
};

}  // namespace platform
