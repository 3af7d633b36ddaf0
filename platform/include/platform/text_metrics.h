// Text measuring for the scene graph. A Text object's DrawSize() asks the scene's current
// TextMetrics; the desktop runner installs one backed by real glyph metrics, tests and the
// headless build use HeadlessTextMetrics, whose numbers are exact and easy to predict.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"

namespace platform {

class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  // The size of `text` drawn at `fontSize`. With a widthLimit > 0 the text wraps by words at
  // that width (a single word wider than the limit stays whole on its own line); with 0 it
  // breaks only at line feeds. An empty text measures {0, 0}.
  virtual Size Measure(std::string_view text, double fontSize, double widthLimit) const = 0;
};

// Deterministic metric: a line is (bytes x fontSize x 0.5) wide, and a text is
// (lines x fontSize x 1.2) high. Width is that of the widest line.
class HeadlessTextMetrics final : public TextMetrics {
 public:
  Size Measure(std::string_view text, double fontSize, double widthLimit) const override;
};

// Splits `text` into drawn lines: at every line feed, and, with widthLimit > 0, between words
// so that each line's width (as `lineWidth` measures it) stays within the limit where the
// words allow. Blanks at a wrap point are dropped. Shared by every TextMetrics implementation
// (and by renderers, which draw the same lines they measure).
template <class WidthFn>
std::vector<std::string> WrapLines(std::string_view text, double widthLimit, WidthFn lineWidth) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    std::string_view para =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (widthLimit <= 0.0 || lineWidth(para) <= widthLimit) {
      lines.emplace_back(para);
    } else {
      std::string line;
      size_t pos = 0;
      while (pos < para.size()) {
        size_t wordStart = para.find_first_not_of(' ', pos);
        if (wordStart == std::string_view::npos) break;
        size_t wordEnd = para.find(' ', wordStart);
        if (wordEnd == std::string_view::npos) wordEnd = para.size();
        std::string_view word = para.substr(wordStart, wordEnd - wordStart);
        if (line.empty()) {
          // Keep leading blanks of the paragraph's first line.
          line = std::string(para.substr(pos, wordEnd - pos));
        } else {
          std::string candidate = line + std::string(para.substr(pos, wordEnd - pos));
          if (lineWidth(candidate) <= widthLimit) {
            line = std::move(candidate);
          } else {
            lines.push_back(std::move(line));
            line = std::string(word);
          }
        }
        pos = wordEnd;
      }
      lines.push_back(std::move(line));
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace platform
