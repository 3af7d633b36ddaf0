// Start-up: the order in which Start builds the hub, the model root's load order, and the
// sizes and facts fixed at start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hub/models/m_account.h"
#include "hub/models/m_club.h"
#include "hub/models/m_gamedescription.h"
#include "hub/models/m_gameseries.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/models/m_loader.h"
#include "hub/models/m_net.h"
#include "hub/models/m_notifications.h"
#include "hub/models/m_offerdescription.h"
#include "hub/models/m_offers.h"
#include "hub/models/m_settings.h"
#include "hub/models/m_vazevev.h"
#include "hub/views/ingame/v_ingameterms.h"
#include "hub/views/v_vazevev.h"
#include "hub/views/widgets/v_header.h"
#include "hub_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// What every model saw of the root while its Initialize ran.
struct InitRecord {
  // The name given to the probe at registration, not one the model reports.
  std::string model;
  bool modelRootAnswered = false;    // GetModelRoot of vazevev
  std::vector<std::string> visible;  // the accessors that answered a model
};
// Set only by the test that wants the records; while it is null the probes behave just like the
// real models.
std::vector<InitRecord>* gInits = nullptr;

// The names are added in load order, because the order test compares the list as a sequence. The
// notifications model has no entry here, so a full hub gives eleven names for twelve models.
std::vector<std::string> VisibleModels(hub::m_vazevev& root) {
  std::vector<std::string> names;
  if (root.Loader()) names.push_back("loader");
  if (root.Net()) names.push_back("net");
  if (root.Interface()) names.push_back("interface");
  if (root.GamesList()) names.push_back("gameslist");
  if (root.GameSeries()) names.push_back("gameseries");
  if (root.Offers()) names.push_back("offers");
  if (root.Settings()) names.push_back("settings");
  if (root.GameDescription()) names.push_back("gamedescription");
  if (root.OfferDescription()) names.push_back("offerdescription");
  if (root.Club()) names.push_back("club");
  if (root.Account()) names.push_back("account");
  return names;
}

// A model that records what it sees, then does what the real one does.
template <class Base>
class Probe : public Base {
 public:
  Probe(hub::HubEnv& env, const char* name) : Base(env), env_(env), name_(name) {}
  void Initialize(hub::m_vazevev& root) override {
    // Recorded before Base::Initialize, so the list shows what the root already offers when a
    // model begins. The model's own slot is filled by then.
    if (gInits) {
      gInits->push_back({name_, env_.toolkit.GetModelRoot() != nullptr, VisibleModels(root)});
    }
    Base::Initialize(root);
  }

 private:
  hub::HubEnv& env_;
  std::string name_;
};

class StartupTest : public hubtest::HubTest {
 protected:
  template <class Base>
  void ProbeModel(const char* name) {
    // The hub has to exist first, since the probe is built from its env. The factory keeps a
    // reference to that env, so the hub must outlive any model made through it, and name must be a
    // string that stays valid, such as a literal.
    CreateHub();
    hub::HubEnv& env = hub->Env();
    // Registered under the real model's path, so that Start loads the probe in its place.
    p.registry.Register(hub::ModelPath(name),
                        [&env, name] { return std::make_shared<Probe<Base>>(env, name); });
  }
  void ProbeEveryModel() {
    ProbeModel<hub::m_loader>("loader");
    ProbeModel<hub::m_net>("net");
    ProbeModel<hub::m_notifications>("notifications");
    ProbeModel<hub::m_interface>("interface");
    ProbeModel<hub::m_gameslist>("gameslist");
    ProbeModel<hub::m_gameseries>("gameseries");
    ProbeModel<hub::m_offers>("offers");
    ProbeModel<hub::m_settings>("settings");
    ProbeModel<hub::m_gamedescription>("gamedescription");
    ProbeModel<hub::m_offerdescription>("offerdescription");
    ProbeModel<hub::m_club>("club");
    ProbeModel<hub::m_account>("account");
  }
  // The vector is a local of the test and is already gone at this point, so the pointer must not
  // survive into the next test.
  void TearDown() override { gInits = nullptr; }

