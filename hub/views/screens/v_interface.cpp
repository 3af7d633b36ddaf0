/*
 * Builds the bar with the terms and privacy links, places page icons, and shows a popup that grows
 * out of an anchor point. The constructor binds the template objects by name, and Init then stores
 * the model, sizes the bar's templates and hooks up their taps. CallTermsPanel relies on that, as
 * it uses both the model and halfWidth_ to lay out one clone of the bar per room. The popup is a
 * single shared object, so ShowPopupPoint first stops what an earlier showing left running, and
 * HidePopupPoint shrinks it again.
 */
#include "hub/views/screens/v_interface.h"

#include <cmath>

#include "hub/models/m_interface.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/vazevev/vazevev.h"
#include "hub/views/v_vazevev.h"
#include "hub/views/widgets/v_footer.h"
#include "platform/animation.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "platform/sound.h"
#include "platform/strings.h"

namespace hub {

// Constructed during static initialisation, this passes on Init together with the accessor for the
// model that Init takes, so no code here calls Init itself.
static const ModuleRegistration registration{
    ScreenModule<v_interface>(10, &v_interface::Init, &m_vazevev::Interface)};

namespace {

using platform::AnimProperty;

// The order matters: CallTermsPanel places entry 1 at the left end and entry 2 at the right, and
// kLinkMiddles is likewise left, then right.
constexpr const char* kLinkArt[] = {"spr_v_termsofuse_center", "spr_v_termsofuse_left",
                                    "spr_v_termsofuse_right"};
constexpr const char* kLinkMiddles[] = {"grd_v_termsofuse_left_middle",
                                        "grd_v_termsofuse_right_middle"};
constexpr const char* kTermsText = "txt_v_termsofuse_terms";
constexpr const char* kPrivacyText = "txt_v_termsofuse_privacy";
constexpr const char* kTermsInput = "obj_v_termsofuse_terms_input";
constexpr const char* kPrivacyInput = "obj_v_termsofuse_privacy_input";
constexpr const char* kBackGrid = "grd_v_termsofuse_buttons";

// "obj_int_header_pageicon_" + page + suffix.
std::string IconName(const std::string& page, const std::string& suffix) {
  std::string name = v_interface::kIcon;
  name.append("_").append(page).append(suffix);
  return name;
}

// Rounds down to a multiple of 2, so 107.9 gives 106. Half of the result is a whole number, which
// the positions at b / 2 in CallTermsPanel rely on.
double EvenDown(double v) {
  return 2 * std::floor(v / 2);
}
}  // namespace

v_interface::v_interface(HubEnv& env) : view_base(env, kName, kTag) {
  for (const char* name : {kBar, kTermsInput, kPrivacyInput, kIcon, kPopup, kPopupInput}) {
    Bind(name, platform::Kind::kPlain);
  }
  for (const char* name : kLinkArt) Bind<platform::Sprite>(name);
  for (const char* name : kLinkMiddles) Bind<platform::Grid>(name);
  for (const char* name : {kBackGrid, kPopupBack}) Bind<platform::Grid>(name);
  for (const char* name : {kTermsText, kPrivacyText, kPopupText}) Bind<platform::Text>(name);
  for (const char* name : {"spr_int_header_pageicon", kPopupPoint, kPopupClose}) {
    Bind<platform::Sprite>(name);
  }
  scale_ = env.toolkit.GetScaleFactor();
}

void v_interface::Init(m_interface& interface) {
  interface_ = &interface;
  platform::Scene& scene = env_.platform.scene;
  const double s = scale_;
  const auto size = env_.toolkit.GetAppSize();
  env_.toolkit.SetScaleOfObjectList(
      {kLinkArt[0], kLinkArt[1], kLinkArt[2], kTermsText, kPrivacyText, kTermsInput, kPrivacyInput},
      s);
  for (const char* name : kLinkMiddles) {
    if (platform::Object* o = scene.Find(name)) o->SetScaleY(s);
  }
  halfWidth_ = (size.w - 150 * s) / 2;
  if (platform::Object* bar = scene.Find(kBar)) bar->SetPosition(0, 0);
  for (const char* input : {kTermsInput, kPrivacyInput}) {
    if (platform::Object* o = scene.Find(input)) {
      // The inputs are scaled by s, so the width is divided by s to come out as halfWidth_ on
      // screen. Centred on the object, which CallTermsPanel puts at a quarter of the bar's width
      // from its middle, each area covers one half of the bar.
      o->SetInputRect({-(halfWidth_ / 2) / s, -60, halfWidth_ / s, 120});
    }
  }
  ButtonInit(kTermsInput, [this] {
    interface_->TermsOfUseShow(platform::Value{{"button", "terms"}});
  });
  ButtonInit(kPrivacyInput, [this] {
    interface_->TermsOfUseShow(platform::Value{{"button", "privacy"}});
  });
  for (const std::string& text : env_.toolkit.FindAllTexts("obj_int_terms_panel")) {
    env_.toolkit.SetEffectsInTexts({text});
    // The shift is relative to the present Y, so running Init again would lower the texts by
    // another 2.
    if (platform::Object* o = scene.Find(text)) o->SetY(o->Y() + 2);
  }
  Trace("Loaded!");
}

// Shows the bar for `room`, under the object named by `attach` or else on the interface layer. The
// copy is named after the room, so a second call for the same room moves and lays out the existing
// copy and does not clone another.
void v_interface::CallTermsPanel(const std::string& room,
                                 const std::optional<std::string>& attach) {
  platform::Scene& scene = env_.platform.scene;
  const double s = scale_;
  const std::string suffix = "_" + room;
  const std::string name = kBar + suffix;
  platform::Object* parent = attach ? scene.Find(*attach) : &scene.InterfaceLayer();
  if (!parent) {
    Trace("[WARNING] CallTermsPanel: no object", *attach);
    return;
  }
  platform::Object* copy = scene.Find(name);
  if (!copy) {
    platform::Object* templ = scene.Find(kBar);
    if (!templ) return;
    copy = scene.Clone(*templ, suffix, parent, true);
    if (!copy) return;
  } else {
    scene.Attach(*copy, *parent);
  }
  const auto size = env_.toolkit.GetAppSize();
  if (attach) {
    copy->SetPosition(0, 0);
  } else {
    double footer = v_footer::kHeightBeforeInit;
    if (auto f = env_.platform.registry.GlobalAs<v_footer>(v_footer::kName)) {
      footer = f->GetHight();
    }
    copy->SetPosition(size.w / 2, size.h - (footer + 150) * s);
  }
  copy->SetDepth(-50);

  const double b = EvenDown(halfWidth_);
  const double h = EvenDown(106 * s);
  const double o = 73 * s;
  const double c = 100 * s;
  if (auto* grid = scene.Get<platform::Grid>(kBackGrid + suffix)) {
    // The back in pixels: a capsule from -b to b across, -h to h down, its ends o wide.
    grid->SetFrame({-b, -h, 2 * b, 2 * h}, o, h);
  }
  if (platform::Object* left = scene.Find(std::string(kLinkArt[1]) + suffix)) {
    left->SetPosition(-b + o, 0);
  }
  if (platform::Object* right = scene.Find(std::string(kLinkArt[2]) + suffix)) {
    right->SetPosition(b - o, 0);
  }
  if (platform::Object* lm = scene.Find(std::string(kLinkMiddles[0]) + suffix)) lm->SetX(-c);
  if (platform::Object* rm = scene.Find(std::string(kLinkMiddles[1]) + suffix)) rm->SetX(c);
  interface_->GetPageIcon("terms", kBackGrid + suffix);
  // The icon's name here holds the page but not the room, and the lookup has to follow
  // GetPageIcon, which is asked to put the icon on this copy's back.
  if (platform::Object* icon = scene.Find(IconName("terms", ""))) {
    icon->SetY(6);
    icon->SetScale(s);
  }
  for (const char* left : {kTermsText, kTermsInput}) {
    if (platform::Object* obj = scene.Find(left + suffix)) obj->SetX(-b / 2);
  }
  for (const char* right : {kPrivacyText, kPrivacyInput}) {
    if (platform::Object* obj = scene.Find(right + suffix)) obj->SetX(b / 2);
  }
  // The positions above already contain s, so an attached copy takes 1 / s to cancel a parent
  // scaled by s: at s = 0.5 it is set to 2.
  if (attach) copy->SetScale(1 / s);
  for (const char* text : {kTermsText, kPrivacyText}) {
    env_.toolkit.CreateUnderlineText(text + suffix);
  }
}

void v_interface::CloseTermsPanel(const std::string& room) {
  env_.platform.scene.Delete(kBar + ("_" + room));
}

void v_interface::CreatePageIcon(const std::string& page, const std::string& attach,
                                 const std::optional<std::string>& title) {
  platform::Scene& scene = env_.platform.scene;
  const std::string suffix = title ? "_" + *title : std::string();
  if (platform::Object* holder = scene.Find("obj_v_messagebox_header_center" + suffix)) {
    const std::string keep = "spr_v_messagebox_header_center_back" + suffix;
    // A copy of the list is walked, since deleting a child would change the holder's own list
    // during the loop.
    const std::vector<platform::Object*> children = holder->Children();
    for (platform::Object* child : children) {
      if (child->Name() != keep) scene.Delete(child);
    }
  }
  // Any icon of the same name goes first, so the clone below is the only one. This happens before
  // the holder is checked, so the old icon is gone even when the call then gives up.
  scene.Delete(IconName(page, suffix));
  platform::Object* parent = scene.Find(attach);
  platform::Object* templ = scene.Find(kIcon);
  if (!parent || !templ) {
    Trace("[WARNING] CreatePageIcon: no holder", attach);
    return;
  }
  scene.Clone(*templ, "_" + page + suffix, parent, true);
  if (auto* sprite = scene.Get<platform::Sprite>("spr_int_header_pageicon_" + page + suffix)) {
    sprite->SetImage("assets/vazevev/resources/page_icons/icon_" + page);
  }
}

void v_interface::ShowPopupPoint(const platform::Value& positions, const std::string& text,
                                 std::optional<double> width, bool bHidePoint) {
  platform::Scene& scene = env_.platform.scene;
  platform::Object* root = scene.Find(kPopup);
  auto* label = scene.Get<platform::Text>(kPopupText);
  auto* back = scene.Get<platform::Grid>(kPopupBack);
  platform::Object* input = scene.Find(kPopupInput);
  if (!root || !label || !back || !input) return;
  const double s = scale_;
  const auto size = env_.toolkit.GetAppSize();
  const double ax = platform::ReadNumber(positions, "x").value_or(size.w / 2);
  const double ay = platform::ReadNumber(positions, "y").value_or(size.h / 2);

  // What the previous popup left running.
  scene.StopAnimation(*root, AnimProperty::kAlpha);
  root->SetAlpha(1);
  // Without this, the hide timer of an earlier notice would close the popup now being opened.
  scene.StopTimer(kHideTimer);

  root->SetInput(true);
  label->SetText(env_.platform.strings.Get(text));
  label->SetWidthLimit(width.value_or(kPopupWidth));
  label->SetWrap(true);
  scene.Attach(*root, scene.InterfaceLayer());
  root->SetPosition(ax, ay);
  root->SetVisible(true);
  root->SetScale(0);
  // Given in the popup's own coordinates so that at full scale it covers the screen: with ax = 300
  // and s = 0.5 the left edge is -600, which is 300 on screen and reaches x = 0.
  input->SetInputRect({-ax / s, -ay / s, size.w / s, size.h / s});
  // Taps do nothing until the popup has grown; the handler that closes it is set when the
  // animation ends.
  ButtonInit(kPopupInput, [] {});
  scene.Animate(*root, AnimProperty::kScale, {{0, 0, {0, 0}}, {kGrowTime, 0, {s, s}}}, false,
                [this] {
                  LogClickButton(env_, {.button_source = "info", .popup_name = "settings"});
                  ButtonInit(kPopupInput, [this] { HidePopupPoint(); });
                });
  env_.platform.sound.PlayEffect(kPopupSound);

  const platform::Size drawn = label->DrawSize();
  const double W = drawn.w + 170;
  const double H = drawn.h + 170;
  // The back is a 4 by 4 grid of vertices whose outer bands stay 42 wide while the middle
  // stretches with the text. Vertices are numbered by row, so row 1, column 2 is vertex 6.
  const double xs[] = {-W / 2, -W / 2 + 42, W / 2 - 42, W / 2};
  const double ys[] = {-H / 2, -H / 2 + 42, H / 2 - 42, H / 2};
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) back->SetVertex(row * 4 + col, xs[col], ys[row]);
  }
  const double dx = ax < size.w / 2 ? -1 : 1;
  const double dy = ay > size.h / 2 ? -1 : 1;
  // Keeps the body's near edge 29 from the anchor: with H = 200 and dy = 1 the centre is at 129
  // and the edge at 29. An anchor in the lower half has the body above it.
  const double bodyY = (H / 2 + 29) * dy;
  double bodyX = (size.w / 2 - ax) / s;
  if (dx < 0 && (size.w / 2 - ax) + W / 2 < ax) bodyX = W / 2 - 100;
  label->SetPosition(bodyX, bodyY);
  back->SetPosition(bodyX, bodyY);
  platform::Object* point = scene.Find(kPopupPoint);
  platform::Object* close = scene.Find(kPopupClose);
  if (close) close->SetPosition(bodyX + W / 2 - 70, bodyY - H / 2 + 70);
  if (point) {
    // Between the anchor and the body's edge, its tip at the anchor.
    point->SetY(12 * dy);
    point->SetScaleY(-dy);
  }

  if (!bHidePoint) {
    if (point) point->SetVisible(true);
    if (close) close->SetVisible(true);
    input->SetInput(true);
    return;
  }
  if (point) point->SetVisible(false);
  if (close) close->SetVisible(false);
  input->SetInput(false);
  // A notice closes itself: it stays opaque until kNoticeHold, then fades to 0 at kNoticeLife, the
  // moment the timer below starts HidePopupPoint. Its full-screen input is off in the meantime.
  scene.Animate(*root, AnimProperty::kAlpha,
                {{0, 0, {1}}, {kNoticeHold, 0, {1}}, {kNoticeLife, 0, {0}}});
  env_.toolkit.StartTimer(kHideTimer, kNoticeLife, [this] { HidePopupPoint(); });
}

// Shrinks the popup to nothing and only then turns its input off. The object remains in the scene
// at scale 0, ready for the next ShowPopupPoint.
void v_interface::HidePopupPoint() {
  platform::Scene& scene = env_.platform.scene;
  platform::Object* root = scene.Find(kPopup);
  if (!root) return;
  scene.Animate(*root, AnimProperty::kScale, {{0, 0, {scale_, scale_}}, {kGrowTime, 0, {0, 0}}},
                false, [this] {
                  platform::Scene& sc = env_.platform.scene;
                  ButtonInit(kPopupInput, [] {});
                  if (platform::Object* r = sc.Find(kPopup)) r->SetInput(false);
                });
}

}  // namespace hub
