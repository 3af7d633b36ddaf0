/*
 * Fills the card of one game and routes its two buttons. Prepare gets the instance from
 * PrepareInstance, writes the texts from the record's gameData, hands the icon to ShowGameIcon and
 * binds both buttons to the same record. A press comes back through ButtonPress, which leaves the
 * order of closing and calling back to the base class.
 */
#include "hub/views/dialogs/dialog_game_info.h"

#include <cmath>
#include <cstdio>

#include "hub/vazevev/vazevev.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/strings.h"

namespace hub {

dialog_game_info::dialog_game_info(v_dialog& layer)
    : dialog_kind(layer, {.type = "game_info", .width = 1408, .height = 1232}) {}

std::string dialog_game_info::MegabytesText(const platform::Value& bytes) {
  // A value that is not a number counts as 0 bytes and reads "0". 1048576 bytes give 1 and read
  // "1"; 1572864 give 1.5 and read "1.5".
  const double size = bytes.is_number() ? bytes.get<double>() : 0.0;
  const double megabytes = size / 1024 / 1024;
  char text[32];
  if (megabytes == std::floor(megabytes)) {
    std::snprintf(text, sizeof text, "%.0f", megabytes);
  } else {
    std::snprintf(text, sizeof text, "%.1f", megabytes);
  }
  return text;
}

void ShowGameIcon(HubEnv& env, const std::string& icon, const std::string& loading,
                  const platform::Value& gameData) {
  platform::Scene& scene = env.platform.scene;
  if (platform::Object* spinner = scene.Find(loading)) spinner->SetVisible(true);
  auto* sprite = scene.Get<platform::Sprite>(icon);
  if (!sprite) return;
  // Set before the image is requested below, so that one arriving at once still hides the spinner.
  // The handler keeps the spinner's name and looks it up again, instead of holding a pointer
  // across the wait.
  sprite->SetLoadedHandler([&scene, loading] {
    if (platform::Object* spinner = scene.Find(loading)) spinner->SetVisible(false);
  });
  const std::optional<std::string> url = platform::ReadString(gameData, "icon");
  // A game without an icon address keeps the placeholder; nothing is loading for it.
  if (!url || url->empty()) {
    if (platform::Object* spinner = scene.Find(loading)) spinner->SetVisible(false);
  }
  env.toolkit.SetDownloadableSprite(icon, url.value_or(""));
}

void dialog_game_info::Prepare(const DialogParamsPtr& params) {
  const int id = PrepareInstance(params);
  if (id == 0) return;
  const platform::Value& game = params->gameData;
  SetText("txt_v_dialog_game_info_game_name", id, platform::ReadString(game, "name").value_or(""));
  SetText("txt_v_dialog_game_info_game_series", id,
          platform::ReadString(game, "series_id").value_or(""));
  if (platform::Text* size = TextOf("txt_v_dialog_game_info_game_size", id)) {
    // A game without the key gets an empty value, which MegabytesText turns into "0".
    const platform::Value bytes =
        game.is_object() && game.contains("app_size") ? game["app_size"] : platform::Value();
    size->SetText(env_.platform.strings.Get("str_dialog_game_info_size", {MegabytesText(bytes)}));
  }
  ShowGameIcon(env_, InstanceName("spr_v_dialog_game_info_game_icon", id),
               InstanceName("spr_v_dialog_game_info_game_icon_loading", id), game);
  BindButton("obj_v_dialog_game_info_button_delete", id, "delete", params);
  BindButton("obj_v_dialog_game_info_button_close", id, "close", params);
}

void dialog_game_info::ButtonPress(const std::string& buttonName, const DialogParamsPtr& params) {
  if (buttonName == "delete") {
    AcceptThenAutohide(params);
  } else if (buttonName == "close") {
    CloseThenCancel(params);
  }
}

}  // namespace hub