  bool OnInterfaceLayer(const std::string& name) {
    platform::Object* object = p.te.scene.Find(name);
    return object && object->Parent() == &p.te.scene.InterfaceLayer();
  }
};

TEST_F(StartupTest, FirstSceneIsTheLoaderAndEverythingElseComesAfterTheDelay) {
  Start();
  EXPECT_THAT(Root().SceneQueue(), ElementsAre("v_loader"));
  platform::Object* loader = p.te.scene.Find("v_loader");
  ASSERT_NE(loader, nullptr);
  ASSERT_NE(loader->Parent(), nullptr);
  EXPECT_EQ(loader->Parent()->Name(), hub::v_vazevev::kSceneContainer);
  EXPECT_EQ(loader->Parent()->Parent(), &p.te.scene.HubLevel());

  // Run twice, right after Start and just short of the delay. Screens() does not include v_loader,
  // whose root is already in the scene by then.
  auto nothingElseYet = [&] {
    for (const auto& name : hub::v_vazevev::Screens()) {
      EXPECT_EQ(p.registry.Global(name), nullptr) << name;
      EXPECT_EQ(p.te.scene.Find(name), nullptr) << name;
    }
    for (const auto& name : hub::v_vazevev::Widgets()) {
      EXPECT_EQ(p.registry.Global(name), nullptr) << name;
    }
    EXPECT_TRUE(p.host.Registrations().empty());
    EXPECT_FALSE(bus.Sent(hub::m_vazevev::Event_View_Initialized));
  };
  nothingElseYet();
  // The two steps, 0.19 and then 0.02, put the clock at 0.21 and so bracket the 0.2 delay without
  // depending on what happens exactly at the limit.
  p.te.Advance(0.19);
  nothingElseYet();

  p.te.Advance(0.02);
  for (const auto& name : hub::v_vazevev::Screens()) {
    EXPECT_NE(p.registry.Global(name), nullptr) << name;
    // Find also reaches objects in storage, so a root that is found says nothing about being
    // visible; IsInStorage has to be asked.
    platform::Object* root = p.te.scene.Find(name);
    ASSERT_NE(root, nullptr) << name;
    EXPECT_TRUE(root->IsInStorage()) << name << " is not current and waits in storage";
  }
  std::vector<std::string> widgetsOnLayer;
  for (const platform::Object* child : p.te.scene.InterfaceLayer().Children()) {
    widgetsOnLayer.push_back(child->Name());
  }
  // The widgets in their load order, above whatever the layer held before.
  std::vector<std::string> tail(widgetsOnLayer.end() - 6, widgetsOnLayer.end());
  // The 6 used to cut the tail must equal the number of Widgets(), so a widget added there needs
  // the number changed as well. Earlier children of the layer are ignored.
  EXPECT_THAT(tail, ElementsAreArray(hub::v_vazevev::Widgets()));
  EXPECT_EQ(bus.Count(hub::m_vazevev::Event_View_Initialized), 1u);

  std::vector<std::pair<std::string, std::string>> registrations(p.host.Registrations().begin(),
                                                                 p.host.Registrations().end());
  // Compared as a whole sequence of pairs, so a missing, extra, changed or reordered dialog fails.
  EXPECT_EQ(registrations, hub::v_vazevev::InGameDialogs());
  EXPECT_THAT(Root().SceneQueue(), ElementsAre("v_loader"));

  p.te.Advance(1.0);
  EXPECT_EQ(bus.Count(hub::m_vazevev::Event_View_Initialized), 1u) << "loaded once only";
}

