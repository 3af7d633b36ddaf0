// Pointer and text input: hit testing, press/release order, waits, drags, touch scrolling,
// cursors and typing.
#include <algorithm>

#include "scene_fixture.h"

namespace scene_test {
namespace {

using platform::Kind;
using platform::Object;
using platform::Point;

// A button bound the way the hub binds its buttons: one pressed slot for everything; a press
// takes the slot and waits for its release (which clears the slot); a release over the
// button runs the action only when the slot holds this button, and then clears the slot.
struct ButtonTest : SceneTest {
  std::string pressed;

  void Bind(Object* button) {
    std::string name = button->Name();
    button->SetPressHandler([this, name](const platform::PointerEvent&) {
      pressed = name;
      log.push_back("press " + name);
      scene.GetInput().WaitRelease([this](const platform::PointerEvent&) {
        log.push_back("report");
        pressed.clear();
      });
    });
    button->SetReleaseHandler([this, name](const platform::PointerEvent&) {
      log.push_back("release " + name);
      if (pressed == name) log.push_back("action " + name);
      pressed.clear();
    });
  }
};

TEST_F(ButtonTest, ReleaseHandlerRunsBeforeTheReleaseReport) {
  Bind(Button("obj_a", 0, 0));
  EXPECT_TRUE(te.Tap("obj_a"));
  EXPECT_EQ(log,
            (std::vector<std::string>{"press obj_a", "release obj_a", "action obj_a", "report"}));
  EXPECT_TRUE(pressed.empty());
}

TEST_F(ButtonTest, PressOnOneReleaseElsewhereFiresNothingAndClearsTheSlot) {
  Bind(Button("obj_a", 0, 0));
  Bind(Button("obj_b", 200, 0));
  struct Case {
    const char* name;
    Point release;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"over another button", {250, 50}, {"press obj_a", "release obj_b", "report"}},
      {"over empty space", {500, 500}, {"press obj_a", "report"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    te.Press("obj_a");
    te.Move(c.release);
    te.Release(c.release);
    EXPECT_EQ(log, c.expected);
    EXPECT_TRUE(pressed.empty());
  }
}

TEST_F(ButtonTest, TwoPointersShareTheSlotSoOnlyTheLastPressedCanFireFirst) {
  Bind(Button("obj_a", 0, 0));
  Bind(Button("obj_b", 200, 0));
  te.Press("obj_a", 0);
  te.Press("obj_b", 1);
  te.Release("obj_a", 0);  // the slot holds obj_b: nothing; the slot is cleared
  te.Release("obj_b", 1);  // the slot is empty now: nothing
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string("action obj_a")), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string("action obj_b")), 0);

  log.clear();
  te.Press("obj_a", 0);
  te.Press("obj_b", 1);
  te.Release("obj_b", 1);
  te.Release("obj_a", 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string("action obj_b")), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string("action obj_a")), 0);
}

TEST_F(SceneTest, TopmostObjectUnderThePointerTakesThePress) {
  Object* low = Button("obj_low", 0, 0);
  Object* high = Button("obj_high", 50, 50);  // overlaps the lower one's corner, attached later
  Object* child = Button("obj_child", 0, 0, 20, 20, low);  // a child lies above its parent
  low->SetPressHandler(NoteEvent("low"));
  high->SetPressHandler(NoteEvent("high"));
  struct Case {
    Point at;
    const char* expected;
  };
  auto hitName = [&](Point p) {
    Object* o = te.input.HitTest(p.x, p.y);
    return o ? o->Name() : std::string("none");
  };
  EXPECT_EQ(hitName({75, 75}), "obj_high");
  EXPECT_EQ(hitName({25, 25}), "obj_low");
  EXPECT_EQ(hitName({10, 10}), "obj_child");
  EXPECT_EQ(hitName({300, 300}), "none");

  low->SetDepth(1);  // depth overrides attach order
  EXPECT_EQ(hitName({75, 75}), "obj_low");
  scene.Attach(*high, scene.HubLevel());
  EXPECT_EQ(hitName({75, 75}), "obj_low");
  low->SetDepth(0);
  EXPECT_EQ(hitName({75, 75}), "obj_high");

  // The topmost one takes the press even without a handler; the one below hears nothing.
  te.Tap(Point{10, 10});
  EXPECT_TRUE(log.empty());
  (void)child;
}

