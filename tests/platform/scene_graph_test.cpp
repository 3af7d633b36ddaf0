// The tree: roots, names, attach order, deletion, clones, typed lookup and transforms.
#include <cmath>
#include <functional>

#include "scene_fixture.h"

namespace scene_test {
namespace {

using platform::Kind;
using platform::Object;

std::vector<std::string> Names(const std::vector<Object*>& objects) {
  std::vector<std::string> out;
  for (const Object* o : objects) out.push_back(o->Name());
  return out;
}

TEST_F(SceneTest, FixedRootsAreInPlaceAndRefuseChanges) {
  EXPECT_EQ(Names(scene.AppRoot().Children()),
            (std::vector<std::string>{"hub_level", "game_level", "interface_layer"}));
  EXPECT_EQ(scene.Storage().Parent(), nullptr);
  EXPECT_TRUE(scene.HubLevel().IsOnStage());
  EXPECT_TRUE(scene.Storage().IsInStorage());

  EXPECT_FALSE(scene.Delete(&scene.HubLevel()));
  EXPECT_FALSE(scene.Detach(scene.InterfaceLayer()));
  EXPECT_FALSE(scene.Attach(scene.GameLevel(), scene.Storage()));
  EXPECT_EQ(scene.Clone(scene.HubLevel(), "_x", nullptr, true), nullptr);
  EXPECT_EQ(scene.Find("hub_level"), &scene.HubLevel());
  EXPECT_EQ(traceSpy.CountContaining("[ERROR] scene:"), 4u);
}

TEST_F(SceneTest, NamesAreUniqueAcrossTheGraphAndStorageAndFreedOnDelete) {
  Object* a = scene.Create(Kind::kSprite, "spr_a");  // in storage
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->IsInStorage());
  EXPECT_EQ(scene.Create(Kind::kText, "spr_a", &scene.HubLevel()), nullptr);
  EXPECT_TRUE(traceSpy.Contains("'spr_a'"));

