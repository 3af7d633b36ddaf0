// A recording phone bridge for tests: every call is recorded as {method, args}, and the
// answers are the ones the test sets. Automatic answers (message boxes, social sign-in,
// mail window closing, consent window) are delivered from Pump(); the Answer/Send methods
// deliver at once, as the platform would in a later frame.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/phone_bridge.h"
#include "platform/value.h"

namespace headless {

class RecordingBridge final : public platform::PhoneBridge {
 public:
  struct Call {
    std::string method;
    platform::Value args;
  };

  explicit RecordingBridge(platform::Bus& bus);

  int ConnectivityProbe() override;
  bool GetConsent() override;
  void SetConsent(bool given) override;
  void ShowConsentWindow(std::function<void()> onAccepted) override;
  std::optional<std::string> LegalText(const std::string& page,
                                       const std::string& language) override;
  void ShowMessageBox(const std::string& title, const std::string& body,
                      const std::vector<std::string>& buttons, MessageBoxAnswer onAnswer) override;
  void ShowUpdateWindow() override;
  void ShowPushPrompt() override;
  void LogAnalytics(const std::string& key, const platform::Value& fields, bool flag) override;
  void SocialSignIn(const std::string& provider) override;
  bool OpenUrl(const std::string& url) override;
  bool OpenMailWindow(const platform::Value& mail) override;
  void Share() override;
  void SetClipboard(const std::string& text) override;
  void OpenMoreGames() override;
  void OpenRatePage() override;
  void Quit() override;
  void HostCommand(const std::string& name, const platform::Value& payload) override;
  void Pump() override;

  // Answers (none is recorded as a call).
  void SetConnectivity(int value) { connectivity_ = value; }
  void SetStoredConsent(bool given) { consent_ = given; }
  void SetLegalText(const std::string& page, const std::string& language,
                    std::optional<std::string> text);
  // Automatic answer of every message box, from Pump; nothing leaves boxes open.
  void SetMessageBoxAnswer(std::optional<int> index) { boxAnswer_ = index; }
  // Automatic answer of every social sign-in, from Pump: an identity ("complete") or, with
  // `fail`, a failed flow. Without either, sign-ins wait for SendSignCallBack.
  void SetSocialAnswer(std::optional<platform::SocialIdentity> identity, bool fail = false);
  void SetMailWindowOpens(bool opens) { mailOpens_ = opens; }
  // The result sent (from Pump) when an opened mail window closes; nothing keeps it open.
  void SetMailResult(std::optional<std::string> result) { mailResult_ = std::move(result); }
  void SetOpenUrlResult(bool result) { openUrlResult_ = result; }
  // Whether the consent window, once shown, accepts by itself (from Pump).
  void SetConsentWindowAccepts(bool accepts) { consentAccepts_ = accepts; }

  // Deliveries at once.
  // Answers the oldest open message box; false when none is open.
  bool AnswerMessageBox(int index);
  void SendSignCallBack(const platform::Value& payload);
  void SendMailWindowClosed(const std::string& result);
  // Accepts the open consent window (stores consent); false when none is open.
  bool AcceptConsentWindow();

  // Records.
  const std::vector<Call>& Calls() const { return calls_; }
  size_t Count(const std::string& method) const;
  std::vector<platform::Value> Args(const std::string& method) const;
  void Clear() { calls_.clear(); }
  size_t OpenMessageBoxes() const { return boxes_.size(); }
  size_t PendingSignIns() const { return signIns_; }
  const std::string& Clipboard() const { return clipboard_; }
  bool QuitCalled() const { return quit_; }

 private:
  void Record(std::string method, platform::Value args);

  std::vector<Call> calls_;
  int connectivity_ = 1;
  bool consent_ = false;
  std::map<std::pair<std::string, std::string>, std::optional<std::string>> legal_;
  std::optional<int> boxAnswer_;
  std::deque<MessageBoxAnswer> boxes_;
  std::optional<platform::Value> socialAnswer_;
  size_t signIns_ = 0;
  bool mailOpens_ = true;
  std::optional<std::string> mailResult_;
  bool openUrlResult_ = true;
  bool consentAccepts_ = false;
  std::deque<std::function<void()>> consentWindows_;
  std::deque<std::function<void()>> pending_;
  std::string clipboard_;
  bool quit_ = false;
};

}  // namespace headless
