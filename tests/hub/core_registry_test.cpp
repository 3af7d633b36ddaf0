// The module table: every registered module is built by the roots from its one registration
// line, every view's layout loads with a root object named like the module, and every object
// a view binds exists with the kind it expects. A stub screen registered here, in this file
// alone, is loaded, initialised with its models, switched to and torn down like the others.
// Also the subscription scope the module bases share.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/scope.h"
#include "hub/views/v_vazevev.h"
#include "hub/views/view_base.h"
#include "hub_fixture.h"
#include "platform/layout_loader.h"

namespace {

using hub::ModuleEntry;
using hub::ModuleKind;
using platform::Value;

// A stub screen that exists only in this test binary: its registration line below is all
// that makes the hub load it.
class v_probe : public hub::screen_base {
 public:
  static constexpr const char* kName = "v_probe";
  static constexpr const char* kTag = "[PROBE]";
  static constexpr const char* kTitle = "txt_v_probe_title";

  explicit v_probe(hub::HubEnv& env) : screen_base(env, kName, kTag) {
    Bind(kTitle, platform::Kind::kText);
  }
  void Init(hub::m_interface& interface, hub::m_net& net) {
    interface_ = &interface;
    net_ = &net;
  }
  void PreOpen(const Value&) override {
    openScope_.Subscribe(hub::m_interface::Event_Interface_SystemBack_Pressed,
                         [this](const std::string&, const platform::Payload&) { ++backs_; });
  }

  hub::m_interface* interface_ = nullptr;
  hub::m_net* net_ = nullptr;
  int backs_ = 0;
};

const hub::ModuleRegistration registration{hub::ScreenModule<v_probe>(
    1000, &v_probe::Init, &hub::m_vazevev::Interface, &hub::m_vazevev::Net)};

// The probe's layout, as a designer would write assets/layouts/v_probe.json.
constexpr const char* kProbeLayout = R"({"kind": "plain", "name": "v_probe", "children": [
  {"kind": "text", "name": "txt_v_probe_title", "text": "str_probe_title"}]})";

bool IsViewKind(ModuleKind kind) {
  return kind == ModuleKind::kLoader || kind == ModuleKind::kScreen || kind == ModuleKind::kWidget;
}

class RegistryTest : public hubtest::HubTest {
 protected:
  void SetUp() override {
    // The probe's layout waits in storage as if its file had been loaded.
    platform::LayoutLoader loader(p.te.scene);
    ASSERT_NE(loader.LoadText(kProbeLayout, "v_probe"), nullptr);
    StartAndLoad();
  }
};

TEST_F(RegistryTest, EveryKindIsRegisteredOnceByNameAndPath) {
  std::set<std::pair<ModuleKind, std::string>> names;
  std::set<std::string> paths;
  std::set<std::pair<ModuleKind, int>> positions;
  for (const ModuleEntry& entry : hub::ModuleTable()) {
    SCOPED_TRACE(entry.name);
    EXPECT_TRUE(names.emplace(entry.kind, entry.name).second) << "name registered twice";
    EXPECT_TRUE(paths.insert(entry.path).second) << "path registered twice";
    EXPECT_TRUE(positions.emplace(entry.kind, entry.position).second) << "position taken";
    EXPECT_TRUE(p.registry.Has(entry.path));
    EXPECT_TRUE(entry.factory);
    EXPECT_EQ(entry.kind == ModuleKind::kScreen, static_cast<bool>(entry.init));
  }
  EXPECT_EQ(hub::ModulesOf(ModuleKind::kModelRoot).size(), 1u);
  EXPECT_EQ(hub::ModulesOf(ModuleKind::kViewRoot).size(), 1u);
  EXPECT_EQ(hub::ModulesOf(ModuleKind::kLoader).size(), 1u);
  EXPECT_NE(hub::FindModule(ModuleKind::kModel, "net"), nullptr);
  EXPECT_EQ(hub::FindModule(ModuleKind::kScreen, "net"), nullptr);
}

TEST_F(RegistryTest, EveryModelIsLoadedAndAnsweredByItsName) {
  for (const ModuleEntry* entry : hub::ModulesOf(ModuleKind::kModel)) {
    EXPECT_NE(Root().Model(entry->name), nullptr) << entry->name;
  }
  EXPECT_EQ(Root().Model("nosuchmodel"), nullptr);
  EXPECT_EQ(Root().Model<hub::m_interface>("net"), nullptr) << "a model of another class";
  EXPECT_EQ(Root().Model<hub::m_net>("net"), Root().Net());
}

