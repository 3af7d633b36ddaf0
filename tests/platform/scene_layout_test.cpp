// Text metrics and the layout loader.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/layout_loader.h"
#include "scene_fixture.h"

namespace scene_test {
namespace {

using platform::Kind;
using platform::Object;

// Checks two things: how text without a real font is sized, and how JSON layouts become scene
// objects. The sizing tests compare widths and heights worked out by hand from the byte count and
// font size, first on the metrics alone and then through a text object that asks its scene for
// them. The layout tests pass JSON to a loader bound to the fixture's scene, then look the objects
// up by name in that scene. Failures show up as a null root or as lines in the fixture's trace
// spy.
struct MeasureCase {
  const char* text;
  double fontSize, widthLimit;
  double w, h;
};

TEST(HeadlessTextMetricsTest, MeasuresBytesAndLinesAndWrapsByWords) {
  // At size 10 a byte is 5 wide. "one two" is 7 bytes, so 35 fits a limit of 40 but not 30, while
  // adding " three" would make 65. The space at a break is not counted in either line's width.
  const MeasureCase cases[] = {
      {"", 20, 0, 0, 0},
      {"abcd", 20, 0, 40, 24},            // 4 bytes x 20 x 0.5, one line x 20 x 1.2
      {"ab\nabcdef", 10, 0, 30, 24},      // the widest line, two lines
      {"ñ", 10, 0, 10, 12},               // bytes, not characters
      {"one two three", 10, 40, 35, 24},  // "one two" / "three"
      {"one two three", 10, 30, 25, 36},  // "one" / "two" / "three"
      {"unbreakable", 10, 20, 55, 12},    // a word wider than the limit stays whole
      {"a\n\nb", 10, 0, 5, 36},           // an empty line still counts
  };
  platform::HeadlessTextMetrics metrics;
  for (const MeasureCase& c : cases) {
    SCOPED_TRACE(c.text);
    platform::Size s = metrics.Measure(c.text, c.fontSize, c.widthLimit);
    EXPECT_DOUBLE_EQ(s.w, c.w);
    EXPECT_DOUBLE_EQ(s.h, c.h);
  }
}

TEST_F(SceneTest, TextDrawSizeUsesTheSceneMetricsAndFitsWithinItsLimits) {
  auto* t = scene.Create<platform::Text>("txt_title", &scene.HubLevel());
  t->SetText("abcdefghij");  // 10 bytes
  t->SetFontSize(20);
  EXPECT_DOUBLE_EQ(t->DrawSize().w, 100);

  t->SetMaxFontSize(10);
  EXPECT_DOUBLE_EQ(t->DrawnFontSize(), 10);
  // Zero lifts the cap. The last check depends on it: a height of 24 needs the full size of 20.
  t->SetMaxFontSize(0);

  // Without wrapping it shrinks to the width limit, but not below the minimum.
  t->SetWrap(false);
  // At size 20 the text is 100 wide, so halving the size to 10 makes it fit 50.
  t->SetWidthLimit(50);
  EXPECT_DOUBLE_EQ(t->DrawnFontSize(), 10);
  // The minimum wins over the width limit: at 16 the text is 80 wide and overruns 50.
  t->SetMinFontSize(16);
  EXPECT_DOUBLE_EQ(t->DrawnFontSize(), 16);

  // Another metric set on the scene is used at once.
  struct Fixed : platform::TextMetrics {
    // Ignores its arguments, so a width of 7 can only come from this object and not from an
    // earlier measurement.
    platform::Size Measure(std::string_view, double, double) const override { return {7, 3}; }
  };
  scene.SetTextMetrics(std::make_shared<Fixed>());
  // With wrapping back on, the width limit no longer shrinks the font.
  t->SetWrap(true);
  EXPECT_DOUBLE_EQ(t->DrawSize().w, 7);
  // Null brings back the byte-based sizes instead of leaving the scene without metrics: 20 x 1.2 =
  // 24.
  scene.SetTextMetrics(nullptr);
  EXPECT_DOUBLE_EQ(t->DrawSize().h, 24);  // one line: the word is wider than the limit
}

// The base fixture is built before this member, so the scene exists when the loader binds to it.
struct LayoutTest : SceneTest {
  platform::LayoutLoader loader{scene};
};

TEST_F(LayoutTest, LoadsATreeIntoStorageWithEveryKindsFields) {
  Object* root = loader.LoadText(R"({
    "kind": "layout", "name": "v_demo", "w": 1536, "h": 2732,
    "children": [
      {"kind": "sprite", "name": "spr_demo_back", "image": "vazevev/resources/back",
       "x": 768, "y": 1366, "scale": [24, 42.7], "color": "#ff000080"},
      {"kind": "text", "name": "txt_demo_title", "text": "str_title", "font_size": 90,
       "align": "left", "shadow": {"dy": 2}, "width_limit": 800, "input_rect": [0, 0, 10, 10]},
      {"kind": "text_edit", "name": "ted_demo_field", "char_limit": 30, "secret": true,
       "placeholder": "str_hint"},
      {"kind": "grid", "name": "grd_demo", "frame": [0, 0, 300, 200, 20, 20]},
      {"kind": "scroll", "name": "scc_demo", "w": 500, "h": 400, "cell": 100,
       "direction": "horizontal", "visible": false,
       "children": [{"name": "obj_demo_cell", "input_rect": [[0, 0, 5, 5], [10, 0, 5, 5]]}]}
    ]})",
                                 "demo");
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->IsInStorage());
  // Counts direct children only; the cell belongs to the scroll container.
  EXPECT_EQ(root->Children().size(), 5u);
  EXPECT_TRUE(traceSpy.Lines().empty());

  auto* back = scene.Get<platform::Sprite>("spr_demo_back");
  EXPECT_EQ(back->ImagePath(), "vazevev/resources/back");
  EXPECT_DOUBLE_EQ(back->ScaleY(), 42.7);
  EXPECT_DOUBLE_EQ(back->Tint().r, 1.0);
  // The last two hex digits are alpha: 0x80 is 128, about 0.502 of 255.
  EXPECT_NEAR(back->Tint().a, 128 / 255.0, 1e-12);
  auto* title = scene.Get<platform::Text>("txt_demo_title");
  EXPECT_EQ(title->Alignment(), platform::Align::kLeft);
  // Giving only "dy" is enough to switch the shadow on.
  EXPECT_TRUE(title->Shadow().on);
  EXPECT_DOUBLE_EQ(title->Shadow().dy, 2);
  EXPECT_EQ(title->InputRects().size(), 1u);
  auto* field = scene.Get<platform::TextEdit>("ted_demo_field");
  EXPECT_EQ(field->CharLimit(), 30);
  EXPECT_TRUE(field->IsSecret());
  EXPECT_DOUBLE_EQ(scene.Get<platform::Grid>("grd_demo")->Vertex(15).x, 300);
  auto* scroll = scene.Get<platform::ScrollContainer>("scc_demo");
  EXPECT_EQ(scroll->GetDirection(), platform::ScrollContainer::Direction::kHorizontal);
  EXPECT_FALSE(scroll->IsVisible());
  // A list of lists gives several rectangles, while the title's flat list of four numbers gave
  // one.
  EXPECT_EQ(scene.Find("obj_demo_cell")->InputRects().size(), 2u);
  // A record without "kind" becomes a plain object.
  EXPECT_EQ(scene.Find("obj_demo_cell")->GetKind(), Kind::kPlain);
}