  platform::ObjectId childId = scene.Create(Kind::kPlain, "obj_child", a)->Id();
  ASSERT_TRUE(scene.Delete(a));
  EXPECT_EQ(scene.Find("spr_a"), nullptr);
  EXPECT_EQ(scene.Find("obj_child"), nullptr);
  EXPECT_EQ(scene.FindById(childId), nullptr);
  EXPECT_NE(scene.Create(Kind::kText, "spr_a"), nullptr);  // the name is free again
  EXPECT_NE(scene.Create(Kind::kText, "obj_child"), nullptr);
}

TEST_F(SceneTest, ThousandsOfNamesStayFoundThroughGrowthClonesAndDeletes) {
  // A row template of a strip and three tiles, cloned 2,000 times: the name table grows many
  // times over while the rows are made.
  Object* row = scene.Create(Kind::kPlain, "obj_row");
  Object* strip = scene.Create(Kind::kScroll, "scc_row_strip", row);
  for (int t = 0; t < 3; ++t)
    scene.Create(Kind::kSprite, "spr_row_tile_" + std::to_string(t), strip);
  std::vector<Object*> rows;
  for (int i = 0; i < 2000; ++i) {
    rows.push_back(scene.Clone(*row, "_" + std::to_string(i), &scene.HubLevel(), true));
    ASSERT_NE(rows.back(), nullptr);
  }
  // Every second row goes; its names are free at once and the others are untouched.
  for (int i = 0; i < 2000; i += 2) ASSERT_TRUE(scene.Delete(rows[static_cast<size_t>(i)]));
  for (int i = 0; i < 2000; ++i) {
    const std::string n = "_" + std::to_string(i);
    Object* tile = scene.Find("spr_row_tile_2" + n);
    if (i % 2 == 0) {
      EXPECT_EQ(tile, nullptr) << n;
      EXPECT_EQ(scene.Find("obj_row" + n), nullptr) << n;
    } else {
      ASSERT_NE(tile, nullptr) << n;
      EXPECT_EQ(tile->Parent()->Parent(), rows[static_cast<size_t>(i)]) << n;
      EXPECT_EQ(scene.FindById(tile->Id()), tile) << n;
    }
  }
  // A deleted row's suffix can be cloned again; a kept row's is refused as before.
  EXPECT_NE(scene.Clone(*row, "_10", &scene.HubLevel(), true), nullptr);
  EXPECT_EQ(scene.Find("spr_row_tile_0_10")->Parent()->Parent(), scene.Find("obj_row_10"));
  EXPECT_EQ(scene.Clone(*row, "_11", &scene.HubLevel(), true), rows[11]);
  EXPECT_EQ(scene.ObjectCount(), scene.LiveObjectCount());
}

TEST_F(SceneTest, FindTakesAnyViewOfAName) {
  Object* tile = scene.Create(Kind::kSprite, "spr_tile_7", &scene.HubLevel());
  const std::string text = "xxspr_tile_7yy";
  const std::string_view inside = std::string_view(text).substr(2, 10);  // not NUL-ended
  struct Case {
    std::string_view name;
    Object* found;
  };
  for (const Case& c : std::vector<Case>{
           {inside, tile},
           {"spr_tile_7", tile},
           {std::string_view(text).substr(2, 9), nullptr},   // a prefix
           {std::string_view(text).substr(2, 11), nullptr},  // one character more
           {"", nullptr},
       }) {
    EXPECT_EQ(scene.Find(c.name), c.found) << c.name;
  }
  EXPECT_EQ(scene.Get<platform::Sprite>(inside), tile);
  EXPECT_TRUE(scene.Delete(inside));
  EXPECT_EQ(scene.Find("spr_tile_7"), nullptr);
}

TEST_F(SceneTest, PropsAreAnEmptyRecordUntilSetAndTravelWithClones) {
  Object* o = scene.Create(Kind::kPlain, "obj_cell");
  EXPECT_TRUE(o->Props().is_object());
  EXPECT_TRUE(o->Props().empty());
  EXPECT_EQ(o->Prop("frame"), nullptr);
  EXPECT_EQ(o->SnapshotProperties()["props"], platform::Value::object());
  // An empty record applied keeps an empty record.
  EXPECT_TRUE(o->ApplyProperties({{"props", platform::Value::object()}}));
  EXPECT_TRUE(o->Props().is_object());

  o->SetProp("frame", 3);
  Object* copy = scene.Clone(*o, "_copy", nullptr, false);
  ASSERT_NE(copy, nullptr);
  copy->SetProp("frame", 4);
  ASSERT_NE(o->Prop("frame"), nullptr);
  EXPECT_EQ(*o->Prop("frame"), 3);
  EXPECT_EQ(*copy->Prop("frame"), 4);
  EXPECT_EQ(copy->SnapshotProperties()["props"], (platform::Value{{"frame", 4}}));
}

TEST_F(SceneTest, AttachAgainPutsOnTopAndAttachAtInsertsLower) {
  Object& level = scene.HubLevel();
  Object* a = scene.Create(Kind::kPlain, "a", &level);
  Object* b = scene.Create(Kind::kPlain, "b", &level);
  Object* c = scene.Create(Kind::kPlain, "c", &level);
  EXPECT_EQ(Names(level.Children()), (std::vector<std::string>{"a", "b", "c"}));

  scene.Attach(*a, level);
  EXPECT_EQ(Names(level.Children()), (std::vector<std::string>{"b", "c", "a"}));
  scene.AttachAt(*a, level, 0);
  EXPECT_EQ(Names(level.Children()), (std::vector<std::string>{"a", "b", "c"}));
  scene.AttachAt(*c, level, 1);
  EXPECT_EQ(Names(level.Children()), (std::vector<std::string>{"a", "c", "b"}));

  // Depth overrides attach order in drawing; equal depths keep attach order.
  a->SetDepth(5);
  EXPECT_EQ(Names(level.DrawOrder()), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(b->IndexInParent(), 2);
}

TEST_F(SceneTest, DetachKeepsStateAndAttachRefusesCycles) {
  Object* panel = scene.Create(Kind::kLayout, "layout_panel", &scene.HubLevel());
  Object* inner = scene.Create(Kind::kPlain, "obj_inner", panel);
  panel->SetPosition(10, 20);
  panel->SetAlpha(0.5);
  panel->SetProp("frame", 3);

  ASSERT_TRUE(scene.Detach(*panel));
  EXPECT_TRUE(panel->IsInStorage());
  EXPECT_FALSE(panel->IsShown());
  EXPECT_EQ(panel->X(), 10);
  EXPECT_EQ(panel->Alpha(), 0.5);
  EXPECT_EQ(*panel->Prop("frame"), 3);
  EXPECT_EQ(inner->Parent(), panel);

  EXPECT_FALSE(scene.Attach(*panel, *inner));
  EXPECT_FALSE(scene.Attach(*panel, *panel));
  EXPECT_EQ(inner->Parent(), panel);
  EXPECT_TRUE(traceSpy.Contains("own subtree"));

  ASSERT_TRUE(scene.Attach("layout_panel", "interface_layer"));
  EXPECT_TRUE(panel->IsShown());
}

TEST_F(SceneTest, TypedLookupTracesMissingAndWrongKindByName) {
  scene.Create(Kind::kSprite, "spr_logo");
  scene.Create(Kind::kTextEdit, "ted_field");

  EXPECT_NE(scene.Get<platform::Sprite>("spr_logo"), nullptr);
  EXPECT_NE(scene.Get<platform::Text>("ted_field"), nullptr);  // a text edit is a text
  EXPECT_TRUE(traceSpy.Lines().empty());

  EXPECT_EQ(scene.Get<platform::Text>("spr_logo"), nullptr);
  EXPECT_TRUE(traceSpy.Contains("[ERROR] scene: 'spr_logo' is a sprite, not a text"));
  EXPECT_EQ(scene.Get<platform::TextEdit>("txt_missing"), nullptr);
  EXPECT_TRUE(traceSpy.Contains("[ERROR] scene: no object 'txt_missing'"));
  EXPECT_EQ(scene.As<platform::Grid>(scene.Find("ted_field")), nullptr);
  EXPECT_EQ(traceSpy.CountContaining("[ERROR]"), 3u);
}

TEST_F(SceneTest, CloneRenamesEveryDescendantAndCopiesHandlersAndRects) {
  Object* tmpl = Button("obj_dialog", 5, 6, 50, 40, &scene.Storage());
  tmpl->SetAlpha(0.25);
  tmpl->AddInputRect({60, 0, 10, 10});
  tmpl->SetReleaseHandler(
      [this](const platform::PointerEvent& e) { log.push_back("release " + e.target->Name()); });
  auto* title = scene.Create<platform::Text>("txt_dialog_title", tmpl);
  title->SetText("str_title");
  title->SetFontSize(40);
  Object* body = scene.Create(Kind::kLayout, "layout_dialog_body", tmpl);
  auto* icon = scene.Create<platform::Sprite>("spr_dialog_icon", body);
  icon->SetImage("vazevev/resources/dialog_icon");
  icon->SetPlaceholder("vazevev/resources/dialog_icon_wait");
  scene.Create(Kind::kPlain, "", body);               // unnamed stays unnamed
  scene.StartTimer("tmr_dialog", 10, nullptr, tmpl);  // timers are not copied

  Object* copy = scene.Clone(*tmpl, "_2", &scene.InterfaceLayer(), true);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), "obj_dialog_2");
  EXPECT_EQ(copy->Parent(), &scene.InterfaceLayer());
  EXPECT_EQ(Names(copy->Children()),
            (std::vector<std::string>{"txt_dialog_title_2", "layout_dialog_body_2"}));
  EXPECT_EQ(Names(scene.Find("layout_dialog_body_2")->Children()),
            (std::vector<std::string>{"spr_dialog_icon_2", ""}));
  EXPECT_EQ(scene.Get<platform::Text>("txt_dialog_title_2")->GetText(), "str_title");
  EXPECT_EQ(scene.Get<platform::Text>("txt_dialog_title_2")->FontSize(), 40);
  EXPECT_EQ(copy->Alpha(), 0.25);
  EXPECT_EQ(copy->InputRects().size(), 2u);
  EXPECT_EQ(scene.Find("tmr_dialog_2"), nullptr);
  // The copy's image is its own once set: the source keeps its paths.
  auto* iconCopy = scene.Get<platform::Sprite>("spr_dialog_icon_2");
  EXPECT_EQ(iconCopy->ImagePath(), "vazevev/resources/dialog_icon");
  EXPECT_EQ(iconCopy->Placeholder(), "vazevev/resources/dialog_icon_wait");
  iconCopy->SetImage("vazevev/resources/other_icon");
  iconCopy->SetPlaceholder("");
  EXPECT_EQ(iconCopy->ImagePath(), "vazevev/resources/other_icon");
  EXPECT_EQ(iconCopy->Placeholder(), "");
  EXPECT_EQ(icon->ImagePath(), "vazevev/resources/dialog_icon");
  EXPECT_EQ(icon->Placeholder(), "vazevev/resources/dialog_icon_wait");
  // The source is untouched.
  EXPECT_EQ(tmpl->Children().size(), 3u);
  EXPECT_TRUE(tmpl->IsInStorage());

