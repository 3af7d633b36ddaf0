// The catalogues the benches share: a game as the store keeps it (ready, one packet, a few
// with banner slots) and a game as the games answer lists it.
#pragma once

#include <string>

#include "platform/value.h"

namespace bench {

// A stored, ready game of `series` series; games 1 to 5 hold a banner slot.
inline platform::Value StoredGame(int id, int series) {
  using platform::Value;
  Value record{
      {"id", id},
      {"ready", true},
      {"installed", id % 7 == 0},
      {"name", "Game " + std::to_string(id)},
      {"series_id", "Series " + std::to_string(id % series)},
      {"number_in_series", id / series},
      {"icon", "http://127.0.0.1:9/icon.png"},
      {"bannerUrl", "http://127.0.0.1:9/banner.png"},
      {"bannerText", "Banner"},
      {"app_size", 1048576},
      {"packets",
       Value::array({Value{{"ID", "p"}, {"size", 1048576}, {"hash", std::string(64, 'a')}}})}};
  if (id <= 5) record["bannerSlotNumber"] = id;
  return record;
}

// A game of the games answer, in ten series.
inline platform::Value AnsweredGame(int id) {
  using platform::Value;
  return Value{{"ID", id},
               {"name", "Game " + std::to_string(id)},
               {"series", "S" + std::to_string(id % 10)},
               {"number_in_series", id / 10},
               {"sub_title", "sub"},
               {"description", std::string(200, 'd')},
               {"date_of_release", 1600000000 + id},
               {"icon", "http://127.0.0.1/i.png"},
               {"screenshots", Value::array({"http://127.0.0.1/s.png"})},
               {"bannerUrl", ""},
               {"bannerText", ""},
               {"categories", Value::array({"popular"})}};
}

}  // namespace bench
