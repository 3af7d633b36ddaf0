// v_gamedescription: the game page. Trace tag "[GAMEDESCRIPTION]".
//
// One game: its icon, title and series line, a like button, one action button whose look
// follows the installer (play, download or update, pause with the progress, resume), a strip
// of up to five screenshots, the sub-title and the shortened description with an expand
// control, and a support button. The header bar stands above it (it asks GetGameID), the
// footer below; the page's scroll area ends at the footer's top edge.
//
// Every look is picked from the stored record and the download queue: at PreOpen, and again
// after the page asked the installer for a download (so a download that did not start shows
// the download look, not the installing one). A game whose `packets` list is empty draws no
// progress and counts 0 %.
//
// The action button, its parts and the percent text are laid out in design units inside the
// button, which is drawn at the scale factor; the progress fill is the crop width of
// "obj_v_gamedescription_download_fill", from 1 to the button's width.
//
// The page writes the download journal for the downloads it starts, pauses, resumes and sees
// complete while it is open (completion while it is closed is not recorded here), and logs
// their DownloadStatus events.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "hub/views/view_base.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace platform {
class Scene;
}

namespace hub {

class m_gamedescription;
class m_gameslist;
class m_interface;
class m_net;

class v_gamedescription : public screen_base {
 public:
  using Value = platform::Value;

  static constexpr const char* kName = "v_gamedescription";
  static constexpr const char* kTag = "[GAMEDESCRIPTION]";

  static constexpr const char* PLAY_ICON = "assets/vazevev/resources/game_page/play_icon";
  static constexpr const char* DOWNLOAD_ICON = "assets/vazevev/resources/game_page/download_icon";
  static constexpr const char* PAUSE_ICON = "assets/vazevev/resources/game_page/pause_icon";
  static constexpr const char* kPlaceholderIcon =
      "assets/vazevev/resources/game_page/tmp_game_icon";
  static constexpr const char* kPlaceholderScreen = "assets/vazevev/resources/game_page/tmp_screen";
  static constexpr int MAX_PAGES = 5;
  static constexpr int kPlaceholderScreens = 3;
  static constexpr double min_desc_height = 180;
  static constexpr double scc_cellsize = 64;
  static constexpr double kMargin = 75;
  static constexpr double kButtonHeight = 194;
  // The progress edge stays this far inside the button's ends: past the art's transparent margin
  // and where its rounded ends are still as tall as the edge.
  static constexpr double kEdgeInset = 48;
  static constexpr double kSupportWidth = 694;
  static constexpr double kSupportHeight = 192;
  static constexpr double kScreenWidth = 1200;
  static constexpr double kScreenHeight = 674;
  static constexpr double kScreenGap = 35;
  static constexpr double kDescriptionTop = 804;   // 674 + 60 + 70
  static constexpr double kDescriptionText = 110;  // 70 + 40 below the block's top
  static constexpr const char* kLikeTimer = "tmr_gamedescripton_like";

  // Objects the page drives.
  static constexpr const char* kButtonPlay = "obj_gamedescription_button_play";
  static constexpr const char* kButtonLike = "obj_v_gamedescription_button_like";
  static constexpr const char* kLikeActive = "spr_v_gamedescription_button_like_active";
  static constexpr const char* kLikePassive = "spr_v_gamedescription_button_like_passive";
  static constexpr const char* kExpand = "obj_v_gamedescription_description_expand";
  static constexpr const char* kExpandActive = "spr_v_gamedescription_description_expand_active";
  static constexpr const char* kExpandPassive = "spr_v_gamedescription_description_expand_passive";
  static constexpr const char* kButtonSupport = "obj_gamedescription_button_support";
  static constexpr const char* kPlayPart = "layout_v_gamedescription_play";
  static constexpr const char* kPlayIcon = "spr_v_gamedescription_play_icon";
  static constexpr const char* kPlayText = "txt_v_gamedescription_play";
  static constexpr const char* kDownloadPart = "layout_v_gamedescription_download";
  static constexpr const char* kDownloadIcon = "spr_v_gamedescription_download_icon";
  static constexpr const char* kDownloadText = "txt_v_gamedescription_download";
  static constexpr const char* kFill = "obj_v_gamedescription_download_fill";
  static constexpr const char* kLine = "spr_v_gamedescription_download_line";
  static constexpr const char* kValue = "txt_v_gamedescription_download_value";
  static constexpr const char* kValueBack = "spr_v_gamedescription_download_sub";
  static constexpr const char* kScroll = "scc_v_gamedescription";
  static constexpr const char* kCell = "obj_v_gamedescription_cell";
  static constexpr const char* kDummy = "obj_v_gamedescription_cell_dummy";
  static constexpr const char* kScreens = "scc_v_gamedescription_screens";
  static constexpr const char* kScreen = "obj_v_gamedescription_screens";
  static constexpr const char* kTitle = "txt_v_gamedescription_game_title";
  static constexpr const char* kSeries = "txt_v_gamedescription_series_title";
  static constexpr const char* kIcon = "spr_v_gamedescription_game_icon";
  static constexpr const char* kIconLoad = "spr_v_gamedescription_game_icon_load";
  static constexpr const char* kDescTitle = "txt_v_gamedescription_desc_title";
  static constexpr const char* kDesc = "txt_v_gamedescription_desc";

