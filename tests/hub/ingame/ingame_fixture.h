// A hub on the headless platform (every widget loaded, online through standing answers, other
// requests left pending) that has launched a game: the screen reports the landscape size and
// the interface layer is scaled and shifted as the host does over a game. The in-game dialogs
// are asked for through the game host, which loads, initialises and shows them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hub/interface/interface_fixture.h"
#include "hub/models/m_account.h"
#include "hub/models/m_gameslist.h"
#include "platform/scene.h"

namespace igtest {

using platform::Value;

class InGameTest : public itest::InterfaceTest {
 protected:
  static constexpr double kLayerScale = 0.5625;
  static constexpr double kLayerX = 328;

  explicit InGameTest(platform::PlatformFacts facts = itest::Facts("android"))
      : InterfaceTest(std::move(facts)) {}

  void SetUp() override {
    InterfaceTest::SetUp();
    StoreGame(3);
    p.host.SetAcceptLaunch(true);
    ASSERT_TRUE(Root().GamesList()->PlayGame(3));
    std::swap(p.facts.screenWidth, p.facts.screenHeight);
    p.te.scene.InterfaceLayer().SetScale(kLayerScale);
    p.te.scene.InterfaceLayer().SetX(kLayerX);
    // Dialogs the dialog layer opens, with their parameter records.
    p.te.bus.Subscribe(hub::m_interface::Event_Interface_Dialog_Show, this,
                       [this](const std::string&, const platform::Payload& payload) {
                         if (auto params = payload.Ref<hub::dialogParams>()) {
                           shown_.push_back(params);
                         }
                       });
  }
  void TearDown() override { p.te.bus.UnsubscribeAll(this); }

  void ShowInGame(const std::string& name, const Value& param = {}) {
    ASSERT_TRUE(p.host.ShowDialog(name, param)) << name;
  }
  // The latest parameters shown for the kind.
  hub::DialogParamsPtr Shown(const std::string& kind) {
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
      if ((*it)->dialogType == kind) return *it;
    }
    return nullptr;
  }
  bool Attached(const std::string& root) {
    platform::Object* o = p.te.scene.Find(root);
    return o && o->IsOnStage() && o->IsVisible() && o->TakesInput();
  }
  // What the keyboard does for one key: the bound edit takes the text, the key is reported.
  void Key(const std::string& edit, const std::string& text) {
    if (auto* e = p.te.scene.Get<platform::TextEdit>(edit)) e->SetText(text);
    p.te.bus.Send(hub::m_interface::Event_Interface_Keyboard_KeyPressed,
                  Value{{"key", "a"}, {"text", text}, {"objName", edit}});
  }
  size_t Requests(const std::string& path) {
    size_t n = 0;
    for (const auto& r : p.http.Requests()) {
      if (r.request.url.find(path) != std::string::npos) ++n;
    }
    return n;
  }
  Value LastBody(const std::string& path) {
    for (auto it = p.http.Requests().rbegin(); it != p.http.Requests().rend(); ++it) {
      if (it->request.url.find(path) != std::string::npos) return it->json;
    }
    return nullptr;
  }
  std::vector<Value> Analytics(const std::string& key) {
    std::vector<Value> out;
    for (const Value& args : p.bridge.Args("LogAnalytics")) {
      if (args.value("key", "") == key) out.push_back(args["fields"]);
    }
    return out;
  }

  std::vector<hub::DialogParamsPtr> shown_;
};

}  // namespace igtest