TEST_F(LayoutTest, BadInputIsTracedAndNeverCrashes) {
  // Must exist before the loop so that the "name taken" row collides with it.
  scene.Create(Kind::kPlain, "obj_taken");
  struct Case {
    const char* name;
    const char* json;
    bool rootMade;
    const char* trace;
  };
  // The rows share one scene and their objects stay in it, so names must differ between rows
  // unless a clash is intended. In the bad child row, 5 is not a record and the inner "obj_p"
  // clashes with its own parent, which is already made by then.
  const Case cases[] = {
      {"not json", "{\"kind\": ", false, "not JSON"},
      {"root not a record", "[1, 2]", false, "the root must be a record"},
      {"unknown kind", R"({"kind": "video", "name": "x1"})", false, "unknown kind"},
      {"name taken", R"({"name": "obj_taken"})", false, "'obj_taken' exists"},
      {"name not text", R"({"name": 5})", false, "a name must be a text"},
      {"bad field kept object", R"({"name": "obj_f", "x": "left", "y": 4})", true,
       "field 'x' must be a number"},
      {"bad child skipped",
       R"({"name": "obj_p", "children": [5, {"name": "obj_p"}, {"name": "obj_k"}]})", true,
       "an object must be a record"},
      {"children not a list", R"({"name": "obj_q", "children": {}})", true, "must be a list"},
      {"bad color", R"({"name": "obj_c", "color": [2, 0, 0]})", true, "field 'color'"},
      {"bad vertices", R"({"kind": "grid", "name": "grd_v", "vertices": [1, 2]})", true,
       "field 'vertices'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a message left by an earlier row could satisfy the checks below.
    traceSpy.Clear();
    Object* root = loader.LoadText(c.json, "case.json");
    EXPECT_EQ(root != nullptr, c.rootMade);
    EXPECT_TRUE(traceSpy.Contains(c.trace));
    EXPECT_TRUE(traceSpy.Contains("case.json")) << traceSpy.Lines().front();
  }
  // The bad "x" did not stop "y" from being applied.
  EXPECT_DOUBLE_EQ(scene.Find("obj_f")->Y(), 4);
  EXPECT_NE(scene.Find("obj_k"), nullptr);  // the valid sibling after the bad ones
  EXPECT_EQ(scene.Find("obj_k")->Parent(), scene.Find("obj_p"));
  EXPECT_EQ(scene.Find("obj_p")->Children().size(), 1u);
}

TEST_F(LayoutTest, LoadsModuleFilesFromTheAssetFolder) {
  // The process id keeps test processes running at the same time out of one another's folder.
  const std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / ("scene_layouts_" + std::to_string(::getpid()));
  const std::string layouts = (dir / "layouts").string();
  std::filesystem::create_directories(layouts);
  {
    // The enclosing block closes the stream, which flushes the JSON to disk before the loader
    // reads it.
    std::ofstream out(layouts + "/v_file.json");
    out << R"({"kind": "layout", "name": "v_file", "children": [{"kind": "sprite", "name": "spr_f"}]})";
  }
  // Takes the asset root and a bare module name; the loader itself adds the "layouts" folder and
  // the ".json" ending.
  Object* root = loader.LoadModule(dir.string(), "v_file");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Name(), "v_file");
  EXPECT_EQ(loader.LoadModule(dir.string(), "v_missing"), nullptr);
  EXPECT_TRUE(traceSpy.Contains("cannot read the file"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace scene_test
