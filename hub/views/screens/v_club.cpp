/*
 * Runs the club chat screen: the channel tabs, the wait for a room's messages, and the entry field
 * with its sliding editor. Init stores the models and measures and lays the scene out once;
 * PreOpen subscribes to the events, builds the tabs and opens the current room, and Close puts
 * back whatever was left half done. A tab press or a resume of the application opens a room again
 * under a wait, which ends on an answer or on a timer. The draft lives in unsentText_, fed by
 * keyboard events or read from the editor, while keyboard_opened_ and editorMoving_ together tell
 * where the editor is.
 */
#include "hub/views/screens/v_club.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "hub/models/m_club.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/views/v_vazevev.h"
#include "platform/animation.h"
#include "platform/facts.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/strings.h"
#include "platform/trace.h"
#include "platform/utf8.h"

namespace hub {

namespace {

using platform::Object;
using platform::Value;

// The model getters stand in the order of Init's parameters: club, interface, games list, net.
const ModuleRegistration registration{ScreenModule<v_club>(80, &v_club::Init, &m_vazevev::Club,
                                                           &m_vazevev::Interface,
                                                           &m_vazevev::GamesList, &m_vazevev::Net)};

// Design units.
constexpr double kChatTop = 370;
constexpr double kStripHeight = 150;
// What the list leaves free besides the footer: the strip ends at 370 + 75 = 445, the entry field
// takes 247 above the footer, and 20 stay as a gap, 712 in all. A change to one of those values
// has to be carried over here.
constexpr double kListInset = 712;
// 370 - 150 / 2 = 295: the top ends exactly where the strip, centred on kChatTop, begins.
constexpr double kTopHeight = kChatTop - kStripHeight / 2;
constexpr double kTopButtonX = 325;
constexpr double kTopButtonY = 156;
constexpr double kTopButtonW = 352;
constexpr double kTopButtonH = 156;
constexpr double kEntryHeight = 232;
// Distance from the field's upper edge to the footer; with a height of 232 it leaves 15 units
// between the two.
constexpr double kEntryRest = 247;
constexpr double kEditorHeight = 252;
constexpr double kEditorStart = 400;
constexpr double kEditorTextShown = 204;
// 70 to the left of the text plus the 220 of the send button, so the text ends where the button
// begins.
constexpr double kEditorTextInset = 290;
constexpr double kSendSide = 220;
constexpr double kFieldFont = 60;
constexpr double kTabHeight = 120;
constexpr double kTabMinWidth = 340;
constexpr double kTabFont = 46;
constexpr double kTabMinFont = 30;
constexpr double kTabCaptionW = 300;
constexpr double kTabGap = 10;
constexpr double kTabCorner = 60;
constexpr double kEmptyFont = 72;
constexpr double kEmptyWidth = 1100;
// Unscaled: how far below the entry field's resting place the hidden editor waits.
constexpr double kEditorHiddenDrop = 500;
// In screen pixels, not design units: it is used without the scale factor for the strip's cell
// size, the tabs' start and the number of fillers.
constexpr double kStripCell = 64;

// Shortens a one-line text with "..." until its drawn width fits `limit` (screen pixels).
void FitOneLine(platform::Text& text, const std::string& whole, double limit, bool keepEnd) {
  // The whole text is tried first. DrawSize does not include the object's own scale, so it is
  // multiplied in before comparing with screen pixels.
  text.SetText(whole);
  if (text.DrawSize().w * text.ScaleX() <= limit) return;
  std::string cut = whole;
  // Drops one character per pass and measures again: "hello" becomes "...ello" with keepEnd and
  // "hell..." without it. When nothing fits, the loop ends with "..." alone.
  while (!cut.empty()) {
    if (keepEnd) {
      size_t next = 1;
      // Steps over the remaining bytes of a multi-byte character, so that the cut does not leave
      // half of one; for a two-byte letter `next` ends at 2.
      while (next < cut.size() &&
             platform::IsUtf8Continuation(static_cast<unsigned char>(cut[next])))
        ++next;
      cut.erase(0, next);
      text.SetText("..." + cut);
    } else {
      cut.erase(platform::Utf8LastCharStart(cut));
      text.SetText(cut + "...");
    }
    if (text.DrawSize().w * text.ScaleX() <= limit) return;
  }
}

// An empty text is blank too. Only the space character counts, so a text holding a line break is
// not blank.
bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

}  // namespace

// The kinds bound here have to agree with the types the methods ask for through scene.Get. A wait
// has its own scope, so that its subscriptions can end while those of the opening go on.
v_club::v_club(HubEnv& env) : screen_base(env, kName, kTag), waitScope_(env.platform.bus) {
  Bind(kBack, platform::Kind::kSprite);
  Bind(kChannels, platform::Kind::kScroll);
  Bind(kTabCell, platform::Kind::kPlain);
  Bind(kTab, platform::Kind::kPlain);
  Bind(kMessages, platform::Kind::kScroll);
  Bind(kEntryFieldText, platform::Kind::kText);
  Bind(kEntryFieldGrid, platform::Kind::kGrid);
  Bind(kEditorText, platform::Kind::kTextEdit);
  Bind(kEditorScroll, platform::Kind::kScroll);
  Bind(kEditorGrid, platform::Kind::kGrid);
  Bind(kOutside, platform::Kind::kPlain);
  Bind(kEmptyChat, platform::Kind::kPlain);
  Bind(kEmptyChatText, platform::Kind::kText);
  Bind(kBubble, platform::Kind::kPlain);
  Bind(kBubbleOutGrid, platform::Kind::kGrid);
  Bind(kBubbleInGrid, platform::Kind::kGrid);
  Bind(kBubbleOutText, platform::Kind::kText);
  Bind(kBubbleInText, platform::Kind::kText);
  Bind(kBubbleName, platform::Kind::kText);
  Bind(kBubbleTime, platform::Kind::kText);
}

platform::Scene& v_club::S() const {
  return env_.platform.scene;
}

// True on a PC outside the editor environment. The draft is then read straight from the text
// object, and the footer's height stands in for the keyboard's; otherwise the draft arrives
// through WritingProcess.
bool v_club::KeyboardOff() const {
  return env_.platform.facts.platform == "pc" && !env_.platform.trace.IsEditor();
}

void v_club::Init(m_club& club, m_interface& interface, m_gameslist& gamesList, m_net& net) {
  club_ = &club;
  interface_ = &interface;
  gamesList_ = &gamesList;
  net_ = &net;
  unsentText_.clear();
  // Layout works from these sizes, the scale and the footer height, so they have to be set before
  // it is called.
  const platform::Size app = env_.toolkit.GetAppSize();
  w_ = app.w;
  h_ = app.h;
  s_ = env_.toolkit.GetScaleFactor();
  footer_ = interface_->GetFooterHeight();
  Layout();
  // On this model both top buttons are hidden and take no presses, though their handlers are still
  // set below.
  if (env_.platform.facts.deviceModel == "iPhone X") {
    for (const char* button : {kButtonClub, kButtonChat}) {
      if (Object* o = S().Find(button)) {
        o->SetVisible(false);
        o->SetInput(false);
      }
    }
  }
  ButtonInit(kButtonClub, [this] { SwitchScreen("club"); });
  ButtonInit(kButtonChat, [this] { SwitchScreen("chat"); });
  ButtonInit(kEntryFieldSend, [this] { MsgSend(); });
  ButtonInit(kEditorSend, [this] { MsgSend(); });
  // The field and the outside area share one toggle. They do not take input at the same time: the
  // field is switched off while the editor is open, the area is switched on only once the editor
  // has arrived.
  ButtonInit(kEntryField, [this] { MsgFieldPress(); });
  ButtonInit(kOutside, [this] { MsgFieldPress(); });
  Trace("Loaded!");
}

void v_club::Layout() {
  platform::Scene& scene = S();
  const double s = s_;
  if (Object* root = scene.Find(kName)) root->SetPosition(0, 0);
  if (Object* back = scene.Find(kBack)) {
    env_.toolkit.SetBackgroundScale(kBack);
    back->SetPosition(w_ / 2, h_ / 2);
  }

  // The top with its two buttons.
  if (Object* top = scene.Find(kTop)) top->SetPosition(0, 0);
  if (Object* layout = scene.Find(kTopLayout)) {
    layout->SetPosition(0, 0);
    layout->SetSize(w_, kTopHeight * s);
  }
  if (Object* back = scene.Find(kTopBack)) {
    back->SetSize(w_, kTopHeight * s);
    back->SetPosition(w_ / 2, kTopHeight * s / 2);
  }
  for (const auto& [name, dx] :
       {std::pair{kButtonClub, -kTopButtonX}, {kButtonChat, kTopButtonX}}) {
    if (Object* button = scene.Find(name)) {
      button->SetPosition(w_ / 2 + dx * s, kTopButtonY * s);
      button->SetScale(s);
      // In the button's own units, because the button itself is scaled; multiplying by s here
      // would apply the scale twice. The send buttons below are not scaled, so their rectangles
      // carry s.
      button->SetInputRect({-kTopButtonW / 2, -kTopButtonH / 2, kTopButtonW, kTopButtonH});
    }
  }

  // The chat area: the strip centred on its top edge, the list below the strip.
  listHeight_ = std::max(0.0, h_ - footer_ - kListInset * s);
  // Positions from here on are relative to the chat object, whose origin lies on the strip's
  // middle line; hence the strip starts at -75 units and the list at +75.
  if (Object* chat = scene.Find(kChat)) chat->SetPosition(0, kChatTop * s);
  if (Object* layout = scene.Find(kChatLayout)) {
    layout->SetPosition(0, 0);
    layout->SetSize(w_, std::max(0.0, h_ - kChatTop * s - footer_));
  }
  if (Object* back = scene.Find(kStripBack)) {
    back->SetSize(w_, kStripHeight * s);
    back->SetPosition(w_ / 2, 0);
  }
  if (auto* strip = scene.Get<platform::ScrollContainer>(kChannels)) {
    strip->SetPosition(0, -kStripHeight * s / 2);
    strip->SetSize(w_, kStripHeight * s);
    strip->SetDirection(platform::ScrollContainer::Direction::kHorizontal);
    strip->SetCellSize(kStripCell);
    strip->SetInputRect({0, 0, w_, kStripHeight * s});
  }
  if (Object* cell = scene.Find(kTabCell))
    cell->SetPosition(kStripCell / 2 + 24 * s, kStripHeight * s / 2);
  if (auto* list = scene.Get<platform::ScrollContainer>(kMessages)) {
    list->SetPosition(0, kStripHeight * s / 2);
    list->SetSize(w_, listHeight_);
    list->SetDirection(platform::ScrollContainer::Direction::kVertical);
    list->SetCellSize(0);
    list->SetInputRect({0, 0, w_, listHeight_});
  }
  if (Object* empty = scene.Find(kEmptyChat)) {
    empty->SetPosition(w_ / 2, kStripHeight * s / 2 + listHeight_ / 2);
  }
  if (Object* logo = scene.Find(kEmptyChatLogo)) {
    logo->SetScale(s);
    logo->SetPosition(0, -140 * s);
  }
  if (auto* text = scene.Get<platform::Text>(kEmptyChatText)) {
    text->SetFontSize(kEmptyFont * s);
    text->SetWidthLimit(kEmptyWidth * s);
    text->SetPosition(0, 140 * s);
  }

  // The press-outside area over the chat area.
  if (Object* outside = scene.Find(kOutside)) {
    outside->SetPosition(0, 0);
    // Sized to fit the raised editor: lifted by keyboard_ - footer_, its lower edge comes to h_ -
    // keyboard_ - 252 * s, the value EditorShownY returns.
    outside->SetSize(w_, std::max(0.0, h_ - footer_ - kEditorHeight * s));
    outside->SetInputRect({0, 0, w_, outside->H()});
    // Off until the editor is open; otherwise a press on the messages would toggle the editor.
    outside->SetInput(false);
  }

  // The entry field above the footer.
  if (Object* field = scene.Find(kEntryField)) {
    field->SetPosition(0, h_ - footer_ - kEntryRest * s);
    field->SetSize(w_, kEntryHeight * s);
    // Leaves out the last 220 units, so that a press there reaches the send button and does not
    // open the editor.
    field->SetInputRect({0, 0, w_ - kSendSide * s, kEntryHeight * s});
  }
  if (auto* grid = scene.Get<platform::Grid>(kEntryFieldGrid)) {
    grid->SetScale(s);
    // The grid is scaled by s, so the screen width is turned back into design units. The frame
    // ends at 24 + (w_ / s - 24 - 220), which is the send button's left edge.
    grid->SetFrame({24, 16, w_ / s - 24 - kSendSide, kEntryHeight - 32}, 46, 46);
  }
  if (auto* text = scene.Get<platform::Text>(kEntryFieldText)) {
    text->SetFontSize(kFieldFont * s);
    text->SetPosition(70 * s, kEntryHeight * s / 2);
  }
  if (Object* send = scene.Find(kEntryFieldSend)) {
    send->SetPosition(w_ - kSendSide * s / 2, kEntryHeight * s / 2);
    send->SetInputRect({-kSendSide * s / 2, -kSendSide * s / 2, kSendSide * s, kSendSide * s});
  }

  // The editor, hidden below the entry field.
  if (Object* editor = scene.Find(kEditor)) {
    editor->SetPosition(0, h_ - footer_ - kEntryRest * s + kEditorHiddenDrop);
    editor->SetSize(w_, kEditorHeight * s);
    editor->SetInputRect({0, 0, w_, kEditorHeight * s});
    editor->SetVisible(false);
    editor->SetActive(false);
    editor->SetInput(false);
  }
  if (Object* back = scene.Find(kEditorBack)) {
    back->SetSize(w_, kEditorHeight * s);
    back->SetPosition(w_ / 2, kEditorHeight * s / 2);
  }
  if (auto* grid = scene.Get<platform::Grid>(kEditorGrid)) {
    grid->SetScale(s);
    grid->SetFrame({24, 14, w_ / s - 24 - kSendSide, kEditorHeight - 28}, 46, 46);
  }
  if (auto* area = scene.Get<platform::ScrollContainer>(kEditorScroll)) {
    // Centres the text area in the editor: (252 - 204) / 2 = 24 units above and below.
    area->SetPosition(70 * s, (kEditorHeight - kEditorTextShown) * s / 2);
    area->SetSize(w_ - kEditorTextInset * s, kEditorTextShown * s);
    area->SetDirection(platform::ScrollContainer::Direction::kVertical);
    area->SetCellSize(0);
    area->SetInputRect({0, 0, area->W(), area->H()});
  }
  if (auto* edit = scene.Get<platform::TextEdit>(kEditorText)) {
    edit->SetFontSize(kFieldFont * s);
    edit->SetWidthLimit(w_ - kEditorTextInset * s);
    edit->SetInputRect(
        {0, -kEditorTextShown * s / 2, w_ - kEditorTextInset * s, kEditorTextShown * s});
    // With a phone keyboard the draft comes from its events, so here the text is read only when
    // there is none; the scroll position is refitted in both cases.
    edit->SetChangeHandler(scope_.Guard([this] {
      if (KeyboardOff()) ReadEditorText();
      RefitEditor();
    }));
  }
  if (Object* send = scene.Find(kEditorSend)) {
    send->SetPosition(w_ - kSendSide * s / 2, kEditorHeight * s / 2);
    send->SetInputRect({-kSendSide * s / 2, -kSendSide * s / 2, kSendSide * s, kSendSide * s});
  }
  for (const char* sprite :
       {"spr_v_club_chat_entry_field_send", "spr_v_club_chat_entry_edit_send"}) {
    if (Object* o = scene.Find(sprite)) o->SetScale(s);
  }

  // Templates: the tab and the bubble, drawn in screen pixels.
  for (const char* grid : {"grd_v_club_chat_tab_active", "grd_v_club_chat_tab_passive"}) {
    if (Object* o = scene.Find(grid)) o->SetScale(s);
  }
  if (Object* icon = scene.Find("spr_v_club_chat_tab_icon")) icon->SetScale(s);
  // Scale, fonts and caption limits are set on the template, before the first clone;
  // SetChannelsList does not set them again on the tabs.
  if (auto* caption = scene.Get<platform::Text>("txt_v_club_chat_tab")) {
    caption->SetFontSize(kTabFont * s);
    caption->SetMaxFontSize(kTabFont * s);
    caption->SetMinFontSize(kTabMinFont * s);
    caption->SetWidthLimit(kTabCaptionW * s);
    caption->SetWrap(false);
  }
  for (const char* grid : {kBubbleOutGrid, kBubbleInGrid}) {
    if (Object* o = scene.Find(grid)) o->SetScale(s);
  }
  for (const char* tail : {kBubbleOutTail, kBubbleInTail}) {
    if (Object* o = scene.Find(tail)) o->SetScale(s);
  }
  for (const char* text : {kBubbleOutText, kBubbleInText}) {
    if (auto* t = scene.Get<platform::Text>(text)) {
      t->SetFontSize(52 * s);
      t->SetWidthLimit(w_ - 232 * s);
      t->SetWrap(true);
    }
  }
  if (auto* t = scene.Get<platform::Text>(kBubbleName)) t->SetFontSize(52 * s);
  if (auto* t = scene.Get<platform::Text>(kBubbleTime)) t->SetFontSize(46 * s);
}

// ---- Opening and closing -----------------------------------------------------------------

void v_club::PreOpen(const Value& parameters) {
  (void)parameters;
  // The handlers are in place before OpenPublicRoom is called further down, so that an early
  // answer is not missed.
  openScope_.Subscribe(m_club::Event_MessageList_Updated,
                       [this](const std::string&, const platform::Payload& payload) {
                         MessageList_UpdateHandler(payload.value);
                       });
  openScope_.Subscribe(m_interface::Event_Interface_Keyboard_KeyPressed,
                       [this](const std::string&, const platform::Payload& payload) {
                         WritingProcess(payload.value);
                       });
  openScope_.Subscribe(
      m_interface::Event_Interface_SystemBack_Pressed,
      [this](const std::string&, const platform::Payload&) { AndroidBackPressed(); });
  openScope_.Subscribe(m_club::Event_ChatHistory_Checked,
                       [this](const std::string&, const platform::Payload& payload) {
                         OnHistoryChecked(payload.value);
                       });
  for (const char* resumed :
       {platform::kEventApplicationResumed, platform::kEventApplicationUnpaused}) {
    openScope_.Subscribe(
        resumed, [this](const std::string&, const platform::Payload&) { OnApplicationResumed(); });
  }

  // The channel is what follows the first underscore: "x_en" gives "en", "x_a_b" gives "a_b".
  // Without an underscore the previous channel stays.
  const std::string room = club_->GetCurrentJoinRoom();
  if (size_t cut = room.find('_'); cut != std::string::npos)
    current_channel_ = room.substr(cut + 1);
  // Comes after current_channel_ is set, because the tabs take their active or passive look from
  // it while they are built.
  SetChannelsList(club_->GetChannels());
  // Without a phone keyboard the height equals the footer's, which makes the lift in OpenEditor 0,
  // so the list stays where it is.
  keyboard_ = KeyboardOff() ? footer_ : interface_->GetKeyboardHeigth();
  club_->OpenPublicRoom(room);
  ClearMsgList();
  if (env_.platform.facts.platform != "pc") StartWaiting(room, false);
}

void v_club::Open(const Value& parameters) {
  (void)parameters;
}

void v_club::Close(const Value& parameters) {
  screen_base::Close(parameters);
  // Otherwise the waiting indicator would outlast the screen that asked for it.
  if (waiting_) MsgList_Connected();
  waitScope_.End();
  // A slide still pending from OpenEditor would otherwise start on the closed screen and mark the
  // editor as open.
  env_.toolkit.StopTimer(kOpenTimer);
  // editorMoving_ covers the first tenth of a second of opening, when the editor is already shown
  // but keyboard_opened_ is still false, and the slide back as well.
  if (keyboard_opened_ || editorMoving_) {
    // Leaving with the editor open (a footer tab): put everything back at once.
    platform::Scene& scene = S();
    if (Object* editor = scene.Find(kEditor)) {
      // Stopped before the position is set, since a running slide would move the editor away
      // again. The flags and inputs its end would have handled are set by hand here.
      scene.StopAnimations(*editor);
      editor->SetY(h_ - footer_ - kEntryRest * s_ + kEditorHiddenDrop);
      editor->SetVisible(false);
      editor->SetActive(false);
      editor->SetInput(false);
    }
    if (Object* list = scene.Find(kMessages)) {
      scene.StopAnimations(*list);
      list->SetY(kStripHeight * s_ / 2);
    }
    if (Object* outside = scene.Find(kOutside)) {
      scene.StopAnimations(*outside);
      outside->SetY(0);
      outside->SetInput(false);
    }
    if (Object* field = scene.Find(kEntryField)) field->SetInput(true);
    interface_->SetFooterInput(Value{{"active", true}});
    keyboard_opened_ = false;
    editorMoving_ = false;
    interface_->KeyboardHide();
  }
  if (auto* edit = S().Get<platform::TextEdit>(kEditorText)) {
    edit->SetText("");
    edit->Blur();
  }
  // The draft does not survive closing. It is cleared before ShowEntryText, which then shows the
  // hint again.
  unsentText_.clear();
  RefitEditor();
  ShowEntryText();
  club_->CloseChat(club_->GetCurrentJoinRoom());
}

// ---- Channel tabs ------------------------------------------------------------------------

void v_club::SetChannelsList(const std::vector<std::string>& channels) {
  platform::Scene& scene = S();
  auto* strip = scene.Get<platform::ScrollContainer>(kChannels);
  Object* cell = scene.Find(kTabCell);
  Object* tmpl = scene.Find(kTab);
  if (!strip || !cell || !tmpl) return;
  // A copy, because deleting a tab changes the cell's own list of children.
  std::vector<Object*> old(cell->Children().begin(), cell->Children().end());
  for (Object* tab : old) scene.Delete(tab);
  std::vector<Object*> fillers;
  for (Object* child : strip->Children()) {
    if (child != cell) fillers.push_back(child);
  }
  // Fillers are detached, not deleted, so that the loop at the end can take them up again by name.
  for (Object* filler : fillers) scene.Detach(*filler);
  tabs_.clear();

  const double s = s_;
  // Cancels the half cell in the cell object's own position, so the first tab begins 24 units from
  // the strip's left edge.
  double x = -kStripCell / 2;
  {
    for (const std::string& name : channels) {
      const std::string suffix = "_" + name;
      // A name whose tab would take the name of an object that exists (another tab, the
      // strip's own parts) is left out.
      if (name.empty() || scene.Exists(std::string(kTab) + suffix) ||
          std::find(tabs_.begin(), tabs_.end(), name) != tabs_.end()) {
        Trace("[WARNING] channel left out:", name);
        continue;
      }
      // The suffix also goes on the names of the tab's parts, and this is how the caption, icon
      // and layouts are found below: channel "en" has the caption "txt_v_club_chat_tab_en".
      Object* tab = scene.Clone(*tmpl, suffix, cell, true);
      if (!tab) {
        Trace("[WARNING] channel left out:", name);
        continue;
      }
      tabs_.push_back(name);
      const bool active = name == current_channel_;
      SetTabLook(name, active);

      const std::string captionName = "txt_v_club_chat_tab" + suffix;
      const std::string iconName = "spr_v_club_chat_tab_icon" + suffix;
      double captionW = 0;
      if (auto* caption = scene.Get<platform::Text>(captionName)) {
        FitOneLine(*caption, env_.platform.strings.Get(kTabCaptionPrefix + name), kTabCaptionW * s,
                   false);
        captionW = caption->DrawSize().w;
      }
      const double iconW = env_.toolkit.GetObjectDrawSize(iconName).w;
      // Icon, caption, the gap of 5 used when centring them, and 20 units at either side, but not
      // under 340. At scale 1 an icon of 60 with a caption of 150 needs 255 and gets 340; with a
      // caption of 300 it gets 405.
      const double w = std::max(kTabMinWidth * s, iconW + captionW + 40 * s + 5);
      // Both looks are sized now, because SetTabLook later only switches which one is visible.
      for (const char* look : {"active", "passive"}) {
        const std::string suffixLook = std::string(look) + suffix;
        if (Object* layout = scene.Find("layout_v_club_chat_tab_" + suffixLook)) {
          layout->SetPosition(-w / 2, -kTabHeight * s / 2);
          layout->SetSize(w, kTabHeight * s);
        }
        if (auto* grid = scene.Get<platform::Grid>("grd_v_club_chat_tab_" + suffixLook)) {
          grid->SetFrame({0, 0, w / s, kTabHeight}, kTabCorner, kTabCorner);
        }
      }
      tab->SetActive(true);
      tab->SetVisible(true);
      tab->SetInput(true);
      tab->SetInputRect({-w / 2, -kTabHeight * s / 2, w, kTabHeight * s});
      // x is the tab's left edge while its origin is its centre. At scale 1 a first tab of 340
      // stands at -32 + 170 = 138, and the next one begins at 318.
      tab->SetPosition(x + w / 2, 0);
      x += w + kTabGap * s;
      env_.toolkit.SetObjectsCentered({iconName, captionName}, 5);
      if (v_vazevev* view = env_.toolkit.GetViewRoot()) {
        // The lambda keeps its own copy of the name, since the press comes long after this loop
        // and its list.
        view->ButtonInit(tab->Name(), scope_.Guard([this, name] { ChannelTabPress(name); }));
      }
    }
  }
  // Fillers give the strip enough cells to scroll over the whole row of tabs. Three tabs of 340 at
  // scale 1 end with x = 1018, and 1018 / 64 rounds up to 16. Without tabs x is negative and no
  // filler is needed.
  const int count = x > 0 ? static_cast<int>(std::ceil(x / kStripCell)) : 0;
  for (int i = 1; i <= count; ++i) {
    const std::string filler = kTabDummy + std::to_string(i);
    // Looked up first, because a filler from an earlier list still exists under this name and only
    // has to be attached again.
    Object* o = scene.Find(filler);
    if (!o)
      o = scene.Create(platform::Kind::kPlain, filler, strip);
    else
      scene.Attach(*o, *strip);
    if (o) o->SetInput(false);
  }
  strip->SetPosition01(0);
}

// Switches between the two ready-made layouts and recolours caption and icon, dark when active and
// white when passive. A channel without a tab is passed over, as its parts are not found.
void v_club::SetTabLook(const std::string& name, bool active) {
  platform::Scene& scene = S();
  const std::string suffix = "_" + name;
  if (Object* on = scene.Find("layout_v_club_chat_tab_active" + suffix)) {
    on->SetVisible(active);
    on->SetActive(active);
  }
  if (Object* off = scene.Find("layout_v_club_chat_tab_passive" + suffix)) {
    off->SetVisible(!active);
    off->SetActive(!active);
  }
  if (auto* caption = scene.Get<platform::Text>("txt_v_club_chat_tab" + suffix)) {
    caption->SetFontColor(active ? platform::Color{0.118, 0.165, 0.290, 1}
                                 : platform::Color{1, 1, 1, 1});
  }
  if (auto* icon = scene.Find("spr_v_club_chat_tab_icon" + suffix)) {
    icon->SetTint(active ? platform::Color{0.118, 0.165, 0.290, 1} : platform::Color{1, 1, 1, 1});
  }
}

void v_club::ChannelTabPress(const std::string& name) {
  Trace("<" + name + "> channel tab pressed.");
  // Has to come before SetCurrentJoinRoom, while the model still names the room being left.
  club_->ClosePublicRoom(club_->GetCurrentJoinRoom());
  const std::string previous = current_channel_;
  current_channel_ = name;
  const std::string room = Room();
  club_->SetCurrentJoinRoom(room);
  // Starts listening before the room is opened, so that a quick answer can end the wait.
  StartWaiting(room, false);
  // Off first, then on: when the player presses the tab that is already active, both calls concern
  // the same tab and it must end up active.
  SetTabLook(previous, false);
  SetTabLook(name, true);
  club_->OpenPublicRoom(room);
  ClearMsgList();
  env_.toolkit.PlayTapSound(vazevev::ButtonTap);
}

// ---- Waiting -----------------------------------------------------------------------------

void v_club::StartWaiting(const std::string& room, bool alsoRoomUpdates) {
  // A new wait replaces the one before it, so that an answer for the earlier room can no longer
  // end it.
  waitScope_.End();
  interface_->ShowWaiting(std::string(kWaitingText));
  waiting_ = true;
  waitingRoom_ = room;
  waitScope_.Subscribe(m_club::Event_MessageList_Updated,
                       [this](const std::string&, const platform::Payload& payload) {
                         if (platform::GetString(payload.value, "channelName") == waitingRoom_) {
                           MsgList_Connected();
                         }
                       });
  // An update whose `roomName` is not true ends the wait in both modes, since no messages are to
  // be expected then. A true one ends it only when the caller asked for that, as after a resume.
  waitScope_.Subscribe(m_club::Event_ChatRoom_Updated,
                       [this, alsoRoomUpdates](const std::string&, const platform::Payload& p) {
                         const bool ok =
                             p.value.is_object() && p.value.value("roomName", false) == true;
                         if (!ok || alsoRoomUpdates) MsgList_Connected();
                       });
  // The last resort when no answer comes at all; MsgList_Connected stops this timer when one does.
  env_.toolkit.StartTimer(kWaitingTimer, kWaitingLimit, scope_.Guard([this] {
    if (!waiting_) return;
    Trace("[WARNING] no answer for", waitingRoom_, "- waiting ends");
    MsgList_Connected();
  }));
  // Sent last, with the wait fully set up. The reply comes to OnHistoryChecked, which ends the
  // wait for an empty room without relying on a list update.
  club_->SendCheckHistoryRequest(room);
}

// May be called repeatedly or without a wait: the subscriptions and the timer are dropped in any
// case, but the indicator is hidden only once per wait.
void v_club::MsgList_Connected() {
  waitScope_.End();
  env_.toolkit.StopTimer(kWaitingTimer);
  if (!waiting_) return;
  waiting_ = false;
  interface_->HideWaiting();
}

void v_club::OnHistoryChecked(const Value& payload) {
  if (!waiting_ || !payload.is_object()) return;
  // An answer for another room (one left before it came) does not count.
  if (auto room = platform::ReadString(payload, "channelName"); room && *room != waitingRoom_)
    return;
  // A history with messages does not end the wait; the message list itself is still to come.
  if (payload.value("isEmpty", false) == true) MsgList_Connected();
}

void v_club::OnApplicationResumed() {
  const std::string room = Room();
  // On a PC the list is emptied without a wait. Elsewhere the wait also accepts a successful room
  // update, and the room is opened again in both cases.
  if (env_.platform.facts.platform != "pc") {
    StartWaiting(room, true);
  } else {
    ClearMsgList();
  }
  club_->OpenPublicRoom(room);
}

void v_club::AndroidBackPressed() {
  // The first press closes an open editor and only the next leaves the screen. Before the slide
  // begins the flag is still false, so a press then leaves at once and Close tidies up.
  if (keyboard_opened_) {
    MsgFieldPress();
    return;
  }
  club_->OpenGamesList();
}

void v_club::SwitchScreen(const std::string& name) {
  Trace("<" + name + "> screen pressed.");
  // The chat button needs no action, as this is the chat screen; the club button only shows a
  // popup.
  if (name != "club") return;
  const Object* button = S().Find(kButtonClub);
  // The fallback repeats the place Layout gives the button.
  interface_->ShowPopup(
      Value{{"x", button ? button->X() : w_ / 2 - kTopButtonX * s_}, {"y", kTopButtonY * s_}},
      kIncomingFeature);
}

// ---- Entry field and editor --------------------------------------------------------------

double v_club::EditorShownY() const {
  // Puts the editor's lower edge on top of the keyboard: a height of 2560, a keyboard of 900 and
  // scale 1 give 2560 - 900 - 252 = 1408.
  return h_ - keyboard_ - kEditorHeight * s_;
}

void v_club::MsgFieldPress() {
  if (editorMoving_) return;  // the editor is on its way; this press would undo it
  if (keyboard_opened_) {
    CloseEditor();
  } else {
    OpenEditor();
  }
}

// Works in two steps: the editor is shown, filled and the keyboard requested at once, and a tenth
// of a second later everything slides up together.
void v_club::OpenEditor() {
  platform::Scene& scene = S();
  Object* editor = scene.Find(kEditor);
  // Without the editor no slide would ever clear editorMoving_, and later presses would be
  // ignored, so nothing is begun.
  if (!editor) return;
  editor->SetVisible(true);
  editor->SetActive(true);
  editor->SetInput(true);
  if (Object* field = scene.Find(kEntryField)) field->SetInput(false);
  if (auto* edit = scene.Get<platform::TextEdit>(kEditorText)) edit->SetText(unsentText_);
  RefitEditor();
  // Read again at this point, because the height may differ from the one known when the screen
  // opened.
  keyboard_ = KeyboardOff() ? footer_ : interface_->GetKeyboardHeigth();
  interface_->KeyboardShow(kEditorText, unsentText_, [this] { MsgSend(); });
  // Set before the delay, so that a second press during it cannot open the editor twice.
  editorMoving_ = true;
  env_.toolkit.StartTimer(kOpenTimer, 0.1, scope_.Guard([this] {
    platform::Scene& sc = S();
    keyboard_opened_ = true;
    const double s = s_;
    // With a keyboard of 900 and a footer of 200 the list and the outside area rise by 700;
    // without a phone keyboard the lift is 0.
    const double lift = keyboard_ - footer_;
    const double listY = kStripHeight * s / 2;
    if (Object* list = sc.Find(kMessages)) {
      list->Animate(platform::AnimProperty::kY, {{0, 3, {listY}}, {kSlideTime, 3, {listY - lift}}});
    }
    if (Object* outside = sc.Find(kOutside)) {
      outside->Animate(platform::AnimProperty::kY, {{0, 3, {0}}, {kSlideTime, 3, {-lift}}});
    }
    if (Object* ed = sc.Find(kEditor)) {
      ed->Animate(platform::AnimProperty::kY,
                  {{0, 3, {h_ - footer_ + kEditorStart * s}}, {kSlideTime, 3, {EditorShownY()}}},
                  false, scope_.Guard([this] {
                    // Only now can a press outside close the editor, and the footer stops taking
                    // presses; until this point editorMoving_ holds back the toggle.
                    editorMoving_ = false;
                    if (Object* o = S().Find(kOutside)) o->SetInput(true);
                    interface_->SetFooterInput(Value{{"active", false}});
                  }));
    }
  }));
}

void v_club::CloseEditor() {
  platform::Scene& scene = S();
  // Both go off before the slide, so that presses during it do not reach the editor or the area.
  if (Object* editor = scene.Find(kEditor)) editor->SetInput(false);
  if (Object* outside = scene.Find(kOutside)) outside->SetInput(false);
  // Has to precede ShowEntryText, which draws the draft in the entry field. Closing keeps the
  // draft, and OpenEditor puts it back.
  if (KeyboardOff()) ReadEditorText();
  ShowEntryText();
  const double s = s_;
  const double lift = keyboard_ - footer_;
  const double listY = kStripHeight * s / 2;
  editorMoving_ = true;
  if (Object* list = scene.Find(kMessages)) {
    list->Animate(platform::AnimProperty::kY, {{0, 3, {list->Y()}}, {kSlideTime, 3, {listY}}});
  }
  if (Object* outside = scene.Find(kOutside)) {
    outside->Animate(platform::AnimProperty::kY, {{0, 3, {-lift}}, {kSlideTime, 3, {0}}});
  }
  if (Object* editor = scene.Find(kEditor)) {
    editor->Animate(platform::AnimProperty::kY,
                    {{0, 3, {editor->Y()}},
                     {kSlideTime, 3, {h_ - footer_ - kEntryRest * s + kEditorHiddenDrop}}},
                    false, scope_.Guard([this] {
                      // The field and the footer get their input back only when the slide has
                      // ended and the editor is hidden.
                      editorMoving_ = false;
                      if (Object* ed = S().Find(kEditor)) {
                        ed->SetVisible(false);
                        ed->SetActive(false);
                      }
                      if (Object* field = S().Find(kEntryField)) field->SetInput(true);
                      interface_->SetFooterInput(Value{{"active", true}});
                    }));
  }
  // Cleared at once, not at the end of the slide; until then editorMoving_ alone makes
  // MsgFieldPress ignore presses.
  keyboard_opened_ = false;
  if (auto* edit = scene.Get<platform::TextEdit>(kEditorText)) edit->Blur();
  interface_->KeyboardHide();
}

void v_club::ReadEditorText() {
  if (auto* edit = S().Get<platform::TextEdit>(kEditorText)) unsentText_ = edit->GetText();
}

void v_club::ShowEntryText() {
  auto* text = S().Get<platform::Text>(kEntryFieldText);
  if (!text) return;
  const bool hint = IsBlank(unsentText_);
  text->SetFontColor(hint ? platform::Color{0.541, 0.588, 0.722, 1}
                          : platform::Color{0.118, 0.165, 0.290, 1});
  // The end of a long draft is kept, so the player sees what was typed last. Starting at 70 and
  // limited to the width less 340, the text stops 50 units before the send button.
  FitOneLine(*text, hint ? env_.platform.strings.Get(kEntryHint) : Printable(unsentText_),
             w_ - (kSendSide + 120) * s_, true);
}

void v_club::RefitEditor() {
  platform::Scene& scene = S();
  auto* area = scene.Get<platform::ScrollContainer>(kEditorScroll);
  auto* edit = scene.Get<platform::TextEdit>(kEditorText);
  if (!area || !edit) return;
  const double h = edit->DrawSize().h;
  // A text taller than the 204 visible units is scrolled to its end, to keep the last line in
  // view; a shorter one stays at the top.
  area->SetPosition01(h > kEditorTextShown * s_ ? 1.0 : 0.0);
}

void v_club::WritingProcess(const Value& payload) {
  // Keyboard events name the text object they belong to, and those for other fields are passed
  // over.
  if (platform::GetString(payload, "objName") != kEditorText) return;
  std::string text = platform::GetString(payload, "text");
  if (text == unsentText_) return;
  unsentText_ = std::move(text);
  RefitEditor();
}

void v_club::MsgSend() {
  // Anything but a definite true counts as offline: the press then only asks for a connection, and
  // the draft and the editor stay as they are.
  if (net_->IsOnline() != true) {
    net_->Connect();
    return;
  }
  if (KeyboardOff()) ReadEditorText();
  if (IsBlank(unsentText_)) {
    // MsgFieldPress is a toggle, so without this check sending a blank text from the closed field
    // would open the editor.
    if (keyboard_opened_) MsgFieldPress();
    return;
  }
  club_->SendMessage(club_->GetCurrentJoinRoom(), unsentText_);
  // The text object is emptied before the editor closes, because without a phone keyboard
  // CloseEditor reads it back and the message just sent would return as the draft.
  if (auto* edit = S().Get<platform::TextEdit>(kEditorText)) edit->SetText("");
  unsentText_.clear();
  RefitEditor();
  ShowEntryText();
  if (keyboard_opened_) MsgFieldPress();
}

}  // namespace hub
