// The player's main road on screen against the development servers over loopback HTTP with
// the real game host: the loader, the games list with the fixture's rows and banners, a tile,
// the game page, the install with its progress, the game launched and the way back; the
// packets end on disk, verified, and the store says installed. Once more with the servers
// dropping a packet body halfway.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "devserver/devserver.h"
#include "hub/catalogue/live_hub.h"
#include "hub/live_server_test.h"
#include "hub/models/m_interface.h"
#include "hub/views/screens/v_gamedescription.h"
#include "hub/views/screens/v_gameslist.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/strings.h"

namespace {

namespace fs = std::filesystem;
using hub::v_gamedescription;
using hub::v_gameslist;
using platform::Value;

class ScreensLiveTest : public hubtest::LiveServerTest {
 protected:
  void SetUp() override {
    LiveServerTest::SetUp();
    if (HasFatalFailure()) return;
    live_ = std::make_unique<catlive::LiveHub>(server_.Config(), dir_);
    live_->bridge.SetStoredConsent(true);
  }
  void TearDown() override {
    live_.reset();
    LiveServerTest::TearDown();
  }

  hub::m_vazevev& Root() { return *live_->hubObject->Toolkit().GetModelRoot(); }
  v_gameslist& List() { return *live_->registry.GlobalAs<v_gameslist>("v_gameslist"); }
  v_gamedescription& Page() {
    return *live_->registry.GlobalAs<v_gamedescription>("v_gamedescription");
  }
  std::string Text(const std::string& name) {
    auto* t = live_->te.scene.Get<platform::Text>(name);
    return t ? t->GetText() : "";
  }
  bool Shown(const std::string& name) {
    platform::Object* o = live_->te.scene.Find(name);
    return o && o->IsShown();
  }
  std::optional<std::string> Scene() {
    return live_->hubObject->Toolkit().GetModelRoot() ? Root().SceneGetCurrent() : std::nullopt;
  }

  // Start-up to the games list built from the servers' catalogue.
  void OpenList() {
    live_->Start();
    ASSERT_TRUE(live_->RunUntil([&] {
      return Scene() == "v_gameslist" && !List().RowKeys().empty() && List().BannerCellCount() > 2;
    })) << "the list never showed the catalogue";
  }

  // The whole road for the first tile of the first row; `faultPacket0` drops the body of the
  // game's first packet once.
  void WalkTheRoad(bool faultPacket0) {
    OpenList();
    const std::string firstRow = List().RowKeys()[0];
    EXPECT_TRUE(Shown("obj_v_gameslist_banner_2")) << "the first banner is in view";
    const std::string tile = "obj_v_gameslist_game_icon_offset_" + firstRow + "_1";
    ASSERT_TRUE(live_->te.Tap(tile));
    ASSERT_EQ(Scene(), "v_gamedescription");
    ASSERT_TRUE(Page().GetGameID());
    const int64_t id = *Page().GetGameID();
    const Value game = live_->Games().GetGameData(id);
    ASSERT_TRUE(game["packets"].is_array());
    EXPECT_EQ(Text(v_gamedescription::kTitle), game["name"]);

    if (faultPacket0) {
      devserver::Fault drop;
      drop.route =
          "games/" + std::to_string(id) + "/" + game["packets"][0]["ID"].get<std::string>();
      drop.action = devserver::Fault::Action::kDropBody;
      server_.AddFault(drop);
    }
    int reports = 0;
    bool complete = false;
    live_->te.bus.Subscribe(hub::m_gameslist::Event_GamesList_DownloadProcess, this,
                            [&](const std::string&, const platform::Payload&) { ++reports; });
    live_->te.bus.Subscribe(hub::m_gameslist::Event_GamesList_DownloadComplete, &complete,
                            [&](const std::string&, const platform::Payload&) { complete = true; });
    ASSERT_TRUE(live_->te.Tap(v_gamedescription::kButtonPlay));
    EXPECT_TRUE(Shown(v_gamedescription::kValue)) << "the installing look with its percent";
    ASSERT_TRUE(live_->RunUntil([&] { return complete; })) << "the download never completed";
    EXPECT_GT(reports, 0);
    EXPECT_TRUE(Shown(v_gamedescription::kPlayPart));
    EXPECT_EQ(Text(v_gamedescription::kPlayText),
              live_->strings.Get("str_gamedescription_play_btn"));

    if (faultPacket0) {
      // The dropped body was fetched again.
      int tries = 0, faulted = 0;
      const std::string packet0 =
          "/games/" + std::to_string(id) + "/" + game["packets"][0]["ID"].get<std::string>();
      for (const devserver::LogEntry& entry : server_.RequestLog()) {
        if (entry.path.size() < packet0.size() ||
            entry.path.compare(entry.path.size() - packet0.size(), packet0.size(), packet0) != 0)
          continue;
        ++tries;
        if (entry.fault) ++faulted;
      }
      EXPECT_EQ(faulted, 1);
      EXPECT_GE(tries, 2);
    }

    // Installed: the store says so and every packet is on disk, verified.
    const Value stored = live_->Games().GetGameData(id);
    EXPECT_EQ(stored["installed"], true);
    for (const Value& packet : stored["packets"]) EXPECT_EQ(packet["installed"], true);
    EXPECT_TRUE(live_->host.AcceptLaunch(id, stored["packets"]));
    for (const Value& packet : stored["packets"]) {
      EXPECT_TRUE(fs::exists(live_->host.PacketPath(id, packet["ID"])));
    }

    // Play: the game level.
    ASSERT_TRUE(live_->te.Tap(v_gamedescription::kButtonPlay));
    EXPECT_EQ(live_->te.engine.CurrentLevel(), platform::Level::kGame);
    EXPECT_EQ(live_->host.Level(), platform::GameLevel::kGame);
    EXPECT_FALSE(live_->te.scene.HubLevel().IsVisible());

    // The host hands the screen back to the hub; the back key leads to the list, whose tiles
    // of the game show it installed.
    live_->te.engine.SwitchLevel(platform::Level::kHub);
    live_->host.SetLevel(platform::GameLevel::kHub);
    live_->te.scene.HubLevel().SetVisible(true);
    live_->te.bus.Send(hub::m_interface::Event_Interface_SystemBack_Pressed);
    EXPECT_EQ(Scene(), "v_gameslist");
    EXPECT_TRUE(Shown("spr_v_gameslist_game_icon_status_ready_" + firstRow + "_1"));
    live_->te.bus.UnsubscribeAll(this);
    live_->te.bus.UnsubscribeAll(&complete);
  }

  std::unique_ptr<catlive::LiveHub> live_;
};

TEST_F(ScreensLiveTest, FromTheListThroughTheGamePageToTheGameAndBack) {
  WalkTheRoad(false);
}

TEST_F(ScreensLiveTest, ADroppedPacketBodyStillEndsInstalled) {
  WalkTheRoad(true);
}

}  // namespace
