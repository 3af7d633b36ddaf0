/*
 * Answers HTTP requests from scripts instead of a network. Request() records the request, looks
 * for a matching script and, if one is found, parks the answer in the request's slot and queues
 * its id; Pump() later runs the callback. records_ and slots_ grow together, so one id indexes
 * both. A record moves from pending to answered to delivered, or to cancelled from either of the
 * first two states.
 */
#include "headless/scripted_http.h"

#include <utility>

namespace headless {

using platform::HttpAnswer;
using platform::HttpRequest;
using platform::HttpRequestId;

namespace {

ScriptedHttp::Matcher UrlIs(std::string url) {
  return [url = std::move(url)](const HttpRequest& request) { return request.url == url; };
}

}  // namespace

void ScriptedHttp::Queue(std::string url, HttpAnswer answer) {
  Queue(UrlIs(std::move(url)), std::move(answer));
}

void ScriptedHttp::Queue(Matcher match, HttpAnswer answer) {
  oneShot_.push_back({std::move(match), std::move(answer)});
}

void ScriptedHttp::Always(std::string url, HttpAnswer answer) {
  Always(UrlIs(std::move(url)), std::move(answer));
}

void ScriptedHttp::Always(Matcher match, HttpAnswer answer) {
  standing_.push_back({std::move(match), std::move(answer)});
}

// Ids are handed out as 1, 2, 3 ..., so a request's id is its index in records_ plus one.
ScriptedHttp::Recorded* ScriptedHttp::FindMutable(HttpRequestId id) {
  if (id == 0 || id > records_.size()) return nullptr;
  return &records_[id - 1];
}

const ScriptedHttp::Recorded* ScriptedHttp::Find(HttpRequestId id) const {
  if (id == 0 || id > records_.size()) return nullptr;
  return &records_[id - 1];
}

ScriptedHttp::Slot* ScriptedHttp::SlotOf(HttpRequestId id) {
  if (id == 0 || id > slots_.size()) return nullptr;
  return &slots_[id - 1];
}

// Expects a pending record. The callback is not run here, so a caller never sees its answer inside
// Request() or Respond().
void ScriptedHttp::Answer(Recorded& record, HttpAnswer answer) {
  record.state = State::kAnswered;
  SlotOf(record.id)->answer = std::move(answer);
  deliveries_.push_back(record.id);
}

HttpRequestId ScriptedHttp::Request(HttpRequest request, platform::HttpCallback callback) {
  Recorded& record = records_.emplace_back();
  record.id = records_.size();
  // The body must be parsed before the request is moved into the record. A body that is not JSON
  // leaves json at its default.
  if (auto decoded = platform::ParseJson(request.body)) record.json = std::move(*decoded);
  record.request = std::move(request);
  slots_.push_back({std::move(callback), std::nullopt});

  // One-shot answers are tried before standing ones, oldest first, and each is used up by one
  // request. Two queued for the same URL therefore answer its first and second request in turn.
  for (auto it = oneShot_.begin(); it != oneShot_.end(); ++it) {
    if (it->match && it->match(record.request)) {
      // Taken out before the erase, which destroys the entry.
      HttpAnswer answer = std::move(it->answer);
      oneShot_.erase(it);
      record.scripted = true;
      Answer(record, std::move(answer));
      return record.id;
    }
  }
  // Searched newest first, so a later Always() overrides an earlier one that matches the same
  // request. The answer is copied because the entry stays in force.
  for (auto it = standing_.rbegin(); it != standing_.rend(); ++it) {
    if (it->match && it->match(record.request)) {
      record.scripted = true;
      Answer(record, it->answer);
      return record.id;
    }
  }
  switch (unmatched_) {
    case Unmatched::kNotFound:
      Answer(record, platform::HttpResponse::FromServer(404, "Not Found", ""));
      break;
    case Unmatched::kNoAnswer:
      Answer(record, std::nullopt);
      break;
    // Left for the test to answer through Respond(), RespondAt() or RespondTo().
    case Unmatched::kStayPending:
      break;
  }
  return record.id;
}

// Returns false for an unknown id and for a request already answered, delivered or cancelled, so
// an answer cannot be replaced.
bool ScriptedHttp::Respond(HttpRequestId id, HttpAnswer answer) {
  Recorded* record = FindMutable(id);
  if (record == nullptr || record->state != State::kPending) return false;
  Answer(*record, std::move(answer));
  return true;
}

bool ScriptedHttp::RespondAt(std::size_t index, HttpAnswer answer) {
  if (index >= records_.size()) return false;
  return Respond(records_[index].id, std::move(answer));
}

// Answers only the oldest pending request for the URL; call it again for the next one.
bool ScriptedHttp::RespondTo(std::string_view url, HttpAnswer answer) {
  for (auto& record : records_) {
    if (record.state == State::kPending && record.request.url == url) {
      Answer(record, std::move(answer));
      return true;
    }
  }
  return false;
}

std::vector<const ScriptedHttp::Recorded*> ScriptedHttp::Pending() const {
  std::vector<const Recorded*> out;
  for (const auto& record : records_) {
    if (record.state == State::kPending) out.push_back(&record);
  }
  return out;
}

std::size_t ScriptedHttp::CountUrl(std::string_view url) const {
  std::size_t count = 0;
  for (const auto& record : records_) count += record.request.url == url ? 1 : 0;
  return count;
}

bool ScriptedHttp::Cancel(HttpRequestId id) {
  Recorded* record = FindMutable(id);
  if (record == nullptr) return false;
  if (record->state != State::kPending && record->state != State::kAnswered) return false;
  record->state = State::kCancelled;
  Slot* slot = SlotOf(id);
  // Dropping the callback also releases whatever it captured.
  slot->callback = nullptr;
  slot->answer.reset();
  return true;  // a queued delivery of it is skipped by Pump()
}

void ScriptedHttp::Pump() {
  // Only what was answered before this Pump is delivered now; the count is fixed first, so a
  // callback that makes a new request does not get its answer within the same Pump. A
  // callback that throws leaves the rest of the batch queued for the next Pump.
  std::size_t batch = deliveries_.size();
  // The emptiness check matters when a callback calls Pump() itself: the inner call may drain ids
  // that this batch had counted.
  for (std::size_t i = 0; i < batch && !deliveries_.empty(); ++i) {
    HttpRequestId id = deliveries_.front();
    deliveries_.pop_front();
    Recorded* record = FindMutable(id);
    if (record == nullptr || record->state != State::kAnswered) continue;
    record->state = State::kDelivered;
    Slot* slot = SlotOf(id);
    // Callback and answer are moved to locals first because the callback may call Request(), which
    // adds to slots_ and could leave the slot pointer stale.
    platform::HttpCallback callback = std::move(slot->callback);
    HttpAnswer answer = std::move(slot->answer);
    slot->callback = nullptr;
    slot->answer.reset();
    if (callback) callback(std::move(answer));
  }
}

// Counts answered but undelivered requests as well, unlike Pending(). With one request open and
// one answered before the Pump, this gives 2 while Pending() lists 1.
std::size_t ScriptedHttp::PendingCount() const {
  std::size_t count = 0;
  for (const auto& record : records_) {
    count += (record.state == State::kPending || record.state == State::kAnswered) ? 1 : 0;
  }
  return count;
}

}  // namespace headless
