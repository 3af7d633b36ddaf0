/*
 * Exercises a store that keeps JSON records in named collections of an SQLite file. Most groups
 * are tables: a fixture prepares a store, runs the function of one case, and compares both its
 * result and the full contents afterwards, so that side effects show up too. Tests about files
 * look at them from outside, through SQLite connections of their own or by killing a forked
 * writer, and then open the store again. Spies are attached before the store under test is built,
 * since opening it already traces. Batches, pending writes and mirrors refer to a store, so they
 * are declared after it and end before it.
 */
#include "platform/store.h"
#include "platform/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "headless/spies.h"
#include "platform/trace.h"

namespace {

namespace fs = std::filesystem;
using platform::DocumentStore;
using platform::Value;

// HUB_ASSET_DIR is a string literal supplied by the build. The tests read the real asset, so a
// change to its contents has to be followed in kDefaultLocal below.
const std::string kDefaults = std::string(HUB_ASSET_DIR) + "/store_defaults.json";

// A fresh folder under the test temp dir, removed afterwards.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::path(::testing::TempDir()) / "store_test_XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    EXPECT_NE(made, nullptr);
    path = tmpl;
  }
  ~TempDir() {
    // Errors are ignored through the error code, since an exception leaving a destructor would end
    // the test program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string File(const std::string& name) const { return (path / name).string(); }
};

// A file that cannot be read gives an empty string, the same as an empty file. Tests that compare
// contents before and after therefore first assert that the bytes are not empty.
std::string ReadBytes(const std::string& path) {
  return platform::ReadFileText(path).value_or("");
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The files of `dir` whose names begin with `prefix`.
std::vector<std::string> FilesStartingWith(const fs::path& dir, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // rfind with start position 0 can match only at the very beginning, which makes this a "starts
    // with" test that does not search the rest of the name.
    if (name.rfind(prefix, 0) == 0) out.push_back(e.path().string());
  }
  // A directory is listed in no particular order. Sorting lets two listings be compared with ==,
  // which the damaged-file test does before and after a reopen.
  std::sort(out.begin(), out.end());
  return out;
}

// What the local collection holds in a store just seeded from kDefaults, in store order.
// Comparisons with it are exact, so the order of the records matters as well.
const Value kDefaultLocal = Value::parse(R"([
  {"name":"account","data":{"usertype":"guest"}},
  {"name":"installing_queue","queue":0},
  {"name":"likes","list":0},
  {"name":"notifycation","value":false}
])");

// ---------------------------------------------------------------------------------------------
// Operations

struct OpCase {
  const char* name;
  // Returns a Value so that a record, a list, a count or a success flag all fit the same column;
  // the lambdas that return int or bool name the return type to get the conversion.
  std::function<Value(DocumentStore&)> op;
  Value result;
  Value collection;  // "t" afterwards
};

// The records are picked to tell similar answers apart: two are named "a", so first match and all
// matches differ; "n" appears as an integer, as the float 2.0 and as true; "tags" and "obj" exist
// in one record each, so projections and absent fields can be seen.
const Value kBase = Value::parse(R"([
  {"name":"a","n":1,"tags":["x"]},
  {"name":"b","n":2.0,"obj":{"k":1,"j":[1,2]}},
  {"name":"a","n":3},
  {"name":"flag","n":true}
])");

// Picks records of kBase by index, in the order given: Base({1, 3}) is "b" and "flag", which is
// what remains after both records named "a" are deleted.
Value Base(std::initializer_list<size_t> keep) {
  Value out = Value::array();
  for (size_t i : keep) out.push_back(kBase[i]);
  return out;
}

// Found by GoogleTest through the argument's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const OpCase& c, std::ostream* os) {
  *os << c.name;
}

class DocumentStoreOps : public ::testing::TestWithParam<OpCase> {};

// The record in "u" would match many of the queries made on "t". An operation that forgot to limit
// itself to its collection would return it, change it or remove it, and the last comparison would
// fail.
TEST_P(DocumentStoreOps, ResultAndContents) {
  const OpCase& c = GetParam();
  platform::Trace trace([](std::string_view) {});
  DocumentStore store(":memory:", "", trace);
  for (const auto& record : kBase) ASSERT_TRUE(store.Insert("t", record));
  ASSERT_TRUE(store.Insert("u", {{"name", "a"}, {"n", 1}}));

  const Value result = c.op(store);
  // Exact comparison: field order of the records counts too.
  EXPECT_EQ(result, c.result) << result.dump();
  EXPECT_EQ(store.FindAll("t"), c.collection) << store.FindAll("t").dump();
  EXPECT_EQ(store.FindAll("u"), Value::parse(R"([{"name":"a","n":1}])"));
}

// A default-constructed Value is JSON null, which is what Find gives when nothing matches.
const Value kNull;

INSTANTIATE_TEST_SUITE_P(
    Table, DocumentStoreOps,
    ::testing::Values(
        OpCase{"FindFirstOfSeveral", [](DocumentStore& s) { return s.Find("t", "name", "a"); },
               kBase[0], kBase},
        OpCase{"FindNone", [](DocumentStore& s) { return s.Find("t", "name", "zz"); }, kNull,
               kBase},
        OpCase{"FindInOtherCollectionOnly",
               [](DocumentStore& s) { return s.Find("nothing", "name", "a"); }, kNull, kBase},
        OpCase{"FindIntegerMatchesFloat", [](DocumentStore& s) { return s.Find("t", "n", 2); },
               kBase[1], kBase},
        OpCase{"FindFloatMatchesInteger", [](DocumentStore& s) { return s.Find("t", "n", 3.0); },
               kBase[2], kBase},
        OpCase{"FindOneIsNotTrue", [](DocumentStore& s) { return s.Find("t", "n", true); },
               kBase[3], kBase},
        OpCase{"FindTextIsNotNumber", [](DocumentStore& s) { return s.Find("t", "n", "1"); }, kNull,
               kBase},
        OpCase{"FindObjectInAnyMemberOrder",
               [](DocumentStore& s) {
                 // Stored is {"k":1,"j":[1,2]}. The query lists the members the other way round
                 // and writes two of the numbers as floats, and must still match.
                 return s.Find("t", "obj", Value::parse(R"({"j":[1,2.0],"k":1.0})"));
               },
               kBase[1], kBase},
        OpCase{"FindArrayOrderCounts",
               [](DocumentStore& s) {
                 // The same object with the array reversed: member order is free, but element
                 // order is part of the value.
                 return s.Find("t", "obj", Value::parse(R"({"j":[2,1],"k":1})"));
               },
               kNull, kBase},
        OpCase{"FindNullMatchesAbsentField",
               [](DocumentStore& s) { return s.Find("t", "obj", Value()); }, kBase[0], kBase},
        OpCase{"FindAllOfCollection", [](DocumentStore& s) { return s.FindAll("t"); }, kBase,
               kBase},
        OpCase{"CountOfEachCollection",
               [](DocumentStore& s) -> Value {
                 // A braced list of plain numbers becomes a JSON array, here [4,1,0]. A collection
                 // that was never written counts as 0 and is not an error.
                 return {s.Count("t"), s.Count("u"), s.Count("nothing")};
               },
               Value::parse("[4,1,0]"), kBase},
        OpCase{"FindAllByField", [](DocumentStore& s) { return s.FindAll("t", "name", "a"); },
               Base({0, 2}), kBase},
        OpCase{"FindAllNoneIsEmptyList",
               [](DocumentStore& s) { return s.FindAll("t", "name", "zz"); }, Value::array(),
               kBase},
        OpCase{"FindAllEmptyCollectionIsEmptyList",
               [](DocumentStore& s) { return s.FindAll("nothing"); }, Value::array(), kBase},
        OpCase{"FindAllProjectionKeepsListedFieldsItHas",
               [](DocumentStore& s) {
                 // The fields are asked for as tags, name but come back in the record's own order,
                 // name first. A record without "tags" is still listed, with just the fields it
                 // has.
                 return s.FindAll("t", {"tags", "name"});
               },
               Value::parse(R"([{"name":"a","tags":["x"]},{"name":"b"},{"name":"a"},
                                {"name":"flag"}])"),
               kBase},
        OpCase{"FindAllByFieldWithProjection",
               [](DocumentStore& s) { return s.FindAll("t", "name", "a", {"n"}); },
               Value::parse(R"([{"n":1},{"n":3}])"), kBase},
        OpCase{"UpdateKeepsOtherFieldsAndAppendsNewOnes",
               [](DocumentStore& s) -> Value {
                 // Both records named "a" match, so the result is 2. "n" is replaced in its old
                 // place, while "new" goes to the end: in the first record it comes after "tags".
                 return s.Update("t", "name", "a", {{"n", 10}, {"new", Value::array()}});
               },
               2, Value::parse(R"([
                 {"name":"a","n":10,"tags":["x"],"new":[]},
                 {"name":"b","n":2.0,"obj":{"k":1,"j":[1,2]}},
                 {"name":"a","n":10,"new":[]},
                 {"name":"flag","n":true}])")},
        OpCase{
            "UpdateMatchesByDeepEquality",
            [](DocumentStore& s) -> Value {
              // The query value differs from the stored one in member order and in 1.0 against 1,
              // so an update must select records by the same equality as Find and not by comparing
              // text.
              return s.Update("t", "obj", Value::parse(R"({"j":[1.0,2],"k":1})"), {{"n", "two"}});
            },
            1, Value::parse(R"([
                 {"name":"a","n":1,"tags":["x"]},
                 {"name":"b","n":"two","obj":{"k":1,"j":[1,2]}},
                 {"name":"a","n":3},
                 {"name":"flag","n":true}])")},
        OpCase{"UpdateMayRewriteTheMatchedField",
               [](DocumentStore& s) -> Value {
                 // The update overwrites the very field it matched on. Both matches must still be
                 // changed, giving 2, and a later lookup by the old name gives null.
                 int n = s.Update("t", "name", "a", {{"name", "z"}});
                 return {n, s.Find("t", "name", "a")};
               },
               Value::parse("[2,null]"), Value::parse(R"([
                 {"name":"z","n":1,"tags":["x"]},
                 {"name":"b","n":2.0,"obj":{"k":1,"j":[1,2]}},
                 {"name":"z","n":3},
                 {"name":"flag","n":true}])")},
        OpCase{"UpdateNoneTouchesNothing",
               [](DocumentStore& s) -> Value {
                 return s.Update("t", "name", "zz", {{"n", 0}});
               },
               0, kBase},
        OpCase{"UpdateWithNonObjectFieldsIsRejected",
               [](DocumentStore& s) -> Value { return s.Update("t", "name", "a", Value::array()); },
               0, kBase},
        OpCase{"DeleteRemovesEveryMatch",
               [](DocumentStore& s) -> Value { return s.Delete("t", "name", "a"); }, 2,
               Base({1, 3})},
        OpCase{"DeleteByNumberAcrossRepresentations",
               [](DocumentStore& s) -> Value { return s.Delete("t", "n", 2); }, 1, Base({0, 2, 3})},
        OpCase{"DeleteNoneRemovesNothing",
               [](DocumentStore& s) -> Value { return s.Delete("t", "name", "zz"); }, 0, kBase},
        OpCase{"DeleteAllEmptiesOnlyThatCollection",
               [](DocumentStore& s) -> Value { return s.DeleteAll("t"); }, 4, Value::array()},
        OpCase{"InsertAppendsInOrder",
               [](DocumentStore& s) -> Value {
                 // The double braces matter: a list holding one pair whose first part is text
                 // becomes the object {"name":"c"}, not an array.
                 return s.Insert("t", {{"name", "c"}});
               },
               true, Value::parse(R"([
                 {"name":"a","n":1,"tags":["x"]},
                 {"name":"b","n":2.0,"obj":{"k":1,"j":[1,2]}},
                 {"name":"a","n":3},
                 {"name":"flag","n":true},
                 {"name":"c"}])")},
        OpCase{"InsertOfNonObjectIsRejected",
               [](DocumentStore& s) -> Value {
                 // An array, a text, null and a number are refused alike: each gives false and the
                 // collection stays as it was.
                 return {s.Insert("t", Value::array({1})), s.Insert("t", "text"),
                         s.Insert("t", Value()), s.Insert("t", 5)};
               },
               Value::parse("[false,false,false,false]"), kBase}),
    [](const auto& info) { return std::string(info.param.name); });

