/*
 * Fills a question dialog from its params and routes its three buttons to the accept or the cancel
 * path. Prepare replaces absent texts with defaults and binds each button under a short name,
 * which ButtonPress later receives along with the same params.
 */
#include "hub/views/dialogs/dialog_choice.h"

#include "platform/platform.h"
#include "platform/scene.h"

namespace hub {

dialog_choice::dialog_choice(v_dialog& layer)
    : dialog_message(layer, {.type = "choice", .width = 1408},
                     {.minHeight = 1110, .minTextHeight = 370, .band = 474}) {}

void dialog_choice::Prepare(const DialogParamsPtr& params) {
  const int id = PrepareInstance(params);
  if (id == 0) return;
  // A missing text still goes through FillBody as an empty one, so the body does not keep an
  // earlier text.
  FillBody(id, params->text.value_or(""));
  if (platform::Object* object = Object("spr_v_dialog_header_choice_icon", id)) {
    if (auto* icon = env_.platform.scene.As<platform::Sprite>(object)) {
      icon->SetImage(params->clerDataIcon ? kDeleteIcon : kInfoIcon);
    }
  }
  // The title's visibility is set in both cases, so a title hidden by one call is shown again by a
  // later call that has one.
  const bool titled = params->title.has_value();
  if (titled) SetText("txt_v_dialog_choice_title", id, *params->title);
  SetShown("txt_v_dialog_choice_title", id, titled);
  SetText("txt_v_dialog_choice_button_cancel", id,
          params->buttonCancelText.value_or("str_messagebox_button_cancel"));
  SetText("txt_v_dialog_choice_button_ok", id, params->buttonAcceptText.value_or("str_common_ok"));
  BindButton("obj_v_dialog_choice_button_ok", id, "ok", params);
  BindButton("obj_v_dialog_choice_button_cancel", id, "cancel", params);
  BindButton("obj_v_dialog_choice_button_close", id, "close", params);
}

void dialog_choice::ButtonPress(const std::string& buttonName, const DialogParamsPtr& params) {
  if (buttonName == "ok") {
    if (params->autohide) CloseOwn(params);
    // Accept gets an empty argument list: the press itself is the whole answer.
    if (params->acceptCallback) params->acceptCallback({});
  } else if (buttonName == "cancel" || buttonName == "close") {
    CloseThenCancel(params);
  }
}

}  // namespace hub
