// v_ingameterms: the reader of the terms of use and the privacy text over a running game. Two
// tabs ("terms" shows the long text "terms", "policy" the long text "privacy"); the page is
// one text line per non-blank line of the text, in a scroll container with a draggable thumb;
// on "ios" the terms page ends with an article and the licence link. Lines are cloned once per
// number and reused across pages and shows.
//
// The thumb runs between min_y and max_y of its track. When the page fits the area (nothing to
// scroll) the thumb stays at its start and drags do nothing.
#pragma once

#include <string>

#include "hub/views/ingame/ingame_screen.h"
#include "hub/views/view_base.h"
#include "platform/value.h"

namespace hub {

class m_interface;

class v_ingameterms : public ingame_dialog_base {
 public:
  static constexpr const char* kName = "v_ingameterms";
  static constexpr const char* kTag = "[ingameterms]";
  static constexpr const char* kRoot = "obj_v_ingameterms";
  static constexpr const char* kScroll = "scc_v_ingameterms";
  static constexpr const char* kLine = "txt_v_ingameterms";
  static constexpr const char* kThumb = "spr_v_ingameterms_scroll";
  static constexpr const char* kCarrier = "obj_v_ingameterms_scroll_drag";
  static constexpr const char* kIosArticle = "txt_v_ingameterms_ios_article";
  static constexpr const char* kLicenceLink = "txt_v_ingameterms_buttons_appleterms";

  explicit v_ingameterms(HubEnv& env) : ingame_dialog_base(env, kTag) {}

  void Init() override;
  // "terms" or "policy".
  void Show(const platform::Value& param) override;
  void Close();
  void Destroy() {}

  const std::string& CurrentPage() const { return currentPage_; }
  double MinY() const { return minY_; }
  double MaxY() const { return maxY_; }

 private:
  void InitObjects();
  void ButtonPress(const std::string& button);
  void SetActiveButton(const std::string& tab);
  void CreateTextObjects(const std::string& page);
  void DragScc();
  void StartDragScroll(const platform::PointerEvent& event);
  void DragScroll(const platform::PointerEvent& event);
  void DragDropScroll();
  // The part of the content the area shows, or nothing when there is nothing to scroll.
  double ScrollRange() const;

  m_interface* interface_ = nullptr;
  ingame::Basis basis_;
  std::string currentPage_;
  double minY_ = 0, maxY_ = 0;
  double dragY_ = 0;
};

}  // namespace hub
