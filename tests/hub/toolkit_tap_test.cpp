// Tap sounds, tap dips, and remote images handed over one per timer run.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hub/vazevev/vazevev.h"
#include "hub_fixture.h"

namespace {

using hub::vazevev;

class TapTest : public hubtest::HubTest {
 protected:
  void SetUp() override {
    CreateHub();
    // The scene creates the sprite and the fixture just keeps a plain pointer, which must not be
    // deleted here.
    button = p.te.scene.Create<platform::Sprite>("spr_button", &p.te.scene.HubLevel());
    button->SetSize(100, 100);
  }
  platform::Sprite* button = nullptr;
};

TEST_F(TapTest, SoundOfEachTapKind) {
  struct Case {
    int kind;
    const char* sound;
  };
  // The kinds 0 and 99 match none of the named ones and fall back to the keyboard sound, so an
  // unknown kind is still heard.
  for (const Case& c : {Case{vazevev::KeyboardTap, "assets/shared/audio/01"},
                        Case{vazevev::ButtonTap, "assets/shared/audio/09"},
                        Case{vazevev::LikeTap, "assets/shared/audio/02"},
                        Case{vazevev::UnlikeTap, "assets/shared/audio/03"},
                        Case{0, "assets/shared/audio/01"}, Case{99, "assets/shared/audio/01"}}) {
    // The recorder keeps adding calls, so without this the count of one would fail from the second
    // row on.
    p.sound.Clear();
    Toolkit().PlayTapSound(c.kind);
    ASSERT_EQ(p.sound.Calls().size(), 1u) << c.kind;
    EXPECT_EQ(p.sound.Calls()[0].what, "effect");
    EXPECT_EQ(p.sound.Calls()[0].arg, c.sound) << c.kind;
    EXPECT_EQ(p.sound.Calls()[0].value, 0) << "not looped";
  }
}

TEST_F(TapTest, ScaleDipReturnsEachAxisToItsOwnScale) {
  // Unequal axes show that the dip multiplies each scale rather than setting a fixed one: 1.2 x
  // 0.98 = 1.176 and 1.0 x 0.98 = 0.98 at the low point, 0.1 s in.
  button->SetScale(1.2, 1.0);
  Toolkit().TapAnimation(vazevev::ScaleAnimation, "spr_button");
  p.te.Advance(0.1);
  EXPECT_NEAR(button->ScaleX(), 1.176, 1e-6);
  EXPECT_NEAR(button->ScaleY(), 0.98, 1e-6);
  p.te.Advance(0.15);
  // Exact equality is intended: any rounding left over would add up as a button is tapped again
  // and again.
  EXPECT_DOUBLE_EQ(button->ScaleX(), 1.2);
  EXPECT_DOUBLE_EQ(button->ScaleY(), 1.0);
  EXPECT_FALSE(Toolkit().IsTapAnimationRunning("spr_button"));
}

TEST_F(TapTest, OpacityDip) {
  button->SetAlpha(0.8);
  Toolkit().TapAnimation(vazevev::AlpAnimation, "spr_button");
  p.te.Advance(0.1);
  // The opacity drops to 0.7 of its starting value: 0.8 x 0.7 = 0.56.
  EXPECT_NEAR(button->Alpha(), 0.56, 1e-6);
  p.te.Advance(0.15);
  EXPECT_DOUBLE_EQ(button->Alpha(), 0.8);
  EXPECT_DOUBLE_EQ(button->ScaleX(), 1.0) << "the opacity dip leaves the scale alone";
}

TEST_F(TapTest, TwoTapsWithinTheDipPlayTwoSoundsAndOneDip) {
  auto tap = [&] {
    Toolkit().PlayTapSound(vazevev::ButtonTap);
    Toolkit().TapAnimation(vazevev::ScaleAnimation, "spr_button");
  };
  tap();
  p.te.Advance(0.15);
  const double during = button->ScaleX();
  // The first dip is on its way back up here. Restarting would make it last beyond the check at
  // 0.21 s, and stacking could take the half-dipped scale as the one to return to.
  tap();  // neither restarts nor stacks
  EXPECT_DOUBLE_EQ(button->ScaleX(), during);
  p.te.Advance(0.06);  // past the first dip's end
  EXPECT_DOUBLE_EQ(button->ScaleX(), 1.0);
  EXPECT_FALSE(Toolkit().IsTapAnimationRunning("spr_button"));
  // The guard against overlapping applies to the animation alone; both taps are heard.
  EXPECT_EQ(p.sound.Effects().size(), 2u);

  // After the dip a new tap dips again.
  tap();
  p.te.Advance(0.1);
  EXPECT_NEAR(button->ScaleX(), 0.98, 1e-6);
}

// Whether a dip is running cannot depend solely on its end being reported. Otherwise one replaced
// dip would leave the button marked as busy and it would never dip again.
TEST_F(TapTest, ADipCutShortDoesNotBlockLaterDips) {
  Toolkit().TapAnimation(vazevev::ScaleAnimation, "spr_button");
  p.te.Advance(0.05);
  // Another animation of the scale replaces the dip, whose end never comes.
  button->Animate(platform::AnimProperty::kScale, {{0.0, 0, {1.0, 1.0}}, {0.05, 0, {1.0, 1.0}}});
  p.te.Advance(0.1);
  Toolkit().TapAnimation(vazevev::ScaleAnimation, "spr_button");
  p.te.Advance(0.1);
  EXPECT_NEAR(button->ScaleX(), 0.98, 1e-6);
}

TEST_F(TapTest, UnknownKindAndMissingObject) {
  Toolkit().TapAnimation(7, "spr_button");
  EXPECT_TRUE(trace.Contains("[ERROR] TapAnimation"));
  // A refused kind must not leave the object marked as running, or it would block the next proper
  // tap.
  EXPECT_FALSE(Toolkit().IsTapAnimationRunning("spr_button"));
  trace.Clear();
  Toolkit().TapAnimation(vazevev::ScaleAnimation, "spr_missing");
  EXPECT_TRUE(trace.Contains("spr_missing"));
}

// ---- Remote images -----------------------------------------------------------------------

class RemoteImagesTest : public hubtest::HubTest {
 protected:
  void SetUp() override {
    CreateHub();
    for (const char* name : {"spr_1", "spr_2", "spr_3"}) {
      p.te.scene.Create<platform::Sprite>(name, &p.te.scene.HubLevel());
    }
    // Installed before any address is set, because the first hand-over happens inside the
    // SetDownloadableSprite call itself. It notes name and address at that moment, so the list
    // keeps the true order.
    p.te.scene.SetRemoteImageObserver([this](platform::Sprite& sprite) {
      handed.emplace_back(sprite.Name(), sprite.RemoteUrl());
    });
  }
  std::vector<std::pair<std::string, std::string>> handed;
};

// An idle queue hands over its first image at once and starts the timer; each run of the timer
// then passes on one more.
TEST_F(RemoteImagesTest, OneHandOverPerTimerRun) {
  Toolkit().SetDownloadableSprite("spr_1", "http://img/1.png");
  Toolkit().SetDownloadableSprite("spr_2", "https://img/2.png");
  Toolkit().SetDownloadableSprite("spr_3", "http://img/3.png");
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(handed, (Pairs{{"spr_1", "http://img/1.png"}})) << "the first at once";
  EXPECT_EQ(Toolkit().PendingRemoteImages(), 2u);
  p.te.Tick(0.01);
  EXPECT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed.back(), (std::pair<std::string, std::string>{"spr_2", "https://img/2.png"}));
  p.te.Tick(0.01);
  EXPECT_EQ(handed.size(), 3u);
  EXPECT_EQ(handed.back().first, "spr_3");
  // One more run finds the queue empty. The timer object must then be gone, which is what lets the
  // next address go out at once rather than wait.
  p.te.Tick(0.01);
  p.te.Advance(1.0);
  EXPECT_EQ(handed.size(), 3u) << "the chain stops with the queue";
  EXPECT_EQ(p.te.scene.Find(vazevev::kLazyLoadTimer), nullptr);

