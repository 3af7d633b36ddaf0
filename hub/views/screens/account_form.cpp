/*
 * Turns taps, typed text and bridge answers into the state of the two form fields. InitForm must
 * run first: it stores the models, size and scale the other methods use and wires the controls to
 * ButtonPress. StartEdit and EndEdit work as a pair through last_editing_, the overlay and
 * editScope_. The functions in account_rules touch no scene object; they return an error for
 * ShowFieldError to draw, or nothing when the text passes.
 */
#include "hub/views/screens/account_form.h"

#include <algorithm>
#include <utility>

#include "hub/models/m_account.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/vazevev/vazevev.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/strings.h"

namespace hub {

namespace account_rules {

// Only the space counts as blank, so a lone tab does not. An empty text is blank too, because
// all_of holds for an empty range.
bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

bool HasInvalidSymbol(std::string_view text) {
  return text.find_first_of(PASSWORD_INVALID_PATTERN) != std::string_view::npos;
}

namespace {

bool HasWhitespace(std::string_view text) {
  return text.find_first_of(" \t\n\r\v\f") != std::string_view::npos;
}

FieldError Length(const char* id) {
  return {id, {std::to_string(MIN_LEN), std::to_string(MAX_LEN)}};
}

// Both limits belong to the range: 6 and 30 bytes pass, 5 and 31 fail. A letter that takes two
// bytes in UTF-8 counts twice.
bool BadLength(std::string_view text) {
  return text.size() < MIN_LEN || text.size() > MAX_LEN;
}

}  // namespace

std::optional<FieldError> LoginError(std::string_view login) {
  if (login.empty()) return FieldError{"str_signin_player_name_error_empty", {}};
  // The e-mail shape picks the set of rules. A plain name such as "ann" passes the symbol check
  // and fails on length; "a:b" breaks both rules and reports the symbol, which is tested first.
  if (!vazevev::MatchesEmailPattern(login)) {
    if (HasInvalidSymbol(login)) return FieldError{"str_signin_player_name_error_symbols", {}};
    if (BadLength(login)) return Length("str_signin_player_name_error_length");
    return std::nullopt;
  }
  if (vazevev::CheckEmailValid(login) == vazevev::NON_VALID_FIELD) {
    return FieldError{"Invalid email format", {}};
  }
  return std::nullopt;
}

std::optional<FieldError> PasswordError(std::string_view password) {
  // Blank is tested before length, so six spaces, long enough by count, still get the message for
  // an empty password.
  if (IsBlank(password)) return FieldError{"str_signin_password_error_empty", {}};
  if (BadLength(password)) return Length("str_signin_password_error_length");
  // Deliberately both: a refused character alone passes, and so does whitespace alone.
  if (HasInvalidSymbol(password) && HasWhitespace(password)) {
    return FieldError{"str_signin_password_error_symbols", {}};
  }
  return std::nullopt;
}

std::optional<FieldError> SignUpEmailError(std::string_view email) {
  const std::string result = vazevev::CheckEmailValid(email);
  if (result == vazevev::VALID_FIELD) return std::nullopt;
  if (result == vazevev::EMPTY_FIELD) return FieldError{"str_signup_error_email_empty", {}};
  if (result == vazevev::TOO_LONG_FIELD) return FieldError{"str_signup_error_email_long", {}};
  // A verdict not named above ends as a format error, so a new one would be refused, not accepted.
  return FieldError{"str_signup_error_email_format", {}};
}

std::vector<std::string> OfferedProviders(std::optional<int> iosMajorVersion) {
  // Without a version the full list is returned; version 12 drops "apple" and 13 keeps it. The
  // order here sets the order of the buttons in PlaceSocial.
  if (iosMajorVersion && *iosMajorVersion < 13) return {"google", "fb"};
  return {"apple", "google", "fb"};
}

std::string ProviderWord(const std::string& provider) {
  return provider == "fb" ? "facebook" : provider;
}

}  // namespace account_rules

using platform::Value;

// Only the pointer to the name is kept, so the characters must outlive the screen, as a string
// literal does.
account_form_screen::account_form_screen(HubEnv& env, const char* name, const char* tag)
    : screen_base(env, name, tag),
      loginScope_(env.platform.bus),
      screen_(name),
      editScope_(env.platform.bus),
      socialScope_(env.platform.bus) {}

bool account_form_screen::FormButtonPress(const std::string& id) {
  if (id == "close") {
    LogClick("close");
    account_->CloseAccountPage();
    env_.toolkit.PlayTapSound(vazevev::ButtonTap);
  } else if (id == "name") {
    StartEdit("player_name");
  } else if (id == "password") {
    StartEdit("password");
  } else if (id == "end_editing") {
    EndEdit();
  } else if (id == "apple" || id == "google" || id == "fb") {
    Social(id);
  } else {
    return false;
  }
  return true;
}

void account_form_screen::LogClick(const char* source) {
  ClickFields fields;
  fields.button_source = source;
  // A name shorter than two characters would make substr throw.
  fields.popup_name = std::string(screen_).substr(2);
  LogClickButton(env_, fields);
}

// An empty rest adds no underscore: for "v_signup", N("spr", "back") gives "spr_v_signup_back" and
// N("layout", "") gives "layout_v_signup".
std::string account_form_screen::N(const char* kind, const std::string& rest) const {
  std::string name = std::string(kind) + "_" + screen_;
  if (!rest.empty()) name += "_" + rest;
  return name;
}

platform::Scene& account_form_screen::S() const {
  return env_.platform.scene;
}

void account_form_screen::InitForm(m_account& account, m_interface& interface, m_net& net) {
  account_ = &account;
  interface_ = &interface;
  net_ = &net;
  s_ = env_.toolkit.GetScaleFactor();
  const platform::Size app = env_.toolkit.GetAppSize();
  w_ = app.w;
  h_ = app.h;
  providers_ = account_rules::OfferedProviders(env_.toolkit.GetCurrentVersionOS());

  if (auto* layout = Bind<platform::Layout>(N("layout", ""))) layout->SetSize(w_, h_);
  if (Bind(N("spr", "back"), platform::Kind::kSprite)) {
    env_.toolkit.SetBackgroundScale(N("spr", "back"));
    if (platform::Object* back = S().Find(N("spr", "back"))) back->SetPosition(w_ / 2, h_ / 2);
  }
  for (const char* field : {"player_name", "password"}) {
    const std::string f = field;
    ButtonInit(N("layout", f + "_button"),
               [this, f] { ButtonPress(f == "password" ? f : "name"); });
    if (auto* edit = Bind<platform::TextEdit>(N("ted", f))) {
      // Enter, a tap on the overlay and the callback given to KeyboardShow all send "end_editing",
      // so these ways of ending an edit share one path.
      edit->SetEnterAction(scope_.Guard([this] { ButtonPress("end_editing"); }));
      edit->SetChangeHandler(scope_.Guard([this, f] { OnEditChanged(f); }));
      if (f == "password") edit->SetSecret(true);
    }
    Bind<platform::Text>(N("txt", f + "_info"));
    Bind<platform::Text>(N("txt", f + "_error"));
  }
  Bind<platform::TextEdit>(N("ted", "password_show"));
  if (platform::Object* overlay = Bind(N("obj", "overlay"), platform::Kind::kPlain)) {
    overlay->SetInputRect({0, 0, w_, h_});
    // The overlay's press area spans the whole screen, so it stays deaf until StartEdit turns it
    // on; otherwise it could take presses meant for other controls.
    overlay->SetInput(false);
    overlay->SetPressHandler(
        scope_.Guard([this](const platform::PointerEvent&) { ButtonPress("end_editing"); }));
  }
  // All three providers are wired, offered or not; PlaceSocial shows only those in providers_.
  for (const std::string provider : {"apple", "google", "fb"}) {
    ButtonInit(N("layout", "social_" + account_rules::ProviderWord(provider)),
               [this, provider] { ButtonPress(provider); });
  }
  InitScreen();
  Trace("Loaded");
}

// ---- Layout -----------------------------------------------------------------------------------

double account_form_screen::TextHeight(const std::string& text) const {
  auto* t = S().Get<platform::Text>(text);
  return t ? t->DrawSize().h : 0;
}

void account_form_screen::PlaceBlock(const std::string& block, double y) {
  if (platform::Object* o = Bind(block, platform::Kind::kPlain)) {
    o->SetPosition(w_ / 2, y);
    o->SetScale(s_);
  }
}

void account_form_screen::PlaceClose(double top) {
  const std::string close = N("obj", "close");
  platform::Object* o = Bind(close, platform::Kind::kPlain);
  if (!o) return;
  ButtonInit(close, [this] { ButtonPress("close"); });
  // At least 60 pixels, 40 design units in from the top and right edges.
  const double c = std::max(60.0, 100 * s_);
  // With s at 0.5 the 100 units would give 50 pixels, so the minimum of 60 applies. The centre
  // then lies 30 + 20 pixels in from the right edge, and the scale of 0.6 makes the 100-unit press
  // area 60 pixels wide.
  o->SetPosition(w_ - c / 2 - 40 * s_, top + c / 2 + 40 * s_);
  o->SetScale(c / 100);
  o->SetInputRect({-50, -50, 100, 100});
}

void account_form_screen::PlaceLink(const std::string& block, double y) {
  PlaceBlock(block, y);
  // Cuts out what follows the screen's name and one underscore: in "v_signin", "obj_v_signin_help"
  // leads to "txt_v_signin_help" and "spr_v_signin_help_line". The block's name must therefore
  // contain the screen's name.
  const std::string rest = block.substr(block.find(screen_) + std::string(screen_).size() + 1);
  auto* text = Bind<platform::Text>(N("txt", rest));
  auto* line = Bind<platform::Sprite>(N("spr", rest + "_line"));
  platform::Object* o = S().Find(block);
  if (!text || !line || !o) return;
  // The size is measured now, so the text has to be set before this call; a later change needs
  // another PlaceLink to move the line and the press area.
  const platform::Size size = text->DrawSize();
  line->SetScale(size.w / 68, 1);
  line->SetY(size.h / 2 - 14);
  o->SetInputRect({-size.w / 2, -size.h / 2, size.w, size.h});
}

void account_form_screen::PlaceSocial(double top) {
  PlaceBlock(N("obj", "social"), top);
  platform::Object* block = S().Find(N("obj", "social"));
  if (block) {
    block->SetVisible(true);
    block->SetInput(true);
  }
  int i = 0;
  for (const std::string& provider : providers_) {
    platform::Object* button =
        Bind(N("obj", "social_" + account_rules::ProviderWord(provider)), platform::Kind::kPlain);
    // A missing object does not raise i, so the next button takes its place. The centres lie
    // 124.5, 325.5 and 526.5 units below the block's origin; when "apple" is not offered, "google"
    // gets the first.
    if (!button) continue;
    button->SetPosition(0, 52 + 72.5 + i * (145 + 56));
    button->SetVisible(true);
    button->SetInput(true);
    ++i;
  }
}

// ---- Fields -----------------------------------------------------------------------------------

std::string account_form_screen::FieldText(const std::string& field) const {
  auto* edit = S().Get<platform::TextEdit>(N("ted", field));
  return edit ? edit->GetText() : std::string();
}

void account_form_screen::ShowFieldError(const std::string& field,
                                         const std::optional<account_rules::FieldError>& e) {
  auto* line = S().Get<platform::Text>(N("txt", field + "_error"));
  if (!line) return;
  // Without an error the line is only hidden and keeps its last text, which the next error
  // overwrites.
  line->SetVisible(e.has_value());
  if (e) line->SetText(env_.platform.strings.Get(e->text, e->params));
}

void account_form_screen::StartEdit(const std::string& field) {
  platform::Scene& scene = S();
  if (platform::Object* hint = scene.Find(N("txt", field + "_info"))) hint->SetVisible(false);
  const bool password = field == "password";
  // For the password only the stars are made visible here. Typing still goes to the secret edit,
  // whose name KeyboardShow gets below.
  if (password) {
    if (platform::Object* show = scene.Find(N("ted", "password_show"))) show->SetVisible(true);
  } else if (platform::Object* edit = scene.Find(N("ted", field))) {
    edit->SetVisible(true);
    edit->SetInput(true);
  }
  if (platform::Object* overlay = scene.Find(N("obj", "overlay"))) overlay->SetInput(true);
  if (platform::Object* area = scene.Find(N("layout", field + "_button"))) area->SetInput(false);
  // EndEdit takes no argument and learns from this value which field to close.
  last_editing_ = field;
  if (password) {
    // Subscribed before the keyboard opens, so that the first key already redraws the stars.
    editScope_.Subscribe(m_interface::Event_Interface_Keyboard_KeyPressed,
                         [this](const std::string&, const platform::Payload& payload) {
                           OnPasswordKey(payload.value);
                         });
  }
  interface_->KeyboardShow(N("ted", field), FieldText(field),
                           scope_.Guard([this] { ButtonPress("end_editing"); }));
}

void account_form_screen::EndEdit() {
  platform::Scene& scene = S();
  const std::string field = last_editing_;
  if (auto* edit = scene.Get<platform::TextEdit>(N("ted", field))) {
    edit->SetInput(false);
    edit->Blur();
    if (account_rules::IsBlank(edit->GetText())) {
      // The spaces stay in the field; only the hint comes back.
      if (platform::Object* hint = scene.Find(N("txt", field + "_info"))) hint->SetVisible(true);
      edit->SetVisible(false);
      if (field == "password") {
        if (platform::Object* show = scene.Find(N("ted", "password_show"))) {
          show->SetVisible(false);
        }
      }
    }
  }
  if (platform::Object* area = scene.Find(N("layout", field + "_button"))) area->SetInput(true);
  if (platform::Object* overlay = scene.Find(N("obj", "overlay"))) overlay->SetInput(false);
  // Stops the password's key messages; if they stayed subscribed, keys typed later into the name
  // field would redraw the stars.
  editScope_.End();
  interface_->KeyboardHide();
}

// Unlike EndEdit, this covers both fields whatever last_editing_ holds, and it does not hide the
// on-screen keyboard.
void account_form_screen::ResetFields() {
  platform::Scene& scene = S();
  for (const char* field : {"player_name", "password"}) {
    const std::string f = field;
    if (auto* edit = scene.Get<platform::TextEdit>(N("ted", f))) {
      edit->SetText("");
      edit->SetInput(false);
      edit->Blur();
      edit->SetVisible(false);
    }
    if (platform::Object* hint = scene.Find(N("txt", f + "_info"))) hint->SetVisible(true);
    if (platform::Object* area = scene.Find(N("layout", f + "_button"))) area->SetInput(true);
    ShowFieldError(f, std::nullopt);
  }
  if (auto* show = scene.Get<platform::TextEdit>(N("ted", "password_show"))) {
    show->SetText("");
    show->SetVisible(false);
  }
  if (platform::Object* overlay = scene.Find(N("obj", "overlay"))) overlay->SetInput(false);
  editScope_.End();
}

void account_form_screen::OnPasswordKey(const Value& payload) {
  const auto text = platform::ReadString(payload, "text");
  if (auto* show = S().Get<platform::TextEdit>(N("ted", "password_show"))) {
    // A message without "text" clears the stars.
    show->SetText(std::string(text ? text->size() : 0, '*'));
  }
}

void account_form_screen::OnEditChanged(const std::string& field) {
  auto* edit = S().Get<platform::TextEdit>(N("ted", field));
  if (!edit) return;
  // The platform's text input takes only the characters the fields accept.
  std::string text = edit->GetText();
  const std::string_view allowed = vazevev::TEXT_EDIT_WHILE_LIST;
  std::erase_if(text, [&](char c) { return allowed.find(c) == std::string_view::npos; });
  // Written back only when a character was dropped. If that sets off this handler again, the
  // second pass finds nothing to remove and the chain ends.
  if (text != edit->GetText()) edit->SetText(text);
  if (field == "password") OnPasswordKey(Value{{"text", text}});
}

// ---- Requests ---------------------------------------------------------------------------------

void account_form_screen::StartSocial(const std::string& provider,
                                      std::function<void(const Value& params)> complete,
                                      std::function<void()> failed) {
  interface_->ShowWaiting("str_v_waiting_server");
  // The subscription comes before the bridge call, so an answer that arrives at once is not
  // missed.
  socialScope_.Subscribe(
      m_account::Event_Sign_CallBackInfo,
      [this, provider, complete = std::move(complete), failed = std::move(failed)](
          const std::string&, const platform::Payload& payload) {
        // Ending the scope on the first answer keeps a second one from running the callbacks
        // again.
        socialScope_.End();
        const Value params = m_account::SocialSignInParams(provider, payload.value);
        if (!params.is_null()) {
          // On this path the waiting indicator is still up, and closing it is left to `complete`,
          // for instance through WaitForRequests.
          complete(params);
          return;
        }
        Trace("Error Login In");
        interface_->HideWaiting();
        failed();
      });
  env_.platform.bridge.SocialSignIn(provider);
  env_.toolkit.PlayTapSound(vazevev::ButtonTap);
}

void account_form_screen::WaitForRequests() {
  requestWaitingTime_ = 0;
  CheckRequests();
}

void account_form_screen::CheckRequests() {
  // With nothing outstanding the first check closes the indicator at once. Requests that finish
  // after 2.5 seconds are noticed by the fourth check, about three seconds in. The counter has to
  // start from 0 for each wait, which WaitForRequests sees to.
  if (net_->GetSheduledRequestsCount() > 0 && requestWaitingTime_ < 15) {
    ++requestWaitingTime_;
    env_.toolkit.StartTimer(1.0, scope_.Guard([this] { CheckRequests(); }));
    return;
  }
  interface_->HideWaiting();
}

}  // namespace hub
