// The developer trace: one line per call, to stderr, a log file or a recording sink.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Trace {
 public:
  using Sink = std::function<void(std::string_view line)>;

  // Writes to stderr until another sink is set.
  Trace();
  explicit Trace(Sink sink);

  void Line(std::string_view line);
  void SetSink(Sink sink);
  // Adds a sink that also receives every line (the headless TraceSpy uses it).
  void AddTap(Sink tap);

  bool IsEditor() const { return editor_; }
  void SetEditor(bool editor) { editor_ = editor; }

  // Writes every line to this file (appending) besides the sink; false when it cannot open.
  bool SetLogFile(const std::string& path);

 private:
  Sink sink_;
  std::vector<Sink> taps_;
  bool editor_ = false;
  std::shared_ptr<std::FILE> file_;
};

}  // namespace platform
