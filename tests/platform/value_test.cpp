/*
 * Checks how JSON values are read, compared and released, along with the config, file and string
 * helpers beside them. The reading tests hold to one contract: unusable input comes back as a
 * fallback, nullopt, nullptr or a null value, so callers need no exception handling. Integer
 * reading, equality and release run from tables of cases, where a new rule is best added as a row.
 * Each test builds its own data, so their order does not matter.
 */
#include "platform/value.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "headless/spies.h"
#include "platform/config.h"
#include "platform/files.h"
#include "platform/strings.h"
#include "platform/trace.h"

namespace {

using platform::Value;

// A field of the wrong type gives the fallback and a traced error, while a null or missing field
// gives the fallback silently.
TEST(ValueTest, CheckedReadersNeverThrowOnOutsideData) {
  platform::Trace trace{[](std::string_view) {}};
  headless::TraceSpy spy(trace);
  // 3.0 is whole and reads as 3, but 2.5 would lose its half and 18446744073709551615 is above the
  // int64_t maximum, so both are refused.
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
    // Each case is judged only by what its own call traces.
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

// One dotted key finds either a member inside a group or a top-level key with the dot in its name.
// A key that is absent gives nullopt.
TEST(ConfigTest, DottedKeysFlatOrNestedAndNoDefaults) {
  platform::Config config(Value::parse(
      R"({"mobile_hub": {"api_host": "http://a/"}, "version.currentVersion": "1.2.3.4"})"));
  EXPECT_EQ(config.GetString("mobile_hub.api_host"), "http://a/");
  EXPECT_EQ(config.GetString("version.currentVersion"), "1.2.3.4");
  EXPECT_EQ(config.GetString("mobile_hub.cdn_host"), std::nullopt);
  EXPECT_EQ(config.GetString("mobile_hub"), std::nullopt);  // an object, not a text
  // Adding to an existing group must leave its other members readable, hence the second look at
  // api_host.
  config.Set("mobile_hub.cdn_host", "http://c/");
  EXPECT_EQ(config.GetString("mobile_hub.cdn_host"), "http://c/");
  EXPECT_EQ(config.GetString("mobile_hub.api_host"), "http://a/");
}

// The one deep equality: exact numbers, and the empty-list rule only when asked for.
TEST(DeepEqualsTest, NumbersExactlyAndEmptyListsOnlyWhenAsked) {
  struct Case {
    const char* what;
    Value a, b;
    bool equal;
    bool equalAsRecords;  // with emptyListIsRecord
  };
  // -1 cast to uint64_t is 18446744073709551615, so a comparison that first cast both sides to one
  // integer type would call them equal. The double nearest to UINT64_MAX is 2^64, one more than
  // the integer.
  const Case cases[] = {
      {"whole and fractional form", 1, 1.0, true, true},
      {"fraction", 1, 1.5, false, false},
      // 2^53 + 1 has no exact double: the nearest double is 2^53, which is another number.
      {"beyond a double's whole numbers", Value(int64_t{9007199254740993}),
       Value(9007199254740992.0), false, false},
      {"largest unsigned and its double", Value(UINT64_MAX), Value(18446744073709551615.0), false,
       false},
      {"signed and unsigned", Value(-1), Value(static_cast<uint64_t>(-1)), false, false},
      {"empty list and empty record", Value::array(), Value::object(), false, true},
      {"nothing and an empty list", Value(), Value::array(), false, false},
      {"nested empty list and record", Value{{"a", Value::array()}}, Value{{"a", Value::object()}},
       false, true},
      {"records in another key order", Value{{"a", 1}, {"b", {1, 2}}},
       Value{{"b", {1.0, 2}}, {"a", 1}}, true, true},
  };
  // Both orders are run because the two sides often hold different types, and a rule written for
  // one order only would pass half the checks.
  for (const Case& c : cases) {
    EXPECT_EQ(platform::DeepEquals(c.a, c.b), c.equal) << c.what;
    EXPECT_EQ(platform::DeepEquals(c.b, c.a), c.equal) << c.what << " (swapped)";
    EXPECT_EQ(platform::DeepEquals(c.a, c.b, true), c.equalAsRecords) << c.what;
    EXPECT_EQ(platform::DeepEquals(c.b, c.a, true), c.equalAsRecords) << c.what << " (swapped)";
  }
}

TEST(ReadFieldTest, AnyMemberOfARecordAndNothingForTheRest) {
  const Value record = {{"a", {1, 2}}, {"n", nullptr}, {"s", "x"}};
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(platform::ReadField(record, "a"), (Value{1, 2}));
  EXPECT_EQ(platform::ReadField(record, "s"), "x");
  // A null member and a missing one read alike, so ReadField cannot tell a caller which it was.
  EXPECT_TRUE(platform::ReadField(record, "n").is_null());
  EXPECT_TRUE(platform::ReadField(record, "missing").is_null());
  // Where .value(key, Value()) would throw.
  for (const Value& notARecord : {Value{1, 2}, Value("a"), Value(3), Value()}) {
    EXPECT_TRUE(platform::ReadField(notARecord, "a").is_null()) << notARecord.dump();
  }
}

TEST(FilesTest, ReadsWholeFilesAndTellsWhatCannotBeRead) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("files_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The length is given because the constructor would otherwise stop at the zero byte and keep
  // only "a".
  const std::string bytes("a\0b\r\n\xff", 6);
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // it is read back.
  std::ofstream((dir / "data").string(), std::ios::binary) << bytes;
  std::ofstream((dir / "empty").string(), std::ios::binary).flush();

  EXPECT_EQ(platform::ReadFileText((dir / "data").string()), bytes);
  // An empty file is a successful read and must differ from the nullopt of a missing one.
  EXPECT_EQ(platform::ReadFileText((dir / "empty").string()), "");
  EXPECT_EQ(platform::ReadFileText((dir / "missing").string()), std::nullopt);
  EXPECT_EQ(platform::ReadFileText(dir.string()), std::nullopt) << "a folder";
  std::filesystem::remove_all(dir);
}

TEST(StringsTest, ParametersAndUnknownIds) {
  platform::Strings strings;
  // Only numbers with a parameter are replaced: with two given, %3 stays as written, and so does
  // the % that no digit follows.
  strings.Set("str_a", "%1 of %2, %3 and 100%");
  EXPECT_EQ(strings.Get("str_a", {"1", "2"}), "1 of 2, %3 and 100%");
  EXPECT_EQ(strings.Get("str_missing"), "str_missing");
  EXPECT_EQ(platform::Strings::Format("%9%1", {"a"}), "%9a");
}

// Large values go a slice at a time, small ones at once; whatever the shape, the releaser
// ends empty after about (members / budget) steps.
TEST(ValueTest, ReleaserTakesLargeValuesApartASliceAtATime) {
  Value catalogue = Value::array();
  // A record is six values: itself, three fields and two tags. The list thus holds about 30,000,
  // which at 1000 a step gives the lower bound of 30.
  for (int id = 0; id < 5000; ++id) {
    catalogue.push_back({{"ID", id}, {"name", "Game"}, {"tags", Value::array({"a", "b"})}});
  }
  Value nested = Value::object();
  nested["status"] = true;
  nested["games"] = catalogue;  // about 5000 x 7 members
  nested["more"] = Value{{"list", Value(std::vector<int>(3000, 7))}};
  Value deep = 1;
  // Each turn wraps the previous value in a new list beside 70 numbers, about 72 values a level. A
  // thousand levels make 72,000, or a little over 14 steps of 5000. Moving avoids copying the
  // whole nest at every level.
  for (int i = 0; i < 1000; ++i) {
    Value level = Value::array();
    level.push_back(std::move(deep));
    level.push_back(Value(std::vector<int>(70, i)));
    deep = std::move(level);
  }
  struct Case {
    const char* name;
    Value value;
    std::size_t budget;
    std::size_t minSteps;  // steps after the drop before it is all gone, at least
    std::size_t maxSteps;  // and at most
  };
  const std::vector<Case> cases = {
      {"a number", Value(5), 1, 0, 0},
      {"a small record", Value{{"a", 1}, {"b", Value::array({1, 2})}}, 100, 0, 0},
      {"a small record on a small budget", Value{{"a", 1}, {"b", Value::array({1, 2})}}, 2, 2, 4},
      {"a list of records", catalogue, 1000, 30, 40},
      {"a record holding two large lists", nested, 1000, 33, 45},
      {"small lists holding large ones, nested deep", deep, 5000, 14, 20},
      {"an empty list", Value::array(), 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ValueReleaser releaser;
    std::size_t steps = 0;
    // Drop returning true means the value went at once, which counts as 0 steps. Otherwise the
    // loop counts the unfinished steps and the line after it adds the one that finished. The limit
    // of 10,000 stops a releaser that makes no progress.
    if (!releaser.Drop(c.value, c.budget)) {
      while (!releaser.Step(c.budget)) ASSERT_LT(++steps, 10000u);
      ++steps;
    }
    EXPECT_TRUE(releaser.Empty());
    EXPECT_GE(steps, c.minSteps);
    EXPECT_LE(steps, c.maxSteps);
    // Stepping an empty releaser is allowed and reports done again.
    EXPECT_TRUE(releaser.Step(c.budget));  // nothing left to release
  }
}

}  // namespace
