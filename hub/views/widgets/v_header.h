// v_header: the bar across the top of the game page, the settings, the account page and the
// sign-in screen, with the hub's logo. On the game page it offers a back button, which steps
// back to the scene below on the scene stack (also on the Android back key), and an options
// button with a small menu: share, and manage the game (its card with the delete).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hub/views/view_base.h"
#include "platform/value.h"

namespace hub {

class v_header : public widget_base, public scene_status_module {
 public:
  static constexpr const char* kName = "v_header";
  static constexpr const char* kTag = "[HEADER]";
  static constexpr const char* kBar = "obj_v_header";
  static constexpr const char* kButtons = "obj_v_header_buttons";
  static constexpr const char* kBackButton = "spr_v_header_button_back";
  static constexpr const char* kOptionsButton = "spr_v_header_button_share";
  static constexpr const char* kOptions = "obj_v_header_options";
  static constexpr const char* kOptionsBack = "spr_v_header_options_back";
  static constexpr const char* kCatcher = "obj_v_header_options_input";
  static constexpr const char* kShare = "obj_v_header_options_button_share";
  static constexpr const char* kManage = "obj_v_header_options_button_manage";
  static constexpr const char* kGamePage = "v_gamedescription";
  static constexpr const char* kPcShareText = "The button is not working.";

  explicit v_header(HubEnv& env);
  void Init(m_interface& interface, m_vazevev& root, m_net& net) override;

  // 170 x s screen pixels, from the interface model.
  double GetHeaderHeight() const;
  // Sets the bar and its buttons for the scene being opened.
  void ChangeStatus(const std::optional<std::string>& scene) override;
  const std::optional<std::string>& Status() const { return status_; }

  bool IsBackArmed() const { return backArmed_; }
  bool IsOptionsOpen() const { return optionsIsOpen_; }
  // The title string id of the scene last opened (no object shows it).
  const std::string& TitleId() const { return titleId_; }

  void ButtonPress();
  void OpenOptions();
  void HideOptions(bool not_slow);

 private:
  void ChangeTitle(const platform::Value& response);
  // Handler of "Event_GamesList_GameLevel".
  void SetInGame(bool running);
  void PressShare();
  void OpenManage();
  void ShowManagePopup();
  // The screen point of a menu entry, from the positions of the nested objects.
  platform::Value EntryPoint(const char* entry) const;

  std::optional<std::string> status_;
  bool backArmed_ = false;
  bool optionsIsOpen_ = false;
  bool shown_ = false;
  bool inGame_ = false;
  std::string titleId_;
  // The game page's game (GetGameID); the switch's parameters while the page has none.
  std::optional<int64_t> GameId() const;
  std::optional<int64_t> gameId_;
};

}  // namespace hub
