/*
 * Shows one of two long texts over the game, as a scrolling list of lines under a pair of tabs.
 * Init sizes and binds the loaded objects; Show and the tab presses then choose the page, and
 * CreateTextObjects refills the list and returns it to the top. Scrolling runs both ways between
 * the same two limits, minY_ and maxY_: a move of the container places the thumb through DragScc,
 * and a drag of the thumb sets the container's position through DragScroll. ScrollRange tells both
 * whether there is anything to scroll.
 */
#include "hub/views/ingame/v_ingameterms.h"

#include <algorithm>
#include <vector>

#include "hub/models/m_interface.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/vazevev/vazevev.h"
#include "platform/facts.h"
#include "platform/input.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/strings.h"

namespace hub {

static const ModuleRegistration registration{
    ViewModule<v_ingameterms>(ModuleKind::kInGameDialog, 30)};

namespace {

constexpr const char* kLayout = "layout_v_ingameterms";
constexpr const char* kBack = "spr_v_ingameterms_back";
constexpr const char* kPanel = "grd_v_ingameterms_bg";
constexpr const char* kArea = "layout_v_ingameterms_center";
constexpr const char* kClose = "obj_v_ingameterms_close";
constexpr const char* kTabs = "obj_v_ingameterms_buttons";
constexpr const char* kTrackBox = "obj_v_ingameterms_scroll";
constexpr const char* kTrack = "grd_v_ingameterms_scroll_back";
constexpr const char* kPages[] = {"terms", "policy"};

// Margins the 2627 x 1452 panel leaves in the 2732 x 1536 basis.
constexpr double kMarginW = 105, kMarginH = 84;

}  // namespace

void v_ingameterms::Init() {
  if (m_vazevev* root = env_.toolkit.GetModelRoot()) interface_ = root->Interface();
  basis_ = ingame::ReadBasis(env_);
  // InitObjects finds its objects by name, so the layout is loaded first; objects that are not
  // found are skipped there.
  if (!LoadModuleLayout(env_, kName, kRoot)) Trace("[ERROR] no layout for", kName);
  InitObjects();
  Trace("Loaded");
}

void v_ingameterms::InitObjects() {
  platform::Scene& scene = env_.platform.scene;
  const double f = basis_.s, sw = basis_.W, sh = basis_.H;
  // Dividing by f gives the panel size in design units, so the margins shrink with the scale. A
  // 1366 x 1024 screen has f = 0.5, pw = 2627 and ph = 1964, drawn as 1313.5 x 982 pixels.
  const double pw = sw / f - kMarginW, ph = sh / f - kMarginH;
  vazevev& tk = env_.toolkit;

  if (auto* layout = scene.Find(kLayout)) layout->SetSize(sw, sh);
  if (auto* back = scene.Find(kBack)) {
    back->SetPosition(sw / 2, sh / 2);
    back->SetScale(sw / 128, sh / 128);
  }
  if (auto* panel = scene.Get<platform::Grid>(kPanel)) {
    panel->SetFrame({-pw / 2, -ph / 2, pw, ph}, 232, 212);
    panel->SetScale(f);
    panel->SetPosition(sw / 2, sh / 2);
  }
  const double areaW = pw * f, areaH = ph * f;
  if (auto* area = scene.Find(kArea)) {
    area->SetSize(areaW, areaH);
    area->SetPosition((kMarginW / 2 + 12) * f, (kMarginH / 2 + 12) * f);
    area->ClearInputRects();
  }

  tk.SetScaleOfObjectList({"spr_v_ingameterms_icon_panel", "spr_v_ingameterms_icon",
                           "spr_v_ingameterms_logo", "spr_v_ingameterms_close"},
                          f);
  // Drawn sizes are read after the scaling above, because the positions derived from them are in
  // pixels.
  const auto icon = tk.GetObjectDrawSize("spr_v_ingameterms_icon");
  for (const char* name : {"spr_v_ingameterms_icon_panel", "spr_v_ingameterms_icon"}) {
    if (auto* o = scene.Find(name)) o->SetPosition(areaW / 2, icon.h / 2);
  }
  if (auto* logo = scene.Find("spr_v_ingameterms_logo")) {
    const auto d = tk.GetObjectDrawSize("spr_v_ingameterms_logo");
    logo->SetPosition(d.w / 2 - 8 * f, d.h / 2 - 30 * f);
  }
  if (auto* close = scene.Find(kClose)) {
    const auto d = tk.GetObjectDrawSize("spr_v_ingameterms_close");
    close->SetPosition(areaW - d.w / 2 - 8 * f, d.h / 2 - 34 * f);
    close->SetInputRect({-d.w / 2, -d.h / 2, d.w, d.h});
  }
  ingame::SetPressAction(env_, scope_, kClose, kTag, [this] { ButtonPress("close"); });

  // Tabs.
  for (const char* page : kPages) {
    const std::string p = page;
    tk.SetScaleOfObjectList(
        {"spr_v_ingameterms_button_" + p + "_back", "spr_v_ingameterms_button_" + p + "_active"},
        f);
    for (const char* look : {"_passive", "_active"}) {
      if (auto* t = scene.Get<platform::Text>("txt_v_ingameterms_button_" + p + look)) {
        t->SetFontSize(60 * f);
        // Multiplies the limit already set on the text, so a second run over the same object would
        // scale it twice.
        t->SetWidthLimit(t->WidthLimit() * f);
      }
    }
  }
  const auto tabSize = tk.GetObjectDrawSize("spr_v_ingameterms_button_terms_back");
  const double rowY = 80 * f + tabSize.h / 2;
  if (auto* tabs = scene.Find(kTabs)) tabs->SetPosition(areaW / 2, rowY);
  for (const char* page : kPages) {
    const std::string p = page;
    const std::string name = "obj_v_ingameterms_button_" + p;
    if (auto* tab = scene.Find(name)) {
      // The tabs mirror each other around the row's centre with 474 * f between their inner edges.
      // For f = 0.5 and a tab 400 wide the centres are at -318.5 and 318.5.
      tab->SetPosition(p == "terms" ? -tabSize.w / 2 - 237 * f : tabSize.w / 2 + 237 * f, 0);
      tab->SetInputRect({-tabSize.w / 2, -tabSize.h / 2, tabSize.w, tabSize.h});
    }
    // p is captured by copy, since the string ends with this pass of the loop.
    ingame::SetPressAction(env_, scope_, name, kTag, [this, p] { ButtonPress(p); });
  }

  // The text area and its scroll bar.
  const double aw = 2400 * f;
  // What remains below the tab row, kept from going negative on a very low screen. With f = 0.5,
  // areaH = 726 and tabs 60 high, rowY is 70 and ah = 726 - 70 - 60 - 60 = 536.
  const double ah = std::max(0.0, areaH - rowY - tabSize.h - 120 * f);
  if (auto* scc = scene.Get<platform::ScrollContainer>(kScroll)) {
    scc->SetSize(aw, ah);
    scc->SetPosition(areaW / 2 - aw / 2, areaH / 2 - ah / 2 + tabSize.h / 2);
    scc->SetInputRect({0, 0, aw, ah});
    scc->SetCrop({0, 0, aw, ah});
    scc->SetDirection(platform::ScrollContainer::Direction::kVertical);
    scc->SetMoveHandler(scope_.Guard([this] { DragScc(); }));
  }
  if (auto* box = scene.Find(kTrackBox))
    box->SetPosition(areaW - 60 * f, areaH / 2 + tabSize.h / 2);
  if (auto* track = scene.Get<platform::Grid>(kTrack)) {
    // The height is divided by f because SetScale multiplies it back: the track is drawn exactly
    // ah high. It is centred on its own origin, hence the negative minY_ below.
    track->SetFrame({-14, -ah / (2 * f), 28, ah / f}, 10, 28);
    track->SetScale(f);
    track->SetPosition(0, 0);
  }
  if (auto* thumb = scene.Find(kThumb)) {
    thumb->SetScale(f);
    thumb->SetPressHandler(scope_.Guard([this](const platform::PointerEvent& e) {
      ingame::RunProtected(env_, kTag, [&] { StartDragScroll(e); });
    }));
  }
  // The press lands on the thumb, but the carrier is the object dragged; its steps only report the
  // pointer, and DragScroll moves the thumb within its limits.
  if (auto* carrier = scene.Find(kCarrier)) {
    carrier->SetDragStepHandler(scope_.Guard([this](const platform::PointerEvent& e) {
      ingame::RunProtected(env_, kTag, [&] { DragScroll(e); });
    }));
    carrier->SetDropHandler(scope_.Guard([this](const platform::PointerEvent&) {
      ingame::RunProtected(env_, kTag, [&] { DragDropScroll(); });
    }));
  }

  // Texts: the line template and the iOS extras wait in storage.
  for (const char* name : {kLine, kIosArticle, kLicenceLink}) {
    if (auto* t = scene.Get<platform::Text>(name)) {
      t->SetFontSize(50 * f);
      t->SetWidthLimit(aw);
      t->SetX(0);
      scene.Detach(*t);
    }
  }
  if (auto* link = scene.Get<platform::Text>(kLicenceLink)) {
    link->SetMaxFontSize(50 * f + 10);
    const auto d = tk.GetObjectDrawSize(kLicenceLink);
    link->SetInputRect({0, -d.h / 2, d.w, d.h});
    tk.CreateUnderlineText(kLicenceLink);
  }
  ingame::SetPressAction(env_, scope_, kLicenceLink, kTag, [this] {
    env_.platform.bridge.OpenUrl(env_.platform.strings.Get("str_links_apple_eula"));
  });

  const double h = tk.GetObjectDrawSize(kThumb).h;
  // Limits for the thumb's centre that keep its ends on the track: ah = 536 and a thumb 100 high
  // give -218 to 218. A thumb taller than the track makes minY_ exceed maxY_, which ScrollRange
  // reports as nothing to scroll.
  minY_ = -ah / 2 + h / 2;
  maxY_ = ah / 2 - h / 2;
}

void v_ingameterms::Show(const platform::Value& param) {
  const std::string page = param.is_string() ? param.get<std::string>() : std::string();
  // An unknown page is refused before anything changes, so a page already on show stays.
  if (page != "terms" && page != "policy") {
    Trace("[ERROR] no page", page);
    return;
  }
  platform::Object* root = env_.platform.scene.Find(kRoot);
  if (!root) return;
  currentPage_ = page;
  ingame::AttachOverGame(env_, *root);
  SetActiveButton(page);
  CreateTextObjects(page);
}

void v_ingameterms::Close() {
  if (platform::Object* root = env_.platform.scene.Find(kRoot)) {
    ingame::DetachFromGame(env_, *root);
  }
}

void v_ingameterms::ButtonPress(const std::string& button) {
  if (button == "close") {
    Close();
    return;
  }
  if (button != "terms" && button != "policy") return;
  // Pressing the current tab keeps the reader's place, since refilling the list would return it to
  // the top. Show has no such check and always starts at the top.
  if (button == currentPage_) return;
  currentPage_ = button;
  SetActiveButton(button);
  CreateTextObjects(button);
}

// Switches only the active looks; the passive text and the back sprite are left alone, and are
// what a tab that is not selected shows.
void v_ingameterms::SetActiveButton(const std::string& tab) {
  platform::Scene& scene = env_.platform.scene;
  for (const char* page : kPages) {
    const bool on = tab == page;
    for (const char* kind : {"spr", "txt"}) {
      std::string name = kind;
      name += "_v_ingameterms_button_";
      name += page;
      name += "_active";
      if (auto* o = scene.Find(name)) o->SetVisible(on);
    }
  }
}

void v_ingameterms::CreateTextObjects(const std::string& page) {
  platform::Scene& scene = env_.platform.scene;
  auto* scc = scene.Get<platform::ScrollContainer>(kScroll);
  if (!scc) return;
  // The tab is called "policy", but its text is stored under "privacy".
  const std::string key = page == "policy" ? "privacy" : "terms";
  const std::string text = interface_ ? interface_->GetLongText(key).value_or("") : "";

  // A local copy of the list, because detaching a child changes the container's own children
  // during the loop.
  const std::vector<platform::Object*> children = scc->Children();
  for (platform::Object* child : children) scene.Detach(*child);

  // Pieces between line breaks, numbered from 1; consecutive breaks make no piece.
  int number = 0;
  size_t start = 0;
  // For "A\n\nB" the start goes 0, 2, 3 and 5: "A" becomes piece 1, the empty stretch at 2 is
  // passed over, "B" becomes piece 2, and 5 is beyond the size of 4. An empty text makes one pass
  // and no piece.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      // Counted before the emptiness check below, so a piece rejected there still uses up its
      // number and leaves a gap in the line names.
      ++number;
      const std::string piece = text.substr(start, end - start);
      if (!vazevev::IsStringEmpty(piece)) {
        std::string suffix = "_";
        suffix += std::to_string(number);
        std::string name = kLine;
        name += suffix;
        // Lines made for an earlier page are found again by name and given new text; a clone is
        // made only for a number not used before.
        platform::Object* line = scene.Find(name);
        if (!line) line = scene.Clone(kLine, suffix, scc, true);
        if (auto* t = scene.As<platform::Text>(line)) {
          scene.Attach(*t, *scc);
          t->SetText(piece);
        }
      }
    }
    start = end + 1;
  }

  // The two extras belong to the terms page on iOS and are attached after the lines, article
  // first. On other pages and platforms they go back to storage.
  const bool extras = page == "terms" && env_.platform.facts.platform == "ios";
  for (const char* name : {kIosArticle, kLicenceLink}) {
    if (platform::Object* o = scene.Find(name)) {
      if (extras) {
        scene.Attach(*o, *scc);
      } else {
        scene.Detach(*o);
      }
    }
  }
  scc->SetPosition01(0);
  // Set directly, so the thumb is at the top without relying on the container to report a move.
  if (auto* thumb = scene.Find(kThumb)) thumb->SetY(minY_);
}

