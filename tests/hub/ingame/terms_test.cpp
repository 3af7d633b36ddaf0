// The in-game terms reader: its two pages built from the legal texts (one line object per
// non-blank line, clones reused by number), the tabs, and the thumb and text scrolling each
// other within the track.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub/ingame/ingame_fixture.h"
#include "hub/views/ingame/v_ingameterms.h"

namespace igtest {
namespace {

std::string LongText(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) text += "Line " + std::to_string(i) + "\n";
  return text;
}

class TermsTest : public InGameTest {
 protected:
  // The texts are registered in the constructor because it runs before SetUp, so they are in place
  // before the hub starts. The terms text mixes double breaks, a line of spaces and a final break
  // to exercise the splitting; the privacy text is six plain lines with no final break.
  TermsTest() {
    p.bridge.SetLegalText("terms", "en", "Terms\n\n  \nFirst rule\n\n\nSecond rule\n");
    p.bridge.SetLegalText("privacy", "en", "Privacy\nOne\nTwo\nThree\nFour\nFive");
  }
  hub::v_ingameterms& Reader() { return *Global<hub::v_ingameterms>("v_ingameterms"); }
  platform::ScrollContainer& Box() {
    return *p.te.scene.Get<platform::ScrollContainer>("scc_v_ingameterms");
  }
  // "name:text" of the lines in the container, in order.
  std::vector<std::string> Lines() {
    // A child that is not a text object still gets an entry, with nothing after the colon, so an
    // unexpected object shows up in the comparison.
    std::vector<std::string> out;
    for (platform::Object* o : Box().Children()) {
      auto* t = p.te.scene.As<platform::Text>(o);
      out.push_back(o->Name() + ":" + (t ? t->GetText() : ""));
    }
    return out;
  }
  double ThumbY() { return p.te.scene.Find("spr_v_ingameterms_scroll")->Y(); }
};

TEST_F(TermsTest, EachPageHasOneLinePerNonBlankLineAndClonesAreReused) {
  ShowInGame("v_ingameterms", "terms");
  // The pieces are numbered before blank ones are dropped: "Terms" is 1, the two spaces 2, "First
  // rule" 3 and "Second rule" 4, which leaves a gap in the names.
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"txt_v_ingameterms_1:Terms", "txt_v_ingameterms_3:First rule",
                                      "txt_v_ingameterms_4:Second rule"}))
      << "runs of breaks make no piece; the blank piece 2 no line";
  EXPECT_TRUE(OnScreen("spr_v_ingameterms_button_terms_active"));
  EXPECT_FALSE(OnScreen("spr_v_ingameterms_button_policy_active"));
  EXPECT_TRUE(OnScreen("txt_v_ingameterms_button_policy_passive"));

  Tap("obj_v_ingameterms_button_policy");
  EXPECT_EQ(Reader().CurrentPage(), "policy");
  EXPECT_EQ(Lines().size(), 6u);
  EXPECT_EQ(Lines().front(), "txt_v_ingameterms_1:Privacy");
  // The pointer is kept across two tab changes and compared later, so the clone has to be put
  // aside, not destroyed, when the shorter page shows.
  platform::Object* line6 = p.te.scene.Find("txt_v_ingameterms_6");
  Tap("obj_v_ingameterms_button_terms");
  EXPECT_EQ(Lines().size(), 3u);
  EXPECT_FALSE(line6->IsOnStage()) << "the longer page's line waits in storage";
  Tap("obj_v_ingameterms_button_policy");
  EXPECT_EQ(p.te.scene.Find("txt_v_ingameterms_6"), line6) << "the same clone again";
  // Exists is asked first so that Find is dereferenced just when the object is there; a missing
  // article and one kept off stage both pass.
  EXPECT_FALSE(p.te.scene.Exists("txt_v_ingameterms_ios_article") &&
               p.te.scene.Find("txt_v_ingameterms_ios_article")->IsOnStage())
      << "the iOS extras only on iOS";
}

