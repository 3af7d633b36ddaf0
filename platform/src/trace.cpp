/*
 * Passes each line to a replaceable sink, then to the added taps in order, then to an optional log
 * file.
 */
#include "platform/trace.h"

#include <cstdio>

namespace platform {

namespace {
void ToStderr(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}
}  // namespace

Trace::Trace() : sink_(ToStderr) {}
Trace::Trace(Sink sink) : sink_(std::move(sink)) {}

void Trace::Line(std::string_view line) {
  // An empty sink turns this output off, but taps are called unchecked, so each one added must be
  // callable.
  if (sink_) sink_(line);
  for (auto& tap : taps_) tap(line);
  if (file_) {
    std::fwrite(line.data(), 1, line.size(), file_.get());
    std::fputc('\n', file_.get());
    std::fflush(file_.get());
  }
}

void Trace::SetSink(Sink sink) {
  sink_ = std::move(sink);
}
void Trace::AddTap(Sink tap) {
  taps_.push_back(std::move(tap));
}

bool Trace::SetLogFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (f == nullptr) return false;
  // The previous file is released only after the new one has opened, so a failed open leaves the
  // current log in place.
  file_.reset(f, [](std::FILE* p) { std::fclose(p); });
  return true;
}

}  // namespace platform