// A rejected write tells its caller through the return value, false from Insert and 0 from Update,
// and adds one error line each. The rejected value may itself be a secret, so the lines must not
// quote it.
TEST(DocumentStore, RejectedWritesAreTracedWithoutContents) {
  platform::Trace trace([](std::string_view) {});
  headless::TraceSpy spy(trace);
  DocumentStore store(":memory:", "", trace);
  EXPECT_FALSE(store.Insert("t", Value::array({"secret-token"})));
  EXPECT_EQ(store.Update("t", "name", "a", "secret-token"), 0);
  ASSERT_EQ(spy.CountContaining("[ERROR]"), 2u);
  EXPECT_FALSE(spy.Contains("secret-token"));
}

// ---------------------------------------------------------------------------------------------
// Matching: the store's equality, through the store (stored value vs queried value).

struct MatchCase {
  const char* name;
  // What the record holds; `query` is what it is looked up with. The fixture also checks the pair
  // swapped, so one row covers both directions.
  Value stored;
  Value query;
  bool match;
};

// Prints the name of the case in GoogleTest's messages, in place of its bytes.
void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << c.name;
}

class DocumentStoreMatch : public ::testing::TestWithParam<MatchCase> {};

// The pair goes first to the equality function, both ways round, and then through Find, FindAll
// and Update on a real collection. A lookup that took a shortcut, for example by comparing in SQL,
// would disagree with the function on at least one of the subtle rows.
TEST_P(DocumentStoreMatch, FindAgreesWithDeepEquality) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(DocumentStore::Equals(c.stored, c.query), c.match);
  EXPECT_EQ(DocumentStore::Equals(c.query, c.stored), c.match);
  // "v" is matched by reading the collection, the key fields through their index: both
  // must answer alike.
  for (const char* field : {"v", "id", "name"}) {
    SCOPED_TRACE(field);
    platform::Trace trace([](std::string_view) {});
    DocumentStore store(":memory:", "", trace);
    // Two decoys surround the candidate: this record holds the queried value under another field,
    // and the one in "u" holds it under the right field but in another collection. With a match
    // the count must be exactly 1, so neither may be picked up.
    ASSERT_TRUE(store.Insert("t", {{"other", c.query}}));
    ASSERT_TRUE(store.Insert("t", {{field, c.stored}, {"hit", true}}));
    ASSERT_TRUE(store.Insert("u", {{field, c.query}}));
    EXPECT_EQ(!store.Find("t", field, c.query).is_null(), c.match);
    EXPECT_EQ(store.FindAll("t", field, c.query).size(), c.match ? 1u : 0u);
    // The number of records changed shows that updates select by the same rule: 1 for a match, and
    // 0 with nothing written otherwise.
    EXPECT_EQ(store.Update("t", field, c.query, {{"seen", true}}), c.match ? 1 : 0);
  }
}

// Set against -1 and against 2 to the power 64 as a float. A cast to unsigned would make -1 equal
// to this value, and a conversion to double would round it up to that float; both comparisons have
// to come out false.
constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();
// Up to 2^53 a double holds every whole number exactly; 2^53 + 1 is the first one it cannot hold
// and would round to 2^53. Comparing an integer with a float by converting the integer would
// therefore call those two equal, which the table forbids.
constexpr int64_t kTwo53 = int64_t{1} << 53;

