/*
 * Runs the registration form, including a request that can time out and still be answered later.
 * SignUp checks the fields and hands over to SendUserSignupRequest, which starts a timer,
 * subscribes and calls the account model; Social skips the timer but shares the subscription.
 * Answers arrive in UserLoggedIn, and failures go to LogInError, whose retry button starts the
 * matching request again. loginScope_ and timedOut_ together tell which answer is still expected,
 * so they have to change together. PreOpen records the room to return to after a successful
 * registration.
 */
#include "hub/views/screens/v_signup.h"

#include <algorithm>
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

// The member list must match Init's parameters in order: account, interface, net.
static const ModuleRegistration registration{ScreenModule<v_signup>(
    110, &v_signup::Init, &m_vazevev::Account, &m_vazevev::Interface, &m_vazevev::Net)};

v_signup::v_signup(HubEnv& env) : account_form_screen(env, kName, kTag) {}

void v_signup::Init(m_account& account, m_interface& interface, m_net& net) {
  InitForm(account, interface, net);
}

void v_signup::InitScreen() {
  ButtonInit("obj_v_signup_signin", [this] { ButtonPress("signin"); });
  ButtonInit("layout_v_signup_signup", [this] { ButtonPress("signup"); });
  if (auto* hint = Bind<platform::Text>("txt_v_signup_password_info")) {
    hint->SetText(env_.platform.strings.Get(
        "str_signin_password_info",
        {std::to_string(account_rules::MIN_LEN), std::to_string(account_rules::MAX_LEN)}));
  }
  const double s = this->s();
  const double header = interface_->GetHeaderHeight();
  const double title = TextHeight("txt_v_signup_title");
  if (auto* t = Bind<platform::Text>("txt_v_signup_title")) {
    t->SetWidthLimit(1280);
    t->SetScale(s);
    t->SetPosition(w_ / 2, header + 40 * s + title * s / 2);
  }
  // Offsets are design units times s, added to the header's pixels. With header 200, title 100 and
  // s 0.5, the e-mail block starts at 305, the password at 485, the button at 685 and the sign-in
  // link at 827.
  const double emailTop = header + (40 + title + 70) * s;
  PlaceBlock("obj_v_signup_player_name", emailTop);
  const double passwordTop = emailTop + 360 * s;
  PlaceBlock("obj_v_signup_password", passwordTop);
  const double buttonTop = passwordTop + 400 * s;
  PlaceBlock("obj_v_signup_signup", buttonTop);
  PlaceLink("obj_v_signup_signin", buttonTop + (184 + 100) * s);
  PlaceClose(0);
  PlaceBlock("obj_v_signup_terms", h_ - 190 * s);
  const double n = static_cast<double>(Providers().size());
  // Stacked upwards from the screen's bottom: 190 units for the terms block, then the gaps and 201
  // units per provider. Two providers put the top 728 units above the bottom edge.
  PlaceSocial(h_ - (190 + 84 + 52 + n * (145 + 56)) * s);
}

void v_signup::PreOpen(const Value& parameters) {
  (void)parameters;
  account_->SavePreviousRoom();
  interface_->SetFooterActive(Value{{"active", false}});
  // Read after SavePreviousRoom, so it holds the room just saved. UserLoggedIn later reports it as
  // the registration source.
  last_scene_ = account_->GetPreviousRoom();
  if (auto* title = S().Get<platform::Text>("txt_v_signup_title")) {
    title->SetText(env_.platform.strings.Get("str_signup_title"));
  }
  if (auto* caption = S().Get<platform::Text>("txt_v_signup_signup")) {
    caption->SetText(env_.platform.strings.Get("str_myaccount_signup"));
  }
  // Must follow the caption's SetText, because the button's width is measured from the caption.
  SizeSignUpButton();
  interface_->CreateTermsPanel("signup", std::string("obj_v_signup_terms"));
  openScope_.Subscribe(
      m_interface::Event_Interface_SystemBack_Pressed,
      [this](const std::string&, const platform::Payload&) { account_->CloseAccountPage(); });
}

void v_signup::SizeSignUpButton() {
  // Design units inside the button's block (drawn at the scale factor): the caption's width
  // plus 75 on each side, at least 780; the frame's end caps keep their 104 units.
  auto* caption = S().Get<platform::Text>("txt_v_signup_signup");
  // A caption 500 wide needs only 650, so the button stays at 780 and runs from -390 to 390; one
  // 700 wide gives 850 and runs from -425 to 425. Touch area, frame and decor all use the same d
  // and must change together. Without a caption the minimum applies.
  const double d = std::max((caption ? caption->DrawSize().w : 0) + 150, 780.0);
  if (auto* area = S().Get<platform::Layout>("layout_v_signup_signup")) {
    area->SetPosition(-d / 2, 0);
    area->SetSize(d, 184);
    area->SetInputRect({0, 0, d, 184});
  }
  if (auto* frame = S().Get<platform::Grid>("grd_v_signup_signup")) {
    frame->SetFrame({-d / 2, 0, d, 184}, 104, 68);
  }
  if (platform::Object* decor = S().Find("spr_v_signup_signup_decor")) decor->SetX(-d / 2 + 20);
}

