// Fonts for the desktop build: one TrueType face opened at the pixel sizes the renderer asks
// for, and a TextMetrics that measures with the face's real glyph advances.
//
// Measuring is done once at a reference size and scaled linearly to the asked size, so that a
// text measures the same wherever it is drawn (scaled on screen or not); the renderer
// rasterises at the on-screen pixel size, whose advances differ from the scaled ones by a
// fraction of a pixel per glyph at most.
#pragma once

#include <SDL_ttf.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/text_metrics.h"

namespace platform {

class Trace;

class FontLibrary {
 public:
  static constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  static constexpr int kReferenceSize = 64;
  static constexpr int kMaxPixelSize = 512;

  // Opens the face at `path`; a face that cannot be opened is traced and Ok() is false.
  FontLibrary(std::string path, Trace& trace);
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  bool Ok() const { return reference_ != nullptr; }
  const std::string& Path() const { return path_; }

  // The face at a whole pixel size (clamped to 1..kMaxPixelSize); null when it cannot be opened.
  TTF_Font* AtSize(int pixelSize);

  // The advance width of one line of text drawn at `fontSize` (0 for an empty line).
  double LineWidth(std::string_view line, double fontSize) const;
  // The distance from one line's top to the next at `fontSize`.
  double LineHeight(double fontSize) const;

 private:
  std::string path_;
  Trace& trace_;
  bool ttfStarted_ = false;
  TTF_Font* reference_ = nullptr;
  double referenceSkip_ = 0;
  std::map<int, TTF_Font*> sizes_;
};

// Real glyph metrics for the scene's texts. Falls back to the headless metric when the font
// library has no face (so that sizes stay sensible and nothing crashes).
class TtfTextMetrics final : public TextMetrics {
 public:
  explicit TtfTextMetrics(std::shared_ptr<FontLibrary> fonts);
  Size Measure(std::string_view text, double fontSize, double widthLimit) const override;

 private:
  static constexpr size_t kCacheLimit = 20000;
  std::shared_ptr<FontLibrary> fonts_;
  HeadlessTextMetrics fallback_;
  // Measurements by (text, size, limit); texts are measured many times per frame.
  mutable std::unordered_map<std::string, Size> cache_;
};

}  // namespace platform
