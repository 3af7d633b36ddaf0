// v_offerdescription: the offer page. Trace tag "[OFFERDESCRIPTION]".
//
// One offer's ready games as a vertical list of tiles under the offer's name; a tile opens the
// game's page, and the game-of-the-month card above the list opens that game's page. It is
// reached only through OpenOfferDescription of the offers model, with {offer}.
//
// The page is drawn for 750 x 1334 with its own page scale p = min(screen height / 1334,
// screen width / 750): the page group "anm_v_offerdescription" stands at (screen width / 2,
// header height), scaled by p, and holds the title bands, the month card and the offer's name;
// its tags (`tag_blue_title_text`, `tag_offer_header`) are kept as its properties and drawn by
// the two band texts. A full-screen back lies under it.
//
// The list: the scroll container "zmv_v_offerdescription" starts 2 p below the screen y of
// "obj_v_offerdescription_discount_header" and ends at the footer's top edge. It holds the one
// list object "obj_v_offerdescription_list", whose position (screen width / 2, c / 2) puts a
// tile at (0, (n - 1) x c) in the middle of its row, and whose height, one tile height c =
// 240 p per tile, is the scrolled length. Tile n is the clone "anm_v_offerdescription_cell_n".
// Each opening with an offer deletes the tiles and builds them again from the store.
//
// A tile or card whose game has no `id` does nothing when tapped (there is no game of the
// month while the catalogue names none).
#pragma once

#include <string>

#include "hub/views/view_base.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace hub {

class m_gameslist;
class m_offerdescription;
class m_interface;
class m_net;

class v_offerdescription : public screen_base {
 public:
  using Value = platform::Value;

  static constexpr const char* kName = "v_offerdescription";
  static constexpr const char* kTag = "[OFFERDESCRIPTION]";
  static constexpr const char* kPage = "anm_v_offerdescription";
  static constexpr const char* kCell = "anm_v_offerdescription_cell";
  static constexpr const char* kCellIcon = "spr_v_offerdescription_cell_icon";
  static constexpr const char* kCellText = "txt_v_offerdescription_cell_name";
  static constexpr const char* kList = "obj_v_offerdescription_list";
  static constexpr const char* kScroll = "zmv_v_offerdescription";
  static constexpr const char* kEmpty = "txt_v_offerdescription_list_empty";
  static constexpr const char* kMonth = "spr_v_offerdescription_offermonth";
  static constexpr const char* kHeader = "obj_v_offerdescription_discount_header";
  // Page design size and the tile height, page units.
  static constexpr double kPageWidth = 750;
  static constexpr double kPageHeight = 1334;
  static constexpr double kCellHeight = 240;
  // The scale a tile's icon takes once its image has loaded.
  static constexpr double kLoadedIconScale = 1.5;

  // Loading the module loads its layout; its root object "v_offerdescription" waits in storage.
  explicit v_offerdescription(HubEnv& env);
  // `gamesList` gives the game of the month.
  void Init(m_offerdescription& offerDescription, m_interface& interface, m_net& net,
            m_gameslist& gamesList);
  void PreOpen(const Value& parameters) override;

  void MakeGamesList(const Value& games);
  void ClearGamesList();
  // A tile's or the month card's tap: the game page of `game` (nothing without an `id`).
  void OpenGameDescription(const Value& game);

  double PageScale() const { return p_; }
  double CellHeight() const { return c_; }
  double ListHeight() const { return listHeight_; }

 private:
  // The screen y of the discount header, the root standing at the screen's origin.
  double HeaderScreenY() const;

  m_offerdescription* offerDescription_ = nullptr;
  m_interface* interface_ = nullptr;
  m_gameslist* gamesList_ = nullptr;
  double w_ = 0, h_ = 0, p_ = 1, c_ = 0, listHeight_ = 0;
};

}  // namespace hub
