// The offers answer: kept in memory, so nothing in the store changes.
#include "fuzz_hub.h"
#include "hub/catalogue/catalogue_servers.h"
#include "hub/models/m_offers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzzhub;
  return RunFuzzedAnswer({.url = cattest::kOffersUrl,
                          .owned = [](const Row&) { return false; },
                          .exercise = [](FuzzHub& h) { h.Root().Offers()->GetOffers(); }},
                         data, size);
}
