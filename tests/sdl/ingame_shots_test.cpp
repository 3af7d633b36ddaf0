// scripts/ingame-shots end to end: the desktop runner installs and launches a game of the
// fixture, its stand-in game turns the screen and asks the game host for each in-game dialog,
// and the way back shows the hub again. Each shot is in the turned size, and each dialog
// changes what the game alone showed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sdl/images.h"
#include "sdl_fixture.h"

namespace sdl_test {
namespace {

TEST(InGameShotsTest, EveryDialogShowsOverTheTurnedGameAndTheHubComesBack) {
  TempDir dir;
  const std::string command = std::string(HUB_SOURCE_DIR) + "/scripts/ingame-shots " + HUB_PROGRAM +
                              " " + dir.Path() + " >" + dir / "log" + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  struct Size {
    int w, h;
  };
  for (const Size size : {Size{540, 960}, Size{1080, 1920}}) {
    const std::string folder = dir / (std::to_string(size.w) + "x" + std::to_string(size.h));
    SCOPED_TRACE(folder);
    auto load = [&](const std::string& name, bool turned) {
      std::string error;
      std::string path = folder;
      path += "/";
      path += name;
      path += ".png";
      auto image = platform::LoadImageFile(path, error);
      EXPECT_NE(image, nullptr) << name << ": " << error;
      if (image) {
        EXPECT_EQ(image->width, turned ? size.h : size.w) << name;
        EXPECT_EQ(image->height, turned ? size.w : size.h) << name;
      }
      return image;
    };
    auto game = load("game", true);
    ASSERT_NE(game, nullptr);
    const size_t all = game->rgba.size() / 4;
    for (const char* name : {"age", "age_birthday", "waiting", "signin", "signin_errors", "terms",
                             "policy", "signup", "signup_errors"}) {
      auto shot = load(name, true);
      if (shot) {
        EXPECT_GT(Differing(*game, *shot), all / 10) << name << " shows over the game";
      }
    }
    auto signin = load("signin", true), errors = load("signin_errors", true);
    auto terms = load("terms", true), policy = load("policy", true);
    if (signin && errors) {
      EXPECT_GT(Differing(*signin, *errors), 0u) << "the error lines show";
    }
    if (terms && policy) {
      EXPECT_GT(Differing(*terms, *policy), all / 50) << "another page";
    }
    load("hub", false);
  }
}

}  // namespace
}  // namespace sdl_test