  explicit v_gamedescription(HubEnv& env);
  void Init(m_gamedescription& gameDescription, m_gameslist& gamesList, m_interface& interface,
            m_net& net);
  void PreOpen(const Value& parameters) override;
  void Open(const Value& parameters) override;
  void Close(const Value& parameters) override;
  void Destroy();

  // The game of the last opening; nothing before the first.
  std::optional<int64_t> GetGameID() const { return game_; }
  void SetGameAsInstalling();
  void SetGameAsPaused();
  // The description cut after the last word that keeps it under 180 design units, with "...".
  std::string GetMinimizedDescription(const std::string& text);
  void AndroidBackPressed();

  // 'play' (with the play source), 'like', 'more' or 'support'.
  void ButtonPress(const std::string& button, const std::string& playSource = "profile");
  void PressLike();

  // For tests: the button's width in design units (the full width of the progress fill).
  double ButtonWidth() const { return buttonWidth_; }
  bool DescriptionExpanded() const { return desc_expanded_; }
  int ScreensCount() const { return screensCount_; }
  const Value& Likes() const { return likes_; }

 private:
  platform::Scene& S() const;

  void Layout();
  // The look by the stored record and the queue (PreOpen's rule), with the whole-packet
  // progress for a queued game.
  void ChooseLook(const Value& game);
  void SetPlayLook(const std::string& text);
  void SetDownloadLook(const std::string& text, const char* icon);
  void ShowPart(bool play);
  void SetPartContent(bool play, const char* icon, const std::string& text);
  void SetPercent(int percent);
  void SetFillWidth(double width);
  // Where the progress edge stands for a fill `width` wide, in the button's part.
  double EdgeX(double width) const;
  void AnimateFill(double to);
  void ShowLike(bool liked);
  void BuildScreenshots(const Value& game);
  void AttachSpacers(double height);
  void PlaceSupport(std::optional<double> descriptionHeight);
  void SetDescriptionText(const std::string& text);
  double DescriptionHeight() const;

  void PressPlay(const std::string& playSource);
  void PressMore();
  void PressSupport();
  void OnDownloadStart(const platform::Payload& payload);
  void OnDownloadProcess(const platform::Payload& payload);
  void OnDownloadComplete(const platform::Payload& payload);
  void OnDeleteGame(const platform::Payload& payload);
  void OnRateCallback(const platform::Payload& payload);
  void OnMailClosed(const platform::Payload& payload);
  void Subscribe();

  m_gamedescription* gameDescription_ = nullptr;
  m_gameslist* gamesList_ = nullptr;
  m_interface* interface_ = nullptr;
  m_net* net_ = nullptr;
  double w_ = 0, h_ = 0, s_ = 1;
  double headerHeight_ = 0, footerHeight_ = 0;
  double scrollHeight_ = 0;  // H: the scroll area's visible height, pixels
  double buttonWidth_ = 0;   // design units

  std::optional<int64_t> game_;
  Value record_ = Value::object();
  Value likes_ = Value::array();
  bool desc_expanded_ = false;
  // True while the pointer drags the page or the screenshots.
  bool scrolling_ = false;
  int screensCount_ = 0;
  std::optional<int64_t> user_last_like_;

  // The delete and cancel handlers, which stay after Close; the rating answer; the mail
  // window's close.
  Scope deleteScope_{env_.platform.bus};
  Scope rateScope_{env_.platform.bus};
  Scope mailScope_{env_.platform.bus};
};

}  // namespace hub
