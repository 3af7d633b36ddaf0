// v_club: the club screen. One room at a time: a strip of channel tabs, the message list with
// its bubbles (v_club_bubbles.cpp), a one-line entry field above the footer that opens an
// editor above the on-screen keyboard, two send buttons and two top buttons ("chat", this
// screen, and "club", a coming-soon popup). It works only through the chat model, the
// interface model and the server client.
//
// Geometry (s the scale factor, W x H the screen, F the footer height, K the keyboard height,
// all in screen pixels): the chat area starts 370 s from the top; the channel strip (W x 150 s)
// is centred on that line, the message list (W x (H - F - 712 s)) starts 75 s below it; the
// entry field (W x 232 s) rests 247 s above the footer's top edge; the editor (W x 252 s) is
// hidden below the screen and slides to H - K - 252 s. With the on-screen keyboard off (the
// desktop) K is the footer's height, so the editor opens just above the footer and the list
// stays where it is.
//
// Rules this screen keeps:
//  - The waiting indicator (at opening except on "pc", at every tab press, at a resume except
//    on "pc") ends at the first message of the open room, at an empty-history answer for the
//    open room, at a failed connection or join, or after kWaitingLimit seconds: the player is
//    never left behind it.
//  - Messages reported for any room but the open one are not drawn.
//  - With the on-screen keyboard off the player types into the editor itself, so sending and
//    closing the editor read the unsent text from it. Key messages count only for the editor.
//  - A bubble is the player's own when its sender address is the player's own chat address;
//    the display name is only shown ("player" when it is missing). Control characters in
//    names and texts are not drawn; the time shows only for a valid hour and minute.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hub/views/view_base.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace platform {
class Scene;
}

namespace hub {

class m_club;
class m_interface;
class m_gameslist;
class m_net;

class v_club : public screen_base {
 public:
  static constexpr const char* kName = "v_club";
  static constexpr const char* kTag = "[CLUB]";

  // Objects of the layout.
  static constexpr const char* kBack = "spr_v_club_back";
  static constexpr const char* kTop = "obj_v_club_screen_chat_top";
  static constexpr const char* kTopLayout = "layout_v_club_chat_top";
  static constexpr const char* kTopBack = "spr_v_club_chat_top_back";
  static constexpr const char* kChat = "obj_v_club_screen_chat";
  static constexpr const char* kChatLayout = "layout_v_club_chat";
  static constexpr const char* kStripBack = "spr_v_club_chat_strip_back";
  static constexpr const char* kButtonClub = "obj_v_club_button_club";
  static constexpr const char* kButtonChat = "obj_v_club_button_chat";
  static constexpr const char* kChannels = "scc_v_club_chat_channels_list";
  static constexpr const char* kTabCell = "obj_v_club_chat_tab_cell";
  static constexpr const char* kTab = "obj_v_club_chat_tab";
  static constexpr const char* kTabDummy = "obj_v_club_chat_tab_dummy_cell";
  static constexpr const char* kMessages = "scc_v_club_chat_messages_list";
  static constexpr const char* kEntryField = "obj_v_club_chat_entry_field";
  static constexpr const char* kEntryFieldGrid = "grd_v_club_chat_entry_field";
  static constexpr const char* kEntryFieldText = "txt_v_club_chat_entry_field";
  static constexpr const char* kEntryFieldSend = "obj_v_club_chat_entry_field_send";
  static constexpr const char* kEditor = "obj_v_club_chat_entry_edit";
  static constexpr const char* kEditorBack = "spr_v_club_chat_entry_edit_back";
  static constexpr const char* kEditorGrid = "grd_v_club_chat_entry_edit_field";
  static constexpr const char* kEditorScroll = "scc_v_club_chat_entry_edit_text";
  static constexpr const char* kEditorText = "ted_v_club_chat_entry_edit";
  static constexpr const char* kEditorSend = "obj_v_club_chat_entry_edit_send";
  static constexpr const char* kEditDummy = "obj_v_club_chat_edit_dummy_";
  static constexpr const char* kOutside = "obj_v_club_transparent_obj";
  static constexpr const char* kEmptyChat = "obj_v_club_empty_chat";
  static constexpr const char* kEmptyChatLogo = "spr_v_club_empty_chat_logo";
  static constexpr const char* kEmptyChatText = "txt_v_club_empty_chat";
  // The bubble template and its parts (a bubble's names carry "_" + its id).
  static constexpr const char* kBubble = "obj_v_club_chat_message";
  static constexpr const char* kBubbleOut = "obj_v_club_chat_message_out";
  static constexpr const char* kBubbleIn = "obj_v_club_chat_message_in";
  static constexpr const char* kBubbleOutGrid = "grd_v_club_chat_out_message";
  static constexpr const char* kBubbleInGrid = "grd_v_club_chat_in_message";
  static constexpr const char* kBubbleOutText = "txt_v_club_chat_out_message";
  static constexpr const char* kBubbleInText = "txt_v_club_chat_in_message";
  static constexpr const char* kBubbleOutTail = "spr_v_club_chat_out_message_corner";
  static constexpr const char* kBubbleInTail = "spr_v_club_chat_in_message_corner";
  static constexpr const char* kBubbleName = "txt_v_club_chat_message_username";
  static constexpr const char* kBubbleTime = "txt_v_club_chat_message_time";
  static constexpr const char* kMessageDummy = "obj_v_club_chat_messages_dummy_z";

