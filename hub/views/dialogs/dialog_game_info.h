// "game_info": the card of one game (icon, name, series, download size) with delete and close.
// Delete calls acceptCallback, then closes its own instance only with autohide; close closes it,
// then calls cancelCallback.
#pragma once

#include <string>

#include "hub/views/dialogs/dialog_kind.h"

namespace hub {

class dialog_game_info : public dialog_kind {
 public:
  explicit dialog_game_info(v_dialog& layer);
  void Prepare(const DialogParamsPtr& params) override;
  void ButtonPress(const std::string& buttonName, const DialogParamsPtr& params) override;

  // The size in megabytes as the card shows it: whole numbers bare, else one decimal.
  static std::string MegabytesText(const platform::Value& bytes);
};

// The game's icon on an instance's sprite `icon`, with `loading` shown over it until the image
// has arrived.
void ShowGameIcon(HubEnv& env, const std::string& icon, const std::string& loading,
                  const platform::Value& gameData);

}  // namespace hub
