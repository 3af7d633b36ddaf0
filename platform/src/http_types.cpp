// Requests and answers of the HTTP client, shared by the real client and its doubles.
#include <cctype>

#include "platform/http.h"

namespace platform {

namespace {

// Builds the requests an HTTP client sends and the answers it gets back, keeping each answer's raw
// text beside its decoded JSON. The request factories fill in a method, URL, headers and body. A
// server answer is decoded in one go when its body is small; a larger one goes through the
// decoder, which is stepped under a byte budget and then emptied with Take. Other factories make
// answers without a server, from a JSON value or from a connection failure message.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The cast matters because tolower is undefined for negative char values, which bytes above
    // 0x7F can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Returns a pointer into the given headers, so it is good only while that list lives unchanged.
// Where a name occurs twice, the first one wins.
const std::string* FindHttpHeader(const HttpHeaders& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (SameNameIgnoringCase(header.name, name)) return &header.value;
  }
  return nullptr;
}

HttpRequest HttpRequest::Get(std::string url, HttpHeaders headers) {
  HttpRequest request;
  request.method = "GET";
  request.url = std::move(url);
  request.headers = std::move(headers);
  return request;
}

HttpRequest HttpRequest::PostJson(std::string url, const Value& json, HttpHeaders headers) {
  HttpRequest request = Post(std::move(url), std::move(headers), DumpJson(json));
  // A Content-Type passed in by the caller is kept; the JSON one is added only when there is none.
  if (request.Header("Content-Type") == nullptr) {
    request.headers.push_back({"Content-Type", "application/json"});
  }
  return request;
}

HttpRequest HttpRequest::Post(std::string url, HttpHeaders headers, std::string body) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = std::move(headers);
  request.body = std::move(body);
  return request;
}

HttpResponse HttpResponse::FromServer(int statusCode, std::string statusMessage, std::string text,
                                      HttpHeaders headers) {
  HttpResponse response;
  response.statusCode = statusCode;
  response.statusMessage = std::move(statusMessage);
  response.text = std::move(text);
  // Parses the member, because the text parameter has already been moved from. A body that is not
  // JSON is no failure: data keeps its default and text still holds the body.
  if (auto decoded = ParseJson(response.text)) response.data = std::move(*decoded);
  response.headers = std::move(headers);
  return response;
}

HttpResponseDecoder::HttpResponseDecoder(int statusCode, std::string statusMessage,
                                         std::string text, HttpHeaders headers) {
  // A body of exactly kAtOnceBytes is still decoded here, which leaves parser_ empty; Step and
  // Take use that to tell the two cases apart.
  if (text.size() <= kAtOnceBytes) {
    response_ = HttpResponse::FromServer(statusCode, std::move(statusMessage), std::move(text),
                                         std::move(headers));
    return;
  }
  response_.statusCode = statusCode;
  response_.statusMessage = std::move(statusMessage);
  response_.headers = std::move(headers);
  parser_.emplace(std::move(text));
}

bool HttpResponseDecoder::Step(std::size_t budgetBytes) {
  // Without a parser the answer is already decoded, so this reports true on the first call.
  return !parser_ || parser_->Step(budgetBytes);
}

// Moves the answer out, so it is meant to be called once. For a large body, data and text come
// from the parser, and data keeps its default if no value was decoded.
HttpResponse HttpResponseDecoder::Take() {
  if (parser_) {
    if (auto decoded = parser_->TakeValue()) response_.data = std::move(*decoded);
    response_.text = parser_->TakeText();
    parser_.reset();
  }
  return std::move(response_);
}

HttpResponse HttpResponse::Json(int statusCode, const Value& data) {
  HttpResponse response;
  response.statusCode = statusCode;
  // A code missing from the table in HttpReasonPhrase gives an empty message.
  response.statusMessage = std::string(HttpReasonPhrase(statusCode));
  response.text = DumpJson(data);
  response.data = data;
  response.headers.push_back({"Content-Type", "application/json"});
  return response;
}

HttpResponse HttpResponse::NoConnection(std::string message) {
  HttpResponse response;
  response.statusCode = kHttpNoConnection;
  response.statusMessage = std::move(message);
  return response;
}

Value HttpAnswerRecord(const HttpAnswer& answer) {
  // An absent answer becomes a default Value instead of a record with empty fields. Headers are
  // not copied into the record.
  if (!answer) return Value();
  Value record = Value::object();
  record["statusCode"] = answer->statusCode;
  record["statusMessage"] = answer->statusMessage;
  record["text"] = answer->text;
  record["data"] = answer->data;
  return record;
}

// The views point at string literals, so callers may keep them. Codes not listed give an empty
// view.
std::string_view HttpReasonPhrase(int statusCode) {
  switch (statusCode) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 413:
      return "Payload Too Large";
    case 416:
      return "Range Not Satisfiable";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

}  // namespace platform