// The large whole float works because it is exact: near 2^60 neighbouring doubles are 2^8 apart,
// so 2^60 + 2^8 survives the conversion and must equal the integer. Other rows keep types apart:
// true is not 1, an array or object is not the text that spells it, and a member holding null is
// not the same as a missing member.
INSTANTIATE_TEST_SUITE_P(
    Table, DocumentStoreMatch,
    ::testing::Values(
        MatchCase{"IntAndFloat", 7, 7.0, true}, MatchCase{"NegativeIntAndFloat", -5, -5.0, true},
        MatchCase{"IntAndFraction", 7, 7.5, false}, MatchCase{"Fractions", 0.1, 0.1, true},
        MatchCase{"SumOfFractions", 0.1 + 0.2, 0.1 + 0.2, true},
        MatchCase{"LargeFloat", 1e300, 1e300, true},
        MatchCase{"UnsignedAndSigned", uint64_t{42}, int64_t{42}, true},
        MatchCase{"LargestUnsigned", kU64Max, kU64Max, true},
        MatchCase{"LargestUnsignedIsNotTwoTo64", kU64Max, 18446744073709551616.0, false},
        MatchCase{"MinusOneIsNotLargestUnsigned", -1, kU64Max, false},
        MatchCase{"IntBeyondDoublePrecision", kTwo53 + 1, static_cast<double>(kTwo53), false},
        MatchCase{"IntAtDoublePrecision", kTwo53, static_cast<double>(kTwo53), true},
        MatchCase{"LargeWholeFloatAndInt", static_cast<double>((int64_t{1} << 60) + (1 << 8)),
                  (int64_t{1} << 60) + (1 << 8), true},
        MatchCase{"TrueIsNotOne", true, 1, false}, MatchCase{"FalseIsNotZero", false, 0, false},
        MatchCase{"ZeroIsNotFalse", 0, false, false}, MatchCase{"Booleans", false, false, true},
        MatchCase{"TextIsNotNumber", "7", 7, false}, MatchCase{"Text", "é ü", "é ü", true},
        MatchCase{"TextCaseCounts", "Guest", "guest", false},
        MatchCase{"ObjectMemberOrder", Value::parse(R"({"a":1,"b":[true,{"c":2}]})"),
                  Value::parse(R"({"b":[true,{"c":2.0}],"a":1.0})"), true},
        MatchCase{"ObjectExtraNullMember", Value::parse(R"({"a":1})"),
                  Value::parse(R"({"a":1,"b":null})"), false},
        MatchCase{"ArrayOrder", Value::parse("[1,2]"), Value::parse("[2,1]"), false},
        MatchCase{"ArrayIsNotItsText", Value::parse(R"(["x"])"), R"(["x"])", false},
        MatchCase{"ObjectIsNotItsText", Value::parse(R"({"a":1})"), R"({"a":1})", false},
        MatchCase{"EmptyListIsNotZero", Value::array(), 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Lookups by a key field ("id", "name"), which go through an index.

struct KeyCase {
  const char* name;
  // Most cases return only the "x" of what they found, which identifies the record without
  // repeating it.
  std::function<Value(DocumentStore&)> op;
  Value result;
  std::vector<int> collection;  // "t" afterwards, as the "x" of each record in store order
};

// Names the case in GoogleTest's output.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

// Records of "t" in store order, told apart by "x".
const Value kKeyed = Value::parse(R"([
  {"id":"a","x":1},
  {"x":2},
  {"id":7,"x":3},
  {"id":"a","x":4},
  {"id":{"k":1},"x":5},
  {"id":"7","x":6},
  {"id":null,"x":7},
  {"id":7.5,"x":8}
])");

// Reduces records to their "x" numbers in the order given. A record without "x" appears as -1, so
// it shows up as a difference in the comparison and does not throw.
std::vector<int> XsOf(const Value& records) {
  std::vector<int> out;
  for (const auto& r : records) out.push_back(r.value("x", -1));
  return out;
}

class DocumentStoreKeys : public ::testing::TestWithParam<KeyCase> {};

// The expected answers are those of a plain scan in store order, so an index may make a lookup
// faster but must not change its result, its order or what counts as equal.
TEST_P(DocumentStoreKeys, AnswerAsByReadingEveryRecord) {
  const KeyCase& c = GetParam();
  platform::Trace trace([](std::string_view) {});
  DocumentStore store(":memory:", "", trace);
  for (const auto& record : kKeyed) ASSERT_TRUE(store.Insert("t", record));
  // The same key "a" in another collection. Lookups, updates and deletes by key in "t" must leave
  // it alone, which the last check confirms.
  ASSERT_TRUE(store.Insert("u", {{"id", "a"}, {"x", 100}}));

  const Value result = c.op(store);
  EXPECT_EQ(result, c.result) << result.dump();
  EXPECT_EQ(XsOf(store.FindAll("t")), c.collection);
  EXPECT_EQ(store.FindAll("u"), Value::parse(R"([{"id":"a","x":100}])"));
}

// The contents expected from cases that only read or that update in place, since an update must
// not move a record.
const std::vector<int> kAllKeyed = {1, 2, 3, 4, 5, 6, 7, 8};

// The keys in kKeyed cover duplicates, a missing key, a null key, a fraction, an object, and both
// 7 and "7". The expected numbers are positions in that list, so [1,4] means its first and fourth
// records.
INSTANTIATE_TEST_SUITE_P(
    Table, DocumentStoreKeys,
    ::testing::Values(
        KeyCase{"DuplicateKeysFirstInStoreOrder",
                [](DocumentStore& s) { return s.Find("t", "id", "a")["x"]; }, 1, kAllKeyed},
        KeyCase{"DuplicateKeysAllInStoreOrder",
                [](DocumentStore& s) -> Value { return XsOf(s.FindAll("t", "id", "a")); },
                Value::parse("[1,4]"), kAllKeyed},
        KeyCase{"NumberKeyIsNotItsText",
                [](DocumentStore& s) -> Value {
                  // The number 7 belongs to record 3 and the text "7" to record 6. An index that
                  // kept both as text would mix them up.
                  return {s.Find("t", "id", 7)["x"], s.Find("t", "id", "7")["x"]};
                },
                Value::parse("[3,6]"), kAllKeyed},
        KeyCase{"NumberKeyAcrossRepresentations",
                [](DocumentStore& s) -> Value {
                  // A float and an unsigned 7 must both reach the record stored with a signed 7.
                  return {s.Find("t", "id", 7.0)["x"], s.Find("t", "id", uint64_t{7})["x"]};
                },
                Value::parse("[3,3]"), kAllKeyed},
        KeyCase{"FractionKey", [](DocumentStore& s) { return s.Find("t", "id", 7.5)["x"]; }, 8,
                kAllKeyed},
        KeyCase{"ObjectKey",
                [](DocumentStore& s) {
                  // The braces build the object {"k":1.0}, which must find the stored {"k":1}: an
                  // object can be a key as well and is compared by value.
                  return s.Find("t", "id", Value{{"k", 1.0}})["x"];
                },
                5, kAllKeyed},
        KeyCase{"TrueIsNoNumberKey", [](DocumentStore& s) { return s.Find("t", "id", true); },
                kNull, kAllKeyed},
        KeyCase{"NullFindsMissingAndNullKeys",
                [](DocumentStore& s) -> Value { return XsOf(s.FindAll("t", "id", Value())); },
                Value::parse("[2,7]"), kAllKeyed},
        KeyCase{"UnknownKey", [](DocumentStore& s) { return s.Find("t", "id", "zz"); }, kNull,
                kAllKeyed},
        KeyCase{"KeyChangedByUpdateIsFoundByItsNewValueOnly",
                [](DocumentStore& s) -> Value {
                  // One record changes, because the text "7" in record 6 is no match for the
                  // number. Afterwards the old key finds nothing and the new one finds record 3,
                  // so the index has to follow the update.
                  const int n = s.Update("t", "id", 7, {{"id", "seven"}});
                  return {n, s.Find("t", "id", 7), s.Find("t", "id", "seven")["x"]};
                },
                Value::parse("[1,null,3]"), kAllKeyed},
        KeyCase{"KeyGivenByUpdate",
                [](DocumentStore& s) -> Value {
                  // Record 2 had no key and is given 7. It stands before record 3 in the store, so
                  // the answer is [2,3] and not the order in which the keys were assigned.
                  const int n = s.Update("t", "x", 2, {{"id", 7}});
                  return {n, XsOf(s.FindAll("t", "id", 7))};
                },
                Value::parse("[1,[2,3]]"), kAllKeyed},
        KeyCase{"KeyRemovedByDeleteOfItsRecords",
                [](DocumentStore& s) -> Value {
                  // The parts of a braced list are evaluated from left to right, so the delete has
                  // finished when Find runs. Records 1 and 4 go, and the key is then unknown.
                  return {s.Delete("t", "id", "a"), s.Find("t", "id", "a")};
                },
                Value::parse("[2,null]"),
                {2, 3, 5, 6, 7, 8}},
        KeyCase{"UpdateByKeyKeepsTheRecordsPlaces",
                [](DocumentStore& s) -> Value {
                  // Both records with key "a" are given another key and grow by a field, yet the
                  // collection still lists 1 to 8 in the old order.
                  return s.Update("t", "id", "a", {{"id", "b"}, {"more", true}});
                },
                2, kAllKeyed},
        KeyCase{"NameIsAKeyToo",
                [](DocumentStore& s) -> Value {
                  // Adds a ninth record that is reached only through "name". The update has to
                  // find it by that key and append "list" behind the existing fields.
                  s.Insert("t", {{"name", "likes"}, {"x", 9}});
                  s.Update("t", "name", "likes", {{"list", 0}});
                  return s.Find("t", "name", "likes");
                },
                Value::parse(R"({"name":"likes","x":9,"list":0})"),
                {1, 2, 3, 4, 5, 6, 7, 8, 9}}),
    [](const auto& info) { return std::string(info.param.name); });

// A database made before the key indexes existed answers alike and gains them on open.
TEST(DocumentStoreKeys, DatabaseWithoutTheIndexesGetsThem) {
  TempDir dir;
  const std::string path = dir.File("store.db");
  platform::Trace trace([](std::string_view) {});
  {
    // The store lives in its own scope so that it is closed before the statements below change the
    // schema of the file.
    DocumentStore store(path, "", trace);
    for (const auto& record : kKeyed) ASSERT_TRUE(store.Insert("t", record));
  }
  // Runs `sql` on the file and returns the first column of its first row, if any.
  auto run = [&](const char* sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string first;
    // A lambda without captures converts to the C function pointer that sqlite3_exec wants; the
    // address of `first` travels through the user pointer instead. Returning 0 tells SQLite to go
    // on, and a null column leaves the string as it is.
    auto keep = [](void* out, int, char** values, char**) {
      if (values[0] != nullptr) *static_cast<std::string*>(out) = values[0];
      return 0;
    };
    EXPECT_EQ(sqlite3_exec(db, sql, keep, &first, nullptr), SQLITE_OK);
    sqlite3_close(db);
    return first;
  };
  const char* countIndexes =
      "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'documents_key_%'";
  // The two are the indexes for "id" and "name". Checking the count before and after the DROP
  // makes sure that the 2 found later was really produced by opening the store.
  EXPECT_EQ(run(countIndexes), "2");
  run("DROP INDEX documents_key_id; DROP INDEX documents_key_name;");
  ASSERT_EQ(run(countIndexes), "0");

  headless::TraceSpy spy(trace);
  DocumentStore store(path, "", trace);
  EXPECT_FALSE(spy.Contains("[ERROR]"));
  EXPECT_EQ(run(countIndexes), "2");
  // The rows were inserted before the new indexes existed, so a correct answer here needs them to
  // be filled from the existing records and not just from later writes.
  EXPECT_EQ(XsOf(store.FindAll("t", "id", "a")), (std::vector<int>{1, 4}));
  EXPECT_EQ(store.Update("t", "id", 7, {{"id", 8}}), 1);
  EXPECT_EQ(store.Find("t", "id", 8)["x"], 3);
}

// ---------------------------------------------------------------------------------------------
// Batches

// A store file whose writes into collection "refused" fail inside SQLite.
void RefuseWritesTo(const std::string& path) {
  // The trigger is stored in the file, so it also acts on stores opened later. It needs the
  // documents table to exist, so callers let a store create the file first. RAISE(ABORT) undoes
  // just the failing statement and leaves an open transaction alive.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TRIGGER refuse BEFORE INSERT ON documents "
                         "WHEN NEW.collection = 'refused' BEGIN SELECT RAISE(ABORT, 'no'); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

// The refused insert fails in the middle of the batch, and the writes before and after it must be
// kept all the same. The reopened store at the end shows that they reached the file and that
// nothing of the refused record did.
TEST(DocumentStoreBatch, WritesCommitTogetherAndAFailedOneAlone) {
  TempDir dir;
  const std::string path = dir.File("store.db");
  platform::Trace trace([](std::string_view) {});
  { DocumentStore store(path, kDefaults, trace); }
  RefuseWritesTo(path);
  {
    headless::TraceSpy spy(trace);
    DocumentStore store(path, kDefaults, trace);
    DocumentStore::Batch batch(store);
    EXPECT_TRUE(store.Insert("t", {{"id", 1}}));
    EXPECT_FALSE(store.Insert("refused", {{"id", 2}}));
    EXPECT_EQ(spy.CountContaining("[ERROR]"), 1u);
    // Comes after the failed insert on purpose: if that failure had ended the transaction or
    // spoiled the batch, this update would not be in the file later.
    EXPECT_EQ(store.Update("zurireza/local", "name", "likes", {{"list", Value::array({1})}}), 1);
    {
      // A batch inside a batch joins the outer one. It ends here without a Commit of its own, and
      // its insert still belongs to the outer batch.
      DocumentStore::Batch inner(store);
      EXPECT_TRUE(store.Insert("t", {{"id", 3}}));
    }
    // Read back inside the batch, before its commit.
    EXPECT_EQ(store.FindAll("t"), Value::parse(R"([{"id":1},{"id":3}])"));
    EXPECT_TRUE(batch.Commit());
    EXPECT_TRUE(batch.Commit());  // once only
    EXPECT_EQ(spy.CountContaining("[ERROR]"), 1u);
    // After the batch, writes commit one by one again.
    EXPECT_EQ(store.Delete("t", "id", 3), 1);
  }
  DocumentStore store(path, kDefaults, trace);
  EXPECT_EQ(store.FindAll("t"), Value::parse(R"([{"id":1}])"));
  EXPECT_EQ(store.FindAll("refused"), Value::array());
  EXPECT_EQ(store.Find("zurireza/local", "name", "likes")["list"], Value::array({1}));
}

// A writer killed in the middle of a batch leaves every record as the last committed batch
// wrote it: all old or all new, never some of each.
TEST(DocumentStoreCrash, KilledBatchLeavesTheRecordsOfOneBatch) {
  TempDir dir;
  const std::string path = dir.File("store.db");
  constexpr int kRecords = 300;
  int fds[2];
  // The pipe carries the writer's progress to the parent. It is created before the fork so that
  // both processes have it.
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    // The child opens its own store after the fork, because an SQLite connection must not be
    // carried into another process. It leaves through _exit, which runs no destructors: returning
    // normally would let its copy of TempDir delete the folder that the parent still needs.
    platform::Trace quiet([](std::string_view) {});
    DocumentStore store(path, "", quiet);
    for (int id = 0; id < kRecords; ++id) {
      if (!store.Insert("games", {{"id", id}, {"round", 0}})) ::_exit(2);
    }
    for (int32_t round = 1; round < 1000000; ++round) {
      DocumentStore::Batch batch(store);
      for (int id = 0; id < kRecords; ++id) {
        // The padding changes length with the round: 201 characters in round 1, 249 in round 49,
        // 200 again in round 50. Records therefore keep changing size, and the batch has real work
        // to do on the file.
        const Value fields{{"round", round}, {"pad", std::string(200 + round % 50, 'p')}};
        if (store.Update("games", "id", id, fields) != 1) ::_exit(3);
        // Tell the parent mid-batch too, so that kills land inside batches.
        if (id == kRecords / 2 && ::write(fds[1], &round, sizeof round) != sizeof round) {
          ::_exit(4);
        }
      }
      if (!batch.Commit()) ::_exit(5);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  // Kill once enough batches went by, then drain what the writer reported before it died.
  int32_t seen = 0;
  bool killed = false;
  // Ends when read returns 0, which happens once no process holds the writing end: the parent
  // closed its copy above, and the child's copy disappears with the child. Reports already in the
  // pipe are still read after the kill, so `seen` is the last one sent.
  for (;;) {
    int32_t round = 0;
    const ssize_t n = ::read(fds[0], &round, sizeof round);
    // A signal may interrupt the read before any data came; that is not the end of the reports, so
    // the read is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Whole numbers can be expected here, because writes this small to a pipe are atomic and each
    // read asks for exactly one of them.
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof round));
    seen = round;
    if (!killed && seen >= 20) {
      ::kill(child, SIGKILL);
      killed = true;
    }
  }
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Without this check a writer that had stopped by itself with an error code could go unnoticed,
  // and the test would say nothing about an interrupted batch.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  platform::Trace trace([](std::string_view) {});
  headless::TraceSpy spy(trace);
  DocumentStore store(path, "", trace);
  EXPECT_FALSE(spy.Contains("[ERROR]"));
  const Value games = store.FindAll("games");
  ASSERT_EQ(games.size(), static_cast<size_t>(kRecords));
  // The first record's round stands for all of them. If the last report was 20, finding 19 means
  // that batch 20 was undone on reopening, and finding 20 means that it had committed before the
  // kill.
  const Value round = games[0]["round"];
  // The batch the writer was in when it reported was still open: it may have committed since.
  EXPECT_GE(round.get<int>(), seen - 1);
  EXPECT_LE(round.get<int>(), seen + 1);
  // Records must still be in the order of insertion after many updates, and each must show the
  // same round. A single record from a neighbouring round would mean that part of a batch had been
  // kept.
  for (int id = 0; id < kRecords; ++id) {
    ASSERT_EQ(games[id]["id"], id);
    ASSERT_EQ(games[id]["round"], round) << "record " << id;
  }
}

// ---------------------------------------------------------------------------------------------
// Initial contents and reopening

TEST(DocumentStoreDefaults, PresentOnFirstOpenAndKeptAsChanged) {
  TempDir dir;
  const std::string path = dir.File("store.db");
  platform::Trace trace([](std::string_view) {});
  headless::TraceSpy spy(trace);
  {
    DocumentStore store(path, kDefaults, trace);
    ASSERT_TRUE(store.IsPersistent());
    EXPECT_EQ(store.FindAll("zurireza/local"), kDefaultLocal);
    // The given "data" replaces the old object as a whole, and fields are not merged inside it.
    // The record also holds its name, so the defaults can tell that it is present when the store
    // opens again.
    EXPECT_EQ(store.Update("zurireza/local", "name", "account",
                           {{"data", {{"usertype", "user"}, {"access_token", "t"}}}}),
              1);
  }
  // Two openings, because the first could still alter the file in a way that only the next one
  // sees. Neither may put the guest account back or add a second copy of the defaults.
  for (int open = 0; open < 2; ++open) {
    DocumentStore store(path, kDefaults, trace);
    EXPECT_EQ(store.FindAll("zurireza/local"), Value::parse(R"([
      {"name":"account","data":{"usertype":"user","access_token":"t"}},
      {"name":"installing_queue","queue":0},
      {"name":"likes","list":0},
      {"name":"notifycation","value":false}])"));
  }
  EXPECT_FALSE(spy.Contains("recreated"));
}

// A wipe leaves exactly the initial contents, in every collection, also after reopening.
TEST(DocumentStoreDefaults, WipeLeavesOnlyTheInitialContents) {
  TempDir dir;
  const std::string path = dir.File("store.db");
  platform::Trace trace([](std::string_view) {});
  {
    DocumentStore store(path, kDefaults, trace);
    // Changes every kind of thing a wipe has to undo: an altered default, a deleted default, and
    // records in collections that have no defaults at all.
    store.Update("zurireza/local", "name", "account", {{"data", {{"usertype", "user"}}}});
    store.Delete("zurireza/local", "name", "likes");
    store.Insert("zurireza/games", {{"id", 7}, {"installed", true}});
    store.Insert("zurireza/user", {{"name", "user_name"}, {"value", "Ann"}});
    ASSERT_TRUE(store.Wipe());
    EXPECT_EQ(store.FindAll("zurireza/local"), kDefaultLocal);
    EXPECT_EQ(store.Count("zurireza/games"), 0);
    EXPECT_EQ(store.Count("zurireza/user"), 0);
    // Written after the wipe, so the reopened store has to show this record and not the earlier
    // one with id 7: the wipe is final, and the store can be used straight after it.
    store.Insert("zurireza/games", {{"id", 8}});
  }
  DocumentStore store(path, kDefaults, trace);
  EXPECT_EQ(store.FindAll("zurireza/local"), kDefaultLocal);
  EXPECT_EQ(store.FindAll("zurireza/games"), Value::parse(R"([{"id":8}])"));
}

// A named record of the initial contents that is gone or cannot be read any more comes back
// from them, so that it can be written again; the other records stay as they were.
TEST(DocumentStoreDefaults, MissingOrDamagedNamedRecordIsRecreated) {
  // Four ways in which a default record can become unusable: its row is gone, its text is no
  // longer JSON, it is JSON but not an object, or it is an intact object under another name. Each
  // must lead to the same repair.
  struct Case {
    const char* name;
    const char* sql;  // run on the queue's row
  };
  const Case cases[] = {
      {"row removed", "DELETE FROM documents WHERE id = ?1"},
      {"text cut short", "UPDATE documents SET doc = '{\"name\":\"installing_qu' WHERE id = ?1"},
      {"not an object", "UPDATE documents SET doc = '[\"installing_queue\"]' WHERE id = ?1"},
      {"renamed",
       "UPDATE documents SET doc = '{\"name\":\"installing\",\"queue\":0}' WHERE id = ?1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("store.db");
    platform::Trace trace([](std::string_view) {});
    {
      DocumentStore store(path, kDefaults, trace);
      store.Update("zurireza/local", "name", "account", {{"data", {{"usertype", "user"}}}});
      // The braces make the list [3,4]. It differs from the default 0, so a repair that reseeded
      // the whole collection would be noticed.
      store.Update("zurireza/local", "name", "likes", {{"list", {3, 4}}});
      store.Insert("zurireza/user", {{"name", "user_name"}, {"value", "kept"}});
    }
    {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
      sqlite3_stmt* st = nullptr;
      // The row id is looked up while the text is still intact; the statements of the cases then
      // address the row by that id, through the parameter ?1.
      ASSERT_EQ(sqlite3_prepare_v2(db,
                                   "SELECT id FROM documents WHERE collection = 'zurireza/local' "
                                   "AND json_extract(doc, '$.name') = 'installing_queue'",
                                   -1, &st, nullptr),
                SQLITE_OK);
      ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
      const int64_t id = sqlite3_column_int64(st, 0);
      sqlite3_finalize(st);
      ASSERT_EQ(sqlite3_prepare_v2(db, c.sql, -1, &st, nullptr), SQLITE_OK);
      sqlite3_bind_int64(st, 1, id);
      ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
      sqlite3_finalize(st);
      sqlite3_close(db);
    }
    headless::TraceSpy spy(trace);
    {
      DocumentStore store(path, kDefaults, trace);
      EXPECT_TRUE(store.IsPersistent());
      // Exactly one such line: the damaged record is reported, and the healthy defaults beside it
      // are not.
      EXPECT_EQ(spy.CountContaining("'installing_queue' of 'zurireza/local' was missing or "
                                    "unreadable; recreated"),
                1u);
      // The record returns in its initial state, with the queue at 0; what the damaged row may
      // have held is not recovered.
      EXPECT_EQ(store.Find("zurireza/local", "name", "installing_queue"),
                Value({{"name", "installing_queue"}, {"queue", 0}}));
      EXPECT_EQ(store.Find("zurireza/local", "name", "account")["data"]["usertype"], "user");
      EXPECT_EQ(store.Find("zurireza/local", "name", "likes")["list"], Value({3, 4}));
      EXPECT_EQ(store.Find("zurireza/user", "name", "user_name")["value"], "kept");
      // The queue can be written again, and stays written.
      EXPECT_EQ(store.Update("zurireza/local", "name", "installing_queue",
                             {{"queue", {{{"id", 5}, {"status", "process"}}}}}),
                1);
    }
    // The second opening must find the repair already in the file. FindAll is used below rather
    // than Find so that a leftover duplicate under the same name would show as a second entry.
    spy.Clear();
    DocumentStore again(path, kDefaults, trace);
    EXPECT_FALSE(spy.Contains("recreated"));
    EXPECT_EQ(
        again.FindAll("zurireza/local", "name", "installing_queue"),
        Value::parse(R"([{"name":"installing_queue","queue":[{"id":5,"status":"process"}]}])"));
  }
}

// A bad defaults file costs an error line but not the store: what can be used of it is loaded and
// the store accepts writes. In the last case the two objects "a" and "b" are kept while 7 and "x"
// between them are dropped.
TEST(DocumentStoreDefaults, BadInitialContentsAreTracedAndSkipped) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;  // empty: no file at all
    Value local;       // "zurireza/local" afterwards
  };
  const Case cases[] = {
      {"missing file", "", Value::array()},
      {"not json", "{oops", Value::array()},
      {"not an object", "[1,2]", Value::array()},
      {"records of the wrong kind",
       R"({"zurireza/local":[{"name":"a"},7,"x",{"name":"b"}],"zurireza/user":5})",
       Value::parse(R"([{"name":"a"},{"name":"b"}])")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is shared by all cases, so each one gets a file name of its own; the case without
    // text writes no file, and its path then really leads nowhere.
    const std::string defaults = dir.File(std::string("defaults_") + c.name + ".json");
    if (!c.text.empty()) WriteBytes(defaults, c.text);
    platform::Trace trace([](std::string_view) {});
    headless::TraceSpy spy(trace);
    DocumentStore store(":memory:", defaults, trace);
    EXPECT_TRUE(spy.Contains("[ERROR]"));
    EXPECT_EQ(store.FindAll("zurireza/local"), c.local);
    // In the last case the file gives 5 for this collection. It must count as empty and stay
    // writable, so the new record is its only one.
    EXPECT_TRUE(store.Insert("zurireza/user", {{"name", "x"}}));
    EXPECT_EQ(store.FindAll("zurireza/user").size(), 1u);
  }
}

// ---------------------------------------------------------------------------------------------
// A writer killed in the middle of a burst loses none of the writes it saw committed.

TEST(DocumentStoreCrash, KilledWriterKeepsEveryCommittedWrite) {
  TempDir dir;
  const std::string path = dir.File("store.db");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    platform::Trace quiet([](std::string_view) {});
    DocumentStore store(path, kDefaults, quiet);
    // No batch here: each Insert and each Update commits by itself. The number goes into the pipe
    // only after both have returned, so a report is the writer's word that both writes were
    // committed.
    for (int32_t i = 0; i < 1000000; ++i) {
      if (!store.Insert("burst", {{"i", i}, {"pad", std::string(300, 'p')}})) ::_exit(2);
      if (store.Update("zurireza/local", "name", "likes", {{"list", i}}) != 1) ::_exit(3);
      if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(4);
    }
    ::_exit(0);
  }
  ::close(fds[1]);

  // Read the reports; kill the writer once enough have come, then drain what it sent before
  // it died.
  constexpr int32_t kKillAfter = 150;
  // Holds bytes received but not yet decoded. One read may bring many reports or end inside one:
  // of 10 bytes, two numbers are taken out and 2 bytes wait for the next read.
  std::string buffer;
  int32_t reported = -1;
  bool killed = false;
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffer.append(chunk, static_cast<size_t>(n));
    while (buffer.size() >= sizeof(int32_t)) {
      int32_t i;
      // Copied with memcpy, since the bytes of a string need not be aligned for an int32_t.
      std::memcpy(&i, buffer.data(), sizeof i);
      buffer.erase(0, sizeof i);
      // `reported` starts at -1, so the first report has to be 0, and any gap in the sequence is
      // noticed at once.
      EXPECT_EQ(i, reported + 1);
      reported = i;
    }
    // The flag makes sure the signal is sent only once while the remaining reports are still being
    // drained.
    if (!killed && reported >= kKillAfter) {
      ::kill(child, SIGKILL);
      killed = true;
    }
  }
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the writer was not killed in the middle (status " << status << ")";
  ASSERT_GE(reported, kKillAfter);

  platform::Trace trace([](std::string_view) {});
  headless::TraceSpy spy(trace);
  DocumentStore store(path, kDefaults, trace);
  EXPECT_FALSE(spy.Contains("[ERROR]"));
  // An interrupted writer is no damage: the store has to recover the file by itself and must not
  // move it aside.
  EXPECT_TRUE(FilesStartingWith(dir.path, "store.db.corrupt").empty());

  // Every reported insert is there, in order, with no holes; at most one more committed after
  // the last report.
  const Value burst = store.FindAll("burst", {"i"});
  // Counting starts at 0, so a last report of 150 means at least 151 records. There are 152 when
  // the writer had committed the next insert but was killed before reporting it.
  ASSERT_GE(burst.size(), static_cast<size_t>(reported) + 1);
  ASSERT_LE(burst.size(), static_cast<size_t>(reported) + 2);
  for (size_t k = 0; k < burst.size(); ++k) ASSERT_EQ(burst[k]["i"], k);
  const Value likes = store.Find("zurireza/local", "name", "likes");
  ASSERT_TRUE(likes["list"].is_number_integer());
  // The update of round i follows its insert, so the list number can be ahead of the last report
  // but must not be behind it.
  EXPECT_GE(likes["list"].get<int64_t>(), reported);
  // The defaults were seeded once, by the writer.
  EXPECT_EQ(store.FindAll("zurireza/local").size(), 4u);
  // The store goes on from there.
  EXPECT_TRUE(store.Insert("burst", {{"i", burst.size()}}));
}

