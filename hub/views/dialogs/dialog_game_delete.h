// "game_delete": the confirmation of a game's deletion, with the game's icon. OK calls
// acceptCallback, then closes its own instance only with autohide; cancel and close close it,
// then call cancelCallback.
#pragma once

#include <string>

#include "hub/views/dialogs/dialog_kind.h"

namespace hub {

class dialog_game_delete : public dialog_kind {
 public:
  explicit dialog_game_delete(v_dialog& layer);
  void Prepare(const DialogParamsPtr& params) override;
  void ButtonPress(const std::string& buttonName, const DialogParamsPtr& params) override;
};

}  // namespace hub
