/*
 * Builds query strings and splits URLs, leaving escaping and parsing to libcurl. Strings and
 * handles that libcurl allocates are held in unique_ptrs with matching deleters, so early returns
 * release them too.
 */
#include "platform/url.h"

#include <curl/curl.h>

#include <memory>

namespace platform {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> Part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return std::nullopt;
  std::unique_ptr<char, CurlFree> owned(text);
  return std::string(text);
}

}  // namespace

std::string EscapeQueryValue(std::string_view value) {
  // libcurl reads length 0 as "measure with strlen", which a string_view can't support because it
  // need not end in a zero byte.
  if (value.empty()) return {};
  std::unique_ptr<char, CurlFree> escaped(
      curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size())));
  return escaped ? std::string(escaped.get()) : std::string();
}

// Only values are escaped; keys are appended as given. The first separator is '?', so the path
// must not already hold a query: "/a" with x=1 and y=2 becomes "/a?x=1&y=2".
std::string WithQuery(std::string path,
                      const std::vector<std::pair<std::string_view, std::string_view>>& query) {
  char separator = '?';
  for (const auto& [key, value] : query) {
    path += separator;
    path.append(key);
    path += '=';
    path += EscapeQueryValue(value);
    separator = '&';
  }
  return path;
}

std::optional<UrlParts> ParseUrl(std::string_view url) {
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle) return std::nullopt;
  const std::string text(url);
  // The flag lets schemes through that libcurl itself can't transfer.
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    return std::nullopt;
  }
  UrlParts parts;
  auto scheme = Part(handle.get(), CURLUPART_SCHEME);
  auto host = Part(handle.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  parts.scheme = *scheme;
  parts.host = *host;
  parts.user = Part(handle.get(), CURLUPART_USER);
  parts.port = Part(handle.get(), CURLUPART_PORT);
  parts.path = Part(handle.get(), CURLUPART_PATH).value_or("/");
  return parts;
}

}  // namespace platform
