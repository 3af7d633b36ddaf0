// The frame's draw list: what is painted, in which order, within which clip, and what is left
// out as off screen. Measured with the headless text metric, so no SDL is involved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/test_engine.h"
#include "sdl/draw_list.h"

namespace sdl_test {
namespace {

using platform::Kind;

// Builds small scenes on a headless engine, turns them into a draw list over a 200 x 200 viewport
// and compares order, alpha, clips, culling and transforms with expected values. Names() does the
// build: it fills the fixture's shared list and returns the names in paint order, so a test must
// call it before reading list.items or list.culled, and again after changing the scene. The text
// box and scroll tests skip the list and call the layout functions directly, the latter taking the
// container's own answers as reference.
struct DrawListTest : ::testing::Test {
  headless::TestEngine te;
  platform::Scene& scene = te.scene;
  platform::DrawList list;

  // Without a parent the sprite hangs on the hub level; with one, x and y count from that parent.
  platform::Sprite* Sprite(const std::string& name, double x, double y, double w = 10,
                           double h = 10, platform::Object* parent = nullptr) {
    auto* s = scene.Create<platform::Sprite>(name, parent ? parent : &scene.HubLevel());
    s->SetPosition(x, y);
    s->SetSize(w, h);
    return s;
  }
  std::vector<std::string> Names() {
    // The same list is used for each build, so tests that call Names() repeatedly hold only if a
    // build drops the items of the one before.
    platform::BuildDrawList(scene, {0, 0, 200, 200}, list);
    std::vector<std::string> names;
    for (const auto& item : list.items) names.push_back(item.object->Name());
    return names;
  }
};

TEST_F(DrawListTest, OrderFollowsAttachOrderAndDepthAcrossLevels) {
  Sprite("spr_a", 50, 50);
  Sprite("spr_b", 50, 50);
  auto* widget = scene.Create<platform::Sprite>("spr_widget", &scene.InterfaceLayer());
  widget->SetPosition(50, 50);
  widget->SetSize(10, 10);
  // Created after the widget but expected before it: the order of the levels outranks the order of
  // creation.
  Sprite("spr_game", 50, 50, 10, 10, &scene.GameLevel());
  EXPECT_EQ(Names(), (std::vector<std::string>{"spr_a", "spr_b", "spr_game", "spr_widget"}));

  // Depth sorts within the hub level: spr_b at 1 now comes before spr_a at 2, while the sprites of
  // the other levels keep their places after both.
  scene.Find("spr_a")->SetDepth(2);
  scene.Find("spr_b")->SetDepth(1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"spr_b", "spr_a", "spr_game", "spr_widget"}));
}

TEST_F(DrawListTest, HiddenInactiveTransparentAndStoredObjectsAreLeftOut) {
  auto* group = scene.Create<platform::Layout>("lay_group", &scene.HubLevel());
  Sprite("spr_in_group", 50, 50, 10, 10, group);
  Sprite("spr_kept", 80, 80);
  // Created without a parent, so it is attached to no level. It gets a size so that an empty box
  // cannot be the reason it is left out.
  scene.Create<platform::Sprite>("spr_stored")->SetSize(10, 10);
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> drawn;
  };
  // The cases build on each other and must run in this order: each change first undoes the
  // previous one, then applies its own. The last sets alpha back to 1 before detaching, so that
  // only the detachment can hide the group.
  const Case cases[] = {
      {"all shown", [] {}, {"spr_in_group", "spr_kept"}},
      {"group hidden", [&] { group->SetVisible(false); }, {"spr_kept"}},
      {"group back, inactive",
       [&] { group->SetVisible(true), group->SetActive(false); },
       {"spr_kept"}},
      {"group back, transparent",
       [&] { group->SetActive(true), group->SetAlpha(0); },
       {"spr_kept"}},
      {"group detached", [&] { group->SetAlpha(1), scene.Detach(*group); }, {"spr_kept"}},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(Names(), c.drawn) << c.what;
  }
}

TEST_F(DrawListTest, AlphaMultipliesDownTheChain) {
  auto* outer = scene.Create<platform::Layout>("lay_outer", &scene.HubLevel());
  outer->SetAlpha(0.5);
  auto* inner = scene.Create<platform::Layout>("lay_inner", outer);
  inner->SetAlpha(0.5);
  Sprite("spr_faint", 50, 50, 10, 10, inner)->SetAlpha(0.8);
  // Called to fill the list; the returned names are not needed.
  Names();
  ASSERT_EQ(list.items.size(), 1u);
  // 0.5 x 0.5 x 0.8 = 0.2, the two layouts' alpha times the sprite's own.
  EXPECT_DOUBLE_EQ(list.items[0].alpha, 0.2);
}

TEST_F(DrawListTest, OffScreenObjectsAreCulledAndCropsClip) {
  Sprite("spr_inside", 100, 100);
  // Ten wide at x 198, it crosses the right edge at 200 and must stay, while the next two lie
  // wholly outside.
  Sprite("spr_partly", 198, 100);
  Sprite("spr_right", 300, 100);
  Sprite("spr_above", 100, -20);
  auto* panel = scene.Create<platform::Layout>("lay_panel", &scene.HubLevel());
  panel->SetPosition(20, 20);
  // The crop counts from the panel's own position, so 0..50 becomes 20..70 on screen in both
  // directions. The sprite at 80 in the panel lands at x 100, inside the viewport but past 70.
  panel->SetCrop({0, 0, 50, 50});
  Sprite("spr_in_crop", 25, 25, 10, 10, panel);
  Sprite("spr_cut_by_crop", 80, 25, 10, 10, panel);  // on screen, but outside the crop

  EXPECT_EQ(Names(), (std::vector<std::string>{"spr_inside", "spr_partly", "spr_in_crop"}));
  // spr_right, spr_above and spr_cut_by_crop: what a crop hides entirely counts as culled too.
  EXPECT_EQ(list.culled, 3u);
  const platform::DrawItem& cropped = list.items.back();
  const platform::ScreenRect& clip = list.clips[cropped.clip];
  EXPECT_DOUBLE_EQ(clip.x0, 20);
  EXPECT_DOUBLE_EQ(clip.y0, 20);
  EXPECT_DOUBLE_EQ(clip.x1, 70);
  EXPECT_DOUBLE_EQ(clip.y1, 70);
  EXPECT_EQ(list.items.front().clip, 0u) << "unclipped objects use the viewport";
}

