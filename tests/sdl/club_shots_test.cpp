// The club as a player sees it, painted by the desktop renderer from a headless hub at
// 540 x 960 and 1080 x 1920: a conversation of two players and the player's own messages
// (grouped runs, names and times), the editor open above the on-screen keyboard, and a room
// without messages. Each picture must show more than a flat screen where the chat lies. With
// CLUB_SHOTS_DIR set the pictures are kept there.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hub/screens/club_fixture.h"
#include "hub_shots.h"
#include "platform/scene.h"

namespace {

using clubtest::Wire;
using platform::Value;

class ClubShotsTest : public clubtest::ClubTest,
                      public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  ClubShotsTest() : ClubTest(sdl_test::PhoneFacts(GetParam())) {}

  void SetUp() override {
    ASSERT_TRUE(shots_.Ready());
    ClubTest::SetUp();
  }
  void Shot(const std::string& name, double top, double bottom) { shots_.Shot(name, top, bottom); }

  sdl_test::HubShots shots_{p.te, GetParam(), "CLUB_SHOTS_DIR", "club"};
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
