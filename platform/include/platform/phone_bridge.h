// The phone bridge: the device's own services as the hub uses them.
//
// Late answers (a message box's button, the social sign-in answer, the mail window closing)
// arrive from Pump(), which the engine calls every tick, never inside the call that asked.
//
// Host commands travel on the bus under their names (kCommandApplicationRestart, ...); the
// bridge listens to them and hands each to HostCommand(), as does a direct call.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/value.h"

namespace platform {

class Bus;
class Trace;

// Messages the bridge sends on the bus.
inline constexpr const char* kEventSignCallBackInfo = "Event_Sign_CallBackInfo";
inline constexpr const char* kEventMailWindowClosed = "Event_MailWindow_Closed";
inline constexpr const char* kEventApplicationResumed = "Event_Application_Resumed";
inline constexpr const char* kEventApplicationUnpaused = "Event_Application_Unpaused";
inline constexpr const char* kEventAndroidBackPressed = "Event_Android_BackPressed";
// Commands to the host.
inline constexpr const char* kCommandApplicationRestart = "Command_Application_Restart";
inline constexpr const char* kCommandApplicationChangeUserId = "Command_Application_Change_UserId";

// What a social provider's sign-in flow gives back.
struct SocialIdentity {
  std::string id;     // the provider's user id
  std::string email;  // may be empty
  std::string token;  // the provider identity token; a secret, never traced
};

class PhoneBridge {
 public:
  // Called with the index (0-based) of the button pressed, or -1 when the box was closed
  // without one (a box with no buttons).
  using MessageBoxAnswer = std::function<void(int buttonIndex)>;

  explicit PhoneBridge(Bus& bus);
  virtual ~PhoneBridge();
  PhoneBridge(const PhoneBridge&) = delete;
  PhoneBridge& operator=(const PhoneBridge&) = delete;

  // 1 with an internet connection, 0 without.
  virtual int ConnectivityProbe() = 0;

  // The stored consent flag (false until set).
  virtual bool GetConsent() = 0;
  virtual void SetConsent(bool given) = 0;
  // The platform's consent window; it stores the flag itself and calls `onAccepted`
  // (later, from Pump) when the player accepts.
  virtual void ShowConsentWindow(std::function<void()> onAccepted) = 0;
  // The legal text of `page` ("terms" or "privacy") in `language`; nothing when unknown.
  virtual std::optional<std::string> LegalText(const std::string& page,
                                               const std::string& language) = 0;

  // A system alert with up to three buttons (more are dropped with a trace); `onAnswer`
  // receives the button pressed, later.
  virtual void ShowMessageBox(const std::string& title, const std::string& body,
                              const std::vector<std::string>& buttons,
                              MessageBoxAnswer onAnswer) = 0;
  virtual void ShowUpdateWindow() = 0;
  virtual void ShowPushPrompt() = 0;

  // One analytics event: its key, a flat record of fields (order kept) and a flag.
  virtual void LogAnalytics(const std::string& key, const Value& fields, bool flag) = 0;

  // Starts the sign-in flow of "apple", "google" or "fb". Every flow started is answered by
  // exactly one kEventSignCallBackInfo {result, id, email, token}: result "complete" on
  // success, anything else (and no identity) otherwise.
  virtual void SocialSignIn(const std::string& provider) = 0;

  // System handoffs. OpenUrl takes http, https and mailto URLs only; false when refused or
  // the browser cannot be started.
  virtual bool OpenUrl(const std::string& url) = 0;
  // The mail composer with {subject, reciever, message}; answers at once whether its window
  // opened, and later sends kEventMailWindowClosed {result} for a window that opened.
  virtual bool OpenMailWindow(const Value& mail) = 0;
  virtual void Share() = 0;
  virtual void SetClipboard(const std::string& text) = 0;
  virtual void OpenMoreGames() = 0;
  virtual void OpenRatePage() = 0;
  virtual void Quit() = 0;

  // A command to the host (name and payload record). Payloads are never traced.
  virtual void HostCommand(const std::string& name, const Value& payload) = 0;

  // Delivers the late answers; called every engine tick; never blocks.
  virtual void Pump() = 0;

  // Host messages, sent on the bus by the platform (the runner calls these when the window
  // regains focus, unpauses, or the back key is pressed).
  void EmitApplicationResumed();
  void EmitApplicationUnpaused();
  void EmitAndroidBackPressed();

