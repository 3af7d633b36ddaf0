// hub: the game hub on the desktop (platform "pc"). See runner.h for what it does and
// options.h (or `hub --help`) for its flags.
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "options.h"
#include "runner.h"

namespace {
void OnStopSignal(int) {
  runner::Runner::RequestStop();
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  runner::ParsedOptions parsed = runner::ParseOptions(args);
  if (parsed.help) {
    std::fputs(runner::UsageText().c_str(), stdout);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "hub: %s\n%s", parsed.error.c_str(), runner::UsageText().c_str());
    return 2;
  }
  // Whatever the hub writes (the data folder holds the device id and the login) is the
  // owner's alone.
  ::umask(077);
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  runner::Runner app(parsed.options);
  return app.Run();
}
