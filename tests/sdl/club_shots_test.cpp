// The club as a player sees it, painted by the desktop renderer from a headless hub at
// 540 x 960 and 1080 x 1920: a conversation of two players and the player's own messages
// (grouped runs, names and times), the editor open above the on-screen keyboard, and a room
// without messages. Each picture must show more than a flat screen where the chat lies. With
// CLUB_SHOTS_DIR set the pictures are kept there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hub/screens/club_fixture.h"
#include "platform/scene.h"
#include "sdl/fonts.h"
#include "sdl/images.h"
#include "sdl/renderer.h"
#include "sdl/targets.h"
#include "sdl_fixture.h"

namespace {

using clubtest::Wire;
using platform::Value;

platform::PlatformFacts SizedFacts(std::pair<int, int> size) {
  platform::PlatformFacts facts = itest::Facts("android");
  facts.screenWidth = size.first;
  facts.screenHeight = size.second;
  return facts;
}

class ClubShotsTest : public clubtest::ClubTest,
                      public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  ClubShotsTest() : ClubTest(SizedFacts(GetParam())) {}

  void SetUp() override {
    ASSERT_TRUE(target_.Ok()) << target_.Error();
    p.te.scene.SetTextMetrics(std::make_shared<platform::TtfTextMetrics>(fonts_));
    renderer_ =
        std::make_unique<platform::SdlRenderer>(target_.Renderer(), fonts_, images_, p.te.trace);
    const char* keep = std::getenv("CLUB_SHOTS_DIR");
    dir_ = keep ? std::filesystem::path(keep) / ("club-" + std::to_string(GetParam().first) + "x" +
                                                 std::to_string(GetParam().second))
                : std::filesystem::path(temp_.Path());
    std::filesystem::create_directories(dir_);
    ClubTest::SetUp();
  }

  // Paints the screen, keeps it as NAME.png and checks that the band [top, bottom) (shares of
  // the height) holds more than a few colours.
  void Shot(const std::string& name, double top, double bottom) {
    SCOPED_TRACE(name);
    p.te.Advance(0.4);
    renderer_->Render(p.te.scene);
    std::string error;
    ASSERT_TRUE(target_.SavePng((dir_ / (name + ".png")).string(), error)) << error;
    const platform::Image image = target_.Capture();
    std::vector<uint32_t> seen;
    const int w = image.width;
    const int h = image.height;
    for (int y = static_cast<int>(top * h); y < static_cast<int>(bottom * h); y += 3) {
      for (int x = 0; x < w; x += 3) {
        const size_t i = (static_cast<size_t>(y) * w + x) * 4;
        const uint32_t c = (image.rgba[i] << 16) | (image.rgba[i + 1] << 8) | image.rgba[i + 2];
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
      }
    }
    EXPECT_GT(seen.size(), 8u);
  }

  sdl_test::TempDir temp_;
  std::filesystem::path dir_;
  platform::OffscreenTarget target_{GetParam().first, GetParam().second};
  std::shared_ptr<platform::FontLibrary> fonts_ =
      std::make_shared<platform::FontLibrary>(platform::FontLibrary::kDefaultFontPath, p.te.trace);
  std::shared_ptr<platform::ImageCache> images_ =
      std::make_shared<platform::ImageCache>(hub::DefaultAssetDir(), p.te.trace);
  std::unique_ptr<platform::SdlRenderer> renderer_;
};

TEST_P(ClubShotsTest, ConversationEditorAndEmptyRoom) {
  OpenClub();
  AnswerHistory("en_general", false);
  Shot("club_empty", 0.3, 0.7);

  Say("en_general", "mia@chat.localhost", Wire("Hello everyone!", "Mia", 10, 1));
  Say("en_general", "mia@chat.localhost",
      Wire("Has anyone finished the third manor yet? I am stuck in the library.", "Mia", 10, 3));
  Say("en_general", clubtest::kOwnAddress, Wire("Yes! Look behind the big clock.", "Sam", 10, 4));
  Say("en_general", clubtest::kOwnAddress, Wire("It took me ages too.", "Sam", 10, 4));
  Say("en_general", "tom@chat.localhost",
      Wire("A very long name could be cut here", "Thomas the puzzle master", 12, 15));
  Say("en_general", "mia@chat.localhost", Wire("Thanks, found it :)", "Mia", 12, 20));
  Shot("club_conversation", 0.2, 0.8);

  Tap(hub::v_club::kEntryField);
  p.te.Advance(0.6);
  Type("On my way to the next chapter");
  Shot("club_editor", 0.4, 0.9);
  Tap(hub::v_club::kEditorSend);
  p.te.Advance(0.6);
  Shot("club_sent", 0.2, 0.8);
}

INSTANTIATE_TEST_SUITE_P(PhoneSizes, ClubShotsTest,
                         ::testing::Values(std::pair{540, 960}, std::pair{1080, 1920}));

}  // namespace
