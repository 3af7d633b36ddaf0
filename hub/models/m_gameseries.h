// m_gameseries: the series model. Trace tag "[GAMESERIES]".
// On every "Event_Net_Online" whose `online` is true it asks for the series
// ("series?lang=lang&store=STORE") and updates or inserts each listed series in
// "zurireza/series" ({id, ready, name, description, games (0 when empty), icon (0 for "")});
// series an answer does not list stay. Entries without a positive whole `ID` are skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hub/models/model_base.h"
#include "hub/names.h"
#include "platform/value.h"

namespace hub {

class m_gameseries : public model_base {
 public:
  using Value = platform::Value;
  static constexpr const char* kTag = "[GAMESERIES]";
  static constexpr const char* kSeries = names::kSeriesCollection;

  explicit m_gameseries(HubEnv& env);
  void Initialize(m_vazevev& root) override;

  // Sends the series request.
  void UpdateSeries();
  // For each id in the series' `games`, that game's record (as GetGameData of the games
  // model) with `id` set to the listed id; an empty list for an unknown series.
  Value GetGamesListBySerie(int64_t seriesId) const;
  // Every stored series whose `ready` is true.
  Value GetSeriesList() const;

 private:
  void HandleSeriesAnswer(const Value& result);
};

}  // namespace hub
