// The likes answer: only the "likes" record changes, and it reads back as a list.
#include "fuzz_hub.h"
#include "hub/catalogue/catalogue_servers.h"
#include "hub/models/m_gameslist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzzhub;
  return RunFuzzedAnswer({.url = cattest::kLikesUrl,
                          .owned =
                              [](const Row& row) {
                                // Ownership is settled by a text search: a kLocal row counts only
                                // if its document contains "likes" in quotes, so a change to
                                // another kLocal record still fails the run.
                                return row.collection == hub::m_gameslist::kLocal &&
                                       row.doc.find("\"likes\"") != std::string::npos;
                              },
                          .prepare =
                              [](FuzzHub& h) {
                                // The catalogue is answered before the fuzzed likes, so they reach
                                // a model that already holds games.
                                Require(h.AnswerJson(cattest::kGamesUrl, ValidGames()),
                                        "the games were asked for");
                              },
                          .exercise =
                              [](FuzzHub& h) {
                                hub::m_gameslist& games = *h.Root().GamesList();
                                Value likes = games.GetUserLikes();
                                Require(likes.is_array(), "the likes read back as a list");
                                // The list just read is written back, which sends whatever
                                // survived the fuzzed answer through the setter too.
                                games.SetUserLikes(likes);
                                games.GetGamesCategories();
                              }},
                         data, size);
}
