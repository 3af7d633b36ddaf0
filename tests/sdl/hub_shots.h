// Pictures of a headless hub painted by the desktop renderer: the hub's own fonts and art, an
// offscreen target of the screen's size, and a shot that keeps a PNG and checks that a band of
// it shows more than a flat screen. The pictures go to `$<env>/<prefix>-<W>x<H>/` when the
// environment variable is set, else to a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "headless/test_engine.h"
#include "hub/hub.h"
#include "platform/facts.h"
#include "platform/scene.h"
#include "sdl/fonts.h"
#include "sdl/images.h"
#include "sdl/renderer.h"
#include "sdl/targets.h"
#include "sdl_fixture.h"

namespace sdl_test {

// An Android phone with a screen of that size.
inline platform::PlatformFacts PhoneFacts(std::pair<int, int> size) {
  platform::PlatformFacts facts;
  facts.platform = "android";
  facts.screenWidth = size.first;
  facts.screenHeight = size.second;
  return facts;
}

class HubShots {
 public:
  HubShots(headless::TestEngine& te, std::pair<int, int> size, const char* env,
           const std::string& prefix)
      : te_(te), target_(size.first, size.second) {
    const char* keep = std::getenv(env);
    dir_ = keep ? std::filesystem::path(keep) / (prefix + "-" + std::to_string(size.first) + "x" +
                                                 std::to_string(size.second))
                : std::filesystem::path(temp_.Path());
    std::filesystem::create_directories(dir_);
  }

  // Real glyph metrics for the scene and a renderer on the target; false (with the reason
  // added to the test's failures) when the target cannot be made.
  bool Ready() {
    if (!target_.Ok()) {
      ADD_FAILURE() << target_.Error();
      return false;
    }
    te_.scene.SetTextMetrics(std::make_shared<platform::TtfTextMetrics>(fonts_));
    renderer_ =
        std::make_unique<platform::SdlRenderer>(target_.Renderer(), fonts_, images_, te_.trace);
    return true;
  }

  // Runs the hub 0.4 s, paints the screen, keeps it as NAME.png and checks that the band
  // [top, bottom) (shares of the height) holds more than a few colours.
  void Shot(const std::string& name, double top, double bottom) {
    SCOPED_TRACE(name);
    te_.Advance(0.4);
    renderer_->Render(te_.scene);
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

 private:
  headless::TestEngine& te_;
  TempDir temp_;
  std::filesystem::path dir_;
  platform::OffscreenTarget target_;
  std::shared_ptr<platform::FontLibrary> fonts_ =
      std::make_shared<platform::FontLibrary>(platform::FontLibrary::kDefaultFontPath, te_.trace);
  std::shared_ptr<platform::ImageCache> images_ =
      std::make_shared<platform::ImageCache>(hub::DefaultAssetDir(), te_.trace);
  std::unique_ptr<platform::SdlRenderer> renderer_;
};

}  // namespace sdl_test