// Each view's layout file, loaded on its own, has a root named like the module; the live
// module's root object is there, and each object the module binds has the expected kind.
TEST_F(RegistryTest, EveryViewLayoutLoadsAndHoldsWhatTheViewBinds) {
  for (const ModuleEntry& entry : hub::ModuleTable()) {
    if (!IsViewKind(entry.kind)) continue;
    SCOPED_TRACE(entry.name);
    if (entry.name != v_probe::kName) {
      hubtest::HeadlessPlatform fresh;
      platform::LayoutLoader loader(fresh.te.scene);
      platform::Object* root = loader.LoadModule(hub::DefaultAssetDir(), entry.name);
      ASSERT_NE(root, nullptr) << "no layout";
      EXPECT_EQ(root->Name(), entry.name);
    }

    auto module = p.registry.Global(entry.name);
    ASSERT_NE(module, nullptr) << "not loaded";
    EXPECT_NE(p.te.scene.Find(entry.name), nullptr);
    auto* view = dynamic_cast<hub::view_core*>(module.get());
    ASSERT_NE(view, nullptr) << "not built on a view base";
    EXPECT_EQ(view->ModuleName(), entry.name);
    for (const hub::view_core::Binding& binding : view->Bindings()) {
      platform::Object* object = p.te.scene.Find(binding.object);
      ASSERT_NE(object, nullptr) << binding.object;
      if (binding.kind) {
        EXPECT_EQ(object->GetKind(), *binding.kind) << binding.object;
      }
    }
  }
  // No view traced a missing layout, object or module (the server client, without hosts
  // configured here, traces its own errors).
  for (const std::string& line : trace.Lines()) {
    if (line.find("[MODEL]") != std::string::npos) continue;
    EXPECT_EQ(line.find("[ERROR]"), std::string::npos) << line;
  }
}

TEST_F(RegistryTest, AScreenRegisteredInItsOwnFileIsLoadedInitialisedAndSwitchedTo) {
  auto probe = Global<v_probe>(v_probe::kName);
  ASSERT_NE(probe, nullptr);
  EXPECT_THAT(hub::v_vazevev::Screens(), ::testing::Contains(v_probe::kName));
  EXPECT_EQ(probe->interface_, Root().Interface());
  EXPECT_EQ(probe->net_, Root().Net());

  Root().SceneSwitch(v_probe::kName);
  platform::Object* root = p.te.scene.Find(v_probe::kName);
  ASSERT_NE(root->Parent(), nullptr);
  EXPECT_EQ(root->Parent()->Name(), hub::v_vazevev::kSceneContainer);
  p.te.bus.Send(hub::m_interface::Event_Interface_SystemBack_Pressed);
  EXPECT_EQ(probe->backs_, 1);

  // Close ends what the screen subscribed while open.
  Root().SceneSwitch("v_settings");
  p.te.bus.Send(hub::m_interface::Event_Interface_SystemBack_Pressed);
  EXPECT_EQ(probe->backs_, 1);

  // The hub's teardown drops it with the other views.
  std::weak_ptr<v_probe> weak = probe;
  probe.reset();
  hub.reset();
  EXPECT_TRUE(weak.expired());
}

// ---- Scope ---------------------------------------------------------------------------------

TEST(ScopeTest, SubscriptionsAndGuardedCallbacksEndAtEndAndWithTheScope) {
  platform::Trace traceSink;
  platform::Bus bus(traceSink);
  int heard = 0;
  int called = 0;
  std::function<void(int)> pending;
  {
    hub::Scope scope(bus);
    scope.Subscribe("E", [&](const std::string&, const platform::Payload&) { ++heard; });
    pending = scope.Guard([&](int n) { called += n; });
    bus.Send("E");
    pending(2);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(called, 2);

    scope.End();
    bus.Send("E");
    pending(2);
    EXPECT_EQ(heard, 1) << "ended at End";
    EXPECT_EQ(called, 2) << "a callback wrapped before End stays dead";

    // The scope serves again after End.
    scope.Subscribe("E", [&](const std::string&, const platform::Payload&) { ++heard; });
    pending = scope.Guard([&](int n) { called += n; });
    bus.Send("E");
    pending(1);
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(called, 3);
  }
  bus.Send("E");
  pending(1);
  EXPECT_EQ(heard, 2) << "ended with the scope";
  EXPECT_EQ(called, 3);
  EXPECT_EQ(bus.SubscriberCount("E"), 0u);
}

}  // namespace
