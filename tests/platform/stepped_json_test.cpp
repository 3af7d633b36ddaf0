#include "platform/stepped_json.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/identical_json.h"
#include "platform/value.h"

namespace {

using platform::SteppedJsonParser;
using platform::Value;
using platformtest::IdenticalJson;

std::optional<Value> ParseStepped(const std::string& text, std::size_t window, std::size_t budget) {
  SteppedJsonParser parser(text, window);
  std::size_t steps = 0;
  while (!parser.Step(budget)) {
    if (++steps > 2 * text.size() + 4) {
      ADD_FAILURE() << "no end after " << steps << " steps";
      return std::nullopt;
    }
  }
  EXPECT_EQ(parser.TakeText(), text) << "the text comes back unchanged";
  return parser.TakeValue();
}

// The stepped parse of `text` agrees with ParseJson, for windows small enough to take every
// container apart and for the default one, stepping a byte or everything at a time.
void ExpectSameAsParseJson(const std::string& text) {
  const std::optional<Value> want = platform::ParseJson(text);
  for (std::size_t window :
       {std::size_t{1}, std::size_t{3}, std::size_t{16}, SteppedJsonParser::kWindowBytes}) {
    for (std::size_t budget : {std::size_t{1}, std::numeric_limits<std::size_t>::max()}) {
      const std::optional<Value> got = ParseStepped(text, window, budget);
      ASSERT_EQ(got.has_value(), want.has_value())
          << "window " << window << ", budget " << budget << ": " << text;
      if (want) {
        EXPECT_TRUE(IdenticalJson(*got, *want)) << "window " << window << ", budget " << budget
                                                << ": " << text << " gave " << got->dump();
      }
    }
  }
}

TEST(SteppedJsonTest, GivesWhatParseJsonGivesForEveryKindOfText) {
  const std::vector<std::string> texts = {
      // Nesting, empty containers, whitespace of every kind.
      R"({"status":true,"games":[{"ID":1,"tags":["a","b"],"o":{}},{"ID":2,"l":[[],[[]],{}]}]})",
      " \t\r\n[ 1 , [ 2 , { \"a\" : [ 3 ] } ] ]\n ",
      "[]",
      "{}",
      "[[[[[]]]]]",
      R"({"a":{"b":{"c":{"d":[]}}}})",
      "[{}]",
      "[[],{}]",
      // Scalars at the top and inside.
      "0",
      "-0",
      "\"\"",
      "true",
      "false",
      "null",
      " 7 ",
      "[true,false,null]",
      // Numbers: signed, unsigned, floating, too large for a whole number, exponents.
      "[0,-1,1,9223372036854775807,-9223372036854775808,18446744073709551615]",
      "[18446744073709551616,-9223372036854775809,1.0,-0.0,0.5,1e3,1E-3,-1.5e+10,1e400]",
      "[123456789012345678901234567890,4.9e-324,2.2250738585072014e-308]",
      // Strings: escapes, unicode escapes, surrogate pairs, brackets and quotes inside.
      R"(["\"","\\","\/","\b\f\n\r\t","\u0041\u00e9\u20ac","\ud83d\ude00","\uD834\uDD1E"])",
      R"(["]","[","}","{",",",":","\"]\"","\\\""])",
      R"({"k]":"v}","k\"":["\\"],"{":"["})",
      "[\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"]",
      // Repeated keys: the first place, the last value.
      R"({"a":1,"b":2,"a":3})",
      R"({"a":{"x":1},"a":[1,2]})",
      // A byte order mark at the start.
      "\xEF\xBB\xBF[1,2]",
      "\xEF\xBB\xBF {\"a\":1}",
      // Not JSON.
      "",
      " ",
      "\n\t",
      "[",
      "]",
      "{",
      "}",
      "[1,]",
      "[,1]",
      "[1 2]",
      "{\"a\" 1}",
      "{\"a\":}",
      "{\"a\":1,}",
      "{,}",
      "{1:2}",
      "{'a':1}",
      "{\"a\":1",
      "[1,2",
      "[\"abc",
      "\"abc",
      "[1]]",
      "[1][2]",
      "{} {}",
      "[1] x",
      "[tru]",
      "[nul]",
      "[1true]",
      "[01]",
      "[+1]",
      "[.5]",
      "[1.]",
      "[1e]",
      "[-]",
      "[NaN]",
      "[Infinity]",
      "[\"\\x\"]",
      "[\"\\u12\"]",
      "[\"\\ud800\"]",
      "[\"\\udc00\"]",
      "[\"\\ud800\\u0041\"]",
      "[\"a\x01\"]",
      "[\"\xff\"]",
      "[\"\xc0\xaf\"]",
      "[\"\xed\xa0\x80\"]",
      "[1,/*c*/2]",
      "[1,2]//c",
      "[\x00]",
      // A zero byte ends the text for ParseJson: what follows the value after it is not read.
      std::string("[1,\0 2]", 7),
      std::string("[1]\0", 4),
      std::string("[1] \0x]", 7),
      std::string("1\0x", 3),
      std::string("[1\0,2]", 6),
      std::string(" \0", 2),
      std::string("{\"a\":1\0}", 8),
      std::string("[\"a\0\"]", 6),
      "\xEF\xBB[1]",
      "[\xEF\xBB\xBF 1]",
      "\xEF\xBB\xBF\xEF\xBB\xBF[1]",
      "[1,{\"a\":[2,{\"b\":}]}]",
      "{\"a\":[1,2}",
      "[1,2}",
      "{\"a\":1]",
      "[{]",
      "[{\"a\"]}",
  };
  for (const std::string& text : texts) ExpectSameAsParseJson(text);
}

