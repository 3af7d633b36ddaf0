// The scene stack of the model root and the view root's attach, detach and the screens'
// PreOpen, Open and Close on every switch; the view root's answer to offline messages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/views/screens/v_gamedescription.h"
#include "hub/views/screens/v_gameslist.h"
#include "hub/views/screens/v_settings.h"
#include "hub/views/v_vazevev.h"
#include "hub/views/widgets/v_header.h"
#include "hub_fixture.h"

namespace {

using platform::Value;
using ::testing::ElementsAre;

// One call a screen received: which, with what, and whether its root object was on the
// scene container at that moment.
struct ScreenCall {
  std::string screen;
  std::string call;
  Value parameters;
  bool attached;
};
// Null except between SetUp and TearDown of a test, and Record then stores nothing. It is a global
// because a probe's constructor takes only the env and has no way to be handed the test's vector.
std::vector<ScreenCall>* gCalls = nullptr;
// Runs after each recorded call: lets a test make a screen switch from inside one.
std::function<void(const ScreenCall&)> gAfterCall;

// Stands in for a real screen: each override records the call first and then forwards it to Base,
// so the recorded state is the one the caller set up, before the screen's own code could change
// it. Base has to offer kName, a constructor from HubEnv and the three virtual calls.
template <class Base>
class ProbeScreen : public Base {
 public:
  explicit ProbeScreen(hub::HubEnv& env) : Base(env), env_(env) {}
  void PreOpen(const Value& parameters) override {
    Record("PreOpen", parameters);
    Base::PreOpen(parameters);
  }
  void Open(const Value& parameters) override {
    Record("Open", parameters);
    Base::Open(parameters);
  }
  void Close(const Value& parameters) override {
    Record("Close", parameters);
    Base::Close(parameters);
  }

 private:
  void Record(const char* call, const Value& parameters) {
    // Looked up afresh on each call, because the root moves between storage and the scene
    // container during a switch. A root that is missing, has no parent or hangs under another
    // object counts as not attached.
    platform::Object* root = env_.platform.scene.Find(Base::kName);
    const bool attached =
        root && root->Parent() && root->Parent()->Name() == hub::v_vazevev::kSceneContainer;
    // The call is stored before the hook runs, so whatever a switch made inside the hook records
    // lands after it and the list keeps the true order.
    if (gCalls) gCalls->push_back({Base::kName, call, parameters, attached});
    if (gAfterCall) gAfterCall({Base::kName, call, parameters, attached});
  }
  hub::HubEnv& env_;
};

class ScenesTest : public hubtest::HubTest {
 protected:
  // The probes replace the real screens before StartAndLoad, since loading is what creates the
  // screens. The bus is emptied afterwards so that tests count only their own messages; calls is
  // not, so a test that reads it clears it first.
  void SetUp() override {
    gCalls = &calls;
    Replace<ProbeScreen<hub::v_gameslist>>(hub::ViewPath("v_gameslist"));
    Replace<ProbeScreen<hub::v_settings>>(hub::ViewPath("v_settings"));
    Replace<ProbeScreen<hub::v_gamedescription>>(hub::ViewPath("v_gamedescription"));
    StartAndLoad();
    bus.Clear();
  }
  // Both globals can refer to things that end with the test: gCalls to a member of this fixture,
  // gAfterCall to locals its lambda captured by reference. A test that stops early on an ASSERT
  // may leave the hook set, so it is dropped here too.
  void TearDown() override {
    gCalls = nullptr;
    gAfterCall = nullptr;
  }

  // The result of Find is used without a null check, so this works only once the hub has started
  // and the container exists.
  std::vector<std::string> ContainerChildren() {
    std::vector<std::string> names;
    for (const platform::Object* child :
         p.te.scene.Find(hub::v_vazevev::kSceneContainer)->Children()) {
      names.push_back(child->Name());
    }
    return names;
  }
  std::vector<std::string> CallNames() {
    std::vector<std::string> names;
    for (const auto& c : calls) names.push_back(c.screen + "." + c.call);
    return names;
  }

