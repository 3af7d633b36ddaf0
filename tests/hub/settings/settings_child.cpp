// The child process of the clear-data kill test: runs the hub against the development servers
// with its data under DIR, signs up with EMAIL and PASSWORD, installs the game, clears all
// data, and prints one line per step ("USER <id>", "INSTALLED", "ASKED") until it is killed.
//   hub_settings_child '<hosts json>' DIR EMAIL PASSWORD
#include <cstdio>
#include <string>

#include "settings_live.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s HOSTS_JSON DIR EMAIL PASSWORD\n", argv[0]);
    return 2;
  }
  auto hosts = platform::ParseJson(argv[1]);
  if (!hosts) return 2;
  settingslive::LiveHub live(*hosts, argv[2]);
  live.te.trace.SetSink([](std::string_view) {});
  if (!live.StartSynced()) return 3;
  if (live.Login(true, argv[3], argv[4]) != true) return 4;
  std::printf("USER %s\n", live.Net().GetUserID().dump().c_str());
  std::fflush(stdout);
  if (!live.Install(settingslive::kGame)) return 5;
  std::printf("INSTALLED\n");
  std::fflush(stdout);
  live.Root().Settings()->CleanData();
  std::printf("ASKED\n");
  std::fflush(stdout);
  live.RunUntil([] { return false; }, 600);
  return 0;
}
