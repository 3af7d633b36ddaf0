// A scripted HTTP client for tests: it records every request and answers from Pump() only.
//
// When a request is made, its answer is chosen at once, in this order:
//   1. the earliest queued one-shot answer whose URL (or predicate) fits, which is used up;
//   2. the standing answer that fits, the one added last first;
//   3. the unmatched mode: a 404 "Not Found" with an empty body (the default), no answer, or
//      staying pending until the test answers it with Respond(), RespondAt() or RespondTo().
// A chosen answer is delivered by the next Pump(); answers chosen while Pump() runs its
// callbacks (a callback that makes a new request) wait for the Pump() after that.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"

namespace headless {

class ScriptedHttp final : public platform::HttpClient {
 public:
  using Matcher = std::function<bool(const platform::HttpRequest&)>;

  enum class Unmatched {
    kNotFound,     // answered 404 "Not Found" with an empty body
    kNoAnswer,     // answered with nothing (std::nullopt)
    kStayPending,  // left for the test to answer by hand
  };

  enum class State {
    kPending,    // no answer chosen yet
    kAnswered,   // an answer waits for the next Pump()
    kDelivered,  // the callback has run
    kCancelled,
  };

  struct Recorded {
    platform::HttpRequestId id = 0;
    platform::HttpRequest request;  // method, url, headers, body as made
    platform::Value json;           // the body decoded from JSON; null when empty or not JSON
    State state = State::kPending;
    bool scripted = false;  // answered by a queued or standing answer
  };

  ScriptedHttp() = default;
  ScriptedHttp(const ScriptedHttp&) = delete;
  ScriptedHttp& operator=(const ScriptedHttp&) = delete;

  // One-shot answers for the next request to exactly `url`, or that `match` accepts.
  void Queue(std::string url, platform::HttpAnswer answer);
  void Queue(Matcher match, platform::HttpAnswer answer);
  // Standing answers for every such request.
  void Always(std::string url, platform::HttpAnswer answer);
  void Always(Matcher match, platform::HttpAnswer answer);
  void SetUnmatched(Unmatched mode) { unmatched_ = mode; }

  // Answers a pending request, by id, by its index in Requests(), or the oldest pending one
  // to `url`. The answer is delivered by the next Pump(). False when there is no such
  // pending request (unknown, already answered, delivered or cancelled).
  bool Respond(platform::HttpRequestId id, platform::HttpAnswer answer);
  bool RespondAt(std::size_t index, platform::HttpAnswer answer);
  bool RespondTo(std::string_view url, platform::HttpAnswer answer);

  // Every request made, in order (entries stay in place as more requests are made).
  const std::deque<Recorded>& Requests() const { return records_; }
  const Recorded* Last() const { return records_.empty() ? nullptr : &records_.back(); }
  const Recorded* Find(platform::HttpRequestId id) const;
  // Requests still waiting for an answer to be chosen, in order.
  std::vector<const Recorded*> Pending() const;
  // Requests made to exactly `url`.
  std::size_t CountUrl(std::string_view url) const;

  platform::HttpRequestId Request(platform::HttpRequest request,
                                  platform::HttpCallback callback) override;
  bool Cancel(platform::HttpRequestId id) override;
  void Pump() override;
  std::size_t PendingCount() const override;

 private:
  struct Rule {
    Matcher match;
    platform::HttpAnswer answer;
  };
  struct Slot {
    platform::HttpCallback callback;
    platform::HttpAnswer answer;
  };

  Recorded* FindMutable(platform::HttpRequestId id);
  Slot* SlotOf(platform::HttpRequestId id);
  void Answer(Recorded& record, platform::HttpAnswer answer);

  std::deque<Recorded> records_;
  std::deque<Slot> slots_;  // parallel to records_
  std::vector<Rule> oneShot_;
  std::vector<Rule> standing_;
  std::deque<platform::HttpRequestId> deliveries_;
  Unmatched unmatched_ = Unmatched::kNotFound;
};

}  // namespace headless
