// Query strings with escaped values, and URLs taken apart.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/url.h"

namespace {

// Escaping is checked on single values first, then inside WithQuery, which must apply it to the
// values it joins.
TEST(UrlTest, QueryValuesArePercentEncoded) {
  // Letters and - _ . ~ pass unchanged. The other characters here become % and two hex digits for
  // each UTF-8 byte, so ü, two bytes long, gives %C3%BC.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"EN", "EN"},
      {"a-b_c.d~e", "a-b_c.d~e"},
      {"", ""},
      {"a&store=x", "a%26store%3Dx"},
      {"two words", "two%20words"},
      {"100%", "100%25"},
      {"ü", "%C3%BC"},
      {"a/b?c#d", "a%2Fb%3Fc%23d"},
  };
  for (const auto& [value, escaped] : cases) {
    EXPECT_EQ(platform::EscapeQueryValue(value), escaped) << value;
  }
  EXPECT_EQ(platform::WithQuery("games", {{"lang", "EN"}, {"store", "google"}}),
            "games?lang=EN&store=google");
  // An unescaped & would end the value and start a new parameter. An empty value still keeps its
  // key and equals sign.
  EXPECT_EQ(platform::WithQuery("offers", {{"lang", "E&N"}, {"store", ""}}),
            "offers?lang=E%26N&store=");
  EXPECT_EQ(platform::WithQuery("series", {}), "series");
}

TEST(UrlTest, ParsesSchemeHostUserPortAndPath) {
  struct Case {
    std::string url;
    bool ok = false;
    std::string scheme = {}, host = {};
    std::optional<std::string> user = {}, port = {};
    std::string path = {};
  };
  // The scheme is lowered while the host keeps its case, and its brackets for IPv6. A missing path
  // reads as /, but a missing port stays nullopt and is not filled in from the scheme.
  const std::vector<Case> cases = {
      {"https://auth.example.org/api/", true, "https", "auth.example.org", {}, {}, "/api/"},
      {"HTTP://LocalHost:8080", true, "http", "LocalHost", {}, "8080", "/"},
      {"http://[::1]:99/auth/", true, "http", "[::1]", {}, "99", "/auth/"},
      {"http://user@127.0.0.1/", true, "http", "127.0.0.1", "user", {}, "/"},
      {"http://127.0.0.1.evil.org/", true, "http", "127.0.0.1.evil.org", {}, {}, "/"},
      {"https://", false},
      {"", false},
      {"auth.example.org/api", false},
      {"http://host name/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto parts = platform::ParseUrl(c.url);
    ASSERT_EQ(parts.has_value(), c.ok);
    // A URL refused as expected has no parts to compare.
    if (!parts) continue;
    EXPECT_EQ(parts->scheme, c.scheme);
    EXPECT_EQ(parts->host, c.host);
    EXPECT_EQ(parts->user, c.user);
    EXPECT_EQ(parts->port, c.port);
    EXPECT_EQ(parts->path, c.path);
  }
}

}  // namespace
