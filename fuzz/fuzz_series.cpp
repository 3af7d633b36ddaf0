// The series answer: only series records change.
#include "fuzz_hub.h"
#include "hub/catalogue/catalogue_servers.h"
#include "hub/models/m_gameseries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzzhub;
  return RunFuzzedAnswer({.url = cattest::kSeriesUrl,
                          .owned = Collections({hub::m_gameseries::kSeries}),
                          .exercise =
                              [](FuzzHub& h) {
                                // The returned lists are dropped: the calls only have to survive
                                // whatever series the fuzzed answer left behind, for ids that may
                                // or may not have one.
                                for (int64_t id = 0; id <= 3; ++id)
                                  h.Root().GameSeries()->GetGamesListBySerie(id);
                              }},
                         data, size);
}
