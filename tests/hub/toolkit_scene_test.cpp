// Measuring and arranging scene objects, and the text helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub/vazevev/vazevev.h"
#include "hub_fixture.h"

namespace {

using hub::vazevev;

class ToolkitSceneTest : public hubtest::HubTest {
 protected:
  void SetUp() override { CreateHub(); }
  platform::Scene& Scene() { return p.te.scene; }
  // The height is always 40, so the tests vary width alone. With no parent given, the sprite stays
  // in storage.
  platform::Sprite* Box(const std::string& name, double w, platform::Object* parent = nullptr) {
    auto* sprite = Scene().Create<platform::Sprite>(name, parent);
    sprite->SetSize(w, 40);
    return sprite;
  }
};

TEST_F(ToolkitSceneTest, SetObjectsCenteredTable) {
  struct Case {
    std::vector<double> widths;
    std::vector<double> scales;
    double gap;
    std::vector<double> xs;
  };
  // The xs are centres, with the whole row centred on 0. For widths 60 and 20 with gap 20 the row
  // is 100 wide and starts at -50: the first centre is -50 + 30 = -20, its right edge is 10, and
  // after the gap the second centre is 30 + 10 = 40.
  const Case cases[] = {
      {{100}, {1}, 15, {0}},
      {{100, 100}, {1, 1}, 10, {-55, 55}},
      {{100, 100, 100}, {1, 1, 1}, 15, {-115, 0, 115}},
      {{100, 50}, {1, 2}, 0, {-50, 50}},  // drawn widths count their scale
      {{60, 20}, {1, 1}, 20, {-20, 40}},
  };
  int round = 0;
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (size_t i = 0; i < c.widths.size(); ++i) {
      // Rows of earlier rounds stay in the scene, so the round number keeps the names unique for
      // Find.
      names.push_back("spr_row" + std::to_string(round) + "_" + std::to_string(i));
      Box(names.back(), c.widths[i], &Scene().HubLevel())->SetScale(c.scales[i]);
    }
    Toolkit().SetObjectsCentered(names, c.gap);
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_DOUBLE_EQ(Scene().Find(names[i])->X(), c.xs[i]) << "round " << round << " #" << i;
    }
    ++round;
  }
}

TEST_F(ToolkitSceneTest, CenteringUsesTheDefaultGapAndLeavesStoredObjectsInStorage) {
  Box("spr_s1", 100);  // in storage
  Box("spr_s2", 100);
  Scene().Find("spr_s1")->SetY(33);
  Toolkit().SetObjectsCentered({"spr_s1", "spr_s2"});
  // The default gap is 15: 100 + 15 + 100 = 215, so the row starts at -107.5 and the first centre
  // lies 50 further right.
  EXPECT_DOUBLE_EQ(Scene().Find("spr_s1")->X(), -57.5);
  EXPECT_DOUBLE_EQ(Scene().Find("spr_s2")->X(), 57.5);
  EXPECT_DOUBLE_EQ(Scene().Find("spr_s1")->Y(), 33) << "only x changes";
  // Arranging objects must not move them out of storage. A name that is not found answers false,
  // so false alone does not prove that an object is on a level.
  EXPECT_TRUE(Toolkit().topParentIsStorage("spr_s1"));
  EXPECT_FALSE(Toolkit().topParentIsStorage("spr_missing"));
  Scene().Attach("spr_s1", platform::Scene::kHubLevelName);
  EXPECT_FALSE(Toolkit().topParentIsStorage("spr_s1"));
}

TEST_F(ToolkitSceneTest, DrawSizeCountsScaleAndTextMetrics) {
  Box("spr_d", 80)->SetScale(2, 0.5);
  auto size = Toolkit().GetObjectDrawSize("spr_d");
  // 80 x 2 = 160 wide and 40 x 0.5 = 20 high: each axis uses its own scale.
  EXPECT_DOUBLE_EQ(size.w, 160);
  EXPECT_DOUBLE_EQ(size.h, 20);

  auto* text = Scene().Create<platform::Text>("txt_d");
  text->SetText("abcd");
  text->SetFontSize(10);
  size = Toolkit().GetObjectDrawSize("txt_d");
  EXPECT_DOUBLE_EQ(size.w, 20);  // 4 bytes x 10 x 0.5
  EXPECT_DOUBLE_EQ(size.h, 12);  // 1 line x 10 x 1.2

  size = Toolkit().GetObjectDrawSize("spr_nothing");
  // A missing object measures zero and its name is traced, so callers get a usable size instead of
  // a failure.
  EXPECT_EQ(size.w, 0);
  EXPECT_TRUE(trace.Contains("spr_nothing"));
}

