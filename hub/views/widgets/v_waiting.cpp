/*
 * Blocks the screen with a dimmed back, a text and a spinner while something is pending. Either
 * Init runs LayOut, which places the objects, leaves the group hidden and subscribes to the bus;
 * after that Show and Hide are driven by messages. counter_ decides whether a Show is the first
 * one and may set the text, and Hide clears it. FitBack runs at layout, on each Show and on game
 * level messages, so the dimming follows the screen's orientation.
 */
#include "hub/views/widgets/v_waiting.h"

#include <cmath>
#include <numbers>

#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/module_table.h"
#include "hub/views/v_vazevev.h"
#include "hub/views/widgets/widget_screen.h"
#include "platform/animation.h"
#include "platform/bus.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/strings.h"

namespace hub {

static const ModuleRegistration registration{ViewModule<v_waiting>(ModuleKind::kWidget, 50)};

v_waiting::v_waiting(HubEnv& env) : widget_base(env, kName, kTag) {
  for (const char* name : {"obj_v_waiting", "obj_v_waiting_input", "obj_v_waiting_frame",
                           "obj_v_waiting_header", "obj_v_waiting_loading"}) {
    Bind(name, platform::Kind::kPlain);
  }
  for (const char* name : {"spr_v_waiting_back", "spr_v_waiting_header_logo",
                           "spr_v_waiting_header_center_back", kPoint}) {
    Bind<platform::Sprite>(name);
  }
  Bind<platform::Grid>("grd_v_waiting_frame_back");
  Bind<platform::Text>(kText);
}

void v_waiting::Init(m_interface& interface, m_vazevev& root, m_net& net) {
  LayOut();
  widget_base::Init(interface, root, net);
}

// Skips the base class's Init, which needs the root and the net. interface_ is set before LayOut
// because FitBack, called from there, asks it whether a game is running.
void v_waiting::Init(m_interface& interface) {
  interface_ = &interface;
  LayOut();
  Trace("Loaded!");
}

// Leaves the indicator closed with a count of zero. scale_ and screen_ are stored here because
// MakeSpinner and FitBack use them later, so LayOut has to run before the first Show.
void v_waiting::LayOut() {
  TakeOverGlobal(env_, *this, kName);
  counter_ = 0;
  const WidgetScreen screen = LayOutWidgetRoot(env_, kName);
  const double s = screen.scale;
  const double w = screen.size.w;
  const double h = screen.size.h;
  scale_ = s;
  screen_ = screen.size;
  env_.toolkit.SetScaleOfObjectList(
      {"spr_v_waiting_back", "grd_v_waiting_frame_back", "spr_v_waiting_header_logo",
       "spr_v_waiting_header_center_back", kPoint},
      s);

  scope_.Subscribe(
      m_interface::Event_Interface_Waiting_Show,
      [this](const std::string&, const platform::Payload& payload) { Show(payload.value); });
  scope_.Subscribe(m_interface::Event_Interface_Waiting_Hide,
                   [this](const std::string&, const platform::Payload&) { Hide(); });
  // The screen turns with a game and back.
  scope_.Subscribe(m_gameslist::Event_GamesList_GameLevel,
                   [this](const std::string&, const platform::Payload&) { FitBack(); });

  platform::Scene& scene = env_.platform.scene;
  if (platform::Object* group = scene.Find(kGroup)) {
    group->SetPosition(w / 2, h / 2);
    // Active, visible and input are switched together, here and in Show and Hide, so a hidden
    // indicator cannot catch presses.
    group->SetActive(false);
    group->SetVisible(false);
    group->SetInput(false);
  }
  if (platform::Object* back = scene.Find("spr_v_waiting_back")) back->SetAlpha(kBackAlpha);
  FitBack();
  if (platform::Object* frame = scene.Find("obj_v_waiting_frame")) {
    // Minus half the window's size, which at scale 1 is (-514, -384).
    frame->SetPosition(-kWindowWidth / 2 * s, -kWindowHeight / 2 * s);
  }
  if (platform::Object* header = scene.Find("obj_v_waiting_header")) {
    header->SetPosition(0, kHeaderOffset * s);
  }
  if (platform::Object* loading = scene.Find("obj_v_waiting_loading")) loading->SetPosition(0, 0);
  if (platform::Object* point = scene.Find(kPoint)) {
    point->SetPosition(0, -kLoadingRadius * s);
    // This point only serves as the template for the spinner and stays hidden; MakeSpinner makes
    // its clones visible.
    point->SetVisible(false);
  }
  if (auto* text = scene.Get<platform::Text>(kText)) {
    text->SetPosition(0, kTextOffset * s);
    text->SetFontSize(kFontSize * s);
    text->SetMinFontSize(kFontSize * s);
    text->SetMaxFontSize(kFontSize * s);
    text->SetWidthLimit(kTextWidth * s);
  }
}

// The message is a key into the string table, not the text itself; without one the default key is
// used. After Show with "a" and then "b", the text of "a" stays until a Hide resets the count.
void v_waiting::Show(const platform::Value& record) {
  platform::Scene& scene = env_.platform.scene;
  if (counter_ == 0) {
    const std::optional<std::string> message = platform::ReadString(record, "message");
    if (auto* text = scene.Get<platform::Text>(kText)) {
      text->SetText(env_.platform.strings.Get(message ? *message : kDefaultText));
    }
  }
  // The points and their looping animations are made on the first Show and kept, since Hide does
  // not remove them. Making them again would add a second set.
  if (!loadingAnimationCreated_) {
    MakeSpinner();
    loadingAnimationCreated_ = true;
  }
  ++counter_;
  // The screen may have turned since the last Show, so the back is fitted before the group
  // appears.
  FitBack();
  if (platform::Object* group = scene.Find(kGroup)) {
    group->SetActive(true);
    group->SetVisible(true);
    group->SetInput(true);
  }
}

void v_waiting::FitBack() {
  platform::Scene& scene = env_.platform.scene;
  platform::Object* back = scene.Find("spr_v_waiting_back");
  platform::Object* input = scene.Find("obj_v_waiting_input");
  // Without an interface the widget counts as being outside a game, and the stored hub screen size
  // applies.
  FitDimming(env_, interface_ && interface_->IsGameRunning(), screen_, back, {input});
}

void v_waiting::Hide() {
  counter_ = 0;
  if (platform::Object* group = env_.platform.scene.Find(kGroup)) {
    group->SetActive(false);
    group->SetVisible(false);
    group->SetInput(false);
  }
}

// Twelve points on a circle, each flashing up within 0.12 s and fading over the rest of its
// 1.2 s cycle; they start 0.1 s apart, so the brightest point goes round once every 1.2 s.
void v_waiting::MakeSpinner() {
  platform::Scene& scene = env_.platform.scene;
  platform::Object* group = scene.Find("obj_v_waiting_loading");
  platform::Object* point = scene.Find(kPoint);
  if (!group || !point) return;
  const double s = scale_;
  const double r = kLoadingRadius * s;
  // 12 / 10 = 1.2 s. The speed is a double, so neither this nor the delay below is cut to whole
  // seconds.
  const double cycle = kLoadingCount / kLoadingSpeed;
  for (int i = 1; i <= kLoadingCount; ++i) {
    // Must match the name the clone gets, template name plus suffix, because the timer finds the
    // point by it.
    std::string name = kPoint;
    name += "_";
    name += std::to_string(i);
    platform::Object* clone = scene.Clone(*point, "_" + std::to_string(i), group, false);
    if (!clone) continue;
    // Point 3 has theta at a quarter turn, so it sits at (0, r) with rotation 0; point 12 sits at
    // (r, 0) with rotation -270.
    const double theta = 2 * std::numbers::pi * i / kLoadingCount;
    clone->SetPosition(r * std::cos(theta), r * std::sin(theta));
    clone->SetRotation((std::numbers::pi / 2 - theta) * 180 / std::numbers::pi);
    clone->SetAlpha(0);
    clone->SetActive(true);
    clone->SetVisible(true);
    // Delays run from 0 for the first point to 1.1 s for the twelfth. The callback captures the
    // environment, the name and plain numbers but not the widget or the clone, and gives up if the
    // point is gone by then.
    env_.toolkit.StartTimer((i - 1) / kLoadingSpeed, [&env = env_, name, s, cycle] {
      platform::Scene& sc = env.platform.scene;
      platform::Object* p = sc.Find(name);
      if (!p) return;
      sc.Animate(*p, platform::AnimProperty::kAlpha, {{0, 0, {0}}, {0.12, 3, {1}}, {cycle, 0, {0}}},
                 true);
      // The size grows from nothing to s and shrinks to half of it. The jump back to zero at the
      // loop's restart goes unseen because alpha is 0 at that moment.
      sc.Animate(*p, platform::AnimProperty::kScale,
                 {{0, 0, {0, 0}}, {0.12, 3, {s, s}}, {cycle, 0, {0.5 * s, 0.5 * s}}}, true);
    });
  }
}

}  // namespace hub
