// JSON text parsed a step at a time: for any input, SteppedJsonParser gives what ParseJson
// gives (the same acceptance, the same value with the same number types and key order). The
// input's first byte picks the window (small windows take every container apart) and the
// step budget.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/identical_json.h"
#include "platform/stepped_json.h"
#include "platform/value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t window = std::size_t{1} << (data[0] & 7);  // 1 .. 128 bytes
  const std::size_t budget = (data[0] >> 3) + 1;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  platform::SteppedJsonParser parser(text, window);
  std::size_t steps = 0;
  while (!parser.Step(budget)) {
    if (++steps > 2 * text.size() + 4) std::abort();  // every step moves on
  }
  if (parser.TakeText() != text) std::abort();
  const auto got = parser.TakeValue();
  const auto want = platform::ParseJson(text);
  if (got.has_value() != want.has_value()) std::abort();
  if (want && !platformtest::IdenticalJson(*got, *want)) std::abort();
  return 0;
}
