// Shared pieces of the desktop renderer tests: a temporary assets folder with fixture art, an
// offscreen target with a renderer on it, and pixel helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "headless/spies.h"
#include "headless/test_engine.h"
#include "platform/scene.h"
#include "sdl/fonts.h"
#include "sdl/images.h"
#include "sdl/renderer.h"
#include "sdl/targets.h"

namespace sdl_test {

// A folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hub-sdl-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Pixels of the hub's error colour in a shot: a warm red, unlike its navy screens, panels,
// texts and buttons.
inline size_t RedPixels(const platform::Image& image) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    const int r = image.rgba[i], g = image.rgba[i + 1], b = image.rgba[i + 2];
    if (r > 180 && g < 130 && b < 130 && r - g > 80) ++n;
  }
  return n;
}

// Pixels whose colour differs between two shots of one size.
inline size_t Differing(const platform::Image& a, const platform::Image& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); i += 4) {
    if (std::memcmp(&a.rgba[i], &b.rgba[i], 3) != 0) ++n;
  }
  return n;
}

inline bool IsBlack(const platform::Rgba8& p) {
  return p.r < 16 && p.g < 16 && p.b < 16;
}

inline ::testing::AssertionResult Near(const platform::Rgba8& got, const platform::Rgba8& want,
                                       int tolerance = 8) {
  auto off = [&](int a, int b) { return std::abs(a - b) > tolerance; };
  if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b)) {
    return ::testing::AssertionFailure()
           << "pixel (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b) << ") is not ("
           << int(want.r) << ", " << int(want.g) << ", " << int(want.b) << ")";
  }
  return ::testing::AssertionSuccess();
}

inline constexpr platform::Rgba8 kRed{255, 0, 0, 255};
inline constexpr platform::Rgba8 kGreen{0, 255, 0, 255};
inline constexpr platform::Rgba8 kBlue{0, 0, 255, 255};
inline constexpr platform::Rgba8 kWhite{255, 255, 255, 255};
inline constexpr platform::Rgba8 kBlack{0, 0, 0, 255};

// A headless engine whose scene is painted into a 200 x 200 offscreen target, with fixture art
// in a temporary assets folder: "red" (4 x 4 red), "white" (2 x 2 white) and "frame" (a 3 x 3
// nine-slice image: blue border, green centre).
struct RenderTest : ::testing::Test {
  static constexpr int kSize = 200;

  TempDir assets;
  headless::TestEngine te;
  headless::TraceSpy traceSpy{te.trace};
  platform::Scene& scene = te.scene;
  platform::OffscreenTarget target{kSize, kSize};
  std::shared_ptr<platform::FontLibrary> fonts =
      std::make_shared<platform::FontLibrary>(platform::FontLibrary::kDefaultFontPath, te.trace);
  std::shared_ptr<platform::ImageCache> images =
      std::make_shared<platform::ImageCache>(assets.Path(), te.trace);
  std::unique_ptr<platform::SdlRenderer> renderer;

  void SetUp() override {
    ASSERT_TRUE(target.Ok()) << target.Error();
    ASSERT_TRUE(fonts->Ok());
    WriteArt("red.png", *platform::SolidImage(4, 4, 255, 0, 0));
    WriteArt("white.png", *platform::SolidImage(2, 2, 255, 255, 255));
    platform::Image frame = *platform::SolidImage(3, 3, 0, 0, 255);
    frame.rgba[4 * 4 + 0] = 0;  // the centre pixel green
    frame.rgba[4 * 4 + 1] = 255;
    frame.rgba[4 * 4 + 2] = 0;
    WriteArt("frame.png", frame);
    scene.SetTextMetrics(std::make_shared<platform::TtfTextMetrics>(fonts));
    renderer = std::make_unique<platform::SdlRenderer>(target.Renderer(), fonts, images, te.trace);
  }

  void WriteArt(const std::string& name, const platform::Image& image) {
    std::string error;
    ASSERT_TRUE(platform::SaveImagePng(image, assets / name, error)) << error;
  }

  platform::SdlRenderer::Stats Frame() { return renderer->Render(scene); }
  platform::Rgba8 At(double x, double y) {
    return target.PixelAt(static_cast<int>(x), static_cast<int>(y));
  }
  // Pixels that are not black inside the screen rectangle [x0, x1) x [y0, y1).
  int InkIn(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(kSize, y1); ++y) {
      for (int x = std::max(0, x0); x < std::min(kSize, x1); ++x) n += IsBlack(At(x, y)) ? 0 : 1;
    }
    return n;
  }
  int InkOutside(int x0, int y0, int x1, int y1) {
    return InkIn(0, 0, kSize, kSize) - InkIn(x0, y0, x1, y1);
  }

  platform::Sprite* AddSprite(const std::string& name, double x, double y, double w, double h,
                              const std::string& image = "white",
                              platform::Object* parent = nullptr) {
    auto* s = scene.Create<platform::Sprite>(name, parent ? parent : &scene.HubLevel());
    s->SetPosition(x, y);
    s->SetSize(w, h);
    s->SetImage(image);
    return s;
  }
};

}  // namespace sdl_test