TEST_F(StartupTest, TheFirstSwitchHasNoPrevAndReachesNoHeader) {
  Start();
  auto updates = bus.Payloads(hub::m_vazevev::Event_Scene_Updated);
  ASSERT_EQ(updates.size(), 1u);
  // An exact match: with no scene before it, the record has no prev key at all.
  EXPECT_EQ(updates[0], (platform::Value{{"scene", "v_loader"}}));
  // The interface model passes the very record on.
  auto forwarded = bus.Payloads(hub::m_interface::Event_Interface_Scene_Updated);
  ASSERT_EQ(forwarded.size(), 1u);
  EXPECT_EQ(forwarded[0], updates[0]);

  p.te.Advance(0.2);
  auto header = Global<hub::v_header>("v_header");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->Status(), std::nullopt) << "the header did not exist at the first switch";
}

TEST_F(StartupTest, ModelsLoadInOrderSeeOnlyEarlierModelsAndNoModelRootYet) {
  std::vector<InitRecord> inits;
  gInits = &inits;
  ProbeEveryModel();
  // Toolkit() can be used this early because registering the probes has already created the hub.
  EXPECT_EQ(Toolkit().GetModelRoot(), nullptr) << "before Start";
  Start();

  const std::vector<std::string> order = {
      "loader", "net",      "notifications",   "interface",        "gameslist", "gameseries",
      "offers", "settings", "gamedescription", "offerdescription", "club",      "account"};
  // An ASSERT, because the loop below indexes inits by the positions in order.
  ASSERT_EQ(inits.size(), order.size());
  std::vector<std::string> seenSoFar;
  for (size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]);
    EXPECT_EQ(inits[i].model, order[i]);
    // GetModelRoot answers null until the models are through, so a model that needs another one
    // during Initialize has to use the root it is handed, and can reach only models loaded before
    // it.
    EXPECT_FALSE(inits[i].modelRootAnswered);
    // The model's own slot and every earlier one are filled, no later one.
    if (order[i] != "notifications") seenSoFar.push_back(order[i]);
    // For notifications, third in the order, the list is still loader and net; for interface after
    // it, it is loader, net and interface.
    EXPECT_EQ(inits[i].visible, seenSoFar);
  }

  hub::m_vazevev* root = Toolkit().GetModelRoot();
  ASSERT_NE(root, nullptr);
  p.te.Advance(0.5);
  EXPECT_EQ(Toolkit().GetModelRoot(), root);
  // Twelve models are loaded and notifications has no accessor in VisibleModels, which leaves
  // eleven.
  EXPECT_EQ(VisibleModels(*root).size(), 11u);
}

TEST_F(StartupTest, StartRunsOnce) {
  Start();
  // The second call goes straight to the toolkit. It logs an error and builds nothing, so there is
  // still one scene record and one stack entry.
  Toolkit().Start();
  EXPECT_TRUE(trace.Contains("[ERROR] Start"));
  EXPECT_EQ(bus.Count(hub::m_vazevev::Event_Scene_Updated), 1u);
  EXPECT_THAT(Root().SceneQueue(), ElementsAre("v_loader"));
}

TEST_F(StartupTest, StringTableOfTheDeviceLanguage) {
  Start();
  EXPECT_TRUE(p.strings.Has("str_loader_title"));
  auto* title = p.te.scene.Get<platform::Text>("txt_v_loader_title");
  ASSERT_NE(title, nullptr);
  // The title carries the table's text as soon as Start returns, without waiting for the delayed
  // load. The check on Has above makes sure the key really came from a loaded table.
  EXPECT_EQ(title->GetText(), p.strings.Get("str_loader_title"));
}

TEST_F(StartupTest, NoLanguageLoadsNoStringTableAndStartGoesOn) {
  // The language has to be removed before the start, because that is when the string table is
  // chosen.
  p.facts.language.reset();
  StartAndLoad();
  EXPECT_FALSE(p.strings.Has("str_loader_title"));
  EXPECT_TRUE(bus.Sent(hub::m_vazevev::Event_View_Initialized));
}

