#include "platform/value.h"

#include <gtest/gtest.h>

#include "headless/spies.h"
#include "platform/config.h"
#include "platform/strings.h"
#include "platform/trace.h"

namespace {

using platform::Value;

TEST(ValueTest, CheckedReadersNeverThrowOnOutsideData) {
  platform::Trace trace{[](std::string_view) {}};
  headless::TraceSpy spy(trace);
  Value rec = Value::parse(R"({"id": 7, "f": 3.0, "half": 2.5, "s": "x", "b": false,
                               "n": null, "big": 18446744073709551615, "o": {}, "a": []})");
  struct Case {
    const char* key;
    int64_t want;
    bool traced;
  } cases[] = {
      {"id", 7, false}, {"f", 3, false},        {"half", -1, true}, {"s", -1, true},
      {"n", -1, false}, {"missing", -1, false}, {"big", -1, true},  {"o", -1, true},
  };
  for (const auto& c : cases) {
    spy.Clear();
    EXPECT_EQ(platform::GetInt(rec, c.key, -1, &trace, "test"), c.want) << c.key;
    EXPECT_EQ(spy.Contains("[ERROR] test: field '" + std::string(c.key) + "'"), c.traced) << c.key;
  }
  EXPECT_EQ(platform::GetInt(Value(5), "id", -1), -1);  // not a record
  EXPECT_EQ(platform::ReadBool(rec, "b"), false);       // false is not nothing
  EXPECT_EQ(platform::ReadString(rec, "n"), std::nullopt);
  EXPECT_NE(platform::ReadObject(rec, "o"), nullptr);
  EXPECT_EQ(platform::ReadObject(rec, "a"), nullptr);
  EXPECT_FALSE(platform::ParseJson("{bad").has_value());
  EXPECT_EQ(platform::ParseJson("42").value(), 42);
}

TEST(ConfigTest, DottedKeysFlatOrNestedAndNoDefaults) {
  platform::Config config(Value::parse(
      R"({"mobile_hub": {"api_host": "http://a/"}, "version.currentVersion": "1.2.3.4"})"));
  EXPECT_EQ(config.GetString("mobile_hub.api_host"), "http://a/");
  EXPECT_EQ(config.GetString("version.currentVersion"), "1.2.3.4");
  EXPECT_EQ(config.GetString("mobile_hub.cdn_host"), std::nullopt);
  EXPECT_EQ(config.GetString("mobile_hub"), std::nullopt);  // an object, not a text
  config.Set("mobile_hub.cdn_host", "http://c/");
  EXPECT_EQ(config.GetString("mobile_hub.cdn_host"), "http://c/");
  EXPECT_EQ(config.GetString("mobile_hub.api_host"), "http://a/");
}

TEST(StringsTest, ParametersAndUnknownIds) {
  platform::Strings strings;
  strings.Set("str_a", "%1 of %2, %3 and 100%");
  EXPECT_EQ(strings.Get("str_a", {"1", "2"}), "1 of 2, %3 and 100%");
  EXPECT_EQ(strings.Get("str_missing"), "str_missing");
  EXPECT_EQ(platform::Strings::Format("%9%1", {"a"}), "%9a");
}

}  // namespace