// The distance the thumb can travel, or 0 when the container is missing, the whole text is visible
// or the thumb fills its track. Callers test for 0 before dragging or dividing by it.
double v_ingameterms::ScrollRange() const {
  auto* scc = env_.platform.scene.Get<platform::ScrollContainer>(kScroll);
  if (!scc) return 0;
  const double visible = scc->VisibleFraction();
  if (visible >= 1 || maxY_ - minY_ <= 0) return 0;
  return maxY_ - minY_;
}

void v_ingameterms::DragScc() {
  platform::Scene& scene = env_.platform.scene;
  auto* scc = scene.Get<platform::ScrollContainer>(kScroll);
  platform::Object* thumb = scene.Find(kThumb);
  if (!scc || !thumb) return;
  const double range = ScrollRange();
  // The container's position runs from 0 (top) to 1 (bottom) of what can be scrolled.
  const double y = range > 0 ? minY_ + scc->Position() * range : minY_;
  // With limits of -218 and 218, a position of 0.25 gives -218 + 0.25 * 436 = -109. The inner max
  // keeps the bounds in order when the thumb is taller than the track, as std::clamp requires.
  thumb->SetY(std::clamp(y, minY_, std::max(minY_, maxY_)));
}

void v_ingameterms::StartDragScroll(const platform::PointerEvent& event) {
  if (ScrollRange() <= 0) return;
  platform::Scene& scene = env_.platform.scene;
  platform::Object* carrier = scene.Find(kCarrier);
  if (!carrier) return;
  // The first DragScroll step measures its movement from here, so this is set before the drag
  // starts.
  dragY_ = event.position.y;
  // Done after the early returns: the drop handler turns gestures back on, and without a drag
  // there would be no drop.
  scene.GetInput().SetDragGesturesSuspended(true);
  scene.GetInput().StartDrag(*carrier);
}