  static bool IsSocialProvider(const std::string& provider);
  static bool IsLegalPage(const std::string& page);
  // http://, https:// or mailto: followed by no control characters or blanks.
  static bool IsOpenableUrl(const std::string& url);
  // The record sent with kEventSignCallBackInfo.
  static Value SignCallBackPayload(const std::optional<SocialIdentity>& identity);

 protected:
  Bus& bus_;
};

// The desktop stand-ins.
//   browser        xdg-open (or the configured program) started without a shell, the URL as
//                  its one argument
//   clipboard      a settable function (the SDL runner plugs its clipboard in)
//   analytics      one JSON line per event appended to <data>/analytics.jsonl
//   social sign-in answered with a development identity from a settable provider function
//   consent        <data>/consent (the text "1" or "0")
//   legal texts    <assets>/legal/<page>_<language>.txt, falling back to "en"
//   message boxes  drawn and answered by a settable presenter (default: the first button)
//   mail window    opened as a mailto: link in the browser; closes with "DONE"
//   host commands  recorded, traced by name only, and handed to a settable function
class DesktopPhoneBridge final : public PhoneBridge {
 public:
  struct Options {
    std::string dataDir;
    std::string assetDir;
    std::string browserProgram = "xdg-open";
    std::string moreGamesUrl;
    std::string rateUrl;
  };
  // Draws a message box and calls `reply` with the button pressed (now or in a later frame);
  // the answer reaches the hub from the next Pump.
  using MessageBoxPresenter =
      std::function<void(const std::string& title, const std::string& body,
                         const std::vector<std::string>& buttons, std::function<void(int)> reply)>;
  using SocialProvider = std::function<std::optional<SocialIdentity>(const std::string& provider)>;
  using CommandHandler = std::function<void(const std::string& name, const Value& payload)>;

  DesktopPhoneBridge(Options options, Bus& bus, Trace& trace);
  ~DesktopPhoneBridge() override;

  int ConnectivityProbe() override { return connectivity_; }
  bool GetConsent() override;
  void SetConsent(bool given) override;
  void ShowConsentWindow(std::function<void()> onAccepted) override;
  std::optional<std::string> LegalText(const std::string& page,
                                       const std::string& language) override;
  void ShowMessageBox(const std::string& title, const std::string& body,
                      const std::vector<std::string>& buttons, MessageBoxAnswer onAnswer) override;
  void ShowUpdateWindow() override;
  void ShowPushPrompt() override;
  void LogAnalytics(const std::string& key, const Value& fields, bool flag) override;
  void SocialSignIn(const std::string& provider) override;
  bool OpenUrl(const std::string& url) override;
  bool OpenMailWindow(const Value& mail) override;
  void Share() override;
  void SetClipboard(const std::string& text) override;
  void OpenMoreGames() override;
  void OpenRatePage() override;
  void Quit() override;
  void HostCommand(const std::string& name, const Value& payload) override;
  void Pump() override;

  // Settings the runner (or a test) plugs in.
  void SetConnectivity(int value) { connectivity_ = value ? 1 : 0; }
  void SetClipboardFunction(std::function<void(const std::string&)> f) {
    clipboard_ = std::move(f);
  }
  void SetMessageBoxPresenter(MessageBoxPresenter f) { presenter_ = std::move(f); }
  void SetSocialProvider(SocialProvider f) { social_ = std::move(f); }
  void SetCommandHandler(CommandHandler f) { commands_ = std::move(f); }
  void SetQuitFunction(std::function<void()> f) { quit_ = std::move(f); }

  bool QuitRequested() const { return quitRequested_; }
  // Every host command so far, in order.
  const std::vector<std::pair<std::string, Value>>& Commands() const { return commandLog_; }
  const std::string& LastClipboard() const { return lastClipboard_; }
  std::string AnalyticsPath() const;
  // Browser processes started and not yet waited for; ReapChildren(true) waits for them.
  size_t RunningChildren() const { return children_.size(); }
  void ReapChildren(bool wait);

 private:
  bool Spawn(const std::vector<std::string>& argv);

  Options options_;
  Trace& trace_;
  int connectivity_ = 1;
  std::function<void(const std::string&)> clipboard_;
  MessageBoxPresenter presenter_;
  SocialProvider social_;
  CommandHandler commands_;
  std::function<void()> quit_;
  bool quitRequested_ = false;
  std::vector<std::pair<std::string, Value>> commandLog_;
  std::string lastClipboard_;
  std::vector<int> children_;
  std::deque<std::function<void()>> pending_;
  // Lets a presenter's late reply find out that the bridge is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform
