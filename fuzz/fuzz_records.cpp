// Stored records read back: the store file holds arbitrary rows (one per input line, the
// line's first byte choosing the collection) besides its initial contents. The hub starts on
// it, syncs a valid catalogue and is asked for everything its pages show and for installs;
// nothing crashes, no packet becomes installed, and rows of collections no model owns stay.
#include "fuzz_hub.h"
#include "hub/catalogue/catalogue_servers.h"
#include "hub/models/m_gameseries.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_offers.h"
#include "platform/store.h"
#include "platform/trace.h"

namespace {

const char* const kCollections[] = {
    "zurireza/games", "zurireza/installed", "zurireza/local", "zurireza/analitics",
    "zurireza/user",  "zurireza/series",    "another/app",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzzhub;
  ResetStore();
  {
    platform::Trace quiet([](std::string_view) {});
    platform::DocumentStore seed(StorePath(), hub::DefaultAssetDir() + "/store_defaults.json",
                                 quiet);
  }
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    const size_t end = std::min(input.find('\n'), input.size());
    std::string_view line = input.substr(0, end);
    input.remove_prefix(std::min(end + 1, input.size()));
    if (line.empty()) continue;
    const char* collection =
        kCollections[static_cast<unsigned char>(line[0]) % std::size(kCollections)];
    InsertRaw(collection, line.substr(1));
  }
  const auto before = Rows();

  FuzzHub h;
  h.StartOnline();
  h.AnswerJson(cattest::kGamesUrl, ValidGames());
  for (int64_t id : {1, 2, 3}) h.AnswerJson(cattest::ManifestUrl(id), ValidManifest(id));
  hub::m_gameslist& games = *h.Root().GamesList();
  games.GetGamesCategories();
  games.GetAllBannersGames();
  games.GetGameOfMonth();
  games.GetUserLikes();
  games.GetDownloadingQueue();
  for (int64_t id = 0; id <= 4; ++id) {
    games.GetGameState(id);
    games.GetDownloadJournal(id);
    h.Root().GameSeries()->GetGamesListBySerie(id);
  }
  for (int64_t id : {1, 2, 3}) games.InstallGame(id);
  h.Tick(3);
  const auto after = Rows();
  RequireOthersUnchanged(before, after,
                         [](const Row& row) { return row.collection.rfind("zurireza/", 0) == 0; });
  RequireNoNewInstall(before, after);
  return 0;
}