  // Idle again: the next address goes out at once.
  Toolkit().SetDownloadableSprite("spr_1", "http://img/4.png");
  EXPECT_EQ(handed.size(), 4u);
}

TEST_F(RemoteImagesTest, SameSpriteTwiceGetsBothInOrderAndTheLaterWins) {
  // Requests are not merged per sprite. Strict first-in, first-out order is what leaves the sprite
  // with the newest address.
  Toolkit().SetDownloadableSprite("spr_1", "http://img/a.png");
  Toolkit().SetDownloadableSprite("spr_2", "http://img/b.png");
  Toolkit().SetDownloadableSprite("spr_1", "http://img/c.png");
  p.te.Advance(0.1);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(handed, (Pairs{{"spr_1", "http://img/a.png"},
                           {"spr_2", "http://img/b.png"},
                           {"spr_1", "http://img/c.png"}}));
  EXPECT_EQ(p.te.scene.Get<platform::Sprite>("spr_1")->RemoteUrl(), "http://img/c.png");
}

TEST_F(RemoteImagesTest, OnlyHttpAddressesAndTheEmptyOneAreHandedOver) {
  struct Case {
    const char* address;
    bool handedOver;
  };
  // The scheme is compared without regard to case and needs both slashes, so "http:/img" is
  // refused. The empty address is accepted and handed over like the others.
  for (const Case& c : {Case{"", true}, Case{"HTTPS://img/x.png", true},
                        Case{"Http://img/x.png", true}, Case{"file:///etc/passwd", false},
                        Case{"ftp://img/x.png", false}, Case{"assets/vazevev/x", false},
                        Case{"javascript:alert(1)", false}, Case{"http:/img", false}}) {
    handed.clear();
    trace.Clear();
    // While the chain is still running a new address would be queued, and the count of one checked
    // just below would be 0.
    p.te.Advance(0.05);  // let any earlier hand-over finish
    Toolkit().SetDownloadableSprite("spr_1", c.address);
    EXPECT_EQ(handed.size(), c.handedOver ? 1u : 0u) << c.address;
    EXPECT_EQ(trace.Contains("[ERROR] SetDownloadableSprite"), !c.handedOver) << c.address;
    // Refused addresses must not take a place in the queue either.
    EXPECT_EQ(Toolkit().PendingRemoteImages(), 0u) << c.address;
  }
}

// A sprite that does not exist still uses up its turn: nothing is handed over at once, and spr_1
// waits for the next timer run instead of moving up.
TEST_F(RemoteImagesTest, AMissingSpriteKeepsThePace) {
  Toolkit().SetDownloadableSprite("spr_gone", "http://img/0.png");
  Toolkit().SetDownloadableSprite("spr_1", "http://img/1.png");
  EXPECT_TRUE(handed.empty());
  p.te.Tick(0.01);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].first, "spr_1");
}

}  // namespace