TEST_F(SceneTest, InputOffGatesTheSubtreeAndHiddenObjectsAreNotHit) {
  Object* panel = Button("layout_panel", 0, 0, 400, 400);
  Object* inner = Button("obj_inner", 100, 100, 50, 50, panel);
  inner->SetPressHandler(NoteEvent("inner"));
  panel->SetPressHandler(NoteEvent("panel"));
  Object* below = Button("obj_below", 100, 100, 50, 50);
  scene.AttachAt(*below, scene.HubLevel(), 0);
  below->SetPressHandler(NoteEvent("below"));

  te.Tap(Point{110, 110});
  panel->SetInput(false);  // the whole subtree is deaf; what lies below takes it
  te.Tap(Point{110, 110});
  panel->SetInput(true);
  inner->SetVisible(false);
  te.Tap(Point{110, 110});
  inner->SetVisible(true);
  panel->SetActive(false);
  te.Tap(Point{110, 110});
  panel->SetActive(true);
  scene.HubLevel().SetInput(false);
  te.Tap(Point{110, 110});
  EXPECT_EQ(log, (std::vector<std::string>{"inner", "below", "panel", "below"}));
  EXPECT_FALSE(inner->HearsInput());
}

TEST_F(SceneTest, CellsOfALongScrolledStripAreHitWhereTheyAreDrawn) {
  // 300 cells of three widths, centred sprites among top-left layouts, one hidden (it takes
  // no cell), scrolled half way; the hit cell is the one whose placed box holds the point.
  auto* strip = scene.Create<platform::ScrollContainer>("scc_strip", &scene.HubLevel());
  strip->SetDirection(platform::ScrollContainer::Direction::kHorizontal);
  strip->SetPosition(10, 20);
  strip->SetSize(500, 80);
  std::vector<Object*> cells;
  for (int i = 0; i < 300; ++i) {
    const Kind kind = i % 3 == 0 ? Kind::kSprite : Kind::kLayout;
    Object* c = scene.Create(kind, "obj_cell_" + std::to_string(i), strip);
    const double w = 20 + 10 * (i % 3);
    c->SetSize(w, 60);
    c->SetInputRect(kind == Kind::kSprite ? platform::Rect{-w / 2, -30, w, 60}
                                          : platform::Rect{0, 0, w, 60});
    cells.push_back(c);
  }
  cells[150]->SetVisible(false);
  strip->SetPosition01(0.5);
  for (double x = 12; x < 510; x += 5) {
    Object* expected = nullptr;
    for (Object* c : cells) {
      if (!c->IsVisible()) continue;
      platform::Point at = c->ScreenPosition();  // placed through the strip's own offsets
      const double left = c->GetKind() == Kind::kSprite ? at.x - c->W() / 2 : at.x;
      if (x >= left && x < left + c->W()) expected = c;
    }
    ASSERT_NE(expected, nullptr) << x;
    EXPECT_EQ(te.input.HitTest(x, 40), expected) << x;
  }
  EXPECT_EQ(te.input.HitTest(600, 40), nullptr);  // beside the viewport
}

TEST_F(SceneTest, InputRectanglesFollowScaleRotationAndCrop) {
  Object* holder = scene.Create(Kind::kPlain, "obj_holder", &scene.HubLevel());
  holder->SetPosition(100, 100);
  holder->SetScale(2);
  Object* b = Button("obj_b", 0, 0, 10, 10, holder);  // covers 100..120 on screen
  EXPECT_EQ(te.input.HitTest(119, 119), b);
  EXPECT_EQ(te.input.HitTest(121, 110), nullptr);
  holder->SetScale(1);
  holder->SetRotation(180);  // now covers 90..100
  EXPECT_EQ(te.input.HitTest(95, 95), b);
  EXPECT_EQ(te.input.HitTest(105, 105), nullptr);
  holder->SetRotation(0);
  holder->SetCrop({0, 0, 5, 5});
  EXPECT_EQ(te.input.HitTest(103, 103), b);
  EXPECT_EQ(te.input.HitTest(108, 108), nullptr);
}

