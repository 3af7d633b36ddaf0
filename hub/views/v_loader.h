// v_loader: the loader screen, the first scene of every run. Unlike the other screens the view
// root loads it and calls its Init during its own initialisation, before the first switch.
//
// While its spinner turns it runs the consent step, waits for consent and for the server
// client's first "Event_Net_Online" (or a server error held before it), waits a little
// longer (at most 15 one-second steps) while requests are pending and the screens are not
// ready, shows the update-required window when the servers demand a newer client (on a
// phone the hub then stays here; on "pc" the requirement is dropped), offers the
// push-permission prompt once per installation and makes the hub's first switch, to
// "v_gameslist". The switch never happens before "Event_View_Initialized".
//
// Timeline at its fastest: the consent step 1.5 s after PreOpen, the completion check passes,
// 1.5 s later the last loader cycle starts and 1.5 s after that (4.5 s) the games list opens.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hub/views/view_base.h"

namespace hub {

class v_loader : public screen_base {
 public:
  static constexpr const char* kName = "v_loader";
  static constexpr const char* kTag = "[LOADER]";
  static constexpr const char* kBackground = "spr_v_loader_back";
  static constexpr const char* kContent = "obj_v_loader";
  static constexpr const char* kSpinner = "spr_v_loader_loading";
  static constexpr const char* kCycleTimer = "tmr_loader_screen";
  // The cycle timer hangs under the loader's own root (timers run wherever they hang).
  static constexpr const char* kCycleTimerParent = "v_loader";
  // Looks again for the network while neither a first message nor a server error has come.
  static constexpr const char* kNetWaitTimer = "tmr_loader_net_wait";
  static constexpr const char* kNextScene = "v_gameslist";
  static constexpr double kCycleSeconds = 1.5;
  static constexpr double kWaitSeconds = 1.0;
  static constexpr int kMaxWaits = 15;
  // The background's drawn size before scaling.
  static constexpr double kBackgroundWidth = 1024;
  static constexpr double kBackgroundHeight = 2048;

  explicit v_loader(HubEnv& env);

  void Init(m_vazevev& root);
  void PreOpen(const platform::Value& parameters) override;

  void OnGdprAccept();
  void OnGdprPrivacyPolicy();
  void OnGdprTermsOfUse();

  // State, for the view root and tests.
  bool GdprAccepted() const { return gdprAccepted_; }
  bool Switched() const { return startSwitch_; }
  int RequestWaitingTime() const { return requestWaitingTime_; }

 private:
  void Show(std::function<void()> endStep);
  void ConsentStep();
  void Accept();
  void LoaderCheckCompleted();
  void CheckUpdateVersion();
  void SceneSwitch();
  std::vector<std::string> GetButtonsNativeWindow(const std::string& kind, size_t count) const;

  m_vazevev* root_ = nullptr;
  bool gdprAccepted_ = false;
  bool netLoaded_ = false;
  bool viewLoaded_ = false;
  bool checkVersion_ = false;
  int requestWaitingTime_ = 0;
  bool startSwitch_ = false;
  bool opened_ = false;
};

}  // namespace hub
