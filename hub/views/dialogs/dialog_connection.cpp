/*
 * Shows a connection failure with a refresh and an exit button, and adapts its template once where
 * the platform has no exit. Init makes that change, Prepare binds both buttons to the given
 * params, and ButtonPress leads them to the callbacks.
 */
#include "hub/views/dialogs/dialog_connection.h"

#include "platform/facts.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace hub {

dialog_connection::dialog_connection(v_dialog& layer)
    : dialog_kind(layer,
                  {.type = "connection", .width = 1408, .height = 834, .isSingleton = true}) {}

void dialog_connection::Init() {
  // Taken before the base Init, which may change it; repeated calls then skip the layout change.
  const bool first = !IsInitialized();
  dialog_kind::Init();
  if (!first || env_.platform.facts.platform != "ios") return;
  platform::Scene& scene = env_.platform.scene;
  if (platform::Object* exit = scene.Find("obj_v_dialog_connection_button_exit")) {
    exit->SetVisible(false);
    exit->SetInput(false);
  }
  platform::Object* refresh = scene.Find("obj_v_dialog_connection_button_refresh");
  platform::Object* panel = scene.Find(PanelName());
  // Half the panel's width: a panel 1408 wide puts the button at x 704.
  if (refresh && panel) refresh->SetX(panel->W() / 2);
}

void dialog_connection::Prepare(const DialogParamsPtr& params) {
  const int id = PrepareInstance(params);
  if (id == 0) return;
  BindButton("obj_v_dialog_connection_button_refresh", id, "refresh", params);
  BindButton("obj_v_dialog_connection_button_exit", id, "exit", params);
}

void dialog_connection::ButtonPress(const std::string& buttonName, const DialogParamsPtr& params) {
  if (buttonName == "refresh") {
    AcceptThenAutohide(params);
  } else if (buttonName == "exit") {
    if (params->cancelCallback) params->cancelCallback();
  }
}

}  // namespace hub
