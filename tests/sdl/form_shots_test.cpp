// scripts/form-shots end to end: the desktop runner, headless against its in-process servers,
// opens each form dialog, types into it through the runner's text input (and, inside the
// editor, on the on-screen keyboard) and writes the shots at both screen sizes. The shots are
// checked for what a person would see: the panel drawn, the error line's red text present
// after a refused key or a server's refusal and gone once the field is mended, the wait and
// the age question over their forms, the keyboard's states telling apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "sdl/images.h"
#include "sdl_fixture.h"

namespace sdl_test {
namespace {

TEST(FormShotsTest, FormsShowTheirErrorsAndTheKeyboardItsStatesAtBothSizes) {
  TempDir dir;
  const std::string command = std::string(HUB_SOURCE_DIR) + "/scripts/form-shots " + HUB_PROGRAM +
                              " " + dir.Path() + " >" + dir / "log" + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  struct Size {
    int w, h;
  };
  for (const Size size : {Size{540, 960}, Size{1080, 1920}}) {
    const std::string folder = dir / (std::to_string(size.w) + "x" + std::to_string(size.h));
    auto load = [&](const std::string& name) {
      std::string error;
      auto image = platform::LoadImageFile(folder + "/" + name + ".png", error);
      EXPECT_NE(image, nullptr) << folder << "/" << name << ": " << error;
      if (image) {
        EXPECT_EQ(image->width, size.w) << name;
        EXPECT_EQ(image->height, size.h) << name;
      }
      return image;
    };
    SCOPED_TRACE(folder);
    for (const char* name : {"change_name-error", "change_email-error", "forgot_password-error",
                             "change_password-error", "change_birthday-error"}) {
      auto image = load(name);
      if (image) {
        EXPECT_GT(RedPixels(*image), 50u) << name << " shows its error line";
      }
    }
    for (const char* name : {"profile-change_name-refused", "profile-change_email-refused",
                             "profile-change_password-refused"}) {
      auto image = load(name);
      if (image) {
        EXPECT_GT(RedPixels(*image), 50u) << name << " shows the server's refusal";
      }
    }
    auto hint = load("profile-change_name-hint");
    auto waiting = load("profile-change_name-waiting");
    if (hint && waiting) {
      EXPECT_EQ(RedPixels(*hint), 0u) << "no error on a fresh form";
      EXPECT_GT(Differing(*hint, *waiting), 100u) << "the wait shows over the form";
    }
    auto start = load("profile-change_birthday-start");
    auto under16 = load("profile-change_birthday-under16");
    auto saved = load("profile-info-saved");
    if (start && under16 && saved) {
      EXPECT_GT(Differing(*start, *under16), 100u) << "the age question over the picker";
      EXPECT_GT(Differing(*start, *saved), 100u);
    }
    auto mended = load("change_name-mended");
    if (mended) {
      EXPECT_EQ(RedPixels(*mended), 0u) << "the error line goes with the mending key";
    }
    auto letters = load("keyboard-letters");
    auto shift = load("keyboard-shift");
    auto numbers = load("keyboard-numbers");
    auto numbersShift = load("keyboard-numbers-shift");
    if (letters && shift && numbers && numbersShift) {
      EXPECT_GT(Differing(*letters, *shift), 100u);
      EXPECT_GT(Differing(*letters, *numbers), 100u);
      EXPECT_GT(Differing(*numbers, *numbersShift), 0u) << "the num key's label";
      EXPECT_GT(RedPixels(*letters), 50u) << "the form above the keyboard shows its error";
    }
  }
}

}  // namespace
}  // namespace sdl_test