  std::vector<ScreenCall> calls;
};

TEST_F(ScenesTest, TabsThenGamePageThenBack) {
  Root().SceneSwitch("v_gameslist");
  Root().SceneSwitch("v_settings");
  Root().SceneSwitch("v_gameslist");
  Root().SceneSwitch("v_gamedescription", false, Value{{"game", {{"id", 7}}}});
  // The stack is a history, not a set: the second visit to v_gameslist adds a second entry instead
  // of returning to the first.
  EXPECT_THAT(Root().SceneQueue(), ElementsAre("v_loader", "v_gameslist", "v_settings",
                                               "v_gameslist", "v_gamedescription"));
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gamedescription");
  EXPECT_EQ(Root().SceneGetPrevious(), "v_gameslist");
  EXPECT_THAT(ContainerChildren(), ElementsAre("v_gamedescription"));

  bus.Clear();
  calls.clear();
  // The true asks for a step back. SceneGetPrevious is evaluated first and gives v_gameslist, the
  // entry just below the top.
  Root().SceneSwitch(Root().SceneGetPrevious(), true);
  auto updates = bus.Payloads(hub::m_vazevev::Event_Scene_Updated);
  ASSERT_EQ(updates.size(), 1u);
  // Here prev is the scene that was left, not the new second entry of the stack, which is
  // v_settings. The comparison is exact, so a switch without parameters must not add a parameters
  // key.
  EXPECT_EQ(updates[0], (Value{{"scene", "v_gameslist"}, {"prev", "v_gamedescription"}}));
  // Five entries become four: the top is removed and the target is not pushed, which would have
  // kept the stack growing with each step back.
  EXPECT_EQ(Root().SceneQueue().size(), 4u);
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gameslist");
  EXPECT_THAT(ContainerChildren(), ElementsAre("v_gameslist"));
  EXPECT_THAT(CallNames(),
              ElementsAre("v_gamedescription.Close", "v_gameslist.PreOpen", "v_gameslist.Open"));
  // The header is told the scene of every switch.
  EXPECT_EQ(Global<hub::v_header>("v_header")->Status(), "v_gameslist");
}

TEST_F(ScenesTest, OldScreenLeavesBeforeTheNewOnePreparesAndOpensWhenInPlace) {
  const Value params = {{"category", "new"}};
  Root().SceneSwitch("v_gameslist");
  calls.clear();
  Root().SceneSwitch("v_settings", false, params);
  ASSERT_EQ(calls.size(), 3u);
  // Close gets the parameters meant for the next screen.
  EXPECT_EQ(calls[0].screen, "v_gameslist");
  EXPECT_EQ(calls[0].call, "Close");
  // The flag is taken on entry to Close, before the screen's own Close runs, so it is the switch
  // that has already detached the root and not the screen.
  EXPECT_FALSE(calls[0].attached);
  EXPECT_EQ(calls[0].parameters, params);
  EXPECT_EQ(calls[1].call, "PreOpen");
  EXPECT_FALSE(calls[1].attached) << "prepares before it is visible";
  EXPECT_EQ(calls[1].parameters, params);
  EXPECT_EQ(calls[2].call, "Open");
  // Only Open may count on the root being on the container; Close and PreOpen both run while their
  // screen is off it.
  EXPECT_TRUE(calls[2].attached);
  EXPECT_EQ(calls[2].parameters, params);
  // The old screen keeps its state in storage.
  EXPECT_TRUE(p.te.scene.Find("v_gameslist")->IsInStorage());
}

TEST_F(ScenesTest, ASwitchMadeWhileOpeningAScreenRunsAfterItAndWinsEverywhere) {
  // A screen that, as it opens, sends the player on (the games list to the sign-in screen
  // after an expired login).
  for (const char* during : {"PreOpen", "Open"}) {
    SCOPED_TRACE(during);
    Root().SceneSwitch("v_gameslist");
    calls.clear();
    bus.Clear();
    bool redirected = false;
    // Fires once per pass, at the chosen call of v_settings. The redirected flag keeps the hook
    // from asking for a further switch when later calls come through it.
    gAfterCall = [&](const ScreenCall& c) {
      if (redirected || c.screen != "v_settings" || c.call != during) return;
      redirected = true;
      Root().SceneSwitch("v_gamedescription", false, Value{{"game", {{"id", 3}}}});
    };
    Root().SceneSwitch("v_settings");
    // The lambda refers to redirected and during, which end with this pass of the loop, so it must
    // not outlive them.
    gAfterCall = nullptr;

    // The order is the same for both values of during. Even when asked for in PreOpen, the second
    // switch waits until v_settings has had its Open; run on the spot, it would put
    // v_settings.Close before v_settings.Open.
    EXPECT_THAT(CallNames(), ElementsAre("v_gameslist.Close", "v_settings.PreOpen",
                                         "v_settings.Open", "v_settings.Close",
                                         "v_gamedescription.PreOpen", "v_gamedescription.Open"));
    EXPECT_EQ(Root().SceneGetCurrent(), "v_gamedescription");
    EXPECT_EQ(Root().SceneGetPrevious(), "v_settings");
    EXPECT_THAT(ContainerChildren(), ElementsAre("v_gamedescription"));
    EXPECT_EQ(Global<hub::v_header>("v_header")->Status(), "v_gamedescription");
    auto updates = bus.Payloads(hub::m_vazevev::Event_Scene_Updated);
    // The overtaken switch still sends its record, and sends it first, so a listener that keeps
    // the last one ends on v_gamedescription.
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0]["scene"], "v_settings");
    EXPECT_EQ(updates[1]["scene"], "v_gamedescription");
    EXPECT_EQ(updates[1]["prev"], "v_settings");
    EXPECT_EQ(bus.Payloads(hub::m_interface::Event_Interface_Scene_Updated), updates);
  }
}

