// The server save merged at sign-in: only the player's own records ("zurireza/user") change.
#include "fuzz_hub.h"
#include "hub/catalogue/catalogue_servers.h"
#include "hub/models/m_net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzzhub;
  return RunFuzzedAnswer({.url = cattest::kSaveGetUrl,
                          .owned = Collections({hub::m_net::kUserCollection}),
                          .answerSave = false},
                         data, size);
}