  static constexpr const char* kEntryHint = "str_club_msg_title";
  static constexpr const char* kWaitingText = "str_v_waiting_default";
  static constexpr const char* kIncomingFeature = "str_options_incoming_feature";
  static constexpr const char* kTabCaptionPrefix = "str_v_club_tab_";
  static constexpr const char* kOpenTimer = "tmr_v_club_entry_edit_open";
  static constexpr const char* kWaitingTimer = "tmr_v_club_waiting_limit";
  // Seconds the waiting indicator stays up at most when nothing answers.
  static constexpr double kWaitingLimit = 10.0;
  static constexpr double kSlideTime = 0.3;
  // The filler cells' height in the message list, screen pixels.
  static constexpr double kFillerCell = 64;
  static constexpr int kFillerDepth = -555;
  // Sender names longer than this many characters are cut to kNameKeep and "...".
  static constexpr size_t kNameMax = 20;
  static constexpr size_t kNameKeep = 17;

  explicit v_club(HubEnv& env);
  void Init(m_club& club, m_interface& interface, m_gameslist& gamesList, m_net& net);
  void PreOpen(const platform::Value& parameters) override;
  void Open(const platform::Value& parameters) override;
  void Close(const platform::Value& parameters) override;

  // Handlers and button actions.
  void ChannelTabPress(const std::string& name);
  void MsgFieldPress();
  void MsgSend();
  void SwitchScreen(const std::string& name);
  void AndroidBackPressed();
  void OnApplicationResumed();
  void WritingProcess(const platform::Value& payload);

  // ---- Bubbles (v_club_bubbles.cpp) --------------------------------------------------------
  void MessageList_UpdateHandler(const platform::Value& payload);
  // Draws one bubble; returns its height in the list.
  double CreateMessageObject(const platform::Value& message, bool grouped);
  // Shapes a bubble's grid to at least the bubble minimum; returns {height, width} used.
  std::pair<double, double> SetMessageGrid(const std::string& grid, double height,
                                           double width) const;
  void ClearMsgList();

  // What a bubble shows, worked out from a kept message (pure; tested as such).
  // "9:05 AM"; none without a valid hour (0-23) and minute (0-59).
  static std::optional<std::string> TimeLabel(const platform::Value& time);
  // The text without control characters (line breaks and tabs become blanks).
  static std::string Printable(const std::string& text);
  // The sender's name as shown: printable, "player" when missing, cut past kNameMax.
  static std::string ShownName(const platform::Value& name);
  // Whether `message` is drawn in one group with `previous`: same sender address, both with a
  // valid time in the same hour, minutes less than 5 apart.
  static bool isFastMessage(const platform::Value& previous, const platform::Value& message);

  // State, for tests.
  const std::string& CurrentChannel() const { return current_channel_; }
  const std::string& UnsentText() const { return unsentText_; }
  bool KeyboardOpened() const { return keyboard_opened_; }
  const std::vector<std::string>& Tabs() const { return tabs_; }
  bool Waiting() const { return waiting_; }

 private:
  platform::Scene& S() const;
  std::string Room() const { return "en_" + current_channel_; }
  bool KeyboardOff() const;
  void Layout();
  void SetChannelsList(const std::vector<std::string>& channels);
  void SetTabLook(const std::string& name, bool active);
  void StartWaiting(const std::string& room, bool alsoRoomUpdates);
  void MsgList_Connected();
  void OnHistoryChecked(const platform::Value& payload);
  void OnChatRoomUpdated(const platform::Value& payload);
  void OpenEditor();
  void CloseEditor();
  void ReadEditorText();
  void RefitEditor();
  void ShowEntryText();
  double EditorShownY() const;
  void FitFillers();
  void DropOldestBubbles();

  m_club* club_ = nullptr;
  m_interface* interface_ = nullptr;
  m_gameslist* gamesList_ = nullptr;
  m_net* net_ = nullptr;

  double w_ = 0, h_ = 0, s_ = 1;
  double footer_ = 0;    // F
  double keyboard_ = 0;  // K, read at every opening
  std::string current_channel_ = "general";
  std::vector<std::string> tabs_;
  std::string unsentText_;
  bool keyboard_opened_ = false;
  bool editorMoving_ = false;
  // The waiting indicator is up for `waitingRoom_`.
  bool waiting_ = false;
  std::string waitingRoom_;
  // The message list's height L.
  double listHeight_ = 0;
  double bubblesHeight_ = 0;  // the drawn bubbles' heights, summed
  size_t bubbleCount_ = 0;    // bubbles in the list
  Scope waitScope_;
};

}  // namespace hub
