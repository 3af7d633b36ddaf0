/*
 * Lays out the bottom tab bar, switches scenes on a tab press and moves the highlight to the tab
 * of the current scene. A press only asks the interface model for the scene; the look changes when
 * the scene message comes back, so switches started elsewhere are shown the same way.
 * ChangeSelectedButton animates the change and ApplyLook sets the final state. Both need the tab
 * positions that LayOut stores in `tabX_`. The bar is visible only while the footer message allows
 * it and no game runs.
 */
#include "hub/views/widgets/v_footer.h"

#include <algorithm>

#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/module_table.h"
#include "hub/vazevev/vazevev.h"
#include "hub/views/v_vazevev.h"
#include "platform/animation.h"
#include "platform/bus.h"
#include "platform/facts.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace hub {

static const ModuleRegistration registration{ViewModule<v_footer>(ModuleKind::kWidget, 20)};

namespace {
using platform::AnimProperty;
}  // namespace

v_footer::v_footer(HubEnv& env) : widget_base(env, kName, kTag) {
  Bind(kName, platform::Kind::kPlain);
  Bind<platform::Layout>("layout_v_footer");
  Bind<platform::Layout>("layout_v_footer_back");
  for (const char* grid :
       {"grd_v_footer_back_middle", "grd_v_footer_back_left", "grd_v_footer_back_right"}) {
    Bind<platform::Grid>(grid);
  }
  Bind(kHighlight, platform::Kind::kPlain);
  Bind<platform::Sprite>("spr_v_footer_active_back");
  for (size_t i = 0; i < kTabs.size(); ++i) {
    Bind(Obj("obj_v_footer_button_", i), platform::Kind::kPlain);
    Bind<platform::Text>(Obj("txt_v_footer_button_", i));
    Bind<platform::Sprite>(Obj("spr_v_footer_button_", i, "_active"));
    Bind<platform::Sprite>(Obj("spr_v_footer_button_", i, "_passive"));
  }
}

// `tab` must be a valid index into `kTabs`; the tab's name goes between prefix and suffix.
std::string v_footer::Obj(const char* prefix, size_t tab, const char* suffix) const {
  return std::string(prefix) + kTabs[tab].name + suffix;
}

void v_footer::Init(m_interface& interface, m_vazevev& root, m_net& net) {
  widget_base::Init(interface, root, net);
  // Before the subscriptions, so a scene message finds `tabX_` filled. It comes after the base
  // Init because the buttons it binds use `interface_`.
  LayOut();
  scope_.Subscribe(m_interface::Event_Interface_Scene_Updated,
                   [this](const std::string&, const platform::Payload& payload) {
                     ChangeSelectedButton(payload.value);
                   });
  scope_.Subscribe(
      m_interface::Event_Interface_SetFooter_Active,
      [this](const std::string&, const platform::Payload& payload) { SetActive(payload.value); });
  scope_.Subscribe(m_gameslist::Event_GamesList_GameLevel,
                   [this](const std::string&, const platform::Payload& payload) {
                     // A message without the flag counts as no game running and lets the bar
                     // return.
                     inGame_ = platform::ReadBool(payload.value, "running").value_or(false);
                     ApplyShown();
                   });
  Trace("Loaded!");
}

