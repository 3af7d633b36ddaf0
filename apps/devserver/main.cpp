// devserver: runs the loopback development servers until SIGINT or SIGTERM.
//
//   devserver [--port N] [--fixture DIR] [--games N] [--min-version V]
//             [--access-lifetime S] [--refresh-lifetime S]
//
// --games N serves a catalogue of N games made from the fixture's (at least its count).
//
// Prints one line of JSON to stdout, the configuration the hub should use:
//   {"mobile_hub": {"api_host": ..., "auth_host": ..., "cdn_host": ..., "history_host": ...},
//    "version": {"currentVersion": ...}}
// Server trace lines go to stderr.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "devserver/devserver.h"

namespace {

int Usage(const char* why) {
  std::fprintf(stderr,
               "devserver: %s\n"
               "usage: devserver [--port N] [--fixture DIR] [--games N] [--min-version V]\n"
               "                 [--access-lifetime SECONDS] [--refresh-lifetime SECONDS]\n",
               why);
  return 2;
}

bool ReadNumber(const char* text, double min, double max, double& out) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(v >= min) || !(v <= max)) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  devserver::Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage("loopback development servers for the hub");
      return 0;
    }
    if (arg != "--port" && arg != "--fixture" && arg != "--games" && arg != "--min-version" &&
        arg != "--access-lifetime" && arg != "--refresh-lifetime") {
      return Usage("unknown flag");
    }
    if (i + 1 >= argc) return Usage("a flag lacks its value");
    const char* value = argv[++i];
    double number = 0;
    if (arg == "--port") {
      if (!ReadNumber(value, 0, 65535, number)) return Usage("--port takes 0 to 65535");
      options.port = static_cast<int>(number);
    } else if (arg == "--fixture") {
      options.fixtureDir = value;
    } else if (arg == "--games") {
      if (!ReadNumber(value, 1, 1000000, number) || number != static_cast<int>(number)) {
        return Usage("--games takes a whole number of games");
      }
      options.games = static_cast<int>(number);
    } else if (arg == "--min-version") {
      options.minClientVersion = value;
    } else if (arg == "--access-lifetime") {
      if (!ReadNumber(value, 1, 1e9, number)) return Usage("--access-lifetime takes seconds");
      options.accessLifetime = number;
    } else if (arg == "--refresh-lifetime") {
      if (!ReadNumber(value, 1, 1e9, number)) return Usage("--refresh-lifetime takes seconds");
      options.refreshLifetime = number;
    }
  }
  options.trace = [](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  };

  // The signals are taken by sigwait below; block them before any server thread starts so
  // that every thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  devserver::DevServer server;
  if (!server.Start(options)) {
    std::fprintf(stderr, "devserver: could not start\n");
    return 1;
  }
  std::cout << server.Config().dump() << std::endl;

  int signal = 0;
  sigwait(&stopSignals, &signal);
  server.Stop();
  return 0;
}
