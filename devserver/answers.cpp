/*
 * Builds the JSON answers shared by the endpoint handlers and reads their request fields; Fail and
 * Ok both end in Json, and their "status" member tells failure from success.
 */
#include "server.h"

namespace devserver {

Answer Json(int status, const Value& v) {
  Answer a;
  a.status = status;
  a.body = platform::DumpJson(v);
  return a;
}

Answer Fail(int status, const std::string& message) {
  return Json(status, Value{{"status", false}, {"message", message}});
}

Answer Ok(Value v) {
  Value out = Value{{"status", true}};
  for (auto& [k, val] : v.items()) out[k] = val;
  return Json(200, out);
}

bool StartsWith(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

std::optional<int64_t> ParseId(std::string_view text) {
  // Eighteen digits stay below the int64_t limit of about 9.2e18, so the loop cannot overflow.
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string Field(const Req& r, const char* key) {
  // A field that cannot be read gives an empty text.
  auto v = platform::ReadString(r.fields, key);
  return v ? *v : std::string();
}

}  // namespace devserver
