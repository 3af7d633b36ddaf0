#include "platform/value.h"

#include <cmath>
#include <limits>

#include "platform/trace.h"

namespace platform {

std::optional<Value> ParseJson(std::string_view text) {
  Value v = Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

std::string DumpJson(const Value& v, int indent) {
  return v.dump(indent, ' ', false, Value::error_handler_t::replace);
}

namespace {

const Value* Field(const Value& record, std::string_view key) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(key);
  if (it == record.end() || it->is_null()) return nullptr;
  return &*it;
}

void WrongType(Trace* trace, std::string_view context, std::string_view key, const char* want,
               const Value& got) {
  if (trace == nullptr) return;
  std::string line = "[ERROR] ";
  line += context.empty() ? std::string_view("record") : context;
  line += ": field '";
  line += key;
  line += "' is not ";
  line += want;
  line += " (";
  line += got.type_name();
  line += ")";
  trace->Line(line);
}

}  // namespace

std::optional<int64_t> AsInt(const Value& v) {
  if (v.is_number_integer()) {
    if (v.is_number_unsigned() &&
        v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return std::nullopt;
    }
    return v.get<int64_t>();
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.2e18) {
      return static_cast<int64_t>(d);
    }
  }
  return std::nullopt;
}

std::optional<int64_t> ReadInt(const Value& record, std::string_view key) {
  const Value* f = Field(record, key);
  if (f == nullptr) return std::nullopt;
  return AsInt(*f);
}

std::optional<double> ReadNumber(const Value& record, std::string_view key) {
  const Value* f = Field(record, key);
  if (f == nullptr || !f->is_number()) return std::nullopt;
  return f->get<double>();
}

std::optional<std::string> ReadString(const Value& record, std::string_view key) {
  const Value* f = Field(record, key);
  if (f == nullptr || !f->is_string()) return std::nullopt;
  return f->get<std::string>();
}

std::optional<bool> ReadBool(const Value& record, std::string_view key) {
  const Value* f = Field(record, key);
  if (f == nullptr || !f->is_boolean()) return std::nullopt;
  return f->get<bool>();
}

const Value* ReadObject(const Value& record, std::string_view key) {
  const Value* f = Field(record, key);
  return (f != nullptr && f->is_object()) ? f : nullptr;
}

const Value* ReadArray(const Value& record, std::string_view key) {
  const Value* f = Field(record, key);
  return (f != nullptr && f->is_array()) ? f : nullptr;
}

int64_t GetInt(const Value& record, std::string_view key, int64_t def, Trace* trace,
               std::string_view context) {
  const Value* f = Field(record, key);
  if (f == nullptr) return def;
  if (auto v = AsInt(*f)) return *v;
  WrongType(trace, context, key, "a whole number", *f);
  return def;
}

double GetNumber(const Value& record, std::string_view key, double def, Trace* trace,
                 std::string_view context) {
  const Value* f = Field(record, key);
  if (f == nullptr) return def;
  if (f->is_number()) return f->get<double>();
  WrongType(trace, context, key, "a number", *f);
  return def;
}

std::string GetString(const Value& record, std::string_view key, std::string def, Trace* trace,
                      std::string_view context) {
  const Value* f = Field(record, key);
  if (f == nullptr) return def;
  if (f->is_string()) return f->get<std::string>();
  WrongType(trace, context, key, "a text", *f);
  return def;
}

bool GetBool(const Value& record, std::string_view key, bool def, Trace* trace,
             std::string_view context) {
  const Value* f = Field(record, key);
  if (f == nullptr) return def;
  if (f->is_boolean()) return f->get<bool>();
  WrongType(trace, context, key, "a flag", *f);
  return def;
}

}  // namespace platform
