// The offline road over real HTTP against the development servers: the servers stop, the hub's
// next request finds no connection and the reconnect dialog shows; the servers answer again and
// its refresh brings the hub back online with the dialog and the waiting indicator gone.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "devserver/devserver.h"
#include "headless/scripted_host.h"
#include "hub/hub.h"
#include "hub/live_platform.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/views/widgets/v_dialog.h"
#include "hub/views/widgets/v_waiting.h"
#include "platform/http.h"
#include "platform/phone_bridge.h"
#include "platform/scene.h"

namespace {

struct LivePlatform : hubtest::PlatformOf<platform::CurlHttpClient, headless::ScriptedHost> {
  LivePlatform()
      : PlatformOf(hubtest::PlatformOptions{.deviceId = "0c5e2d7a9b4f4c1e8d3a6b2f1e0d9c8b"}) {}
};

class ReconnectLiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.passwordIterations = 1000;
    ASSERT_TRUE(server_.Start(options_));
    options_.port = server_.Port();
    hubtest::PointAtServers(p_.config, server_.Config());
  }
  void TearDown() override {
    hub_.reset();
    server_.Stop();
  }
  template <class F>
  bool RunUntil(F done) {
    return hubtest::RunUntil(p_.te, done, std::chrono::seconds(20));
  }
  hub::m_net& Net() { return *hub_->Toolkit().GetModelRoot()->Net(); }
  hub::v_dialog& Dialog() { return *p_.registry.GlobalAs<hub::v_dialog>("v_dialog"); }
  hub::v_waiting& Waiting() { return *p_.registry.GlobalAs<hub::v_waiting>("v_waiting"); }

  devserver::Options options_;
  devserver::DevServer server_;
  LivePlatform p_;
  std::unique_ptr<hub::Hub> hub_;
};

TEST_F(ReconnectLiveTest, StoppedServersShowTheDialogAndRefreshBringsTheHubBack) {
  hub_ = hubtest::NewHub(p_);
  hub_->Toolkit().Start();
  ASSERT_TRUE(RunUntil([this] { return Net().OnlineState() == true; }));
  ASSERT_TRUE(
      RunUntil([this] { return p_.registry.GlobalAs<hub::v_dialog>("v_dialog") != nullptr; }));
  ASSERT_TRUE(RunUntil([this] { return Net().GetSheduledRequestsCount() == 0; }));
  p_.te.Advance(1);
  ASSERT_TRUE(RunUntil([this] { return Net().GetSheduledRequestsCount() == 0; }));
  p_.te.scene.InterfaceLayer().SetVisible(true);
  p_.te.scene.InterfaceLayer().SetInput(true);
  EXPECT_FALSE(Dialog().IsDialogShowed());

  server_.Stop();
  // The hub comes back from the background and asks for the server time.
  p_.te.bus.Send(platform::kEventApplicationResumed);
  ASSERT_TRUE(RunUntil([this] { return Dialog().IsDialogShowed(); }));
  EXPECT_EQ(Dialog().GetDialogStack(), std::vector<std::string>{"connection"});
  EXPECT_EQ(Net().OnlineState(), false);

  // Refresh while the servers are still gone: the dialog comes back over the indicator.
  ASSERT_TRUE(p_.te.Tap("obj_v_dialog_connection_button_refresh_1"));
  EXPECT_TRUE(Waiting().IsWaitingShowed());
  ASSERT_TRUE(RunUntil([this] { return Dialog().IsDialogShowed(); }));

  ASSERT_TRUE(server_.Start(options_));
  ASSERT_TRUE(p_.te.Tap("obj_v_dialog_connection_button_refresh_1"));
  EXPECT_FALSE(Dialog().IsDialogShowed());
  ASSERT_TRUE(RunUntil([this] { return Net().OnlineState() == true; }));
  EXPECT_FALSE(Dialog().IsDialogShowed());
  EXPECT_FALSE(Waiting().IsWaitingShowed());
}

}  // namespace
