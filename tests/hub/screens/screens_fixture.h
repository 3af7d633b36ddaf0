// The catalogue's screens on the headless platform: the hub logged in through standing scripted
// answers, the loader past, the games list open, and the catalogue seeded straight into the
// store (a sync's result) so that each test states the games it needs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub/catalogue/catalogue_fixture.h"
#include "hub/interface_widgets.h"
#include "hub/models/m_interface.h"
#include "hub/modules.h"
#include "hub/views/screens/v_gamedescription.h"
#include "hub/views/screens/v_gameslist.h"
#include "hub/views/screens/v_interface.h"
#include "platform/scene.h"

namespace screentest {

using platform::Value;

// The pointer popup's widget, recording what it is asked to show.
class PopupSpy : public hub::v_interface, public hub::interface_links {
 public:
  explicit PopupSpy(hub::HubEnv& env) : v_interface(env) {}
  void CallTermsPanel(const std::string&, const std::optional<std::string>&) override {}
  void CloseTermsPanel(const std::string&) override {}
  void CreatePageIcon(const std::string&, const std::string&,
                      const std::optional<std::string>&) override {}
  void ShowPopupPoint(const Value& positions, const std::string& text, std::optional<double> width,
                      bool bHidePoint) override {
    popups.push_back(Value{{"x", positions["x"]},
                           {"y", positions["y"]},
                           {"text", text},
                           {"width", width ? Value(*width) : Value()},
                           {"bHidePoint", bHidePoint}});
  }
  std::vector<Value> popups;
};

class ScreensTest : public cattest::CatalogueTest {
 protected:
  explicit ScreensTest() { p.bridge.SetStoredConsent(true); }

  // Start-up until the games list is the current scene.
  void StartAtList() {
    Replace<PopupSpy>(hub::ViewPath("v_interface"));
    StartOnline();
    for (int i = 0; i < 40 && Root().SceneGetCurrent() != "v_gameslist"; ++i) p.te.Advance(0.25);
    ASSERT_EQ(Root().SceneGetCurrent(), "v_gameslist") << "the loader never opened the list";
  }
  // The list builds again from the store, as after a catalogue refresh.
  void Rebuild() {
    p.te.bus.Send(hub::m_gameslist::Event_GamesList_Updated);
    p.te.Tick(0);
  }
  void Answer(const std::string& url, const Value& body) { CatalogueTest::Answer(url, 200, body); }
  // Answers the pending offers request with one sale of the games listed.
  void AnswerSale(const Value& gameIds) {
    Answer(cattest::kOffersUrl,
           Value{{"status", true},
                 {"offers", Value::array({Value{{"name", "Sale"},
                                                {"gameIds", gameIds},
                                                {"member", Value{{"percent", "20"}}}}})}});
  }

  hub::v_gameslist& List() { return *Global<hub::v_gameslist>("v_gameslist"); }
  hub::v_gamedescription& Page() { return *Global<hub::v_gamedescription>("v_gamedescription"); }
  platform::Scene& Scene() { return p.te.scene; }
  platform::Object* Find(const std::string& name) { return Scene().Find(name); }
  // Shown along the chain up to its first invisible ancestor's parent: visible and active.
  bool Visible(const std::string& name) {
    platform::Object* o = Find(name);
    return o && o->IsVisible() && o->IsActive();
  }
  std::string Text(const std::string& name) {
    auto* t = Scene().Get<platform::Text>(name);
    return t ? t->GetText() : "<missing " + name + ">";
  }
  std::string Str(const std::string& id, const std::vector<std::string>& params = {}) {
    return p.strings.Get(id, params);
  }
  // Analytics records logged under `key`, in order.
  std::vector<Value> Analytics(const std::string& key) {
    std::vector<Value> out;
    for (const Value& args : p.bridge.Args("LogAnalytics")) {
      if (args["key"] == key) out.push_back(args["fields"]);
    }
    return out;
  }
  // The dialogs asked for, in order.
  std::vector<hub::dialogParams> Dialogs() {
    std::vector<hub::dialogParams> out;
    for (const auto& entry : bus.All()) {
      if (entry.name != hub::m_interface::Event_Interface_Dialog_Show) continue;
      if (auto params = entry.payload.Ref<hub::dialogParams>()) out.push_back(*params);
    }
    return out;
  }
  // Closes every open dialog, as the player's OK would.
  void CloseDialogs() {
    Root().Interface()->HideDialog();
    p.te.Tick(0);
  }
  std::vector<Value> Popups() { return Global<PopupSpy>("v_interface")->popups; }

  // A ready game with `packets` packets of 1 MB, the first `installed` of them installed.
  void Seed(int64_t id, int packets, int installed, Value extra = Value::object()) {
    Value list = Value::array();
    for (int i = 0; i < packets; ++i) {
      list.push_back(cattest::Packet("p" + std::to_string(i) + ".pak", 1048576,
                                     static_cast<char>('a' + i), i < installed));
    }
    SeedGame(id, list, extra);
  }
  // Answers the pending games request with every stored game and each manifest with the
  // game's own packets; the games in `changed` had packet 0 downloaded with another hash, so
  // the installed ones among them wait for an update afterwards.
  void SyncCatalogue(const std::vector<int64_t>& changed = {}) {
    Value entries = Value::array();
    for (const Value& game : Store().FindAll("zurireza/games")) {
      entries.push_back(Value{{"ID", game["id"]}});
    }
    for (int64_t id : changed) {
      Value packets = Game(id)["packets"];
      packets[0]["hash"] = cattest::Hash('z');
      Store().Insert("zurireza/installed", Value{{"id", id}, {"packets", packets}});
    }
    const Value stored = Store().FindAll("zurireza/games");
    Answer(cattest::kGamesUrl, Value{{"status", true}, {"games", entries}});
    for (const Value& game : stored) {
      Value packets = Value::array();
      for (const Value& pk : game["packets"]) {
        packets.push_back(Value{{"ID", pk["ID"]}, {"size", pk["size"]}, {"hash", pk["hash"]}});
      }
      AnswerManifest(game["id"].get<int64_t>(), packets);
    }
  }
  void SetQueue(const Value& entries) {
    Store().Update("zurireza/local", "name", "installing_queue",
                   Value{{"queue", entries.empty() ? Value(0) : entries}});
  }
};

}  // namespace screentest
