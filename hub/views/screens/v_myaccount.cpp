/*
 * Places, fills and drives the objects of the account scene. Init has to run first: it stores the
 * models, the scale and the screen size that the other methods read, wires the buttons to
 * ButtonPress and lays out what does not depend on the player. PreOpen then fills the page and
 * subscribes to data updates, which run the same fill again, so the face, the texts and the gender
 * marker are derived together from one read of the model. The profile record is shared with the
 * model by pointer: a gender tap edits it in place at once, and a timer passes the choice on
 * later.
 */
#include "hub/views/screens/v_myaccount.h"

#include <algorithm>
#include <vector>

#include "hub/models/m_account.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/vazevev/vazevev.h"
#include "hub/views/screens/profile_changes.h"
#include "hub/views/v_vazevev.h"
#include "platform/facts.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/strings.h"

namespace hub {

using platform::Value;

namespace {

// A namespace-scope object, so the page registers itself during static initialisation. The
// accessors stand in the order of Init's parameters: account, interface, net.
const ModuleRegistration registration{ScreenModule<v_myaccount>(
    90, &v_myaccount::Init, &m_vazevev::Account, &m_vazevev::Interface, &m_vazevev::Net)};

// Each word is both the value stored under "gender" and the suffix of a toggle's and a label's
// object name, so changing one means renaming scene objects too.
constexpr const char* kGenders[] = {"male", "female", "other"};
// The order matters: Layout stacks the first five from top to bottom and skips the last, which is
// placed on its own. The fill shows this list and hides kGuestFace, or the reverse.
constexpr const char* kUserFace[] = {
    "obj_v_myaccount_player_name", "obj_v_myaccount_password", "obj_v_myaccount_email",
    "obj_v_myaccount_birthday",    "obj_v_myaccount_sex",      "obj_v_myaccount_change_player"};
constexpr const char* kGuestFace[] = {
    "obj_v_myaccount_info",     "spr_v_myaccount_guest_face", "txt_v_myaccount_player_name_copy",
    "txt_v_myaccount_subtitle", "obj_v_myaccount_signup",     "obj_v_myaccount_signin"};
// Row pitch and row height inside the rows block, design units.
constexpr double kRowPitch = 302;
constexpr double kRowHeight = 262;

}  // namespace

v_myaccount::v_myaccount(HubEnv& env) : screen_base(env, kName, kTag) {}
// Defined here because the header only forward-declares profile_changes, and unique_ptr needs the
// complete type to delete it.
v_myaccount::~v_myaccount() = default;

void v_myaccount::Init(m_account& account, m_interface& interface, m_net& net) {
  account_ = &account;
  interface_ = &interface;
  net_ = &net;
  // The profile changes close the page through ButtonPress, so such a close also plays the tap
  // sound and logs the click like a press on the close button.
  changes_ =
      std::make_unique<profile_changes>(env_, account, interface, [this] { ButtonPress("close"); });
  // Scale and size must be set before Layout() below, which computes every position from them.
  s_ = env_.toolkit.GetScaleFactor();
  const platform::Size app = env_.toolkit.GetAppSize();
  w_ = app.w;
  h_ = app.h;

  ButtonInit("obj_v_myaccount_close", [this] { ButtonPress("close"); });
  for (const char* row : {"player_name", "password", "email", "birthday"}) {
    // The object is named after "player_name" but ButtonPress expects "name"; the other three rows
    // use their own name as id.
    const std::string id = std::string(row) == "player_name" ? "name" : row;
    ButtonInit("layout_v_myaccount_" + std::string(row) + "_button",
               [this, id] { ButtonPress(id); });
  }
  for (const char* gender : kGenders) {
    const std::string g = gender;
    // The handler keeps its own copy of g, which ends with this loop pass.
    ButtonInit("obj_v_myaccount_sex_field_" + g, [this, g] { ButtonPress("sex", g); });
    Bind<platform::Text>("txt_v_myaccount_sex_" + g);
  }
  ButtonInit("layout_v_myaccount_change_player_button", [this] { ButtonPress("change_player"); });
  ButtonInit("obj_v_myaccount_signin", [this] { ButtonPress("signin"); });
  ButtonInit("layout_v_myaccount_signup", [this] { ButtonPress("signup"); });
  ButtonInit("obj_v_myaccount_moreinfo", [this] { ButtonPress("moreinfo"); });
  ButtonInit("txt_v_myaccount_uid_copy", [this] { ButtonPress("copy"); });
  Layout();
  Trace("Loaded!");
}

void v_myaccount::Layout() {
  platform::Scene& scene = env_.platform.scene;
  const double s = s_;
  if (auto* layout = Bind<platform::Layout>("layout_v_myaccount")) layout->SetSize(w_, h_);
  if (platform::Object* back = Bind("spr_v_myaccount_back", platform::Kind::kSprite)) {
    env_.toolkit.SetBackgroundScale("spr_v_myaccount_back");
    back->SetPosition(w_ / 2, h_ / 2);
  }
  const double header = interface_->GetHeaderHeight();
  // The close button: a square of 100 x s, at least 60 pixels, 40 in from the right and below
  // the header bar, which shows on this page and would cover it.
  if (platform::Object* close = Bind("obj_v_myaccount_close", platform::Kind::kPlain)) {
    // With s = 0.5 the side would be 50, so it becomes 60 and the scale 0.6; with s = 1 it is 100
    // and the scale 1. The margin of 40 still follows s.
    const double c = std::max(60.0, 100 * s);
    close->SetPosition(w_ - c / 2 - 40 * s, header + c / 2 + 40 * s);
    close->SetScale(c / 100);
  }
  const double footerTop = h_ - interface_->GetFooterHeight();
  double titleH = 0;
  if (auto* title = Bind<platform::Text>("txt_v_myaccount_title")) {
    // The limit comes before the measurement because wrapping changes the height. titleH stays in
    // unscaled units and is multiplied by s wherever it is used: a height of 80 at s = 0.5 puts
    // the centre 40 below the header.
    title->SetWidthLimit(1100);
    titleH = title->DrawSize().h;
    title->SetScale(s);
    titleY_ = header + (40 + titleH / 2) * s;
    title->SetPosition(w_ / 2, titleY_);
  }
  auto place = [&](const char* name, double x, double y) {
    if (platform::Object* o = Bind(name, platform::Kind::kPlain)) {
      o->SetPosition(x, y);
      o->SetScale(s);
    }
  };
  // The rows, one under the other inside their block.
  int i = 0;
  for (const char* row : kUserFace) {
    if (std::string(row) == "obj_v_myaccount_change_player") continue;
    // Offsets 0, 302, 604, 906 and 1208 in unscaled units; the block itself gets the scale s
    // further down. The index advances even when a row is not found, so the others keep their
    // places.
    if (platform::Object* o = Bind(row, platform::Kind::kPlain)) o->SetPosition(0, i * kRowPitch);
    ++i;
  }
  // The change-player button at the left edge, 530 above the footer; the rows between the
  // title and the button's top with equal gaps (they never reach into the button).
  const double changeY = footerTop - 530 * s;
  place("obj_v_myaccount_change_player", 0, changeY);
  const double firstTop = titleY_ + (titleH / 2 + 40) * s;
  // Five rows take four pitches plus the height of the last one: 4 * 302 + 262 = 1470 design
  // units.
  const double blockH = (4 * kRowPitch + kRowHeight) * s;
  // What is left between the title and the button is split in two, so 100 spare pixels put the
  // block 50 lower. When nothing is left the gap is 0, which keeps the block from moving up into
  // the title.
  const double gap = std::max(0.0, (changeY - 100 * s - firstTop - blockH) / 2);
  place("obj_v_myaccount_rows", w_ / 2, firstTop + gap);
  place("obj_v_myaccount_terms", w_ / 2, footerTop - 190 * s);

  // The guest face is placed at every fill; its parts are centred on the screen.
  for (const char* part :
       {"obj_v_myaccount_info", "obj_v_myaccount_signup", "obj_v_myaccount_signin"}) {
    // The zero is provisional: PlaceGuestFace sets the real height before the guest face is shown.
    place(part, w_ / 2, 0);
  }
  for (const char* part : {"spr_v_myaccount_guest_face", "txt_v_myaccount_player_name_copy",
                           "txt_v_myaccount_subtitle"}) {
    if (platform::Object* o = scene.Find(part)) {
      o->SetScale(s);
      o->SetX(w_ / 2);
    }
  }
  // The sign-in link's underline and press area follow its drawn text.
  if (auto* text = Bind<platform::Text>("txt_v_myaccount_signin")) {
    const platform::Size size = text->DrawSize();
    if (auto* line = Bind<platform::Sprite>("spr_v_myaccount_signin_line")) {
      // Only the width is stretched: a text 340 wide gives a scale of 5, and the line keeps its
      // thickness.
      line->SetScale(size.w / 68, 1);
      line->SetY(size.h / 2 - 14);
    }
    if (platform::Object* link = scene.Find("obj_v_myaccount_signin")) {
      link->SetInputRect({-size.w / 2, -size.h / 2, size.w, size.h});
    }
  }
  // The copy link's press area is its drawn text (right-aligned at its position).
  if (auto* copy = Bind<platform::Text>("txt_v_myaccount_uid_copy")) {
    const platform::Size size = copy->DrawSize();
    // The text ends at its position, so the area runs leftwards from there: a text 200 wide takes
    // x from -200 to 0.
    copy->SetInputRect({-size.w, -size.h / 2, size.w, size.h});
  }
  Bind<platform::Text>("txt_myaccunt_uid");
  Bind<platform::Text>("txt_v_myaccount_email_temporary");
  Bind<platform::Text>("txt_v_myaccount_birthday_istemp");
  Bind("obj_v_myaccount_sex_active", platform::Kind::kPlain);
}

// Stacks the guest parts downwards from the title's centre, so it depends on the titleY_ that
// Layout has stored. The subtitle is measured again on each call and the two buttons follow its
// lower edge.
void v_myaccount::PlaceGuestFace() {
  platform::Scene& scene = env_.platform.scene;
  const double s = s_;
  const double top = titleY_;
  if (platform::Object* info = scene.Find("obj_v_myaccount_info")) info->SetY(top + 280 * s);
  if (platform::Object* face = scene.Find("spr_v_myaccount_guest_face")) face->SetY(top + 490 * s);
  if (platform::Object* name = scene.Find("txt_v_myaccount_player_name_copy")) {
    name->SetY(top + 640 * s);
  }
  // Starts at the subtitle's centre, so the buttons still get a place when there is no subtitle.
  // With s = 1 and a subtitle 100 high, bottom is top + 832, the sign-up button lands at top + 932
  // and the sign-in link at top + 1366.
  double bottom = top + 782 * s;
  if (auto* subtitle = scene.Get<platform::Text>("txt_v_myaccount_subtitle")) {
    const double h = subtitle->DrawSize().h;
    subtitle->SetY(top + 782 * s);
    bottom += h * s / 2;
  }
  const double buttonTop = bottom + 100 * s;
  if (platform::Object* signup = scene.Find("obj_v_myaccount_signup")) signup->SetY(buttonTop);
  if (platform::Object* signin = scene.Find("obj_v_myaccount_signin")) {
    signin->SetY(buttonTop + (184 + 250) * s);
  }
}

// ---- Opening and closing ----------------------------------------------------------------------

void v_myaccount::PreOpen(const Value& parameters) {
  (void)parameters;
  // Set at every opening, so the way back does not depend on the screen the player came from.
  account_->SavePreviousRoom(std::string("v_settings"));
  // The first fill is called directly; the subscription below only covers updates that arrive
  // later.
  UpdateViewByUserData();
  interface_->CreateTermsPanel("myaccount");
  openScope_.Subscribe(
      m_account::Event_User_DataUpdated,
      [this](const std::string&, const platform::Payload&) { UpdateViewByUserData(); });
  // System back goes straight to the model, without the tap sound and the click log of the close
  // button.
  openScope_.Subscribe(
      m_interface::Event_Interface_SystemBack_Pressed,
      [this](const std::string&, const platform::Payload&) { account_->CloseAccountPage(); });
}

void v_myaccount::Open(const Value& parameters) {
  (void)parameters;
  // Asked again at each opening, so the dialog returns for as long as the model answers yes.
  if (account_->IsUserLessSixteenAge()) changes_->ShowDialogSixteenOnOpen();
}

void v_myaccount::Close(const Value& parameters) {
  // Counterpart of CreateTermsPanel in PreOpen; both must use the same key. A pending gender timer
  // is deliberately left running here.
  interface_->CloseTermsPanel("myaccount");
  screen_base::Close(parameters);
}

// ---- The fill ---------------------------------------------------------------------------------

void v_myaccount::SetValue(const std::string& text, const std::optional<std::string>& value,
                           const std::string& placeholder) {
  // A value shows the text and hides the placeholder. No value swaps them, or, when no placeholder
  // is named, leaves the text visible but blank. An empty string counts as a value, so it does not
  // bring up the placeholder.
  platform::Scene& scene = env_.platform.scene;
  if (auto* t = scene.Get<platform::Text>(text)) {
    t->SetText(value.value_or(""));
    t->SetVisible(value.has_value() || placeholder.empty());
  }
  if (!placeholder.empty()) {
    if (platform::Object* p = scene.Find(placeholder)) p->SetVisible(!value.has_value());
  }
}

// Accepts an id held as a string or as an integer; anything else, such as null, gives an empty
// string. The shown and the copied id both come from here, so they have the same form.
std::string v_myaccount::UserId() const {
  const Value id = net_->GetUserID();
  if (id.is_string()) return id.get<std::string>();
  if (id.is_number_integer()) return std::to_string(id.get<int64_t>());
  return "";
}

void v_myaccount::UpdateViewByUserData() {
  platform::Scene& scene = env_.platform.scene;
  userData_ = account_->GetAccountData();
  // Must be read before IsGuestFace(), which tests this stored role.
  user_role_ = account_->GetUserRole();
  const bool guest = IsGuestFace();
  for (const char* name : kUserFace) {
    if (platform::Object* o = scene.Find(name)) {
      // Visibility and input change together, so the hidden face does not take presses meant for
      // the other one.
      o->SetVisible(!guest);
      o->SetInput(!guest);
    }
  }
  for (const char* name : kGuestFace) {
    if (platform::Object* o = scene.Find(name)) {
      o->SetVisible(guest);
      o->SetInput(guest);
    }
  }
  if (guest) PlaceGuestFace();

  const Value empty = Value::object();
  // A reference to the record or to the local empty object, not a copy. Without a record the
  // fields read as absent, so the name is blank and the e-mail and birthday placeholders appear.
  const Value& profile = userData_ && userData_->is_object() ? *userData_ : empty;
  SetValue("txt_v_myaccount_player_name", platform::ReadString(profile, "name"));
  SetValue("txt_v_myaccount_password", std::string(kPasswordMask));
  SetValue("txt_v_myaccount_email", platform::ReadString(profile, "email"),
           "txt_v_myaccount_email_temporary");
  // The birthday as "7 March 2001"; a placeholder birth, none, or one that does not read as a
  // date shows the placeholder text.
  std::optional<std::string> birthday;
  const Value* attributes = platform::ReadObject(profile, "attributes");
  // Only a boolean true marks the date as temporary; a missing field yields null, which does not
  // equal true.
  const bool temporary = attributes && attributes->value("tmp_date", Value()) == true;
  if (auto birth = platform::ReadString(profile, "birth"); birth && !temporary) {
    const Value date = m_account::GetDateTableFromString(*birth);
    if (date.is_object()) {
      const std::vector<std::string> pieces = vazevev::StringDivide(*birth, "-");
      // For "2001-03-07" the day prints as 7, month 3 looks up "str_month_2" because those ids
      // count from zero, and the year is the text before the first dash.
      birthday = std::to_string(date["day"].get<int64_t>()) + " " +
                 env_.platform.strings.Get("str_month_" +
                                           std::to_string(date["month"].get<int64_t>() - 1)) +
                 " " + (pieces.empty() ? "" : pieces.front());
    }
  }
  SetValue("txt_v_myaccount_birthday", birthday, "txt_v_myaccount_birthday_istemp");
  if (auto* uid = scene.Get<platform::Text>("txt_myaccunt_uid")) {
    uid->SetText(env_.platform.strings.Get(kUidText, {UserId()}));
  }

  std::string gender = "other";
  if (userData_ && userData_->is_object()) {
    if (auto held = platform::ReadString(*userData_, "gender")) {
      // A missing gender is written into the model's record as "other", in memory only; nothing is
      // sent from here.
      gender = *held;
    } else {
      (*userData_)["gender"] = gender;
    }
  }
  MarkGender(gender);
}

// ---- Gender -----------------------------------------------------------------------------------

void v_myaccount::MarkGender(const std::string& gender) {
  // One marker serves all three toggles by moving from parent to parent. A gender with no toggle
  // of its own hides it, and then no label gets the selected colour either.
  platform::Scene& scene = env_.platform.scene;
  platform::Object* marker = scene.Find("obj_v_myaccount_sex_active");
  platform::Object* toggle = scene.Find("obj_v_myaccount_sex_field_" + gender);
  if (marker && toggle) {
    // Above the toggle's frame, below its icon and text.
    scene.AttachAt(*marker, *toggle, 1);
    // Relative to the new parent, so it has to follow the attach.
    marker->SetPosition(0, 0);
    marker->SetVisible(true);
  } else if (marker) {
    marker->SetVisible(false);
  }
  SetSexTextColors(gender);
}

void v_myaccount::SetSexTextColors(const std::string& gender) {
  // Recolours all three labels each time, so the previous choice needs no remembering.
  for (const char* g : kGenders) {
    if (auto* text =
            env_.platform.scene.Get<platform::Text>("txt_v_myaccount_sex_" + std::string(g))) {
      text->SetFontColor(gender == g ? platform::Color{1, 1, 1}
                                     : platform::Color{0.549, 0.6235, 1});
    }
  }
}

void v_myaccount::ChangeUserGender(const std::string& gender) {
  std::string current = "other";
  if (userData_ && userData_->is_object()) {
    current = platform::ReadString(*userData_, "gender").value_or(current);
  }
  // Tapping the current choice starts no save. Without a record or a stored gender the current
  // choice counts as "other", matching what the fill marks.
  if (gender == current) return;
  MarkGender(gender);
  // Updated before the save, so the next tap is compared with the latest choice and not with the
  // last saved one.
  if (userData_ && userData_->is_object()) (*userData_)["gender"] = gender;
  // Restarts the wait: with taps on "female" at 0 s and "other" at 0.4 s, only "other" is saved,
  // at 1.4 s.
  env_.toolkit.StopTimer(kGenderTimer);
  // The save goes out also when the page has closed meanwhile.
  env_.toolkit.StartTimer(kGenderTimer, kGenderDelay, scope_.Guard([this, gender] {
    account_->UpdateUserData(Value{{"gender", gender}});
  }));
}

// ---- Buttons and popups -----------------------------------------------------------------------

void v_myaccount::ButtonPress(const std::string& id, const std::string& gender) {
  // The gender argument matters to "sex" alone. An id that matches no branch is still traced and
  // still plays the sound.
  Trace("Press button: <" + id + ">");
  env_.toolkit.PlayTapSound(vazevev::ButtonTap);
  if (id == "close") {
    ClickFields fields;
    fields.button_source = "close";
    fields.popup_name = "myaccount";
    LogClickButton(env_, fields);
    account_->CloseAccountPage();
  } else if (id == "name") {
    changes_->ShowDialogChangeName();
  } else if (id == "password") {
    changes_->ShowDialogChangePassword();
  } else if (id == "email") {
    changes_->ShowDialogChangeMail();
  } else if (id == "birthday") {
    changes_->ShowDialogChangeBirthday();
  } else if (id == "sex") {
    ChangeUserGender(gender);
  } else if (id == "change_player" || id == "signin") {
    // Both faces lead to the same screen; the id only decides which object is animated.
    account_->ChangeScene("v_signin", Value{{"last_scene", "my_account"}});
    env_.toolkit.TapAnimation(vazevev::ScaleAnimation, id == "signin"
                                                           ? "obj_v_myaccount_signin"
                                                           : "obj_v_myaccount_change_player");
  } else if (id == "signup") {
    env_.platform.bridge.LogAnalytics(
        "SignInPopup", Value{{"login_source", "change_player"}, {"login_success", "empty"}}, true);
    account_->ChangeScene("v_signup", Value{{"last_scene", "my_account"}});
  } else if (id == "moreinfo") {
    ClickFields fields;
    fields.button_source = "info";
    fields.info_type = "acc_info";
    fields.popup_name = "myaccount";
    LogClickButton(env_, fields);
    InfoShow();
  } else if (id == "copy") {
    CopyId();
  }
}

void v_myaccount::InfoShow() {
  platform::Object* info = env_.platform.scene.Find("obj_v_myaccount_info");
  platform::Object* more = env_.platform.scene.Find("obj_v_myaccount_moreinfo");
  // The button's X is local to the info block, which is centred and scaled by s: with a width of
  // 1000, s = 0.5 and a local X of 200, the popup points at 600. Without the button it points at
  // the screen's centre.
  const double x = w_ / 2 + (more ? more->X() : 0) * s_;
  // Under the button's lower edge.
  const double y = (info ? info->Y() : 0) + 95 * s_;
  const std::string text = env_.platform.strings.Get("str_v_settings_moreinfo_popup",
                                                     {env_.platform.facts.buildVersion, "v1.0"});
  interface_->ShowPopup(Value{{"x", x}, {"y", y}}, text, 1380);
}

void v_myaccount::CopyId() {
  env_.platform.bridge.SetClipboard(UserId());
  // Centred on the footer's upper edge. This call passes a string id with a final true, whereas
  // InfoShow passes text it has already looked up.
  interface_->ShowPopup(Value{{"x", w_ / 2}, {"y", h_ - interface_->GetFooterHeight()}},
                        "str_common_clipboard", 1380, true);
}

}  // namespace hub
