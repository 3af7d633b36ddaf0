// m_interface: the interface model, the one way screens and models reach the shared widgets
// (dialog layer, waiting indicator, on-screen keyboard, terms overlay, link bar and popup).
// It holds the names of the messages between screens and widgets, sends the widgets' messages,
// passes calls through to the widgets it finds by name (see hub/interface_widgets.h), routes
// the Android back key, and runs the dialog flows (reconnect, clear data, game card) and the
// support mail.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hub/models/model_base.h"
#include "hub/names.h"
#include "platform/value.h"

namespace hub {

// The parameters of one dialog. The very record a caller hands to ShowDialog travels with the
// show message and stays bound to the instance's buttons while the instance is open; the
// dialog layer writes `dialogType` and `dialogId` into it, the date picker `currentDate`.
// Records with functions are never serialised or traced: they carry what the player types.
struct dialogParams {
  // Arguments of the accept action, in order: none ("info", "choice", "game_info",
  // "game_delete", "connection", "sixteen_confirm"); the new name ("change_name"); the e-mail
  // text ("forgot_password", "change_email"); the old and the new password
  // ("change_password"); the date record {year, month, day} ("change_birthday").
  using AcceptCallback = std::function<void(const std::vector<platform::Value>& args)>;
  using CancelCallback = std::function<void()>;

  std::string dialogType;
  std::optional<int> dialogId;
  AcceptCallback acceptCallback;     // optional
  CancelCallback cancelCallback;     // optional; cancel or close ("connection": exit)
  bool autohide = false;             // the accept action also closes the dialog
  std::optional<std::string> title;  // string id or text
  std::optional<std::string> text;   // string id or text
  std::optional<std::string> oldName;
  platform::Value currentDate;                  // {year, month, day} or null
  platform::Value gameData;                     // game_record
  bool clerDataIcon = false;                    // the delete icon instead of the info icon
  std::optional<std::string> buttonCancelText;  // default "str_messagebox_button_cancel"
  std::optional<std::string> buttonAcceptText;  // default "str_common_ok"
};
using DialogParamsPtr = std::shared_ptr<dialogParams>;

class m_interface : public model_base {
 public:
  static constexpr const char* kTag = "[INTERFACE]";

  static constexpr const char* Event_Interface_Scene_Updated = "Event_Interface_Scene_Updated";
  static constexpr const char* Event_Interface_State_Updated = "Event_Interface_State_Updated";
  static constexpr const char* Event_Interface_SetFooter_Active =
      "Event_Interface_SetFooter_Active";
  static constexpr const char* Event_Interface_SetFooter_Input = "Event_Interface_SetFooter_Input";
  static constexpr const char* Event_Interface_SceneTerms_Show = "Event_Interface_SceneTerms_Show";
  static constexpr const char* Event_Interface_SceneTerms_Hide = "Event_Interface_SceneTerms_Hide";
  static constexpr const char* Event_Interface_Keyboard_KeyPressed =
      "Event_Interface_Keyboard_KeyPressed";
  static constexpr const char* Event_Interface_Keyboard_Shown = "Event_Interface_Keyboard_Shown";
  static constexpr const char* Event_Interface_Keyboard_Hides = "Event_Interface_Keyboard_Hides";
  static constexpr const char* Event_Interface_Waiting_Show = "Event_Interface_Waiting_Show";
  static constexpr const char* Event_Interface_Waiting_Hide = names::Event_Interface_Waiting_Hide;
  // Payload: Value {dialogType} with the DialogParamsPtr in its `ref` slot.
  static constexpr const char* Event_Interface_Dialog_Show = "Event_Interface_Dialog_Show";
  // Payload: the kind as a text, or none.
  static constexpr const char* Event_Interface_Dialog_Hide = "Event_Interface_Dialog_Hide";
  // Payload: errorsData {errorsList, dialogType}.
  static constexpr const char* Event_Interface_Dialog_SetErrors =
      "Event_Interface_Dialog_SetErrors";
  static constexpr const char* Event_Interface_SystemBack_Pressed =
      "Event_Interface_SystemBack_Pressed";
  static constexpr const char* Event_MailWindow_Closed = "Event_MailWindow_Closed";
  static constexpr const char* Event_User_PasswordReset = names::Event_User_PasswordReset;
  // The host's back key (Android only).
  static constexpr const char* Event_Android_BackPressed = "Event_Android_BackPressed";

  // The one-shot timer between the reconnect dialog's refresh and the server client's probe.
  static constexpr const char* kReconnectTimer = "tmr_common_starttimer_reconnect";
  static constexpr double kReconnectDelay = 2.0;

  static constexpr double kHeaderHeight = 170;
  static constexpr double kFooterHeight = 222;

  explicit m_interface(HubEnv& env);
  void Initialize(m_vazevev& root) override;

  // ---- Scenes: pass-throughs to the model root ---------------------------------------------
  void SceneSwitch(const std::optional<std::string>& scene, bool isBack = false,
                   const platform::Value& parameters = nullptr);
  std::optional<std::string> SceneGetCurrent() const;
  std::optional<std::string> SceneGetPrevious() const;

