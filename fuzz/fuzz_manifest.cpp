// A game's manifest: whatever the content host sends, only game records change, no packet is
// marked installed (not even when the player installs the game), and the next manifest is
// still asked for.
#include "fuzz_hub.h"
#include "hub/catalogue/catalogue_servers.h"
#include "hub/models/m_gameslist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzzhub;
  return RunFuzzedAnswer(
      {.url = cattest::ManifestUrl(1),
       .owned =
           [](const Row& row) {
             return row.collection == hub::m_gameslist::kGames ||
                    // the install below writes the queue
                    (row.collection == hub::m_gameslist::kLocal &&
                     row.doc.find("\"installing_queue\"") != std::string::npos);
           },
       .prepare =
           [](FuzzHub& h) {
             Require(h.AnswerJson(cattest::kGamesUrl, ValidGames()), "the games were asked for");
           },
       .exercise =
           [](FuzzHub& h) {
             Require(h.AnswerJson(cattest::ManifestUrl(2), ValidManifest(2)),
                     "the chain goes on after any manifest");
             hub::m_gameslist& games = *h.Root().GamesList();
             games.GetGamesCategories();
             games.GetGameState(1);
             games.InstallGame(1);  // asks the host for a packet at most; nothing lands
             h.Tick(2);
           }},
      data, size);
}
