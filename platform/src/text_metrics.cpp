#include "platform/text_metrics.h"

#include <algorithm>

namespace platform {

Size HeadlessTextMetrics::Measure(std::string_view text, double fontSize, double widthLimit) const {
  if (text.empty()) return {};
  auto width = [fontSize](std::string_view line) {
    return static_cast<double>(line.size()) * fontSize * 0.5;
  };
  std::vector<std::string> lines = WrapLines(text, widthLimit, width);
  double w = 0.0;
  for (const std::string& line : lines) w = std::max(w, width(line));
  return {w, static_cast<double>(lines.size()) * fontSize * 1.2};
}

}  // namespace platform
