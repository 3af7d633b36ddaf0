/*
 * Shows one offer as a header text and a scrolling column of tiles, each cloned from a template
 * cell for one game. The constructor fixes the page scale, and Init lays out the page and derives
 * the tile and list heights. PreOpen relies on those heights to size the scroll container before
 * it rebuilds the tiles for the given offer. Presses on a tile or on the month sprite meet in
 * OpenGameDescription, which passes the game to the model.
 */
#include "hub/views/screens/v_offerdescription.h"

#include <algorithm>

#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_offerdescription.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/vazevev/vazevev.h"
#include "hub/views/screens/catalogue_views.h"
#include "hub/views/v_vazevev.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/strings.h"
#include "platform/value.h"

namespace hub {

namespace {

using catalogue_views::IdOf;
using catalogue_views::TextOf;
using platform::Object;
using platform::Value;

// The accessors stand in the order of Init's parameters.
const ModuleRegistration registration{ScreenModule<v_offerdescription>(
    70, &v_offerdescription::Init, &m_vazevev::OfferDescription, &m_vazevev::Interface,
    &m_vazevev::Net, &m_vazevev::GamesList)};

// Stretches a title band across the screen: its columns of vertices at -(w + 2), -w, w, w + 2.
void StretchBand(platform::Grid* band, double w) {
  // Null is accepted, so callers can pass the result of Bind directly.
  if (!band) return;
  const double xs[4] = {-(w + 2), -w, w, w + 2};
  // Sixteen vertices in rows of four, so i % 4 is the column; Y is kept. A width of 500 gives
  // -502, -500, 500 and 502: the outer strips stay 2 wide while the middle stretches.
  for (int i = 0; i < 16; ++i) band->SetVertex(i, xs[i % 4], band->Vertex(i).y);
}

}  // namespace

v_offerdescription::v_offerdescription(HubEnv& env) : screen_base(env, kName, kTag) {
  const platform::Size app = env_.toolkit.GetAppSize();
  w_ = app.w;
  h_ = app.h;
  // The smaller ratio wins, so the page fits both ways: ratios of 0.8 and 0.5 give a scale of 0.5.
  p_ = std::min(h_ / kPageHeight, w_ / kPageWidth);
}

void v_offerdescription::Init(m_offerdescription& offerDescription, m_interface& interface, m_net&,
                              m_gameslist& gamesList) {
  offerDescription_ = &offerDescription;
  interface_ = &interface;
  gamesList_ = &gamesList;
  platform::Scene& scene = env_.platform.scene;
  const double hh = interface_->GetHeaderHeight();
  const double sw = std::max(700.0, w_);

  if (Object* root = Bind(kName, platform::Kind::kPlain)) {
    // Added to the present Y, so a second run would shift the root again.
    root->SetY(root->Y() + env_.toolkit.GetIPhoneOffset().second);
  }
  if (Object* cell = Bind(kCell, platform::Kind::kPlain)) cell->SetScale(p_);
  if (Object* month = Bind<platform::Sprite>(kMonth)) {
    month->SetPressHandler(scope_.Guard([this](const platform::PointerEvent&) {
      // Looked up at the press, not at Init, so the handler opens the game that is current by
      // then.
      OpenGameDescription(gamesList_->GetGameOfMonth());
    }));
  }
  if (auto* back = Bind<platform::Sprite>("spr_v_offerdescription_back")) {
    back->SetPosition(w_ / 2, h_ / 2);
    back->SetScale(w_ / 32 + 1, h_ / 32 + 1);
  }
  if (Object* page = Bind(kPage, platform::Kind::kPlain)) {
    page->SetPosition(w_ / 2, hh);
    page->SetScale(p_);
  }
  if (auto* bg = Bind<platform::Sprite>("spr_v_offerdescription_bg")) {
    bg->SetPosition(0, h_ / 2);
    bg->SetScale(sw / 32, h_ / 32);
  }
  StretchBand(Bind<platform::Grid>("grd_v_offerdescription_bluetitletext"), w_);
  StretchBand(Bind<platform::Grid>("grd_v_offerdescription_bluetitletext2"), w_);
  if (Object* page = scene.Find(kPage)) {
    catalogue_views::SetShownProp(scene, *page, "tag_blue_title_text",
                                  env_.platform.strings.Get("str_offerslist_tab_discounts_title"),
                                  "txt_v_offerdescription_title");
    // Blank until PreOpen puts in the offer's name.
    catalogue_views::SetShownProp(scene, *page, "tag_offer_header", "",
                                  "txt_v_offerdescription_offer_header");
  }
  Bind(kHeader, platform::Kind::kPlain);
  Bind<platform::ScrollContainer>(kScroll);
  Bind(kList, platform::Kind::kPlain);
  Bind<platform::Text>(kEmpty);
  c_ = kCellHeight * p_;
  // Depends on the page and header positions, so it comes after they are bound and placed. With a
  // height of 1000, the header at 300, p_ = 1 and a footer of 100, the list gets 598; too little
  // room gives 0.
  listHeight_ = std::max(0.0, h_ - (HeaderScreenY() + 2 * p_) - interface_->GetFooterHeight());
  Trace("Loaded!");
}

// Adds up the chain of parents. The header's Y is local to the scaled page: root 20, page 100 and
// header 200 at scale 0.5 give 220. If one of the three is missing the result is 0.
double v_offerdescription::HeaderScreenY() const {
  platform::Scene& scene = env_.platform.scene;
  Object* root = scene.Find(kName);
  Object* page = scene.Find(kPage);
  Object* header = scene.Find(kHeader);
  if (!root || !page || !header) return 0;
  return root->Y() + page->Y() + header->Y() * page->ScaleY();
}

void v_offerdescription::PreOpen(const Value& parameters) {
  platform::Scene& scene = env_.platform.scene;
  const Value offer = platform::ReadField(parameters, "offer");
  const double headerY = HeaderScreenY();
  // Without an offer object the header and the tiles stay as they are.
  if (!offer.is_object()) {
    Trace("No parameters.offer recieved", parameters);
    return;
  }
  if (Object* page = scene.Find(kPage)) {
    catalogue_views::SetShownProp(scene, *page, "tag_offer_header", TextOf(offer, "name"),
                                  "txt_v_offerdescription_offer_header");
  }
  if (auto* list = scene.Get<platform::ScrollContainer>(kScroll)) {
    const Object* root = scene.Find(kName);
    // The root's Y is taken off again because the list is positioned relative to the root. The 2 *
    // p_ is the same distance that Init subtracted from the list height.
    list->SetPosition(0, headerY - (root ? root->Y() : 0) + 2 * p_);
    list->SetSize(w_, listHeight_);
    list->SetInputRect({0, 0, w_, listHeight_});
    list->SetCrop({0, 0, w_, listHeight_});
  }
  // Tiles are placed by their centres, so half a tile brings the first one's top to the list's
  // top.
  if (Object* holder = scene.Find(kList)) holder->SetPosition(w_ / 2, c_ / 2);
  MakeGamesList(offerDescription_->GetOfferGamesList(offer));
}

void v_offerdescription::ClearGamesList() {
  platform::Scene& scene = env_.platform.scene;
  Object* holder = scene.Find(kList);
  if (!holder) return;
  // Works on a copy, because deleting a tile changes the child list being walked.
  std::vector<Object*> tiles(holder->Children().begin(), holder->Children().end());
  for (Object* tile : tiles) scene.Delete(tile);
}

void v_offerdescription::MakeGamesList(const Value& games) {
  platform::Scene& scene = env_.platform.scene;
  ClearGamesList();
  Object* holder = scene.Find(kList);
  Object* empty = scene.Find(kEmpty);
  const bool none = !games.is_array() || games.empty();
  if (empty) {
    empty->SetVisible(none);
    empty->SetActive(none);
  }
  if (!holder) return;
  int n = 0;
  if (!none) {
    for (const Value& game : games) {
      ++n;
      // The clone and the parts inside it carry this suffix, so the text and icon of the third
      // tile are found with "_3".
      const std::string suffix = "_" + std::to_string(n);
      Object* tile = scene.Clone(kCell, suffix, holder, true);
      if (!tile) continue;
      catalogue_views::SetShownProp(scene, *tile, "tag_discount_texts_name",
                                    TextOf(game, "name") + "\n" + TextOf(game, "description"),
                                    kCellText + suffix);
      tile->SetPosition(0, (n - 1) * c_);
      tile->SetDepth(n);
      tile->SetVisible(true);
      tile->SetActive(true);
      // Only a boolean true counts as installed; such a tile is dimmed to 0.6 but can still be
      // pressed.
      const bool installed = platform::ReadField(game, "installed") == true;
      const double dim = installed ? 0.6 : 1;
      tile->SetAlpha(dim);
      tile->SetTint({dim, dim, dim, 1});
      // The handler holds its own copy of the game, so it does not depend on the games array after
      // this call.
      ButtonInit(tile->Name(), [this, game] { OpenGameDescription(game); });
      if (auto* icon = scene.Get<platform::Sprite>(kCellIcon + suffix)) {
        catalogue_views::RequestIcon(env_, *icon, catalogue_views::IconOf(game), kLoadedIconScale);
      }
    }
  }
  // The scrolled length: one tile height per tile.
  holder->SetH(static_cast<double>(holder->Children().size()) * c_);
}

void v_offerdescription::OpenGameDescription(const Value& game) {
  // An id of 0 means no game, which also covers a month sprite pressed when there is no game of
  // the month.
  if (IdOf(game) == 0) {
    Trace("[WARNING] no game to open");
    return;
  }
  offerDescription_->OpenGameDescription(game);
}

}  // namespace hub
