// The banner carousel at the top of the games list.
#include <algorithm>
#include <cmath>

#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/views/screens/catalogue_views.h"
#include "hub/views/screens/v_gameslist.h"
#include "hub/views/screens/v_gameslist_shown.h"
#include "hub/views/v_vazevev.h"
#include "platform/animation.h"
#include "platform/game_host.h"
#include "platform/input.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/strings.h"

namespace hub {

namespace {

using catalogue_views::IdOf;

using platform::Object;
using platform::Value;

constexpr const char* kPicture = "spr_v_gameslist_banner";
constexpr const char* kBannerText = "txt_v_gameslist_banner_description_1";
constexpr const char* kPlay = "obj_v_gameslist_banner_play";
constexpr const char* kPlayIcon = "spr_v_gameslist_banner_play_text";
constexpr const char* kPlayLabel = "txt_v_gameslist_banner_play_text";
constexpr const char* kFrame = "obj_v_gameslist_banner_frame";
constexpr const char* kFrameSprite = "spr_v_gameslist_banner_frame";
constexpr const char* kFrameShadow = "obj_v_gameslist_banner_frame_shadow";
constexpr const char* kFlipLeft = "spr_v_gameslist_banner_flip_left";
constexpr const char* kFlipRight = "spr_v_gameslist_banner_flip_right";
constexpr const char* kFlipLeftTap = "obj_v_gameslist_banner_flip_left_tap";
constexpr const char* kFlipRightTap = "obj_v_gameslist_banner_flip_right_tap";
constexpr const char* kPlaceholder = "assets/vazevev/resources/main_menu/tmp_game_icon";

std::string DotName(int i) {
  return v_gameslist::kDot + std::to_string(i);
}

// Names part `name` of cell k: kPlay with k = 3 gives "obj_v_gameslist_banner_play_3".
// SetUpBannerCell clones the template with the same "_" + k suffix, and the two must stay alike
// for a clone's parts to be found.
std::string Cell(const char* name, int k) {
  return std::string(name) + "_" + std::to_string(k);
}

// Reduces a record to what a cell depends on, so SetUpBannerCell can tell whether a new record
// changes anything. Missing strings become empty, and `installed` holds only for a field that is
// exactly true.
gameslist_shown::BannerLook LookOf(const Value& game) {
  gameslist_shown::BannerLook look;
  look.id = IdOf(game);
  look.picture = platform::ReadString(game, "bannerUrl").value_or("");
  look.text = platform::ReadString(game, "bannerText").value_or("");
  look.played = platform::ReadField(game, "date_of_play").is_number();
  look.installed = platform::ReadField(game, "installed") == true;
  return look;
}

}  // namespace

platform::ScrollContainer* v_gameslist::BannerStrip() const {
  return S().Get<platform::ScrollContainer>(kBannerList);
}

// Maps a 1-based cell to the strip's 0..1 scroll position: with 5 cells, cell 1 is 0, cell 2 is
// 0.25 and cell 5 is 1. Fewer than two cells give 0, which also keeps n - 1 from being a zero
// divisor.
double v_gameslist::CellPosition(int cell) const {
  const int n = BannerCellCount();
  if (n < 2) return 0;
  return std::clamp(static_cast<double>(cell - 1) / (n - 1), 0.0, 1.0);
}

// The inverse of CellPosition, rounded to the nearest cell: with 5 cells a position of 0.3 gives
// lround(1.2) + 1 = 2. The result counts cells, copies included, not banners, and 0 means there is
// no cell or no strip.
int v_gameslist::GetCurrentBanner() const {
  const int n = BannerCellCount();
  auto* strip = BannerStrip();
  if (n == 0 || !strip) return 0;
  if (n == 1) return 1;
  return static_cast<int>(std::lround(strip->Position() * (n - 1))) + 1;
}

// Lays the strip out and plans the cells of the rebuild under way: its banners with a copy of
// the last in front and of the first at the end. The cells and dots follow in its steps.
void v_gameslist::CreateBannersList() {
  platform::Scene& scene = S();
  auto* strip = BannerStrip();
  if (!strip || !shown_->build || !shown_->build->banners) return;
  const double b = b_;
  if (Object* picture = scene.Find(kPicture)) {
    picture->SetPosition(w_ / 2, banner_height / 2 * b);
    picture->SetScale(2 * b);
  }
  if (Object* shadow = scene.Find(kBannerShadow)) {
    shadow->SetPosition(w_ / 2, banner_height * b);
    shadow->SetScale(b);
  }
  strip->SetDirection(platform::ScrollContainer::Direction::kHorizontal);
  strip->SetPosition(0, 0);
  strip->SetSize(w_, banner_height * b);
  strip->SetCellSize(w_);
  strip->SetInputRect({0, 0, w_, banner_height * b});
  strip->SetScrollBeginHandler(scope_.Guard([this] {
    scrolling_ = true;
    BannersStartDrag();
  }));
  strip->SetScrollEndHandler(scope_.Guard([this] {
    scrolling_ = false;
    BannersEndDrag();
  }));
  strip->SetMoveHandler(scope_.Guard([this] { MakeBannerCellsNear(); }));
  if (Object* area = scene.Find(kBannerArea)) {
    area->SetPosition(0, 0);
    area->SetInputRect({0, 0, w_, (banner_height + 50) * b - (1 - b) * 30});
  }
  for (const char* flip : {kFlipLeft, kFlipRight}) {
    if (Object* o = scene.Find(flip)) {
      o->SetPosition(flip == kFlipLeft ? 0 : w_, banner_height / 2 * b);
      o->SetAlpha(0);
      o->SetVisible(false);
    }
  }
  Shown::Build& build = *shown_->build;
  const size_t count = build.banners->size();
  build.bannerCells = count > 0 ? static_cast<int>(count) + 2 : 0;
  build.bannerCountChanged = build.bannerCells != BannerCellCount();
  // A changed count restarts the carousel at cell 2, the first real banner, or gives 0 when there
  // are no cells. With the same count the cell now in view is kept, so the cells made in full are
  // those around it.
  build.bannerInView =
      build.bannerCountChanged ? std::min(2, build.bannerCells) : GetCurrentBanner();
}

// Measures the distance between two cells' banners round the loop, so a copy counts as the banner
// it shows. With 12 cells there are 10 banners: cell 11 shows index 9 and cell 2 index 0, so d is
// 9 and the distance is min(9, 1) = 1.
bool v_gameslist::BannerCellNear(int k, int inView, int cells) {
  const int count = cells - 2;
  if (count <= 0) return true;
  // The banner a cell shows: the first cell the last banner, the last cell the first.
  auto banner = [&](int cell) { return cell <= 1 ? count - 1 : cell >= cells ? 0 : cell - 2; };
  const int d = std::abs(banner(k) - banner(inView));
  return std::min(d, count - d) <= kBannersNear;
}

// Gives cell k its record during a rebuild. A cell already made, or one near the view, goes
// through SetUpBannerCell; a distant one becomes a plain object that holds its place in the strip
// while bannerCells keeps the record for MakeBannerCellsNear.
void v_gameslist::PlaceBannerCell(int k, const std::shared_ptr<const Value>& record, int inView) {
  std::vector<Shown::BannerCell>& cells = shown_->bannerCells;
  const size_t at = static_cast<size_t>(k - 1);
  const bool made = at < cells.size() && cells[at].made;
  // While a rebuild runs, the planned cell count is used, because bannerCells may still have the
  // length of the earlier list.
  if (made ||
      BannerCellNear(k, inView, shown_->build ? shown_->build->bannerCells : BannerCellCount())) {
    SetUpBannerCell(k, record);
    return;
  }
  platform::Scene& scene = S();
  auto* strip = BannerStrip();
  if (!strip) return;
  Object* standIn = scene.Find(Cell(kBanner, k));
  if (!standIn) standIn = scene.Create(platform::Kind::kPlain, Cell(kBanner, k), strip);
  if (!standIn) return;
  if (standIn->Parent() != strip) scene.Attach(*standIn, *strip);
  if (cells.size() <= at) cells.resize(at + 1);
  cells[at] = {record, {}, false};
}

void v_gameslist::MakeBannerCellsNear() {
  std::vector<Shown::BannerCell>& cells = shown_->bannerCells;
  const int n = BannerCellCount();
  const int inView = GetCurrentBanner();
  for (int k = 1; k <= n; ++k) {
    Shown::BannerCell& cell = cells[static_cast<size_t>(k - 1)];
    if (cell.made || !cell.record || !BannerCellNear(k, inView, n)) continue;
    // The copied pointer holds the record on its own while SetUpBannerCell overwrites the entry it
    // came from.
    SetUpBannerCell(k, std::shared_ptr<const Value>(cell.record));
  }
}

// The banner steps of a rebuild: each cell in turn, then the cells of a longer earlier list,
// then the dots; at the end the strip comes to its first banner when the count changed (a
// banner whose game changed keeps the carousel where it is).
bool v_gameslist::BannerStep() {
  // A call does one small piece of work: true asks for another call, false says the banners are
  // done. build.cursor counts the cells placed, so it has to be 0 when the banner steps begin.
  platform::Scene& scene = S();
  Shown& shown = *shown_;
  Shown::Build& build = *shown.build;
  if (!build.banners) {
    // The banner list is read in a step of its own: with a large catalogue it is long.
    build.banners = gamesList_->SharedBannersGames();
    // A missing list becomes an empty one, so build.banners is set after this step and the next
    // call does not read the list again.
    if (!build.banners) build.banners = std::make_shared<const m_gameslist::Records>();
    CreateBannersList();
    return true;
  }
  const m_gameslist::Records& banners = *build.banners;
  const int n = build.bannerCells;
  const int count = static_cast<int>(banners.size());
  if (build.cursor < static_cast<size_t>(n)) {
    const int k = static_cast<int>(++build.cursor);
    // For 3 banners n is 5: cell 1 takes index 2, cells 2 to 4 take 0 to 2, and cell 5 takes 0.
    // Cells are planned only for a list that has banners, so size() - 1 cannot wrap round.
    const size_t index = k == 1 ? banners.size() - 1 : k == n ? 0 : static_cast<size_t>(k - 2);
    PlaceBannerCell(k, banners[index], build.bannerInView);
    return true;
  }
  if (shown.bannerCells.size() > static_cast<size_t>(n)) {
    // Cells of a longer earlier list go, so that the strip holds exactly this build's cells.
    scene.Delete(Cell(kBanner, static_cast<int>(shown.bannerCells.size())));
    shown.bannerCells.pop_back();
    return true;
  }
  if (n > 0 && scene.Find(Cell(kBanner, n + 1))) {
    scene.Delete(Cell(kBanner, n + 1));
    return true;
  }
  if (DotStep(count)) return true;
  if (!build.bannerCountChanged) {
    MakeBannerCellsNear();
    return false;
  }
  build.bannerCountChanged = false;
  auto* strip = BannerStrip();
  if (!strip) return false;
  if (n == 0) {
    env_.toolkit.StopTimer(kCarouselTimer);
    strip->SetPosition01(0);
    return false;
  }
  // The strip moves first because MakeBannerCellsNear and SetCurrentBannerDot both work from its
  // position.
  strip->SetPosition01(CellPosition(2));
  MakeBannerCellsNear();
  SetCurrentBannerDot();
  if (count > 1) {
    BannerScrolling();
  } else {
    env_.toolkit.StopTimer(kCarouselTimer);
  }
  return false;
}

// Makes cell k show `record` and returns true only when the cell was built or refilled. The same
// record pointer, or a new record with an equal look, leaves the objects alone and returns false,
// as does a strip or clone that could not be had.
bool v_gameslist::SetUpBannerCell(int k, const std::shared_ptr<const Value>& record) {
  platform::Scene& scene = S();
  auto* strip = BannerStrip();
  std::vector<Shown::BannerCell>& cells = shown_->bannerCells;
  const size_t at = static_cast<size_t>(k - 1);
  Object* cell = scene.Find(Cell(kBanner, k));
  const Value& game = *record;
  const bool kept = cell && at < cells.size() && cells[at].record && cells[at].made;
  if (kept && cells[at].record == record) return false;
  gameslist_shown::BannerLook look = LookOf(game);
  if (kept && cells[at].look == look) {
    cells[at].record = record;  // shows nothing else: it now holds the newest list's record
    return false;
  }
  if (!strip) return false;
  // A stand-in gives its place in the strip to the cell.
  size_t place = at;
  if (cell && at < cells.size() && !cells[at].made) {
    const auto& children = strip->Children();
    const auto it = std::find(children.begin(), children.end(), cell);
    if (it != children.end()) place = static_cast<size_t>(it - children.begin());
    scene.Delete(cell);
    cell = nullptr;
  }
  if (!cell) {
    cell = scene.Clone(kBanner, "_" + std::to_string(k), nullptr, true);
    if (cell) scene.AttachAt(*cell, *strip, place);
  }
  if (!cell) return false;
  if (cells.size() <= at) cells.resize(at + 1);
  // The look is moved into the entry, which is why the code below reads cells[at].look and no
  // longer `look`.
  cells[at] = {record, std::move(look), true};
  const double b = b_;
  const double s = s_;
  if (cell->Parent() != strip) scene.Attach(*cell, *strip);
  cell->SetPosition(0, 0);
  cell->SetActive(true);
  cell->SetInput(true);
  cell->SetVisible(true);
  cell->SetInputRect({0, 0, w_, (banner_height + 50) * b - (1 - b) * 30});

  if (auto* picture = scene.Get<platform::Sprite>(Cell(kPicture, k))) {
    picture->SetPlaceholder(kPlaceholder);
    const std::string& url = cells[at].look.picture;
    // An image field that is "" asks for nothing.
    if (!url.empty() && (picture->RemoteUrl() != url || !picture->IsLoaded())) {
      env_.toolkit.SetDownloadableSprite(picture->Name(), url);
    } else if (url.empty() && !picture->RemoteUrl().empty()) {
      picture->SetRemoteUrl("");
    }
  }
  if (Object* o = scene.Find(Cell(kFlipLeftTap, k))) {
    o->SetPosition(0, banner_height / 2 * b);
    o->SetInput(false);
  }
  if (Object* o = scene.Find(Cell(kFlipRightTap, k))) {
    o->SetPosition(w_, banner_height / 2 * b);
    o->SetInput(false);
  }
  if (Object* play = scene.Find(Cell(kPlay, k))) {
    play->SetPosition(w_ - 15 * s, (banner_height - 110) * b);
    play->SetScale(b);
    play->SetVisible(true);
    play->SetInput(true);
    play->SetInputRect({-width_button, -height_button / 2, width_button, height_button});
  }
  if (auto* label = scene.Get<platform::Text>(Cell(kPlayLabel, k))) {
    label->SetText(env_.platform.strings.Get(cells[at].look.played ? "str_gamedescription_continue"
                                                                   : "str_gameslist_btn_play"));
  }
  env_.toolkit.SetObjectsCentered({Cell(kPlayIcon, k), Cell(kPlayLabel, k)}, 12);
  if (auto* text = scene.Get<platform::Text>(Cell(kBannerText, k))) {
    text->SetText(cells[at].look.text);
    text->SetPosition(65 * s, (banner_height - 104) * b + 6);
    text->SetWidthLimit(w_ / 2);
    text->SetMaxFontSize(46 * b);
    text->SetFontSize(46 * b);
  }
  if (Object* frame = scene.Find(Cell(kFrame, k))) frame->SetPosition(0, banner_height * b);
  if (Object* sprite = scene.Find(Cell(kFrameSprite, k))) {
    sprite->SetScale(b);
    sprite->SetPosition(w_ / 2, -42.5 * b);
  }
  // The holder is looked up first so that a refilled cell keeps its shadows and does not gain four
  // more. The copies lie at offsets 1.5, 3, 4.5 and 6, which spreads the edge of the shadow.
  if (!scene.Find(Cell(kFrameShadow, k))) {
    if (Object* holder = scene.Create(platform::Kind::kPlain, Cell(kFrameShadow, k), cell)) {
      holder->SetPosition(0, banner_height * b);
      for (int j = 1; j <= 4; ++j) {
        Object* shadow =
            scene.Clone(Cell(kFrameSprite, k), "_shadow_" + std::to_string(j), holder, false);
        if (!shadow) continue;
        shadow->SetPosition(w_ / 2, 1.5 * j);
        shadow->SetTint({0, 0, 0, 1});
        shadow->SetAlpha(0.2);
      }
    }
  }

  // The cell's taps take the game it shows at the time of the tap.
  auto shownGame = [this, at]() -> std::shared_ptr<const Value> {
    const auto& shown = shown_->bannerCells;
    // Looking the record up by index lets a cell whose look stayed equal take a newer record
    // without new handlers. An index past the end, after the list grew shorter, gives null and the
    // tap does nothing.
    return at < shown.size() ? shown[at].record : nullptr;
  };
  ButtonInit(Cell(kPlay, k), [this, shownGame] {
    if (auto game = shownGame()) OpenGamePlay(*game, "banner");
  });
  ButtonInit(Cell(kBanner, k), [this, shownGame] {
    if (auto game = shownGame()) GameClicked(*game, "banner");
  });
  return true;
}

void v_gameslist::CreateBannersDots(int count) {
  while (DotStep(count)) {
  }
}

// Returns the inclusive range of dots that fit the screen, {1, 0} for none. With 9 dots the middle
// is 5, and a reach of 3.5 gives ceil(1.5) = 2 to floor(8.5) = 8. The division needs a scale above
// zero; otherwise the whole row is returned.
std::pair<int, int> v_gameslist::DotsOnScreen(int count) const {
  if (count <= 0) return {1, 0};
  if (s_ <= 0) return {1, count};
  // Dot i stands (i - (count + 1) / 2) spacings from the screen's centre, in units of s.
  const double middle = (count + 1) / 2.0;
  const double reach = w_ / 2 / s_ / kDotSpacing + 1;
  return {std::max(1, static_cast<int>(std::ceil(middle - reach))),
          std::min(count, static_cast<int>(std::floor(middle + reach)))};
}

// Brings the dots one change closer to the row for `count` and returns true while calls are still
// needed. The made dots form one unbroken range from dotFirst to dotCount_, so dotCount_ is the
// highest number made, not how many there are.
bool v_gameslist::DotStep(int count) {
  platform::Scene& scene = S();
  Shown& shown = *shown_;
  int& target = shown.dotTarget;
  // The dots made are first..last (none while last < first).
  int& first = shown.dotFirst;
  int& last = dotCount_;
  if (last >= first && !scene.Find(DotName(first))) {  // gone with their holder
    first = 1;
    last = 0;
    target = -1;
    shown.activeDot = 0;
    shown.dotsPlaced = 0;
  }
  int& placed = shown.dotsPlaced;
  // Dot i of a row of `count`, centred; a row wider than the screen has the dots made that
  // are on it (one spacing either side included).
  auto x = [count](int i) { return -(count - 1) * kDotSpacing / 2 + kDotSpacing * (i - 1); };
  const auto [lo, hi] = DotsOnScreen(count);
  auto remove = [&](int i) {
    // Forgetting a deleted dot matters to SetCurrentBannerDot, which changes nothing while the
    // active number equals the current one.
    if (shown.activeDot == i) shown.activeDot = 0;
    scene.Delete(DotName(i));
  };
  if (target != count) {
    // Another count: the dots beyond the new row's go one a step, those kept move to their
    // places in the new row, then the missing ones are made.
    if (last >= first && (last > hi || last < lo)) {
      remove(last--);
      return true;
    }
    if (last >= first && first < lo) {
      remove(first++);
      return true;
    }
    if (last < first) {
      first = lo;
      last = lo - 1;
    }
    // Set only after trimming is finished; until then the calls come back to the removals above.
    // `placed` starts below `first` so that the kept dots all move: dot 1 of 3 lies one spacing
    // left of centre, dot 1 of 5 two.
    target = count;
    placed = first - 1;
  }
  if (placed < last) {
    ++placed;
    if (Object* dot = scene.Find(DotName(placed))) dot->SetPosition(x(placed), 0);
    return true;
  }
  Object* holder = scene.Find(kDots);
  if (!holder || (first <= lo && last >= hi)) return false;
  if (last < first) {
    holder->SetPosition(w_ / 2, banner_height * b_ + 10 * s_ + 8);
    holder->SetScale(s_);
  }
  int i = 0;
  // The row grows to the right up to hi, then to the left down to lo. A new dot is positioned as
  // it is made, so `placed` follows `last`.
  if (last < first || last < hi) {
    i = ++last;
    placed = last;
  } else {
    i = --first;
  }
  const std::string suffix = "_" + std::to_string(i);
  Object* dot = scene.Create(platform::Kind::kPlain, DotName(i), holder);
  if (!dot) return true;
  scene.Clone(kDotActive, suffix, dot, false);
  scene.Clone(kDotPassive, suffix, dot, false);
  dot->SetPosition(x(i), 0);
  if (Object* o = scene.Find(std::string(kDotActive) + suffix)) o->SetVisible(false);
  if (Object* o = scene.Find(std::string(kDotPassive) + suffix)) o->SetVisible(true);
  return true;
}

// Lights the dot of the cell in view. Cell 2 shows the first banner, so dot numbers are one less
// than cell numbers; the copies at the ends give 0 and count + 1, which match no dot. A dot
// outside the made range is recorded as 0 and nothing is lit.
void v_gameslist::SetCurrentBannerDot() {
  platform::Scene& scene = S();
  int& active = shown_->activeDot;
  const int current = GetCurrentBanner() - 1;
  auto show = [&](int i, bool on) {
    const std::string suffix = "_" + std::to_string(i);
    if (Object* o = scene.Find(std::string(kDotActive) + suffix)) o->SetVisible(on);
    if (Object* o = scene.Find(std::string(kDotPassive) + suffix)) o->SetVisible(!on);
  };
  // Only the dot that was active and the one that becomes so change.
  if (active == current) return;
  const int first = shown_->dotFirst;
  if (active >= first && active <= dotCount_) show(active, false);
  active = current >= first && current <= dotCount_ ? current : 0;
  if (active > 0) show(active, true);
}

// Slides the strip to cell `next`, input off while it moves; at the end the copies at either
// end hand over to the banner they repeat, the dot follows and the next wait starts.
void v_gameslist::SlideBannersTo(int next, double seconds, bool afterSwipe) {
  auto* strip = BannerStrip();
  if (!strip) return;
  const int n = BannerCellCount();
  if (n == 0) return;
  next = std::clamp(next, 1, n);
  strip->SetInput(false);
  S().Animate(*strip, platform::AnimProperty::kScrollPosition,
              {{0, 0, {strip->Position()}}, {seconds, 0, {CellPosition(next)}}}, false,
              scope_.Guard([this, next, afterSwipe] {
                auto* st = BannerStrip();
                if (!st) return;
                const int count = BannerCellCount();
                if (count == 0) return;
                int rest = next;
                // With 3 banners in 5 cells, a slide to cell 5 comes to rest at 2, and a swipe
                // back to cell 1 rests at 4. Both pairs show the same banner, so the jump in
                // position is not seen.
                if (rest >= count) rest = 2;
                if (rest <= 1 && afterSwipe) rest = count - 1;
                st->SetInput(true);
                st->SetPosition01(CellPosition(rest));
                SetCurrentBannerDot();
                BannerScrolling();
              }));
}

// Starts the wait for the next automatic slide: the time left over from a drag if there is one,
// otherwise kBannerPause. The leftover is used once. A finished slide calls this again, and that
// keeps the carousel going.
void v_gameslist::BannerScrolling() {
  const double pause = timerRemainingTime_.value_or(kBannerPause);
  timerRemainingTime_.reset();
  env_.toolkit.StartTimer(kCarouselTimer, pause, scope_.Guard([this] {
    if (BannerCellCount() == 0) return;
    SlideBannersTo(GetCurrentBanner() + 1, kAutoSlide, false);
  }));
}

void v_gameslist::BannersStartDrag() {
  platform::Scene& scene = S();
  timerRemainingTime_ = kBannerPause;
  if (auto* timer = scene.Get<platform::Timer>(kCarouselTimer)) {
    const double left = timer->SecondsLeft();
    timerRemainingTime_ = left < 1 ? kBannerPause : left;
  }
  env_.toolkit.StopTimer(kCarouselTimer);
  lastBannerBeforeDrag_ = GetCurrentBanner();
  is_time_end_ = false;
  startCursorX_ = scene.GetInput().PointerX();
  // If this timer fires before the drag ends, the movement no longer counts as a swipe.
  env_.toolkit.StartTimer(kSwipeTimer, kSwipeWindow, scope_.Guard([this] { is_time_end_ = true; }));
}

void v_gameslist::BannersEndDrag() {
  platform::Scene& scene = S();
  env_.toolkit.StopTimer(kSwipeTimer);
  const int n = BannerCellCount();
  if (n == 0) return;
  const double d = startCursorX_ - scene.GetInput().PointerX();
  const int current = GetCurrentBanner();
  if (!is_time_end_ && std::abs(d) >= kSwipeDistance * s_) {
    // A swipe: one banner on from the one in view when the drag began.
    const int next = lastBannerBeforeDrag_ + (d > 0 ? 1 : -1);
    is_time_end_ = false;
    timerRemainingTime_.reset();
    SlideBannersTo(next, kSwipeSlide, true);
    return;
  }
  // Any other drag comes to rest on the nearest banner; the wait goes on where it stopped
  // when the banner in view did not change.
  if (current != lastBannerBeforeDrag_) timerRemainingTime_.reset();
  int rest = current;
  if (rest <= 1) rest = n - 1;
  if (rest >= n) rest = 2;
  if (auto* strip = BannerStrip()) strip->SetPosition01(CellPosition(rest));
  SetCurrentBannerDot();
  BannerScrolling();
}

void v_gameslist::UpdateBannersButtons(int64_t gameId) {
  platform::Scene& scene = S();
  const Value game = gamesList_->GetGameData(gameId);
  const bool installed = platform::ReadField(game, "installed") == true;
  const auto& cells = shown_->bannerCells;
  for (int k = 1; k <= BannerCellCount(); ++k) {
    const auto& cell = cells[static_cast<size_t>(k - 1)].record;
    if (!cell || IdOf(*cell) != gameId) continue;
    if (Object* play = scene.Find(Cell(kPlay, k))) play->SetVisible(installed);
  }
}

void v_gameslist::OpenGamePlay(const Value& cellGame, const std::string& playSource) {
  (void)playSource;
  if (scrolling_) return;
  const int64_t id = IdOf(cellGame);
  const bool queued = gamesList_->IsGameInstallProcess(id);
  const bool paused = gamesList_->IsGameInstallProcessPaused(id);
  const bool update = gamesList_->IsGameNeedUpdate(id);
  catalogue_views::LogClickButton(env_, "play_banner", cellGame.value("id", Value()), "gameslist");
  // The stored record decides: a download may have ended since the banner was built.
  Value game = gamesList_->GetGameData(id);
  if (!game.is_object() || game.empty()) game = cellGame;
  const bool installed = platform::ReadField(game, "installed") == true;
  if (!queued && !paused && !installed) {
    const int64_t size = platform::GetInt(game, "app_size", 0);
    if (!env_.platform.host.HasFreeSpace(size)) {
      catalogue_views::ShowNoFreeSpace(env_, *interface_, static_cast<double>(size));
      return;
    }
    gamesList_->StartDownloadJournal(id);
    catalogue_views::LogDownloadStart(env_, id, 0, size);
    gamesList_->InstallGame(id);
    catalogue_views::ShowFadingPopup(env_, *interface_,
                                     env_.platform.strings.Get("str_popup_press_download"));
  } else if (installed && !update && !queued) {
    gamesList_->PlayGame(id);
  } else {
    // Reached when the game is queued, when it is paused without being installed, or when it is
    // installed but needs an update.
    gamesList_->OpenGameDescription(game);
  }
}

}  // namespace hub
