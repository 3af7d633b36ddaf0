/*
 * Keeps the top bar in step with the hub's scenes and runs its back and options buttons. Init
 * places the objects once and subscribes to the bus; after that ChangeStatus decides what is
 * visible for a scene, while ChangeTitle, fed by the scene event, decides whether back may act and
 * which game id to fall back on. SetInGame overrides both while a level runs. OpenOptions picks
 * the action of the manage entry, and the menu's actions ask GameId again when pressed.
 */
#include "hub/views/widgets/v_header.h"

#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/vazevev/vazevev.h"
#include "hub/views/screens/v_gamedescription.h"
#include "hub/views/v_vazevev.h"
#include "platform/animation.h"
#include "platform/bus.h"
#include "platform/facts.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/scene.h"

namespace hub {

static const ModuleRegistration registration{ViewModule<v_header>(ModuleKind::kWidget, 10)};

namespace {
using platform::AnimProperty;

constexpr const char* kShownOn[] = {"v_gamedescription", "v_settings", "v_myaccount", "v_signin"};
constexpr const char* kLogo = "assets/vazevev/resources/page_icons/icon_logo";

// The length test comes first because the subtraction is unsigned and would wrap for a short text.
// For gamedescription (15 letters) and description (11) the comparison starts at index 4.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
}  // namespace

v_header::v_header(HubEnv& env) : widget_base(env, kName, kTag) {
  for (const char* name : {kName, kBar, kButtons, kOptions, kCatcher, kShare, kManage}) {
    Bind(name, platform::Kind::kPlain);
  }
  for (const char* name :
       {"spr_v_header_back", "spr_v_header_logo", kBackButton, kOptionsButton, kOptionsBack}) {
    Bind<platform::Sprite>(name);
  }
}

void v_header::Init(m_interface& interface, m_vazevev& root, m_net& net) {
  widget_base::Init(interface, root, net);
  platform::Scene& scene = env_.platform.scene;
  const double s = env_.toolkit.GetScaleFactor();
  const auto size = env_.toolkit.GetAppSize();
  // The bar sits at the middle of the screen and carries the scale, so what lies inside it is
  // placed in design units from that middle. On a screen 1080 pixels wide with s = 0.5 the bar is
  // at x 540, the background is 2160 units wide and the back button goes to -1080 units, the left
  // edge.
  if (platform::Object* bar = scene.Find(kBar)) {
    bar->SetX(size.w / 2);
    bar->SetScale(s);
  }
  if (auto* back = scene.Find("spr_v_header_back")) back->SetW(size.w / s);
  if (env_.platform.facts.deviceModel == "iPhone X") {
    for (const char* name : {"spr_v_header_back", "spr_v_header_logo"}) {
      if (platform::Object* o = scene.Find(name)) o->SetVisible(false);
    }
  }
  if (platform::Object* back = scene.Find(kBackButton)) back->SetX(-(size.w / 2) / s);
  platform::Object* options = scene.Find(kOptionsButton);
  if (options) options->SetX((size.w / 2) / s);
  ButtonInit(kBackButton, [this] { ButtonPress(); });
  // The key arrives whether or not the buttons are visible, so ButtonPress itself has to test
  // inGame_ and backArmed_.
  scope_.Subscribe(m_interface::Event_Android_BackPressed,
                   [this](const std::string&, const platform::Payload&) { ButtonPress(); });
  ButtonInit(kOptionsButton, [this] { OpenOptions(); });
  if (platform::Object* menu = scene.Find(kOptions)) menu->SetPosition(0, 0);
  if (platform::Object* catcher = scene.Find(kCatcher)) {
    // In the options button's units: from the screen's left edge and top edge over the
    // whole screen.
    const double top = options ? -options->Y() : 0;
    catcher->SetInputRect({-(size.w / s), top, size.w / s, size.h / s});
    catcher->SetPressHandler([this](const platform::PointerEvent&) { HideOptions(false); });
  }
  ButtonInit(kShare, [this] { PressShare(); });
  scope_.Subscribe(
      m_interface::Event_Interface_Scene_Updated,
      [this](const std::string&, const platform::Payload& payload) { ChangeTitle(payload.value); });
  scope_.Subscribe(m_interface::Event_Interface_State_Updated);
  scope_.Subscribe(m_gameslist::Event_GamesList_GameLevel,
                   [this](const std::string&, const platform::Payload& payload) {
                     SetInGame(platform::ReadBool(payload.value, "running").value_or(false));
                   });
  Trace("Loaded!");
}

double v_header::GetHeaderHeight() const {
  return interface_ ? interface_->GetHeaderHeight() : 0;
}

// Without a scene both the bar and the buttons are hidden. Visibility is set on the bar object and
// not on the root, whose visibility belongs to SetInGame, so a scene change during a level does
// not undo the hiding.
void v_header::ChangeStatus(const std::optional<std::string>& scene) {
  status_ = scene;
  bool shown = false;
  for (const char* name : kShownOn) shown = shown || (scene && *scene == name);
  const bool buttons = scene && *scene == kGamePage;
  platform::Scene& sc = env_.platform.scene;
  if (shown) {
    if (auto* logo = sc.Get<platform::Sprite>("spr_v_header_logo")) logo->SetImage(kLogo);
  }
  if (platform::Object* bar = sc.Find(kBar)) {
    bar->SetVisible(shown);
    bar->SetInput(shown);
    bar->SetAlpha(1);
  }
  shown_ = shown;
  if (platform::Object* root = sc.Find(kName)) root->SetInput(shown && !inGame_);
  if (platform::Object* group = sc.Find(kButtons)) {
    group->SetVisible(buttons);
    group->SetInput(buttons);
  }
}

// The name loses its first two characters: v_gamedescription gives str_gamedescription_title, or
// str_gamedescription_from_offer_title when the previous scene was an offer's description. Without
// a scene in the event the old title, back state and game id stay.
void v_header::ChangeTitle(const platform::Value& response) {
  const std::optional<std::string> scene = platform::ReadString(response, "scene");
  if (!scene) return;
  const std::string name = scene->size() > 2 ? scene->substr(2) : std::string();
  const std::optional<std::string> prev = platform::ReadString(response, "prev");
  // Back needs both a description scene and a scene to return to. It is worked out anew at each
  // scene event, so ButtonPress need not clear it.
  backArmed_ = EndsWith(name, "description") && prev.has_value();
  const bool fromOffer = prev && prev->find("offerdescription") != std::string::npos;
  titleId_ = "str_" + name + (*scene == kGamePage && fromOffer ? "_from_offer_title" : "_title");
  if (*scene == kGamePage) {
    if (const platform::Value* params = platform::ReadObject(response, "parameters")) {
      if (const platform::Value* game = platform::ReadObject(*params, "game")) {
        if (std::optional<int64_t> id = platform::ReadInt(*game, "id")) gameId_ = *id;
      }
    }
  }
}

void v_header::SetInGame(bool running) {
  // While a game runs the bar is neither drawn nor pressed, and the back key belongs to the
  // game; on return it shows again as the current scene wants.
  inGame_ = running;
  if (running && optionsIsOpen_) HideOptions(true);
  if (platform::Object* root = env_.platform.scene.Find(kName)) {
    root->SetVisible(!running);
    root->SetInput(shown_ && !running);
  }
}

// An armed press both steps back and closes the menu; an unarmed one still closes an open menu.
// The menu goes at once so that it does not linger over the next scene.
void v_header::ButtonPress() {
  if (inGame_) return;
  if (backArmed_) {
    interface_->SceneSwitch(interface_->SceneGetPrevious(), true);
    env_.toolkit.PlayTapSound(vazevev::ButtonTap);
  }
  if (optionsIsOpen_) HideOptions(true);
}

std::optional<int64_t> v_header::GameId() const {
  if (auto page = env_.platform.registry.GlobalAs<v_gamedescription>(kGamePage)) {
    if (std::optional<int64_t> id = page->GetGameID()) return id;
  }
  return gameId_;
}

void v_header::OpenOptions() {
  platform::Scene& sc = env_.platform.scene;
  optionsIsOpen_ = true;
  if (platform::Object* menu = sc.Find(kOptions)) {
    menu->SetVisible(true);
    menu->SetInput(true);
    menu->SetScale(0);
    sc.Animate(*menu, AnimProperty::kScale, {{0, 0, {0, 0}}, {0.05, 0, {1, 1}}});
  }
  bool manageable = false;
  const std::optional<int64_t> gameId = GameId();
  if (gameId) {
    const platform::Value game = interface_->GetGameData(*gameId);
    // The flag is accepted as a boolean or as a number, so both true and 1 mean installed. A game
    // still being installed can be managed too; with no game id the entry is dimmed.
    const bool installed = platform::ReadBool(game, "installed").value_or(false) ||
                           platform::ReadNumber(game, "installed").value_or(0) != 0;
    m_gameslist* games = root_ ? root_->GamesList() : nullptr;
    manageable = installed || (games && games->IsGameInstallProcess(*gameId));
  }
  // The action is set at each opening because the game may have been installed or deleted since
  // the last one. The dimmed entry stays pressable and answers with a popup.
  if (manageable) {
    ButtonInit(kManage, [this] { OpenManage(); });
  } else {
    ButtonInit(kManage, [this] { ShowManagePopup(); });
  }
  if (platform::Object* manage = sc.Find(kManage)) manage->SetAlpha(manageable ? 1 : 0.5);
}

void v_header::HideOptions(bool not_slow) {
  platform::Scene& sc = env_.platform.scene;
  optionsIsOpen_ = false;
  platform::Object* menu = sc.Find(kOptions);
  if (!menu) return;
  menu->SetInput(false);
  if (not_slow) {
    sc.StopAnimation(*menu, AnimProperty::kScale);
    menu->SetVisible(false);
    return;
  }
  // The button is deaf during the 0.1 s shrink: a menu opened again in that time would be hidden
  // by the end function of this animation.
  if (platform::Object* button = sc.Find(kOptionsButton)) button->SetInput(false);
  sc.Animate(*menu, AnimProperty::kScale, {{0, 0, {1, 1}}, {0.1, 0, {0, 0}}}, false, [this] {
    platform::Scene& scene = env_.platform.scene;
    if (platform::Object* button = scene.Find(kOptionsButton)) button->SetInput(true);
    if (platform::Object* m = scene.Find(kOptions)) m->SetVisible(false);
  });
}

// Adds up the local positions in design units, then scales the sum and shifts x by half the
// screen, because the bar's origin is at the middle. With width 1080, s = 0.5 and x values 1080,
// -200 and -50, the sum is 830 and the point is 540 + 415 = 955.
platform::Value v_header::EntryPoint(const char* entry) const {
  platform::Scene& sc = env_.platform.scene;
  const double s = env_.toolkit.GetScaleFactor();
  double x = 0;
  double y = 0;
  for (const char* name : {kOptionsButton, kOptionsBack, entry}) {
    if (platform::Object* o = sc.Find(name)) {
      x += o->X();
      y += o->Y();
    }
  }
  return platform::Value{{"x", env_.toolkit.GetAppSize().w / 2 + x * s}, {"y", y * s}};
}

void v_header::PressShare() {
  const std::optional<int64_t> gameId = GameId();
  const std::string game = gameId ? std::to_string(*gameId) : std::string("empty");
  LogClickButton(env_,
                 {.button_source = "share", .game_id = game, .popup_name = "gamedescription"});
  if (env_.platform.facts.platform == "pc") {
    if (platform::Object* share = env_.platform.scene.Find(kShare)) share->SetAlpha(0.5);
    interface_->ShowPopup(EntryPoint(kShare), kPcShareText, 800, false);
    return;
  }
  env_.platform.bridge.Share();
}

void v_header::OpenManage() {
  const std::optional<int64_t> gameId = GameId();
  if (!gameId) return;
  const int64_t id = *gameId;
  LogClickButton(
      env_,
      {.button_source = "manage", .game_id = std::to_string(id), .popup_name = "gamedescription"});
  m_gameslist* games = root_ ? root_->GamesList() : nullptr;
  const platform::Value gameData = games ? games->GetGameData(id) : platform::Value();
  HideOptions(false);
  // The id is captured by value, so the delete hits the game whose card was opened even if the
  // page has moved on by then. The games list is fetched again because this runs later.
  interface_->ShowDialogGameInfo(gameData, [this, id] {
    if (m_gameslist* list = root_ ? root_->GamesList() : nullptr) list->DeleteGame(id);
  });
}

void v_header::ShowManagePopup() {
  interface_->ShowPopup(EntryPoint(kManage), "str_options_download_game", std::nullopt, false);
}

}  // namespace hub