void v_signup::Close(const Value& parameters) {
  screen_base::Close(parameters);
  interface_->SetFooterActive(Value{{"active", true}});
  // Uses the same "signup" key that PreOpen gave to CreateTermsPanel.
  interface_->CloseTermsPanel("signup");
  ResetFields();
  // An answer that comes after the player left is the model's alone.
  loginScope_.End();
  timedOut_ = false;
  // Drops the pending time-out too, so its callback cannot raise the error dialog once the player
  // has left.
  env_.toolkit.StopTimer(kTimer);
}

void v_signup::ButtonPress(const std::string& id) {
  Trace("Press button: <" + id + ">");
  if (FormButtonPress(id)) return;
  if (id == "signin") {
    env_.platform.bridge.LogAnalytics(
        "SignInPopup", Value{{"login_source", "sign_in_here"}, {"login_success", "empty"}}, true);
    account_->ChangeScene("v_signin", Value{{"last_scene", "sign_up"}});
    env_.toolkit.PlayTapSound(vazevev::ButtonTap);
  } else if (id == "signup") {
    SignUp();
  }
}

void v_signup::Social(const std::string& provider) {
  StartSocial(
      provider,
      [this](const Value& params) {
        SubscribeAnswer();
        account_->TrySignIn(Value(params));
      },
      [this, provider] { LogInError(std::string(kSocialError), provider); });
}

void v_signup::SignUp() {
  LogClick("SignUp");
  env_.toolkit.PlayTapSound(vazevev::ButtonTap);
  env_.toolkit.TapAnimation(vazevev::ScaleAnimation, "obj_v_signup_signup");
  // The field named "player_name" holds the e-mail on this screen, hence the e-mail rule here and
  // the "email" key in the request.
  const auto emailError = account_rules::SignUpEmailError(FieldText("player_name"));
  const auto passwordError = account_rules::PasswordError(FieldText("password"));
  ShowFieldError("player_name", emailError);
  ShowFieldError("password", passwordError);
  if (emailError || passwordError) {
    Trace("not SendUserSignupRequest");
    return;
  }
  SendUserSignupRequest();
}

void v_signup::SubscribeAnswer() {
  // A new request starts with a clean flag; otherwise its refusal would be taken for a late answer
  // and silently dropped.
  timedOut_ = false;
  loginScope_.Subscribe(m_account::Event_User_LoggedIn,
                        [this](const std::string&, const platform::Payload& payload) {
                          UserLoggedIn(payload.value);
                        });
}

void v_signup::SendUserSignupRequest() {
  interface_->ShowWaiting(std::string(kWaitingText));
  // The timer starts before the request goes out, so an answer raised inside TrySignUp finds a
  // running timer to stop.
  env_.toolkit.StartTimer(kTimer, kTimeout, scope_.Guard([this] {
    // The order matters: LogInError ends the subscription and clears timedOut_, and
    // SubscribeAnswer clears it again, so the flag can only be set last.
    LogInError(std::nullopt);
    // The answer may still come; a success means the player is
    // registered, so it is taken (see UserLoggedIn).
    SubscribeAnswer();
    timedOut_ = true;
  }));
  SubscribeAnswer();
  account_->TrySignUp(
      Value{{"email", FieldText("player_name")}, {"password", FieldText("password")}});
}

void v_signup::UserLoggedIn(const Value& payload) {
  env_.toolkit.StopTimer(kTimer);
  const bool success = payload.is_object() && payload.value("status", Value()) == true;
  loginScope_.End();
  if (timedOut_) {
    // The answer of a request whose time-out opened the error dialog: only a success counts.
    timedOut_ = false;
    if (!success) return;
    // The dialog may already be gone, as the player can close it before the late success arrives.
    if (interface_->IsDialogTypeOpened("choice")) interface_->HideDialog("choice");
  }
  env_.platform.bridge.LogAnalytics(
      "SignUpPopup", Value{{"reg_source", last_scene_}, {"reg_success", success}}, true);
  // Success returns to the room saved in PreOpen, not to a fixed scene. A refusal with no message
  // only hides the waiting panel.
  if (success) {
    WaitForRequests();
    account_->ChangeScene(account_->GetPreviousRoom());
    return;
  }
  interface_->HideWaiting();
  if (auto message = platform::ReadString(payload, "message")) LogInError(*message);
}

void v_signup::LogInError(const std::optional<std::string>& text, const std::string& provider) {
  // Listening stops before the dialog opens, so the failed attempt cannot answer behind it; the
  // time-out handler subscribes again on purpose.
  loginScope_.End();
  timedOut_ = false;
  interface_->HideWaiting();
  auto params = std::make_shared<dialogParams>();
  params->title = "str_messagebox_title_error";
  // No text means a time-out, which falls back to the general 503 string.
  params->text = text ? *text : std::string("str_messagebox_title_error_503");
  params->buttonCancelText = "str_common_close";
  params->buttonAcceptText = "str_common_retry";
  params->autohide = true;
  params->acceptCallback = scope_.Guard([this, provider](const std::vector<Value>&) {
    // An empty provider means the form was used, and the retry reads the fields again; otherwise
    // the social flow restarts with the captured provider.
    if (provider.empty()) {
      SendUserSignupRequest();
    } else {
      Social(provider);
    }
  });
  interface_->ShowDialog("choice", params);
}

}  // namespace hub