  // ---- Bars --------------------------------------------------------------------------------
  // 170 x s and (222 + bottom inset) x s, screen pixels, as read at load.
  double GetHeaderHeight() const { return kHeaderHeight * scale_; }
  double GetFooterHeight() const { return (kFooterHeight + bottomInset_) * scale_; }
  // "Event_Interface_SetFooter_Active" with `data` = {active}.
  void SetFooterActive(const platform::Value& data);
  // "Event_Interface_SetFooter_Input" with `data` = {active}; no widget acts on it.
  void SetFooterInput(const platform::Value& data);
  // "Event_Interface_State_Updated" with {visible} or {input}; nothing acts on it.
  void SetVisible(bool value);
  void SetInput(bool value);

  // ---- Terms and legal texts ---------------------------------------------------------------
  // "Event_Interface_SceneTerms_Show" with `data` = {button: "terms" or "privacy"}.
  void TermsOfUseShow(const platform::Value& data);
  // The room's link bar (inside the object `attach` when given); removes it again.
  void CreateTermsPanel(const std::string& room, const std::optional<std::string>& attach = {});
  void CloseTermsPanel(const std::string& room);
  // Reads the legal texts of "privacy" and "terms" in "en" from the consent bridge, once.
  void SetLongText();
  // The kept text of "terms" or "privacy"; nothing for another page or one never returned.
  std::optional<std::string> GetLongText(const std::string& page) const;

  // ---- Popup, page icon, input lock --------------------------------------------------------
  void ShowPopup(const platform::Value& positions, const std::string& text,
                 std::optional<double> width = {}, bool bHidePoint = false);
  void GetPageIcon(const std::string& page, const std::string& attach,
                   const std::optional<std::string>& title = {});
  // True takes input from the scene container "obj_level_hub" and the interface layer; false
  // gives it back.
  void LockAll(bool lock);

  // ---- Keyboard ----------------------------------------------------------------------------
  void KeyboardShow(const std::string& txt_obj, const std::optional<std::string>& deftext,
                    std::function<void()> returnfunc, std::function<void()> cancelfunc = {});
  void KeyboardHide(const platform::Value& params = nullptr, bool forced = false);
  // The keyboard's height in screen pixels; 0 while there is no keyboard.
  double GetKeyboardHeigth() const;

  // ---- Waiting indicator -------------------------------------------------------------------
  // "Event_Interface_Waiting_Show" with {message}; no text: the indicator's default.
  void ShowWaiting(const std::optional<std::string>& waitingText = {});
  // "Event_Interface_Waiting_Hide" without payload.
  void HideWaiting();

  // ---- Dialogs -----------------------------------------------------------------------------
  // Writes `dialogType` into `params` (a new record when null) and sends
  // "Event_Interface_Dialog_Show" with that very record.
  void ShowDialog(const std::string& dialogType, DialogParamsPtr params = nullptr);
  // "Event_Interface_Dialog_Hide" with the kind, or without payload: the dialog layer closes
  // the topmost instance of that kind, else the top instance, calling no callback.
  void HideDialog(const std::optional<std::string>& dialogType = {});
  // True when the kind is on the dialog layer's stack.
  bool IsDialogTypeOpened(const std::string& dialogType) const;
  // "Event_Interface_Dialog_SetErrors" with {errorsList, dialogType}.
  void SetDialogErrors(const std::string& dialogType, const std::vector<std::string>& errorsList);
  // The "connection" dialog: refresh closes it, shows the waiting indicator and after 2.0 s
  // asks the server client to reconnect; exit quits when offline or after a server error,
  // else only closes it.
  void ShowDialogReconnect();
  // Two "choice" questions; the second's OK closes both, then calls `cleanCallback`.
  void ShowDialogClearData(std::function<void()> cleanCallback);
  // The "game_info" card; its delete opens "game_delete", whose OK calls `deleteCallback`,
  // closes the card, and closes itself.
  void ShowDialogGameInfo(const platform::Value& gameData, std::function<void()> deleteCallback);

  // ---- Models reached on behalf of the views -----------------------------------------------
  platform::Value GetGameData(int64_t game_id) const;
  bool IsGameRunning() const;
  // {email}; the answer arrives later as "Event_User_PasswordReset".
  void TryResetPasswrod(const platform::Value& data);
  // The support mail (a mail link in the browser on "pc"); `sCause` changes nothing.
  void OpenSupportMailWindow(const std::string& sCause = {});

 private:
  void OnBackPressed();
  void HideOpenDialog(const std::string& dialogType);
  void OnMailWindowClosed(const platform::Value& payload);

  double scale_ = 1.0;
  double bottomInset_ = 0.0;
  std::map<std::string, std::string> longTexts_;
  // The mail result's subscription lives from an opened mail window to its result.
  Scope mailScope_;
};

}  // namespace hub
