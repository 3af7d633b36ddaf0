/*
 * Runs the loader screen as a chain of timed steps that ends in the hub's first scene switch.
 * PreOpen starts a cycle through Show, whose timer leads to the consent step, and accepted consent
 * arrives in OnGdprAccept. From there LoaderCheckCompleted is the gate: bus messages, timers and
 * the consent answer call it again, and it chooses between waiting, the update window and a last
 * cycle that calls SceneSwitch. Init has to hand over the view root first, since the gate stays
 * shut without it.
 */
#include "hub/views/v_loader.h"

#include <utility>

#include "hub/models/m_loader.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/views/v_vazevev.h"
#include "platform/animation.h"
#include "platform/bus.h"
#include "platform/facts.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/strings.h"

namespace hub {

// Static initialisation enters the loader in the module table under a kind of its own, so the view
// root's loops over ModuleKind::kScreen do not pick it up.
static const ModuleRegistration registration{ViewModule<v_loader>(ModuleKind::kLoader, 0)};

v_loader::v_loader(HubEnv& env) : screen_base(env, kName, kTag) {
  // The base constructor has already loaded the layout, so these lookups can find its objects; a
  // missing one is only traced.
  Bind(kBackground, platform::Kind::kSprite);
  Bind(kContent, platform::Kind::kPlain);
  Bind(kSpinner, platform::Kind::kSprite);
}

void v_loader::Init(m_vazevev& root) {
  root_ = &root;
  platform::Scene& scene = env_.platform.scene;
  const platform::Size app = env_.toolkit.GetAppSize();
  if (platform::Object* loader = scene.Find(kName)) loader->SetPosition(app.w / 2, app.h / 2);
  if (platform::Object* back = scene.Find(kBackground)) {
    // Width and height are scaled separately so that the picture fills the app area whatever its
    // shape: 768 by 1024 gives 0.75 and 0.5.
    back->SetScale(app.w / kBackgroundWidth, app.h / kBackgroundHeight);
  }
  if (platform::Object* content = scene.Find(kContent)) {
    content->SetScale(env_.toolkit.GetScaleFactor());
  }
  Trace("Loaded!");
}

void v_loader::PreOpen(const platform::Value& parameters) {
  (void)parameters;
  if (opened_) return;  // the loader opens once per run
  opened_ = true;
  platform::Scene& scene = env_.platform.scene;
  // The interface layer stays hidden and without input until SceneSwitch turns both back on, so
  // widgets attached to it meanwhile do not show over the loader.
  scene.InterfaceLayer().SetVisible(false);
  scene.InterfaceLayer().SetInput(false);
  Show(nullptr);
  if (platform::Object* spinner = scene.Find(kSpinner)) {
    scene.Animate(*spinner, platform::AnimProperty::kRotation, {{0, 0, {0}}, {7, 0, {-360}}}, true);
    scene.Animate(*spinner, platform::AnimProperty::kAlpha,
                  {{0, 3, {1}}, {2, 3, {0.5}}, {4, 3, {1}}}, true);
  }
  // The payload is not read, so a message that reports offline ends the wait for the network too.
  scope_.Subscribe(m_net::Event_Net_Online, [this](const std::string&, const platform::Payload&) {
    netLoaded_ = true;
    LoaderCheckCompleted();
  });
  scope_.Subscribe(m_net::Event_View_Version_Updated,
                   [this](const std::string&, const platform::Payload&) {
                     checkVersion_ = true;
                     LoaderCheckCompleted();
                   });
  // The check made here picks up a start whose last cycle ran out before the screens were ready.
  scope_.Subscribe(m_vazevev::Event_View_Initialized,
                   [this](const std::string&, const platform::Payload&) {
                     viewLoaded_ = true;
                     LoaderCheckCompleted();
                   });
  // A return to the hub while the loader runs starts again from the consent step, which also
  // brings back a consent or update window that is still due.
  auto resumed = [this](const std::string&, const platform::Payload&) { Show(nullptr); };
  scope_.Subscribe(platform::kEventApplicationResumed, resumed);
  scope_.Subscribe(platform::kEventApplicationUnpaused, resumed);
}

// Runs one cycle: the loader takes no input for kCycleSeconds, then endStep runs or, when it is
// empty, the consent step. The timer name is shared, so a new call replaces the running cycle; a
// resume during the last cycle drops its pending SceneSwitch and passes through consent and the
// check again.
void v_loader::Show(std::function<void()> endStep) {
  platform::Object* root = env_.platform.scene.Find(kName);
  if (root) root->SetInput(false);
  env_.toolkit.StopTimer(kCycleTimer);
  env_.toolkit.StartTimer(kCycleTimer, kCycleSeconds, scope_.Guard([this, endStep] {
    if (platform::Object* r = env_.platform.scene.Find(kName)) {
      r->SetInput(true);
    }
    if (endStep) {
      // Already true here: the only caller that passes a step is LoaderCheckCompleted, which goes
      // no further without consent.
      gdprAccepted_ = true;
      endStep();
    } else {
      ConsentStep();
    }
  }),
                          kCycleTimerParent);
}

void v_loader::ConsentStep() {
  platform::PhoneBridge& bridge = env_.platform.bridge;
  if (bridge.GetConsent()) {
    Accept();
    return;
  }
  const std::string& platformName = env_.platform.facts.platform;
  if (platformName == "ios") {
    platform::Strings& strings = env_.platform.strings;
    bridge.ShowMessageBox(strings.Get("str_systemmessage_gdpr_title"),
                          strings.Get("str_systemmessage_gdpr_body"),
                          GetButtonsNativeWindow("gdpr", 3), scope_.Guard([this](int index) {
                            // The first two buttons open a page and leave gdprAccepted_ as it is;
                            // the next resume message runs the cycle and asks again.
                            if (index == 0) OnGdprPrivacyPolicy();
                            if (index == 1) OnGdprTermsOfUse();
                            if (index == 2) Accept();
                          }));
  } else if (platformName == "android") {
    bridge.ShowConsentWindow(scope_.Guard([this] { OnGdprAccept(); }));
  } else {
    Accept();
  }
}

void v_loader::Accept() {
  env_.platform.bridge.SetConsent(true);
  OnGdprAccept();
}

void v_loader::OnGdprAccept() {
  gdprAccepted_ = true;
  LoaderCheckCompleted();
}

void v_loader::OnGdprPrivacyPolicy() {
  env_.platform.bridge.OpenUrl(env_.platform.strings.Get("str_links_policy"));
}

void v_loader::OnGdprTermsOfUse() {
  env_.platform.bridge.OpenUrl(env_.platform.strings.Get("str_links_terms"));
}

std::vector<std::string> v_loader::GetButtonsNativeWindow(const std::string& kind,
                                                          size_t count) const {
  std::vector<std::string> buttons;
  // The string ids count from 1 while the list counts from 0: "gdpr" with 3 gives
  // "str_systemmessage_gdpr_button_1" at index 0 up to "_button_3" at index 2.
  for (size_t i = 1; i <= count && i <= 3; ++i) {
    buttons.push_back(
        env_.platform.strings.Get("str_systemmessage_" + kind + "_button_" + std::to_string(i)));
  }
  return buttons;
}

// Can be called repeatedly and whatever the order of the events, because each call reads the flags
// afresh.
void v_loader::LoaderCheckCompleted() {
  if (!gdprAccepted_ || !root_) return;
  m_net* net = root_->Net();
  // A server error held before the first online message ends the wait for the network: no
  // online message follows it.
  const bool serverError = net && !net->ServerError().is_null();
  if (!netLoaded_ && !serverError) {
    // A server error held later sends no message: look again until one of the two comes.
    env_.toolkit.StartTimer(kNetWaitTimer, kWaitSeconds,
                            scope_.Guard([this] { LoaderCheckCompleted(); }));
    return;
  }
  env_.toolkit.StopTimer(kNetWaitTimer);
  const int pending = net ? net->GetSheduledRequestsCount() : 0;
  // With requests pending and the screens not ready, 15 checks wait a second each; the sixteenth
  // finds the counter at 15 and goes on. The counter is not reset.
  if (pending > 0 && requestWaitingTime_ < kMaxWaits && !viewLoaded_) {
    ++requestWaitingTime_;
    env_.toolkit.StartTimer(kWaitSeconds, scope_.Guard([this] { LoaderCheckCompleted(); }));
    return;
  }
  if (viewLoaded_ && checkVersion_) {
    CheckUpdateVersion();
    return;
  }
  env_.toolkit.StartTimer(kCycleSeconds,
                          scope_.Guard([this] { Show(scope_.Guard([this] { SceneSwitch(); })); }));
}

void v_loader::CheckUpdateVersion() {
  const std::string& platformName = env_.platform.facts.platform;
  platform::PhoneBridge& bridge = env_.platform.bridge;
  if (platformName == "ios") {
    platform::Strings& strings = env_.platform.strings;
    bridge.ShowMessageBox(
        strings.Get("str_systemmessage_update_version_title"),
        strings.Get("str_systemmessage_update_version_body"),
        GetButtonsNativeWindow("update_version", 1), scope_.Guard([this](int index) {
          if (index != 0) return;
          env_.platform.bridge.OpenUrl(env_.platform.strings.Get("str_loader_itunes_app_link"));
        }));
  } else if (platformName == "android") {
    bridge.ShowUpdateWindow();
  } else {
    // The flag must be cleared before the call, or the two methods would call each other without
    // end.
    checkVersion_ = false;
    LoaderCheckCompleted();
  }
}

void v_loader::SceneSwitch() {
  // Several checks may each have started a last cycle; startSwitch_ lets only the first one
  // switch. A version demand that came in during the cycle stops it here.
  if (checkVersion_ || startSwitch_) return;
  if (!viewLoaded_) return;  // the screens are not ready yet; their message checks again
  startSwitch_ = true;
  platform::Scene& scene = env_.platform.scene;
  scene.InterfaceLayer().SetVisible(true);
  scene.InterfaceLayer().SetInput(true);
  if (m_loader* loader = root_->Loader(); loader && !loader->IsUserNotifycationOn()) {
    env_.platform.bridge.ShowPushPrompt();
    loader->SetUserNotifycation();
  }
  env_.platform.bus.Unsubscribe(platform::kEventApplicationResumed, this);
  env_.platform.bus.Unsubscribe(platform::kEventApplicationUnpaused, this);
  Trace("SceneSwitch", kNextScene);
  root_->SceneSwitch(kNextScene);
}

}  // namespace hub
