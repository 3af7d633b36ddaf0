// A JSON parse done a bounded amount at a time, for texts too large to parse in one tick.
//
// The result is the one ParseJson gives for the same text, in every case: every value that
// fits in a window of the text (a record of a long list, a key, a number, a string) is parsed
// by ParseJson itself; only the containers larger than that window are taken apart here, and
// their syntax (brackets, commas, colons, whitespace) is checked the way JSON defines it, so
// a text is accepted exactly when ParseJson accepts it. A duplicate key keeps its first place
// and its last value, as ParseJson does.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/value.h"

namespace platform {

class SteppedJsonParser {
 public:
  // By default, values whose text spans at most this many bytes are parsed whole.
  static constexpr std::size_t kWindowBytes = std::size_t{64} << 10;

  // `windowBytes` other than the default only serves to try the parser on small texts.
  explicit SteppedJsonParser(std::string text, std::size_t windowBytes = kWindowBytes);

  // Works through about `budgetBytes` more of the text (at least one value; a step may go on
  // to the end of the value it is in, at most a window further). True once the parse has
  // ended, with a value or with a failure.
  bool Step(std::size_t budgetBytes);
  bool Finished() const { return state_ == State::kDone || state_ == State::kFailed; }
  // How far into the text the parse has come.
  std::size_t Position() const { return pos_; }

  // Once finished: the value, or nothing when the text is not JSON.
  std::optional<Value> TakeValue();
  // The text, handed back (the parser is of no further use afterwards).
  std::string TakeText() { return std::move(text_); }

 private:
  enum class State {
    kValue,          // a value comes next
    kFirstOfArray,   // just after '[': a value or ']'
    kFirstOfObject,  // just after '{': a key or '}'
    kKey,            // a key comes next (after '{' or ',')
    kAfterValue,     // after a value in a container: ',' or its closing bracket
    kEnd,            // after the whole value: only whitespace may follow
    kDone,
    kFailed,
  };
  struct Open {
    Value container;
    std::string key;  // an object's key waiting for its value
  };

  void Advance();
  void StartValue();
  void ReadKey();
  void AfterValue();
  void Place(Value value);
  void Close();
  // The end of the container opening at `pos_` when it closes within the scanned window,
  // else npos.
  std::size_t KnownContainerEnd();
  void ScanWindow();
  // The end of the string starting at `from` when it ends before `limit`, else npos.
  std::size_t StringEnd(std::size_t from, std::size_t limit) const;
  std::size_t ScalarEnd(std::size_t from) const;
  void SkipWhitespace();
  bool ParseWhole(std::size_t from, std::size_t to, Value& out);
  void Fail() { state_ = State::kFailed; }

  std::string text_;
  std::size_t windowBytes_;
  std::size_t pos_ = 0;
  std::size_t work_ = 0;  // bytes parsed or scanned in the current step
  State state_ = State::kValue;
  std::vector<Open> open_;
  Value result_;
  // Containers opened in the scanned window [pos at scan, windowEnd_), in text order: their
  // opening position and their end (npos when they do not close within the window).
  std::vector<std::pair<std::size_t, std::size_t>> windowContainers_;
  std::size_t windowCursor_ = 0;
  std::size_t windowStart_ = 0;
  std::size_t windowEnd_ = 0;
};

}  // namespace platform