TEST_F(StartupTest, CursorsAndClubRoom) {
  Start();
  platform::Input& input = p.te.input;
  EXPECT_EQ(input.CurrentCursor(), 1);
  EXPECT_EQ(input.CursorPath(0), "");
  EXPECT_EQ(input.CursorPath(1), "assets/cursors/cursor");
  EXPECT_EQ(input.CursorPath(4), "assets/cursors/cursor");
  // The club model settles its room at start, storing the default room on a first run.
  platform::Value room = p.store.Find("zurireza/user", "name", "join_room");
  EXPECT_EQ(platform::GetString(room, "value"), "en_general");
  // The chat also receives the device's own id during Start, without waiting for the delayed load.
  EXPECT_EQ(p.chat.DeviceId(), p.device.Id());
}

TEST_F(StartupTest, InGameDialogsAreShownThroughTheGameHost) {
  StartAndLoad();
  // Works only after StartAndLoad: the host has no registrations until the delayed load has run.
  EXPECT_TRUE(p.host.ShowDialog("v_ingameterms", "policy"));
  auto terms = Global<hub::v_ingameterms>("v_ingameterms");
  ASSERT_NE(terms, nullptr) << "the host loads the module from its registered path";
  EXPECT_EQ(terms->CurrentPage(), "policy") << "Init ran before the Show with its parameter";
  // The in-game dialogs reach the models through GetModelRoot.
  EXPECT_NE(Toolkit().GetModelRoot(), nullptr);
}

TEST_F(StartupTest, LoaderModelKeepsThePushPromptFlag) {
  Start();
  hub::m_loader& loader = *Root().Loader();
  EXPECT_FALSE(loader.IsUserNotifycationOn()) << "the store's initial record says false";
  loader.SetUserNotifycation();
  EXPECT_TRUE(loader.IsUserNotifycationOn());
  // Without the record nothing is written, and the prompt counts as not offered.
  p.store.Delete("zurireza/local", "name", "notifycation");
  loader.SetUserNotifycation();
  EXPECT_FALSE(loader.IsUserNotifycationOn());
  EXPECT_TRUE(p.store.Find("zurireza/local", "name", "notifycation").is_null());
}

// ---- Sizes and facts ---------------------------------------------------------------------

struct SizeCase {
  const char* platformName;
  int width;
  int height;
  double appW, appH;
  // In the cases below this equals the app height divided by 2732, the layout height; 1920 / 2732,
  // for example, is about 0.703.
  double scale;
  // The expected scale of the hub level, 1 on each axis except in the ios case.
  double levelScaleX, levelScaleY;
};

// HubTest already derives from the gtest base, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second base.
class SizesTest : public hubtest::HubTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizesTest, SizesAndScaleFactorFromTheStartSize) {
  const SizeCase& c = GetParam();
  // The facts must be set before Start, because the scale factor and the rotated size are taken
  // from the size found then.
  p.facts.platform = c.platformName;
  p.facts.screenWidth = c.width;
  p.facts.screenHeight = c.height;
  Start();
  const platform::Size app = Toolkit().GetAppSize();
  EXPECT_EQ(app.w, c.appW);
  EXPECT_EQ(app.h, c.appH);
  // The tolerance covers the rounded ios figure: 2048 / 2732 is about 0.74963, which is some
  // 0.00003 away from 0.7496.
  EXPECT_NEAR(Toolkit().GetScaleFactor(), c.scale, 5e-5);
  EXPECT_NEAR(p.te.scene.HubLevel().ScaleX(), c.levelScaleX, 1e-9);
  EXPECT_NEAR(p.te.scene.HubLevel().ScaleY(), c.levelScaleY, 1e-9);
  EXPECT_EQ(Toolkit().GetMaketSize().w, 1536);
  EXPECT_EQ(Toolkit().GetMaketSize().h, 2732);
  // Width and height of the start size, swapped: 1080 x 1920 gives 1920 x 1080. For the ios case
  // the 2048 x 1536 start gives 1536 x 2048, the same as its app size.
  EXPECT_EQ(Toolkit().GetRotatedAppSize().w, c.height);
  EXPECT_EQ(Toolkit().GetRotatedAppSize().h, c.width);
  EXPECT_FALSE(Toolkit().IsIpadSize());

