// The interface fixture with what the bar tests read: the "ClickButton" events logged, the
// scene stack, and screen points of objects.
#pragma once

#include <string>
#include <vector>

#include "hub/models/m_vazevev.h"
#include "interface_fixture.h"
#include "platform/scene.h"

namespace itest {

class BarsTest : public InterfaceTest {
 protected:
  using InterfaceTest::InterfaceTest;

  // Each "ClickButton" as its five field values in the order they were logged; the flag of
  // every event must be true.
  std::vector<std::vector<std::string>> Clicks() {
    std::vector<std::vector<std::string>> out;
    for (const Value& call : p.bridge.Args("LogAnalytics")) {
      if (call["key"] != "ClickButton") continue;
      EXPECT_EQ(call["flag"], true);
      std::vector<std::string> fields;
      for (const auto& [key, value] : call["fields"].items()) {
        fields.push_back(key + "=" + (value.is_string() ? value.get<std::string>() : value.dump()));
      }
      out.push_back(fields);
    }
    return out;
  }
  static std::vector<std::string> Click(const std::string& source, const std::string& tab,
                                        const std::string& game, const std::string& popup) {
    return {"button_source=" + source, "tab_name=" + tab, "game_id=" + game, "info_type=empty",
            "popup_name=" + popup};
  }
  std::string Current() { return Interface().SceneGetCurrent().value_or(""); }
  size_t StackSize() { return Root().SceneQueue().size(); }
  void Switch(const std::string& scene, const Value& params = nullptr) {
    Interface().SceneSwitch(scene, false, params);
    p.te.Advance(0.5);
  }
};

}  // namespace itest
