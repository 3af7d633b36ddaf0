#include "hub/views/screens/catalogue_views.h"

#include <charconv>
#include <cmath>

#include "hub/models/m_interface.h"
#include "hub/vazevev/vazevev.h"
#include "platform/bus.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/strings.h"

namespace hub::catalogue_views {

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
  if (auto start = env.toolkit.getTimeDMY()) fields["dwnld_time_start"] = *start;
  fields["dwnld_time_end"] = 0;
  fields["dwnld_time"] = 0;
  fields["bundle_size"] = static_cast<int64_t>(std::ceil(static_cast<double>(bytes) / kMegabyte));
  fields["dlt_status"] = false;
  fields["connect_lost"] = false;
  env.platform.bridge.LogAnalytics("DownloadStatus", fields, true);
}

std::string MegabyteText(double bytes) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, bytes / kMegabyte);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

void ShowInfo(HubEnv& env, m_interface& interface, const std::string& text,
              const std::optional<std::string>& title) {
  platform::Value params{{"autohide", true}, {"text", text}};
  if (title) params["title"] = *title;
  // Until the interface model offers ShowDialog: the message it sends.
  (void)interface;
  params["dialogType"] = "info";
  env.platform.bus.Send(m_interface::Event_Interface_Dialog_Show, params);
}

void ShowNoFreeSpace(HubEnv& env, m_interface& interface, double bytes) {
  ShowInfo(env, interface,
           env.platform.strings.Get("str_messagebox_game_hasfree", {MegabyteText(bytes), "MByte"}));
}

void ShowFadingPopup(HubEnv& env, m_interface& interface, const std::string& text) {
  const platform::Size app = env.toolkit.GetAppSize();
  // Until the interface model offers ShowPopup.
  env.platform.bus.Send("Event_Interface_Popup_Show",
                        platform::Value{{"x", app.w / 2},
                                        {"y", app.h - interface.GetFooterHeight()},
                                        {"text", text},
                                        {"width", 1380},
                                        {"bHidePoint", true}});
}

void LockAll(HubEnv& env, m_interface& interface, bool lock) {
  // Until the interface model offers LockAll: what it does.
  (void)interface;
  platform::Scene& scene = env.platform.scene;
  if (platform::Object* container = scene.Find("obj_level_hub")) container->SetInput(!lock);
  scene.InterfaceLayer().SetInput(!lock);
}

}  // namespace hub::catalogue_views
