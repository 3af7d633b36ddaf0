// URLs for the HTTP client: query strings built with each value percent-encoded, and URLs
// taken apart, both through libcurl (its escaping and its URL parser).
//
//   WithQuery("games", {{"lang", "EN"}, {"store", "google"}})   "games?lang=EN&store=google"
//   ParseUrl("http://[::1]:99/auth/")->host                      "[::1]"
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Every byte but ASCII letters, digits and "-._~" as %XX.
std::string EscapeQueryValue(std::string_view value);

// `path`, then "?" and the pairs as key=value joined by "&", values escaped (keys are the
// caller's own names and go as they are). No pairs: `path` unchanged.
std::string WithQuery(std::string path,
                      const std::vector<std::pair<std::string_view, std::string_view>>& query);

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // an IPv6 address keeps its brackets
  std::optional<std::string> user;
  std::optional<std::string> port;
  std::string path;
};

// Nothing when the text is no absolute URL with a host (libcurl's rules; a scheme libcurl
// does not know is accepted too).
std::optional<UrlParts> ParseUrl(std::string_view url);

}  // namespace platform
