// scripts/account-shots end to end: the desktop runner, headless against its in-process
// servers, shows the sign-in screen (empty, then with its field errors), the sign-up screen
// (empty, then typed into through the runner's text input), signs up, is refused a wrong
// password at the next sign-in and signed in with the right one, and shows the account page of
// the guest before and of the player after, at both screen sizes; the script itself expects
// the refusal under the login and the new player's e-mail and name on the page. The shots are
// checked for what a person would see: error lines in red only where the fields were refused, a
// typed form and the two faces of the page telling apart, and more than a flat screen everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sdl/images.h"
#include "sdl_fixture.h"

namespace sdl_test {
namespace {

namespace fs = std::filesystem;

size_t Colours(const platform::Image& image) {
  std::vector<uint32_t> seen;
  // Every seventh pixel.
  for (size_t i = 0; i + 3 < image.rgba.size(); i += size_t{28}) {
    const uint32_t c = (image.rgba[i] << 16) | (image.rgba[i + 1] << 8) | image.rgba[i + 2];
    if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
    if (seen.size() > 64) break;
  }
  return seen.size();
}

TEST(AccountShotsTest, AccountScreensAtBothSizes) {
  TempDir dir;
  const std::string command = std::string(HUB_SOURCE_DIR) + "/scripts/account-shots " +
                              HUB_PROGRAM + " " + dir.Path() + " >" + dir / "log" + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  struct Size {
    int w, h;
  };
  for (const Size size : {Size{540, 960}, Size{1080, 1920}}) {
    const std::string folder = dir / (std::to_string(size.w) + "x" + std::to_string(size.h));
    SCOPED_TRACE(folder);
    auto load = [&](const std::string& name) {
      std::string error;
      auto image = platform::LoadImageFile((fs::path(folder) / (name + ".png")).string(), error);
      EXPECT_NE(image, nullptr) << folder << "/" << name << ": " << error;
      if (image) {
        EXPECT_EQ(image->width, size.w) << name;
        EXPECT_EQ(image->height, size.h) << name;
        EXPECT_GT(Colours(*image), 16u) << name << " shows more than a flat screen";
      }
      return image;
    };
    auto signin = load("signin");
    auto errors = load("signin-errors");
    auto signup = load("signup");
    auto typed = load("signup-typed");
    auto guest = load("myaccount-guest");
    auto user = load("myaccount-user");
    // The empty form's only red is a provider's icon.
    if (signin && errors) {
      EXPECT_GT(RedPixels(*errors), RedPixels(*signin) + 50) << "both error lines show";
    }
    if (signup && typed) {
      EXPECT_GT(Differing(*signup, *typed), 500u);
    }
    if (guest && user) {
      EXPECT_GT(Differing(*guest, *user), 5000u) << "the two faces differ";
    }
    auto refused = load("signin-refused");
    if (refused && signin) {
      EXPECT_GT(RedPixels(*refused), RedPixels(*signin) + 50) << "the refusal under the login";
    }
  }
}

}  // namespace
}  // namespace sdl_test
