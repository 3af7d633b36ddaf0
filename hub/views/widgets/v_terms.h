// v_terms: the terms of use and the privacy policy over the whole screen. A panel with two
// tabs, the chosen legal text as lines in a scroll container with its own slider, a close
// button, and an accept button that gives the player's consent while none is stored. Opened
// by "Event_Interface_SceneTerms_Show" {button}, closed by its buttons and by
// "Event_Interface_SceneTerms_Hide".
#pragma once

#include <optional>
#include <string>

#include "hub/interface_widgets.h"
#include "hub/views/view_base.h"
#include "platform/value.h"

namespace hub {

class v_terms : public widget_base, public terms_overlay {
 public:
  static constexpr const char* kName = "v_terms";
  static constexpr const char* kTag = "[TERMS]";
  static constexpr const char* kLayout = "layout_v_terms";
  static constexpr const char* kContainer = "scc_v_terms";
  static constexpr const char* kLine = "txt_v_terms";
  static constexpr const char* kThumb = "spr_v_terms_slider_scroller";
  static constexpr const char* kSlider = "obj_v_terms_slider";
  static constexpr const char* kTrack = "grd_v_terms_slider_back";
  static constexpr const char* kDrag = "obj_v_terms_slider_button_drag";
  static constexpr const char* kAccept = "obj_v_terms_buttons_accept";
  static constexpr const char* kMarker = "obj_v_terms_buttons_active";
  static constexpr const char* kMarkerLabel = "txt_v_terms_buttons_button";
  static constexpr const char* kArticle = "txt_v_terms_ios_article";
  static constexpr const char* kAppleLink = "txt_v_terms_buttons_appleterms";
  static constexpr double kAcceptHeight = 280;
  static constexpr double kFadeTime = 0.2;

  explicit v_terms(HubEnv& env);
  void Init(m_interface& interface, m_vazevev& root, m_net& net) override;

  bool IsTermsShowed() const override { return is_show_; }
  const std::string& Page() const { return page_; }
  // The thumb's range, in pixels from the track's centre.
  double Min() const { return min_; }
  double Max() const { return max_; }
  // The number of line objects the current page shows.
  int LineCount() const { return lines_; }

  void ChangePage(const std::string& page, bool fromTab);
  void DragScroll();
  // One drag step of the thumb by `dy` pointer pixels.
  void DragSliderBy(double dy);

 private:
  void Show(const platform::Value& data);
  void Hide();
  void CreateTextObjects(const std::string& page);
  void SizeTextArea(double reserved);
  void PressAcceptButton();
  void OpenAppleTerms();

  bool is_show_ = false;
  std::string page_ = "terms";
  double scale_ = 1.0;
  double k_ = 1.0;          // the container's scale
  double fullHeight_ = 0;   // H: the text area's full height, pixels
  double textWidth_ = 0;    // pixels
  double trackCentre_ = 0;  // the slider's y for the full height
  double min_ = 0, max_ = 0;
  double lastY_ = 0;
  double pointerFactor_ = 1.0;
  int lines_ = 0;
};

}  // namespace hub
