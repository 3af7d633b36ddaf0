// A hub on the headless platform with every widget loaded and the interface layer open, whose
// server client logs in through standing scripted answers (so it goes online) while every other
// request stays pending. Helpers open dialogs and read the dialog layer's state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hub/hub_fixture.h"
#include "hub/interface_widgets.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/views/widgets/v_dialog.h"
#include "hub/views/widgets/v_waiting.h"
#include "platform/scene.h"

namespace itest {

using platform::Value;

inline const std::string kApi = "http://127.0.0.1:9/api-host/";
inline const std::string kAuth = "http://127.0.0.1:9/auth-host/";

inline platform::PlatformFacts Facts(const std::string& platformName) {
  platform::PlatformFacts facts;
  facts.platform = platformName;
  return facts;
}

class InterfaceTest : public hubtest::HubTest {
 protected:
  explicit InterfaceTest(platform::PlatformFacts facts = Facts("android"))
      : HubTest(std::move(facts)) {
    hubtest::PointAtServers(p.config, hubtest::ServerHosts(kApi, kAuth, "http://127.0.0.1:9/cdn/",
                                                           "http://127.0.0.1:9/history/"));
    p.http.SetUnmatched(headless::ScriptedHttp::Unmatched::kStayPending);
    Value token{{"status", true}, {"access_token", "acc"}, {"refresh_token", "ref"}, {"userId", 7}};
    p.http.Always(kAuth + "api/login", hubtest::Json(200, token));
    p.http.Always(kApi + "api/saves/get?key=zurireza/user",
                  hubtest::Json(200, Value{{"status", true}, {"save", nullptr}}));
  }
  void SetUp() override {
    StartAndLoad();
    // As the loader does when it leaves.
    p.te.scene.InterfaceLayer().SetVisible(true);
    p.te.scene.InterfaceLayer().SetInput(true);
  }

  hub::m_interface& Interface() { return *Root().Interface(); }
  hub::m_net& Net() { return *Root().Net(); }
  hub::v_dialog& Dialog() { return *Global<hub::v_dialog>("v_dialog"); }
  hub::v_waiting& Waiting() { return *Global<hub::v_waiting>("v_waiting"); }

  // {kind, id} of the open instances, bottom first.
  std::vector<std::pair<std::string, int>> Stack() {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& e : Dialog().Stack()) out.emplace_back(e.dialogType, e.dialogId);
    return out;
  }
  hub::DialogParamsPtr Show(const std::string& kind, hub::DialogParamsPtr params = nullptr) {
    if (!params) params = std::make_shared<hub::dialogParams>();
    Interface().ShowDialog(kind, params);
    return params;
  }
  // True when the object exists and is drawn (attached, visible and active up to the root).
  bool OnScreen(const std::string& name) {
    platform::Object* o = p.te.scene.Find(name);
    return o && o->IsShown();
  }
  std::string TextOf(const std::string& name) {
    auto* t = p.te.scene.Get<platform::Text>(name);
    return t ? t->GetText() : std::string("<missing>");
  }
  void Tap(const std::string& name) { ASSERT_TRUE(p.te.Tap(name)) << name; }
  void Back() { p.te.bus.Send(hub::m_interface::Event_Android_BackPressed); }
  // A catalogue game, ready (and, when `installed`, ready to be launched).
  void StoreGame(int64_t id, bool installed = true) {
    p.store.Insert("zurireza/games", Value{{"id", id},
                                           {"ready", true},
                                           {"installed", installed},
                                           {"name", "Game"},
                                           {"app_size", 10},
                                           {"packets", Value::array()}});
  }
};

}  // namespace itest
