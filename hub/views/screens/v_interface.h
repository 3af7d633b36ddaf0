// v_interface: three small views the interface model drives for the screens (it is not a
// scene): the link bar with the "terms" and "privacy" links, one copy per room; page icons
// copied from one template; and the one pointer popup of the hub, either a tooltip with a
// pointer that closes at the next tap, or a notice without pointer that fades after 2 s and is
// gone at 5 s.
#pragma once

#include <optional>
#include <string>

#include "hub/interface_widgets.h"
#include "hub/views/view_base.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace hub {

class m_interface;

class v_interface : public view_base, public interface_links {
 public:
  static constexpr const char* kName = "v_interface";
  static constexpr const char* kTag = "[INTEFACE]";
  static constexpr const char* kBar = "obj_v_termsofuse_root";
  static constexpr const char* kIcon = "obj_int_header_pageicon";
  static constexpr const char* kPopup = "obj_int_popup";
  static constexpr const char* kPopupText = "txt_int_popup";
  static constexpr const char* kPopupBack = "grd_int_popup_back";
  static constexpr const char* kPopupPoint = "spr_int_popup_point";
  static constexpr const char* kPopupClose = "spr_int_popup_close";
  static constexpr const char* kPopupInput = "obj_int_popup_input";
  static constexpr const char* kHideTimer = "tmr_interface_hide_popup";
  static constexpr const char* kPopupSound = "assets/shared/audio/08";
  static constexpr double kPopupWidth = 650;
  static constexpr double kGrowTime = 0.1;
  static constexpr double kNoticeHold = 2.0;
  static constexpr double kNoticeLife = 5.0;

  explicit v_interface(HubEnv& env);
  void Init(m_interface& interface);

  void CallTermsPanel(const std::string& room, const std::optional<std::string>& attach) override;
  void CloseTermsPanel(const std::string& room) override;
  void CreatePageIcon(const std::string& page, const std::string& attach,
                      const std::optional<std::string>& title) override;
  void ShowPopupPoint(const platform::Value& positions, const std::string& text,
                      std::optional<double> width, bool bHidePoint) override;
  void HidePopupPoint();

 private:
  m_interface* interface_ = nullptr;
  double scale_ = 1.0;
  double halfWidth_ = 0;  // w: the width each link answers on, in pixels
};

}  // namespace hub
