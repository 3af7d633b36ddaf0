// The settings screen and model on the headless platform: the hub logged in through standing
// scripted answers (user id 7), the games list open, then the settings screen; the account
// deletion's requests stay pending for each test to answer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub/models/m_settings.h"
#include "hub/screens/screens_fixture.h"
#include "hub/views/screens/v_settings.h"
#include "platform/phone_bridge.h"

namespace settingstest {

using platform::Value;

inline const std::string kGetDeleteUrl = cattest::kAuth + "api/get/delete";
inline const std::string kDeleteUrl = cattest::kAuth + "api/delete";
inline const std::string kSavePutUrl = cattest::kApi + "api/saves/put";

class SettingsTest : public screentest::ScreensTest {
 protected:
  void OpenSettings() {
    StartAtList();
    Root().SceneSwitch("v_settings");
    p.te.Tick(0);
    ASSERT_EQ(Root().SceneGetCurrent(), "v_settings");
    p.te.Advance(0.5);
    p.bridge.Clear();
    p.sound.Clear();
    bus.Clear();
  }
  hub::m_settings& Settings() { return *Root().Settings(); }
  hub::v_settings& Screen() { return *Global<hub::v_settings>("v_settings"); }
  std::vector<Value> Clicks() { return Analytics("ClickButton"); }
  static Value Click(const std::string& source, const std::string& infoType = "empty") {
    return Value{{"button_source", source},
                 {"tab_name", "empty"},
                 {"game_id", "empty"},
                 {"info_type", infoType},
                 {"popup_name", "settings"}};
  }
  // The bodies of the requests made to `url`, in order.
  std::vector<Value> Bodies(const std::string& url) {
    std::vector<Value> out;
    for (const auto& r : p.http.Requests()) {
      if (r.request.url != url) continue;
      out.push_back(platform::ParseJson(r.request.body).value_or(Value()));
    }
    return out;
  }
  size_t Restarts() { return bus.Count(platform::kCommandApplicationRestart); }
  // The two confirmations, accepted.
  void ConfirmClearData() {
    ASSERT_TRUE(p.te.Tap("obj_v_settings_buttons_cleardata"));
    p.te.Advance(0.5);
    ASSERT_TRUE(p.te.Tap("obj_v_dialog_choice_button_ok_1"));
    p.te.Advance(0.5);
    ASSERT_TRUE(p.te.Tap("obj_v_dialog_choice_button_ok_2"));
    p.te.Advance(0.5);
  }
};

}  // namespace settingstest
