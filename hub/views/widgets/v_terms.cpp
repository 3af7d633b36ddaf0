/*
 * Lays a panel with two pages of long text, terms and privacy, over the hub, and lets the user
 * scroll, switch page, accept or close. Init computes the geometry once and connects the handlers;
 * a bus message then reaches Show, which sizes the text area and passes the page to ChangePage,
 * and that fills the scroll container through CreateTextObjects. The container and the slider
 * drive each other: DragScroll turns a text position into a thumb position, DragSliderBy does the
 * reverse. Both rely on min_ and max_, which SizeTextArea must have set first. Hide gives input
 * back to the hub, and is_show_ keeps Show and Hide paired.
 */
#include "hub/views/widgets/v_terms.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "hub/models/m_interface.h"
#include "hub/module_table.h"
#include "hub/vazevev/vazevev.h"
#include "hub/views/v_vazevev.h"
#include "platform/animation.h"
#include "platform/bus.h"
#include "platform/facts.h"
#include "platform/input.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/strings.h"

namespace hub {

// A static object at namespace scope, so its constructor registers the widget during static
// initialisation without a call from anywhere in the code.
static const ModuleRegistration registration{ViewModule<v_terms>(ModuleKind::kWidget, 30)};

namespace {
using platform::AnimProperty;

constexpr double kTabX = 320;
constexpr double kFontSize = 17;

// Rounds down to an even whole number, so that half of the result is whole too: 1467.5 gives 1466,
// whose half is 733. Frames centred on their origin start at minus that half.
double EvenDown(double v) {
  return 2 * std::floor(v / 2);
}
}  // namespace

// Binds the overlay's own objects by name and kind. The label's "_double" twin and the numbered
// copies of the text line are absent because they are cloned at run time.
v_terms::v_terms(HubEnv& env) : widget_base(env, kName, kTag) {
  Bind(kName, platform::Kind::kPlain);
  Bind<platform::Layout>(kLayout);
  for (const char* name : {"spr_v_terms_black", "spr_v_terms_header_back", "spr_v_terms_logo",
                           "spr_v_terms_cancel", kThumb}) {
    Bind<platform::Sprite>(name);
  }
  for (const char* name : {"grd_v_terms_panel_back", kTrack}) Bind<platform::Grid>(name);
  for (const char* name : {"obj_v_terms_buttons_terms", "obj_v_terms_buttons_privacy", kMarker,
                           kSlider, kDrag, kAccept}) {
    Bind(name, platform::Kind::kPlain);
  }
  for (const char* name : {"txt_v_terms_buttons_terms", "txt_v_terms_buttons_privacy", kMarkerLabel,
                           kLine, kArticle, kAppleLink, "txt_v_terms_buttons_accept"}) {
    Bind<platform::Text>(name);
  }
  Bind<platform::ScrollContainer>(kContainer);
}

// The order matters here: scale, panel size and text area are worked out first, SizeTextArea then
// derives the slider's range from them, and the handlers that use that range come last. Objects
// missing from the scene are skipped one by one, so a partial layout does not stop the rest.
void v_terms::Init(m_interface& interface, m_vazevev& root, m_net& net) {
  widget_base::Init(interface, root, net);
  platform::Scene& scene = env_.platform.scene;
  const double s = env_.toolkit.GetScaleFactor();
  const auto size = env_.toolkit.GetAppSize();
  const bool iphoneX = env_.platform.facts.deviceModel == "iPhone X";
  scale_ = s;
  // The text keeps font size 17 and its container is scaled instead: 17 x k_ is 50 x s pixels.
  // Lengths handed to the container or its texts are therefore divided by k_, while textWidth_ and
  // fullHeight_ stay in pixels.
  k_ = 50 * s / kFontSize;
  // Multiplies pointer movement in DragSliderBy. With a height of 1536 it is 2, so a pointer step
  // of 10 moves the thumb by 20.
  if (env_.platform.facts.platform == "ios") pointerFactor_ = size.h / 768;

  scope_.Subscribe(m_interface::Event_Interface_SceneTerms_Show,
                   [this](const std::string&, const platform::Payload& p) { Show(p.value); });
  scope_.Subscribe(m_interface::Event_Interface_SceneTerms_Hide,
                   [this](const std::string&, const platform::Payload&) { Hide(); });

  // The panel: the screen less 70 design units on each axis (70 more in height on an
  // "iPhone X", where the overlay sits 35 lower).
  const double panelW = EvenDown(size.w / s - 70);
  const double panelH = EvenDown(size.h / s - 70 - (iphoneX ? 70 : 0));
  // Half of what the panel leaves free, in pixels. With size.h / s = 2048 the panel is 1978 high
  // and its top lies at 35 x s.
  const double top = (size.h / s - panelH) / 2 * s;  // the panel's top edge, pixels
  if (platform::Object* rootObj = scene.Find(kName)) rootObj->SetY(iphoneX ? 35 * s : 0);
  if (auto* layout = scene.Find(kLayout)) {
    layout->SetSize(size.w, size.h);
    layout->SetVisible(false);
    layout->SetAlpha(0);
  }
  if (auto* black = scene.Find("spr_v_terms_black")) {
    black->SetSize(size.w, size.h);
    black->SetPosition(size.w / 2, size.h / 2);
    black->SetAlpha(0.95);
  }
  if (auto* panel = scene.Get<platform::Grid>("grd_v_terms_panel_back")) {
    panel->SetScale(s);
    panel->SetPosition(size.w / 2, top + panelH * s / 2);
    // The frame is drawn around the grid's own origin and reaches 34 units past the panel on each
    // side, hence 68 more in width and height.
    panel->SetFrame({-panelW / 2 - 34, -panelH / 2 - 34, panelW + 68, panelH + 68}, 91, 91);
  }
  env_.toolkit.SetScaleOfObjectList(
      {"spr_v_terms_header_back", "spr_v_terms_logo", "spr_v_terms_cancel",
       "obj_v_terms_buttons_terms", "obj_v_terms_buttons_privacy", kMarker, kAccept},
      s);
  const double cx = size.w / 2;
  if (auto* o = scene.Find("spr_v_terms_header_back")) o->SetPosition(cx, top + 170 * s);
  if (auto* o = scene.Find("spr_v_terms_logo")) {
    o->SetPosition(cx - panelW / 2 * s + 150 * s, top + 150 * s);
  }
  if (auto* o = scene.Find("spr_v_terms_cancel")) {
    o->SetPosition(cx + panelW / 2 * s - 130 * s, top + 130 * s);
  }
  const double tabY = 350 * s + 80 * s;
  if (auto* o = scene.Find("obj_v_terms_buttons_terms")) o->SetPosition(cx - kTabX * s, tabY);
  if (auto* o = scene.Find("obj_v_terms_buttons_privacy")) o->SetPosition(cx + kTabX * s, tabY);
  if (auto* o = scene.Find(kMarker)) o->SetPosition(cx - kTabX * s, tabY);

  // The text area, 510 x s below the top, the panel's width less 120 wide.
  const double areaTop = 510 * s;
  textWidth_ = (panelW - 120) * s - 60 * s;  // room for the slider on the right
  // In design units the area is the panel's height less 610. A panel 1978 high leaves 1368, so the
  // area runs from 510 to 1878.
  fullHeight_ = (panelH - 350 - 160 - 100) * s;
  const double areaLeft = cx - (panelW - 120) * s / 2;
  if (auto* box = scene.Get<platform::ScrollContainer>(kContainer)) {
    box->SetScale(k_);
    box->SetPosition(areaLeft, areaTop);
    box->SetSize(textWidth_ / k_, fullHeight_ / k_);
    box->SetCrop({0, 0, textWidth_ / k_, fullHeight_ / k_});
    box->SetInputRect({0, 0, textWidth_ / k_, fullHeight_ / k_});
    box->SetMoveHandler([this] { DragScroll(); });
  }
  for (const char* name : {kLine, kArticle, kAppleLink}) {
    if (auto* t = scene.Get<platform::Text>(name)) {
      // The article and the licence link wait detached until an iOS terms page takes them.
      if (t->Name() != kLine) scene.Detach(*t);
      // Equal minimum and maximum sizes pin the font, so a long line has to wrap at the width
      // limit and cannot shrink to fit.
      t->SetFontSize(kFontSize);
      t->SetMinFontSize(kFontSize);
      t->SetMaxFontSize(kFontSize);
      t->SetWidthLimit(textWidth_ / k_);
      t->SetWrap(true);
    }
  }
  trackCentre_ = areaTop + fullHeight_ / 2;
  if (auto* slider = scene.Find(kSlider)) {
    // The slider stands 40 x s into the 60 x s strip that textWidth_ leaves free beside the text.
    slider->SetPosition(areaLeft + textWidth_ + 40 * s, trackCentre_);
  }
  if (auto* thumb = scene.Find(kThumb)) thumb->SetScale(s);
  if (auto* accept = scene.Find(kAccept)) {
    // Centres the button in the lowest kAcceptHeight x s of the full area, the same band that Show
    // reserves while consent is still missing.
    accept->SetPosition(cx, areaTop + fullHeight_ - kAcceptHeight * s / 2);
  }
  env_.toolkit.SetEffectsInTexts(env_.toolkit.FindAllTexts(kLayout));
  // Needs textWidth_, fullHeight_, k_ and trackCentre_ from above. Show calls it again with the
  // height that the accept button takes.
  SizeTextArea(0);

  ButtonInit("obj_v_terms_buttons_terms", [this] { ChangePage("terms", true); });
  ButtonInit("obj_v_terms_buttons_privacy", [this] { ChangePage("privacy", true); });
  ButtonInit("spr_v_terms_cancel", [this] { Hide(); });
  ButtonInit(kAccept, [this] { PressAcceptButton(); });
  if (auto* link = scene.Find(kAppleLink)) {
    // The drawn size is read after font and wrapping are set above, and becomes a press area
    // centred on the link's origin.
    const auto drawn = link->DrawSize();
    link->SetInputRect({-drawn.w / 2, -drawn.h / 2, drawn.w, drawn.h});
    ButtonInit(kAppleLink, [this] { OpenAppleTerms(); });
    env_.toolkit.CreateUnderlineText(kAppleLink);
  }
  if (auto* thumb = scene.Find(kThumb)) {
    // Pressing the thumb starts a drag on a separate object, whose step handler below moves the
    // thumb. Storing the press position makes the first step relative to the press and not to an
    // earlier drag. Other drag gestures stay suspended until the drop handler releases them.
    thumb->SetPressHandler([this](const platform::PointerEvent& e) {
      platform::Scene& sc = env_.platform.scene;
      lastY_ = e.position.y;
      sc.GetInput().SetDragGesturesSuspended(true);
      if (platform::Object* drag = sc.Find(kDrag)) sc.GetInput().StartDrag(*drag);
    });
  }
  if (auto* drag = scene.Find(kDrag)) {
    drag->SetDragStepHandler([this](const platform::PointerEvent& e) {
      const double dy = e.position.y - lastY_;
      lastY_ = e.position.y;
      DragSliderBy(dy);
    });
    drag->SetDropHandler([this](const platform::PointerEvent&) {
      env_.platform.scene.GetInput().SetDragGesturesSuspended(false);
    });
  }
  interface_->GetPageIcon("terms", "spr_v_terms_header_back", std::string("terms"));
  Trace("Loaded!");
}

// Shortens the text area from below by `reserved` pixels and fits the slider to it. The limits
// keep the whole thumb on the track: 1000 visible pixels and a thumb 100 high give min_ = -450 and
// max_ = 450, measured from the slider's centre.
void v_terms::SizeTextArea(double reserved) {
  platform::Scene& scene = env_.platform.scene;
  const double visible = fullHeight_ - reserved;
  if (auto* box = scene.Get<platform::ScrollContainer>(kContainer)) {
    box->SetH(visible / k_);
    box->SetCrop({0, 0, textWidth_ / k_, visible / k_});
    box->SetInputRect({0, 0, textWidth_ / k_, visible / k_});
  }
  const double s = scale_;
  const double thumbH = env_.toolkit.GetObjectDrawSize(kThumb).h;
  min_ = -(visible / 2) + thumbH / 2;
  max_ = visible / 2 - thumbH / 2;
  if (auto* track = scene.Get<platform::Grid>(kTrack)) {
    track->SetScale(s);
    const double h = EvenDown(visible / s);
    track->SetFrame({-12, -h / 2, 24, h}, 12, 28);
  }
  // Moving the centre up by half the reserved height keeps the top edge in place: with 200
  // reserved the track loses 100 above and below its centre, and the centre rises by 100.
  if (auto* slider = scene.Find(kSlider)) slider->SetY(trackCentre_ - reserved / 2);
}

// The click is logged before the check for an open overlay, so a repeated Show still counts as a
// click but changes neither page nor scroll position. A record without "button" is logged as
// "empty" and opens the terms page.
void v_terms::Show(const platform::Value& data) {
  platform::Scene& scene = env_.platform.scene;
  const std::optional<std::string> button = platform::ReadString(data, "button");
  LogClickButton(env_, {.button_source = button.value_or("empty"), .popup_name = "settings"});
  double reserved = kAcceptHeight * scale_;
  // Once consent is given there is nothing left to accept, so the button goes and the text takes
  // over its band.
  if (env_.platform.bridge.GetConsent()) {
    if (platform::Object* accept = scene.Find(kAccept)) {
      accept->SetActive(false);
      accept->SetVisible(false);
      accept->SetInput(false);
    }
    reserved = 0;
  }
  if (is_show_) return;
  SizeTextArea(reserved);
  // The hub takes no input while the overlay is open; Hide turns it on again.
  if (platform::Object* hub = scene.Find(v_vazevev::kSceneContainer)) hub->SetInput(false);
  if (platform::Object* root = scene.Find(kName)) {
    // Above every other widget, also over an open dialog whose link opened it.
    if (root->Parent()) scene.Attach(*root, *root->Parent());
    root->SetInput(true);
  }
  if (platform::Object* layout = scene.Find(kLayout)) {
    layout->SetVisible(true);
    // The fade begins at the current alpha, so opening during a fade-out continues from there
    // without a jump.
    scene.Animate(*layout, AnimProperty::kAlpha, {{0, 0, {layout->Alpha()}}, {kFadeTime, 0, {1}}});
  }
  const std::string page = button == "privacy" ? "privacy" : "terms";
  if (platform::Object* marker = scene.Find(kMarker)) {
    // A marker still sliding from an earlier tab press would overwrite the position set next. With
    // the marker already in place, the slide that ChangePage starts covers no distance.
    scene.StopAnimation(*marker, AnimProperty::kX);
    marker->SetX(env_.toolkit.GetAppSize().w / 2 + (page == "terms" ? -kTabX : kTabX) * scale_);
  }
  if (auto* label = scene.Get<platform::Text>(kMarkerLabel)) {
    label->SetText(env_.platform.strings.Get("str_terms_" + page));
  }
  ChangePage(page, false);
  is_show_ = true;
}

// Input returns to the hub as soon as the fade begins, but the layout is made invisible only when
// the fade ends. The callback finds the layout by name again and does not hold a pointer across
// the fade.
void v_terms::Hide() {
  if (!is_show_) return;
  platform::Scene& scene = env_.platform.scene;
  if (platform::Object* hub = scene.Find(v_vazevev::kSceneContainer)) hub->SetInput(true);
  if (platform::Object* root = scene.Find(kName)) root->SetInput(false);
  if (platform::Object* layout = scene.Find(kLayout)) {
    scene.Animate(*layout, AnimProperty::kAlpha, {{0, 0, {layout->Alpha()}}, {kFadeTime, 0, {0}}},
                  false, [this] {
                    if (platform::Object* l = env_.platform.scene.Find(kLayout)) {
                      l->SetVisible(false);
                    }
                  });
  }
  LogClickButton(env_, {.button_source = "close", .popup_name = page_});
  is_show_ = false;
}

// Shared by the tabs and Show; `fromTab` is false for Show, which has logged its own click. A page
// other than "terms" puts the marker on the right-hand tab.
void v_terms::ChangePage(const std::string& page, bool fromTab) {
  platform::Scene& scene = env_.platform.scene;
  if (fromTab) LogClickButton(env_, {.button_source = page, .popup_name = "settings"});
  page_ = page;
  if (platform::Object* marker = scene.Find(kMarker)) {
    const double to = env_.toolkit.GetAppSize().w / 2 + (page == "terms" ? -kTabX : kTabX) * scale_;
    scene.Animate(*marker, AnimProperty::kX, {{0, 0, {marker->X()}}, {0.1, 0, {to}}});
  }
  // The marker's label cross-fades to the page's name.
  const std::string labelText = env_.platform.strings.Get("str_terms_" + page);
  platform::Object* label = scene.Find(kMarkerLabel);
  platform::Object* marker = scene.Find(kMarker);
  if (label && marker) {
    std::string doubleName = kMarkerLabel;
    doubleName += "_double";
    platform::Object* twin = scene.Find(doubleName);
    // The twin carries the new text and fades in over the old label. When the old label has faded
    // out it takes the text at full alpha and the twin is deleted, so the swap is not seen. A twin
    // left by a change less than 0.1 s ago is reused.
    if (!twin) twin = scene.Clone(*label, "_double", marker, true);
    if (auto* t = scene.As<platform::Text>(twin)) {
      t->SetText(labelText);
      t->SetAlpha(0);
      scene.Animate(*t, AnimProperty::kAlpha, {{0, 0, {0}}, {0.1, 0, {1}}});
    }
    scene.Animate(*label, AnimProperty::kAlpha, {{0, 0, {1}}, {0.1, 0, {0}}}, false,
                  [this, labelText, doubleName] {
                    platform::Scene& sc = env_.platform.scene;
                    if (auto* l = sc.Get<platform::Text>(kMarkerLabel)) {
                      l->SetAlpha(1);
                      l->SetText(labelText);
                    }
                    sc.Delete(doubleName);
                  });
  }
  // Must come before the loop below: it detaches everything the container holds, so the article
  // and the link are attached after the lines and follow them.
  CreateTextObjects(page);
  auto* box = scene.Get<platform::ScrollContainer>(kContainer);
  const bool ios = env_.platform.facts.platform == "ios";
  for (const char* name : {kArticle, kAppleLink}) {
    platform::Object* o = scene.Find(name);
    if (!o || !box) continue;
    if (ios && page == "terms") {
      scene.Attach(*o, *box);
    } else if (o->Parent() == box) {
      scene.Detach(*o);
    }
  }
  // The new page starts at its top, with thumb and text set together so that they agree.
  if (platform::Object* thumb = scene.Find(kThumb)) thumb->SetY(min_);
  if (box) box->SetPosition01(0);
}

void v_terms::CreateTextObjects(const std::string& page) {
  platform::Scene& scene = env_.platform.scene;
  auto* box = scene.Get<platform::ScrollContainer>(kContainer);
  platform::Object* templ = scene.Find(kLine);
  if (!box || !templ) return;
  std::vector<std::string> lines;
  const std::string text = interface_->GetLongText(page).value_or("");
  size_t start = 0;
  // The test allows start to equal the size, which ends the loop properly for empty text or a
  // final newline. For "a", two newlines and "b", the pieces are "a", "" and "b", and the empty
  // one is dropped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!vazevev::IsStringEmpty(line)) lines.push_back(std::move(line));
    start = end + 1;
  }
  // Works on a copy of the child list, since detaching changes what the container holds.
  const std::vector<platform::Object*> held = box->Children();
  for (platform::Object* child : held) scene.Detach(*child);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string name = kLine + std::to_string(i + 1);
    platform::Object* obj = scene.Find(name);
    // Line objects are kept and refilled from page to page. After a page of 40 lines, one of 25
    // reuses the first 25 and leaves the other 15 detached. Attaching in index order keeps the
    // lines in reading order.
    if (!obj) obj = scene.Clone(*templ, std::to_string(i + 1), box, true);
    if (auto* t = scene.As<platform::Text>(obj)) {
      scene.Attach(*t, *box);
      t->SetVisible(true);
      t->SetText(lines[i]);
    }
  }
  lines_ = static_cast<int>(lines.size());
}