void v_ingameterms::DragScroll(const platform::PointerEvent& event) {
  platform::Scene& scene = env_.platform.scene;
  auto* scc = scene.Get<platform::ScrollContainer>(kScroll);
  platform::Object* thumb = scene.Find(kThumb);
  const double range = ScrollRange();
  if (!scc || !thumb || range <= 0) return;
  // The pointer moves in screen pixels; the thumb's track is drawn in the root's pixels.
  const double k = std::abs(thumb->Parent() ? thumb->Parent()->ScreenTransform().d : 1.0);
  const double dy = (event.position.y - dragY_) / (k > 0 ? k : 1.0);
  // Each step counts from the last one, so movement past an end is dropped and the thumb turns
  // back as soon as the pointer does.
  dragY_ = event.position.y;
  // A range above 0 was checked above, so minY_ is below maxY_ here.
  const double y = std::clamp(thumb->Y() + dy, minY_, maxY_);
  thumb->SetY(y);
  scc->SetPosition01((y - minY_) / range);
  // Set again because a move reported by the container runs DragScc, which would place the thumb
  // from the container's position instead of the pointer's.
  thumb->SetY(y);
}

// Ends the suspension begun in StartDragScroll; without it, drag gestures would stay off after the
// thumb is released.
void v_ingameterms::DragDropScroll() {
  env_.platform.scene.GetInput().SetDragGesturesSuspended(false);
}

}  // namespace hub