// ---------------------------------------------------------------------------------------------
// Damaged database files are kept aside and the store starts fresh.

// The bytes of a store file holding some records, fully checkpointed into the main file.
std::string ValidStoreBytes(const TempDir& dir) {
  // Its name does not begin with "store.db", so this file is not counted when a test in the same
  // folder looks for damaged files moved aside.
  const std::string path = dir.File("source.db");
  {
    platform::Trace quiet([](std::string_view) {});
    DocumentStore store(path, kDefaults, quiet);
    // 200 records of some 500 characters make over 100,000 bytes, enough to spread over many
    // pages, so that overwriting or cutting the file hits actual records.
    for (int i = 0; i < 200; ++i) store.Insert("bulk", {{"i", i}, {"pad", std::string(500, 'q')}});
  }
  // SQLite removes the log when the last connection closes cleanly. If it were still there, some
  // records might be only in it, and the bytes of the main file would be an incomplete store.
  EXPECT_FALSE(fs::exists(path + "-wal"));
  return ReadBytes(path);
}

// The bytes of the SQLite file `name` after running `sql` on it.
std::string SqliteFile(const TempDir& dir, const char* name, const char* sql) {
  const std::string path = dir.File(name);
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  // The bytes are read only after closing, when SQLite has nothing left to write to the file.
  sqlite3_close(db);
  return ReadBytes(path);
}