TEST_F(SceneTest, PressHandlerDragsAnotherObjectThroughStartStepAndDrop) {
  Object* drum = Button("obj_drum", 0, 0, 100, 300);
  Object* drag = scene.Create(Kind::kPlain, "obj_drag");  // in storage: dragged anyway
  std::vector<double> steps;
  drum->SetPressHandler([&](const platform::PointerEvent&) {
    scene.GetInput().SetDragGesturesSuspended(true);
    EXPECT_TRUE(scene.GetInput().StartDrag(*drag));
  });
  drag->SetDragStartHandler(NoteEvent("start"));
  drag->SetDragStepHandler([&](const platform::PointerEvent& e) { steps.push_back(e.position.y); });
  drag->SetDropHandler([&](const platform::PointerEvent& e) {
    log.push_back("drop");
    scene.GetInput().SetDragGesturesSuspended(false);
    EXPECT_EQ(e.target, drag);
  });
  te.Drag(Point{50, 100}, Point{50, 160}, 3);
  EXPECT_EQ(log, (std::vector<std::string>{"start", "drop"}));
  EXPECT_EQ(steps, (std::vector<double>{120, 140, 160}));
  EXPECT_FALSE(scene.GetInput().DragGesturesSuspended());
  EXPECT_DOUBLE_EQ(te.input.PointerY(), 160);

  // Outside a press there is nothing to drag with.
  EXPECT_FALSE(scene.GetInput().StartDrag(*drag));
  EXPECT_TRUE(traceSpy.Contains("cannot drag 'obj_drag'"));
}

TEST_F(SceneTest, TouchScrollingMovesTheContainerUnlessGesturesAreSuspended) {
  auto* scroll = scene.Create<platform::ScrollContainer>("scc_list", &scene.HubLevel());
  scroll->SetSize(100, 100);
  scroll->SetInputRect({0, 0, 100, 100});
  scroll->SetCellSize(100);
  for (int i = 0; i < 3; ++i) Button("obj_row" + std::to_string(i), 0, 0, 100, 100, scroll);
  scroll->SetScrollBeginHandler(Note("begin"));
  scroll->SetScrollEndHandler(Note("end"));
  int moves = 0;
  scroll->SetMoveHandler([&] { ++moves; });

  // Content 300, viewport 100: dragging up by 100 pixels moves half the range.
  te.Drag(Point{50, 90}, Point{50, -10}, 10);
  EXPECT_NEAR(scroll->Position(), 0.5, 1e-9);
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "end"}));
  EXPECT_GT(moves, 0);

  // A small wobble is a tap, not a scroll; suspended gestures do not scroll.
  te.Drag(Point{50, 50}, Point{50, 55}, 2);
  te.input.SetDragGesturesSuspended(true);
  te.Drag(Point{50, 90}, Point{50, 10}, 4);
  EXPECT_NEAR(scroll->Position(), 0.5, 1e-9);
  EXPECT_EQ(log.size(), 2u);
}

