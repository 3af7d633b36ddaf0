// The games answer: whatever the server sends, only game records change and none of them is
// installed.
#include "fuzz_hub.h"
#include "hub/catalogue/catalogue_servers.h"
#include "hub/models/m_gameslist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzzhub;
  // Only kGames rows may differ afterwards. The getters below run before the second snapshot of
  // the store, so anything they write is checked too.
  return RunFuzzedAnswer({.url = cattest::kGamesUrl,
                          .owned = Collections({hub::m_gameslist::kGames}),
                          .exercise =
                              [](FuzzHub& h) {
                                hub::m_gameslist& games = *h.Root().GamesList();
                                games.GetGamesCategories();
                                games.GetAllBannersGames();
                                for (const Value& game : games.GetAllGames()) {
                                  // The records come from fuzzed bytes, so an id may be missing or
                                  // not convertible; such a record is skipped and the loop goes
                                  // on.
                                  if (auto id = platform::AsInt(game.value("id", Value())))
                                    games.GetGameState(*id);
                                }
                              }},
                         data, size);
}
