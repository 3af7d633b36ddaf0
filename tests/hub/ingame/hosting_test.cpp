// Hosting of the in-game dialogs: registration with the game host, Init once, the layout basis
// and placement per platform, the shared widgets loaded only when missing, and one dialog
// opening another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "hub/ingame/ingame_fixture.h"
#include "hub/scope.h"
#include "hub/views/ingame/ingame_screen.h"
#include "hub/views/ingame/v_ingamesignin.h"
#include "hub/views/ingame/v_ingameterms.h"
#include "hub/views/v_vazevev.h"
#include "hub/views/widgets/v_keyboard.h"

namespace igtest {
namespace {

using Registrations = std::vector<std::pair<std::string, std::string>>;

// Covers how the game host and the hub bring the in-game dialogs up over a game. ShowInGame asks
// the host for a dialog by name: the first show loads and initialises its module, and later shows
// attach the same objects again. Taps on links make one dialog request another, which the tests
// read from p.host.Shows(). BasisTest then checks how a dialog's root makes up for the scale and
// shift that the host left on the interface layer.
class HostingTest : public InGameTest {};

TEST_F(HostingTest, TheFourAreRegisteredInOrderWithTheirModulePaths) {
  const std::string prefix = "assets/vazevev/scripts/views/mod_";
  // Compared as a vector, so the order of registration counts as well as the pairs.
  EXPECT_EQ(hub::v_vazevev::InGameDialogs(),
            (Registrations{{"v_ingamesignin", prefix + "v_ingamesignin"},
                           {"v_ingamesignup", prefix + "v_ingamesignup"},
                           {"v_ingameterms", prefix + "v_ingameterms"},
                           {"v_ingamedialog", prefix + "v_ingamedialog"}}));
  // The hub loads none of them itself.
  for (const auto& [name, path] : hub::v_vazevev::InGameDialogs()) {
    EXPECT_EQ(p.registry.Global(name), nullptr) << name;
  }
}

TEST_F(HostingTest, InitRunsOnceBeforeTheFirstShowAndEveryShowAttachesAgain) {
  ShowInGame("v_ingameterms", "terms");
  ShowInGame("v_ingameterms", "policy");
  EXPECT_EQ(trace.CountContaining("[ingameterms] Loaded"), 1u);
  // The parameter of the second show still arrives, although Init did not run again.
  EXPECT_EQ(Global<hub::v_ingameterms>("v_ingameterms")->CurrentPage(), "policy");
  EXPECT_TRUE(Attached("obj_v_ingameterms"));
  Global<hub::v_ingameterms>("v_ingameterms")->Close();
  EXPECT_FALSE(Attached("obj_v_ingameterms"));
  // Close detaches and hides the root but leaves it in the scene, ready for the next show.
  EXPECT_FALSE(p.te.scene.Find("obj_v_ingameterms")->IsVisible());
  ShowInGame("v_ingamesignin");
  ShowInGame("v_ingamesignup");
  ShowInGame("v_ingamedialog", "sixteen_confirm");
  for (const char* tag :
       {"[ingamesignin] Loaded", "[ingamesignup] Loaded", "[ingamedialog] Loaded"}) {
    EXPECT_EQ(trace.CountContaining(tag), 1u) << tag;
  }
}

TEST_F(HostingTest, OnlyAMissingWidgetIsLoadedAgain) {
  // Held for the whole test, so the pointer comparison below cannot be met by a new keyboard that
  // happens to get the old address.
  auto keyboard = Global<hub::v_keyboard>("v_keyboard");
  ASSERT_TRUE(p.te.scene.Delete("v_waiting"));
  ShowInGame("v_ingamesignin");
  EXPECT_EQ(Global<hub::v_keyboard>("v_keyboard"), keyboard) << "present: used as it is";
  platform::Object* waiting = p.te.scene.Find("v_waiting");
  ASSERT_NE(waiting, nullptr) << "missing: loaded and initialised";
  EXPECT_TRUE(waiting->IsOnStage());
  Interface().ShowWaiting();
  EXPECT_TRUE(Waiting().IsWaitingShowed()) << "the new indicator answers the messages";
}

TEST_F(HostingTest, TheSignUpLinkAsksForTheOtherFormBeforeThisOneCloses) {
  ShowInGame("v_ingamesignin");
  ASSERT_TRUE(p.te.Tap("obj_v_ingamesignin_tosignup"));
  EXPECT_EQ(p.host.Shows().back().name, "v_ingamesignup");
  // The sign-up form is asked for without a parameter, unlike the terms reader, which needs to
  // know its page.
  EXPECT_TRUE(p.host.Shows().back().param.is_null());
  EXPECT_TRUE(Attached("obj_v_ingamesignup"));
  EXPECT_FALSE(Attached("obj_v_ingamesignin"));
  ASSERT_TRUE(p.te.Tap("obj_v_ingamesignup_tosignin"));
  EXPECT_EQ(p.host.Shows().back().name, "v_ingamesignin");
  EXPECT_TRUE(Attached("obj_v_ingamesignin"));
  EXPECT_FALSE(Attached("obj_v_ingamesignup"));
}

TEST_F(HostingTest, TheTermsLinksLeaveTheFormBeneathTheReader) {
  ShowInGame("v_ingamesignup");
  for (const char* link : {"terms", "policy"}) {
    SCOPED_TRACE(link);
    ASSERT_TRUE(p.te.Tap(std::string("obj_v_ingamesignup_") + link));
    EXPECT_EQ(p.host.Shows().back().name, "v_ingameterms");
    // The link's name is also the page: a tap on "obj_v_ingamesignup_policy" asks the reader for
    // "policy".
    EXPECT_EQ(p.host.Shows().back().param, link);
    EXPECT_TRUE(Attached("obj_v_ingameterms"));
    EXPECT_TRUE(Attached("obj_v_ingamesignup"));
    // Closed in every round, so the next link is pressed with the form uncovered.
    ASSERT_TRUE(p.te.Tap("obj_v_ingameterms_close"));
    EXPECT_FALSE(Attached("obj_v_ingameterms"));
    EXPECT_TRUE(Attached("obj_v_ingamesignup")) << "as it was";
  }
}

TEST_F(HostingTest, APressHandlerThatFailsIsTracedAndTheGameGoesOn) {
  ShowInGame("v_ingameterms", "terms");
  platform::Object* close = p.te.scene.Find("obj_v_ingameterms_close");
  ASSERT_NE(close, nullptr);
  hub::Scope scope(p.te.bus);
  // Puts an action that throws on the reader's close object.
  hub::ingame::SetPressAction(Toolkit().Env(), scope, "obj_v_ingameterms_close", "[test]",
                              [] { throw std::runtime_error("broken"); });
  // The tap still counts as handled: the exception stops at the press handler's wrapper, and its
  // text is added to the trace line.
  EXPECT_TRUE(p.te.Tap("obj_v_ingameterms_close"));
  EXPECT_TRUE(trace.Contains("a press handler failed: broken"));
}

// ---- Layout basis and placement per platform --------------------------------------------------

struct PlatformCase {
  const char* platform;
  const char* deviceModel;
  double layerScale, layerX;  // what the host set on the interface layer
  double scaleX, scaleY, x;   // the root placed over the game
};

class BasisTest : public InGameTest, public ::testing::WithParamInterface<PlatformCase> {
 protected:
  // The platform is built from the facts in the base constructor, so they must be complete here.
  // GetParam() can already be used, because gtest sets the parameter before it constructs the
  // fixture.
  BasisTest() : InGameTest(FactsOf(GetParam())) {}
  // Static because it runs before the base class exists.
  static platform::PlatformFacts FactsOf(const PlatformCase& c) {
    platform::PlatformFacts facts = itest::Facts(c.platform);
    facts.deviceModel = c.deviceModel;
    return facts;
  }
};

TEST_P(BasisTest, TheRootUndoesTheLayerAndTheLayoutUsesTheLandscapeBasis) {
  const PlatformCase& c = GetParam();
  // Set before the show, as the host does, since the root's placement is worked out from the
  // layer.
  p.te.scene.InterfaceLayer().SetScale(c.layerScale);
  p.te.scene.InterfaceLayer().SetX(c.layerX);
  ShowInGame("v_ingameterms", "terms");
  platform::Object* root = p.te.scene.Find("obj_v_ingameterms");
  ASSERT_NE(root, nullptr);
  EXPECT_NEAR(root->ScaleX(), c.scaleX, 1e-9);
  EXPECT_NEAR(root->ScaleY(), c.scaleY, 1e-9);
  EXPECT_NEAR(root->X(), c.x, 1e-9);
  // s = min(960 / 2732, 540 / 1536): the panel is scaled by it and the screen covered.
  const double s = std::min(960.0 / 2732, 540.0 / 1536);
  // 960 / 2732 = 0.35139 is slightly below 540 / 1536 = 0.35156, so the width decides the scale.
  EXPECT_NEAR(p.te.scene.Find("grd_v_ingameterms_bg")->ScaleX(), s, 1e-9);
  // The layout measures 960 x 540 on each platform; the root's scale does the rest.
  EXPECT_NEAR(p.te.scene.Find("layout_v_ingameterms")->W(), 960, 1e-9);
  EXPECT_NEAR(p.te.scene.Find("layout_v_ingameterms")->H(), 540, 1e-9);
}

// On Android root and layer cancel out: 0.5625 * (1 / 0.5625) = 1 and 328 + 0.5625 * (-328 /
// 0.5625) = 0. On iOS the scales are 1024 / 960 = 1.0667 and 768 / 540 = 1.4222, which gives x =
// -10.67 for the "iPad" and -61.87 for the "iPhone X".
INSTANTIATE_TEST_SUITE_P(
    Platforms, BasisTest,
    ::testing::Values(
        // The layer as the host scaled it, its shift undone in its own units.
        PlatformCase{"android", "Android phone", 0.5625, 328, 1 / 0.5625, 1 / 0.5625,
                     -328 / 0.5625},
        // iOS: the scales of the basis 1024 x 768 whatever the layer says (its own shift
        // stays); on the "iPhone X" the shift is 58 pixels.
        PlatformCase{"ios", "iPad", 0.5, 10, 1024.0 / 960, 768.0 / 540, -10 * 1024.0 / 960},
        PlatformCase{"ios", "iPhone X", 0.5, 10, 1024.0 / 960, 768.0 / 540, -58 * 1024.0 / 960}),
    [](const auto& info) {
      // The device model is needed in the name: two cases are "ios", and gtest requires the names
      // in a suite to differ.
      std::string name = std::string(info.param.platform) + "_" + info.param.deviceModel;
      for (char& ch : name) {
        // gtest accepts only letters, digits and underscores, so "ios_iPhone X" becomes
        // "ios_iPhone_X". The cast is needed because std::isalnum is undefined for negative char
        // values.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace igtest
