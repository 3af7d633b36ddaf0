// v_footer: the tab bar at the bottom of the hub's screens. Four tabs open the games list, the
// promotion page, the club and the settings; a highlight slides under the tab of the open
// scene. It follows "Event_Interface_Scene_Updated", shows and hides with
// "Event_Interface_SetFooter_Active", stays hidden while a game's level is up
// ("Event_GamesList_GameLevel"), and tells screens its height (GetHight).
#pragma once

#include <array>
#include <optional>
#include <string>

#include "hub/views/view_base.h"
#include "platform/value.h"

namespace hub {

class v_footer : public widget_base {
 public:
  static constexpr const char* kName = "v_footer";
  static constexpr const char* kTag = "[FOOTER]";
  static constexpr const char* kHighlight = "obj_v_footer_active";

  struct Tab {
    const char* name;
    const char* scene;
  };
  // In bar order, left to right. The club's tab name occurs in no other scene's name.
  static constexpr std::array<Tab, 4> kTabs{{{"games", "v_gameslist"},
                                             {"offers", "v_offers"},
                                             {"club", "v_club"},
                                             {"settings", "v_settings"}}};
  static constexpr double kBarHeight = 232;
  static constexpr double kHeightBeforeInit = 240;
  static constexpr double kSlideTime = 0.3;

  explicit v_footer(HubEnv& env);
  void Init(m_interface& interface, m_vazevev& root, m_net& net) override;

  // The bar height in design units (not multiplied by the scale factor).
  double GetHight() const { return height_; }
  // The release handler of each tab.
  void ButtonPress(const std::string& name);
  // Handler of "Event_Interface_Scene_Updated" with a scene_update_payload.
  void ChangeSelectedButton(const platform::Value& response);

  // The tab selected by a scene's name: the club tab for any name containing "club", else
  // the first tab whose name occurs in it; nothing for every other scene.
  static std::optional<size_t> TabOfScene(const std::string& scene);
  // The x of a tab's centre, in pixels from the bar's centre.
  double TabX(size_t tab) const { return tabX_[tab]; }

 private:
  void LayOut();
  void SetActive(const platform::Value& record);
  void ApplyShown();
  // The new tab selected and the others not.
  void ApplyLook(size_t selected);
  std::string Obj(const char* prefix, size_t tab, const char* suffix = "") const;

  double height_ = kHeightBeforeInit;
  double scale_ = 1.0;
  std::array<double, 4> tabX_{};
  bool active_ = true;
  bool inGame_ = false;
};

}  // namespace hub
