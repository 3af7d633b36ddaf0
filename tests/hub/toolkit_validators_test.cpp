// The form-field validators.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "hub/vazevev/vazevev.h"

namespace {

using hub::vazevev;

// why is printed only when a row fails, beside the quoted text, so blanks at either end can be
// seen.
struct Case {
  std::string text;
  const char* result;
  const char* why;
};

// The rows also fix an order: length is judged before form, so forty blanks and an at sign are
// "long" and not "non_valid". The limit counts bytes: "@mail.com.uk" takes 12, so 28 letters
// before it make 40, the most that is accepted, and 29 make 41.
TEST(ValidatorsTest, EmailTable) {
  const Case cases[] = {
      {"", "empty", "nothing entered"},
      {" ", "non_valid", "a blank is not empty here"},
      {"player@mail.com", "valid", "plain address"},
      {"first.last@sub.mail.com", "valid", "dots in the local part, three labels"},
      {"a@b.c.com", "non_valid", "three labels, the middle one a single letter"},
      {"a@bc@x.com", "non_valid", "two at signs, no dot between them"},
      {"a@ab.cd@x.com", "valid", "two at signs, two letters, a dot and two letters between"},
      {"ab+@mail.com", "non_valid", "a plus sign directly before the at sign"},
      {"a+b@mail.com", "valid", "a plus sign earlier, a letter before the at sign"},
      {"ab.@mail.com", "non_valid", "a dot directly before the at sign"},
      {"a..b@mail.com", "non_valid", "two dots in a row"},
      {".ab@mail.com", "non_valid", "a leading dot"},
      {"ab@mail..com", "non_valid", "two dots in the domain"},
      {"a b@mail.com", "non_valid", "a blank inside"},
      {"ab@mail.com ", "non_valid", "a trailing blank"},
      {"ab@mail.c", "non_valid", "of two labels the last is tested: one letter"},
      {"ab@mail.c.uk", "non_valid", "of three labels the middle is tested: one letter"},
      {"ab@mail.com.u", "valid", "of three labels the last is not tested"},
      {"ab@m.co", "valid", "a two-letter label"},
      {"ab@mail", "non_valid", "no dot in the domain"},
      {"abmail.com", "non_valid", "no at sign"},
      {"ab@mail.com.", "non_valid", "a trailing dot"},
      {"ab@mail.c-m", "non_valid", "punctuation in the last label"},
      {"ab@ma!l.com", "valid", "punctuation in the domain run is accepted"},
      {"\xd0\xb0"
       "b@mail.com",
       "valid", "nothing before the run is constrained"},
      {std::string(29, 'a') + "@mail.com.uk", "long", "41 bytes"},
      {std::string(28, 'a') + "@mail.com.uk", "valid", "40 bytes"},
      {std::string(40, ' ') + "@", "long", "41 bytes fail on length before any form test"},
      {"ab@" + std::string(64, 'm') + ".com", "long", "too long in any case"},
      {"a@x." + std::string(33, 'y'), "valid", "a long last label is fine"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vazevev::CheckEmailValid(c.text), c.result) << "'" << c.text << "': " << c.why;
  }
}

TEST(ValidatorsTest, DomainLabelLength) {
  // The label after the domain's first dot needs 2 characters at least (its upper bound of
  // 63 lies beyond the 40 bytes an address may have).
  auto withLabel = [](size_t n) { return "a@b." + std::string(n, 'c') + ".d"; };
  EXPECT_EQ(vazevev::CheckEmailValid(withLabel(1)), "non_valid");
  EXPECT_EQ(vazevev::CheckEmailValid(withLabel(2)), "valid");
  // "a@b." takes 4 bytes and ".d" takes 2, so 34 letters fill the 40 bytes exactly. A longer label
  // would get "long" and say nothing about the label rule.
  EXPECT_EQ(vazevev::CheckEmailValid(withLabel(34)), "valid");
}

// The matcher and the published pattern agree, so forms that use either decide alike.
TEST(ValidatorsTest, EmailPatternMatcherAgreesWithThePattern) {
  const std::regex pattern(vazevev::sEmailPattern);
  // No row names an expected value, since the pattern itself is the reference: a change to
  // sEmailPattern has to be followed in MatchesEmailPattern.
  const std::string texts[] = {
      "a@b.c",         "a@b.c.",        "@b.c",          "a@.c",   "a@b..c",   "x a@b.c",
      "a@b@c.d",       "a@@b.c",        "a.@b.c",        "a+@b.c", "a@b.c1",   "a@b.1",
      "a@b.c-",        "a@b_c.d",       "a@b.c@d",       "a@b",    "ab",       "",
      "a@b.cd ef",     "a@b.cd\n",      "...@...a.b",    "a@!.b",  "a@ .b",    "é@b.c",
      "a@b\xc3\xa9.c", "a\xc3\xa9@b.c", "a@b.c\xc3\xa9", "1@2.3",  "a@b.c.d.e"};
  for (const std::string& text : texts) {
    // regex_search looks for a match at any place in the text, so what may stand before or after
    // an address is left to the pattern, and the matcher must treat it alike. It works byte by
    // byte: a two-byte letter such as "\xc3\xa9" is two units to it.
    EXPECT_EQ(vazevev::MatchesEmailPattern(text), std::regex_search(text, pattern))
        << "'" << text << "'";
  }
}

TEST(ValidatorsTest, NameTable) {
  const Case cases[] = {
      {"", "empty", "nothing"},
      {"      ", "empty", "six blanks"},
      {" \t\n", "empty", "whitespace only"},
      {"abcde", "short", "five letters"},
      {"abcdef", "valid", "six letters"},
      {"ab cd ef", "valid", "blanks inside are accepted"},
      {std::string(30, 'a'), "valid", "30 bytes"},
      {std::string(31, 'a'), "long", "31 bytes"},
      {std::string(30, 'a') + "/", "long", "too long wins over a refused character"},
      {std::string() + "\xd0\xb0\xd0\xb1\xd0\xb2\xd0\xb3\xd0\xb4\xd0\xb5\xd0\xb6\xd0\xb7"
                       "\xd0\xb8\xd0\xb9\xd0\xba\xd0\xbb\xd0\xbc\xd0\xbd\xd0\xbe\xd0\xbf",
       "long", "16 Cyrillic letters are 32 bytes"},
      {"\xd0\xb0\xd0\xb1\xd0\xb2", "valid", "3 Cyrillic letters are 6 bytes"},
      {"player'one", "symbols", "an apostrophe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vazevev::CheckNameValid(c.text), c.result) << "'" << c.text << "': " << c.why;
  }
}

TEST(ValidatorsTest, EveryRefusedCharacterAndNoOther) {
  const std::string refused = "\"\\|/[]:;=,+*?<>`'";
  ASSERT_EQ(refused.size(), 17u);
  for (int c = 1; c < 128; ++c) {
    // Six letters in front bring the length to 7, above the minimum and below the name's maximum,
    // so the added character alone decides the result. Zero is left out of the loop, and bytes
    // from 128 up are not probed here.
    const std::string name = "abcdef" + std::string(1, static_cast<char>(c));
    const bool isRefused = refused.find(static_cast<char>(c)) != std::string::npos;
    // Comparing two booleans tests both directions: a listed character that is let through fails,
    // and so does an unlisted one that is refused.
    EXPECT_EQ(vazevev::CheckNameValid(name) == "symbols", isRefused) << "char " << c;
    EXPECT_EQ(vazevev::CheckPasswordValid(name) == "symbols", isRefused) << "char " << c;
  }
}

TEST(ValidatorsTest, PasswordTable) {
  // The minimum of 6 is the same as for names, but 200 bytes still pass. A lone apostrophe breaks
  // two rules and gets "short", so length is judged before the characters.
  const Case cases[] = {
      {"", "empty", "nothing"},
      {"   ", "empty", "blanks only"},
      {"abc12", "short", "five"},
      {"abc123", "valid", "six"},
      {std::string(200, 'p'), "valid", "no maximum"},
      {"abc'123", "symbols", "an apostrophe"},
      {"'", "short", "short before symbols"},
      {"abc 123", "valid", "a blank inside"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vazevev::CheckPasswordValid(c.text), c.result) << "'" << c.text << "': " << c.why;
  }
}

TEST(ValidatorsTest, WhiteListOfTheSignInFields) {
  const std::string list = vazevev::TEXT_EDIT_WHILE_LIST;
  // The first 52 characters are checked through this total of 84 alone; the digits start at offset
  // 52 and the punctuation at 62.
  EXPECT_EQ(list.size(), 26u + 26u + 10u + 22u);
  EXPECT_EQ(list.substr(52, 10), "1234567890");
  // Being on this list does not make a character acceptable in a name: the apostrophe, "+" and "/"
  // are here, and CheckNameValid answers "symbols" for them.
  EXPECT_EQ(list.substr(62), "!#$%&@`'*+-/=?^_{|}~.,");
}

}  // namespace