// Runs when the container moves. Position 0.25 with limits -450 and 450 puts the thumb at -225.
void v_terms::DragScroll() {
  platform::Scene& scene = env_.platform.scene;
  auto* box = scene.Get<platform::ScrollContainer>(kContainer);
  platform::Object* thumb = scene.Find(kThumb);
  if (!box || !thumb) return;
  const double range = 1 - box->VisibleFraction();
  if (range <= 0 || max_ <= min_) {
    // Everything fits: the thumb stays at its start.
    thumb->SetY(min_);
    return;
  }
  // The container's position runs 0..1 over the scrollable span (p / (1 - v) of the text).
  const double y = min_ + box->Position() * (max_ - min_);
  thumb->SetY(std::clamp(y, min_, max_));
}

// Moves the thumb by a pointer step, then the text to match. From -450, a step of 90 at factor 1
// gives -360 and position 90 / 900 = 0.1. The early return also prevents a division by zero when
// the thumb has no room to move.
void v_terms::DragSliderBy(double dy) {
  platform::Scene& scene = env_.platform.scene;
  auto* box = scene.Get<platform::ScrollContainer>(kContainer);
  platform::Object* thumb = scene.Find(kThumb);
  if (!box || !thumb) return;
  const double range = 1 - box->VisibleFraction();
  if (range <= 0 || max_ <= min_) {
    thumb->SetY(min_);
    box->SetPosition01(0);
    return;
  }
  const double y = std::clamp(thumb->Y() + dy * pointerFactor_, min_, max_);
  thumb->SetY(y);
  box->SetPosition01((y - min_) / (max_ - min_));
}

// Consent is stored before closing, and the next Show reads it to decide whether the button is
// still needed.
void v_terms::PressAcceptButton() {
  env_.platform.bridge.SetConsent(true);
  Hide();
}

void v_terms::OpenAppleTerms() {
  env_.platform.bridge.OpenUrl(env_.platform.strings.Get("str_links_apple_eula"));
}

}  // namespace hub
