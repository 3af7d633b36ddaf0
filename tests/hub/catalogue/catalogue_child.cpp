// The child process of the catalogue's kill test: runs the hub against the development
// servers with the store and the packets under DIR, installs GAME once the catalogue is
// synced (GAME 0: only syncs), and prints one line per finished packet ("PACKET <id>") until
// it is killed.
//   hub_catalogue_child '<hosts json>' DIR GAME
#include <cstdio>
#include <cstdlib>
#include <string>

#include "live_hub.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s HOSTS_JSON DIR GAME\n", argv[0]);
    return 2;
  }
  auto hosts = platform::ParseJson(argv[1]);
  if (!hosts) return 2;
  const int64_t game = std::strtoll(argv[3], nullptr, 10);
  catlive::LiveHub live(*hosts, argv[2]);
  bool synced = false;
  live.te.bus.Subscribe(hub::m_gameslist::Event_GamesList_Updated, &synced,
                        [&synced](const std::string&, const platform::Payload&) { synced = true; });
  live.te.bus.Subscribe(hub::m_gameslist::Event_GamesList_DownloadProcess, &game,
                        [](const std::string&, const platform::Payload& p) {
                          if (p.value.value("status", "") == "success") {
                            std::printf("PACKET %s\n", p.value.value("packetID", "").c_str());
                            std::fflush(stdout);
                          }
                        });
  live.Start();
  if (!live.RunUntil([&] { return synced; }, game > 0 ? 60 : 600)) return 3;
  if (game > 0) live.Games().InstallGame(game);
  std::printf("STARTED\n");
  std::fflush(stdout);
  live.RunUntil([] { return false; }, 600);
  return 0;
}
