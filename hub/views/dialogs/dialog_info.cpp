/*
 * Fills the message through FillBody, which also sizes the panel, and lets OK call back and then
 * close, whatever autohide says.
 */
#include "hub/views/dialogs/dialog_info.h"

namespace hub {

dialog_info::dialog_info(v_dialog& layer)
    : dialog_message(layer, {.type = "info", .width = 1408, .repeatInit = true},
                     {.minHeight = 768, .minTextHeight = 170, .band = 185}) {}

void dialog_info::Prepare(const DialogParamsPtr& params) {
  const int id = PrepareInstance(params);
  if (id == 0) return;
  FillBody(id, params->text.value_or(""));
  const bool titled = params->title.has_value();
  if (titled) SetText("txt_v_dialog_info_title", id, *params->title);
  // Title and header icon are both set at each Prepare, since a reused instance keeps the state of
  // its last showing.
  SetShown("txt_v_dialog_info_title", id, titled);
  SetShown("obj_v_dialog_header_info", id, !titled);
  BindButton("obj_v_dialog_info_button_ok", id, "ok", params);
}

void dialog_info::ButtonPress(const std::string& buttonName, const DialogParamsPtr& params) {
  if (buttonName != "ok") return;
  if (params->acceptCallback) params->acceptCallback({});
  CloseOwn(params);
}

}  // namespace hub
