// v_offers: the promotion page behind the footer's offers tab. Trace tag "[offers]".
//
// A static page: a picture band at the top, a headline and a sale badge in the middle, and one
// wide button above the footer that opens the games list scrolled to its "sales" row. The
// back key opens the games list at its top. Both ways out go through the offers model.
//
// Geometry: the page is laid out once, at Init, for the screen size, the scale factor s and
// the width scale ws = screen width / 1536. Three anchors carry the groups: the top band at
// (screen width / 2, 0), the middle block at (screen width / 2, 1500 s) and the button at
// (screen width / 2, screen height), so the button's y of -(footer height) - 350 ws keeps it
// above the footer whatever the bottom inset.
#pragma once

#include <string>

#include "hub/views/view_base.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace hub {

class m_offers;
class m_interface;
class m_gameslist;
class m_net;

class v_offers : public screen_base {
 public:
  static constexpr const char* kName = "v_offers";
  static constexpr const char* kTag = "[offers]";
  static constexpr const char* kButton = "obj_v_offers_button_games";
  // The button's width in design units.
  static constexpr double kButtonWidth = 1404;

  // Loading the module loads its layout; its root object "v_offers" waits in storage.
  explicit v_offers(HubEnv& env);
  void Init(m_offers& offers, m_interface& interface, m_gameslist& gamesList, m_net& net);
  void PreOpen(const platform::Value& parameters) override;
  void Close(const platform::Value& parameters) override;

  // The button's press: analytics, the games list at its "sales" row, sound and tap animation.
  void ButtonPress(const std::string& id);
  // The back key while the page is open: the games list at its top.
  void AndroidBackPressed();

 private:
  void Layout();

  m_offers* offers_ = nullptr;
  m_interface* interface_ = nullptr;
  double w_ = 0, h_ = 0;
};

}  // namespace hub
