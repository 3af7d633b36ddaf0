/*
 * Stands in for the phone by logging each request and answering it from values set beforehand.
 * Immediate answers are returned directly; automatic later ones are queued as closures in
 * pending_, which Pump runs in order. Callbacks of message boxes and consent windows wait in
 * first-in, first-out queues, and answers given by hand go through the same methods as the
 * automatic ones. Sign-in and mail results carry no callback and go out on the bus instead.
 */
#include "headless/recording_bridge.h"

#include <algorithm>

#include "platform/bus.h"

namespace headless {

using platform::Value;

RecordingBridge::RecordingBridge(platform::Bus& bus) : PhoneBridge(bus) {}

void RecordingBridge::Record(std::string method, Value args) {
  calls_.push_back({std::move(method), std::move(args)});
}

size_t RecordingBridge::Count(const std::string& method) const {
  return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(),
                                           [&](const Call& c) { return c.method == method; }));
}

// Returns copies in call order, so they stay valid after Clear().
std::vector<Value> RecordingBridge::Args(const std::string& method) const {
  std::vector<Value> out;
  for (const auto& c : calls_) {
    if (c.method == method) out.push_back(c.args);
  }
  return out;
}

int RecordingBridge::ConnectivityProbe() {
  Record("ConnectivityProbe", Value::object());
  return connectivity_;
}

bool RecordingBridge::GetConsent() {
  Record("GetConsent", Value::object());
  return consent_;
}

void RecordingBridge::SetConsent(bool given) {
  Record("SetConsent", {{"given", given}});
  consent_ = given;
}

void RecordingBridge::ShowConsentWindow(std::function<void()> onAccepted) {
  Record("ShowConsentWindow", Value::object());
  consentWindows_.push_back(std::move(onAccepted));
  // The setting is read when the window is shown, so changing it later doesn't affect windows
  // already open. The closure accepts whichever window is oldest when it runs, and does nothing if
  // none is left.
  if (consentAccepts_) pending_.push_back([this] { AcceptConsentWindow(); });
}

bool RecordingBridge::AcceptConsentWindow() {
  if (consentWindows_.empty()) return false;
  // The callback leaves the queue before it runs, so one that shows or accepts another window
  // never meets itself. Consent is stored first, so GetConsent() already returns true inside the
  // callback.
  auto onAccepted = std::move(consentWindows_.front());
  consentWindows_.pop_front();
  consent_ = true;
  if (onAccepted) onAccepted();
  return true;
}

void RecordingBridge::SetLegalText(const std::string& page, const std::string& language,
                                   std::optional<std::string> text) {
  legal_[{page, language}] = std::move(text);
}

std::optional<std::string> RecordingBridge::LegalText(const std::string& page,
                                                      const std::string& language) {
  Record("LegalText", {{"page", page}, {"language", language}});
  auto it = legal_.find({page, language});
  // A page never set and a page set to nothing give the same result.
  if (it == legal_.end()) return std::nullopt;
  return it->second;
}

void RecordingBridge::ShowMessageBox(const std::string& title, const std::string& body,
                                     const std::vector<std::string>& buttons,
                                     MessageBoxAnswer onAnswer) {
  Record("ShowMessageBox", {{"title", title}, {"body", body}, {"buttons", buttons}});
  boxes_.push_back(std::move(onAnswer));
  if (boxAnswer_) {
    // The index is copied now, so a later SetMessageBoxAnswer() affects only boxes shown after it.
    // The closure isn't tied to this box: with A and B open and A answered by hand, the first
    // closure answers B and the second finds no box.
    const int index = *boxAnswer_;
    pending_.push_back([this, index] { AnswerMessageBox(index); });
  }
}

bool RecordingBridge::AnswerMessageBox(int index) {
  if (boxes_.empty()) return false;
  auto onAnswer = std::move(boxes_.front());
  boxes_.pop_front();
  if (onAnswer) onAnswer(index);
  return true;
}

void RecordingBridge::ShowUpdateWindow() {
  Record("ShowUpdateWindow", Value::object());
}
void RecordingBridge::ShowPushPrompt() {
  Record("ShowPushPrompt", Value::object());
}

void RecordingBridge::LogAnalytics(const std::string& key, const Value& fields, bool flag) {
  Record("LogAnalytics", {{"key", key}, {"fields", fields}, {"flag", flag}});
}

void RecordingBridge::SetSocialAnswer(std::optional<platform::SocialIdentity> identity, bool fail) {
  if (identity || fail) {
    // The payload depends on the identity alone, so an identity given together with `fail` still
    // yields the identity's payload.
    socialAnswer_ = SignCallBackPayload(identity);
  } else {
    socialAnswer_.reset();
  }
}

void RecordingBridge::SocialSignIn(const std::string& provider) {
  Record("SocialSignIn", {{"provider", provider}});
  ++signIns_;
  if (socialAnswer_) {
    // A provider that IsSocialProvider rejects gets the payload without an identity, even when a
    // successful answer is set.
    Value answer = IsSocialProvider(provider) ? *socialAnswer_ : SignCallBackPayload({});
    pending_.push_back([this, answer] { SendSignCallBack(answer); });
  }
}

void RecordingBridge::SendSignCallBack(const Value& payload) {
  // A callback sent with no sign-in waiting leaves the count at 0; the unsigned counter would
  // otherwise wrap to a huge value. It drops before the send, so subscribers already see the new
  // count.
  if (signIns_ > 0) --signIns_;
  bus_.Send(platform::kEventSignCallBackInfo, payload);
}

bool RecordingBridge::OpenUrl(const std::string& url) {
  Record("OpenUrl", {{"url", url}});
  return openUrlResult_;
}

bool RecordingBridge::OpenMailWindow(const Value& mail) {
  Record("OpenMailWindow", mail);
  // A window that doesn't open queues no closing result, so the caller has only the false return
  // to go by.
  if (!mailOpens_) return false;
  if (mailResult_) {
    const std::string result = *mailResult_;
    pending_.push_back([this, result] { SendMailWindowClosed(result); });
  }
  return true;
}

void RecordingBridge::SendMailWindowClosed(const std::string& result) {
  bus_.Send(platform::kEventMailWindowClosed, Value{{"result", result}});
}

void RecordingBridge::Share() {
  Record("Share", Value::object());
}

void RecordingBridge::SetClipboard(const std::string& text) {
  Record("SetClipboard", {{"text", text}});
  clipboard_ = text;
}

void RecordingBridge::OpenMoreGames() {
  Record("OpenMoreGames", Value::object());
}
void RecordingBridge::OpenRatePage() {
  Record("OpenRatePage", Value::object());
}

void RecordingBridge::Quit() {
  Record("Quit", Value::object());
  // Only the flag changes and execution continues; Clear() empties the call log but leaves this
  // flag set.
  quit_ = true;
}

void RecordingBridge::HostCommand(const std::string& name, const Value& payload) {
  Record("HostCommand", {{"name", name}, {"payload", payload}});
}

void RecordingBridge::Pump() {
  // Swapping the queue out first lets a closure add to pending_ without disturbing the loop. If
  // answering one box opens another with an automatic answer, that second answer waits for the
  // next Pump(), so a chain of boxes advances one step per call.
  std::deque<std::function<void()>> due;
  due.swap(pending_);
  for (auto& f : due) f();
}

}  // namespace headless