TEST_F(ToolkitSceneTest, UnderlineFollowsAlignmentAndIsReused) {
  auto* text = Scene().Create<platform::Text>("txt_link", &Scene().HubLevel());
  text->SetText("abcdefghij");
  // 10 bytes x 20 x 0.5 = 100 wide, and 20 x 1.2 = 24 high.
  text->SetFontSize(20);  // 100 x 24
  text->SetFontColor({0.2, 0.4, 0.6, 1});
  struct Case {
    platform::Align align;
    double x;
  };
  // A left-aligned text runs to the right of its own x, so the middle of its line lies half the
  // width, 50, to the right; a right-aligned one mirrors this. The y of 12 is half the height.
  for (const Case& c : {Case{platform::Align::kLeft, 50}, Case{platform::Align::kRight, -50},
                        Case{platform::Align::kCentre, 0}}) {
    text->SetAlignment(c.align);
    Toolkit().CreateUnderlineText("txt_link");
    // The underline is found again by the text's name plus "_", so repeated calls move the same
    // child instead of adding another.
    auto* line = Scene().Get<platform::Sprite>("txt_link_");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Parent(), text);
    EXPECT_DOUBLE_EQ(line->X(), c.x);
    EXPECT_DOUBLE_EQ(line->Y(), 12);
    EXPECT_EQ(text->Children().size(), 1u) << "one underline, reused";
  }
  auto* line = Scene().Get<platform::Sprite>("txt_link_");
  EXPECT_EQ(line->ImagePath(), "assets/vazevev/resources/back");
  // A child is drawn at its own scale times its parent's, so both enter the product.
  EXPECT_DOUBLE_EQ(line->ScaleX() * 64 * text->ScaleX(), 100);
  EXPECT_DOUBLE_EQ(line->ScaleY(), 0.04);
  EXPECT_DOUBLE_EQ(line->Tint().g, 0.4);

  // A scaled text: the line spans the drawn width in the text's own units.
  text->SetScale(2);
  // The drawn width is now 200, but the parent's scale of 2 is applied to the child as well, so
  // the line's own scale has to stay as it was: 200 / 2 = 100. The pointer fetched earlier still
  // serves because the sprite is reused.
  Toolkit().CreateUnderlineText("txt_link");
  EXPECT_DOUBLE_EQ(line->ScaleX() * 64, 100);
}

TEST_F(ToolkitSceneTest, FindAllTextsAndShadows) {
  // The panel is created before the title, so a depth-first walk in creation order lists the
  // panel's three texts ahead of the root's own.
  auto* root = Scene().Create(platform::Kind::kPlain, "obj_root");
  auto* panel = Scene().Create(platform::Kind::kLayout, "layout_panel", root);
  Scene().Create<platform::Text>("txt_title", root);
  Scene().Create<platform::Text>("txt_body", panel);
  auto* label = Scene().Create<platform::Text>("txt_label", panel);
  Scene().Create<platform::Text>("txt_inner", label);  // under a text: not searched
  Scene().Create<platform::Sprite>("spr_icon", panel);
  Scene().Create<platform::Text>("obj_caption_txt", panel);  // "txt" anywhere in the name

  EXPECT_EQ(Toolkit().FindAllTexts("obj_root"),
            (std::vector<std::string>{"txt_body", "txt_label", "obj_caption_txt", "txt_title"}));
  // Names in the second argument are left out of the result; the order of the rest does not
  // change.
  EXPECT_EQ(Toolkit().FindAllTexts("obj_root", {"txt_label"}),
            (std::vector<std::string>{"txt_body", "obj_caption_txt", "txt_title"}));

  Toolkit().SetEffectsInTexts({"txt_title", "txt_body"});
  // Called without numbers, the shadow gets the default offset 3.47 and opacity 0.25.
  const auto& shadow = Scene().Get<platform::Text>("txt_title")->Shadow();
  EXPECT_TRUE(shadow.on);
  EXPECT_DOUBLE_EQ(shadow.dy, 3.47);
  EXPECT_DOUBLE_EQ(shadow.alpha, 0.25);
  Toolkit().SetEffectsInTexts({"txt_label"}, 5, 0.5);
  EXPECT_DOUBLE_EQ(Scene().Get<platform::Text>("txt_label")->Shadow().dy, 5);
  // The shadow on txt_label is not passed down to the text beneath it.
  EXPECT_FALSE(Scene().Get<platform::Text>("txt_inner")->Shadow().on);
}

TEST_F(ToolkitSceneTest, ScalesAndColours) {
  // SetUp has already created the hub, but the screen size has to be in place before Start.
  p.facts.screenWidth = 768;
  p.facts.screenHeight = 1366;
  Start();
  Box("spr_bg", 10);
  Toolkit().SetBackgroundScale("spr_bg");
  EXPECT_DOUBLE_EQ(Scene().Find("spr_bg")->ScaleX(), 2.02);
  EXPECT_DOUBLE_EQ(Scene().Find("spr_bg")->ScaleY(), 2.02);

  Box("spr_a", 10);
  Box("spr_b", 10);
  // Without a number the list gets the hub's own scale factor. The later call with 1.5 must change
  // spr_a and leave spr_b alone.
  Toolkit().SetScaleOfObjectList({"spr_a", "spr_b"});
  EXPECT_DOUBLE_EQ(Scene().Find("spr_a")->ScaleY(), Toolkit().GetScaleFactor());
  Toolkit().SetScaleOfObjectList({"spr_a"}, 1.5);
  EXPECT_DOUBLE_EQ(Scene().Find("spr_a")->ScaleX(), 1.5);
  EXPECT_DOUBLE_EQ(Scene().Find("spr_b")->ScaleX(), Toolkit().GetScaleFactor());

  // Channels go from 0-255 to 0-1, so 51 / 255 = 0.2. A single number gives a number; a list of
  // three gives a record with r, g and b.
  EXPECT_DOUBLE_EQ(vazevev::ChangeColorValue(51.0), 0.2);
  EXPECT_EQ(vazevev::ChangeColorValue(platform::Value{255, 0, 51}),
            (platform::Value{{"r", 1.0}, {"g", 0.0}, {"b", 0.2}}));
}

}  // namespace
