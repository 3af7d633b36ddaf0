/*
 * Asks for confirmation before a game is deleted, showing that game's icon; the deleting itself is
 * left to acceptCallback. Prepare binds the buttons by name, and ButtonPress sends OK down the
 * accept path and the other two down the cancel path.
 */
#include "hub/views/dialogs/dialog_game_delete.h"

#include "hub/views/dialogs/dialog_game_info.h"

namespace hub {

dialog_game_delete::dialog_game_delete(v_dialog& layer)
    : dialog_kind(layer, {.type = "game_delete", .width = 1408, .height = 1232}) {}

void dialog_game_delete::Prepare(const DialogParamsPtr& params) {
  const int id = PrepareInstance(params);
  if (id == 0) return;
  // Both names are made for this instance, so the icon and its loading sprite change in this
  // dialog and not in the template.
  ShowGameIcon(env_, InstanceName("spr_v_dialog_game_delete_game_icon", id),
               InstanceName("spr_v_dialog_game_delete_game_icon_loading", id), params->gameData);
  BindButton("obj_v_dialog_game_delete_button_ok", id, "ok", params);
  BindButton("obj_v_dialog_game_delete_button_cancel", id, "cancel", params);
  BindButton("obj_v_dialog_game_delete_button_close", id, "close", params);
}

void dialog_game_delete::ButtonPress(const std::string& buttonName, const DialogParamsPtr& params) {
  if (buttonName == "ok") {
    AcceptThenAutohide(params);
  } else if (buttonName == "cancel" || buttonName == "close") {
    CloseThenCancel(params);
  }
}

}  // namespace hub