  // Turning the screen later changes neither the scale factor nor the rotated size.
  p.facts.screenWidth = c.height;
  p.facts.screenHeight = c.width;
  EXPECT_NEAR(Toolkit().GetScaleFactor(), c.scale, 5e-5);
  // If this followed the screen it would now be the old width, 1080 instead of 1920 in the android
  // case.
  EXPECT_EQ(Toolkit().GetRotatedAppSize().w, c.height);
}

// The last case shows that the height decides the scale: 3072 is twice the layout width of 1536,
// yet the factor stays 1.0 because 2732 matches the layout height.
INSTANTIATE_TEST_SUITE_P(
    Platforms, SizesTest,
    ::testing::Values(
        // On "ios" the start size is taken turned: 2048 x 1536 is used as 1536 x 2048.
        SizeCase{"ios", 2048, 1536, 1536, 2048, 0.7496, 1024.0 / 1536, 768.0 / 2048},
        SizeCase{"android", 1080, 1920, 1080, 1920, 1920.0 / 2732, 1, 1},
        SizeCase{"pc", 540, 960, 540, 960, 960.0 / 2732, 1, 1},
        SizeCase{"pc", 3072, 2732, 3072, 2732, 1.0, 1, 1}));

TEST_F(StartupTest, AppSizeFollowsTheScreenExceptOnIos) {
  p.facts.platform = "android";
  Start();
  p.facts.screenWidth = 1920;
  p.facts.screenHeight = 1080;
  // GetAppSize reads the screen as it is now, while GetScaledAppSize below keeps the width from
  // the start.
  EXPECT_EQ(Toolkit().GetAppSize().w, 1920);
  EXPECT_EQ(Toolkit().GetScaledAppSize().w, 540) << "the start size";
}

TEST_F(StartupTest, StoreNameWinIsReportedAsGoogle) {
  p.facts.store = "win";
  Start();
  EXPECT_EQ(Toolkit().GetStoreName(), "google");
  // Asked twice, to show that the answer does not change once it has been given.
  EXPECT_EQ(Toolkit().GetStoreName(), "google");
}

TEST_F(StartupTest, IPhoneXShiftsTheLevelsAndTheHeadOffset) {
  p.facts.deviceModel = "iPhone X";
  // Moved away from 0 on purpose, so that the 0 expected after Start proves the position is set
  // and not merely left alone.
  p.te.scene.InterfaceLayer().SetX(30);
  Start();
  EXPECT_EQ(Toolkit().GetIPhoneOffset(), std::make_pair(0.0, 50.0));
  EXPECT_EQ(p.te.scene.InterfaceLayer().X(), 0);
  EXPECT_EQ(p.te.scene.Find(hub::v_vazevev::kSceneContainer)->X(), 0);
}

TEST_F(StartupTest, CurrentVersionOsTable) {
  struct Case {
    const char* platformName;
    const char* os;
    std::optional<int> expected;
  };
  // On ios a number comes back only when the text has a word, a space, digits and then a dot: "iOS
  // 12.4.1" gives 12. Without the dot, the leading word or digits before the dot there is no
  // value, and on android there is none even for a well-formed text.
  const Case cases[] = {
      {"ios", "iOS 12.4.1", 12},
      {"ios", "iPadOS 13.0", 13},
      {"ios", "iOS 12", std::nullopt},
      {"ios", "12.4", std::nullopt},
      {"ios", "iOS x.1", std::nullopt},
      {"ios", "iOS .1", std::nullopt},
      {"android", "Android 12.1", std::nullopt},
  };
  // One start serves every row, because the platform and the version text are read again at each
  // call.
  Start();
  for (const Case& c : cases) {
    p.facts.platform = c.platformName;
    p.facts.osVersion = c.os;
    EXPECT_EQ(Toolkit().GetCurrentVersionOS(), c.expected) << c.platformName << " " << c.os;
  }
}

}  // namespace