  // The copied handler and rectangles work on the clone.
  EXPECT_TRUE(te.Tap("obj_dialog_2"));
  te.Tap(platform::Point{5 + 65, 6 + 5});  // the second rectangle
  EXPECT_EQ(log, (std::vector<std::string>{"release obj_dialog_2", "release obj_dialog_2"}));

  // Without descendants only the object itself is copied.
  Object* flat = scene.Clone(*tmpl, "_flat", nullptr, false);
  ASSERT_NE(flat, nullptr);
  EXPECT_TRUE(flat->Children().empty());
}

TEST_F(SceneTest, ClonesOfClonesKeepTheirNamesWhateverGoesFirst) {
  // A tile template three levels deep; a clone of it, then a clone of that clone. The objects
  // of one clone may go in any order, and one taken out and kept must stay whole: its name,
  // its lookups, and clones made from it.
  Object* tmpl = scene.Create(Kind::kPlain, "obj_tile");
  Object* status = scene.Create(Kind::kPlain, "obj_tile_status", tmpl);
  auto* ready = scene.Create<platform::Sprite>("spr_tile_status_ready", status);
  ready->SetImage("vazevev/resources/ready");
  scene.Create<platform::Text>("txt_tile_title", tmpl)->SetText("title");

  struct Case {
    const char* kept;                    // detached from its clone and kept
    std::vector<const char*> goneFirst;  // deleted one by one before the rest of the clone
  };
  const std::vector<Case> cases = {
      {"spr_tile_status_ready_a_b", {}},
      {"obj_tile_status_a_b", {"obj_tile_a_b"}},
      {"txt_tile_title_a_b", {"spr_tile_status_ready_a_b", "obj_tile_status_a_b"}},
      {"obj_tile_a_b", {"txt_tile_title_a_b", "obj_tile_status_a_b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    Object* first = scene.Clone(*tmpl, "_a", &scene.HubLevel(), true);
    ASSERT_NE(first, nullptr);
    Object* second = scene.Clone(*first, "_b", &scene.HubLevel(), true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Name(), "obj_tile_a_b");
    EXPECT_EQ(Names(second->Children()),
              (std::vector<std::string>{"obj_tile_status_a_b", "txt_tile_title_a_b"}));
    EXPECT_EQ(scene.Get<platform::Sprite>("spr_tile_status_ready_a_b")->ImagePath(),
              "vazevev/resources/ready");
    Object* kept = scene.Find(c.kept);
    ASSERT_NE(kept, nullptr);
    if (kept != second) {
      ASSERT_TRUE(scene.Detach(*kept));
    }
    // The first clone goes as a whole: the second, made from it, stands on its own.
    ASSERT_TRUE(scene.Delete(first));
    for (const char* name : c.goneFirst) {
      EXPECT_TRUE(scene.Delete(name)) << name;
    }
    if (kept != second) scene.Delete("obj_tile_a_b");  // what is left of the second clone
    // Only the kept object (and what hangs under it) is left of both clones.
    EXPECT_EQ(scene.Find("obj_tile_a"), nullptr);
    EXPECT_EQ(scene.Find(c.kept), kept);
    EXPECT_EQ(kept->Name(), c.kept);
    EXPECT_EQ(kept->NameView(), c.kept);
    // A clone of the survivor takes its name as it stands.
    Object* again = scene.Clone(*kept, "_c", nullptr, true);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Name(), std::string(c.kept) + "_c");
    EXPECT_EQ(scene.Find(std::string(c.kept) + "_c"), again);
    EXPECT_TRUE(scene.Delete(kept));
    EXPECT_TRUE(scene.Delete(again));
    EXPECT_EQ(scene.Find(c.kept), nullptr);
    EXPECT_EQ(scene.ObjectCount(), scene.LiveObjectCount());
  }
  // The template is untouched by it all.
  EXPECT_EQ(Names(tmpl->Children()),
            (std::vector<std::string>{"obj_tile_status", "txt_tile_title"}));
  EXPECT_EQ(scene.Find("spr_tile_status_ready"), ready);
}

TEST_F(SceneTest, AClonesStateEqualsItsSourcesAndStaysItsOwnAfterAChangeOnEitherSide) {
  // What a clone shares with its source until one side changes it, for each kind. The object
  // sits two levels down a template; the template is cloned, and that clone cloned again.
  using platform::Value;
  auto rects = [](const Object& o) {
    std::string out;
    for (const platform::Rect& r : o.InputRects()) {
      out += std::to_string(r.x) + "," + std::to_string(r.w) + ";";
    }
    return out;
  };
  auto props = [](const Object& o) { return o.Props().dump(); };
  auto sprite = [](Object& o) -> platform::Sprite& { return static_cast<platform::Sprite&>(o); };
  auto text = [](Object& o) -> platform::Text& { return static_cast<platform::Text&>(o); };
  auto edit = [](Object& o) -> platform::TextEdit& { return static_cast<platform::TextEdit&>(o); };
  struct Case {
    const char* what;
    Kind kind;
    std::function<void(Object&)> setUp;
    std::function<std::string(Object&)> read;
    std::function<void(Object&, int)> change;  // a different change for every number
  };
  const std::vector<Case> cases = {
      {"input rectangle added", Kind::kPlain,
       [](Object& o) {
         o.AddInputRect({1, 0, 10, 10});
       },
       rects,
       [](Object& o, int n) {
         o.AddInputRect({n * 1.0, 0, 5, 5});
       }},
      {"input rectangles replaced", Kind::kLayout,
       [](Object& o) {
         o.AddInputRect({1, 0, 10, 10});
         o.AddInputRect({2, 0, 10, 10});
       },
       rects,
       [](Object& o, int n) {
         o.SetInputRect({n * 1.0, 0, 7, 7});
       }},
      {"input rectangles cleared", Kind::kSprite,
       [](Object& o) {
         o.AddInputRect({1, 0, 9, 9});
       },
       rects,
       [](Object& o, int n) {
         o.ClearInputRects();
         if (n > 2) o.AddInputRect({n * 1.0, 0, 3, 3});
       }},
      {"input rectangles from a record", Kind::kPlain,
       [](Object& o) {
         o.SetInputRect({1, 0, 4, 4});
       },
       rects,
       [](Object& o, int n) {
         o.ApplyProperties({{"input_rect", Value::array({n, 0, 8, 8})}});
       }},
      {"prop set", Kind::kPlain, [](Object& o) { o.SetProp("frame", 1); }, props,
       [](Object& o, int n) { o.SetProp("frame", n); }},
      {"prop added beside others", Kind::kSprite,
       [](Object& o) {
         o.SetProp("frame", 1);
         o.SetProp("kind", "tile");
       },
       props, [](Object& o, int n) { o.SetProp("extra_" + std::to_string(n), n); }},
      {"props from a record", Kind::kText, [](Object& o) { o.SetProp("frame", 1); }, props,
       [](Object& o, int n) {
         o.ApplyProperties({{"props", {{"frame", n}, {"more", true}}}});
       }},
      {"props first set on the clone", Kind::kPlain, [](Object&) {}, props,
       [](Object& o, int n) { o.SetProp("frame", n); }},
      {"sprite image", Kind::kSprite,
       [&](Object& o) { sprite(o).SetImage("vazevev/resources/tile"); },
       [&](Object& o) { return sprite(o).ImagePath(); },
       [&](Object& o, int n) {
         sprite(o).SetImage("vazevev/resources/tile_" + std::to_string(n));
       }},
      {"sprite placeholder", Kind::kSprite,
       [&](Object& o) { sprite(o).SetPlaceholder("vazevev/resources/wait"); },
       [&](Object& o) { return sprite(o).Placeholder(); },
       [&](Object& o, int n) {
         sprite(o).SetPlaceholder(n == 2 ? "" : "vazevev/resources/w" + std::to_string(n));
       }},
      {"text", Kind::kText, [&](Object& o) { text(o).SetText("str_title"); },
       [&](Object& o) { return text(o).GetText(); },
       [&](Object& o, int n) { text(o).SetText("str_title_" + std::to_string(n)); }},
      {"text edit placeholder", Kind::kTextEdit,
       [&](Object& o) { edit(o).SetPlaceholderText("str_name"); },
       [&](Object& o) { return edit(o).PlaceholderText() + "/" + edit(o).GetText(); },
       [&](Object& o, int n) { edit(o).SetText(std::to_string(n)); }},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string r = "_" + std::to_string(++round);
    Object* tmpl = scene.Create(Kind::kPlain, "obj_tpl" + r);
    Object* mid = scene.Create(Kind::kPlain, "obj_tpl_mid" + r, tmpl);
    Object* leaf = scene.Create(c.kind, "obj_tpl_leaf" + r, mid);
    ASSERT_NE(leaf, nullptr);
    c.setUp(*leaf);
    ASSERT_NE(scene.Clone(*tmpl, "_a", &scene.HubLevel(), true), nullptr);
    ASSERT_NE(scene.Clone("obj_tpl" + r + "_a", "_b", &scene.HubLevel(), true), nullptr);
    Object* a = scene.Find("obj_tpl_leaf" + r + "_a");
    Object* b = scene.Find("obj_tpl_leaf" + r + "_a_b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const std::string first = c.read(*leaf);
    EXPECT_EQ(c.read(*a), first);
    EXPECT_EQ(c.read(*b), first);

    c.change(*a, 2);  // the clone changes: its source and the clone made from it do not
    const std::string onA = c.read(*a);
    EXPECT_NE(onA, first);
    EXPECT_EQ(c.read(*leaf), first);
    EXPECT_EQ(c.read(*b), first);

    c.change(*leaf, 3);  // the template changes: the clones made before do not
    const std::string onLeaf = c.read(*leaf);
    EXPECT_NE(onLeaf, first);
    EXPECT_EQ(c.read(*a), onA);
    EXPECT_EQ(c.read(*b), first);
    // A clone made now starts from the template as it is.
    ASSERT_NE(scene.Clone(*tmpl, "_c", &scene.HubLevel(), true), nullptr);
    EXPECT_EQ(c.read(*scene.Find("obj_tpl_leaf" + r + "_c")), onLeaf);

    c.change(*b, 4);  // the clone of the clone changes alone
    EXPECT_EQ(c.read(*leaf), onLeaf);
    EXPECT_EQ(c.read(*a), onA);
    // The template gone, what its clones share lives on with them.
    ASSERT_TRUE(scene.Delete(tmpl));
    EXPECT_EQ(c.read(*scene.Find("obj_tpl_leaf" + r + "_c")), onLeaf);
    EXPECT_EQ(c.read(*a), onA);
  }
  EXPECT_EQ(traceSpy.CountContaining("[ERROR]"), 0u);
}

TEST_F(SceneTest, FindOrCloneMakesTheCopyOnceAndThenFindsItQuietly) {
  Object* tmpl = scene.Create(Kind::kPlain, "obj_cell");
  scene.Create(Kind::kSprite, "spr_cell_icon", tmpl);
  bool made = false;
  Object* first = scene.FindOrClone("obj_cell", "_1", &scene.HubLevel(), true, made);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(made);
  EXPECT_EQ(scene.Find("spr_cell_icon_1")->Parent(), first);
  // Found as it stands, wherever it is now, and nothing more is made.
  scene.Detach(*first);
  const size_t objects = scene.ObjectCount();
  EXPECT_EQ(scene.FindOrClone("obj_cell", "_1", &scene.HubLevel(), true, made), first);
  EXPECT_FALSE(made);
  EXPECT_TRUE(first->IsInStorage());
  EXPECT_EQ(scene.ObjectCount(), objects);
  EXPECT_EQ(traceSpy.CountContaining("[ERROR]"), 0u);
  // A clash below the top is still an error, and so is a missing template.
  scene.Create(Kind::kPlain, "spr_cell_icon_2");
  EXPECT_EQ(scene.FindOrClone("obj_cell", "_2", nullptr, true, made), nullptr);
  EXPECT_FALSE(made);
  EXPECT_EQ(scene.Find("obj_cell_2"), nullptr);
  EXPECT_EQ(scene.FindOrClone("obj_gone", "_1", nullptr, true, made), nullptr);
  EXPECT_FALSE(made);
  EXPECT_EQ(traceSpy.CountContaining("[ERROR] scene:"), 2u);
}

TEST_F(SceneTest, AClonesHandlersAreItsSourcesUntilEitherSetsItsOwn) {
  Object* tmpl = Button("obj_key", 0, 0, 50, 50, &scene.Storage());
  tmpl->SetPressHandler(
      [this](const platform::PointerEvent& e) { log.push_back("first on " + e.target->Name()); });
  Object* a = scene.Clone(*tmpl, "_a", &scene.HubLevel(), true);
  Object* b = scene.Clone(*a, "_b", &scene.HubLevel(), true);
  ASSERT_NE(b, nullptr);
  b->SetX(100);
  EXPECT_TRUE(te.Tap("obj_key_a"));
  EXPECT_TRUE(te.Tap("obj_key_a_b"));
  // The clone sets its own and the template another: each keeps what it was given.
  a->SetPressHandler(NoteEvent("own of a"));
  tmpl->SetPressHandler(
      [this](const platform::PointerEvent& e) { log.push_back("second on " + e.target->Name()); });
  EXPECT_TRUE(te.Tap("obj_key_a"));
  EXPECT_TRUE(te.Tap("obj_key_a_b"));
  Object* c = scene.Clone(*tmpl, "_c", &scene.HubLevel(), true);
  c->SetX(200);
  EXPECT_TRUE(te.Tap("obj_key_c"));
  // A handler shared with the template may delete the template and its own object.
  tmpl->SetPressHandler([this](const platform::PointerEvent& e) {
    scene.Delete("obj_key");
    scene.Delete(e.target);
    log.push_back("gone");
  });
  Object* d = scene.Clone(*tmpl, "_d", &scene.HubLevel(), true);
  d->SetX(300);
  EXPECT_TRUE(te.Tap("obj_key_d"));
  EXPECT_EQ(scene.Find("obj_key"), nullptr);
  EXPECT_EQ(scene.Find("obj_key_d"), nullptr);
  EXPECT_TRUE(te.Tap("obj_key_c"));
  EXPECT_EQ(log, (std::vector<std::string>{"first on obj_key_a", "first on obj_key_a_b", "own of a",
                                           "first on obj_key_a_b", "second on obj_key_c", "gone",
                                           "second on obj_key_c"}));
}

TEST_F(SceneTest, CloneOntoExistingNamesIsATracedError) {
  Object* tmpl = scene.Create(Kind::kPlain, "obj_back");
  scene.Create(Kind::kSprite, "spr_back", tmpl);
  Object* first = scene.Clone(*tmpl, "_info", nullptr, true);
  ASSERT_NE(first, nullptr);
  const size_t before = scene.LiveObjectCount();

  // The clone's own name exists: the existing object comes back, nothing is made.
  EXPECT_EQ(scene.Clone(*tmpl, "_info", &scene.HubLevel(), true), first);
  EXPECT_TRUE(traceSpy.Contains("obj_back_info"));
  EXPECT_TRUE(first->IsInStorage());

  // Only a descendant's new name exists: null, nothing is made.
  scene.Create(Kind::kText, "spr_back_x");
  const size_t withText = scene.LiveObjectCount();
  EXPECT_EQ(scene.Clone(*tmpl, "_x", nullptr, true), nullptr);
  EXPECT_EQ(scene.Find("obj_back_x"), nullptr);
  EXPECT_EQ(scene.LiveObjectCount(), withText);
  EXPECT_EQ(withText, before + 1);
  EXPECT_EQ(traceSpy.CountContaining("[ERROR] scene: cannot clone"), 2u);
  // The refused clone leaves the names as they were: the clashing one still names its own
  // object, the others are free again.
  ASSERT_NE(scene.Find("spr_back_x"), nullptr);
  EXPECT_EQ(scene.Find("spr_back_x")->GetKind(), Kind::kText);
  EXPECT_NE(scene.Create(Kind::kPlain, "obj_back_x"), nullptr);
  EXPECT_EQ(scene.ObjectCount(), scene.LiveObjectCount());  // every object here is named
}

TEST_F(SceneTest, DeletingAnObjectInsideItsOwnHandlersIsSafe) {
  Object* button = Button("obj_close", 0, 0);
  button->SetPressHandler([&](const platform::PointerEvent& e) {
    EXPECT_TRUE(scene.Delete(e.target));
    EXPECT_EQ(scene.Find("obj_close"), nullptr);
    EXPECT_FALSE(e.target->IsAlive());
    // The name is free at once, even before the dispatch ends.
    EXPECT_NE(scene.Create(Kind::kPlain, "obj_close"), nullptr);
    log.push_back("pressed");
  });
  button->SetReleaseHandler(NoteEvent("released"));  // dies with the object
  EXPECT_TRUE(te.Tap("obj_close"));
  EXPECT_EQ(log, (std::vector<std::string>{"pressed"}));

  // A timer's callback deleting its parent and a parent deleting itself from an animation end.
  Object* holder = scene.Create(Kind::kPlain, "obj_holder", &scene.HubLevel());
  scene.StartTimer(
      "tmr_holder", 0.1, [&] { scene.Delete(holder); }, holder);
  Object* fader = scene.Create(Kind::kSprite, "spr_fader", &scene.HubLevel());
  fader->Animate(platform::AnimProperty::kAlpha, {{0, 0, {1}}, {0.1, 0, {0}}}, false,
                 [&] { scene.Delete(scene.Find("spr_fader")); });
  te.Advance(0.2);
  EXPECT_EQ(scene.Find("obj_holder"), nullptr);
  EXPECT_EQ(scene.Find("spr_fader"), nullptr);
  EXPECT_EQ(scene.RunningTimerCount(), 0u);
}

TEST_F(SceneTest, HandlerThatThrowsIsTracedAndTheDispatchGoesOn) {
  Object* button = Button("obj_fail", 0, 0);
  button->SetPressHandler([](const platform::PointerEvent&) { throw std::runtime_error("boom"); });
  button->SetReleaseHandler(NoteEvent("released"));
  te.Tap("obj_fail");
  EXPECT_TRUE(traceSpy.Contains("[ERROR] scene: press handler of 'obj_fail' failed: boom"));
  EXPECT_EQ(log, (std::vector<std::string>{"released"}));
}

TEST_F(SceneTest, ScreenPositionAppliesParentsPositionScaleAndRotation) {
  Object* outer = scene.Create(Kind::kPlain, "outer", &scene.HubLevel());
  outer->SetPosition(100, 50);
  outer->SetScale(2, 3);
  Object* inner = scene.Create(Kind::kPlain, "inner", outer);
  inner->SetPosition(10, 10);
  EXPECT_DOUBLE_EQ(inner->ScreenPosition().x, 120);
  EXPECT_DOUBLE_EQ(inner->ScreenPosition().y, 80);

  outer->SetScale(1);
  outer->SetRotation(90);  // clockwise on screen: +x of the parent points down
  EXPECT_NEAR(inner->ScreenPosition().x, 90, 1e-9);
  EXPECT_NEAR(inner->ScreenPosition().y, 60, 1e-9);

  // Sprites and texts are centred on their position, layouts start at it.
  outer->SetRotation(0);
  auto* sprite = scene.Create<platform::Sprite>("spr", outer);
  sprite->SetSize(40, 20);
  EXPECT_NEAR(sprite->ScreenCentre().x, 100, 1e-9);
  Object* layout = scene.Create(Kind::kLayout, "lay", outer);
  layout->SetSize(40, 20);
  EXPECT_NEAR(layout->ScreenCentre().x, 120, 1e-9);
  EXPECT_NEAR(layout->ScreenCentre().y, 60, 1e-9);

  // A text's box follows its alignment: left-aligned starts at its position, right-aligned
  // ends there (headless metric: 4 bytes x 10 x 0.5 = 20 wide).
  auto* text = scene.Create<platform::Text>("txt", outer);
  text->SetText("abcd");
  text->SetFontSize(10);
  const struct {
    platform::Align align;
    double centreX;
  } cases[] = {{platform::Align::kLeft, 110},
               {platform::Align::kCentre, 100},
               {platform::Align::kRight, 90}};
  for (const auto& c : cases) {
    text->SetAlignment(c.align);
    EXPECT_NEAR(text->ScreenCentre().x, c.centreX, 1e-9) << static_cast<int>(c.align);
  }
}

TEST_F(SceneTest, ScrollContainerStacksItsChildrenByCellAndScrolls) {
  auto* scroll = scene.Create<platform::ScrollContainer>("scc_list", &scene.HubLevel());
  scroll->SetSize(200, 100);
  std::vector<platform::Text*> lines;
  for (int i = 0; i < 3; ++i) {
    auto* t = scene.Create<platform::Text>("txt_line" + std::to_string(i), scroll);
    t->SetFontSize(10);
    t->SetText(i == 1 ? "two\nlines" : "one");  // 12 and 24 high
    lines.push_back(t);
  }
  // Stacked by each child's own height; texts sit in the middle of their cell.
  EXPECT_DOUBLE_EQ(scroll->ContentLength(), 48);
  EXPECT_DOUBLE_EQ(lines[0]->ScreenPosition().y, 6);
  EXPECT_DOUBLE_EQ(lines[1]->ScreenPosition().y, 24);
  EXPECT_DOUBLE_EQ(lines[2]->ScreenPosition().y, 42);
  EXPECT_DOUBLE_EQ(scroll->VisibleFraction(), 1.0);

  // Fixed cells, a content longer than the viewport, and the position shifts it.
  scroll->SetCellSize(50);
  lines[1]->SetVisible(false);  // takes no cell
  EXPECT_DOUBLE_EQ(scroll->ContentLength(), 100);
  lines[1]->SetVisible(true);
  EXPECT_DOUBLE_EQ(scroll->VisibleFraction(), 100.0 / 150.0);
  int moves = 0;
  scroll->SetMoveHandler([&] { ++moves; });
  scroll->SetPosition01(1.0);
  EXPECT_DOUBLE_EQ(lines[2]->ScreenPosition().y, 125 - 50);
  scroll->SetPosition01(7);  // clamped, no change, no move
  EXPECT_DOUBLE_EQ(scroll->Position(), 1.0);
  EXPECT_EQ(moves, 1);
}

TEST_F(SceneTest, PropertiesRoundTripThroughRecords) {
  auto* edit = scene.Create<platform::TextEdit>("ted_name", &scene.HubLevel());
  edit->SetText("Anna");
  edit->SetCharLimit(12);
  edit->SetPosition(3, 4);
  edit->SetInput(false);
  platform::Value snapshot = edit->SnapshotProperties();

  edit->SetText("changed");
  edit->SetPosition(0, 0);
  edit->SetInput(true);
  edit->SetCharLimit(0);
  EXPECT_TRUE(edit->ApplyProperties(snapshot));
  EXPECT_EQ(edit->GetText(), "Anna");
  EXPECT_EQ(edit->X(), 3);
  EXPECT_FALSE(edit->TakesInput());
  EXPECT_EQ(edit->CharLimit(), 12);

  // A field of the wrong type is refused and traced; the others still apply.
  EXPECT_FALSE(edit->ApplyProperties({{"x", "far"}, {"y", 9}, {"visible", 1}}));
  EXPECT_EQ(edit->X(), 3);
  EXPECT_EQ(edit->Y(), 9);
  EXPECT_TRUE(edit->IsVisible());
  EXPECT_TRUE(traceSpy.Contains("field 'x' must be a number"));
  EXPECT_TRUE(traceSpy.Contains("field 'visible' must be true or false"));
}

TEST_F(SceneTest, GridVerticesAreSetOneByOne) {
  auto* grid = scene.Create<platform::Grid>("grd_panel");
  grid->SetFrame({0, 0, 300, 200}, 20, 10);
  EXPECT_DOUBLE_EQ(grid->Vertex(5).x, 20);
  EXPECT_DOUBLE_EQ(grid->Vertex(5).y, 10);
  EXPECT_DOUBLE_EQ(grid->Vertex(15).x, 300);
  EXPECT_DOUBLE_EQ(grid->Vertex(10).y, 190);
  grid->SetVertex(6, 7, 8);
  EXPECT_DOUBLE_EQ(grid->Vertex(6).x, 7);
  grid->SetVertex(16, 1, 1);
  EXPECT_TRUE(traceSpy.Contains("vertex 16"));
}

TEST_F(SceneTest, RemoteImageUrlObserverAndLoadedTrigger) {
  std::vector<std::string> asked;
  scene.SetRemoteImageObserver([&](platform::Sprite& s) { asked.push_back(s.RemoteUrl()); });
  auto* icon = scene.Create<platform::Sprite>("spr_icon", &scene.HubLevel());
  int loaded = 0;
  icon->SetLoadedHandler([&] { ++loaded; });
  icon->SetRemoteUrl("https://cdn/a.png");
  icon->SetRemoteUrl("https://cdn/b.png");
  EXPECT_EQ(asked, (std::vector<std::string>{"https://cdn/a.png", "https://cdn/b.png"}));

  auto image = std::make_shared<platform::Image>();
  image->width = 4;
  image->height = 2;
  icon->RemoteImageArrived("https://cdn/a.png", image);  // late answer for the old address
  EXPECT_FALSE(icon->IsLoaded());
  EXPECT_EQ(loaded, 0);
  icon->RemoteImageArrived("https://cdn/b.png", image);
  EXPECT_TRUE(icon->IsLoaded());
  EXPECT_EQ(loaded, 1);
  EXPECT_DOUBLE_EQ(icon->DrawSize().w, 4);
}

}  // namespace
}  // namespace scene_test