void v_footer::LayOut() {
  platform::Scene& scene = env_.platform.scene;
  const double s = env_.toolkit.GetScaleFactor();
  const auto size = env_.toolkit.GetAppSize();
  const double w = size.w;
  const double h = size.h;
  const double inset = env_.platform.facts.bottomInset;
  scale_ = s;
  // In design units; multiplied by the scale wherever a screen size is needed.
  height_ = kBarHeight + inset;

  if (auto* layout = scene.Find("layout_v_footer")) {
    layout->SetSize(w, h);
    // Raises the whole layout by the inset. The back area below is placed without the inset but is
    // taller by it, so the two together end at the screen's bottom edge.
    layout->SetPosition(0, -inset * s);
  }
  // The background area: full width, the bar's height, from the screen's bottom edge up.
  if (auto* back = scene.Find("layout_v_footer_back")) {
    back->SetSize(w, height_ * s);
    back->SetPosition(0, h - kBarHeight * s);
    back->SetInputRect({0, 0, w, height_ * s});
  }
  // Pieces in design units below the back area's top edge; their lower edges reach the
  // screen's bottom edge on devices with an inset.
  const double middleWidth = (w - 2 * 100 * s) / s;
  auto piece = [&](const char* name, double x, double width) {
    if (auto* grid = scene.Get<platform::Grid>(name)) {
      grid->SetScale(s);
      grid->SetPosition(x, 0);
      const double shadow = 23;  // the image's transparent shadow band above the bar
      // The frame starts 23 higher and is 23 taller, so its lower edge stays at the bar's height
      // plus the inset.
      grid->SetFrame({0, -shadow, width, kBarHeight + inset + shadow}, 11, 34);
    }
  };
  piece("grd_v_footer_back_left", 0, 100);
  piece("grd_v_footer_back_middle", 100 * s, middleWidth);
  piece("grd_v_footer_back_right", w - 100 * s, 100);

  const double step = (w - 2 * 128 * s) / 4;
  for (size_t i = 0; i < kTabs.size(); ++i) {
    const std::string tab = Obj("obj_v_footer_button_", i);
    // Offsets from the screen's centre, spaced evenly for four tabs: with w = 1080 and s = 1 the
    // step is 206 and the offsets are -309, -103, 103 and 309. The highlight uses the same values.
    tabX_[i] = (static_cast<double>(i + 1) - 2.5) * step;
    platform::Object* obj = scene.Find(tab);
    if (!obj) continue;
    obj->SetScale(s);
    obj->SetPosition(w / 2 + tabX_[i], h - 154 * s);
    const auto label = env_.toolkit.GetObjectDrawSize(Obj("txt_v_footer_button_", i));
    // The drawn size is divided by the scale because the input rectangle belongs to the scaled
    // object. A label drawn 400 wide at s = 2 counts as 200 and widens the press area beyond its
    // minimum of 154.
    const double labelW = label.w / s;
    const double labelH = label.h / s;
    const double inputW = std::max(154.0, labelW);
    obj->SetInputRect({-inputW / 2, -77, inputW, 154 + labelH});
    // A copy for the handler, which runs long after this loop has ended.
    const std::string name = kTabs[i].name;
    ButtonInit(tab, [this, name] { ButtonPress(name); });
  }
  if (auto* highlight = scene.Find(kHighlight)) {
    highlight->SetScale(s);
    // Starts at the first tab until a scene message moves it.
    highlight->SetPosition(w / 2 + tabX_[0], h - 154 * s);
  }
  if (auto* back = scene.Find("spr_v_footer_active_back")) {
    // Stretches only the height, by the inset's share; without an inset the factor is 1.
    back->SetScale(1, height_ / kBarHeight);
    back->SetY(9 + inset);
  }
}

void v_footer::SetActive(const platform::Value& record) {
  active_ = platform::ReadBool(record, "active").value_or(false);
  ApplyShown();
}

void v_footer::ApplyShown() {
  // A running game keeps the bar off its screen; the footer message's choice comes back after.
  const bool shown = active_ && !inGame_;
  if (platform::Object* root = env_.platform.scene.Find(kName)) {
    root->SetVisible(shown);
    root->SetInput(shown);
  }
}

std::optional<size_t> v_footer::TabOfScene(const std::string& scene) {
  // Tested before the names, so a scene containing "club" selects index 2 even if it also contains
  // a tab's name. This ties the index to the order of `kTabs`. Otherwise the first tab whose name
  // occurs in the scene's name wins.
  if (scene.find("club") != std::string::npos) return 2;
  for (size_t i = 0; i < kTabs.size(); ++i) {
    if (scene.find(kTabs[i].name) != std::string::npos) return i;
  }
  return std::nullopt;
}

void v_footer::ButtonPress(const std::string& name) {
  Trace("Press button <" + name + ">");
  // Read before the switch, so the event reports the scene being left, without its first two
  // characters. A name of two characters or fewer gives an empty string, not the default "empty".
  const std::string current = interface_->SceneGetCurrent().value_or("");
  LogClickButton(env_, {.button_source = "tab",
                        .tab_name = name,
                        .popup_name = current.size() > 2 ? current.substr(2) : std::string()});
  env_.toolkit.PlayTapSound(vazevev::ButtonTap);
  for (const Tab& tab : kTabs) {
    // Pressing the tab of the current scene is logged and heard but switches nothing.
    if (name == tab.name && current != tab.scene) interface_->SceneSwitch(tab.scene, false);
  }
}

