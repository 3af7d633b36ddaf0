/*
 * Runs the settings page: long and small buttons, the player-id block and one sound slider. The
 * constructor binds the objects and Init creates the buttons and handlers once, while PreOpen
 * repeats what can differ between openings: row heights, knob place, id text and terms panel.
 * Button taps meet in ButtonPress, which logs, acts and then gives feedback by the button's name.
 * The slider is a chain of its own, from StartDrag_SliderSound through Drag_SliderSound to
 * DropSliderSound, sharing lastPointerX_ and the playing flags in options_. Rows are laid out in
 * design units under a scaled root, but the knob is kept in screen pixels.
 */
#include "hub/views/screens/v_settings.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_settings.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/views/screens/catalogue_views.h"
#include "hub/views/v_vazevev.h"
#include "hub/views/widgets/v_footer.h"
#include "hub/views/widgets/v_header.h"
#include "platform/facts.h"
#include "platform/input.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "platform/sound.h"
#include "platform/strings.h"

namespace hub {

// The three accessors follow the order of Init's parameters.
static const ModuleRegistration registration{ScreenModule<v_settings>(
    40, &v_settings::Init, &m_vazevev::Settings, &m_vazevev::Interface, &m_vazevev::Net)};

namespace {

using platform::Object;

// `name` does more than identify the button: it is the suffix of the scene objects, the end of the
// "str_settings_" text key and the word ButtonPress branches on. Renaming one means changing all
// of these.
struct ButtonSpec {
  const char* name;
  const char* icon;
  const char* source;    // ClickButton's button_source
  const char* infoType;  // ClickButton's info_type
};

// The order here is the order on the page, the first entry at the root's y and the others below it
// at kLongPitch steps.
constexpr ButtonSpec kLongButtons[] = {
    {"account", "account_but_icon", "account", "empty"},
    {"support", "support_icon", "support", "empty"},
    {"cleardata", "delete_icon", "clear", "empty"},
};
constexpr ButtonSpec kSmallButtons[] = {
    {"oursite", "our_www_icon", "site", "empty"},
    {"moregames", "logo_but_icon", "moregames", "empty"},
    {"rateus", "rate_us_icon", "rate", "empty"},
    {"likeus", "like_on_fb_icon", "like_fb", "empty"},
};
// Parallel to kSmallButtons by index, so another small button needs another x here. The centres
// are 358 apart, which leaves 20 between touch areas 338 wide.
constexpr double kSmallX[] = {-547, -189, 169, 527};
constexpr double kSmallWidth = 338;
constexpr double kSmallHeight = 260;

// Gives null for "copy" and "moreinfo", which are handled by ButtonPress but stand in neither
// table.
const ButtonSpec* FindButton(const std::string& name) {
  for (const ButtonSpec& b : kLongButtons) {
    if (name == b.name) return &b;
  }
  for (const ButtonSpec& b : kSmallButtons) {
    if (name == b.name) return &b;
  }
  return nullptr;
}

bool IsSmall(const std::string& name) {
  return std::any_of(std::begin(kSmallButtons), std::end(kSmallButtons),
                     [&](const ButtonSpec& b) { return name == b.name; });
}

}  // namespace

// Binds the layout's objects by kind, so that later code can look them up by name. The two button
// groups bound here are the templates LayoutButtons clones.
v_settings::v_settings(HubEnv& env) : screen_base(env, kName, kTag) {
  for (const char* name :
       {"obj_v_settings_root", "obj_v_settings_center", "obj_v_settings_sound",
        "obj_v_settings_sound_line", "obj_v_settings_buttons_root",
        "obj_v_settings_smallbuttons_root", "obj_v_settings_info_root", "obj_v_settings_uid",
        "obj_v_settings_buttons", "obj_v_settings_smallbuttons", kDragCarrier, kMoreInfo}) {
    Bind(name, platform::Kind::kPlain);
  }
  for (const char* name : {"spr_v_settings_back", "spr_v_settings_sound_logo", kKnob}) {
    Bind<platform::Sprite>(name);
  }
  for (const char* name : {"txt_v_settings_title", "txt_v_settings_sound_title",
                           "txt_v_settings_info_title", kUid, kCopy}) {
    Bind<platform::Text>(name);
  }
  for (const char* name : {"grd_v_settings_uid", "grd_v_settings_moreinfo",
                           "grd_v_settings_buttons", "grd_v_settings_smallbuttons"}) {
    Bind<platform::Grid>(name);
  }
}

// ---- Init ------------------------------------------------------------------------------------

void v_settings::Init(m_settings& settings, m_interface& interface, m_net& net) {
  settings_ = &settings;
  interface_ = &interface;
  net_ = &net;
  platform::Scene& scene = env_.platform.scene;
  const platform::Size app = env_.toolkit.GetAppSize();
  w_ = app.w;
  h_ = app.h;
  s_ = env_.toolkit.GetScaleFactor();
  // The track's centre in screen pixels, since the knob moves in those. On a screen 768 wide with
  // s = 0.5 and the line at 30, it is 384 + 15 = 399.
  trackCentre_ = w_ / 2 + kLineX * s_;

  if (Object* center = scene.Find("obj_v_settings_center")) center->SetPosition(w_ / 2, 0);
  if (Object* back = scene.Find("spr_v_settings_back")) {
    env_.toolkit.SetBackgroundScale("spr_v_settings_back");
    back->SetPosition(w_ / 2, h_ / 2);
  }
  if (Object* root = scene.Find("obj_v_settings_root")) root->SetScale(s_);

  // The sound row: the track at x 30, the icon left of it, the knob in screen pixels.
  if (Object* line = scene.Find("obj_v_settings_sound_line")) line->SetPosition(kLineX, kSoundRowY);
  if (Object* logo = scene.Find("spr_v_settings_sound_logo")) {
    logo->SetPosition(-633, kSoundRowY);  // half the icon and half the track left of the line
  }
  if (Object* knob = scene.Find(kKnob)) {
    // The knob takes the scale itself, because its position is not given in the scaled root's
    // units as the rows' positions are.
    knob->SetScale(s_);
    knob->SetInput(true);
    knob->SetInputRect({-kKnobWidth / 2, -kKnobWidth / 2, kKnobWidth, kKnobWidth});
    // The press only starts the drag; the volume changes with the drag steps.
    knob->SetPressHandler(
        scope_.Guard([this](const platform::PointerEvent&) { StartDrag_SliderSound("sound"); }));
  }
  LayoutButtons();
  TextEffects();

  // Measured once on a level, as every screen's objects are.
  if (Object* root = scene.Find(kName)) {
    scene.Attach(*root, scene.HubLevel());
    scene.Detach(*root);
  }
  Trace("Loaded!");
}

void v_settings::LayoutButtons() {
  platform::Scene& scene = env_.platform.scene;
  const platform::Strings& strings = env_.platform.strings;
  Object* longRoot = scene.Find("obj_v_settings_buttons_root");
  int position = 0;
  for (const ButtonSpec& b : kLongButtons) {
    const std::string name = b.name;
    const std::string suffix = "_" + name;
    Object* button = scene.Find("obj_v_settings_buttons" + suffix);
    // An existing clone is looked for first, so a repeated call lays out the same buttons and does
    // not ask for second copies.
    if (!button) button = scene.Clone("obj_v_settings_buttons", suffix, longRoot, true);
    if (!button) continue;
    // The counter moves on only here, after the null check, so a button that could not be made
    // leaves no gap.
    button->SetPosition(0, kLongPitch * position++);
    button->SetActive(true);
    button->SetVisible(true);
    button->SetInput(true);
    // The touch area is 100 wider than the button on each side and 200 high, centred on its
    // origin.
    button->SetInputRect({-(kLongWidth + 200) / 2, -100, kLongWidth + 200, 200});
    // The top at -102 is half of the 204 height that SetGridButton falls back to, which centres
    // such a frame on the button.
    SetGridButton("grd_v_settings_buttons" + suffix, kLongWidth, 100, 0, -102);
    if (auto* logo = scene.Get<platform::Sprite>("spr_v_settings_buttons_logo" + suffix)) {
      logo->SetImage(std::string(kIconFolder) + b.icon);
      logo->SetX(-kLongWidth / 2 + 120);
    }
    if (auto* label = scene.Get<platform::Text>("txt_v_settings_buttons" + suffix)) {
      label->SetText(strings.Get("str_settings_" + name));
    }
    button->SetPressHandler(
        scope_.Guard([this, name](const platform::PointerEvent&) { ButtonPress(name); }));
  }
  // Done after the loop, once the clone exists, to give the clear-data button its own look.
  if (auto* frame = scene.Get<platform::Grid>("grd_v_settings_buttons_cleardata")) {
    frame->SetImage("assets/vazevev/resources/all_buttons/grd_button_settings_red");
    frame->SetTint({1, 1, 1, 1});  // the red frame carries its own colours
  }
  if (auto* decor = scene.Get<platform::Sprite>("spr_v_settings_buttons_line_cleardata")) {
    decor->SetImage("assets/vazevev/resources/all_buttons/sett_red_but_icon_decor");
    decor->SetVisible(true);
  }

  Object* smallRoot = scene.Find("obj_v_settings_smallbuttons_root");
  for (size_t i = 0; i < std::size(kSmallButtons); ++i) {
    const ButtonSpec& b = kSmallButtons[i];
    const std::string name = b.name;
    const std::string suffix = "_" + name;
    Object* button = scene.Find("obj_v_settings_smallbuttons" + suffix);
    if (!button) button = scene.Clone("obj_v_settings_smallbuttons", suffix, smallRoot, true);
    if (!button) continue;
    button->SetPosition(kSmallX[i], 0);
    button->SetActive(true);
    button->SetVisible(true);
    button->SetInput(true);
    button->SetInputRect({-kSmallWidth / 2, -kSmallHeight / 2, kSmallWidth, kSmallHeight});
    if (auto* logo = scene.Get<platform::Sprite>("spr_v_settings_smallbuttons_logo" + suffix)) {
      logo->SetImage(std::string(kIconFolder) + b.icon);
    }
    if (auto* label = scene.Get<platform::Text>("txt_v_settings_smallbuttons" + suffix)) {
      label->SetText(strings.Get("str_settings_" + name));
    }
    button->SetPressHandler(
        scope_.Guard([this, name](const platform::PointerEvent&) { ButtonPress(name); }));
  }

  // The player-id block: the copy link's touch area is its drawn size, left of its right edge.
  if (Object* copy = scene.Find(kCopy)) {
    copy->SetPosition(968, 80);
    copy->SetInput(true);
    const platform::Size size = env_.toolkit.GetObjectDrawSize(kCopy);
    // The drawn size includes the scale while the input rectangle is in the object's own units, so
    // it is divided out: 100 drawn at scale 0.5 is 200 units. The tiny lower bound prevents a
    // division by zero.
    const double w = size.w / std::max(copy->ScaleX(), 1e-9);
    const double h = size.h / std::max(copy->ScaleY(), 1e-9);
    copy->SetInputRect({-w, -h / 2, w, h});
    ButtonInit(kCopy, [this] { ButtonPress("copy"); });
  }
  if (Object* more = scene.Find(kMoreInfo)) {
    more->SetPosition(554, 195);
    more->SetInput(true);
    // Centred on the object: 171 to each side and 95 up and down.
    more->SetInputRect({-342.0 / 2, -190.0 / 2, 342, 190});
    more->SetPressHandler(
        scope_.Guard([this](const platform::PointerEvent&) { ButtonPress("moreinfo"); }));
  }
}

void v_settings::SetGridButton(const std::string& name, double length, double cap, double x,
                               double y) {
  auto* grid = env_.platform.scene.Get<platform::Grid>(name);
  if (!grid) return;
  // x is the middle of the button and y its top edge. A grid that reports no height is given 204.
  const double height = grid->H() > 0 ? grid->H() : 204;
  grid->SetFrame({x - length / 2, y, length, height}, cap, 68);
}

// Called at Init and again at each opening, so whatever is added here must bear being repeated.
void v_settings::TextEffects() {
  platform::Scene& scene = env_.platform.scene;
  const std::vector<std::string> titles = {"txt_v_settings_sound_title",
                                           "txt_v_settings_info_title"};
  env_.toolkit.SetEffectsInTexts(env_.toolkit.FindAllTexts(kName, titles));
  for (const std::string& name : titles) {
    if (auto* text = scene.Get<platform::Text>(name)) text->SetFontColor({0.949, 0.698, 0.2, 1});
  }
  // The two titles get a further call with their own values once their colour is set.
  env_.toolkit.SetEffectsInTexts(titles, 5.9, 0.75);
}

// ---- Opening and closing --------------------------------------------------------------------

void v_settings::PreOpen(const Value& parameters) {
  (void)parameters;
  openScope_.Subscribe(
      m_interface::Event_Interface_SystemBack_Pressed,
      [this](const std::string&, const platform::Payload&) { AndroidBackPressed(); });
  // The header and footer heights are read at each opening, so the rows follow a change made since
  // the last one.
  PlaceVertically();
  Sound_Init();
  if (auto* uid = env_.platform.scene.Get<platform::Text>(kUid)) {
    const Value id = net_->GetUserID();
    // A string id is taken as it is, because dump() would put it in quotes; a number such as 1234
    // becomes "1234" and null an empty text.
    const std::string text = id.is_string() ? id.get<std::string>() : id.is_null() ? "" : id.dump();
    uid->SetText(env_.platform.strings.Get("str_settings_uid", {text}));
  }
  // Paired with CloseTermsPanel in Close; both must name the same owner, "settings".
  interface_->CreateTermsPanel("settings");
  TextEffects();
}

// Does nothing, as PreOpen has already placed and filled the page.
void v_settings::Open(const Value& parameters) {
  (void)parameters;
}

void v_settings::Close(const Value& parameters) {
  interface_->CloseTermsPanel("settings");
  screen_base::Close(parameters);
}

void v_settings::PlaceVertically() {
  platform::Scene& scene = env_.platform.scene;
  double header = interface_->GetHeaderHeight();
  // The header widget's own height takes precedence over the interface model's when the widget is
  // registered.
  if (auto h = env_.platform.registry.GlobalAs<v_header>(v_header::kName)) {
    header = h->GetHeaderHeight();
  }
  double footer = kDefaultFooter;
  if (auto f = env_.platform.registry.GlobalAs<v_footer>(v_footer::kName)) {
    // A footer that reports no height yet leaves the default in place.
    if (f->GetHight() > 0) footer = f->GetHight();
  }
  // The footer height is in design units and is scaled here, whereas the header height is in
  // pixels and is divided by s_ below.
  const double footerTop = h_ - footer * s_;
  Places& p = places_;
  p.title = header / s_ + 70;
  p.small = footerTop / s_ - 400;
  p.info = p.small - 450;
  // The gap between title + 300 and the info block, less 1230, is split in half to centre the
  // middle rows. With h_ = 1600, s_ = 0.5, a header of 100 and a footer of 200: title 270, small
  // 2600, info 2150, sound 570 + 350 / 2 = 745, buttons 1195. On a short screen the remainder
  // turns negative and the sound row moves up.
  p.sound = p.title + 300 + (p.info - (p.title + 300) - 1230) / 2;
  p.buttons = p.sound + 450;
  const std::pair<const char*, double> rows[] = {{"txt_v_settings_title", p.title},
                                                 {"obj_v_settings_sound", p.sound},
                                                 {"obj_v_settings_buttons_root", p.buttons},
                                                 {"obj_v_settings_info_root", p.info},
                                                 {"obj_v_settings_smallbuttons_root", p.small}};
  for (const auto& [name, y] : rows) {
    if (Object* o = scene.Find(name)) o->SetY(y);
  }
  // The knob is not moved by the sound row, so its y is worked out separately and turned into
  // pixels.
  if (Object* knob = scene.Find(kKnob)) knob->SetY((p.sound + kSoundRowY) * s_);
}

void v_settings::AndroidBackPressed() {
  settings_->OpenGamesList();
}

// ---- Buttons --------------------------------------------------------------------------------

void v_settings::ButtonPress(const std::string& name) {
  platform::PhoneBridge& bridge = env_.platform.bridge;
  // Logged apart because it has no entry in the button tables. "copy" matches neither branch and
  // is not logged.
  if (name == "moreinfo") {
    LogClickButton(env_,
                   {.button_source = "info", .info_type = "acc_info", .popup_name = "settings"});
  } else if (const ButtonSpec* b = FindButton(name)) {
    LogClickButton(
        env_, {.button_source = b->source, .info_type = b->infoType, .popup_name = "settings"});
  }
  if (name == "cleardata") {
    // The data is cleaned only from the callback handed to the dialog, not by the tap itself.
    interface_->ShowDialogClearData([this] { settings_->CleanData(); });
  } else if (name == "support") {
    if (env_.platform.facts.platform == "pc") {
      settings_->OpenUrl("email");
      return;  // no tap feedback on the desktop
    }
    interface_->OpenSupportMailWindow("settings");
  } else if (name == "account") {
    settings_->OpenMyAccount();
  } else if (name == "likeus" || name == "oursite") {
    settings_->OpenUrl(name);
  } else if (name == "moregames") {
    bridge.OpenMoreGames();
  } else if (name == "rateus") {
    bridge.OpenRatePage();
  } else if (name == "moreinfo") {
    const std::string text = env_.platform.strings.Get("str_v_settings_moreinfo_popup",
                                                       {env_.platform.facts.buildVersion, "v1.0"});
    // The popup needs screen pixels, so the button's place (554, 195) from LayoutButtons is
    // repeated here and raised by 80; moving the button means changing both. With s_ = 0.5, a
    // width of 768 and the info block at 2150, it stands at (661, 1132.5).
    interface_->ShowPopup(Value{{"x", w_ / 2 + 554 * s_}, {"y", (places_.info + 195 - 80) * s_}},
                          text, 1380, false);
  } else if (name == "copy") {
    const Value id = net_->GetUserID();
    bridge.SetClipboard(id.is_string() ? id.get<std::string>() : id.is_null() ? "" : id.dump());
    catalogue_views::ShowFadingPopup(env_, *interface_,
                                     env_.platform.strings.Get("str_common_clipboard"));
  } else {
    // An unknown name ends here without sound or animation.
    return;
  }
  env_.toolkit.PlayTapSound(vazevev::ButtonTap);
  // The copy link has its fading popup as feedback and gets the sound but no tap animation.
  if (name == "copy") return;
  // Rebuilds the object names LayoutButtons made, with the prefix chosen by the table that holds
  // the button.
  const std::string object = name == "moreinfo" ? std::string(kMoreInfo)
                             : IsSmall(name)    ? "obj_v_settings_smallbuttons_" + name
                                                : "obj_v_settings_buttons_" + name;
  env_.toolkit.TapAnimation(vazevev::ScaleAnimation, object);
}

// ---- The sound slider -----------------------------------------------------------------------

std::string v_settings::GetSlideType(const std::string& slider) {
  // Only "sound" has a channel; another slider name yields an empty one and would need its own
  // case here.
  return slider == "sound" ? "sfx" : std::string();
}

void v_settings::Sound_Init() {
  // Clears the playing flags and creates the inner object that ScrollPlaySound and ScrollStopSound
  // index, so it must run before any drag.
  options_ = Value{{"is_slider_startplay", Value::object()}};
  // The effects channel stands for the slider's level, and a channel without a stored volume
  // counts as full.
  const double level = env_.platform.sound.Volume("sfx").value_or(1.0);
  if (Object* knob = env_.platform.scene.Find(kKnob)) {
    // Linear between the ends: with the ends at 100 and 300, a level of 0.25 puts the knob at 150.
    knob->SetX(KnobLeft() + (KnobRight() - KnobLeft()) * level);
  }
}

double v_settings::LevelOfKnob() const {
  const Object* knob = env_.platform.scene.Find(kKnob);
  const double span = KnobRight() - KnobLeft();
  // The inverse of the placing in Sound_Init. A missing knob or an empty track reads as 0, which
  // also avoids dividing by zero.
  if (!knob || span <= 0) return 0;
  return std::clamp((knob->X() - KnobLeft()) / span, 0.0, 1.0);
}

void v_settings::StartDrag_SliderSound(const std::string& slider) {
  platform::Scene& scene = env_.platform.scene;
  Object* carrier = scene.Find(kDragCarrier);
  // The input system drags this carrier, not the knob, which leaves Drag_SliderSound free to hold
  // the knob within the track.
  if (!carrier) return;
  // The steps work with differences, so the starting point has to be known first; a stale value
  // would make the knob jump on the first step.
  lastPointerX_ = scene.GetInput().PointerX();
  carrier->SetDragStartHandler(
      scope_.Guard([this, slider](const platform::PointerEvent&) { ScrollPlaySound(slider); }));
  carrier->SetDragStepHandler(scope_.Guard(
      [this, slider](const platform::PointerEvent& e) { Drag_SliderSound(slider, e.position.x); }));
  carrier->SetDropHandler(
      scope_.Guard([this, slider](const platform::PointerEvent&) { DropSliderSound(slider); }));
  // Started last, when the three handlers are in place, so that no event of the drag is missed.
  scene.GetInput().StartDrag(*carrier);
}

void v_settings::Drag_SliderSound(const std::string& slider, double pointerX) {
  Object* knob = env_.platform.scene.Find(kKnob);
  if (!knob) return;
  // The knob follows the pointer's movement, not its place: past an end it stays there, and
  // moving back moves it back at once.
  const double x = std::clamp(knob->X() + pointerX - lastPointerX_, KnobLeft(), KnobRight());
  // The pointer's true place is stored, not the clamped one. With the right end at 300 and the
  // knob at 290, moving by 50 stops at 300, and moving back by 20 then gives 280.
  lastPointerX_ = pointerX;
  knob->SetX(x);
  // While dragging, only the slider's own channel follows, which is enough to hear the new level.
  env_.platform.sound.SetVolume(GetSlideType(slider), LevelOfKnob());
  ScrollPlaySound(slider);
}

void v_settings::DropSliderSound(const std::string& slider) {
  const double level = LevelOfKnob();
  // On release the one slider sets four channels to the same level; the name passed in matters
  // only for stopping the preview sound.
  for (const char* channel : {"sfx", "voice", "soundtrack", "env"}) {
    env_.platform.sound.SetVolume(channel, level);
  }
  ScrollStopSound(slider);
}

void v_settings::ScrollPlaySound(const std::string& slider) {
  Value& playing = options_["is_slider_startplay"];
  // Called at the drag's start and again at each step, so the flag keeps the preview from being
  // started over each time. A slider without an entry counts as not playing.
  if (playing.value(slider, false)) return;
  playing[slider] = true;
  env_.platform.sound.PlayEffect(kPreviewPrefix + slider, true);
}

void v_settings::ScrollStopSound(const std::string& slider) {
  // Without this reset the next drag would stay silent until the page is opened again. The sound
  // is stopped by the same prefix and name it was started with.
  options_["is_slider_startplay"][slider] = false;
  env_.platform.sound.Stop(kPreviewPrefix + slider);
}

}  // namespace hub
