/*
 * Lays out the sign-in form and carries a login attempt from button press to server answer.
 * InitScreen wires the buttons to ButtonPress, which offers each id to the base form first and
 * then branches to SignIn, ForgotPassword or the sign-up screen. SignIn and Social both subscribe
 * on loginScope_ before calling the account model, and both end in UserLoggedIn, which ends that
 * scope and either changes the scene or fills the error line. Password resets run separately on
 * resetScope_. PreOpen and Close pair up: what the first hides, the second restores.
 */
#include "hub/views/screens/v_signin.h"

#include <cctype>
#include <memory>

#include "hub/models/m_account.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/vazevev/vazevev.h"
#include "hub/views/v_vazevev.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/strings.h"

namespace hub {

using platform::Value;

// Runs during static initialization, so the screen is registered without any explicit call. The
// three m_vazevev members must stay in the order of Init's parameters: account, interface, net.
static const ModuleRegistration registration{ScreenModule<v_signin>(
    100, &v_signin::Init, &m_vazevev::Account, &m_vazevev::Interface, &m_vazevev::Net)};

v_signin::v_signin(HubEnv& env)
    : account_form_screen(env, kName, kTag), resetScope_(env.platform.bus) {}

void v_signin::Init(m_account& account, m_interface& interface, m_net& net) {
  InitForm(account, interface, net);
}

void v_signin::InitScreen() {
  platform::Scene& scene = S();
  ButtonInit("obj_v_signin_signup", [this] { ButtonPress("signup"); });
  ButtonInit("obj_v_signin_password_forgot", [this] { ButtonPress("forgot"); });
  ButtonInit("layout_v_signin_signin", [this] { ButtonPress("signin"); });
  if (auto* hint = Bind<platform::Text>("txt_v_signin_password_info")) {
    hint->SetText(env_.platform.strings.Get(
        "str_signin_password_info",
        {std::to_string(account_rules::MIN_LEN), std::to_string(account_rules::MAX_LEN)}));
  }

  // Design units below; y grows downwards from the top of the screen.
  const double s = this->s();
  // The header height is already in screen pixels, while the title height and the gaps are
  // multiplied by s. With header 200, title 100 and s 0.5, the title's middle lands at 245, the
  // name block at 300, the password block at 480, the button at 730 and the sign-up link at 902.
  const double header = interface_->GetHeaderHeight();
  const double title = TextHeight("txt_v_signin_title");
  if (auto* t = Bind<platform::Text>("txt_v_signin_title")) {
    t->SetWidthLimit(710);
    t->SetScale(s);
    t->SetPosition(w_ / 2, header + 40 * s + title * s / 2);
  }
  const double nameTop = header + (40 + title + 60) * s;
  PlaceBlock("obj_v_signin_player_name", nameTop);
  const double passwordTop = nameTop + 360 * s;
  PlaceBlock("obj_v_signin_password", passwordTop);
  // The forgot link and, below it, the password's error line.
  if (platform::Object* forgot = Bind("obj_v_signin_password_forgot", platform::Kind::kPlain)) {
    auto* text = Bind<platform::Text>("txt_v_signin_password_forgot");
    auto* line = Bind<platform::Sprite>("spr_v_signin_password_forgot_line");
    if (text && line) {
      const platform::Size size = text->DrawSize();
      // The underline is stretched to the text's measured width, so a text 340 wide gives a scale
      // of 5. The touch rectangle reaches half the text height above and below the link's origin,
      // so it follows the translated text as well.
      line->SetScale(size.w / 68, 1);
      line->SetPosition(size.w / 2, size.h / 2 - 14);
      forgot->SetInputRect({0, -size.h / 2, size.w, size.h});
    }
  }
  if (platform::Object* error = scene.Find("txt_v_signin_password_error")) error->SetY(391);
  const double buttonTop = passwordTop + 500 * s;
  PlaceBlock("obj_v_signin_signin", buttonTop);
  PlaceLink("obj_v_signin_signup", buttonTop + (184 + 160) * s);
  // The header shows on this screen.
  PlaceClose(header);
  const double footer = interface_->GetFooterHeight();
  // The block is placed from the bottom up, and its height grows with the provider count: two
  // providers take 52 + 2 x 201 = 454 units above the reserved footer.
  const double n = static_cast<double>(Providers().size());
  // The footer's height stays reserved although the footer is hidden here.
  PlaceSocial(h_ - footer - (52 + n * (145 + 56)) * s);
}

void v_signin::PreOpen(const Value& parameters) {
  // Cleared first, so an opening without the parameter does not inherit the value of an earlier
  // one and report a wrong login source.
  last_scene_.reset();
  if (auto scene = platform::ReadString(parameters, "last_scene")) last_scene_ = *scene;
  account_->SavePreviousRoom();
  interface_->SetFooterActive(Value{{"active", false}});
  openScope_.Subscribe(
      m_interface::Event_Interface_SystemBack_Pressed,
      [this](const std::string&, const platform::Payload&) { account_->CloseAccountPage(); });
}

// Undoes PreOpen's footer change and empties the form, so a typed password does not stay in the
// fields for the next opening.
void v_signin::Close(const Value& parameters) {
  screen_base::Close(parameters);
  interface_->SetFooterActive(Value{{"active", true}});
  ResetFields();
}

void v_signin::ButtonPress(const std::string& id) {
  Trace("Press button: <" + id + ">");
  // The base form gets the first look at an id; a true result means it has dealt with the press,
  // and the branches below must not run as well.
  if (FormButtonPress(id)) return;
  if (id == "signup") {
    env_.platform.bridge.LogAnalytics(
        "SignUpPopup", Value{{"reg_source", "registration"}, {"reg_success", "empty"}}, true);
    account_->ChangeScene("v_signup", Value{{"last_scene", "registration"}});
    env_.toolkit.PlayTapSound(vazevev::ButtonTap);
  } else if (id == "forgot") {
    ForgotPassword();
  } else if (id == "signin") {
    SignIn();
  }
}

void v_signin::SignIn() {
  LogClick("SignIn");
  env_.toolkit.PlayTapSound(vazevev::ButtonTap);
  env_.toolkit.TapAnimation(vazevev::ScaleAnimation, "obj_v_signin_signin");
  const std::string login = FieldText("player_name");
  const std::string password = FieldText("password");
  // Both checks run before either result is tested, so a player with two bad fields sees both
  // messages at once. The results go to ShowFieldError even when they hold no error.
  const auto loginError = account_rules::LoginError(login);
  const auto passwordError = account_rules::PasswordError(password);
  ShowFieldError("player_name", loginError);
  ShowFieldError("password", passwordError);
  if (loginError || passwordError) return;
  interface_->ShowWaiting("str_v_waiting_server");
  // Subscribed before the request is sent, so an answer raised during TrySignIn itself would still
  // be heard.
  loginScope_.Subscribe(m_account::Event_User_LoggedIn,
                        [this](const std::string&, const platform::Payload& payload) {
                          UserLoggedIn(payload.value);
                        });
  account_->TrySignIn(Value{{"loginOrEmail", login}, {"password", password}});
}

void v_signin::UserLoggedIn(const Value& payload) {
  // An empty last_scene_ equals neither string, so source stays empty for any other way in. The
  // sign-up screen passes "sign_up" when its link leads here.
  std::string source;
  if (last_scene_ == "sign_up") source = "sign_in_here";
  if (last_scene_ == "my_account") source = "change_player";
  // A payload that is not an object, or one without a status, counts as a refusal, because the
  // default is a null Value.
  const bool success = payload.is_object() && payload.value("status", Value()) == true;
  env_.platform.bridge.LogAnalytics(
      "SignInPopup", Value{{"login_source", source}, {"login_success", success}}, true);
  loginScope_.End();
  WaitForRequests();
  if (success) {
    account_->ChangeScene("v_myaccount");
    return;
  }
  // A refusal without a message leaves the error line as it was.
  auto message = platform::ReadString(payload, "message");
  if (!message) return;
  std::string text = *message;
  // Only the first byte is raised, so "wrong password" becomes "Wrong password". The cast to
  // unsigned char is needed because islower and toupper are undefined for negative char values.
  if (!text.empty() && std::islower(static_cast<unsigned char>(text[0]))) {
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  }
  if (auto* line = S().Get<platform::Text>("txt_v_signin_player_name_error")) {
    line->SetText(text);
    line->SetVisible(true);
  }
}

void v_signin::ForgotPassword() {
  LogClick("Forgot");
  auto params = std::make_shared<dialogParams>();
  // Runs when the dialog is accepted, not when it opens. The first argument is taken as the
  // e-mail; a missing or non-string one becomes an empty string and is still passed to the model.
  params->acceptCallback = scope_.Guard([this](const std::vector<Value>& args) {
    const std::string email =
        !args.empty() && args[0].is_string() ? args[0].get<std::string>() : std::string();
    resetScope_.Subscribe(m_account::Event_User_PasswordReset,
                          [this](const std::string&, const platform::Payload& payload) {
                            // One answer ends the subscription. Success closes the dialog, while a
                            // refusal keeps it open with the message inside, so the player can
                            // correct the address and accept again.
                            resetScope_.End();
                            interface_->HideWaiting();
                            const Value& answer = payload.value;
                            if (answer.is_object() && answer.value("status", Value()) == true) {
                              interface_->HideDialog("forgot_password");
                            } else if (auto message = platform::ReadString(answer, "message")) {
                              interface_->SetDialogErrors("forgot_password", {*message});
                            }
                          });
    interface_->ShowWaiting("str_v_waiting_default");
    account_->TryResetPasswrod(Value{{"email", email}});
  });
  interface_->ShowDialog("forgot_password", params);
  env_.toolkit.PlayTapSound(vazevev::ButtonTap);
}

void v_signin::Social(const std::string& provider) {
  // A social login joins the form's path at UserLoggedIn, so analytics and the scene change are
  // shared. The last callback does nothing here, where the sign-up screen passes one that opens an
  // error dialog.
  StartSocial(
      provider,
      [this](const Value& params) {
        loginScope_.Subscribe(m_account::Event_User_LoggedIn,
                              [this](const std::string&, const platform::Payload& payload) {
                                UserLoggedIn(payload.value);
                              });
        account_->TrySignIn(Value(params));
      },
      [] {});
}

}  // namespace hub