TEST_F(DrawListTest, TextBoxFollowsAlignment) {
  auto* text = scene.Create<platform::Text>("txt_label", &scene.HubLevel());
  text->SetText("abcd");  // headless metric: 4 x 10 x 0.5 = 20 wide, 12 high
  text->SetFontSize(10);
  struct Case {
    platform::Align align;
    double x;
  };
  for (const Case& c : {Case{platform::Align::kLeft, 0}, Case{platform::Align::kCentre, -10},
                        Case{platform::Align::kRight, -20}}) {
    text->SetAlignment(c.align);
    // The box is relative to the text's position. A label 20 wide starts at 0, at -20 / 2 = -10 or
    // at -20, while y stays -12 / 2 = -6 for all three alignments.
    platform::Rect box = platform::TextBox(*text);
    EXPECT_DOUBLE_EQ(box.x, c.x);
    EXPECT_DOUBLE_EQ(box.y, -6);
    EXPECT_DOUBLE_EQ(box.w, 20);
    EXPECT_DOUBLE_EQ(box.h, 12);
  }
}

TEST_F(DrawListTest, ScrollOffsetsMatchTheContainersOwn) {
  using Direction = platform::ScrollContainer::Direction;
  struct Case {
    Direction direction;
    double cell;
    double position;
  };
  // Vertical cases reach both ends of the scroll range, horizontal ones lie between, and each
  // direction runs with and without a cell size.
  const Case cases[] = {{Direction::kVertical, 0, 0},
                        {Direction::kVertical, 0, 0.5},
                        {Direction::kVertical, 25, 1},
                        {Direction::kHorizontal, 0, 0.3},
                        {Direction::kHorizontal, 40, 0.7}};
  int n = 0;
  for (const Case& c : cases) {
    // Containers of earlier cases stay in the scene, so the number keeps their names and their
    // children's apart.
    const std::string id = std::to_string(n++);
    auto* scroll = scene.Create<platform::ScrollContainer>("scc_" + id, &scene.HubLevel());
    scroll->SetSize(60, 50);
    scroll->SetDirection(c.direction);
    scroll->SetCellSize(c.cell);
    // Centred and top-left kinds, a scaled child, a hidden one that takes no cell.
    Sprite("spr_" + id + "_a", 3, 2, 20, 30, scroll);
    auto* plain = scene.Create<platform::Layout>("lay_" + id + "_b", scroll);
    plain->SetSize(15, 45);
    Sprite("spr_" + id + "_hidden", 0, 0, 20, 20, scroll)->SetVisible(false);
    auto* text = scene.Create<platform::Text>("txt_" + id + "_c", scroll);
    text->SetText("scroll");
    text->SetScale(1.5);
    Sprite("spr_" + id + "_d", 0, 0, 12, 18, scroll);
    scroll->SetPosition01(c.position);

    std::vector<platform::Point> offsets;
    platform::ScrollChildOffsets(*scroll, offsets);
    // The hidden child has an entry too, which lets offsets and Children() share one index. The
    // loop below relies on equal lengths.
    ASSERT_EQ(offsets.size(), scroll->Children().size());
    for (size_t i = 0; i < offsets.size(); ++i) {
      platform::Point want = scroll->ChildOffset(*scroll->Children()[i]);
      EXPECT_DOUBLE_EQ(offsets[i].x, want.x) << "case " << id << " child " << i;
      EXPECT_DOUBLE_EQ(offsets[i].y, want.y) << "case " << id << " child " << i;
    }
  }
}

TEST_F(DrawListTest, TransformsAgreeWithTheScene) {
  auto* parent = scene.Create<platform::Layout>("lay_parent", &scene.HubLevel());
  parent->SetPosition(40, 30);
  parent->SetRotation(30);
  // Uneven scale under a rotation makes the order of the matrix steps matter; with an even scale a
  // swapped order could go unnoticed.
  parent->SetScale(1.5, 0.75);
  auto* scroll = scene.Create<platform::ScrollContainer>("scc_list", parent);
  scroll->SetSize(100, 100);
  Sprite("spr_row_1", 10, 0, 20, 20, scroll);
  // The second row is the one compared, because its place also depends on the scroll layout and
  // not just on its own position.
  auto* row = Sprite("spr_row_2", 10, 0, 20, 20, scroll);
  Names();
  // Only the two sprites make items; the layout and the scroll container add none, so index 1 is
  // spr_row_2.
  ASSERT_EQ(list.items.size(), 2u);
  const platform::Affine want = row->ScreenTransform();
  const platform::Affine& got = list.items[1].transform;
  EXPECT_NEAR(got.a, want.a, 1e-9);
  EXPECT_NEAR(got.b, want.b, 1e-9);
  EXPECT_NEAR(got.c, want.c, 1e-9);
  EXPECT_NEAR(got.d, want.d, 1e-9);
  EXPECT_NEAR(got.tx, want.tx, 1e-9);
  EXPECT_NEAR(got.ty, want.ty, 1e-9);
}

}  // namespace
}  // namespace sdl_test
