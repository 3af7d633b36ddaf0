#include "platform/stepped_json.h"

#include <algorithm>
#include <string_view>

namespace platform {

namespace {

constexpr std::size_t kNone = std::string::npos;

bool IsWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The first byte a number, true, false or null may start with.
bool StartsScalar(char c) {
  return c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n';
}

}  // namespace

SteppedJsonParser::SteppedJsonParser(std::string text, std::size_t windowBytes)
    : text_(std::move(text)), windowBytes_(std::max<std::size_t>(windowBytes, 1)) {
  // ParseJson skips a byte order mark at the start of the text (and only there).
  if (std::string_view(text_).substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

bool SteppedJsonParser::Step(std::size_t budgetBytes) {
  work_ = 0;
  while (!Finished()) {
    Advance();
    if (work_ >= budgetBytes) break;
  }
  return Finished();
}

std::optional<Value> SteppedJsonParser::TakeValue() {
  if (state_ != State::kDone) return std::nullopt;
  return std::move(result_);
}

void SteppedJsonParser::Advance() {
  SkipWhitespace();
  if (pos_ == text_.size()) {
    state_ = state_ == State::kEnd ? State::kDone : State::kFailed;
    return;
  }
  if (state_ == State::kEnd) {
    // ParseJson takes a zero byte for the end of the text, so what follows it is not read.
    state_ = text_[pos_] == '\0' ? State::kDone : State::kFailed;
    return;
  }
  switch (state_) {
    case State::kValue:
      StartValue();
      return;
    case State::kFirstOfArray:
      if (text_[pos_] == ']') {
        Close();
      } else {
        state_ = State::kValue;
      }
      return;
    case State::kFirstOfObject:
      if (text_[pos_] == '}') {
        Close();
      } else {
        state_ = State::kKey;
      }
      return;
    case State::kKey:
      ReadKey();
      return;
    case State::kAfterValue:
      AfterValue();
      return;
    case State::kEnd:
    case State::kDone:
    case State::kFailed:
      Fail();
      return;
  }
}

void SteppedJsonParser::StartValue() {
  const char c = text_[pos_];
  if (c == '[' || c == '{') {
    const std::size_t end = KnownContainerEnd();
    if (end != kNone) {
      Value whole;
      if (ParseWhole(pos_, end, whole)) Place(std::move(whole));
      return;
    }
    open_.push_back(Open{c == '[' ? Value::array() : Value::object(), {}});
    ++pos_;
    ++work_;
    state_ = c == '[' ? State::kFirstOfArray : State::kFirstOfObject;
    return;
  }
  std::size_t end = kNone;
  if (c == '"') {
    end = StringEnd(pos_, text_.size());
  } else if (StartsScalar(c)) {
    end = ScalarEnd(pos_);
  }
  if (end == kNone) {
    Fail();
    return;
  }
  Value whole;
  if (ParseWhole(pos_, end, whole)) Place(std::move(whole));
}

void SteppedJsonParser::ReadKey() {
  if (text_[pos_] != '"') {
    Fail();
    return;
  }
  const std::size_t end = StringEnd(pos_, text_.size());
  Value key;
  if (end == kNone) {
    Fail();
    return;
  }
  if (!ParseWhole(pos_, end, key)) return;
  SkipWhitespace();
  if (pos_ == text_.size() || text_[pos_] != ':') {
    Fail();
    return;
  }
  ++pos_;
  ++work_;
  open_.back().key = std::move(key.get_ref<std::string&>());
  state_ = State::kValue;
}

void SteppedJsonParser::AfterValue() {
  const char c = text_[pos_];
  const bool inArray = open_.back().container.is_array();
  if (c == ',') {
    ++pos_;
    ++work_;
    state_ = inArray ? State::kValue : State::kKey;
  } else if (c == (inArray ? ']' : '}')) {
    Close();
  } else {
    Fail();
  }
}

void SteppedJsonParser::Place(Value value) {
  if (open_.empty()) {
    result_ = std::move(value);
    state_ = State::kEnd;
    return;
  }
  Open& top = open_.back();
  if (top.container.is_array()) {
    top.container.push_back(std::move(value));
  } else {
    // As ParseJson: a repeated key keeps its place and takes the later value.
    top.container[top.key] = std::move(value);
  }
  state_ = State::kAfterValue;
}

void SteppedJsonParser::Close() {
  ++pos_;
  ++work_;
  Value done = std::move(open_.back().container);
  open_.pop_back();
  Place(std::move(done));
}

std::size_t SteppedJsonParser::KnownContainerEnd() {
  auto lookup = [this] {
    while (windowCursor_ < windowContainers_.size() &&
           windowContainers_[windowCursor_].first < pos_) {
      ++windowCursor_;
    }
    if (windowCursor_ < windowContainers_.size() &&
        windowContainers_[windowCursor_].first == pos_) {
      return windowContainers_[windowCursor_].second;
    }
    return kNone;
  };
  if (pos_ >= windowEnd_) ScanWindow();
  std::size_t end = lookup();
  // A container opening late in the window may close just past it: one more scan from here
  // tells. Scans start at least half a window apart, so the text is scanned about twice.
  if (end == kNone && pos_ - windowStart_ > windowBytes_ / 2 && windowEnd_ < text_.size()) {
    ScanWindow();
    end = lookup();
  }
  return end;
}

void SteppedJsonParser::ScanWindow() {
  // The scan starts where a value starts, outside any string, so brackets inside strings are
  // told apart from the text's own. In a text that is not JSON the ends found may be wrong;
  // ParseJson then refuses the value, or the text around it fails here.
  windowContainers_.clear();
  windowCursor_ = 0;
  windowStart_ = pos_;
  windowEnd_ = std::min(text_.size(), pos_ + windowBytes_);
  std::vector<std::size_t> unclosed;
  for (std::size_t i = windowStart_; i < windowEnd_; ++i) {
    const char c = text_[i];
    if (c == '"') {
      const std::size_t end = StringEnd(i, windowEnd_);
      if (end == kNone) break;
      i = end - 1;
    } else if (c == '[' || c == '{') {
      unclosed.push_back(windowContainers_.size());
      windowContainers_.emplace_back(i, kNone);
    } else if ((c == ']' || c == '}') && !unclosed.empty()) {
      windowContainers_[unclosed.back()].second = i + 1;
      unclosed.pop_back();
    }
  }
  work_ += windowEnd_ - windowStart_;
}

std::size_t SteppedJsonParser::StringEnd(std::size_t from, std::size_t limit) const {
  const std::string_view text = std::string_view(text_).substr(0, limit);
  std::size_t i = from + 1;
  while (true) {
    i = text.find_first_of("\"\\", i);
    if (i == kNone) return kNone;
    if (text[i] == '"') return i + 1;
    i += 2;  // an escape: the next byte is never the string's end
  }
}

std::size_t SteppedJsonParser::ScalarEnd(std::size_t from) const {
  std::size_t i = from;
  while (i < text_.size()) {
    const char c = text_[i];
    if (IsWhitespace(c) || c == ',' || c == ']' || c == '}' || c == ':' || c == '\0') break;
    ++i;
  }
  return i;
}

void SteppedJsonParser::SkipWhitespace() {
  const std::size_t from = pos_;
  while (pos_ < text_.size() && IsWhitespace(text_[pos_])) ++pos_;
  work_ += pos_ - from;
}

bool SteppedJsonParser::ParseWhole(std::size_t from, std::size_t to, Value& out) {
  std::optional<Value> parsed = ParseJson(std::string_view(text_).substr(from, to - from));
  work_ += to - from;
  pos_ = to;
  if (!parsed) {
    Fail();
    return false;
  }
  out = std::move(*parsed);
  return true;
}

}  // namespace platform