void v_footer::ChangeSelectedButton(const platform::Value& response) {
  const std::optional<std::string> scene = platform::ReadString(response, "scene");
  if (!scene) return;
  const std::optional<size_t> next = TabOfScene(*scene);
  // A scene that belongs to no tab leaves the bar as it was.
  if (!next) return;
  const std::optional<std::string> prev = platform::ReadString(response, "prev");
  // With no previous scene, or the same one again, there is nothing to slide from and the look is
  // set at once.
  if (!prev || *prev == *scene) {
    ApplyLook(*next);
    return;
  }
  platform::Scene& sc = env_.platform.scene;
  // The tab being left is read from the scene, not from "prev": it is the first one whose active
  // sprite is visible, or tab 0 if none is.
  size_t old = 0;
  for (size_t i = 0; i < kTabs.size(); ++i) {
    platform::Object* active = sc.Find(Obj("spr_v_footer_button_", i, "_active"));
    if (active && active->IsVisible()) {
      old = i;
      break;
    }
  }
  const size_t target = *next;
  if (platform::Object* highlight = sc.Find(kHighlight)) {
    // A slide still running is stopped, and the new one starts from where the highlight stands, so
    // a quick second switch does not make it jump.
    sc.StopAnimation(*highlight, AnimProperty::kX);
    const double to = env_.toolkit.GetAppSize().w / 2 + tabX_[target];
    // ApplyLook at the end hides the sprites that have faded out. Until then they are still
    // visible with alpha 0, which the search for the old tab above would count as active.
    sc.Animate(*highlight, AnimProperty::kX, {{0, 0, {highlight->X()}}, {kSlideTime, 3, {to}}},
               false, [this, target] { ApplyLook(target); });
  }
  auto fade = [&sc](const std::string& name, double from, double to, double time, int curve,
                    bool show) {
    platform::Object* o = sc.Find(name);
    if (!o) return;
    // ApplyLook hid this sprite, so it must be made visible for its fade to be seen.
    if (show) o->SetVisible(true);
    sc.Animate(*o, AnimProperty::kAlpha, {{0, 0, {from}}, {time, curve, {to}}});
  };
  // Sprites coming in take 0.1, while those going out and both labels take the slide's time. The
  // end values match those ApplyLook sets, so the handover does not show.
  fade(Obj("spr_v_footer_button_", old, "_active"), 1, 0, kSlideTime, 3, false);
  fade(Obj("spr_v_footer_button_", old, "_passive"), 0, 1, 0.1, 3, true);
  fade(Obj("txt_v_footer_button_", old), 1, 0.75, kSlideTime, 3, false);
  fade(Obj("spr_v_footer_button_", target, "_active"), 0, 1, 0.1, 2, true);
  fade(Obj("spr_v_footer_button_", target, "_passive"), 1, 0, kSlideTime, 3, false);
  fade(Obj("txt_v_footer_button_", target), 0.75, 1, kSlideTime, 3, false);
}

void v_footer::ApplyLook(size_t selected) {
  platform::Scene& sc = env_.platform.scene;
  for (size_t i = 0; i < kTabs.size(); ++i) {
    const bool on = i == selected;
    if (platform::Object* label = sc.Find(Obj("txt_v_footer_button_", i))) {
      // A fade still running would overwrite the alpha set next, so each is stopped first.
      sc.StopAnimation(*label, AnimProperty::kAlpha);
      label->SetAlpha(on ? 1 : 0.75);
    }
    if (platform::Object* active = sc.Find(Obj("spr_v_footer_button_", i, "_active"))) {
      sc.StopAnimation(*active, AnimProperty::kAlpha);
      active->SetVisible(on);
      // Set on hidden sprites too, so a faded one is opaque when it is next made visible.
      active->SetAlpha(1);
    }
    if (platform::Object* passive = sc.Find(Obj("spr_v_footer_button_", i, "_passive"))) {
      sc.StopAnimation(*passive, AnimProperty::kAlpha);
      passive->SetVisible(!on);
      passive->SetAlpha(1);
    }
  }
  if (platform::Object* highlight = sc.Find(kHighlight)) {
    // A slide under way is left to finish; otherwise the highlight is placed directly.
    if (!sc.IsAnimating(*highlight, AnimProperty::kX)) {
      highlight->SetX(env_.toolkit.GetAppSize().w / 2 + tabX_[selected]);
    }
  }
}

}  // namespace hub