struct CorruptCase {
  const char* name;
  // Gets the test's folder because some cases first build a real database in it and then spoil its
  // bytes.
  std::function<std::string(const TempDir&)> bytes;
};

// Shows the name of the case in GoogleTest's output.
void PrintTo(const CorruptCase& c, std::ostream* os) {
  *os << c.name;
}

class DocumentStoreCorrupt : public ::testing::TestWithParam<CorruptCase> {};

// Follows one damaged file through three stages: the first opening starts fresh and keeps working,
// the old file and its log are found again under a new name, and a second opening treats the fresh
// file as sound. Nothing of the old contents may appear in the new store or be lost from the kept
// copy.
TEST_P(DocumentStoreCorrupt, KeptAsideAndStartedFresh) {
  TempDir dir;
  const std::string path = dir.File("store.db");
  const std::string original = GetParam().bytes(dir);
  ASSERT_FALSE(original.empty());
  WriteBytes(path, original);
  const std::string walBytes = "stale log of the damaged file";
  // A log next to the damaged file. If it stayed under its old name, SQLite would find it beside
  // the fresh database, so it has to move together with its file.
  WriteBytes(path + "-wal", walBytes);

  platform::Trace trace([](std::string_view) {});
  headless::TraceSpy spy(trace);
  {
    DocumentStore store(path, kDefaults, trace);
    EXPECT_TRUE(store.IsPersistent());
    EXPECT_EQ(store.FindAll("zurireza/local"), kDefaultLocal);
    EXPECT_EQ(store.FindAll("bulk"), Value::array());
    EXPECT_TRUE(store.Insert("zurireza/user", {{"name", "user_name"}, {"value", "kept"}}));
  }
  // One line for the whole event; it must also name the file that was put aside, so that someone
  // reading the trace can find it.
  ASSERT_EQ(spy.CountContaining("[ERROR]"), 1u);
  const std::string line = spy.Lines().front();
  EXPECT_EQ(line.rfind("[ERROR] ", 0), 0u) << line;
  EXPECT_NE(line.find("store.db.corrupt-"), std::string::npos) << line;

  // The damaged file and its log are kept byte for byte under the new name.
  std::vector<std::string> aside;
  for (const auto& f : FilesStartingWith(dir.path, "store.db.corrupt-")) {
    // ".corrupt-" has 9 characters, so the search starts at the stamp behind it. A name ending in
    // corrupt-123 has no further dash and is the database; corrupt-123-wal has one and is skipped
    // as a companion file.
    if (f.find_first_of("-", f.find(".corrupt-") + 9) == std::string::npos) aside.push_back(f);
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_NE(line.find(fs::path(aside[0]).filename().string()), std::string::npos) << line;
  EXPECT_EQ(ReadBytes(aside[0]), original);
  EXPECT_EQ(ReadBytes(aside[0] + "-wal"), walBytes);
  // What follows the prefix must be digits only, with at least one of them.
  const std::string stamp = aside[0].substr(aside[0].find(".corrupt-") + 9);
  EXPECT_FALSE(stamp.empty());
  EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;

  // The fresh database is a sound one: reopened, it keeps what was written, says nothing and
  // moves nothing more aside.
  const auto asideBefore = FilesStartingWith(dir.path, "store.db.corrupt-");
  spy.Clear();
  DocumentStore again(path, kDefaults, trace);
  EXPECT_FALSE(spy.Contains("[ERROR]"));
  EXPECT_EQ(again.Find("zurireza/user", "name", "user_name")["value"], "kept");
  EXPECT_EQ(again.FindAll("zurireza/local"), kDefaultLocal);
  EXPECT_EQ(FilesStartingWith(dir.path, "store.db.corrupt-"), asideBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DocumentStoreCorrupt,
    ::testing::Values(CorruptCase{"GarbageBytes",
                                  [](const TempDir&) {
                                    std::string s;
                                    // A computed pattern and not random bytes, so each run sees
                                    // the same file. It begins with a zero byte and cannot be
                                    // taken for the start of an SQLite file.
                                    for (int i = 0; i < 5000; ++i)
                                      s += static_cast<char>((i * 7919) % 251);
                                    return s;
                                  }},
                      CorruptCase{"DamagedPages",
                                  [](const TempDir& dir) {
                                    // With an intact first page the file still looks like a
                                    // database, so the damage comes to light only when its
                                    // contents are read.
                                    std::string s = ValidStoreBytes(dir);
                                    // Keep the header page, overwrite the pages of the table.
                                    for (size_t i = 4096; i < s.size(); ++i)
                                      s[i] = static_cast<char>(i * 31);
                                    return s;
                                  }},
                      CorruptCase{"TruncatedFile",
                                  [](const TempDir& dir) {
                                    // The header still tells of the full number of pages, while
                                    // two thirds of the file are missing.
                                    std::string s = ValidStoreBytes(dir);
                                    return s.substr(0, s.size() / 3);
                                  }},
                      CorruptCase{"AnotherProgramsDatabase",
                                  [](const TempDir& dir) {
                                    // This one is a healthy SQLite file that simply has other
                                    // tables. The store must not write into it, and it is put
                                    // aside like a damaged one.
                                    return SqliteFile(
                                        dir, "other.db",
                                        "CREATE TABLE notes (x TEXT); INSERT INTO notes "
                                        "VALUES ('mine');");
                                  }},
                      CorruptCase{"NotADatabase",
                                  [](const TempDir&) {
                                    // The magic text that starts an SQLite file is 16 bytes long
                                    // including its final zero. A C string literal would lose that
                                    // zero when converted to std::string, so it is appended
                                    // separately; the rest is no valid header.
                                    return std::string("SQLite format 3") + '\0' +
                                           std::string(4000, '\x7f');
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentStoreCorrupt, UnopenablePathRunsOnMemory) {
  TempDir dir;
  // The database's folder would have to be a regular file.
  WriteBytes(dir.File("plain"), "not a folder");
  platform::Trace trace([](std::string_view) {});
  headless::TraceSpy spy(trace);
  DocumentStore store(dir.File("plain/store.db"), kDefaults, trace);
  EXPECT_FALSE(store.IsPersistent());
  EXPECT_TRUE(store.FellBack());
  // A memory database that was asked for is not a fallback. FellBack tells the two apart, whereas
  // IsPersistent alone describes only where the records are.
  EXPECT_FALSE(DocumentStore(":memory:", kDefaults, trace).FellBack()) << "asked for";
  EXPECT_TRUE(spy.Contains("[ERROR]"));
  // The file that stands in the way belongs to someone else and must come through unchanged.
  EXPECT_EQ(ReadBytes(dir.File("plain")), "not a folder");
  EXPECT_EQ(store.FindAll("zurireza/local"), kDefaultLocal);
  EXPECT_TRUE(store.Insert("t", {{"name", "a"}}));
  EXPECT_EQ(store.Find("t", "name", "a"), Value({{"name", "a"}}));
}

// ---------------------------------------------------------------------------------------------
// A sound file that cannot be used for now is left exactly as it is: the session runs on a
// memory database and the next start, with the cause gone, finds every record.

// Mounts a small tmpfs at `dir`/`name` while it lives; nothing when that is not allowed.
struct SmallTmpfs {
  std::string path;
  bool mounted = false;
  SmallTmpfs(const TempDir& dir, const char* name, const char* size) : path(dir.File(name)) {
    fs::create_directories(path);
    // Mounting needs root. Otherwise `mounted` stays false, which the case passes on by returning
    // no release function, and the test is skipped.
    if (::geteuid() != 0) return;
    const std::string options = std::string("size=") + size + ",mode=0700";
    mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallTmpfs() {
    // MNT_DETACH takes the mount out of the tree even if something on it is still open. It has to
    // happen before TempDir removes the folder, since a mount point in use cannot be deleted.
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
  }
};

// Puts the traced lines into one text, so that a failed check can show everything the store said.
std::string Joined(const headless::TraceSpy& spy) {
  std::string out;
  for (const auto& line : spy.Lines()) out += line + "\n";
  return out;
}

struct UnavailableCase {
  const char* name;
  // Puts a sound store's bytes at `path` and makes them unusable for now; returns what ends
  // that (or nothing: the case cannot be made on this machine).
  std::function<std::function<void()>(const TempDir&, std::string& path, const std::string& bytes)>
      make;
  // Part of the expected message, so that a case which fails for some other cause than the
  // intended one does not pass.
  const char* why;  // in the trace
};

void PrintTo(const UnavailableCase& c, std::ostream* os) {
  *os << c.name;
}

class DocumentStoreUnavailable : public ::testing::TestWithParam<UnavailableCase> {};

// Three steps: the sound file is made unusable, a store runs on memory beside it, and after the
// cause is removed a new store reads the original records. The bytes are compared in between,
// because the fallback session must not alter a file that it could not use.
TEST_P(DocumentStoreUnavailable, FileLeftAsItIsAndFoundAgainNextStart) {
  TempDir dir;
  const std::string bytes = ValidStoreBytes(dir);
  // Passed by reference to the case, which may replace it with a path on another mount. Everything
  // derived from it, such as `folder`, is therefore computed after that call.
  std::string path = dir.File("store.db");
  // Declared after `dir`, so it is destroyed first. In the full-disk case it holds the mount,
  // which thereby ends before the folder is removed.
  std::function<void()> release = GetParam().make(dir, path, bytes);
  if (!release) GTEST_SKIP() << "this machine cannot make the case (needs root to mount)";
  const fs::path folder = fs::path(path).parent_path();
  // Read after the case has prepared the file, because a case may change the bytes itself, as the
  // one with the other version does.
  const std::string before = ReadBytes(path);
  ASSERT_FALSE(before.empty());

  platform::Trace trace([](std::string_view) {});
  headless::TraceSpy spy(trace);
  {
    DocumentStore store(path, kDefaults, trace);
    EXPECT_FALSE(store.IsPersistent());
    EXPECT_TRUE(store.FellBack());
    EXPECT_TRUE(spy.Contains("left as it is")) << Joined(spy);
    EXPECT_TRUE(spy.Contains(GetParam().why)) << Joined(spy);
    EXPECT_TRUE(spy.Contains("running on a memory database")) << Joined(spy);
    // The session still works, on the initial contents.
    EXPECT_EQ(store.FindAll("zurireza/local"), kDefaultLocal);
    // Goes only into the memory database. The next start must not find it, which shows that the
    // session was not written back to the file later.
    EXPECT_TRUE(store.Insert("zurireza/user", {{"name", "lost"}}));
  }
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_TRUE(FilesStartingWith(folder, "store.db.corrupt").empty());

  // Has to come before the next store is opened, otherwise that one would also fall back to
  // memory.
  release();
  spy.Clear();
  DocumentStore next(path, kDefaults, trace);
  EXPECT_TRUE(next.IsPersistent());
  EXPECT_FALSE(spy.Contains("[ERROR]")) << Joined(spy);
  const Value bulk = next.FindAll("bulk", {"i"});
  ASSERT_EQ(bulk.size(), 200u);
  for (size_t k = 0; k < bulk.size(); ++k) EXPECT_EQ(bulk[k]["i"], k);
  EXPECT_EQ(next.FindAll("zurireza/local"), kDefaultLocal);
  EXPECT_TRUE(next.Find("zurireza/user", "name", "lost").is_null());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DocumentStoreUnavailable,
    ::testing::Values(
        UnavailableCase{"LockedByAnotherConnection",
                        [](const TempDir&, std::string& path, const std::string& bytes) {
                          WriteBytes(path, bytes);
                          // Another process's connection holding the database for good.
                          sqlite3* holder = nullptr;
                          EXPECT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
                          // The exclusive transaction is left open, so the lock stays for as long
                          // as the holder does and waiting for it cannot help.
                          EXPECT_EQ(sqlite3_exec(holder,
                                                 "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                                                 "SELECT count(*) FROM documents;",
                                                 nullptr, nullptr, nullptr),
                                    SQLITE_OK);
                          return std::function<void()>([holder] {
                            // Ends the open transaction before closing, which gives the lock back
                            // without changing the file.
                            sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
                            sqlite3_close(holder);
                          });
                        },
                        "locked"},
        UnavailableCase{"FullDisk",
                        [](const TempDir& dir, std::string& path, const std::string& bytes) {
                          // Shared because a std::function has to be copyable: copies then hold
                          // the same mount, and it is unmounted once, when the last copy is gone.
                          // Copying the struct itself would unmount it several times.
                          auto disk = std::make_shared<SmallTmpfs>(dir, "disk", "1m");
                          if (!disk->mounted) return std::function<void()>();
                          path = disk->path + "/store.db";
                          WriteBytes(path, bytes);
                          // Fill what is left, so that not even the log's index can be made.
                          const std::string filler = disk->path + "/filler";
                          std::ofstream out(filler, std::ios::binary);
                          const std::string block(4096, 'f');
                          // Writes 4096-byte blocks until one fails, which is the sign that the 1
                          // MB disk is full.
                          while (out.write(block.data(), block.size())) {
                          }
                          // Removes just the filler. Keeping `disk` in the capture leaves the
                          // mount in place, since the next store has to find its file there.
                          return std::function<void()>([disk, filler] { fs::remove(filler); });
                        },
                        "disk"},
        UnavailableCase{"StoreOfAnotherVersion",
                        [](const TempDir&, std::string& path, const std::string& bytes) {
                          // A later hub's store: sound, and kept for that hub.
                          WriteBytes(path, bytes);
                          // Captures the path by value, because the copy inside the release
                          // function is used after this function has returned.
                          auto setVersion = [path](const char* sql) {
                            sqlite3* db = nullptr;
                            EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
                            EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
                            sqlite3_close(db);
                          };
                          // Only the version number in the header changes and the records stay
                          // valid. The store refuses 2 and leaves the file alone; the release
                          // function sets it to 1, which it accepts again.
                          setVersion("PRAGMA user_version = 2;");
                          return std::function<void()>(
                              [setVersion] { setVersion("PRAGMA user_version = 1;"); });
                        },
                        "unknown store version 2"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Generations and mirrors

// Runs SQL on the file through a connection of its own, as another program would.
void ExecOn(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  // The message was allocated by SQLite and must be freed by it; with no error the pointer is
  // null, and freeing null does nothing.
  sqlite3_free(error);
  sqlite3_close(db);
}

// The records a mirror holds, as one list.
Value Listed(const DocumentStore::Mirror& mirror) {
  // A mirror hands out pointers to its own records. They are copied here, so the list stays valid
  // after the next Refresh and can be compared directly with the result of FindAll.
  Value out = Value::array();
  for (const Value* record : mirror.Records()) out.push_back(*record);
  return out;
}

struct GenerationCase {
  const char* name;
  // Runs on a store where "g" and "o" hold one record each, both with id 1.
  std::function<void(DocumentStore&)> op;
  bool watchedMoves;  // the generation of "g"
  bool otherMoves;    // that of "o"
};

// Names the case in GoogleTest's output.
void PrintTo(const GenerationCase& c, std::ostream* os) {
  *os << c.name;
}

class DocumentStoreGenerations : public ::testing::TestWithParam<GenerationCase> {};

// The numbers are compared only as equal or different, because a reader needs to know whether
// something changed and not how often. Both directions count: a missed change leaves a reader with
// old records, and a needless one makes it read again.
TEST_P(DocumentStoreGenerations, MoveWithTheirCollection) {
  const GenerationCase& c = GetParam();
  platform::Trace trace([](std::string_view) {});
  DocumentStore store(":memory:", kDefaults, trace);
  ASSERT_TRUE(store.Insert("g", {{"id", 1}, {"v", "a"}}));
  ASSERT_TRUE(store.Insert("o", {{"id", 1}}));
  const int64_t watched = store.Generation("g");
  const int64_t other = store.Generation("o");
  EXPECT_EQ(store.Generation("g"), watched);  // asking changes nothing
  c.op(store);
  EXPECT_EQ(store.Generation("g") != watched, c.watchedMoves);
  EXPECT_EQ(store.Generation("o") != other, c.otherMoves);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DocumentStoreGenerations,
    ::testing::Values(
        GenerationCase{"Reads",
                       [](DocumentStore& s) {
                         // All four ways of reading, none of which may count as a change.
                         s.Find("g", "id", 1);
                         s.FindAll("g");
                         s.FindAll("g", "v", "a");
                         s.Count("g");
                       },
                       false, false},
        GenerationCase{"Insert",
                       [](DocumentStore& s) {
                         s.Insert("g", {{"id", 2}});
                       },
                       true, false},
        GenerationCase{"Update",
                       [](DocumentStore& s) {
                         s.Update("g", "id", 1, {{"v", "b"}});
                       },
                       true, false},
        GenerationCase{"Delete", [](DocumentStore& s) { s.Delete("g", "id", 1); }, true, false},
        GenerationCase{"DeleteAll", [](DocumentStore& s) { s.DeleteAll("g"); }, true, false},
        GenerationCase{"WriteToAnotherCollection",
                       [](DocumentStore& s) {
                         // Writes of every kind to "o" and one to a third collection. The
                         // generation of "g" must stay where it is, so readers of one collection
                         // are not disturbed by traffic in others.
                         s.Insert("o", {{"id", 2}});
                         s.Update("o", "id", 1, {{"v", 1}});
                         s.Delete("o", "id", 2);
                         s.Insert("x", {{"id", 1}});
                       },
                       false, true},
        GenerationCase{"RejectedRecord", [](DocumentStore& s) { s.Insert("g", Value(3)); }, false,
                       false},
        GenerationCase{"Wipe", [](DocumentStore& s) { s.Wipe(); }, true, true},
        GenerationCase{"CommittedBatch",
                       [](DocumentStore& s) {
                         // The batch is still in scope when its commit is checked; the fixture
                         // compares the generations after it has ended.
                         DocumentStore::Batch batch(s);
                         s.Insert("g", {{"id", 2}});
                         EXPECT_TRUE(batch.Commit());
                       },
                       true, false},
        GenerationCase{"WipeInABatch",
                       [](DocumentStore& s) {
                         // No explicit Commit: the batch ends with this scope. A wipe reaches
                         // every collection, so both generations must have moved by then.
                         DocumentStore::Batch batch(s);
                         s.Wipe();
                       },
                       true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A batch that SQLite undoes after some of its writes were read: the readers must not keep
// what they read inside it, in any collection it wrote.
TEST(DocumentStoreGenerations, UndoneBatchMovesWhatItWrote) {
  TempDir dir;
  const std::string path = dir.File("store.db");
  platform::Trace trace([](std::string_view) {});
  { DocumentStore store(path, "", trace); }
  // RAISE(ROLLBACK) undoes the whole transaction, unlike the ABORT used in RefuseWritesTo, which
  // undoes one statement. That makes a batch vanish in the middle. The store above was opened just
  // to create the table the trigger needs.
  ExecOn(path,
         "CREATE TRIGGER undo BEFORE INSERT ON documents WHEN NEW.collection = 'undo' "
         "BEGIN SELECT RAISE(ROLLBACK, 'undone'); END;");
  DocumentStore store(path, "", trace);
  ASSERT_TRUE(store.Insert("g", {{"id", 1}}));
  DocumentStore::Mirror games(store, "g");
  DocumentStore::Mirror others(store, "o");
  {
    DocumentStore::Batch batch(store);
    ASSERT_TRUE(store.Update("g", "id", 1, {{"v", "in the batch"}}));
    ASSERT_TRUE(store.Insert("o", {{"id", 7}}));
    // Both mirrors now hold records that exist only inside the open batch. This is the state that
    // must not outlast the rollback.
    games.Refresh();
    others.Refresh();
    EXPECT_EQ(Listed(games), Value::parse(R"([{"id":1,"v":"in the batch"}])"));
    EXPECT_EQ(Listed(others).size(), 1u);
    EXPECT_FALSE(store.Insert("undo", {{"id", 1}}));
    // Asked before the batch ends: the undone writes are already gone.
    EXPECT_FALSE(games.Current());
    EXPECT_TRUE(games.Refresh());
    // Back to the record as it was committed before the batch, without the "v" that the mirror had
    // already read.
    EXPECT_EQ(Listed(games), Value::parse(R"([{"id":1}])"));
    // The writes are gone, so the commit must report failure even though the earlier calls had
    // returned success.
    EXPECT_FALSE(batch.Commit());
  }
  // This mirror was not asked between the rollback and the end of the batch, and still has to
  // notice that its record is gone.
  EXPECT_TRUE(others.Refresh());
  EXPECT_EQ(Listed(others), Value::array());
  EXPECT_EQ(Listed(others), store.FindAll("o"));
}

// Another connection to the file (another process, or a second store on it) may change any
// collection; its commits are seen at the next ask.
TEST(DocumentStoreGenerations, CommitsOfAnotherConnectionAreSeen) {
  TempDir dir;
  const std::string path = dir.File("store.db");
  platform::Trace trace([](std::string_view) {});
  DocumentStore store(path, "", trace);
  ASSERT_TRUE(store.Insert("g", {{"id", 1}, {"v", "a"}}));
  DocumentStore::Mirror games(store, "g");
  games.Refresh();

  // A second store on the same file. The first one made none of its changes, so it has to learn of
  // them from the database when asked.
  DocumentStore second(path, "", trace);
  ASSERT_EQ(second.Update("g", "id", 1, {{"v", "b"}}), 1);
  EXPECT_FALSE(games.Current());
  EXPECT_TRUE(games.Refresh());
  EXPECT_EQ(Listed(games), Value::parse(R"([{"id":1,"v":"b"}])"));

  // The same once more by plain SQL, which no store takes part in at all.
  ExecOn(path, R"(UPDATE documents SET doc = '{"id":1,"v":"c"}' WHERE collection = 'g')");
  EXPECT_TRUE(games.Refresh());
  EXPECT_EQ(Listed(games), Value::parse(R"([{"id":1,"v":"c"}])"));
  // With no further commit there is nothing new, so the foreign changes are reported once and not
  // at every ask.
  EXPECT_FALSE(games.Refresh());
}

// After any sequence of writes the mirror holds what a full read gives; a write elsewhere
// leaves it as it is, and a record it cannot read is traced once and left out.
TEST(DocumentStoreMirror, FollowsEveryWrite) {
  TempDir dir;
  const std::string path = dir.File("store.db");
  platform::Trace trace([](std::string_view) {});
  headless::TraceSpy spy(trace);
  DocumentStore store(path, kDefaults, trace);
  DocumentStore::Mirror mirror(store, "g");
  // The first Refresh reports a change even though there is nothing to read, because the mirror
  // has not been filled before.
  EXPECT_TRUE(mirror.Refresh());  // the first, on an empty collection
  EXPECT_TRUE(mirror.Records().empty());
  EXPECT_FALSE(mirror.Refresh());

  struct Step {
    const char* name;
    std::function<void()> write;
    bool moves;  // Refresh reports a change
  };
  // The steps run in this order on one store, and each relies on what the earlier ones left
  // behind, so moving or removing one changes the meaning of those after it.
  const std::vector<Step> steps = {
      {"inserts",
       [&] {
         // Ids 1 to 6 receive n = 1, 2, 0, 1, 2, 0, so the update by n = 1 further down matches
         // the records 1 and 4.
         for (int id = 1; id <= 6; ++id) store.Insert("g", {{"id", id}, {"n", id % 3}});
       },
       true},
      {"another collection",
       [&] {
         store.Update("zurireza/local", "name", "likes", {{"list", Value::array({1})}});
       },
       false},
      {"an update of several",
       [&] {
         store.Update("g", "n", 1, {{"n", 9}, {"x", true}});
       },
       true},
      {"a delete in the middle", [&] { store.Delete("g", "id", 3); }, true},
      {"an insert after it",
       [&] {
         // Uses id 3 again, but as a new row behind all the others, so the mirror has to place it
         // at the end and not in the old gap.
         store.Insert("g", {{"id", 3}, {"back", true}});
       },
       true},
      {"writes that change nothing",
       [&] {
         // The record already has this value, so its text stays the same and Refresh has no change
         // to report.
         store.Update("g", "id", 3, {{"back", true}});
       },
       false},
      // SQLite gives a new row the id of a removed last row: here to another collection, and
      // then to this one.
      {"the last row's id taken by another collection",
       [&] {
         // The row that the mirror knew still exists afterwards, but it now belongs to another
         // collection. The mirror has to drop its record and cannot rely on the row id alone.
         store.Delete("g", "id", 3);
         store.Insert("o", {{"id", 3}});
       },
       true},
      {"the last row's id taken again",
       [&] {
         // The row id returns to "g" with a new record in it, together with an ordinary update, so
         // the mirror must read the text again rather than reuse what it once had for that row.
         store.Delete("o", "id", 3);
         store.Update("g", "id", 2, {{"n", 5}});
         store.Insert("g", {{"id", 3}, {"again", true}});
       },
       true},
      {"a text that is not JSON",
       [&] { ExecOn(path, "INSERT INTO documents (collection, doc) VALUES ('g', '{oops')"); },
       true},
      {"a record that is a list",
       [&] { ExecOn(path, "INSERT INTO documents (collection, doc) VALUES ('g', '[1,2]')"); },
       true},
      {"an update next to them",
       [&] {
         store.Update("g", "id", 2, {{"n", 0}});
       },
       true},
      {"the same record in other text",
       [&] {
         // Adds spaces to the text and leaves the values alone. The change is reported because the
         // text differs, although the parsed record equals the old one.
         ExecOn(path, R"(UPDATE documents SET doc = '{ "id" : 2, "n" : 0 }' )"
                      R"(WHERE collection = 'g' AND doc LIKE '{"id":2,%')");
       },
       true},
      {"a batch",
       [&] {
         // Several writes to the same record within one batch: id 7 is inserted and then updated,
         // and the mirror must end with its final form.
         DocumentStore::Batch batch(store);
         store.Delete("g", "id", 1);
         store.Insert("g", {{"id", 7}});
         store.Update("g", "id", 7, {{"n", 7}});
       },
       true},
      {"more writes than the store lists",
       [&] {
         DocumentStore::Batch batch(store);
         // The bound is inclusive, so this makes kLoggedRows + 1 inserts, one more than that
         // limit, and an update of an older record follows. Ids start at 100 to stay clear of the
         // earlier ones.
         for (size_t i = 0; i <= DocumentStore::kLoggedRows; ++i) {
           store.Insert("g", {{"id", 100 + static_cast<int64_t>(i)}});
         }
         store.Update("g", "id", 2, {{"n", 6}});
       },
       true},
      {"delete all", [&] { store.DeleteAll("g"); }, true},
      {"refilled",
       [&] {
         store.Insert("g", {{"id", 8}});
       },
       true},
      {"wipe", [&] { store.Wipe(); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.write();
    // Cleared after the write and before the Refresh, so that the lines counted next come from the
    // mirror's reading and not from the write.
    spy.Clear();
    EXPECT_EQ(mirror.Refresh(), step.moves);
    // Counted before FindAll runs, since that reads the same rows and its messages must not be
    // added to the mirror's.
    const size_t traced = spy.CountContaining("is not a JSON object; skipped");
    EXPECT_EQ(Listed(mirror), store.FindAll("g"));
    // Each unreadable record is traced when its text is new to the mirror, not at every read.
    if (std::string_view(step.name) == "a text that is not JSON" ||
        std::string_view(step.name) == "a record that is a list") {
      EXPECT_EQ(traced, 1u);
    } else {
      EXPECT_EQ(traced, 0u);
    }
    // With nothing written in between, a second Refresh finds no change, also after steps that
    // left unreadable rows behind.
    EXPECT_FALSE(mirror.Refresh());
    EXPECT_TRUE(mirror.Current());
  }
}

// ---------------------------------------------------------------------------------------------
// Pending writes

// What another connection to the file reads of collections "g" and "o": what is committed.
Value Committed(const std::string& path) {
  Value out{{"g", Value::array()}, {"o", Value::array()}};
  sqlite3* db = nullptr;
  // A separate read-only connection sees just committed rows, so it can tell pending writes from
  // stored ones, which the store's own FindAll cannot.
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db,
                               "SELECT collection, doc FROM documents WHERE collection IN "
                               "('g', 'o') ORDER BY id",
                               -1, &s, nullptr),
            SQLITE_OK);
  while (sqlite3_step(s) == SQLITE_ROW) {
    const std::string collection = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    // Ordering by row id gives the records in store order. The two keys exist from the start, so
    // an empty collection appears as [] and the result can be compared as a whole.
    out[collection].push_back(
        Value::parse(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))));
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

struct PendingCase {
  const char* name;
  // Done after the owner added {"id":2} to "g" (which holds {"id":1} committed).
  std::function<void(DocumentStore&, DocumentStore::Pending&)> then;
  const char* committed;  // what another connection reads right after
  bool open;              // the owner's writes still wait for its commit
  // Counted over the whole test, from opening the store to the final commit; 0 unless the case
  // provokes a failure.
  size_t errors = 0;      // traced
};

class DocumentStorePending : public ::testing::TestWithParam<PendingCase> {};

// The owner's writes sit in an open transaction that others on the same store must not be held up
// by. Any foreign write therefore commits them first, while more writes by the owner keep them
// waiting. The case does one such thing, and the file is then read through another connection. The
// mirror has to agree with the store at every stage.
TEST_P(DocumentStorePending, OnlyTheOwnersWritesWaitForItsCommit) {
  const PendingCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("store.db");
  platform::Trace trace([](std::string_view) {});
  { DocumentStore store(path, kDefaults, trace); }
  RefuseWritesTo(path);
  headless::TraceSpy spy(trace);
  DocumentStore store(path, kDefaults, trace);
  ASSERT_TRUE(store.Insert("g", {{"id", 1}}));
  DocumentStore::Mirror mirror(store, "g");
  mirror.Refresh();
  DocumentStore::Pending pending(store);
  EXPECT_FALSE(pending.IsOpen());
  // Add runs the function at once and hands back its result. The insert has thus already been made
  // when Add returns, and only its commit is outstanding.
  EXPECT_TRUE(pending.Add([&] { return store.Insert("g", {{"id", 2}}); }));
  EXPECT_TRUE(pending.IsOpen());
  // Read on the store's own connection, the pending row is there; another reads only {"id":1}.
  EXPECT_EQ(store.FindAll("g"), Value::parse(R"([{"id":1},{"id":2}])"));
  EXPECT_EQ(Committed(path), Value::parse(R"({"g":[{"id":1}],"o":[]})"));

  c.then(store, pending);
  EXPECT_EQ(Committed(path), Value::parse(c.committed));
  EXPECT_EQ(pending.IsOpen(), c.open);
  mirror.Refresh();
  EXPECT_EQ(Listed(mirror), store.FindAll("g"));

  // Has to succeed in every case, including those where someone else's write had already committed
  // the pending ones and nothing is left to do.
  EXPECT_TRUE(pending.Commit());
  EXPECT_FALSE(pending.IsOpen());
  EXPECT_EQ(Committed(path)["g"], store.FindAll("g"));
  EXPECT_EQ(spy.CountContaining("[ERROR]"), c.errors);
  mirror.Refresh();
  EXPECT_EQ(Listed(mirror), store.FindAll("g"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentStorePending,
    ::testing::Values(
        PendingCase{"more of the owners writes",
                    [](DocumentStore& s, DocumentStore::Pending& p) {
                      // An update, a delete and an insert join the same waiting transaction, so
                      // the other connection still reads just the record with id 1.
                      p.Add([&] {
                        s.Update("g", "id", 1, {{"v", 1}});
                        s.Delete("g", "id", 2);
                        s.Insert("g", {{"id", 3}});
                      });
                    },
                    R"({"g":[{"id":1}],"o":[]})", true},
        PendingCase{"the owners batch inside its writes",
                    [](DocumentStore& s, DocumentStore::Pending& p) {
                      p.Add([&] {
                        // Neither commit takes effect on the file at this point: the batch is
                        // nested in the owner's writes, and a Commit called from inside Add leaves
                        // them pending. Both still return true.
                        DocumentStore::Batch batch(s);
                        s.Insert("g", {{"id", 3}});
                        EXPECT_TRUE(batch.Commit());
                        EXPECT_TRUE(p.Commit());  // not inside its own writes
                      });
                    },
                    R"({"g":[{"id":1}],"o":[]})", true},
        PendingCase{"another insert",
                    [](DocumentStore& s, DocumentStore::Pending&) {
                      // The pending record is committed before this one is written, so the other
                      // connection finds both ids in "g" as well as the new record in "o".
                      s.Insert("o", {{"id", 9}});
                    },
                    R"({"g":[{"id":1},{"id":2}],"o":[{"id":9}]})", false},
        PendingCase{"another update of the owners row",
                    [](DocumentStore& s, DocumentStore::Pending&) {
                      // The row updated here was itself pending until now. The foreign write must
                      // see it, change it and leave nothing waiting.
                      s.Update("g", "id", 2, {{"v", 2}});
                    },
                    R"({"g":[{"id":1},{"id":2,"v":2}],"o":[]})", false},
        PendingCase{"another delete",
                    [](DocumentStore& s, DocumentStore::Pending&) { s.Delete("g", "id", 1); },
                    R"({"g":[{"id":2}],"o":[]})", false},
        PendingCase{"a write that fails",
                    [](DocumentStore& s, DocumentStore::Pending&) {
                      // The trigger refuses this insert, but the owner's writes were committed
                      // ahead of it and do not share its fate. The one error is the refused
                      // write's own.
                      EXPECT_FALSE(s.Insert("refused", {{"id", 9}}));
                    },
                    R"({"g":[{"id":1},{"id":2}],"o":[]})", false, 1},
        PendingCase{"a write that finds nothing",
                    [](DocumentStore& s, DocumentStore::Pending&) {
                      // Even a write that matches nothing ends the waiting: the outcome for the
                      // owner does not depend on what the other write finds.
                      EXPECT_EQ(s.Update("o", "id", 1, {{"v", 1}}), 0);
                    },
                    R"({"g":[{"id":1},{"id":2}],"o":[]})", false},
        PendingCase{"delete all",
                    [](DocumentStore& s, DocumentStore::Pending&) { s.DeleteAll("o"); },
                    R"({"g":[{"id":1},{"id":2}],"o":[]})", false},
        PendingCase{"wipe", [](DocumentStore& s, DocumentStore::Pending&) { s.Wipe(); },
                    R"({"g":[],"o":[]})", false},
        PendingCase{"another batch, before its commit",
                    [](DocumentStore& s, DocumentStore::Pending&) {
                      // A batch by someone else separates the two sets: the owner's writes go to
                      // the file first, then the batch collects its own. Record 9 shows up only
                      // after the scope ends and the batch commits.
                      DocumentStore::Batch batch(s);
                      s.Insert("o", {{"id", 9}});
                      // The pending writes are committed; the batch's own wait for its end.
                      EXPECT_EQ(Committed(s.Path()),
                                Value::parse(R"({"g":[{"id":1},{"id":2}],"o":[]})"));
                    },
                    R"({"g":[{"id":1},{"id":2}],"o":[{"id":9}]})", false},
        PendingCase{"another owners writes",
                    [](DocumentStore& s, DocumentStore::Pending&) {
                      // Two owners cannot share a transaction. When the second one adds a write,
                      // the first one's are committed, and the second one's wait in their turn.
                      DocumentStore::Pending other(s);
                      other.Add([&] { s.Insert("o", {{"id", 9}}); });
                      EXPECT_TRUE(other.IsOpen());
                      EXPECT_EQ(Committed(s.Path()),
                                Value::parse(R"({"g":[{"id":1},{"id":2}],"o":[]})"));
                    },  // `other` ends here and commits
                    R"({"g":[{"id":1},{"id":2}],"o":[{"id":9}]})", false},
        PendingCase{"the owners writes inside another batch",
                    [](DocumentStore& s, DocumentStore::Pending& p) {
                      // Creating the batch commits id 2, which was waiting. What the owner adds
                      // after that is part of the batch and is committed with it, so all three ids
                      // are in the file once the scope ends.
                      DocumentStore::Batch batch(s);
                      p.Add([&] { s.Insert("g", {{"id", 3}}); });
                      EXPECT_FALSE(p.IsOpen());  // they are the batch's
                    },
                    R"({"g":[{"id":1},{"id":2},{"id":3}],"o":[]})", false}),
    [](const auto& info) {
      std::string name = info.param.name;
      // GoogleTest accepts only letters, digits and underscores in test names: "another insert"
      // becomes "another_insert". The cast is needed because isalnum is undefined for negative
      // char values.
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// Pending writes that SQLite undoes (here a trigger's RAISE(ROLLBACK)): the owner's commit
// reports the loss, the mirror shows only what is stored, and later writes go on.
TEST(DocumentStorePending, UndoneWritesAreReportedAndLeaveTheMirrorAsStored) {
  TempDir dir;
  const std::string path = dir.File("store.db");
  platform::Trace trace([](std::string_view) {});
  { DocumentStore store(path, "", trace); }
  ExecOn(path,
         "CREATE TRIGGER undo BEFORE INSERT ON documents WHEN NEW.collection = 'undo' "
         "BEGIN SELECT RAISE(ROLLBACK, 'undone'); END;");
  headless::TraceSpy spy(trace);
  // Opened after the trigger was added. The first store existed only to create the table that the
  // trigger is attached to.
  DocumentStore store(path, "", trace);
  ASSERT_TRUE(store.Insert("g", {{"id", 1}}));
  DocumentStore::Mirror mirror(store, "g");
  DocumentStore::Pending pending(store);
  pending.Add([&] { store.Update("g", "id", 1, {{"v", "pending"}}); });
  pending.Add([&] { store.Insert("g", {{"id", 2}}); });
  // The mirror reads the uncommitted update and insert, as any reader on this store's connection
  // would. It has to give them up again when they are undone below.
  mirror.Refresh();
  EXPECT_EQ(Listed(mirror), Value::parse(R"([{"id":1,"v":"pending"},{"id":2}])"));

  // The rollback takes the two earlier writes with it, not just this one. Add passes on the
  // insert's false, and no transaction is left to be open.
  EXPECT_FALSE(pending.Add([&] { return store.Insert("undo", {{"id", 1}}); }));
  EXPECT_FALSE(pending.IsOpen());
  EXPECT_TRUE(spy.Contains("[ERROR]"));
  EXPECT_FALSE(mirror.Current());
  EXPECT_TRUE(mirror.Refresh());
  EXPECT_EQ(Listed(mirror), Value::parse(R"([{"id":1}])"));
  // The two earlier writes had been accepted, so their loss has to be told to the owner here.
  // After that the owner starts afresh, and the next Commit has nothing to complain about.
  EXPECT_FALSE(pending.Commit());
  EXPECT_TRUE(pending.Commit());  // reported once

  // Writes go on: the owner's pending again, and another's on its own.
  pending.Add([&] { store.Insert("g", {{"id", 3}}); });
  EXPECT_TRUE(pending.IsOpen());
  // A write from outside commits the owner's new record 3 before its own, which shows that the
  // handling of pending writes works again after the loss. Id 2 was undone and does not return.
  EXPECT_TRUE(store.Insert("o", {{"id", 4}}));
  EXPECT_FALSE(pending.IsOpen());
  EXPECT_EQ(Committed(path), Value::parse(R"({"g":[{"id":1},{"id":3}],"o":[{"id":4}]})"));
  mirror.Refresh();
  EXPECT_EQ(Listed(mirror), store.FindAll("g"));
}

// A process killed while its pending writes wait leaves the records as last committed; the
// store ending normally commits them.
TEST(DocumentStorePending, KilledOwnerLeavesTheOldRecords) {
  TempDir dir;
  const std::string path = dir.File("store.db");
  platform::Trace quiet([](std::string_view) {});
  {
    // Closed before the fork, so no SQLite connection is shared between the two processes; each
    // opens its own afterwards.
    DocumentStore store(path, "", quiet);
    ASSERT_TRUE(store.Insert("g", {{"id", 1}, {"v", "old"}}));
  }
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    DocumentStore store(path, "", quiet);
    DocumentStore::Pending pending(store);
    pending.Add([&] {
      store.Update("g", "id", 1, {{"v", "new"}});
      store.Insert("g", {{"id", 2}});
    });
    // Sent only after the pending writes have been made, so when the parent receives it the child
    // is known to be in the state that the test is about.
    const char ready = 1;
    if (::write(fds[1], &ready, 1) != 1) ::_exit(2);
    // Waits to be killed. Leaving the block would run the destructor of `pending`, which commits.
    for (;;) ::pause();
  }
  ::close(fds[1]);
  char ready = 0;
  ssize_t n;
  while ((n = ::read(fds[0], &ready, 1)) < 0 && errno == EINTR) {
  }
  ::close(fds[0]);
  // A result of 0 would mean that the child ended before its writes were pending, and killing it
  // would then prove nothing.
  ASSERT_EQ(n, 1);
  ::kill(child, SIGKILL);
  int status = 0;
  // Waits until the child is really gone, and with it its locks on the database, before the file
  // is opened again.
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  platform::Trace trace([](std::string_view) {});
  headless::TraceSpy spy(trace);
  {
    DocumentStore store(path, "", trace);
    EXPECT_FALSE(spy.Contains("[ERROR]"));
    EXPECT_EQ(store.FindAll("g"), Value::parse(R"([{"id":1,"v":"old"}])"));
    DocumentStore::Pending pending(store);
    // Nothing calls Commit here. `pending` is destroyed before `store`, being declared after it,
    // and the reopened store below must find id 2.
    pending.Add([&] { store.Insert("g", {{"id", 2}}); });
  }
  DocumentStore store(path, "", trace);
  EXPECT_EQ(store.FindAll("g"), Value::parse(R"([{"id":1,"v":"old"},{"id":2}])"));
}

}  // namespace
