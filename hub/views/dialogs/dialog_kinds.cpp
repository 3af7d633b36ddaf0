// The kinds of the dialog layer. A new kind is one more line here.
#include <memory>
#include <vector>

#include "hub/views/dialogs/dialog_change_birthday.h"
#include "hub/views/dialogs/dialog_change_password.h"
#include "hub/views/dialogs/dialog_choice.h"
#include "hub/views/dialogs/dialog_connection.h"
#include "hub/views/dialogs/dialog_game_delete.h"
#include "hub/views/dialogs/dialog_game_info.h"
#include "hub/views/dialogs/dialog_info.h"
#include "hub/views/dialogs/dialog_kind.h"
#include "hub/views/dialogs/dialog_sixteen_confirm.h"
#include "hub/views/dialogs/dialog_text_field.h"

namespace hub {

// Constructing a kind already touches the scene, because the base constructor finds or loads its
// template, so the scene and the layer's environment must be ready before this call. The caller
// owns the kinds, but each keeps a reference to the layer, which has to outlive them.
std::vector<std::unique_ptr<dialog_kind>> MakeDialogKinds(v_dialog& layer) {
  std::vector<std::unique_ptr<dialog_kind>> kinds;
  kinds.push_back(std::make_unique<dialog_info>(layer));
  kinds.push_back(std::make_unique<dialog_choice>(layer));
  kinds.push_back(std::make_unique<dialog_game_info>(layer));
  kinds.push_back(std::make_unique<dialog_game_delete>(layer));
  kinds.push_back(std::make_unique<dialog_connection>(layer));
  // One class serves these three kinds; the Family passed in decides type, validator and object
  // names. The families are function statics, so the reference each dialog keeps stays valid.
  kinds.push_back(std::make_unique<text_field_dialog>(layer, text_field_dialog::ChangeName()));
  kinds.push_back(std::make_unique<text_field_dialog>(layer, text_field_dialog::ChangeEmail()));
  kinds.push_back(std::make_unique<text_field_dialog>(layer, text_field_dialog::ForgotPassword()));
  kinds.push_back(std::make_unique<change_password_dialog>(layer));
  kinds.push_back(std::make_unique<change_birthday_dialog>(layer));
  kinds.push_back(std::make_unique<dialog_sixteen_confirm>(layer));
  return kinds;
}

}  // namespace hub
