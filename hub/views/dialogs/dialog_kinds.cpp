// The kinds of the dialog layer. A new kind is one more line here.
#include <memory>
#include <vector>

#include "hub/views/dialogs/dialog_choice.h"
#include "hub/views/dialogs/dialog_connection.h"
#include "hub/views/dialogs/dialog_game_delete.h"
#include "hub/views/dialogs/dialog_game_info.h"
#include "hub/views/dialogs/dialog_info.h"
#include "hub/views/dialogs/dialog_kind.h"

namespace hub {

std::vector<std::unique_ptr<dialog_kind>> MakeDialogKinds(v_dialog& layer) {
  std::vector<std::unique_ptr<dialog_kind>> kinds;
  kinds.push_back(std::make_unique<dialog_info>(layer));
  kinds.push_back(std::make_unique<dialog_choice>(layer));
  kinds.push_back(std::make_unique<dialog_game_info>(layer));
  kinds.push_back(std::make_unique<dialog_game_delete>(layer));
  kinds.push_back(std::make_unique<dialog_connection>(layer));
  return kinds;
}

}  // namespace hub