TEST_F(ScenesTest, SwitchToTheCurrentSceneClosesAndReopensIt) {
  Root().SceneSwitch("v_settings");
  calls.clear();
  bus.Clear();
  const Value params = {{"again", true}};
  Root().SceneSwitch("v_settings", false, params);
  EXPECT_THAT(Root().SceneQueue(), ElementsAre("v_loader", "v_settings", "v_settings"));
  auto updates = bus.Payloads(hub::m_vazevev::Event_Scene_Updated);
  ASSERT_EQ(updates.size(), 1u);
  // A listener cannot take a difference between scene and prev as the sign of a switch: a reopened
  // scene reports the same name in both.
  EXPECT_EQ(updates[0]["scene"], updates[0]["prev"]);
  EXPECT_THAT(CallNames(),
              ElementsAre("v_settings.Close", "v_settings.PreOpen", "v_settings.Open"));
  for (const auto& c : calls) EXPECT_EQ(c.parameters, params) << c.call;
  EXPECT_TRUE(calls.back().attached);
  EXPECT_THAT(ContainerChildren(), ElementsAre("v_settings"));
}

TEST_F(ScenesTest, BackStepsOnShortStacks) {
  // One entry: the stack empties, the screen closes and none opens.
  ASSERT_THAT(Root().SceneQueue(), ElementsAre("v_loader"));
  Root().SceneSwitch(Root().SceneGetPrevious(), true);
  EXPECT_TRUE(Root().SceneQueue().empty());
  // The scene key is left out when the stack has become empty; it is not present with a null
  // value.
  EXPECT_EQ(bus.Payloads(hub::m_vazevev::Event_Scene_Updated).back(),
            (Value{{"prev", "v_loader"}}));
  EXPECT_TRUE(ContainerChildren().empty());
  EXPECT_EQ(Root().SceneGetCurrent(), std::nullopt);
  EXPECT_EQ(Root().SceneGetPrevious(), std::nullopt);

  // Empty: nothing changes, and the record names neither scene nor prev.
  bus.Clear();
  Root().SceneSwitch(std::nullopt, true);
  EXPECT_TRUE(Root().SceneQueue().empty());
  ASSERT_EQ(bus.Count(hub::m_vazevev::Event_Scene_Updated), 1u);
  // The message is still sent, with an empty object as its payload. That differs from a message
  // without a payload, which the interface model does not forward.
  EXPECT_EQ(bus.Payloads(hub::m_vazevev::Event_Scene_Updated)[0], Value::object());
}

