/*
 * Shows the page of one game: icon, titles, like button, screenshots, a folding description, a
 * support button and one action button that plays, installs, pauses or resumes. Opening keeps the
 * game's id and record, and ChooseLook turns what the games list knows into one of the action
 * button's looks. A press asks the games list to act and then has the look chosen again, while
 * installer messages from the bus move the percent text and the fill. Init has to run first,
 * because the models and the measured sizes that the rest works with are set there.
 */
#include "hub/views/screens/v_gamedescription.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "hub/models/m_gamedescription.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/views/screens/catalogue_views.h"
#include "hub/views/v_vazevev.h"
#include "platform/animation.h"
#include "platform/facts.h"
#include "platform/game_host.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/store.h"
#include "platform/strings.h"
#include "platform/value.h"

namespace hub {

namespace {

using catalogue_views::IdOf;
using catalogue_views::TextOf;

using platform::Object;
using platform::Value;

// The four accessors stand in the order of Init's parameters, so a change to one list needs the
// same change in the other.
const ModuleRegistration registration{
    ScreenModule<v_gamedescription>(50, &v_gamedescription::Init, &m_vazevev::GameDescription,
                                    &m_vazevev::GamesList, &m_vazevev::Interface, &m_vazevev::Net)};

// The packets of a record: {count, installed}; nothing when the record has no packets list.
std::optional<std::pair<size_t, size_t>> PacketCounts(const Value& game) {
  // A record without a usable packets list gives no counts, which callers treat differently from a
  // list of zero packets: SetGameAsPaused and PressPlay give up without counts, but go on with {0,
  // 0}.
  if (!game.is_object()) return std::nullopt;
  auto it = game.find("packets");
  if (it == game.end()) return std::nullopt;
  if (!it->is_array()) {
    // The stored form of an empty list.
    if (*it == 0) return std::make_pair(size_t{0}, size_t{0});
    return std::nullopt;
  }
  // Only packets whose "installed" field equals true are counted; the others still count towards
  // the total.
  size_t installed = 0;
  for (const Value& packet : *it) {
    if (platform::ReadField(packet, "installed") == true) ++installed;
  }
  // The total comes first and the installed count second; WholePercent and the fill widths divide
  // the second by the first.
  return std::make_pair(it->size(), installed);
}

// ceil(100 x k / p), 0 without packets.
int WholePercent(const std::pair<size_t, size_t>& counts) {
  // The early return keeps the division below from dividing by zero. Rounding up means 1 packet of
  // 3 reads 34, and 199 of 200 (99.5) already reads 100 although one packet is still to come.
  if (counts.first == 0) return 0;
  return static_cast<int>(
      std::ceil(100.0 * static_cast<double>(counts.second) / static_cast<double>(counts.first)));
}

// Rounds up, so a bundle of even one byte is reported as 1, while a journal without a size gives
// 0.
int64_t BundleMegabytes(const Value& journal) {
  return static_cast<int64_t>(
      std::ceil(static_cast<double>(platform::GetInt(journal, "bundle_size", 0)) /
                catalogue_views::kMegabyte));
}

}  // namespace

platform::Scene& v_gamedescription::S() const {
  return env_.platform.scene;
}

v_gamedescription::v_gamedescription(HubEnv& env) : screen_base(env, kName, kTag) {
  s_ = env_.toolkit.GetScaleFactor();
}

// The delete and cancel subscriptions outlive Close, so they are ended here with the view itself.
void v_gamedescription::Destroy() {
  deleteScope_.End();
}

void v_gamedescription::Init(m_gamedescription& gameDescription, m_gameslist& gamesList,
                             m_interface& interface, m_net& net) {
  // The view keeps plain pointers to the models and does not own them; they have to outlive it.
  gameDescription_ = &gameDescription;
  gamesList_ = &gamesList;
  interface_ = &interface;
  net_ = &net;
  const platform::Size app = env_.toolkit.GetAppSize();
  w_ = app.w;
  h_ = app.h;
  // "profile" ends up as the play source in the "ClickPlay" report; downloads begun with the same
  // button report their own fixed source instead.
  ButtonInit(kButtonPlay, [this] { ButtonPress("play", "profile"); });
  ButtonInit(kButtonLike, [this] { ButtonPress("like"); });
  ButtonInit(kExpand, [this] { ButtonPress("more"); });
  ButtonInit(kButtonSupport, [this] { ButtonPress("support"); });
  // Both heights have to be known before Layout, which places the top block, the action button and
  // the scroll area from them.
  headerHeight_ = interface_->GetHeaderHeight();
  footerHeight_ = interface_->GetFooterHeight();
  Layout();
  Trace("Loaded!");
}

// Two kinds of coordinates meet here. Objects placed straight on the screen use screen pixels, so
// layout sizes are multiplied by s. What lies inside a block that is itself scaled by s uses
// layout units, so screen sizes are divided by s: with s = 0.5 a screen 1000 pixels wide is 2000
// units wide inside such a block.
void v_gamedescription::Layout() {
  platform::Scene& scene = S();
  const double s = s_;
  if (Object* root = scene.Find(kName)) root->SetPosition(0, 0);
  // The layout names its fixed texts by string id.
  for (const std::string& name : env_.toolkit.FindAllTexts(kName)) {
    auto* text = scene.Get<platform::Text>(name);
    // Only a text that starts with "str_" is taken for a string id and replaced; a text holding
    // anything else stays as it is.
    if (text && text->GetText().rfind("str_", 0) == 0) {
      text->SetText(env_.platform.strings.Get(text->GetText()));
    }
  }
  env_.toolkit.SetObjectsCentered(
      {"spr_v_gamedescription_support_icon", "txt_v_gamedescription_support"}, 12);
  if (Object* back = scene.Find("spr_v_gamedescription_back")) {
    env_.toolkit.SetBackgroundScale("spr_v_gamedescription_back");
    back->SetPosition(w_ / 2, h_ / 2);
  }

  // The top block: icon at the left margin, titles beside it, the like button on the right.
  const double top = headerHeight_ + 70 * s;
  // The block is scaled as a whole, so the title width limit and the like button's x below are in
  // its own units (w_ / s) and must not be multiplied by s again.
  if (Object* block = scene.Find("obj_v_gamedescription_top")) {
    block->SetPosition(kMargin * s, top);
    block->SetScale(s);
  }
  const double textLimit = w_ / s - 2 * kMargin - 408 - 50 - 190;
  for (const char* name : {kTitle, kSeries}) {
    if (auto* text = scene.Get<platform::Text>(name)) text->SetWidthLimit(textLimit);
  }
  if (Object* like = scene.Find(kButtonLike)) like->SetX(w_ / s - 2 * kMargin - 80);

  // The action button, drawn at the scale factor, as wide as the screen less the margins.
  buttonWidth_ = std::floor((w_ / s - 2 * kMargin) / 2) * 2;
  const double buttonTop = top + (410 + 86) * s;
  if (Object* button = scene.Find(kButtonPlay)) {
    button->SetPosition(kMargin * s, buttonTop);
    button->SetScale(s);
    // The button object is scaled already, so its input area is given in unscaled units, as are
    // the positions of its parts.
    button->SetInputRect({0, 0, buttonWidth_, kButtonHeight});
  }
  // The width was rounded down to an even number, so its half is whole: 1001.7 units become 1000,
  // and half of that is 500.
  const double half = buttonWidth_ / 2;
  for (const char* part : {kPlayPart, kDownloadPart}) {
    if (Object* o = scene.Find(part)) o->SetPosition(half, kButtonHeight / 2);
  }
  // The backs of both parts span the button (an even width); the fill's grid starts at the
  // fill's own origin so that its crop width is the share shown.
  for (const char* grid : {"grd_v_gamedescription_play", "grd_v_gamedescription_download"}) {
    if (auto* g = scene.Get<platform::Grid>(grid)) {
      g->SetFrame({-half, -kButtonHeight / 2, buttonWidth_, kButtonHeight}, 68, 68);
    }
  }
  if (auto* g = scene.Get<platform::Grid>("grd_v_gamedescription_download_fill")) {
    g->SetFrame({0, 0, buttonWidth_, kButtonHeight}, 68, 68);
  }
  // The fill's own origin is its left edge, so it is moved by half the button to lie exactly over
  // the backs, which are centred on the part's origin. The crop starts at the full width.
  if (Object* fill = scene.Find(kFill)) {
    fill->SetPosition(-half, -kButtonHeight / 2);
    fill->SetSize(buttonWidth_, kButtonHeight);
    fill->SetCrop({0, 0, buttonWidth_, kButtonHeight});
  }
  if (Object* value = scene.Find(kValue)) value->SetPosition(half, kButtonHeight + 62);
  if (Object* back = scene.Find(kValueBack)) back->SetPosition(half, kButtonHeight + 62);

  // The scroll area from 150 below the button to the footer's top edge.
  scrollHeight_ = std::max(0.0, h_ - headerHeight_ - 910 * s - footerHeight_);
  // The height is held at zero or more for very short screens. With s = 1, a screen of 2000, a
  // header of 200 and a footer of 200, the area is 2000 - 200 - 910 - 200 = 690 high.
  if (auto* scroll = scene.Get<platform::ScrollContainer>(kScroll)) {
    scroll->SetPosition(0, headerHeight_ + 910 * s);
    scroll->SetSize(w_, scrollHeight_);
    scroll->SetDirection(platform::ScrollContainer::Direction::kVertical);
    scroll->SetCellSize(scc_cellsize * s);
    scroll->SetInputRect({0, 0, w_, scrollHeight_});
    // The page and the screenshot strip share this one flag. ButtonPress reads it, so a drag on
    // either of them holds back the presses of the whole screen.
    scroll->SetScrollBeginHandler([this] { scrolling_ = true; });
    scroll->SetScrollEndHandler([this] { scrolling_ = false; });
  }
  // The cell carries the scale for its contents, which is why the strip and the description below
  // are sized in layout units.
  if (Object* cell = scene.Find(kCell)) cell->SetScale(s);
  if (auto* strip = scene.Get<platform::ScrollContainer>(kScreens)) {
    strip->SetPosition(kMargin, 0);
    strip->SetDirection(platform::ScrollContainer::Direction::kHorizontal);
    // The strip starts at the left margin and runs to the right edge of the screen, so just one
    // margin is taken off its width.
    strip->SetSize(w_ / s - kMargin, kScreenHeight);
    strip->SetCellSize(kScreenWidth + kScreenGap);
    strip->SetInputRect({0, 0, strip->W(), kScreenHeight});
    // The strip scrolls freely under the finger and does not snap.
    strip->SetScrollBeginHandler([this] { scrolling_ = true; });
    strip->SetScrollEndHandler([this] { scrolling_ = false; });
  }
  if (Object* block = scene.Find("obj_gamedescription_description")) {
    block->SetPosition(kMargin, kDescriptionTop);
  }
  if (auto* desc = scene.Get<platform::Text>(kDesc)) desc->SetWidthLimit(w_ / s - 2 * kMargin);
  if (auto* title = scene.Get<platform::Text>(kDescTitle)) {
    title->SetWidthLimit(w_ / s - 2 * kMargin - 140);
  }
  if (Object* expand = scene.Find(kExpand)) expand->SetX(w_ / s - 2 * kMargin - 60);
  // Needs scrollHeight_ from above, since the folded position is counted from the bottom of the
  // scroll area.
  PlaceSupport(std::nullopt);
}

// ---- Opening and closing ----------------------------------------------------------------------

void v_gamedescription::PreOpen(const Value& parameters) {
  platform::Scene& scene = S();
  // Without a "game" parameter the page keeps the game, record and texts of the last opening; only
  // the spacers and the subscriptions are set up again.
  const Value* given = platform::ReadObject(parameters, "game");
  if (given) {
    const int64_t id = IdOf(*given);
    game_ = id;
    // Only the id is taken from the parameter. The record itself is read from the games list, so
    // the page shows what the model holds now and not what the caller passed along.
    record_ = gamesList_->GetGameData(id);
    // A record that is no object is replaced by an empty one, so the lookups that follow find
    // missing fields instead of a value of the wrong kind.
    if (!record_.is_object()) record_ = Value::object();
    if (Object* button = scene.Find(kButtonPlay)) {
      button->SetTint({1, 1, 1, 1});
      button->SetInput(true);
    }
    ChooseLook(record_);

    likes_ = gamesList_->GetUserLikes();
    // FindElementIndex counts from 1 and gives 0 for an absent element, as PressLike relies on
    // too, so a result above 0 means the game is liked.
    ShowLike(vazevev::FindElementIndex(likes_, Value(id)) > 0);

    if (Object* spinner = scene.Find(kIconLoad)) {
      spinner->SetActive(true);
      spinner->SetVisible(true);
      scene.Animate(*spinner, platform::AnimProperty::kRotation, {{0, 0, {0}}, {6, 0, {-360}}},
                    true);
    }
    if (auto* icon = scene.Get<platform::Sprite>(kIcon)) {
      icon->SetPlaceholder(kPlaceholderIcon);
      // The handler is set before the download is asked for, so it is in place however soon the
      // picture arrives. It captures the scene and not the view, and looks the spinner up again
      // when it runs.
      icon->SetLoadedHandler([&scene] {
        if (Object* sp = scene.Find(kIconLoad)) {
          scene.StopAnimation(*sp, platform::AnimProperty::kRotation);
          sp->SetVisible(false);
          sp->SetActive(false);
        }
      });
      const std::string url = TextOf(record_, "icon");
      // Both an empty field and the text "0" count as having no icon.
      if (!url.empty() && url != "0") {
        env_.toolkit.SetDownloadableSprite(kIcon, url);
      } else {
        // Nothing to load: the placeholder stays, no spinner.
        icon->SetRemoteUrl("");
        if (Object* sp = scene.Find(kIconLoad)) {
          scene.StopAnimation(*sp, platform::AnimProperty::kRotation);
          sp->SetVisible(false);
        }
      }
    }
    if (auto* title = scene.Get<platform::Text>(kTitle)) title->SetText(TextOf(record_, "name"));
    if (auto* series = scene.Get<platform::Text>(kSeries)) {
      const std::string name = TextOf(record_, "series_id");
      const std::string number = TextOf(record_, "number_in_series");
      // The number is shown only behind a series name: "Saga" and "2" give "Saga 2", "Saga" alone
      // stays "Saga", and a number without a name shows nothing.
      series->SetText(name.empty() ? "" : (number.empty() ? name : name + " " + number));
    }
    BuildScreenshots(record_);
    if (auto* title = scene.Get<platform::Text>(kDescTitle)) {
      title->SetText(TextOf(record_, "sub_title"));
    }
    const std::string description = TextOf(record_, "description");
    // GetMinimizedDescription measures by writing trial texts into the description object, so the
    // text to be shown has to be set after the call, as the next step does.
    const std::string shortened = GetMinimizedDescription(description);
    SetDescriptionText(shortened);
    if (Object* expand = scene.Find(kExpand)) {
      // The expand button is of use only when something was cut, so it is hidden and takes no
      // input when the whole description fits.
      const bool cut = shortened != description;
      expand->SetVisible(cut);
      expand->SetInput(cut);
    }
  }
  AttachSpacers(scrollHeight_);
  Subscribe();
}

void v_gamedescription::Subscribe() {
  // Wraps a member function as a bus handler: the event's name is dropped and only the payload is
  // passed on.
  auto on = [this](void (v_gamedescription::*fn)(const platform::Payload&)) {
    return [this, fn](const std::string&, const platform::Payload& p) { (this->*fn)(p); };
  };
  // The delete and cancel handlers stay after Close; they only reset the look.
  deleteScope_.Subscribe(m_gameslist::Event_GamesList_DeleteGame,
                         on(&v_gamedescription::OnDeleteGame));
  deleteScope_.Subscribe(m_gameslist::Event_GamesList_DownloadCancel,
                         on(&v_gamedescription::OnDeleteGame));
  openScope_.Subscribe(m_gameslist::Event_GamesList_DownloadComplete,
                       on(&v_gamedescription::OnDownloadComplete));
  openScope_.Subscribe(m_gameslist::Event_GamesList_DownloadStart,
                       on(&v_gamedescription::OnDownloadStart));
  openScope_.Subscribe(m_gameslist::Event_GamesList_DownloadProcess,
                       on(&v_gamedescription::OnDownloadProcess));
  openScope_.Subscribe(
      m_interface::Event_Interface_SystemBack_Pressed,
      [this](const std::string&, const platform::Payload&) { AndroidBackPressed(); });
}

void v_gamedescription::Open(const Value& parameters) {
  (void)parameters;
  // PressMore may have left the support button below an unfolded description, and Close does not
  // move it, so every opening puts it back to the folded position.
  PlaceSupport(std::nullopt);
}

void v_gamedescription::Close(const Value& parameters) {
  screen_base::Close(parameters);
  platform::Scene& scene = S();
  // The page is folded again here, so that the next PressMore unfolds it. game_ and record_ are
  // kept, which lets the handlers that stay subscribed still run.
  desc_expanded_ = false;
  if (Object* o = scene.Find(kExpandActive)) o->SetVisible(false);
  if (Object* o = scene.Find(kExpandPassive)) o->SetVisible(true);
  if (auto* scroll = scene.Get<platform::ScrollContainer>(kScroll)) {
    // The children are copied first because detaching changes the list being walked. Only the
    // content cell goes back in; the spacers stay in the scene, where AttachSpacers finds them by
    // name.
    std::vector<Object*> children(scroll->Children().begin(), scroll->Children().end());
    for (Object* child : children) scene.Detach(*child);
    if (Object* cell = scene.Find(kCell)) scene.Attach(*cell, *scroll);
    scroll->SetPosition01(0);
  }
  if (Object* fill = scene.Find(kFill))
    scene.StopAnimation(*fill, platform::AnimProperty::kCropWidth);
  if (auto* strip = scene.Get<platform::ScrollContainer>(kScreens)) strip->SetPosition01(0);
}

void v_gamedescription::AndroidBackPressed() {
  gameDescription_->OpenGamesList();
}

// ---- Looks ------------------------------------------------------------------------------------

void v_gamedescription::ChooseLook(const Value& game) {
  // The order of the cases matters. A game that is installed and up to date gets the play look
  // even if it is still queued, and a queued game shows its pause or progress before an update is
  // offered. The rest, not installed or outdated, gets the download look.
  if (!game_) return;
  const int64_t id = *game_;
  const bool queued = gamesList_->IsGameInstallProcess(id);
  const bool paused = gamesList_->IsGameInstallProcessPaused(id);
  const bool update = gamesList_->IsGameNeedUpdate(id);
  const bool installed = platform::ReadField(game, "installed") == true;
  if (installed && !update) {
    // A numeric "date_of_play" means the game was played before, so the caption offers to
    // continue.
    const bool played = game.contains("date_of_play") && game["date_of_play"].is_number();
    SetPlayLook(played ? "str_gamedescription_continue" : "str_gamedescription_play_btn");
  } else if (queued && paused) {
    SetGameAsPaused();
  } else if (queued) {
    SetGameAsInstalling();
    // A message with the game's id alone, without byte counts, makes the handler draw the progress
    // from the installed packets: 3 of 10 installed gives 30 percent. The bar is then right at
    // once, without waiting for the next report.
    OnDownloadProcess(platform::Payload{Value{{"gameID", id}}});
  } else {
    SetDownloadLook(update ? "str_gamedescription_update_btn" : "str_gamedescription_play_btn",
                    DOWNLOAD_ICON);
  }
}

void v_gamedescription::ShowPart(bool play) {
  if (Object* o = S().Find(kPlayPart)) o->SetVisible(play);
  if (Object* o = S().Find(kDownloadPart)) o->SetVisible(!play);
}

void v_gamedescription::SetPartContent(bool play, const char* icon, const std::string& text) {
  platform::Scene& scene = S();
  const char* iconName = play ? kPlayIcon : kDownloadIcon;
  const char* textName = play ? kPlayText : kDownloadText;
  if (auto* sprite = scene.Get<platform::Sprite>(iconName)) sprite->SetImage(icon);
  if (auto* label = scene.Get<platform::Text>(textName)) {
    label->SetText(env_.platform.strings.Get(text));
  }
  // Centring comes last because the new caption changes the width of the icon and text pair.
  env_.toolkit.SetObjectsCentered({iconName, textName}, 5);
}

void v_gamedescription::SetPlayLook(const std::string& text) {
  // The percent text stands under the button, outside the download part: it goes with it.
  for (const char* name : {kValue, kValueBack}) {
    if (Object* o = S().Find(name)) o->SetVisible(false);
  }
  ShowPart(true);
  SetPartContent(true, PLAY_ICON, text);
}

void v_gamedescription::SetDownloadLook(const std::string& text, const char* icon) {
  platform::Scene& scene = S();
  ShowPart(false);
  SetPartContent(false, icon, text);
  for (const char* name : {kValue, kValueBack, kLine}) {
    if (Object* o = scene.Find(name)) o->SetVisible(false);
  }
  // A running animation would go on changing the crop after the width is set, so it is stopped
  // first. The full width makes the button look like a plain solid one.
  if (Object* fill = scene.Find(kFill))
    scene.StopAnimation(*fill, platform::AnimProperty::kCropWidth);
  SetFillWidth(buttonWidth_);
}

// Sets the look only. The percent and the fill width are left to the callers: OnDownloadStart sets
// them beforehand, ChooseLook has OnDownloadProcess set them afterwards.
void v_gamedescription::SetGameAsInstalling() {
  platform::Scene& scene = S();
  ShowPart(false);
  SetPartContent(false, PAUSE_ICON, "str_gamedescription_pause");
  for (const char* name : {kValue, kValueBack, kLine}) {
    if (Object* o = scene.Find(name)) o->SetVisible(true);
  }
}

void v_gamedescription::SetGameAsPaused() {
  if (!game_) return;
  // The record is read afresh, since packets may have been installed after record_ was stored at
  // the opening.
  const Value game = gamesList_->GetGameData(*game_);
  const auto counts = PacketCounts(game);
  if (!counts) return;
  platform::Scene& scene = S();
  ShowPart(false);
  SetPartContent(false, DOWNLOAD_ICON, "str_gamedescription_resume");
  for (const char* name : {kValue, kValueBack, kLine}) {
    if (Object* o = scene.Find(name)) o->SetVisible(true);
  }
  SetPercent(WholePercent(*counts));
  // Only whole packets count while paused: 3 of 8 on a button 1000 wide give a fill of 375. The
  // width never falls below 1, also when there are no packets.
  const double width = counts->first == 0
                           ? 1.0
                           : std::max(1.0, buttonWidth_ * static_cast<double>(counts->second) /
                                               static_cast<double>(counts->first));
  if (Object* fill = scene.Find(kFill))
    scene.StopAnimation(*fill, platform::AnimProperty::kCropWidth);
  SetFillWidth(width);
}

void v_gamedescription::SetPercent(int percent) {
  if (auto* value = S().Get<platform::Text>(kValue)) {
    value->SetText(
        env_.platform.strings.Get("str_gamedescription_download_value", {std::to_string(percent)}));
  }
}

// Gives the x of the line at the fill's edge, measured from the button's centre. The line is kept
// kEdgeInset away from both ends: on a button 1000 wide with an inset of, say, 20, a fill of 5
// puts it at -500 + 20 = -480. The max keeps the upper bound from falling below the lower one,
// which std::clamp does not allow.
double v_gamedescription::EdgeX(double width) const {
  const double inner = std::max(kEdgeInset, buttonWidth_ - kEdgeInset);
  return -buttonWidth_ / 2 + std::clamp(width, kEdgeInset, inner);
}

// Stops only the line's animation. A caller has to stop the fill's crop animation itself before
// calling, as the callers here do.
void v_gamedescription::SetFillWidth(double width) {
  platform::Scene& scene = S();
  if (Object* fill = scene.Find(kFill)) fill->SetCropWidth(width);
  if (Object* line = scene.Find(kLine)) {
    scene.StopAnimation(*line, platform::AnimProperty::kX);
    line->SetX(EdgeX(width));
  }
}

void v_gamedescription::AnimateFill(double to) {
  platform::Scene& scene = S();
  Object* fill = scene.Find(kFill);
  if (!fill) return;
  scene.StopAnimation(*fill, platform::AnimProperty::kCropWidth);
  // The move starts from the width shown at this moment, so a report that comes in the middle of
  // the last move carries on from there without a jump. A fill without a crop counts as full.
  const double old = fill->HasCrop() ? fill->Crop().w : buttonWidth_;
  scene.Animate(*fill, platform::AnimProperty::kCropWidth, {{0, 0, {old}}, {0.1, 0, {to}}});
  if (Object* line = scene.Find(kLine)) {
    // The line runs for the same time as the fill; both its ends go through EdgeX, so it stays
    // inside the button even when the fill is nearly empty or full.
    scene.Animate(*line, platform::AnimProperty::kX, {{0, 0, {EdgeX(old)}}, {0.1, 0, {EdgeX(to)}}});
  }
}

void v_gamedescription::ShowLike(bool liked) {
  if (Object* o = S().Find(kLikeActive)) o->SetVisible(liked);
  if (Object* o = S().Find(kLikePassive)) o->SetVisible(!liked);
}

// ---- Contents ---------------------------------------------------------------------------------

void v_gamedescription::BuildScreenshots(const Value& game) {
  platform::Scene& scene = S();
  auto* strip = scene.Get<platform::ScrollContainer>(kScreens);
  if (!strip) return;
  // At most MAX_PAGES addresses are taken. An entry that is not a string is kept as an empty one,
  // so it still has its place in the strip, with the placeholder picture.
  std::vector<std::string> urls;
  if (auto it = game.find("screenshots"); it != game.end() && it->is_array()) {
    for (const Value& url : *it) {
      if (urls.size() >= static_cast<size_t>(MAX_PAGES)) break;
      urls.push_back(url.is_string() ? url.get<std::string>() : std::string());
    }
  }
  screensCount_ = static_cast<int>(urls.size());
  // With no addresses a fixed number of placeholder frames is shown, while screensCount_ stays 0.
  const int shown = urls.empty() ? kPlaceholderScreens : screensCount_;
  std::vector<Object*> children(strip->Children().begin(), strip->Children().end());
  for (Object* child : children) scene.Detach(*child);
  const std::string name = TextOf(game, "name");
  for (int i = 1; i <= shown; ++i) {
    // The clones are named after the game and their number, such as "_Chess_1". They are only
    // detached when the strip is rebuilt, so opening the same game again finds and reuses them.
    const std::string suffix = "_" + name + "_" + std::to_string(i);
    Object* shot = scene.Find(std::string(kScreen) + suffix);
    if (!shot) shot = scene.Clone(kScreen, suffix, strip, true);
    if (!shot) continue;
    if (auto* frame = scene.Get<platform::Grid>("grd_v_gamedescription_screens_frame" + suffix)) {
      frame->SetFrame({-601, -338, 1202, 676}, 51, 51);
    }
    if (auto* image = scene.Get<platform::Sprite>("spr_v_gamedescription_screens" + suffix)) {
      image->SetInput(false);
      image->SetPlaceholder(kPlaceholderScreen);
      const std::string url = urls.empty() ? std::string() : urls[static_cast<size_t>(i - 1)];
      if (url.empty()) {
        image->SetRemoteUrl("");
      } else if (image->RemoteUrl() != url || !image->IsLoaded()) {
        env_.toolkit.SetDownloadableSprite(image->Name(), url);
      }
    }
    scene.Attach(*shot, *strip);
  }
  strip->SetPosition01(0);
}

void v_gamedescription::SetDescriptionText(const std::string& text) {
  if (auto* desc = S().Get<platform::Text>(kDesc)) {
    desc->SetText(text);
    // The text is placed by its middle, so half of its height is added to keep the top edge still:
    // a text 200 high sits 100 below the top line, one 600 high sits 300 below it. The height has
    // to be measured after the new text is set.
    desc->SetY(kDescriptionText + desc->DrawSize().h / 2);
  }
}

double v_gamedescription::DescriptionHeight() const {
  return env_.toolkit.GetObjectDrawSize(kDesc).h;
}

// Finds the longest beginning of the text that stays below min_desc_height, by adding word after
// word to the real text object and measuring it. Texts of fewer than three words are returned as
// they are.
std::string v_gamedescription::GetMinimizedDescription(const std::string& text) {
  const std::vector<std::string> words = vazevev::StringDivide(text, " ");
  auto* desc = S().Get<platform::Text>(kDesc);
  if (!desc || words.size() < 3) return text;
  desc->SetText("");
  std::string candidate;
  size_t added = 0;
  while (DescriptionHeight() < min_desc_height && added < words.size() - 1) {
    candidate += " " + words[added];
    ++added;
    desc->SetText(candidate);
  }
  // When all words but the last went in, the text is returned whole, and PreOpen then hides the
  // expand button.
  if (added == words.size() - 1) return text;
  // The last word added reached the limit: the text ends before it (the first word stays).
  // The "..." may wrap onto a line of its own; then words go until the result fits too.
  size_t keep = std::max<size_t>(1, added - 1);
  // Joins the first `count` words and adds the dots. If the fourth of six words reached the limit,
  // keep is 3 and the result reads "one two three...".
  auto joined = [&words](size_t count) {
    std::string out = words[0];
    for (size_t i = 1; i < count; ++i) out += " " + words[i];
    return out + "...";
  };
  std::string shortened = joined(keep);
  desc->SetText(shortened);
  // The first word always stays, so the loop ends even when a single word is already too high.
  while (keep > 1 && DescriptionHeight() >= min_desc_height) {
    shortened = joined(--keep);
    desc->SetText(shortened);
  }
  return shortened;
}

void v_gamedescription::AttachSpacers(double height) {
  platform::Scene& scene = S();
  auto* scroll = scene.Get<platform::ScrollContainer>(kScroll);
  if (!scroll) return;
  // Counting starts at 2 because the content cell is the first one. With cells 200 pixels high on
  // the screen, a height of 1000 gives n = 5 and spacers 2 to 5. Existing spacers are found by
  // name and used again.
  const int n = static_cast<int>(std::floor(height / (scc_cellsize * s_)));
  for (int i = 2; i <= n; ++i) {
    const std::string name = kDummy + std::to_string(i);
    Object* dummy = scene.Find(name);
    if (!dummy) dummy = scene.Create(platform::Kind::kPlain, name, scroll);
    if (dummy) scene.Attach(*dummy, *scroll);
  }
}

void v_gamedescription::PlaceSupport(std::optional<double> descriptionHeight) {
  Object* support = S().Find(kButtonSupport);
  if (!support) return;
  // The position is in the cell's layout units, so the screen sizes are divided by s_. Without a
  // description height the button sits near the bottom of the scroll area; with one it goes below
  // the unfolded text, leaving its own height as a gap.
  const double x = (w_ / s_ - kSupportWidth) / 2;
  const double y = descriptionHeight ? kDescriptionTop + *descriptionHeight + kSupportHeight
                                     : scrollHeight_ / s_ - (kSupportHeight + kMargin);
  support->SetPosition(x, y);
}

// ---- Presses ----------------------------------------------------------------------------------

void v_gamedescription::ButtonPress(const std::string& button, const std::string& playSource) {
  // A release that ends a drag of the page or of the screenshots is no press.
  if (scrolling_) return;
  Trace("<" + button + "> button pressed.");
  if (button == "play") {
    PressPlay(playSource);
  } else if (button == "like") {
    PressLike();
  } else if (button == "more") {
    PressMore();
  } else if (button == "support") {
    PressSupport();
  }
}

void v_gamedescription::PressPlay(const std::string& playSource) {
  if (!game_) return;
  // The percent and the queue flags are all read before anything is changed, so the reports below
  // describe the state at the moment of the press. A record without a packets list ends the press
  // here, with no sound and no report.
  const int64_t id = *game_;
  platform::PhoneBridge& bridge = env_.platform.bridge;
  platform::DocumentStore& store = env_.platform.store;
  const Value game = gamesList_->GetGameData(id);
  const auto counts = PacketCounts(game);
  if (!counts) return;
  const int percent = WholePercent(*counts);
  const bool update = gamesList_->IsGameNeedUpdate(id);
  catalogue_views::LogClickButton(env_, "play", id, "gamedescription");
  const bool queued = gamesList_->IsGameInstallProcess(id);
  const bool paused = gamesList_->IsGameInstallProcessPaused(id);
  const bool installed = platform::ReadField(game, "installed") == true;
  const Value clickDownload{{"game_id", id}, {"play_source", "game_profile"}};
  auto tap = [this] {
    env_.toolkit.PlayTapSound(vazevev::ButtonTap);
    env_.toolkit.TapAnimation(vazevev::ScaleAnimation, kButtonPlay);
  };

  if (installed && !update && !queued) {
    bridge.LogAnalytics("ClickPlay", Value{{"game_id", id}, {"play_source", playSource}}, true);
    gamesList_->PlayGame(id);
  } else if (queued) {
    // Pause or resume; the journal's values are those before the press.
    bridge.LogAnalytics("ClickDownload", clickDownload, true);
    const bool resume = paused;
    const Value journal = gamesList_->GetDownloadJournal(id);
    // Without a journal entry nothing is reported or stored, but the game is still paused or
    // resumed below.
    if (journal.is_object()) {
      const int64_t spent = platform::GetInt(journal, "dwnld_time", 0);
      Value fields{{"game_id", id},
                   {"dwnld_progress", percent},
                   {"dwnld_success", false},
                   {"play_last_action", resume ? "Resume" : "Pause"},
                   {"dwnld_time_start", journal.value("dwnld_time_start", Value())},
                   {"dwnld_time_end", 0}};
      // The time is reported in two forms: as a formatted text when resuming, as the plain number
      // from the journal when pausing.
      fields["dwnld_time"] = resume ? Value(vazevev::getTimeBySecs(spent)) : Value(spent);
      fields["bundle_size"] = BundleMegabytes(journal);
      fields["dlt_status"] = false;
      fields["connect_lost"] = false;
      bridge.LogAnalytics("DownloadStatus", fields, true);
      store.Update(m_gameslist::kJournal, "id", id,
                   Value{{"last_time", gamesList_->NowOrDevice()},
                         {"percents", percent},
                         {"play_last_action", resume ? "Resume" : "Pause"}});
    }
    if (resume) {
      gamesList_->ContinueDownloadingGame(id);
    } else {
      gamesList_->PauseDownloadingGame(id);
    }
    // The look is chosen after the model has acted, from its new state; the flags read at the
    // start are out of date by now.
    ChooseLook(gamesList_->GetGameData(id));
  } else if (update) {
    bridge.LogAnalytics("ClickDownload", clickDownload, true);
    gamesList_->InstallGame(id);
    ChooseLook(gamesList_->GetGameData(id));
  } else {
    bridge.LogAnalytics("ClickDownload", clickDownload, true);
    const int64_t size = platform::GetInt(game, "app_size", 0);
    if (!env_.platform.host.HasFreeSpace(size)) {
      // This branch returns before the shared tap at the end, so it plays the sound and the
      // animation itself.
      tap();
      catalogue_views::ShowNoFreeSpace(env_, *interface_, static_cast<double>(size));
      return;
    }
    // The journal entry is started before the install, so it exists by the time the installer
    // reports; OnDownloadComplete reads its times and updates it.
    gamesList_->StartDownloadJournal(id);
    catalogue_views::LogDownloadStart(env_, id, percent, size);
    gamesList_->InstallGame(id);
    ChooseLook(gamesList_->GetGameData(id));
  }
  tap();
}

void v_gamedescription::PressLike() {
  if (!game_) return;
  const int64_t id = *game_;
  catalogue_views::LogClickButton(env_, "like_game", id, "gamedescription");
  // The press is applied to the local list at once and the model is told later. An index of 0
  // means the game was not liked, so `liked` is the state after this press.
  const int at = vazevev::FindElementIndex(likes_, Value(id));
  const bool liked = at == 0;
  if (liked) {
    likes_.push_back(id);
    env_.toolkit.PlayTapSound(vazevev::LikeTap);
  } else {
    // Every occurrence leaves the list, as the model's unlike does.
    Value kept = Value::array();
    for (const Value& v : likes_) {
      if (!vazevev::Equals(v, Value(id))) kept.push_back(v);
    }
    likes_ = kept;
    env_.toolkit.PlayTapSound(vazevev::UnlikeTap);
  }
  ShowLike(liked);
  const std::string timer = kLikeTimer + std::to_string(id);
  // user_last_like_ holds the game whose rating is still waiting for its timer. A second press on
  // that game before the timer ends brings the like back to where it was, so the timer is stopped
  // and nothing is sent; a third press starts it again.
  if (user_last_like_ != id) {
    user_last_like_ = id;
    // The id and the state are captured by value, so the rating goes to the game that was pressed
    // even if the page shows another one by then. The subscription comes before RateGame so that
    // no early answer is missed.
    env_.toolkit.StartTimer(timer, 1, scope_.Guard([this, id, liked] {
      rateScope_.Subscribe(
          gameDescription_->Event_Gamedescription_RatingCallback,
          [this](const std::string&, const platform::Payload& p) { OnRateCallback(p); });
      user_last_like_.reset();
      gameDescription_->RateGame(id, liked);
    }));
  } else {
    user_last_like_.reset();
    env_.toolkit.StopTimer(timer);
  }
}

void v_gamedescription::OnRateCallback(const platform::Payload& payload) {
  // The answer is awaited once for each rating, so the subscription is ended before anything else.
  // Only the answer true makes the page read the likes from the model again.
  rateScope_.Unsubscribe(gameDescription_->Event_Gamedescription_RatingCallback);
  if (payload.value != true || !game_) return;
  likes_ = gamesList_->GetUserLikes();
  ShowLike(vazevev::FindElementIndex(likes_, Value(*game_)) > 0);
}

void v_gamedescription::PressMore() {
  platform::Scene& scene = S();
  auto* scroll = scene.Get<platform::ScrollContainer>(kScroll);
  const std::string description = TextOf(record_, "description");
  if (!desc_expanded_) {
    desc_expanded_ = true;
    SetDescriptionText(description);
    const double d = DescriptionHeight();
    if (Object* o = scene.Find(kExpandActive)) o->SetVisible(true);
    if (Object* o = scene.Find(kExpandPassive)) o->SetVisible(false);
    // The description's height is in layout units and the scroll height in pixels, so the former
    // is scaled. With a scroll height of 700, a text of 400, a support button and margin of 200
    // together and s_ = 0.5, the spacers are counted for 700 + 200 + 100 = 1000.
    AttachSpacers(scrollHeight_ + d * s_ + (kSupportHeight + kMargin) * s_);
    PlaceSupport(d);
  } else {
    desc_expanded_ = false;
    SetDescriptionText(GetMinimizedDescription(description));
    PlaceSupport(std::nullopt);
    if (Object* o = scene.Find(kExpandActive)) o->SetVisible(false);
    if (Object* o = scene.Find(kExpandPassive)) o->SetVisible(true);
    if (scroll) {
      // Everything is taken out and the cell put back first, because the unfolded page had more
      // spacers than the folded one needs. AttachSpacers then adds only those for the plain scroll
      // height.
      std::vector<Object*> children(scroll->Children().begin(), scroll->Children().end());
      for (Object* child : children) scene.Detach(*child);
      if (Object* cell = scene.Find(kCell)) scene.Attach(*cell, *scroll);
      scroll->SetPosition01(0);
    }
    AttachSpacers(scrollHeight_);
  }
  env_.toolkit.PlayTapSound(vazevev::ButtonTap);
}

void v_gamedescription::PressSupport() {
  const Value id = game_ ? Value(*game_) : Value();
  catalogue_views::LogClickButton(env_, "support", id, "gamedescription");
  const platform::PlatformFacts& facts = env_.platform.facts;
  // On "pc" the model opens the "email" address instead of the phone's mail window, and the press
  // ends without sound or animation.
  if (facts.platform == "pc") {
    gameDescription_->OpenUrl(Value("email"));
    return;
  }
  const platform::Strings& strings = env_.platform.strings;
  const Value user = net_->GetUserID();
  const std::string userText = user.is_null() ? std::string() : vazevev::TextForm(user);
  const Value mail{
      {"subject", strings.Get("str_support_mail_subject", {userText})},
      {"reciever", strings.Get("str_links_support_mail")},
      {"message", strings.Get("str_support_mail_body_game",
                              {facts.buildVersion, facts.platform,
                               TextOf(record_, "series_id") + ":" + TextOf(record_, "name")})}};
  // The closing of the mail window is waited for only when the window did open; otherwise the
  // player is told so in a message at once.
  if (env_.platform.bridge.OpenMailWindow(mail)) {
    mailScope_.Subscribe(
        m_interface::Event_MailWindow_Closed,
        [this](const std::string&, const platform::Payload& p) { OnMailClosed(p); });
  } else {
    catalogue_views::ShowInfo(*interface_, strings.Get("str_messagebox_support_nomessage"),
                              strings.Get("str_messagebox_title_info"));
  }
  env_.toolkit.PlayTapSound(vazevev::ButtonTap);
  env_.toolkit.TapAnimation(vazevev::ScaleAnimation, kButtonSupport);
}

void v_gamedescription::OnMailClosed(const platform::Payload& payload) {
  mailScope_.Unsubscribe(m_interface::Event_MailWindow_Closed);
  const platform::Strings& strings = env_.platform.strings;
  // Only "ERROR" and "DONE" bring up a message; for another result, or none, the page stays quiet.
  const std::string result = platform::ReadString(payload.value, "result").value_or("");
  if (result == "ERROR") {
    catalogue_views::ShowInfo(*interface_, strings.Get("str_messagebox_support_error"),
                              strings.Get("str_messagebox_title_error"));
  } else if (result == "DONE") {
    catalogue_views::ShowInfo(*interface_, strings.Get("str_messagebox_support_message"),
                              strings.Get("str_messagebox_title_info"));
  }
}

// ---- Installer messages -----------------------------------------------------------------------

void v_gamedescription::OnDownloadStart(const platform::Payload& payload) {
  const auto id = platform::AsInt(payload.value.value("gameID", Value()));
  if (!id || !game_ || *id != *game_) return;
  // The fill is set to its smallest width before the installing look appears, so the full fill
  // left by the download look does not show as finished progress.
  SetPercent(0);
  if (Object* fill = S().Find(kFill)) S().StopAnimation(*fill, platform::AnimProperty::kCropWidth);
  SetFillWidth(1);
  SetGameAsInstalling();
}

void v_gamedescription::OnDownloadProcess(const platform::Payload& payload) {
  if (!game_) return;
  const int64_t page = *game_;
  const bool paused = gamesList_->IsGameInstallProcessPaused(page);
  // The paused look is drawn again at a report about whichever game. The bar below moves only when
  // the report is for this page's game and that game is queued and not paused.
  if (paused) SetGameAsPaused();
  const auto id = platform::AsInt(payload.value.value("gameID", Value()));
  if (!id || *id != page || paused || !gamesList_->IsGameInstallProcess(page)) return;
  const Value game = gamesList_->GetGameData(page);
  const auto counts = PacketCounts(game);
  if (!counts || counts->first == 0) return;
  const double total = platform::GetNumber(payload.value, "total_bytes", 0);
  const double done = platform::GetNumber(payload.value, "complete_bytes", 0);
  // A "success" report comes after its packet was marked installed, so its bytes are in k
  // already; a "failed" one has none that count.
  const std::string status = platform::ReadString(payload.value, "status").value_or("");
  const bool finished =
      status == platform::kDownloadStatusSuccess || status == platform::kDownloadStatusFailed;
  // The part of the current packet that has arrived, between 0 and 1; it is 0 when the report
  // gives no total.
  const double f = (total != 0 && !finished) ? std::clamp(done / total, 0.0, 1.0) : 0.0;
  const double p = static_cast<double>(counts->first);
  // Each packet weighs the same whatever its size. With 4 packets, 1 installed and 50 of 100 bytes
  // of the next, the share is (1 + 0.5) / 4 = 0.375, shown as 38 percent and a fill of 375 on a
  // button 1000 wide.
  const double share = std::min(1.0, (static_cast<double>(counts->second) + f) / p);
  // The tiny amount taken off undoes rounding noise: 7 of 100 packets give 100 x 0.07 =
  // 7.000000000000001, which would otherwise be rounded up to 8.
  SetPercent(static_cast<int>(std::ceil(100 * share - 1e-9)));
  AnimateFill(std::max(1.0, buttonWidth_ * share));
}

void v_gamedescription::OnDownloadComplete(const platform::Payload& payload) {
  Trace("GameDescription_GameDownloaded", payload.value);
  const auto id = platform::AsInt(payload.value.value("gameID", Value()));
  if (!id) return;
  // The report and the journal are done for the game that finished, whichever page is open; only
  // the look at the end is tied to the game shown here.
  const Value journal = gamesList_->GetDownloadJournal(*id);
  if (journal.is_object()) {
    const auto end = env_.toolkit.getTimeDMY();
    Value fields{{"game_id", *id},
                 {"dwnld_progress", 100},
                 {"dwnld_success", true},
                 {"play_last_action", journal.value("play_last_action", Value())},
                 {"dwnld_time_start", journal.value("dwnld_time_start", Value())}};
    // When no end time can be had, the report carries a null, and the journal's end time is left
    // out of the update below.
    fields["dwnld_time_end"] = end ? Value(*end) : Value();
    fields["dwnld_time"] = platform::GetInt(journal, "dwnld_time", 0);
    fields["bundle_size"] = BundleMegabytes(journal);
    fields["dlt_status"] = false;
    fields["connect_lost"] = false;
    env_.platform.bridge.LogAnalytics("DownloadStatus", fields, true);
    Value update{{"percents", 100}, {"isDownloaded", true}};
    if (end) update["dwnld_time_end"] = *end;
    env_.platform.store.Update(m_gameslist::kJournal, "id", *id, update);
  }
  if (game_ && *id == *game_) SetPlayLook("str_gamedescription_play_btn");
}

void v_gamedescription::OnDeleteGame(const platform::Payload& payload) {
  (void)payload;
  SetDownloadLook("str_gamedescription_play_btn", DOWNLOAD_ICON);
}

}  // namespace hub
