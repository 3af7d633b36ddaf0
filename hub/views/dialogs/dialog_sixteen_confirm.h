// "sixteen_confirm": asks a player whose birthday makes them younger than 16 to confirm that age
// or to correct the birthday, with a link to the privacy policy. One template holds an upright
// layout for the hub and a wide one for use over a running game; the interface orientation
// picks one at every show. OK and cancel call their callback first and close the topmost dialog
// only with `autohide`; the policy link leaves the dialog open.
#pragma once

#include "hub/views/dialogs/dialog_kind.h"

namespace hub {

class dialog_sixteen_confirm : public dialog_kind {
 public:
  static constexpr double kAlbumWidth = 2612;
  static constexpr double kAlbumHeight = 1428;

  explicit dialog_sixteen_confirm(v_dialog& layer);
  void Init() override;
  void Prepare(const DialogParamsPtr& params) override;
  void ButtonPress(const std::string& buttonName, const DialogParamsPtr& params) override;
};

}  // namespace hub
