// Equality, list search, text split and the trace's line format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub/vazevev/vazevev.h"
#include "hub_fixture.h"

namespace {

using hub::vazevev;
using platform::Value;

TEST(ToolkitListsTest, EqualsTable) {
  struct Case {
    const char* what;
    Value a, b;
    bool equal;
  };
  // Numbers match by value across their stored types, but never match a text or a flag. Converting
  // -1 to unsigned would give the largest uint64_t, so a plain cast would wrongly call that pair
  // equal. An empty list and an empty record count as the same, yet a filled list never matches a
  // record keyed by its positions.
  const Case cases[] = {
      {"same number", 1, 1, true},
      {"whole and fractional form of one number", 1, 1.0, true},
      {"unsigned and signed", Value(3u), Value(3), true},
      {"negative and unsigned", Value(-1), Value(static_cast<uint64_t>(-1)), false},
      {"number and text", 1, "1", false},
      {"true and 1", true, 1, false},
      {"false and nothing", false, Value(), false},
      {"nothing and nothing", Value(), Value(), true},
      {"texts", "abc", "abc", true},
      {"lists of one length", Value{1, 2}, Value{1, 2}, true},
      {"list and a longer list", Value{1, 2}, Value{1, 2, 3}, false},
      {"longer list and a list", Value{1, 2, 3}, Value{1, 2}, false},
      {"lists in another order", Value{1, 2}, Value{2, 1}, false},
      {"records, keys in another order", Value{{"a", 1}, {"b", 2}}, Value{{"b", 2}, {"a", 1.0}},
       true},
      {"record with a key the other lacks", Value{{"a", 1}}, Value{{"a", 1}, {"b", 2}}, false},
      {"record lacking a key of the other", Value{{"a", 1}, {"b", 2}}, Value{{"a", 1}}, false},
      {"same keys, different value", Value{{"a", 1}}, Value{{"a", 2}}, false},
      {"nested records", Value{{"a", {{"b", {1, 2}}}}}, Value{{"a", {{"b", {1, 2}}}}}, true},
      {"nested records differing deep down", Value{{"a", {{"b", {1, 2}}}}},
       Value{{"a", {{"b", {1, 3}}}}}, false},
      {"empty list and empty record", Value::array(), Value::object(), true},
      {"list and record", Value{1}, Value{{"1", 1}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vazevev::Equals(c.a, c.b), c.equal) << c.what;
    // Swapping the sides catches a comparison that walks the keys or items of one side and misses
    // extras on the other.
    EXPECT_EQ(vazevev::Equals(c.b, c.a), c.equal) << c.what << " (swapped)";
  }
}

// Positions count from 1, which leaves 0 free to mean "not found". Searching from the end changes
// which match is met first, not how it is numbered: the last "a" is still 5, counted from the
// front.
TEST(ToolkitListsTest, FindElementIndexTable) {
  // The two id records differ just in 1 against 1.0. They match each other by content, so the
  // search for {"id", 1} finds position 2 from the front and 4 from the end.
  const Value list = {"a", Value{{"id", 1}}, "b", Value{{"id", 1.0}}, "a"};
  struct Case {
    Value value;
    bool fromEnd;
    int index;
  };
  const Case cases[] = {
      {"a", false, 1},
      {"a", true, 5},
      {Value{{"id", 1}}, false, 2},
      {Value{{"id", 1}}, true, 4},
      {"b", true, 3},
      {"z", false, 0},
      {"z", true, 0},
      {1, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vazevev::FindElementIndex(list, c.value, c.fromEnd), c.index)
        << c.value.dump() << (c.fromEnd ? " from the end" : "");
  }
  EXPECT_EQ(vazevev::FindElementIndex(Value::array(), "a"), 0);
  // The value 1 is present under a key, but a record is not searched.
  EXPECT_EQ(vazevev::FindElementIndex(Value{{"a", 1}}, 1), 0) << "not a list";
}

TEST(ToolkitListsTest, StringDivideTable) {
  struct Case {
    const char* text;
    const char* separator;
    std::vector<std::string> pieces;
  };
  // A text with n separators gives n + 1 pieces, empty ones included: "a_b_" has two and gives
  // three. The empty text is the exception and gives none. A separator of two characters does not
  // split, and "." is taken literally, not as a pattern.
  const Case cases[] = {
      {"a_b_", "_", {"a", "b", ""}},
      {"", "_", {}},
      {"2001-02-03", "-", {"2001", "02", "03"}},
      {"_a", "_", {"", "a"}},
      {"a__b", "_", {"a", "", "b"}},
      {"_", "_", {"", ""}},
      {"abc", "_", {"abc"}},
      {"a--b", "--", {"a--b"}},
      {"a.b", ".", {"a", "b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vazevev::StringDivide(c.text, c.separator), c.pieces)
        << "'" << c.text << "' at '" << c.separator << "'";
  }
  EXPECT_EQ(vazevev::StringDivide("x_y"), (std::vector<std::string>{"x", "y"})) << "'_' by default";
}

TEST(ToolkitListsTest, IsStringEmptyAndArraySub) {
  EXPECT_TRUE(vazevev::IsStringEmpty(""));
  // Whitespace alone counts as empty; these are the six characters that isspace accepts in the C
  // locale.
  EXPECT_TRUE(vazevev::IsStringEmpty(" \t\n\r\v\f"));
  EXPECT_FALSE(vazevev::IsStringEmpty("  x "));
  EXPECT_FALSE(vazevev::IsStringEmpty("\xc2\xa0"));  // a no-break space is a character

  Value list = {1, 2, 3, 2, "a", Value{{"k", 1}}};
  // The second argument is changed in place. Both 2s go, not just the first, the 9 that is not in
  // the list is ignored, and the remaining items keep their order.
  vazevev::ArraySub(Value{2, "a", 9}, list);
  EXPECT_EQ(list, (Value{1, 3, Value{{"k", 1}}}));
  vazevev::ArraySub(Value::array(), list);
  EXPECT_EQ(list.size(), 3u);

  const Value original = {1, 2};
  Value copy = vazevev::clone(original);
  // Growing the copy must not reach the original, as it would if both shared one list.
  copy.push_back(3);
  EXPECT_EQ(original.size(), 2u);
}

// ---- Trace -----------------------------------------------------------------------------

class ToolkitTraceTest : public hubtest::HubTest {
 protected:
  void SetUp() override { CreateHub(); }
};

TEST_F(ToolkitTraceTest, LineFormats) {
  struct Case {
    const char* what;
    std::vector<Value> args;
    std::string line;
  };
  // "n" would sort before "name", so the expected line below also fixes that keys are printed in
  // the order they were written.
  const Value record = {{"name", "x"}, {"n", 2}, {"sub", {{"ok", true}}}};
  // A line opens with a space. With several values, each plain one is followed by a space too,
  // which is why "[MODEL] " ends up with two; a lone value gets none. Whole numbers lose their
  // fraction, so 2.0 prints as 2. A lone record is printed straight as its keys, while one among
  // other values gets a "record" heading.
  const Case cases[] = {
      {"a model's line", {"[MODEL] ", "[NET]", "[INFO] Online"}, " [MODEL]  [NET] [INFO] Online "},
      {"one text", {"Loaded!"}, " Loaded!"},
      {"one number", {0.5}, " 0.5"},
      {"whole numbers", {"n", 3, 2.0, -4}, " n 3 2 -4 "},
      {"flags and nothing", {true, false, Value()}, " true false nil "},
      {"one record", {record}, " \tname = 'x'\n\tn = 2\n\tsub = record\n\t\tok = true\n"},
      {"a record among others", {"[VIEW]", Value{{"a", 1}}}, " [VIEW] \nrecord\n\ta = 1\n"},
  };
  for (const Case& c : cases) {
    trace.Clear();
    Toolkit().TraceValues(c.args);
    // A record spreads over several text lines but must arrive as one trace entry. The assert also
    // guards the Lines()[0] below.
    ASSERT_EQ(trace.Lines().size(), 1u) << c.what;
    EXPECT_EQ(trace.Lines()[0], c.line) << c.what;
  }
}

TEST(ToolkitDumpTest, TableToString) {
  // Without a depth the text opens with a line break and top keys are not indented; with a depth
  // of 2 there is no opening break and two tabs lead the key. A nested list prints as a record
  // whose keys are its positions from 1. Anything that is not a record gives an empty text.
  EXPECT_EQ(vazevev::TableToString(Value{{"a", 1}, {"b", "t"}}), "\na = 1\nb = 't'\n");
  EXPECT_EQ(vazevev::TableToString(Value{{"l", {"x", 2}}}), "\nl = record\n\t1 = 'x'\n\t2 = 2\n");
  EXPECT_EQ(vazevev::TableToString(Value{{"a", 1}}, 2), "\t\ta = 1\n");
  EXPECT_EQ(vazevev::TableToString("not a record"), "");
  EXPECT_EQ(vazevev::TableToString(Value()), "");
}

}  // namespace