// A vertical list of rows, each a horizontal strip of tiles: the drag's main axis picks the
// container, whichever of the two the press landed in.
TEST_F(SceneTest, NestedContainersTakeTheDragsAlongTheirOwnAxis) {
  struct Case {
    const char* what;
    Point from, to;
    double list, strip;  // positions after the drag
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"vertical drag on a tile scrolls the list",
       {50, 90},
       {55, -10},
       0.5,
       0,
       {"list begin", "list end"}},
      {"horizontal drag on a tile scrolls the strip",
       {90, 50},
       {-10, 45},
       0,
       0.5,
       {"strip begin", "strip end"}},
      {"diagonal drag goes by its larger leg",
       {90, 90},
       {40, 60},
       0,
       0.25,
       {"strip begin", "strip end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene.Delete("scc_list");
    log.clear();
    auto* list = scene.Create<platform::ScrollContainer>("scc_list", &scene.HubLevel());
    list->SetSize(100, 100);
    list->SetInputRect({0, 0, 100, 100});
    list->SetCellSize(100);
    list->SetScrollBeginHandler(Note("list begin"));
    list->SetScrollEndHandler(Note("list end"));
    platform::ScrollContainer* strip = nullptr;
    for (int row = 0; row < 3; ++row) {
      auto* s = scene.Create<platform::ScrollContainer>("scc_strip" + std::to_string(row), list);
      s->SetDirection(platform::ScrollContainer::Direction::kHorizontal);
      s->SetSize(100, 100);
      s->SetInputRect({0, 0, 100, 100});
      s->SetCellSize(100);
      for (int i = 0; i < 3; ++i)
        Button("obj_tile" + std::to_string(row) + std::to_string(i), 0, 0, 100, 100, s);
      if (row == 0) {
        strip = s;
        s->SetScrollBeginHandler(Note("strip begin"));
        s->SetScrollEndHandler(Note("strip end"));
      }
    }
    te.Drag(c.from, c.to, 10);
    EXPECT_NEAR(list->Position(), c.list, 1e-9);
    EXPECT_NEAR(strip->Position(), c.strip, 1e-9);
    EXPECT_EQ(log, c.log);
  }
}

TEST_F(SceneTest, CursorSlotsHoldPaths) {
  platform::Input& in = te.input;
  in.LoadCursor(0, "");
  in.LoadCursor(1, "cursors/cursor");
  in.SetCursor(1);
  in.LoadCursor(4, "cursors/cursor");
  EXPECT_EQ(in.CurrentCursorPath(), "cursors/cursor");
  in.LoadCursor(9, "x");
  in.SetCursor(-1);
  EXPECT_EQ(in.CurrentCursor(), 1);
  EXPECT_EQ(traceSpy.CountContaining("cursor slot"), 2u);
}

TEST_F(SceneTest, TypingGoesToTheFocusedEditWithinItsCharacterLimit) {
  auto* edit = scene.Create<platform::TextEdit>("ted_name", &scene.HubLevel());
  edit->SetInputRect({-50, -10, 100, 20});
  edit->SetCharLimit(4);
  int changes = 0;
  edit->SetChangeHandler([&] { ++changes; });
  edit->SetEnterAction(Note("enter"));

  te.Type("ignored");               // nothing has focus yet
  EXPECT_TRUE(te.Tap("ted_name"));  // a press focuses the edit
  EXPECT_TRUE(edit->HasFocus());
  te.Type("añ");
  te.Type("b\ncdef");  // controls dropped, then the limit (characters, not bytes) stops it
  EXPECT_EQ(edit->GetText(), "añbc");
  te.input.Backspace();
  te.input.Backspace();
  EXPECT_EQ(edit->GetText(), "añ");
  te.input.Backspace();  // a multi-byte character goes whole
  EXPECT_EQ(edit->GetText(), "a");
  te.Enter();
  EXPECT_EQ(log, (std::vector<std::string>{"enter"}));
  EXPECT_EQ(changes, 5);

  // An edit that does not hear input takes no text and runs no enter action.
  edit->SetInput(false);
  te.Type("zz");
  te.Enter();
  EXPECT_EQ(edit->GetText(), "a");
  EXPECT_EQ(log.size(), 1u);

  // Deleting the focused edit clears the focus.
  scene.Delete(edit);
  EXPECT_EQ(te.input.Focused(), nullptr);
}

TEST_F(SceneTest, SecretEditNeverDrawsItsText) {
  auto* edit = scene.Create<platform::TextEdit>("ted_password", &scene.HubLevel());
  edit->SetSecret(true);
  edit->SetPlaceholderText("str_password");
  EXPECT_EQ(edit->DrawnText(), "str_password");
  edit->SetText("hunter22");
  EXPECT_EQ(edit->DrawnText(), "");
  EXPECT_TRUE(edit->DrawnLines().empty());
  EXPECT_DOUBLE_EQ(edit->DrawSize().w, 0);
  EXPECT_EQ(edit->GetText(), "hunter22");
}

}  // namespace
}  // namespace scene_test
