/*
 * Turns calls from screens and models into bus events, or into direct calls on widgets looked up
 * by name at that moment, so callers need no widget pointer of their own. Bars, dialogs, the
 * waiting indicator and the terms overlay are driven by events; the link bar and the keyboard are
 * called directly. Scene, account, network, settings and game-list work goes through the model
 * root, which Initialize attaches. Dialog flows hand their follow-up steps to the dialog as
 * callbacks, and the android back key is offered to one layer after another until one takes it.
 */
#include "hub/models/m_interface.h"

#include <utility>

#include "hub/interface_widgets.h"
#include "hub/models/m_account.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_net.h"
#include "hub/models/m_settings.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/vazevev/vazevev.h"
#include "platform/bus.h"
#include "platform/facts.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "platform/strings.h"

namespace hub {

namespace {

const ModuleRegistration registration{ModelModule<m_interface>("interface", 40)};

// Looks the widget up anew on each call and gives null when there is none under that name, so
// callers must test the result. Nothing here keeps the widget alive: use the pointer at once and
// do not store it.
template <class T>
T* Widget(platform::ModuleRegistry& registry, const char* name) {
  return registry.GlobalAs<T>(name).get();
}

}  // namespace

// The scale factor and the inset are read once, when the module is loaded.
m_interface::m_interface(HubEnv& env)
    : model_base(env, kTag),
      scale_(env.toolkit.GetScaleFactor()),
      bottomInset_(static_cast<double>(env.platform.facts.bottomInset)),
      mailScope_(env.platform.bus) {}

void m_interface::Initialize(m_vazevev& root) {
  // Attach comes before the subscriptions, since the handlers and the pass-throughs work through
  // root_.
  Attach(root);
  scope_.Subscribe(m_vazevev::Event_Scene_Updated,
                   [this](const std::string&, const platform::Payload& payload) {
                     // A scene update without a value is swallowed here, so listeners of the
                     // interface event can count on a non-null payload.
                     if (payload.value.is_null()) return;
                     env_.platform.bus.Send(Event_Interface_Scene_Updated, payload);
                   });
  // The back key is routed on android only; on other platforms OnBackPressed is never subscribed.
  if (env_.platform.facts.platform == "android") {
    scope_.Subscribe(Event_Android_BackPressed,
                     [this](const std::string&, const platform::Payload&) { OnBackPressed(); });
  }
  SetLongText();
  Trace("Loaded!");
}

// ---- Scenes ----------------------------------------------------------------------------------

void m_interface::SceneSwitch(const std::optional<std::string>& scene, bool isBack,
                              const platform::Value& parameters) {
  if (root_) root_->SceneSwitch(scene, isBack, parameters);
}

// Before a root is attached there is no current scene, and nullopt says so. Callers that compare
// the result with a scene name then simply get "not equal".
std::optional<std::string> m_interface::SceneGetCurrent() const {
  return root_ ? root_->SceneGetCurrent() : std::nullopt;
}

std::optional<std::string> m_interface::SceneGetPrevious() const {
  return root_ ? root_->SceneGetPrevious() : std::nullopt;
}

// ---- Bars ------------------------------------------------------------------------------------

void m_interface::SetFooterActive(const platform::Value& data) {
  env_.platform.bus.Send(Event_Interface_SetFooter_Active, data);
}

void m_interface::SetFooterInput(const platform::Value& data) {
  env_.platform.bus.Send(Event_Interface_SetFooter_Input, data);
}

// Shares its event with SetInput. Each sends a record with just its own key, so a listener has to
// check which of "visible" and "input" is present and leave the other state alone.
void m_interface::SetVisible(bool value) {
  env_.platform.bus.Send(Event_Interface_State_Updated, platform::Value{{"visible", value}});
}

void m_interface::SetInput(bool value) {
  env_.platform.bus.Send(Event_Interface_State_Updated, platform::Value{{"input", value}});
}

// ---- Terms and legal texts -------------------------------------------------------------------

void m_interface::TermsOfUseShow(const platform::Value& data) {
  env_.platform.bus.Send(Event_Interface_SceneTerms_Show, data);
}

void m_interface::CreateTermsPanel(const std::string& room,
                                   const std::optional<std::string>& attach) {
  // The request is not queued: when the link bar does not exist yet, the panel for this room is
  // not made later either, and the caller has to ask again.
  if (auto* links = Widget<interface_links>(env_.platform.registry, "v_interface")) {
    links->CallTermsPanel(room, attach);
  } else {
    Trace("[WARNING] CreateTermsPanel: no link bar yet for", room);
  }
}

void m_interface::CloseTermsPanel(const std::string& room) {
  // No trace when the link bar is missing: without it there is no panel to close.
  if (auto* links = Widget<interface_links>(env_.platform.registry, "v_interface")) {
    links->CloseTermsPanel(room);
  }
}

void m_interface::SetLongText() {
  // Fills the cache behind GetLongText. Both pages are asked for in English, whatever language the
  // hub shows.
  for (const char* page : {"privacy", "terms"}) {
    if (std::optional<std::string> text = env_.platform.bridge.LegalText(page, "en")) {
      longTexts_[page] = std::move(*text);
    } else {
      // Dropping the entry makes a repeated call behave like a first one: a page whose text is no
      // longer supplied reads as absent instead of keeping its former text.
      longTexts_.erase(page);
    }
  }
}

// Returns a copy, or nullopt for a page that SetLongText did not load, so an absent text can be
// told from an empty one.
std::optional<std::string> m_interface::GetLongText(const std::string& page) const {
  auto it = longTexts_.find(page);
  if (it == longTexts_.end()) return std::nullopt;
  return it->second;
}

// ---- Popup, page icon, input lock ------------------------------------------------------------

void m_interface::ShowPopup(const platform::Value& positions, const std::string& text,
                            std::optional<double> width, bool bHidePoint) {
  if (auto* links = Widget<interface_links>(env_.platform.registry, "v_interface")) {
    links->ShowPopupPoint(positions, text, width, bHidePoint);
  } else {
    Trace("[WARNING] ShowPopup: no popup yet");
  }
}

void m_interface::GetPageIcon(const std::string& page, const std::string& attach,
                              const std::optional<std::string>& title) {
  if (auto* links = Widget<interface_links>(env_.platform.registry, "v_interface")) {
    links->CreatePageIcon(page, attach, title);
  }
}

// The lock is a plain switch, not a counter: one LockAll(false) gives input back however many
// times LockAll(true) was called before.
void m_interface::LockAll(bool lock) {
  platform::Scene& scene = env_.platform.scene;
  // The hub container may be absent from the scene; the interface layer is switched in either
  // case.
  if (platform::Object* container = scene.Find("obj_level_hub")) container->SetInput(!lock);
  scene.InterfaceLayer().SetInput(!lock);
}

// ---- Keyboard --------------------------------------------------------------------------------

void m_interface::KeyboardShow(const std::string& txt_obj,
                               const std::optional<std::string>& deftext,
                               std::function<void()> returnfunc, std::function<void()> cancelfunc) {
  // Without a keyboard neither returnfunc nor cancelfunc is ever called, so a caller must not wait
  // for one of them to continue.
  if (auto* keyboard = Widget<keyboard_widget>(env_.platform.registry, "v_keyboard")) {
    keyboard->Show(txt_obj, deftext, std::move(returnfunc), std::move(cancelfunc));
  } else {
    Trace("[WARNING] KeyboardShow: no keyboard yet");
  }
}

void m_interface::KeyboardHide(const platform::Value& params, bool forced) {
  if (auto* keyboard = Widget<keyboard_widget>(env_.platform.registry, "v_keyboard")) {
    keyboard->Hide(params, forced);
  }
}

double m_interface::GetKeyboardHeigth() const {
  auto* keyboard = Widget<keyboard_widget>(env_.platform.registry, "v_keyboard");
  // A missing keyboard counts as height 0, so layout code can subtract the result without a test
  // of its own.
  return keyboard ? keyboard->GetKeyboardHeight() : 0.0;
}

// ---- Waiting indicator -----------------------------------------------------------------------

void m_interface::ShowWaiting(const std::optional<std::string>& waitingText) {
  platform::Value record = platform::Value::object();
  // The "message" key is always present and holds null when no text is given, so listeners can
  // read it without first checking for it.
  record["message"] = waitingText ? platform::Value(*waitingText) : platform::Value();
  env_.platform.bus.Send(Event_Interface_Waiting_Show, record);
}

void m_interface::HideWaiting() {
  env_.platform.bus.Send(Event_Interface_Waiting_Hide);
}

// ---- Dialogs ---------------------------------------------------------------------------------

void m_interface::ShowDialog(const std::string& dialogType, DialogParamsPtr params) {
  // A caller without options may pass null. A record that is passed in is changed: its dialogType
  // is overwritten, so that it agrees with the kind named in the event.
  if (!params) params = std::make_shared<dialogParams>();
  params->dialogType = dialogType;
  // The kind travels in the event's value, while the parameters go beside it as a shared pointer,
  // because their callbacks cannot be expressed as a JSON value.
  env_.platform.bus.Send(Event_Interface_Dialog_Show,
                         platform::Payload(platform::Value{{"dialogType", dialogType}}, params));
}

// With a kind, the event carries its name; without one it carries no value, which is how
// OnBackPressed asks for the top dialog to close.
void m_interface::HideDialog(const std::optional<std::string>& dialogType) {
  if (dialogType) {
    env_.platform.bus.Send(Event_Interface_Dialog_Hide, platform::Value(*dialogType));
  } else {
    env_.platform.bus.Send(Event_Interface_Dialog_Hide);
  }
}

bool m_interface::IsDialogTypeOpened(const std::string& dialogType) const {
  auto* layer = Widget<dialog_layer>(env_.platform.registry, "v_dialog");
  // With no dialog layer nothing can be open.
  if (!layer) return false;
  // The stack is copied into a Value array because the search helper works on values. Only a
  // result above zero counts as found.
  platform::Value stack = platform::Value::array();
  for (const std::string& kind : layer->GetDialogStack()) stack.push_back(kind);
  return vazevev::FindElementIndex(stack, dialogType, true) > 0;
}

void m_interface::SetDialogErrors(const std::string& dialogType,
                                  const std::vector<std::string>& errorsList) {
  platform::Value list = platform::Value::array();
  for (const std::string& error : errorsList) list.push_back(error);
  env_.platform.bus.Send(Event_Interface_Dialog_SetErrors,
                         platform::Value{{"errorsList", list}, {"dialogType", dialogType}});
}

// A close by kind falls back to the top instance when the kind is not open; the flows close
// only what they opened.
void m_interface::HideOpenDialog(const std::string& dialogType) {
  if (IsDialogTypeOpened(dialogType)) HideDialog(dialogType);
}

// Accepting leads into the network model's ReConnect after a delay, behind the waiting indicator;
// cancelling either leaves the program or just closes the dialog, depending on the connection at
// that moment.
void m_interface::ShowDialogReconnect() {
  auto params = std::make_shared<dialogParams>();
  params->acceptCallback = [this](const std::vector<platform::Value>&) {
    HideOpenDialog("connection");
    ShowWaiting("str_messagebox_waiting_connection");
    env_.toolkit.StartTimer(kReconnectTimer, kReconnectDelay, scope_.Guard([this] {
      // The root and the net model are looked up when the timer fires, not when it is started.
      if (m_net* net = root_ ? root_->Net() : nullptr) net->ReConnect();
    }));
  };
  params->cancelCallback = [this] {
    // The state is read at the moment of the press, not when the dialog was opened: the connection
    // may have come back in between, and then there is no reason to quit.
    m_net* net = root_ ? root_->Net() : nullptr;
    const bool serverError = net && !net->ServerError().is_null();
    // IsOnline can also answer nullopt for a state not yet known; comparing with true makes that
    // count as offline, as does a missing net model.
    const bool online = net && net->IsOnline() == true;
    if (serverError || !online) {
      env_.platform.bridge.Quit();
    } else {
      HideOpenDialog("connection");
    }
  };
  ShowDialog("connection", params);
}

// Asks twice before cleanCallback runs. The second question is opened from the first one's accept
// handler, and refusing either leaves the data untouched, since the callback is reached only
// through both.
void m_interface::ShowDialogClearData(std::function<void()> cleanCallback) {
  auto first = std::make_shared<dialogParams>();
  first->clerDataIcon = true;
  first->title = "str_settings_cleardata_title";
  first->text = "str_settings_cleardata_caption";
  first->acceptCallback = [this, cleanCallback](const std::vector<platform::Value>&) {
    auto second = std::make_shared<dialogParams>();
    second->clerDataIcon = true;
    second->title = "str_dialog_title_warning";
    second->text = "str_dialog_info_cleardata_confirm";
    second->acceptCallback = [this, cleanCallback](const std::vector<platform::Value>&) {
      // Both questions are of kind "choice" and the first was not closed when the second opened.
      // Each call closes one of them, so two calls are needed before the cleaning starts.
      HideOpenDialog("choice");
      HideOpenDialog("choice");
      if (cleanCallback) cleanCallback();
    };
    ShowDialog("choice", second);
  };
  ShowDialog("choice", first);
}

// The game card stays open beneath the delete confirmation, so declining the confirmation brings
// the player back to the card.
void m_interface::ShowDialogGameInfo(const platform::Value& gameData,
                                     std::function<void()> deleteCallback) {
  auto card = std::make_shared<dialogParams>();
  card->gameData = gameData;
  card->acceptCallback = [this, gameData, deleteCallback](const std::vector<platform::Value>&) {
    auto confirm = std::make_shared<dialogParams>();
    confirm->gameData = gameData;
    // The accept handler below closes only the card; the confirmation itself is marked autohide
    // and is not closed there.
    confirm->autohide = true;
    confirm->acceptCallback = [this, deleteCallback](const std::vector<platform::Value>&) {
      if (deleteCallback) deleteCallback();
      HideOpenDialog("game_info");
    };
    ShowDialog("game_delete", confirm);
  };
  ShowDialog("game_info", card);
}

// ---- Back routing ----------------------------------------------------------------------------

// The terms overlay opened over a dialog (its policy link) lies above the dialog layer.
bool m_interface::TermsAboveDialogs() const {
  // Positions among siblings can be compared only under one parent, so different parents give
  // false, as does either object being missing.
  platform::Scene& scene = env_.platform.scene;
  const platform::Object* terms = scene.Find("v_terms");
  const platform::Object* dialogs = scene.Find("v_dialog");
  return terms && dialogs && terms->Parent() == dialogs->Parent() &&
         terms->IndexInParent() > dialogs->IndexInParent();
}

// The order of the checks is the order of the layers, from the front backwards, and each layer
// that takes the key returns. Only a key that nobody took becomes the system-back event for the
// current screen.
void m_interface::OnBackPressed() {
  platform::ModuleRegistry& registry = env_.platform.registry;
  // The waiting indicator swallows the key without closing, so a running operation cannot be left
  // with it.
  if (auto* waiting = Widget<waiting_indicator>(registry, "v_waiting");
      waiting && waiting->IsWaitingShowed()) {
    Trace("Waiting is on screen: return");
    return;
  }
  // In the "v_club" scene an open keyboard does not take the key; it falls through to the terms,
  // dialog and game checks below.
  if (auto* keyboard = Widget<keyboard_widget>(registry, "v_keyboard");
      keyboard && keyboard->IsKeyboardShowed() &&
      SceneGetCurrent() != std::optional<std::string>("v_club")) {
    KeyboardHide();
    return;
  }
  auto* terms = Widget<terms_overlay>(registry, "v_terms");
  if (terms && terms->IsTermsShowed() && TermsAboveDialogs()) {
    env_.platform.bus.Send(Event_Interface_SceneTerms_Hide);
    return;
  }
  // HideDialog without a kind closes one dialog per press, so a stack of dialogs is left step by
  // step.
  if (auto* layer = Widget<dialog_layer>(registry, "v_dialog"); layer && layer->IsDialogShowed()) {
    Trace("Back key: the top dialog closes");
    HideDialog();
    return;
  }
  // Reached when no dialog is showing, whatever the layer order. Without this second check, terms
  // lying below an empty dialog layer would never take the key.
  if (terms && terms->IsTermsShowed()) {
    env_.platform.bus.Send(Event_Interface_SceneTerms_Hide);
    return;
  }
  // The game has the screen: the hub's screen lies hidden under it and must not step away
  // behind the player's back. What the key does in the game is the game's own business.
  if (IsGameRunning()) {
    Trace("Back key: a game is running, no hub screen takes it");
    return;
  }
  env_.platform.bus.Send(Event_Interface_SystemBack_Pressed);
}

// ---- Models reached on behalf of the views ---------------------------------------------------

platform::Value m_interface::GetGameData(int64_t game_id) const {
  m_gameslist* games = root_ ? root_->GamesList() : nullptr;
  return games ? games->GetGameData(game_id) : platform::Value();
}

bool m_interface::IsGameRunning() const {
  m_gameslist* games = root_ ? root_->GamesList() : nullptr;
  return games && games->IsGameRunning();
}

void m_interface::TryResetPasswrod(const platform::Value& data) {
  if (m_account* account = root_ ? root_->Account() : nullptr) account->TryResetPasswrod(data);
}

void m_interface::OpenSupportMailWindow(const std::string& sCause) {
  (void)sCause;
  platform::PlatformFacts& facts = env_.platform.facts;
  if (facts.platform == "pc") {
    // The desktop has no mail window: the support address opens as a mailto: link.
    if (m_settings* settings = root_ ? root_->Settings() : nullptr) settings->OpenUrl("email");
    return;
  }
  const platform::Strings& strings = env_.platform.strings;
  std::string userId;
  if (m_net* net = root_ ? root_->Net() : nullptr) {
    const platform::Value id = net->GetUserID();
    // A string id is taken as it is, because dump() would put quotation marks around it; a number
    // such as 42 becomes "42", and no id becomes an empty text.
    userId = id.is_string() ? id.get<std::string>() : (id.is_null() ? "" : id.dump());
  }
  const platform::Value mail{
      {"subject", strings.Get("str_support_mail_subject", {userId})},
      {"reciever", strings.Get("str_links_support_mail")},
      {"message", strings.Get("str_support_mail_body", {facts.buildVersion, facts.platform})}};
  // When no mail window can be opened, the player gets an information dialog instead, and nothing
  // is subscribed, as no closing event is to be expected.
  if (!env_.platform.bridge.OpenMailWindow(mail)) {
    auto params = std::make_shared<dialogParams>();
    params->title = "str_messagebox_title_info";
    params->text = "str_messagebox_support_nomessage";
    ShowDialog("info", params);
    return;
  }
  // Kept in a scope of its own, so that ending it drops this one subscription and leaves those in
  // scope_ alive.
  mailScope_.Subscribe(Event_MailWindow_Closed,
                       [this](const std::string&, const platform::Payload& payload) {
                         OnMailWindowClosed(payload.value);
                       });
}

void m_interface::OnMailWindowClosed(const platform::Value& payload) {
  // Ended first: one opened window is answered once, and a later closing event must not bring up a
  // second dialog.
  mailScope_.End();
  const std::optional<std::string> result = platform::ReadString(payload, "result");
  auto params = std::make_shared<dialogParams>();
  if (result == "ERROR") {
    params->title = "str_messagebox_title_error";
    params->text = "str_messagebox_support_error";
  } else if (result == "DONE") {
    params->title = "str_messagebox_title_info";
    params->text = "str_messagebox_support_message";
  } else {
    // A result other than "ERROR" or "DONE", or none at all, closes quietly without a message.
    return;
  }
  ShowDialog("info", params);
}

}  // namespace hub