TEST_F(TermsTest, TheThumbAndTheTextFollowEachOtherWithinTheTrack) {
  // SetUp has already run with the short text, so the new one must be set, then SetLongText
  // called, before the reader is shown.
  p.bridge.SetLegalText("terms", "en", LongText(80));
  Interface().SetLongText();
  ShowInGame("v_ingameterms", "terms");
  hub::v_ingameterms& reader = Reader();
  // The rest needs a page taller than its container; otherwise the thumb would stay at its start.
  ASSERT_LT(Box().VisibleFraction(), 1.0);
  EXPECT_DOUBLE_EQ(ThumbY(), reader.MinY());

  Box().SetPosition01(0.5);
  EXPECT_NEAR(ThumbY(), (reader.MinY() + reader.MaxY()) / 2, 1e-6);
  // Dragging the thumb far past the end keeps it at the end, the text at its bottom.
  p.te.Drag("spr_v_ingameterms_scroll", 0, 5000);
  EXPECT_NEAR(ThumbY(), reader.MaxY(), 1e-6);
  EXPECT_NEAR(Box().Position(), 1.0, 1e-6);
  EXPECT_FALSE(p.te.input.DragGesturesSuspended()) << "back on after the drop";
  // The opposite overshoot checks the clamp at the start of the track as well.
  p.te.Drag("spr_v_ingameterms_scroll", 0, -5000);
  EXPECT_NEAR(ThumbY(), reader.MinY(), 1e-6);
  EXPECT_NEAR(Box().Position(), 0.0, 1e-6);

  // The tab already shown does nothing; Show always starts the page at its top.
  Box().SetPosition01(0.7);
  // 0.7 differs from both ends, so a tab press that rebuilt or reset the page would be noticed.
  Tap("obj_v_ingameterms_button_terms");
  EXPECT_NEAR(Box().Position(), 0.7, 1e-6);
  ShowInGame("v_ingameterms", "terms");
  EXPECT_NEAR(Box().Position(), 0.0, 1e-6);
  EXPECT_DOUBLE_EQ(ThumbY(), reader.MinY());
}

TEST_F(TermsTest, APageThatFitsLeavesTheThumbAtItsStart) {
  ShowInGame("v_ingameterms", "terms");
  // A visible fraction of 1 or more means there is nothing to scroll, so a drag of 200 must move
  // neither thumb nor text.
  ASSERT_GE(Box().VisibleFraction(), 1.0);
  p.te.Drag("spr_v_ingameterms_scroll", 0, 200);
  EXPECT_DOUBLE_EQ(ThumbY(), Reader().MinY());
  EXPECT_NEAR(Box().Position(), 0.0, 1e-6);
}

TEST_F(TermsTest, CloseTakesTheReaderOffTheGame) {
  ShowInGame("v_ingameterms", "policy");
  EXPECT_TRUE(Attached("obj_v_ingameterms"));
  Tap("obj_v_ingameterms_close");
  EXPECT_FALSE(Attached("obj_v_ingameterms"));
}

class TermsIosTest : public TermsTest {
 protected:
  TermsIosTest() : TermsTest() {}
  // The platform is changed before the base SetUp, so the hub starts as on iOS; the other facts
  // stay those of the default Android set.
  void SetUp() override {
    p.facts.platform = "ios";
    TermsTest::SetUp();
  }
};

TEST_F(TermsIosTest, TheTermsPageEndsWithTheArticleAndTheLicenceLink) {
  ShowInGame("v_ingameterms", "terms");
  std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  // The lengths 29 and 36 are those of the two object names, so only the name before the colon is
  // compared and the text may change freely.
  EXPECT_EQ(lines[lines.size() - 2].substr(0, 29), "txt_v_ingameterms_ios_article");
  EXPECT_EQ(lines.back().substr(0, 36), "txt_v_ingameterms_buttons_appleterms");
  Tap("txt_v_ingameterms_buttons_appleterms");
  EXPECT_EQ(p.bridge.Count("OpenUrl"), 1u);
  Tap("obj_v_ingameterms_button_policy");
  // Back on the policy page the last line is an ordinary one again, so the extras must leave with
  // the terms page.
  EXPECT_EQ(Lines().back(), "txt_v_ingameterms_6:Five");
}

}  // namespace
}  // namespace igtest
