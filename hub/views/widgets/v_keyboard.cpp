/*
 * Draws the on-screen keyboard and writes what is typed into a text edit known by name. Init
 * measures the screen in LayOut, SetKeys clones the keys from one template, and UpdateKeys sets
 * labels and positions for the letter or the number page from the sizes in sz_. Show binds a field
 * and slides the widget up, TapKey edits the bound field, and Hide drops the binding and slides it
 * down; shown_ turns at the start of a slide and showed_ at its end. Where on_ is false the keys
 * stay parked and the platform's own text input edits the field.
 */
#include "hub/views/widgets/v_keyboard.h"

#include <algorithm>
#include <utility>

#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "platform/bus.h"
#include "platform/facts.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/trace.h"
#include "platform/utf8.h"

namespace hub {

namespace {

const ModuleRegistration registration{ViewModule<v_keyboard>(ModuleKind::kWidget, 40)};

constexpr const char* kKeyReturn = "key_return";
constexpr const char* kKeyNum = "key_num";
constexpr const char* kKeyShift = "key_shift";
constexpr const char* kKeyBackspace = "key_backspace";
constexpr const char* kKeySpace = "key_space";
constexpr const char* kKeyComma = "key_comma";
constexpr const char* kKeyDot = "key_dot";

// The rows of character keys (by their number in "key<n>"), top row first.
struct Row {
  int first, last;
};
// Switching pages moves keys between rows: key20 starts the third row as z but ends the second row
// as =. UpdateKeys therefore places the keys afresh for each page.
constexpr Row kLetterRows[3] = {{1, 10}, {11, 19}, {20, 26}};
constexpr Row kNumberRows[3] = {{1, 10}, {11, 20}, {21, 28}};

std::string CharKey(int n) {
  return "key" + std::to_string(n);
}

std::string Suffixed(const char* prefix, std::string_view code) {
  return std::string(prefix) + "_" + std::string(code);
}

}  // namespace

// The columns are small letters, capitals, and the number page without and with shift. A shift set
// before the number page is opened is kept, which is why key_num reads abc or ABC there: the label
// tells which letters come back.
const std::array<v_keyboard::Key, v_keyboard::kKeyCount>& v_keyboard::KeyCodes() {
  static const std::array<Key, kKeyCount> keys = {{
      {"key1", {"q", "Q", "1", "1"}},
      {"key2", {"w", "W", "2", "2"}},
      {"key3", {"e", "E", "3", "3"}},
      {"key4", {"r", "R", "4", "4"}},
      {"key5", {"t", "T", "5", "5"}},
      {"key6", {"y", "Y", "6", "6"}},
      {"key7", {"u", "U", "7", "7"}},
      {"key8", {"i", "I", "8", "8"}},
      {"key9", {"o", "O", "9", "9"}},
      {"key10", {"p", "P", "0", "0"}},
      {"key11", {"a", "A", "@", "@"}},
      {"key12", {"s", "S", "#", "#"}},
      {"key13", {"d", "D", "&", "&"}},
      {"key14", {"f", "F", "_", "_"}},
      {"key15", {"g", "G", "(", "("}},
      {"key16", {"h", "H", ")", ")"}},
      {"key17", {"j", "J", "+", "+"}},
      {"key18", {"k", "K", "-", "-"}},
      {"key19", {"l", "L", "/", "/"}},
      {"key20", {"z", "Z", "=", "="}},
      {"key21", {"x", "X", "%", "%"}},
      {"key22", {"c", "C", "*", "*"}},
      {"key23", {"v", "V", "\"", "\""}},
      {"key24", {"b", "B", "'", "'"}},
      {"key25", {"n", "N", ":", ":"}},
      {"key26", {"m", "M", ";", ";"}},
      {"key27", {"!", "!", "!", "!"}},
      {"key28", {"?", "?", "?", "?"}},
      {kKeyNum, {"?123", "?123", "abc", "ABC"}},
      {kKeyComma, {",", ",", ",", ","}},
      {kKeySpace, {"Space", "Space", "Space", "Space"}},
      {kKeyDot, {".", ".", ".", "."}},
      {kKeyReturn, {"Return", "Return", "Return", "Return"}},
      {kKeyShift, {"Shift", "Shift", "Shift", "Shift"}},
      {kKeyBackspace, {"BS", "BS", "BS", "BS"}},
  }};
  return keys;
}

v_keyboard::v_keyboard(HubEnv& env) : widget_base(env, kName, kTag) {
  // The objects the keyboard works with; the keys themselves are cloned from the template.
  Bind(kRootObject, platform::Kind::kPlain);
  Bind<platform::Sprite>(kBackground);
  Bind<platform::Sprite>(kBackgroundLine);
  Bind(kKeysContainer, platform::Kind::kPlain);
  Bind(kKeyTemplate, platform::Kind::kPlain);
  Bind<platform::Grid>(kFacePrefix);
  Bind<platform::Text>(kLabelPrefix);
  Bind<platform::Sprite>(kIconPrefix);
  Bind<platform::Sprite>(kShiftIcon);
  Bind<platform::Sprite>(kBackspaceIcon);
  Bind<platform::Sprite>(kReturnIcon);
}

// Takes the character whole or not at all, so a character of several bytes is never cut. Sizes are
// in bytes and 0 means no limit: with limit 5, four bytes of text and a two-byte character the
// result would be 6, so the text stays as it is.
bool v_keyboard::AppendWithinLimit(std::string& text, std::string_view character, size_t limit) {
  if (limit != 0 && text.size() + character.size() > limit) return false;
  text.append(character);
  return true;
}

std::string v_keyboard::GetValueKey(std::string_view code) const {
  for (const Key& key : KeyCodes()) {
    if (code == key.code) return key.values[static_cast<size_t>(Column())];
  }
  return {};
}

platform::Object* v_keyboard::KeyButton(std::string_view code) const {
  return env_.platform.scene.Find(Suffixed(kKeyTemplate, code));
}

// The field is looked up by name at each use, so one that was removed in the meantime gives null
// and not a dangling pointer. The kind is tested because the cast itself checks nothing.
platform::TextEdit* v_keyboard::FieldEdit() const {
  if (!field_) return nullptr;
  platform::Object* o = env_.platform.scene.Find(*field_);
  if (!o || o->GetKind() != platform::Kind::kTextEdit) return nullptr;
  return static_cast<platform::TextEdit*>(o);
}

// ---- Layout ----------------------------------------------------------------------------------

void v_keyboard::Init(m_interface& interface, m_vazevev& root, m_net& net) {
  widget_base::Init(interface, root, net);
  const platform::PlatformFacts& facts = env_.platform.facts;
  on_ = !(facts.platform == "pc" && !env_.platform.trace.IsEditor());
  m_gameslist* games = root.GamesList();
  inGame_ = games && games->IsGameRunning();
  shown_ = showed_ = false;
  ClearBinding();
  // LayOut goes first: SetKeys reads the sizes it stores, and the parking below reads hiddenY_.
  LayOut();
  SetKeys();
  if (platform::Object* widget = env_.platform.scene.Find(kName)) {
    env_.platform.scene.StopAnimation(*widget, platform::AnimProperty::kY);
    widget->SetY(hiddenY_);
    widget->SetInput(false);
  }
  Trace("Loaded!");
}

void v_keyboard::LayOut() {
  platform::Scene& scene = env_.platform.scene;
  const platform::PlatformFacts& facts = env_.platform.facts;
  Sizes z;
  z.s = env_.toolkit.GetScaleFactor();
  const platform::Size app = env_.toolkit.GetAppSize();
  z.W = app.w;
  z.H = app.h;
  z.inset = std::max(0, facts.bottomInset);
  keyboardHeight_ = kHeight * z.s + z.inset;
  const double KH = keyboardHeight_;
  // In a game the screen counts as landscape, whichever way round the size is reported. k shrinks
  // a keyboard that is taller than its share of the height: 400 pixels against a share of 300 give
  // k = 0.75.
  if (inGame_) {
    z.W = std::max(app.w, app.h);
    z.H = std::min(app.w, app.h);
    const double T = std::min(KH, kInGameHeightShare * z.H);
    z.k = KH > 0 ? T / KH : 1;
  }
  const double s = z.s;
  // Three rows fix the widths: ten equal keys, then seven of them between two system keys, then
  // the bottom row where space takes the rest. With W = 1080, s = 1 and, for the example, margin
  // and gap both 10: w = (1080 - 10 - 90) / 10 = 98, system = (1080 - 10 - 80 - 686) / 2 = 152,
  // space = 1080 - 196 - 304 - 40 - 10 = 530.
  const double w = (z.W - kSideMargin * s - 9 * kKeyGap * s) / 10;
  const double system = (z.W - kSideMargin * s - 8 * kKeyGap * s - 7 * w) / 2;
  const double space = z.W - 2 * w - 2 * system - 4 * kKeyGap * s - kSideMargin * s;
  // The keys' root is scaled by k in both directions, so the widths are divided by it first: 90
  // pixels at k = 0.75 become 120 units and show as 90 again. The height is not compensated and
  // does shrink.
  z.keyW = w / z.k;
  z.systemW = system / z.k;
  z.spaceW = space / z.k;
  sz_ = z;

  platform::Object* widget = scene.Find(kName);
  if (!widget) {
    Trace("[ERROR] no root object", kName);
    return;
  }
  widget->SetX(z.W / 2);
  // The widget's origin is the keyboard's bottom edge, and its parts lie at negative y. With the
  // origin at the screen's bottom it is in full view; KH further down, its top edge just touches
  // the bottom.
  shownY_ = z.H;
  hiddenY_ = z.H + KH;
  if (inGame_) {
    platform::Object& layer = scene.InterfaceLayer();
    const double layerScaleY = layer.ScaleY();
    scene.Attach(*widget, layer);
    if (facts.platform == "ios") {
      widget->SetScale(1024 / z.W, 768 / z.H);
      widget->SetX(facts.deviceModel == "iPhone X" ? 512 - 58 : 512);
      shownY_ = 768 * layerScaleY;
      hiddenY_ = shownY_ + KH;
    } else {
      // The inverse cancels the layer's own scale, 0.5 becoming 2, so that the pixel sizes above
      // hold. For a zero scale 1 is used, to avoid dividing by it.
      widget->SetScale(layer.ScaleX() != 0 ? 1 / layer.ScaleX() : 1,
                       layer.ScaleY() != 0 ? 1 / layer.ScaleY() : 1);
      shownY_ = z.H - z.inset;
      hiddenY_ = z.H + KH;
    }
  }
  if (platform::Object* keysRoot = scene.Find(kRootObject)) keysRoot->SetScale(z.k);
  // The background covers the keyboard's area above the root's origin and takes every press
  // there, so that nothing under the keyboard hears it.
  if (platform::Object* bg = scene.Find(kBackground)) {
    bg->SetPosition(0, -KH / 2);
    bg->SetScale(z.W / z.k / kBackgroundImageSize, KH / kBackgroundImageSize);
    const double half = kBackgroundImageSize / 2;
    bg->SetInputRect({-half, -half, kBackgroundImageSize, kBackgroundImageSize});
  }
  if (platform::Object* line = scene.Find(kBackgroundLine)) {
    // Inside the keyboard's top edge: centred on it, its upper half would show above the
    // parked keyboard as a line along the screen's bottom.
    line->SetPosition(0, -KH + kLineHeight * s / 2);
    line->SetScale(z.W / z.k / kBackgroundImageSize, kLineHeight * s / kBackgroundImageSize);
  }
  // The template's face and icon, the special keys' faces the layout has, and the icons.
  std::vector<std::string> scaled = {kFacePrefix, kIconPrefix, kShiftIcon, kBackspaceIcon,
                                     kReturnIcon};
  for (const char* special :
       {kKeyNum, kKeyComma, kKeySpace, kKeyDot, kKeyReturn, kKeyShift, kKeyBackspace}) {
    const std::string face = Suffixed(kFacePrefix, special);
    if (scene.Exists(face)) scaled.push_back(face);
  }
  env_.toolkit.SetScaleOfObjectList(scaled, s);
  if (auto* label = scene.Get<platform::Text>(kLabelPrefix)) label->SetFontSize(kLabelFont * s);
}

// The press area is in the same units as x and width. The face is scaled by s on its own, so its
// frame is divided by s: width 98 at s = 0.5 gives a frame of 196 that draws 98 wide.
void v_keyboard::PlaceKey(std::string_view code, double x, double y, double width) {
  platform::Scene& scene = env_.platform.scene;
  platform::Object* button = KeyButton(code);
  if (!button) return;
  const double s = sz_.s;
  button->SetPosition(x, y);
  button->SetInputRect({-width / 2, -kKeyHeight * s / 2, width, kKeyHeight * s});
  if (platform::Object* o = scene.Find(Suffixed(kFacePrefix, code));
      o && o->GetKind() == platform::Kind::kGrid) {
    const double fw = s > 0 ? width / s : width;
    static_cast<platform::Grid*>(o)->SetFrame({-fw / 2, -kKeyHeight / 2, fw, kKeyHeight},
                                              kFaceCorner, kFaceCorner);
  }
}

void v_keyboard::SetKeys() {
  platform::Scene& scene = env_.platform.scene;
  shift_ = numbers_ = false;
  platform::Object* container = scene.Find(kKeysContainer);
  platform::Object* templ = scene.Find(kKeyTemplate);
  if (!container) {
    Trace("[ERROR] no key container", kKeysContainer);
    return;
  }
  const double s = sz_.s;
  for (const Key& key : KeyCodes()) {
    const std::string code = key.code;
    platform::Object* button = KeyButton(code);
    // SetKeys runs when the keyboard opens as well as in Init, so existing keys are taken over and
    // only those not found are cloned; otherwise there would be doubles.
    if (button) {
      scene.Attach(*button, *container);
    } else if (templ) {
      button = scene.Clone(*templ, "_" + code, container, true);
    }
    if (!button) {
      Trace("[ERROR] no key", code);
      continue;
    }
    button->SetVisible(true);
    // Keys made under another screen (an earlier load) take this one's scale and font.
    if (platform::Object* face = scene.Find(Suffixed(kFacePrefix, code))) face->SetScale(s);
    if (auto* label = scene.Get<platform::Text>(Suffixed(kLabelPrefix, code)))
      label->SetFontSize(kLabelFont * s);
    PlaceKey(code, button->X(), button->Y(), sz_.keyW);
    ButtonInit(button->Name(), [this, code] { TapKey(code); });
  }

  const double g = kKeyGap * s;
  const double y0 = -(kKeyHeight / 2 * s + kBottomMargin * s + sz_.inset);
  const double A = 10 * sz_.keyW + 10 * g + kSideMargin * s;
  const double y3 = y0 - (kKeyHeight * s + kRowGap * s);
  PlaceKey(kKeyShift, -A / 2 + sz_.systemW / 2 + kSideMargin * s, y3, sz_.systemW);
  PlaceKey(kKeyBackspace, A / 2 - sz_.systemW / 2 - kSideMargin * s, y3, sz_.systemW);
  const std::pair<const char*, double> bottom[] = {{kKeyNum, sz_.systemW},
                                                   {kKeyComma, sz_.keyW},
                                                   {kKeySpace, sz_.spaceW},
                                                   {kKeyDot, sz_.keyW},
                                                   {kKeyReturn, sz_.systemW}};
  // The bottom row is laid from the left, each key's centre half its width past x. With the
  // example sizes from LayOut, A is 980 + 100 + 10 = 1090, x starts at -545 + 10 = -535, and
  // key_num, 152 wide, is centred at -459, straight below shift.
  double x = -A / 2 + kSideMargin * s;
  for (const auto& [code, width] : bottom) {
    PlaceKey(code, x + width / 2, y0, width);
    x += width + g;
  }
  const std::pair<const char*, double> fonts[] = {{kKeyNum, kNumFont},
                                                  {kKeyComma, kPunctuationFont},
                                                  {kKeyDot, kPunctuationFont},
                                                  {kKeySpace, kLabelFont},
                                                  {kKeyReturn, kLabelFont}};
  for (const auto& [code, font] : fonts) {
    if (auto* label = scene.Get<platform::Text>(Suffixed(kLabelPrefix, code)))
      label->SetFontSize(font * s);
  }
  UpdateKeys();
}

void v_keyboard::UpdateKeys() {
  platform::Scene& scene = env_.platform.scene;
  platform::Object* container = scene.Find(kKeysContainer);
  if (!container) return;
  for (const Key& key : KeyCodes()) {
    if (auto* label = scene.Get<platform::Text>(Suffixed(kLabelPrefix, key.code)))
      label->SetText(key.values[static_cast<size_t>(Column())]);
    if (platform::Object* button = KeyButton(key.code)) scene.Attach(*button, *container);
  }
  container->SetVisible(true);
  container->SetInput(true);

  const double s = sz_.s;
  const double y0 = -(kKeyHeight / 2 * s + kBottomMargin * s + sz_.inset);
  const double pitch = sz_.keyW + kKeyGap * s;
  const Row* rows = numbers_ ? kNumberRows : kLetterRows;
  for (int r = 1; r <= 3; ++r) {
    const Row& row = rows[r - 1];
    const int n = row.last - row.first + 1;
    const double y = y0 - (4 - r) * (kKeyHeight * s + kRowGap * s);
    // Eight unshifted keys would run into backspace: with the example sizes the last one's right
    // edge would be at 427, while backspace begins at 383. Half a key to the left, 49, puts that
    // edge at 378. Shift is hidden on this page, so the left side has room.
    const double shiftLeft = (numbers_ && r == 3) ? sz_.keyW / 2 : 0;
    for (int j = 1; j <= n; ++j) {
      if (platform::Object* button = KeyButton(CharKey(row.first + j - 1))) {
        // Centres a row of n keys: with n = 10 the first key is at -4.5 pitches, with n = 9 at -4.
        // The 2.0 keeps the half that integer division would lose.
        button->SetPosition((j - (n + 1) / 2.0) * pitch - shiftLeft, y);
      }
    }
  }
  const bool letters = !numbers_;
  if (platform::Object* shift = KeyButton(kKeyShift)) {
    shift->SetVisible(letters);
    shift->SetInput(letters);
  }
  if (auto* icon = scene.Get<platform::Sprite>(kShiftIcon)) {
    icon->SetImage(shift_ ? kCapsOn : kCapsOff);
  }
  for (int n : {27, 28}) {
    if (platform::Object* button = KeyButton(CharKey(n))) {
      button->SetVisible(numbers_);
      button->SetInput(numbers_);
    }
  }
}

// ---- Binding and slides -------------------------------------------------------------------

void v_keyboard::ClearBinding() {
  field_.reset();
  returnFunc_ = nullptr;
  cancelFunc_ = nullptr;
  copy_.clear();
  limit_ = 0;
  snapshot_ = nullptr;
  shift_ = numbers_ = false;
}

void v_keyboard::SlideTo(double y, int curve, std::function<void()> onEnd) {
  platform::Scene& scene = env_.platform.scene;
  platform::Object* widget = scene.Find(kName);
  if (!widget) return;
  scene.StopAnimation(*widget, platform::AnimProperty::kY);
  // Starting from the current Y lets a slide turn round midway without a jump.
  scene.Animate(*widget, platform::AnimProperty::kY,
                {{0, curve, {widget->Y()}}, {kSlideTime, curve, {y}}}, false, std::move(onEnd));
}

void v_keyboard::Show(const std::string& txt_obj, const std::optional<std::string>& deftext,
                      std::function<void()> returnfunc, std::function<void()> cancelfunc) {
  platform::Scene& scene = env_.platform.scene;
  ClearBinding();
  platform::Object* found = scene.Find(txt_obj);
  if (!found || found->GetKind() != platform::Kind::kTextEdit) {
    Trace("[ERROR] Show: no text edit", txt_obj);
    return;
  }
  auto* edit = static_cast<platform::TextEdit*>(found);
  // Taken before the field is touched, so that a forced Hide can put back what was there.
  snapshot_ = edit->SnapshotProperties();
  field_ = txt_obj;
  returnFunc_ = std::move(returnfunc);
  cancelFunc_ = std::move(cancelfunc);
  limit_ = static_cast<size_t>(edit->CharLimit());
  copy_ = deftext ? *deftext : edit->GetText();

  if (!on_) {
    // The platform's text input edits the field; a secret field draws nothing, so showing it
    // reveals nothing.
    edit->SetText(copy_);
    edit->SetActive(true);
    edit->SetVisible(true);
    edit->SetInput(true);
    edit->SetEnterAction(returnFunc_);
    edit->Focus();
    return;
  }
  if (shown_) {
    UpdateKeys();
    return;
  }
  SetKeys();
  platform::Object* widget = scene.Find(kName);
  if (!widget) return;
  scene.Attach(*widget, scene.InterfaceLayer());
  shown_ = true;
  widget->SetActive(true);
  widget->SetVisible(true);
  // The keys take no presses during the slide; OnSlideInEnded turns the input on.
  widget->SetInput(false);
  edit->SetText(copy_);
  edit->SetActive(true);
  if (!edit->IsSecret()) edit->SetVisible(true);
  SlideTo(shownY_, 2, [this] { OnSlideInEnded(); });
}

// The field may have gone during the slide; the keyboard then still opens, and typing goes to
// copy_ alone. showed_ is set before the event so that its listeners find the finished state.
void v_keyboard::OnSlideInEnded() {
  if (platform::TextEdit* edit = FieldEdit()) {
    edit->SetInput(true);
    edit->SetActive(true);
    if (!edit->IsSecret()) edit->SetVisible(true);
    edit->SetEnterAction(returnFunc_);
  }
  if (platform::Object* widget = env_.platform.scene.Find(kName)) widget->SetInput(true);
  showed_ = true;
  env_.platform.bus.Send(m_interface::Event_Interface_Keyboard_Shown);
}

void v_keyboard::Hide(const platform::Value& params, bool forced) {
  platform::TextEdit* edit = FieldEdit();
  if (!on_) {
    if (edit && params.is_object()) edit->ApplyProperties(params, kName);
    return;
  }
  // A second call does nothing, so TapKey may call Hide even when the owner's return function has
  // done so already.
  if (!shown_) return;
  shown_ = false;
  // The binding goes before any function of the owner runs, so that the owner may show the
  // keyboard again from it.
  const platform::Value snapshot = std::move(snapshot_);
  std::function<void()> returnFunc = std::move(returnFunc_);
  std::function<void()> cancelFunc = std::move(cancelFunc_);
  ClearBinding();
  if (platform::Object* widget = env_.platform.scene.Find(kName)) widget->SetInput(false);
  if (edit) {
    // A forced close restores the snapshot and tells the owner through the cancel function, or
    // through the return function when no cancel was given. An ordinary close runs neither; for
    // the Return key TapKey has already called the return function.
    if (forced) {
      edit->ApplyProperties(snapshot, kName);
      if (cancelFunc) {
        cancelFunc();
      } else if (returnFunc) {
        returnFunc();
      }
    } else if (params.is_object()) {
      edit->ApplyProperties(params, kName);
    }
  }
  if (shown_) return;  // the owner showed the keyboard again
  SlideTo(hiddenY_, 0, [this] {
    showed_ = false;
    env_.platform.bus.Send(m_interface::Event_Interface_Keyboard_Hides);
  });
}

// ---- Keys ------------------------------------------------------------------------------------

void v_keyboard::SetShift(bool on) {
  if (shift_ == on) return;
  shift_ = on;
  UpdateKeys();
}

void v_keyboard::Append(std::string_view character) {
  platform::TextEdit* edit = FieldEdit();
  // The field's own text is the base, as something else may have changed it since the last key;
  // copy_ stands in when the field is gone.
  std::string text = edit ? edit->GetText() : copy_;
  if (!AppendWithinLimit(text, character, limit_)) return;
  copy_ = text;
  if (edit) edit->SetText(std::move(text));
}

void v_keyboard::Flash(const std::string& code) {
  platform::Scene& scene = env_.platform.scene;
  if (platform::Object* face = scene.Find(Suffixed(kFacePrefix, code))) {
    scene.Animate(*face, platform::AnimProperty::kAlpha,
                  {{0, 0, {1}}, {0.1, 0, {0.6}}, {0.2, 0, {1}}});
  }
  if (platform::Object* button = KeyButton(code)) {
    scene.Animate(*button, platform::AnimProperty::kScale,
                  {{0, 0, {1, 1}}, {0.1, 0, {0.8, 0.8}}, {0.2, 0, {1, 1}}});
  }
}

void v_keyboard::TapKey(const std::string& code) {
  std::string key;
  if (code == kKeyReturn) {
    key = "enter";
    // Called through a copy: the owner may call Show or Hide from it, which clears returnFunc_ and
    // would destroy the function while it runs.
    if (std::function<void()> returnFunc = returnFunc_) returnFunc();
    Hide();
  } else if (code == kKeyNum) {
    key = "num";
    numbers_ = !numbers_;
    UpdateKeys();
  } else if (code == kKeyShift) {
    key = "shift";
    shift_ = !shift_;
    UpdateKeys();
  } else if (code == kKeyBackspace) {
    key = "backspace";
    platform::TextEdit* edit = FieldEdit();
    std::string text = edit ? edit->GetText() : copy_;
    if (!text.empty()) {
      // Erases the whole last character, not just the last byte: in a text of a and é, three bytes
      // long, the erase starts at 1 and removes two.
      text.erase(platform::Utf8LastCharStart(text));
      copy_ = text;
      if (edit) edit->SetText(std::move(text));
    }
  } else if (code == kKeySpace) {
    key = " ";
    SetShift(false);
    Append(key);
  } else {
    // Read before SetShift(false), because the column depends on the shift; the other way round a
    // capital would come out small.
    key = GetValueKey(code);
    if (key.empty()) return;
    SetShift(false);
    Append(key);
  }
  // Reached also when the limit turned the character away, so the key still sounds, flashes and is
  // reported.
  env_.toolkit.PlayTapSound(vazevev::KeyboardTap);
  Flash(code);
  platform::Value payload = {{"key", key}, {"text", copy_}};
  payload["objName"] = field_ ? platform::Value(*field_) : platform::Value();
  env_.platform.bus.Send(m_interface::Event_Interface_Keyboard_KeyPressed, payload);
}

}  // namespace hub