TEST(SteppedJsonTest, EveryCutAndEveryBrokenByteOfAnAnswerGivesWhatParseJsonGives) {
  const std::string answer =
      R"({"status":true,"games":[{"ID":1,"name":"A \"b\" [c]","n":-2.5e3,)"
      R"("s":["\u00e9",{"k":null}]},{"ID":18446744073709551615,"e":{},"l":[[],[true,false]]}]})";
  for (std::size_t cut = 0; cut <= answer.size(); ++cut) {
    ExpectSameAsParseJson(answer.substr(0, cut));
  }
  for (std::size_t at = 0; at < answer.size(); ++at) {
    for (char c : {'[', ']', '{', '}', ',', ':', '"', '\\', ' ', '1', 'x', '\0'}) {
      std::string broken = answer;
      if (broken[at] == c) continue;
      broken[at] = c;
      ExpectSameAsParseJson(broken);
    }
  }
}

// A catalogue-sized answer: a long list of records, most larger than nothing and smaller
// than a window.
std::string Catalogue(int games) {
  Value list = Value::array();
  for (int id = 1; id <= games; ++id) {
    list.push_back({{"ID", id},
                    {"name", "Game " + std::to_string(id)},
                    {"description", std::string(200, 'd')},
                    {"screenshots", Value::array({"http://127.0.0.1/s.png"})},
                    {"rating", id * 0.5}});
  }
  return platform::DumpJson(Value{{"status", true}, {"games", list}});
}

TEST(SteppedJsonTest, WorkPerStepStaysBoundedOnALargeAnswer) {
  const std::string text = Catalogue(20000);
  ASSERT_GT(text.size(), 20 * SteppedJsonParser::kWindowBytes);
  constexpr std::size_t kBudget = 32 << 10;
  SteppedJsonParser parser(text);
  std::size_t steps = 0;
  std::size_t before = 0;
  bool finished = false;
  while (!finished) {
    finished = parser.Step(kBudget);
    ++steps;
    EXPECT_LE(parser.Position() - before, kBudget + SteppedJsonParser::kWindowBytes);
    before = parser.Position();
  }
  EXPECT_GE(steps, text.size() / (kBudget + SteppedJsonParser::kWindowBytes));
  const std::optional<Value> got = parser.TakeValue();
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(IdenticalJson(*got, *platform::ParseJson(text)));
}

TEST(SteppedJsonTest, DeepNestingAndLongListsOfSmallValues) {
  // Nesting far deeper than a window: every level is taken apart.
  const int depth = 200000;
  const std::string deep = std::string(depth, '[') + "1" + std::string(depth, ']');
  const std::optional<Value> got = ParseStepped(deep, SteppedJsonParser::kWindowBytes, 4096);
  ASSERT_TRUE(got.has_value());
  const Value* level = &*got;
  int levels = 0;
  while (level->is_array() && level->size() == 1) {
    level = &(*level)[0];
    ++levels;
  }
  EXPECT_EQ(levels, depth);
  EXPECT_EQ(*level, 1);
  EXPECT_FALSE(ParseStepped(deep.substr(0, deep.size() - 1), SteppedJsonParser::kWindowBytes, 4096)
                   .has_value());

  // A long list of numbers, and a string larger than a window, inside a large record.
  std::string numbers = "[";
  for (int i = 0; i < 50000; ++i) numbers += std::to_string(i * 7 - 1000) + (i ? ",1.5," : ",");
  numbers += "-0]";
  const std::string text = "{\"n\":" + numbers + ",\"s\":\"" +
                           std::string(3 * SteppedJsonParser::kWindowBytes, 'x') + "\"}";
  const std::optional<Value> list = ParseStepped(text, SteppedJsonParser::kWindowBytes, 1000);
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(IdenticalJson(*list, *platform::ParseJson(text)));
}

}  // namespace
