/*
 * Runs the sign-in or the sign-up form over a game, with a Config choosing between them. Init
 * reads the screen basis, loads and places the objects and binds the buttons; Show then clears the
 * fields and attaches the form. An edit runs from StartEdit through OnKey to EndEdit, sharing
 * editing_, lastEditing_ and the edit_ subscriptions. Send and Social both lead to AwaitOutcome,
 * and OnOutcome ends that wait by closing the form or showing an error under the first field.
 */
#include "hub/views/ingame/ingame_form.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "hub/models/m_account.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/vazevev/vazevev.h"
#include "hub/views/dialogs/form_rules.h"
#include "platform/facts.h"
#include "platform/game_host.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/strings.h"

namespace hub {

namespace {

constexpr const char* kTimer = "tmr_ingame_form_outcome";
constexpr const char* kProviders[] = {"apple", "google", "fb"};

// An underline 15 design units above the bottom of a text of height `h`, but never into the
// letters of a small text.
double UnderlineY(double h, double s) {
  // Measured down from the text's centre. The two terms meet at h = 100 * s: with s = 1, a height
  // of 120 gives max(45, 42) = 45, and a height of 60 gives max(15, 21) = 21.
  return std::max(h / 2 - 15 * s, 0.35 * h);
}

m_vazevev* RootOf(HubEnv& env) {
  return env.toolkit.GetModelRoot();
}
// Null when there is no model root, so callers test the result before they use it.
m_interface* InterfaceOf(HubEnv& env) {
  m_vazevev* root = RootOf(env);
  return root ? root->Interface() : nullptr;
}
m_account* AccountOf(HubEnv& env) {
  m_vazevev* root = RootOf(env);
  return root ? root->Account() : nullptr;
}

}  // namespace

// edit_ and outcome_ are separate subscription groups: EndEdit drops the key events without
// touching a wait for the server, and EndWait does the reverse.
ingame_form::ingame_form(HubEnv& env, Config config)
    : ingame_dialog_base(env, config.tag),
      config_(config),
      edit_(env.platform.bus),
      outcome_(env.platform.bus) {}

// Builds the scene name from kind, config name and rest: with the name "abc", Obj("spr", "_back")
// is "spr_abc_back". The layout's object names must follow this pattern, or the lookups find
// nothing.
std::string ingame_form::Obj(const std::string& kind, const std::string& rest) const {
  std::string name = kind;
  name += '_';
  name += config_.name;
  name += rest;
  return name;
}

std::string ingame_form::N(const std::string& rest) const {
  return Obj("obj", rest);
}

// The order is the order from top to bottom on screen, and each entry is also a part of object
// names, so renaming one means renaming its objects in the layout.
std::vector<std::string> ingame_form::Fields() const {
  if (config_.signUp) return {"player", "password", "repeat"};
  return {"player", "password"};
}

std::string ingame_form::EditOf(const std::string& field) const {
  return Obj("ted", "_form_" + field);
}

// A secret field has two edits: EditOf holds the real text and this one shows stars. For a plain
// field both names give the same object.
std::string ingame_form::ShownOf(const std::string& field) const {
  return IsSecret(field) ? Obj("ted", "_form_" + field + "_show") : EditOf(field);
}

// ---- Init and layout -------------------------------------------------------------------------

void ingame_form::Init() {
  // basis_ comes first because LayOut and LayOutLinks take the scale s and the screen size from
  // it. A failed load is only traced; the steps after it skip objects they cannot find.
  basis_ = ingame::ReadBasis(env_);
  if (!LoadModuleLayout(env_, config_.name, Obj("obj", ""))) {
    Trace("[ERROR] no layout for", config_.name);
  }
  LayOut();
  BindButtons();
  Trace("Loaded");
}

void ingame_form::LayOut() {
  platform::Scene& scene = env_.platform.scene;
  vazevev& tk = env_.toolkit;
  const double s = basis_.s, sw = basis_.W, sh = basis_.H;

  if (auto* back = scene.Find(Obj("spr", "_back"))) {
    back->SetScale(basis_.backX + 0.01, basis_.backY + 0.01);
    back->SetPosition(sw / 2, sh / 2);
  }
  for (const std::string& name : {Obj("layout", ""), Obj("layout", "_center")}) {
    if (auto* layout = scene.Find(name)) layout->SetSize(sw, sh);
  }
  double titleH = 0;
  if (auto* title = scene.Get<platform::Text>(Obj("txt", "_title"))) {
    title->SetFontSize(96 * s);
    title->SetWidthLimit(sw);
    // Measured after the font size is set, since the height depends on it. titleH is kept because
    // it also limits how high the form may rise further down.
    titleH = tk.GetObjectDrawSize(title->Name()).h;
    title->SetPosition(sw / 2, 35 * s + titleH / 2);
  }
  if (auto* overlay = scene.Find(N("_overlay"))) {
    overlay->SetInputRect({0, 0, sw, sh});
    // The overlay spans the whole screen and a press on it ends an edit, so its input starts off
    // and StartEdit turns it on.
    overlay->SetInput(false);
  }
  if (auto* close = scene.Find(N("_close"))) {
    close->SetPosition(sw - 70 * s, 70 * s);
    // The rectangle is x, y, width and height relative to the object's own position, so -55 * s
    // with 110 * s centres a square on it. The press areas below are built the same way from half
    // the measured size.
    close->SetInputRect({-55 * s, -55 * s, 110 * s, 110 * s});
  }
  tk.SetScaleOfObjectList(
      {Obj("spr", "_close_icon"), Obj("spr_layout", "_tavolin"), Obj("spr", "_character")}, s);
  if (auto* logo = scene.Find(Obj("spr_layout", "_tavolin"))) {
    const auto d = tk.GetObjectDrawSize(logo->Name());
    logo->SetPosition(40 * s + d.w / 2, 35 * s + d.h / 2);
  }
  if (auto* character = scene.Find(Obj("spr", "_character"))) {
    const auto d = tk.GetObjectDrawSize(character->Name());
    character->SetPosition(40 * s + d.w / 2, sh - 200 * s - d.h / 2);
  }
  if (auto* bubble = scene.Find(Obj("spr", "_character_popup"))) bubble->SetPosition(410, -440);
  if (auto* say = scene.Get<platform::Text>(Obj("txt", "_character_popup"))) {
    say->SetPosition(540, -380);
    say->SetFontSize(40);
    say->SetMaxFontSize(40 + 5 / s);
    say->SetWidthLimit(720);
  }

  // The fields, one under the other.
  const double offset = config_.offset * s;
  // The error line is measured with its font set and a line in it (it is empty until then).
  const std::string firstError = Obj("txt", "_form_player_error");
  // One height serves for the error lines and the titles of the fields, because LayOutField gives
  // both the same 37 * s font. It stays 0 when the object is missing.
  double errH = 0;
  if (auto* t = scene.Get<platform::Text>(firstError)) {
    t->SetFontSize(37 * s);
    t->SetText("Ag");
    errH = tk.GetObjectDrawSize(firstError).h;
    t->SetText("");
  }
  tk.SetScaleOfObjectList({Obj("spr", "_form_player_field")}, s);
  const auto frame = tk.GetObjectDrawSize(Obj("spr", "_form_player_field"));
  double y = config_.signUp ? 30 * s : 0;
  double lastY = y;
  for (const std::string& field : Fields()) {
    LayOutField(field, y);
    // lastY ends as the centre of the last field, while y runs one step further. With s = 1,
    // frame.h = 100, errH = 40 and offset = 20 the step is 260, so two fields starting at 0 stand
    // at 0 and 260 and lastY is 260.
    lastY = y;
    // The next field's title stands above its frame: its height and gap are kept free too.
    y += frame.h + errH + 30 * s + offset + errH + 30 * s;
  }

  // Forgot link (sign-in), send button, social row.
  double below = lastY + frame.h + errH + 30 * s;
  if (!config_.signUp) {
    if (auto* forgot = scene.Get<platform::Text>(Obj("txt", "_form_forgot"))) {
      forgot->SetFontSize(40 * s);
      const auto d = tk.GetObjectDrawSize(forgot->Name());
      if (auto* area = scene.Find(N("_form_forgot"))) {
        area->SetPosition(offset + d.w / 2, below);
        area->SetInputRect({-d.w / 2, -d.h / 2, d.w, d.h});
      }
      if (auto* line = scene.Find(Obj("spr", "_form_forgot_line"))) {
        line->SetScale(d.w / 64, 0.04 * s);
        line->SetPosition(0, UnderlineY(d.h, s));
      }
    }
  } else {
    // Sign-up has no forgot link, so the send button is measured from the last field's centre, and
    // sendY adds the error line's height and gap itself.
    below = lastY;
  }
  tk.SetScaleOfObjectList({Obj("spr", "_form_send_button")}, s);
  const auto button = tk.GetObjectDrawSize(Obj("spr", "_form_send_button"));
  if (auto* t = scene.Get<platform::Text>(Obj("txt", "_form_send"))) t->SetFontSize(56 * s);
  const double sendX = config_.signUp ? frame.w - button.w / 2 - config_.offset * s
                                      : frame.w - button.w / 2 - offset / 2;
  // The two forms differ here by one frame height. With s = 1, frame.h = 100, button.h = 80 and
  // errH = 40, the button's centre is 40 + 78 + 40 + 30 = 188 below lastY for sign-up and 288 for
  // sign-in.
  const double sendY = config_.signUp ? below + button.h / 2 + 78 * s + errH + 30 * s
                                      : below + button.h / 2 + 78 * s;
  if (auto* send = scene.Find(N("_form_send"))) {
    send->SetPosition(sendX, sendY);
    send->SetInputRect({-button.w / 2, -button.h / 2, button.w, button.h});
  }
  const std::string caption = Obj("txt", "_form_social");
  if (auto* t = scene.Get<platform::Text>(caption)) t->SetFontSize(40 * s);
  const double capH = tk.GetObjectDrawSize(caption).h;
  const double capX =
      config_.signUp ? frame.w - button.w / 2 - config_.offset * s : frame.w - button.w / 2;
  const double capY = sendY + button.h / 2 + capH / 2 + 54 * s;
  if (auto* t = scene.Find(caption)) t->SetPosition(capX, capY);

  // Providers: "apple" only where the OS offers it (not on iOS before 13).
  const std::optional<int> os = tk.GetCurrentVersionOS();
  std::vector<std::string> offered;
  for (const char* provider : kProviders) {
    const std::string p = provider;
    // An unknown OS version keeps "apple" on, because the version is compared only when there is
    // one: 12 turns it off, 13 and no value leave it on.
    const bool on = !(p == "apple" && os && *os < 13);
    if (auto* b = scene.Find(N("_form_social_" + p))) {
      b->SetVisible(on);
      b->SetInput(on);
    }
    tk.SetScaleOfObjectList(
        {Obj("spr", "_form_social_" + p), Obj("spr", "_form_social_" + p + "_icon")}, s);
    if (auto* t = scene.Get<platform::Text>(Obj("txt", "_form_social_" + p))) {
      t->SetFontSize(34 * s);
    }
    // Icon and caption side by side, centred in the button.
    const std::string icon = Obj("spr", "_form_social_" + p + "_icon");
    const std::string text = Obj("txt", "_form_social_" + p);
    const double iw = tk.GetObjectDrawSize(icon).w, tw = tk.GetObjectDrawSize(text).w;
    // The pair touches and is centred as one block: with iw = 30 and tw = 70 the icon's centre is
    // -35 and the text's is 15, so they cover -50 to -20 and -20 to 50.
    if (auto* i = scene.Find(icon)) i->SetPosition(-(iw + tw) / 2 + iw / 2, 0);
    if (auto* t = scene.Find(text)) t->SetPosition((iw + tw) / 2 - tw / 2, 0);
    // Only offered providers get a place in the row, so a withheld one leaves no gap.
    if (on) offered.push_back(p);
  }
  // The Google button gives the size for the whole row; it is never withheld, so its measure
  // applies whichever providers are offered.
  const auto pill = tk.GetObjectDrawSize(Obj("spr", "_form_social_google"));
  const double rowTop = capY + capH / 2 + 32 * s;
  const auto count = static_cast<double>(offered.size());
  // Gaps stand only between buttons: with pill.w = 200 and s = 1, three buttons take 660 and two
  // take 430.
  const double rowW = count * pill.w + (count - 1) * 30 * s;
  // The row stays within the form's right edge where three buttons would pass it.
  const double rowCentre =
      std::min(capX - (config_.signUp ? 0 : offset), offset + frame.w - rowW / 2);
  // Only x changes, so the caption stays centred over the buttons when the right edge pushes the
  // row to the left.
  if (auto* t = scene.Find(caption)) t->SetX(rowCentre);
  double x = rowCentre - rowW / 2 + pill.w / 2;
  for (const std::string& p : offered) {
    if (auto* b = scene.Find(N("_form_social_" + p))) {
      b->SetPosition(x, rowTop + pill.h / 2);
      b->SetInputRect({-pill.w / 2, -pill.h / 2, pill.w, pill.h});
    }
    x += pill.w + 30 * s;
  }

  // The form centred on the screen's middle, never rising into the title. Its top is the first
  // field's title; where the form is taller than the room between the title and the link row,
  // it is drawn smaller to fit.
  const double allH = rowTop + 1.5 * pill.h;
  const double fieldTitleH = tk.GetObjectDrawSize(Obj("txt", "_form_player_title")).h;
  // Top and bottom are in the form's own unscaled coordinates. For sign-in with s = 1, frame.h =
  // 100 and a title 40 high, top is -50 - 30 - 40 = -120, the upper edge of the first title as
  // LayOutField places it.
  const double top = (config_.signUp ? 30 * s : 0) - frame.h / 2 - 30 * s - fieldTitleH;
  const double bottom = rowTop + pill.h;
  const double linkH = tk.GetObjectDrawSize(Obj("txt", "_terms")).h;
  const double roomTop = 35 * s + titleH + 20 * s;
  const double roomBottom = sh - linkH - 75 * s - linkH / 2 - 20 * s;
  // The test on bottom > top keeps the division away from zero and negative heights. With top =
  // -200, bottom = 1000 and a room from 150 to 900, k is 750 / 1200 = 0.625; a form that fits
  // keeps 1 and is never enlarged.
  const double k = bottom > top ? std::min(1.0, (roomBottom - roomTop) / (bottom - top)) : 1.0;
  if (auto* form = scene.Find(N("_form"))) {
    const double fy = std::max(-allH / 2 + offset, -sh / 2 + 35 * s + titleH / 2 + 2 * offset);
    // The wanted height is held between two limits, the title above and the link row below. In a
    // form shrunk to fit they meet: with the numbers above, 150 + 125 and 900 - 625 are both 275.
    const double y = std::min(std::max(sh / 2 + fy, roomTop - top * k), roomBottom - bottom * k);
    form->SetScale(k);
    // Across, the form keeps to the right of the character and its speech bubble.
    form->SetPosition(sw - (frame.w + offset) * k - 200 * s, y);
  }
  LayOutLinks();
}

// `y` is the centre of the field's frame in form coordinates. Icon, texts, title and error line
// are placed relative to that centre, so moving the box moves them together.
void ingame_form::LayOutField(const std::string& field, double y) {
  platform::Scene& scene = env_.platform.scene;
  vazevev& tk = env_.toolkit;
  const double s = basis_.s;
  const double offset = config_.offset * s;
  const std::string base = "_form_" + field;
  tk.SetScaleOfObjectList({Obj("spr", base + "_field"), Obj("spr", base + "_icon")}, s);
  const auto frame = tk.GetObjectDrawSize(Obj("spr", base + "_field"));
  const auto icon = tk.GetObjectDrawSize(Obj("spr", base + "_icon"));
  // The press area lies over the field's objects, which stay in a box of their own: the area
  // stops taking input while the field is edited, and the edit in the box must hear the keys.
  if (auto* box = scene.Find(N(base + "_box"))) box->SetPosition(offset + frame.w / 2, y);
  if (auto* area = scene.Find(N(base))) {
    area->SetPosition(offset + frame.w / 2, y);
    area->SetInputRect({-frame.w / 2, -frame.h / 2, frame.w, frame.h});
  }
  const double left = -frame.w / 2 + 30 * s;
  if (auto* i = scene.Find(Obj("spr", base + "_icon"))) i->SetPosition(left + icon.w / 2, 0);
  const double textX = left + icon.w + 30 * s;
  for (const std::string& name : {ShownOf(field), Obj("txt", base + "_info")}) {
    if (auto* t = scene.Get<platform::Text>(name)) {
      t->SetFontSize(40 * s);
      t->SetPosition(textX, 10 * s);
      // The text ends as far from the right edge as the icon starts from the left. With frame.w =
      // 600, icon.w = 40 and s = 1, left is -270 and textX is -200, so the limit is 300 + 200 - 30
      // = 470 and the text ends at 270.
      t->SetWidthLimit(frame.w / 2 - textX - 30 * s);
    }
  }
  if (IsSecret(field)) {
    // This edit keeps the real password, which OnKey and Send read, so it must exist even though
    // it is never shown in the form.
    if (auto* hidden = scene.Get<platform::TextEdit>(EditOf(field))) {
      hidden->SetPosition(-99999, -99999);
      hidden->SetVisible(false);
      hidden->SetSecret(true);
    }
    if (auto* info = scene.Get<platform::Text>(Obj("txt", base + "_info"))) {
      info->SetText(env_.platform.strings.Get("str_signin_password_info",
                                              {std::to_string(MIN_LEN), std::to_string(MAX_LEN)}));
    }
  }
  if (auto* title = scene.Get<platform::Text>(Obj("txt", base + "_title"))) {
    title->SetFontSize(37 * s);
    const double h = tk.GetObjectDrawSize(title->Name()).h;
    // Leaves 30 * s between title and frame: with frame.h = 100, h = 40 and s = 1 the centre is
    // -100. LayOut repeats this sum for the top of the form, so the two must change together.
    title->SetPosition(left, -frame.h / 2 - 30 * s - h / 2);
  }
  if (auto* error = scene.Get<platform::Text>(Obj("txt", base + "_error"))) {
    error->SetFontSize(37 * s);
    error->SetWidthLimit(frame.w - 60 * s);
    const double h = tk.GetObjectDrawSize(error->Name()).h;
    error->SetPosition(left, frame.h / 2 + 30 * s + h / 2);
  }
}

void ingame_form::LayOutLinks() {
  platform::Scene& scene = env_.platform.scene;
  vazevev& tk = env_.toolkit;
  const double s = basis_.s, sw = basis_.W, sh = basis_.H;
  // Returns the text's size so that the caller can give the press area the same box. Text and line
  // are set around the area's origin and therefore move with it.
  const auto underline = [&](const std::string& text, const std::string& line) {
    const auto d = tk.GetObjectDrawSize(text);
    if (auto* l = scene.Find(line)) {
      l->SetScale(d.w / 64, 0.04 * s);
      l->SetPosition(0, UnderlineY(d.h, s));
    }
    if (auto* t = scene.Find(text)) t->SetPosition(0, 0);
    return d;
  };
  // The fonts are set before `underline` measures the texts; a link without an object is passed
  // over.
  for (const char* link : {"_terms", "_policy", "_tosignup", "_tosignin"}) {
    if (auto* t = scene.Find(Obj("txt", link))) {
      if (auto* text = scene.As<platform::Text>(t)) text->SetFontSize(55 * s);
    }
  }
  const auto terms = tk.GetObjectDrawSize(Obj("txt", "_terms"));
  const double rowY = sh - terms.h - 75 * s;
  if (auto* row = scene.Find(N("_terms_policy"))) row->SetPosition(40 * s, rowY);
  tk.SetScaleOfObjectList({Obj("spr", "_terms_policy_icon")}, s);
  // x runs along the row as the left edge of the next piece. With s = 1, an icon 40 wide and a
  // terms text 200 wide, the text starts at 75, the splitter stands at 310 and the policy text
  // starts at 345.
  double x = 0;
  const auto icon = tk.GetObjectDrawSize(Obj("spr", "_terms_policy_icon"));
  if (auto* i = scene.Find(Obj("spr", "_terms_policy_icon"))) i->SetPosition(x + icon.w / 2, 0);
  x += icon.w + 35 * s;
  const auto t = underline(Obj("txt", "_terms"), Obj("spr", "_terms_line"));
  if (auto* a = scene.Find(N("_terms"))) {
    a->SetPosition(x + t.w / 2, 0);
    a->SetInputRect({-t.w / 2, -t.h / 2, t.w, t.h});
  }
  x += t.w + 35 * s;
  if (auto* split = scene.Find(Obj("spr", "_terms_policy_splitter"))) {
    split->SetScale(0.04 * s, t.h / 64);
    split->SetPosition(x, 0);
  }
  x += 35 * s;
  const auto p = underline(Obj("txt", "_policy"), Obj("spr", "_policy_line"));
  if (auto* a = scene.Find(N("_policy"))) {
    a->SetPosition(x + p.w / 2, 0);
    a->SetInputRect({-p.w / 2, -p.h / 2, p.w, p.h});
  }
  const std::string link = std::string("_") + config_.otherLink;
  const auto o = underline(Obj("txt", link), Obj("spr", link + "_line"));
  if (auto* a = scene.Find(N(link))) {
    // Aligned to the right: whatever the text's width, its right edge stays 40 * s from the
    // screen's edge, mirroring the left margin of the terms row.
    a->SetPosition(sw - o.w / 2 - 40 * s, rowY);
    a->SetInputRect({-o.w / 2, -o.h / 2, o.w, o.h});
  }
}

void ingame_form::BindButtons() {
  const auto bind = [this](const std::string& object, std::function<void()> action) {
    ingame::SetPressAction(env_, scope_, object, config_.tag, std::move(action));
  };
  bind(N("_close"), [this] {
    LogClickButton(env_, {.button_source = "close", .popup_name = config_.popupName});
    Close();
  });
  bind(N("_terms"), [this] { OpenTerms("terms"); });
  bind(N("_policy"), [this] { OpenTerms("policy"); });
  bind(N(std::string("_") + config_.otherLink), [this] {
    env_.platform.host.ShowDialog(config_.otherForm);
    Close();
  });
  for (const std::string& field : Fields()) {
    // `field` is copied into the action, because the loop's reference refers to the temporary list
    // that Fields returned.
    bind(N("_form_" + field), [this, field] { StartEdit(field); });
    // The platform's own text input (no on-screen keyboard) reports changes, not keys.
    if (auto* edit = env_.platform.scene.Get<platform::TextEdit>(EditOf(field))) {
      const std::string name = edit->Name();
      edit->SetChangeHandler(scope_.Guard([this, name] {
        // A change outside an edit is ignored, since OnKey assigns the text to lastEditing_, which
        // may name another field by then.
        if (!editing_) return;
        if (auto* e = env_.platform.scene.Get<platform::TextEdit>(name)) OnKey(e->GetText());
      }));
    }
  }
  if (!config_.signUp) bind(N("_form_forgot"), [] {});
  bind(N("_form_send"), [this] { Send(); });
  bind(N("_overlay"), [this] { EndEdit(); });
  for (const char* provider : kProviders) {
    const std::string p = provider;
    bind(N("_form_social_" + p), [this, p] { Social(p); });
  }
}

// ---- Show and close --------------------------------------------------------------------------

void ingame_form::Show(const platform::Value&) {
  platform::Scene& scene = env_.platform.scene;
  // An edit left open is ended before the fields are cleared, so its key subscription, overlay and
  // keyboard do not carry over into the new showing.
  if (editing_) EndEdit();
  for (const std::string& field : Fields()) {
    // For a plain field both names are the same edit, which is then cleared twice with the same
    // result. The edits stay hidden until StartEdit, and the info text stands in their place.
    for (const std::string& name : {EditOf(field), ShownOf(field)}) {
      if (auto* edit = scene.Get<platform::TextEdit>(name)) {
        edit->SetText("");
        edit->SetInput(false);
        edit->SetVisible(false);
      }
    }
    if (auto* info = scene.Find(Obj("txt", "_form_" + field + "_info"))) info->SetVisible(true);
    SetError(field, std::nullopt);
  }
  ingame::LoadWidgetIfMissing(env_, "v_keyboard");
  ingame::LoadWidgetIfMissing(env_, "v_waiting");
  // The popup event carries "empty" at each Show, then true or false from OnOutcome. A wait that
  // ends without an answer logs nothing more.
  LogPopup("empty");
  if (platform::Object* root = scene.Find(Obj("obj", ""))) ingame::AttachOverGame(env_, *root);
}

// Ends the edit first so that the keyboard and the key subscription do not outlast the form on
// screen.
void ingame_form::Close() {
  if (editing_) EndEdit();
  if (platform::Object* root = env_.platform.scene.Find(Obj("obj", ""))) {
    ingame::DetachFromGame(env_, *root);
  }
}

void ingame_form::OpenTerms(const char* page) {
  env_.platform.host.ShowDialog("v_ingameterms", page);
}

// `success` is a Value because it is either the text "empty" or a bool. Without an account the
// game id is logged as 0, giving "game_id:0".
void ingame_form::LogPopup(const platform::Value& success) {
  m_account* account = AccountOf(env_);
  const int64_t game = account ? account->GetCurrentPlayedGame() : 0;
  platform::Value fields = platform::Value::object();
  fields[config_.sourceField] = "game_id:" + std::to_string(game);
  fields[config_.successField] = success;
  env_.platform.bridge.LogAnalytics(config_.popupEvent, fields, true);
}

// ---- Editing ---------------------------------------------------------------------------------

void ingame_form::StartEdit(const std::string& field) {
  platform::Scene& scene = env_.platform.scene;
  m_interface* interface = InterfaceOf(env_);
  // Leaves before anything has changed, so a missing interface cannot leave an edit half started
  // with the overlay on.
  if (!interface) return;
  if (auto* info = scene.Find(Obj("txt", "_form_" + field + "_info"))) info->SetVisible(false);
  if (auto* shown = scene.Find(ShownOf(field))) {
    shown->SetVisible(true);
    shown->SetInput(true);
  }
  if (auto* overlay = scene.Find(N("_overlay"))) overlay->SetInput(true);
  if (auto* area = scene.Find(N("_form_" + field))) area->SetInput(false);
  // Both are set before the subscription and the keyboard, because OnKey reads lastEditing_ and
  // the change handler tests editing_.
  lastEditing_ = field;
  editing_ = true;
  edit_.Subscribe(m_interface::Event_Interface_Keyboard_KeyPressed,
                  [this](const std::string&, const platform::Payload& payload) {
                    if (auto text = platform::ReadString(payload.value, "text")) OnKey(*text);
                  });
  const std::string edit = EditOf(field);
  std::string current;
  // The keyboard starts from the text already in the field, so a second edit continues it.
  if (auto* e = scene.Get<platform::TextEdit>(edit)) current = e->GetText();
  // A password's own edit lies far off the screen: the on-screen keyboard never shows a secret
  // edit, and the platform's text input may show it there, where nothing is drawn.
  interface->KeyboardShow(edit, current, scope_.Guard([this] { EndEdit(); }));
}

void ingame_form::EndEdit() {
  if (!editing_) return;
  // Cleared before KeyboardHide is called: EndEdit is also the callback given to KeyboardShow, and
  // a nested call then returns at the test above.
  editing_ = false;
  platform::Scene& scene = env_.platform.scene;
  const std::string field = lastEditing_;
  auto* edit = scene.Get<platform::TextEdit>(EditOf(field));
  if (edit) {
    edit->SetInput(false);
    edit->Blur();
  }
  if (auto* area = scene.Find(N("_form_" + field))) area->SetInput(true);
  // An empty field goes back to its info text; a filled one keeps showing its edit, with input
  // off.
  if (!edit || vazevev::IsStringEmpty(edit->GetText())) {
    if (auto* info = scene.Find(Obj("txt", "_form_" + field + "_info"))) info->SetVisible(true);
    if (auto* shown = scene.Find(ShownOf(field))) shown->SetVisible(false);
  }
  if (auto* overlay = scene.Find(N("_overlay"))) overlay->SetInput(false);
  edit_.End();
  if (m_interface* interface = InterfaceOf(env_)) interface->KeyboardHide();
}

// Nothing means valid. The first field of sign-in takes a name or an email, so the text itself
// picks the rule: once it matches the email pattern it is checked as an email, until then as a
// player name. Sign-up accepts only an email there. "password" and "repeat" share the password
// rule.
std::optional<std::string> ingame_form::Check(const std::string& field,
                                              const std::string& text) const {
  if (field == "player") {
    if (config_.signUp || vazevev::MatchesEmailPattern(text)) {
      return forms::FieldErrorId(vazevev::CheckEmailValid(text), "email");
    }
    return forms::FieldErrorId(vazevev::CheckNameValid(text), "player_name");
  }
  return forms::FieldErrorId(vazevev::CheckPasswordValid(text), "password");
}

void ingame_form::SetError(const std::string& field, const std::optional<std::string>& textOrId) {
  platform::Scene& scene = env_.platform.scene;
  auto* error = scene.Get<platform::Text>(Obj("txt", "_form_" + field + "_error"));
  if (!error) return;
  // Without an error the line is only hidden and keeps its old text, which is replaced before it
  // is shown again.
  error->SetVisible(textOrId.has_value());
  if (textOrId) error->SetText(env_.platform.strings.Get(*textOrId));
}

void ingame_form::OnKey(const std::string& text) {
  platform::Scene& scene = env_.platform.scene;
  const std::string field = lastEditing_;
  if (IsSecret(field)) {
    if (auto* shown = scene.Get<platform::TextEdit>(ShownOf(field))) {
      shown->SetText(std::string(text.size(), '*'));
    }
  }
  // A difference from the password is reported before the password rule is tried. Only the edited
  // field is checked here, so a repeat that stops matching because the password was changed is
  // reported by Send.
  if (field == "repeat") {
    auto* password = scene.Get<platform::TextEdit>(EditOf("password"));
    if (password && password->GetText() != text) {
      SetError(field, "str_field_error_nonequals_password");
      return;
    }
  }
  SetError(field, Check(field, text));
}

// ---- Send, social sign-in, outcome -----------------------------------------------------------

void ingame_form::Send() {
  LogClickButton(env_, {.button_source = config_.buttonSource, .popup_name = config_.popupName});
  env_.toolkit.PlayTapSound(vazevev::ButtonTap);
  env_.toolkit.TapAnimation(vazevev::ScaleAnimation, Obj("spr", "_form_send_button"));
  platform::Scene& scene = env_.platform.scene;
  const auto textOf = [&](const std::string& field) {
    auto* edit = scene.Get<platform::TextEdit>(EditOf(field));
    return edit ? edit->GetText() : std::string();
  };
  const std::string login = textOf("player"), password = textOf("password");
  bool ok = true;
  // Both fields are checked even when the first fails, so their errors appear together.
  for (const std::string& field : {std::string("player"), std::string("password")}) {
    const auto id = Check(field, textOf(field));
    SetError(field, id);
    ok = ok && !id;
  }
  if (config_.signUp) {
    // The repeat is only compared: if it equals the password, the check of the password already
    // covers it.
    const bool equal = textOf("repeat") == password;
    SetError("repeat", equal ? std::nullopt
                             : std::optional<std::string>("str_field_error_nonequals_password"));
    ok = ok && equal;
  }
  m_account* account = AccountOf(env_);
  m_interface* interface = InterfaceOf(env_);
  // Errors are already shown at this point, and an edit under way stays open so that the user can
  // go on correcting it.
  if (!ok || !account || !interface) return;
  if (editing_) EndEdit();
  interface->ShowWaiting("str_v_waiting_server");
  // The wait is set up before the request goes out, so an outcome reported during the call itself
  // is still heard.
  AwaitOutcome();
  if (config_.signUp) {
    account->TrySignUp(platform::Value{{"email", login}, {"password", password}});
  } else {
    account->TrySignIn(platform::Value{{"loginOrEmail", login}, {"password", password}});
  }
}

void ingame_form::Social(const std::string& provider) {
  m_interface* interface = InterfaceOf(env_);
  if (!interface) return;
  interface->ShowWaiting("str_v_waiting_server");
  // Subscribed before the bridge is asked. No timer runs while the provider's sign-in is open;
  // AwaitOutcome starts it once usable data has come back.
  outcome_.Subscribe(m_account::Event_Sign_CallBackInfo,
                     [this, provider](const std::string&, const platform::Payload& payload) {
                       outcome_.Unsubscribe(m_account::Event_Sign_CallBackInfo);
                       platform::Value params =
                           m_account::SocialSignInParams(provider, payload.value);
                       m_account* account = AccountOf(env_);
                       // Without usable data from the provider the waiting display is taken down
                       // and the form stays as it was, with no error line.
                       if (params.is_null() || !account) {
                         Trace("Error Login In");
                         if (m_interface* i = InterfaceOf(env_)) i->HideWaiting();
                         return;
                       }
                       AwaitOutcome();
                       account->TrySignIn(params);
                     });
  env_.platform.bridge.SocialSignIn(provider);
  env_.toolkit.PlayTapSound(vazevev::ButtonTap);
}

// Three things can end the wait: a login event, loss of the network and the timer. The last two
// pass a null Value, which OnOutcome takes as no answer.
void ingame_form::AwaitOutcome() {
  waiting_ = true;
  outcome_.Subscribe(
      m_account::Event_User_LoggedIn,
      [this](const std::string&, const platform::Payload& payload) { OnOutcome(payload.value); });
  outcome_.Subscribe(m_net::Event_Net_Online,
                     [this](const std::string&, const platform::Payload& payload) {
                       // Only an explicit true keeps the wait going; a missing or unreadable
                       // "online" counts as offline.
                       if (platform::ReadBool(payload.value, "online") == true) return;
                       OnOutcome(platform::Value());
                     });
  env_.toolkit.StartTimer(kTimer, kOutcomeWait,
                          outcome_.Guard([this] { OnOutcome(platform::Value()); }));
}

void ingame_form::EndWait() {
  waiting_ = false;
  outcome_.End();
  env_.toolkit.StopTimer(kTimer);
}

void ingame_form::OnOutcome(const platform::Value& payload) {
  // The wait ends before the result is looked at, so the other two sources are dropped and one
  // attempt is handled once.
  EndWait();
  if (m_interface* interface = InterfaceOf(env_)) interface->HideWaiting();
  if (payload.is_null()) {
    SetError("player", kNoAnswerText);
    return;
  }
  // A payload without a readable "status" counts as a failure.
  const bool status = platform::ReadBool(payload, "status") == true;
  LogPopup(status);
  if (status) {
    Close();
    return;
  }
  if (std::optional<std::string> message = platform::ReadString(payload, "message")) {
    std::string text = *message;
    // The message gets a capital first letter: "wrong password" becomes "Wrong password". The
    // casts are needed because islower and toupper are undefined for negative char values, which
    // bytes of non-ASCII text can have.
    if (!text.empty() && std::islower(static_cast<unsigned char>(text[0]))) {
      text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    }
    // Written directly instead of through SetError, which would look the server's text up as a
    // string id.
    if (auto* error = env_.platform.scene.Get<platform::Text>(Obj("txt", "_form_player_error"))) {
      error->SetText(text);
      error->SetVisible(true);
    }
  }
}

}  // namespace hub
