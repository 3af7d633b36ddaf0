/*
 * Prepares both layouts of the age confirmation and shows the one that fits the orientation. Init
 * scales and centres the two panels, the base class taking the upright one. Prepare binds the
 * buttons and links of both layouts to the same press names, so ButtonPress need not know which
 * layout is on screen.
 */
#include "hub/views/dialogs/dialog_sixteen_confirm.h"

#include "hub/models/m_interface.h"
#include "hub/vazevev/vazevev.h"
#include "hub/views/widgets/v_dialog.h"
#include "platform/facts.h"
#include "platform/game_host.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace hub {

namespace {
constexpr const char* kAlbumPanel = "layout_v_dialog_sixteen_confirm_root_album";
constexpr const char* kPolicy = "txt_v_dialog_sixteen_confirm_policy";
constexpr const char* kAlbumPolicy = "txt_v_dialog_sixteen_confirm_album_policy";
}  // namespace

dialog_sixteen_confirm::dialog_sixteen_confirm(v_dialog& layer)
    : dialog_kind(layer,
                  {.type = "sixteen_confirm", .width = 1408, .height = 2580, .repeatInit = true}) {}

void dialog_sixteen_confirm::Init() {
  dialog_kind::Init();
  const double s = layer_.Scale();
  if (platform::Object* album = env_.platform.scene.Find(kAlbumPanel)) {
    album->SetScale(s);
    // With s = 0.5 the wide panel goes to (-653, -357), which centres it on the dialog root.
    album->SetPosition(-kAlbumWidth * s / 2, -kAlbumHeight * s / 2);
  }
}

void dialog_sixteen_confirm::Prepare(const DialogParamsPtr& params) {
  const int id = PrepareInstance(params);
  if (id == 0) return;
  platform::Scene& scene = env_.platform.scene;
  // Measured once, on the upright layout's link, and used for the press area of both links.
  const auto drawn = env_.toolkit.GetObjectDrawSize(InstanceName(kPolicy, id));
  for (const char* link : {kPolicy, kAlbumPolicy}) {
    const std::string name = InstanceName(link, id);
    if (platform::Object* text = scene.Find(name)) {
      // The drawn size is in pixels; the link lies in a panel scaled by s.
      const double s = layer_.Scale();
      // Dividing by s turns pixels into panel units. A text drawn 400 by 40 at s = 0.5 gets a
      // rectangle of 800 by 80 starting at (-400, -40), centred on the text's origin.
      text->SetInputRect({-drawn.w / s / 2, -drawn.h / s / 2, drawn.w / s, drawn.h / s});
      env_.toolkit.CreateUnderlineText(name);
    }
  }
  BindButton("obj_v_dialog_sixteen_confirm_button_ok", id, "ok", params);
  BindButton("obj_v_dialog_sixteen_confirm_album_button_ok", id, "ok", params);
  BindButton("obj_v_dialog_sixteen_confirm_button_cancel", id, "cancel", params);
  BindButton("obj_v_dialog_sixteen_confirm_album_button_cancel", id, "cancel", params);
  BindButton(kPolicy, id, "policy", params);
  BindButton(kAlbumPolicy, id, "policy", params);
  // Any orientation other than "portrait" counts as wide.
  const bool wide = env_.platform.facts.orientation != "portrait";
  const auto show = [&](const char* base, bool on) {
    if (platform::Object* o = Object(base, id)) {
      o->SetVisible(on);
      // Input goes off together with visibility, so the hidden layout takes no presses.
      o->SetInput(on);
    }
  };
  show("layout_v_dialog_sixteen_confirm_root", !wide);
  show(kAlbumPanel, wide);
}

void dialog_sixteen_confirm::ButtonPress(const std::string& buttonName,
                                         const DialogParamsPtr& params) {
  if (buttonName == "policy") {
    m_interface* interface = layer_.Interface();
    if (!interface) return;
    // Over a running game the policy is opened through the game host; otherwise the hub's own
    // terms view shows it.
    if (interface->IsGameRunning()) {
      env_.platform.host.ShowDialog("v_ingameterms", "policy");
    } else {
      interface->TermsOfUseShow(platform::Value{{"button", "privacy"}});
    }
    return;
  }
  if (buttonName == "ok") {
    if (params->acceptCallback) params->acceptCallback({});
  } else if (buttonName == "cancel") {
    if (params->cancelCallback) params->cancelCallback();
  } else {
    // An unknown name leaves before the autohide test, so it cannot close a dialog.
    return;
  }
  if (params->autohide) layer_.CloseTop();
}

}  // namespace hub
