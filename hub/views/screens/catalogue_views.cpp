/*
 * Reads loosely typed game records and turns them into ids, texts, sprites, log events and
 * messages. The readers answer a missing or unsuitable field with 0 or an empty text, so callers
 * need no checks of their own. The functions keep no state between calls; what they change lives
 * in the scene, the toolkit or the interface model passed in.
 */
#include "hub/views/screens/catalogue_views.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "hub/models/m_interface.h"
#include "hub/vazevev/vazevev.h"
#include "platform/bus.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/strings.h"

namespace hub::catalogue_views {

int64_t IdOf(const platform::Value& game) {
  // A record that is no object, has no id or has one that does not read as an integer gives 0, so
  // 0 has to be taken as "no game".
  if (!game.is_object()) return 0;
  return platform::AsInt(game.value("id", platform::Value())).value_or(0);
}

std::string TextOf(const platform::Value& record, const char* key) {
  if (!record.is_object()) return {};
  auto it = record.find(key);
  return it == record.end() ? std::string() : TextOf(&*it);
}

std::string TextOf(const platform::Value* field) {
  if (!field) return {};
  if (field->is_string()) return field->get<std::string>();
  // An integer 42 becomes "42", while fractions, booleans, null and nested values fall through to
  // the empty text.
  if (field->is_number_integer()) return std::to_string(field->get<int64_t>());
  return {};
}

std::string IconOf(const platform::Value& game) {
  if (!game.is_object()) return {};
  auto it = game.find("icon");
  return IconOf(it == game.end() ? nullptr : &*it);
}

std::string IconOf(const platform::Value* icon) {
  std::string url = TextOf(icon);
  // Zero marks a game without an icon. TextOf has already turned a numeric 0 into "0", so one
  // comparison covers both forms.
  return url == "0" ? std::string() : url;
}

void RequestIcon(HubEnv& env, platform::Sprite& sprite, const std::string& url,
                 std::optional<double> loadedScale) {
  if (url.empty() || (sprite.RemoteUrl() == url && sprite.IsLoaded())) return;
  if (loadedScale) {
    platform::Scene& scene = env.platform.scene;
    // The handler keeps the sprite's name and looks it up again, because the sprite may be gone
    // when the download ends. It is set before the request so that a quick load still gets its
    // scale.
    sprite.SetLoadedHandler([&scene, name = sprite.Name(), scale = *loadedScale] {
      if (platform::Object* loaded = scene.Find(name)) loaded->SetScale(scale);
    });
  }
  env.toolkit.SetDownloadableSprite(sprite.Name(), url);
}

void SetProgressFill(platform::Object& fill, double width, double height, double share) {
  // The left edge stays fixed and only the width grows: a 200-wide fill at share 0.25 shows 50
  // units from -100. Shares outside 0 to 1 are clamped.
  fill.SetCrop({-width / 2, -height / 2, width * std::clamp(share, 0.0, 1.0), height});
}

void SetShownProp(platform::Scene& scene, platform::Object& holder, const std::string& prop,
                  const platform::Value& value, const std::string& drawnBy) {
  // The property is stored even when no object draws it. A text then shows a string value and goes
  // empty for other types; another kind of object is on only for the number 1.
  holder.SetProp(prop, value);
  platform::Object* drawn = drawnBy.empty() ? nullptr : scene.Find(drawnBy);
  if (!drawn) return;
  if (platform::Text::IsKind(drawn->GetKind())) {
    static_cast<platform::Text*>(drawn)->SetText(value.is_string() ? value.get<std::string>()
                                                                   : std::string());
    return;
  }
  const bool on = value == 1;
  drawn->SetVisible(on);
  drawn->SetActive(on);
}

void LogClickButton(HubEnv& env, const std::string& source, const platform::Value& gameId,
                    const std::string& popup) {
  env.platform.bridge.LogAnalytics("ClickButton",
                                   platform::Value{{"button_source", source},
                                                   {"tab_name", "empty"},
                                                   {"game_id", gameId},
                                                   {"info_type", "empty"},
                                                   {"popup_name", popup}},
                                   true);
}

void LogDownloadStart(HubEnv& env, int64_t gameId, int percent, int64_t bytes) {
  platform::Value fields{{"game_id", gameId},
                         {"dwnld_progress", percent},
                         {"dwnld_success", false},
                         {"play_last_action", "Play"}};
  // When the clock gives no time, the start field is left out and the event is still sent.
  if (auto start = env.toolkit.getTimeDMY()) fields["dwnld_time_start"] = *start;
  fields["dwnld_time_end"] = 0;
  fields["dwnld_time"] = 0;
  // Rounded up, so one byte over three megabytes is logged as 4.
  fields["bundle_size"] = static_cast<int64_t>(std::ceil(static_cast<double>(bytes) / kMegabyte));
  fields["dlt_status"] = false;
  fields["connect_lost"] = false;
  env.platform.bridge.LogAnalytics("DownloadStatus", fields, true);
}

std::string MegabyteText(double bytes) {
  const double megabytes = bytes / kMegabyte;
  // Written as a negated comparison so that NaN is caught along with zero and negative sizes.
  if (!(megabytes > 0) || !std::isfinite(megabytes)) return "0";
  // Any size above zero shows at least "0.1", so a tiny need never reads as nothing. 12.34 gives
  // 123 tenths and "12.3"; an even 2 prints as "2".
  const double tenths = std::max(1.0, std::round(megabytes * 10));
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, tenths / 10);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

void ShowInfo(m_interface& interface, const std::string& text,
              const std::optional<std::string>& title) {
  auto params = std::make_shared<dialogParams>();
  params->autohide = true;
  params->text = text;
  params->title = title;
  interface.ShowDialog("info", params);
}

void ShowNoFreeSpace(HubEnv& env, m_interface& interface, double bytes) {
  ShowInfo(interface,
           env.platform.strings.Get("str_messagebox_game_hasfree", {MegabyteText(bytes), "MByte"}));
}

void ShowFadingPopup(HubEnv& env, m_interface& interface, const std::string& text) {
  const platform::Size app = env.toolkit.GetAppSize();
  interface.ShowPopup(platform::Value{{"x", app.w / 2}, {"y", app.h - interface.GetFooterHeight()}},
                      text, 1380, true);
}

}  // namespace hub::catalogue_views
