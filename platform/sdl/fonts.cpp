/*
 * Opens one font face at many pixel sizes for drawing, and measures text from a single reference
 * size. FontLibrary owns the open faces, and TtfTextMetrics wraps text with its widths and caches
 * the resulting sizes. When the reference face did not open, AtSize returns null and measuring
 * goes to the fallback metric.
 */
#include "sdl/fonts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/trace.h"

namespace platform {

FontLibrary::FontLibrary(std::string path, Trace& trace) : path_(std::move(path)), trace_(trace) {
  if (TTF_Init() != 0) {
    trace_.Line(std::string("[ERROR] fonts: the font engine did not start: ") + TTF_GetError());
    return;
  }
  ttfStarted_ = true;
  reference_ = TTF_OpenFont(path_.c_str(), kReferenceSize);
  if (!reference_) {
    trace_.Line("[ERROR] fonts: cannot open " + path_ + ": " + TTF_GetError());
    return;
  }
  referenceSkip_ = TTF_FontLineSkip(reference_);
  // The reference is kept among the other sizes too, so the destructor closes it exactly once with
  // them.
  sizes_[kReferenceSize] = reference_;
}

FontLibrary::~FontLibrary() {
  // Every face must be closed before TTF_Quit shuts the font engine down.
  for (auto& [size, font] : sizes_) TTF_CloseFont(font);
  sizes_.clear();
  if (ttfStarted_) TTF_Quit();
}

// A returned face belongs to the library and may be closed by a later call that finds the set
// full, so callers must not keep it across calls.
TTF_Font* FontLibrary::AtSize(int pixelSize) {
  if (!Ok()) return nullptr;
  pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
  if (auto it = sizes_.find(pixelSize); it != sizes_.end()) return it->second;
  // Many sizes come and go with animations; keep a bounded set.
  if (sizes_.size() >= 48) {
    // The whole set goes except the reference face, which measuring uses through its own pointer.
    for (auto it = sizes_.begin(); it != sizes_.end();) {
      if (it->second != reference_) {
        TTF_CloseFont(it->second);
        it = sizes_.erase(it);
      } else {
        ++it;
      }
    }
  }
  TTF_Font* font = TTF_OpenFont(path_.c_str(), pixelSize);
  if (!font) {
    trace_.Line("[ERROR] fonts: cannot open " + path_ + " at " + std::to_string(pixelSize) +
                " px: " + TTF_GetError());
    return nullptr;
  }
  sizes_[pixelSize] = font;
  return font;
}

double FontLibrary::LineWidth(std::string_view line, double fontSize) const {
  if (!Ok() || line.empty() || !(fontSize > 0)) return 0.0;
  std::string text(line);
  // A text with a NUL inside measures up to it, as it is drawn.
  int w = 0, h = 0;
  if (TTF_SizeUTF8(reference_, text.c_str(), &w, &h) != 0) return 0.0;
  return static_cast<double>(w) * fontSize / kReferenceSize;
}

double FontLibrary::LineHeight(double fontSize) const {
  if (!Ok()) return fontSize * 1.2;
  return referenceSkip_ * fontSize / kReferenceSize;
}

TtfTextMetrics::TtfTextMetrics(std::shared_ptr<FontLibrary> fonts) : fonts_(std::move(fonts)) {}

Size TtfTextMetrics::Measure(std::string_view text, double fontSize, double widthLimit) const {
  if (!fonts_ || !fonts_->Ok()) return fallback_.Measure(text, fontSize, widthLimit);
  if (text.empty() || !(fontSize > 0)) return {};
  // The two numbers are appended as raw bytes of fixed length, so different combinations of text,
  // size and limit cannot share a key.
  std::string key(text);
  key.push_back('\0');
  key.append(reinterpret_cast<const char*>(&fontSize), sizeof fontSize);
  key.append(reinterpret_cast<const char*>(&widthLimit), sizeof widthLimit);
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;

  auto width = [&](std::string_view line) { return fonts_->LineWidth(line, fontSize); };
  std::vector<std::string> lines = WrapLines(text, widthLimit, width);
  Size size;
  for (const std::string& line : lines) size.w = std::max(size.w, width(line));
  size.h = static_cast<double>(lines.size()) * fonts_->LineHeight(fontSize);
  // A full cache is emptied in one go; the cost is only measuring again.
  if (cache_.size() >= kCacheLimit) cache_.clear();
  cache_.emplace(std::move(key), size);
  return size;
}

}  // namespace platform
