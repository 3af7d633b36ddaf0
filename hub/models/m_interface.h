// m_interface: the interface model, the one way screens and models reach the shared widgets.
// For now it offers what the hub's roots and the screens call: it re-sends every
// "Event_Scene_Updated" that carries a payload as "Event_Interface_Scene_Updated" (the same
// payload), passes scene switches and queries through to the model root, gives the bar
// heights, switches the footer on and off, and asks the dialog layer for the reconnect dialog. The
// widgets' behaviour comes with the interface-widgets feature.
#pragma once

#include <optional>
#include <string>

#include "hub/models/model_base.h"
#include "hub/names.h"
#include "platform/value.h"

namespace hub {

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
  static constexpr const char* Event_Interface_Dialog_Show = "Event_Interface_Dialog_Show";
  static constexpr const char* Event_Interface_Dialog_Hide = "Event_Interface_Dialog_Hide";
  static constexpr const char* Event_Interface_Dialog_SetErrors =
      "Event_Interface_Dialog_SetErrors";
  static constexpr const char* Event_Interface_SystemBack_Pressed =
      "Event_Interface_SystemBack_Pressed";
  static constexpr const char* Event_MailWindow_Closed = "Event_MailWindow_Closed";
  static constexpr const char* Event_User_PasswordReset = names::Event_User_PasswordReset;

  static constexpr double kHeaderHeight = 170;
  static constexpr double kFooterHeight = 222;

  explicit m_interface(HubEnv& env);
  void Initialize(m_vazevev& root) override;

  // Pass-throughs to the model root.
  void SceneSwitch(const std::optional<std::string>& scene, bool isBack = false,
                   const platform::Value& parameters = nullptr);
  std::optional<std::string> SceneGetCurrent() const;
  std::optional<std::string> SceneGetPrevious() const;

  // Bar heights in screen pixels: 170 x s and (222 + bottom inset) x s.
  double GetHeaderHeight() const { return kHeaderHeight * scale_; }
  double GetFooterHeight() const { return (kFooterHeight + bottomInset_) * scale_; }

  // Sends "Event_Interface_SetFooter_Active" with {active}.
  void SetFooterActive(const platform::Value& data);

  // Asks the dialog layer for the "connection" dialog.
  void ShowDialogReconnect();

 private:
  double scale_ = 1.0;
  double bottomInset_ = 0.0;
};

}  // namespace hub
