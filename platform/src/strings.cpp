/*
 * Loads a JSON object of texts into a table and looks them up by id, filling numbered placeholders
 * from a parameter list. Loads add up: a later file replaces the ids it shares with earlier ones,
 * and entries that aren't strings are skipped.
 */
#include "platform/strings.h"

#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/value.h"

namespace platform {

bool Strings::LoadFile(const std::string& path) {
  const std::optional<std::string> text = ReadFileText(path);
  if (!text) return false;
  auto v = ParseJson(*text);
  if (!v || !v->is_object()) return false;
  for (auto& [id, text] : v->items()) {
    if (text.is_string()) table_[id] = text.get<std::string>();
  }
  return true;
}

std::string Strings::Get(std::string_view id, const std::vector<std::string>& params) const {
  auto it = table_.find(std::string(id));
  // An unknown id comes back as its own text, with no placeholders filled.
  if (it == table_.end()) return std::string(id);
  return Format(it->second, params);
}

std::string Strings::Format(std::string_view text, const std::vector<std::string>& params) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // "%1" to "%9" pick params[0] to params[8]. With two params, "%3" gives n = 2, fails the size
    // check and stays in the output as written. Inserted text isn't scanned again.
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      size_t n = static_cast<size_t>(text[i + 1] - '1');
      if (n < params.size()) {
        out += params[n];
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace platform