TEST_F(ScenesTest, SwitchToAScreenThatWasNeverLoadedChangesNothing) {
  Root().SceneSwitch("v_gameslist");
  bus.Clear();
  calls.clear();
  // All three names are refused before anything moves: the current screen gets no Close and stays
  // on the container, and the stack keeps its two entries.
  for (const char* name : {"v_nowhere", "v_interface", ""}) {
    SCOPED_TRACE(name);
    // Emptied for each name, so an error line left by the previous name cannot satisfy the check.
    trace.Clear();
    Root().SceneSwitch(name);
    EXPECT_TRUE(trace.Contains("[ERROR]"));
    EXPECT_THAT(Root().SceneQueue(), ElementsAre("v_loader", "v_gameslist"));
    EXPECT_FALSE(bus.Sent(hub::m_vazevev::Event_Scene_Updated));
    EXPECT_TRUE(calls.empty());
    EXPECT_THAT(ContainerChildren(), ElementsAre("v_gameslist"));
  }
  EXPECT_EQ(Global<hub::v_header>("v_header")->Status(), "v_gameslist");
}

TEST_F(ScenesTest, InterfaceModelPassesSwitchesThroughAndForwardsTheRecord) {
  hub::m_interface& ui = *Root().Interface();
  ui.SceneSwitch("v_settings", false, Value{{"from", "footer"}});
  EXPECT_EQ(ui.SceneGetCurrent(), "v_settings");
  EXPECT_EQ(ui.SceneGetPrevious(), "v_loader");
  auto sent = bus.Payloads(hub::m_vazevev::Event_Scene_Updated);
  auto forwarded = bus.Payloads(hub::m_interface::Event_Interface_Scene_Updated);
  ASSERT_EQ(forwarded.size(), 1u);
  EXPECT_EQ(forwarded[0], sent[0]);
  // Parameters given to the switch travel in the record under a key of their own, next to scene
  // and prev.
  EXPECT_EQ(forwarded[0]["parameters"], (Value{{"from", "footer"}}));

  // A message without a payload is not passed on.
  bus.Clear();
  p.te.bus.Send(hub::m_vazevev::Event_Scene_Updated);
  EXPECT_FALSE(bus.Sent(hub::m_interface::Event_Interface_Scene_Updated));
}

TEST_F(ScenesTest, OfflineMessagesAskForTheReconnectDialogEveryTime) {
  // Counts only dialogs of type connection, over everything since SetUp cleared the bus, so the
  // expected totals add up: 0, then 2, then 4.
  auto reconnects = [&] {
    size_t n = 0;
    for (const auto& payload : bus.Payloads(hub::m_interface::Event_Interface_Dialog_Show)) {
      if (payload["dialogType"] == "connection") ++n;
    }
    return n;
  };
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
  EXPECT_EQ(reconnects(), 0u);
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", false}, {"lost_count", 1}});
  // A second offline message in a row asks again; the first request does not suppress it.
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", false}, {"lost_count", 2}});
  EXPECT_EQ(reconnects(), 2u);
  // Anything but a true online counts as offline.
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", "yes"}});
  p.te.bus.Send(hub::m_net::Event_Net_Online);
  EXPECT_EQ(reconnects(), 4u);
}

// Before the widgets exist an offline message still asks for the dialog; nothing breaks.
using ScenesEarlyTest = hubtest::HubTest;

TEST_F(ScenesEarlyTest, OfflineBeforeTheWidgetsExist) {
  // Start alone does not pass the loading delay, so v_dialog is not there yet when the message
  // arrives.
  Start();
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", false}, {"lost_count", 1}});
  EXPECT_EQ(bus.Count(hub::m_interface::Event_Interface_Dialog_Show), 1u);
  EXPECT_EQ(p.registry.Global("v_dialog"), nullptr);
  // Enough to reach the delayed load, which is when the widgets are created.
  p.te.Advance(0.2);
  EXPECT_NE(p.registry.Global("v_dialog"), nullptr);
}

}  // namespace
