/*
 * Turns the server's series answer into stored records and serves them back from the store. Going
 * online sends a request through the net model; its answer passes to HandleSeriesAnswer, which
 * writes one record per listed series. The getters read the store and never wait for the network,
 * so they give whatever earlier answers left there. A record holds only game ids; the games' own
 * data is joined in from the games model when a series is opened.
 */
#include "hub/models/m_gameseries.h"

#include <cctype>

#include "hub/models/m_gameslist.h"
#include "hub/models/m_gameslist_records.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/vazevev/vazevev.h"
#include "platform/bus.h"
#include "platform/facts.h"
#include "platform/platform.h"
#include "platform/store.h"
#include "platform/url.h"

namespace hub {

static const ModuleRegistration registration{ModelModule<m_gameseries>("gameseries", 60)};

using catalogue::GameIdField;
using catalogue::GameIdOf;
using catalogue::ReadList;
using catalogue::StoreList;

m_gameseries::m_gameseries(HubEnv& env) : model_base(env, kTag) {}

void m_gameseries::Initialize(m_vazevev& root) {
  Attach(root);
  scope_.Subscribe(m_net::Event_Net_Online, [this](const std::string&, const platform::Payload& p) {
    if (platform::ReadBool(p.value, "online") == true) UpdateSeries();
  });
  Trace("Initialized");
}

void m_gameseries::UpdateSeries() {
  m_net* net = root_ ? root_->Net() : nullptr;
  if (!net) return;
  const auto& language = env_.platform.facts.language;
  // An unknown or empty device language asks for the "EN" texts.
  std::string lang = (language && !language->empty()) ? *language : "EN";
  net->Request(
      platform::WithQuery("series", {{"lang", lang}, {"store", env_.toolkit.GetStoreName()}}),
      nullptr, scope_.Guard([this](const Value& result) { HandleSeriesAnswer(result); }), this);
}

void m_gameseries::HandleSeriesAnswer(const Value& result) {
  if (!result.is_object()) return;
  if (!platform::ReadField(result, "error").is_null()) {
    Trace("[ERROR] error get series");
    return;
  }
  const Value data = platform::ReadField(result, "data");
  if (data.is_null()) {
    Trace("[ERROR] error get data series");
    return;
  }
  // A bare number in place of the data object is an error code: it goes to the net model and the
  // stored series stay as they were.
  if (data.is_number()) {
    Trace("[ERROR] Gameseires Server Error - " + vazevev::TextForm(data));
    root_->Net()->ServerError(data);
    return;
  }
  const Value* series = platform::ReadArray(data, "series");
  if (!series) return;
  platform::DocumentStore& store = env_.platform.store;
  for (const Value& entry : *series) {
    auto id = GameIdField(entry, "ID");
    if (!id) {
      Trace("[WARNING] series answer: skipped an entry without a valid ID");
      continue;
    }
    // Ids that GameIdOf rejects are dropped here; the others keep the answer's order, duplicates
    // included.
    Value games = Value::array();
    for (const Value& game : ReadList(platform::ReadField(entry, "games"))) {
      if (GameIdOf(game)) games.push_back(game);
    }
    const Value icon = platform::ReadField(entry, "iconUrl");
    Value fields{
        {"name", platform::ReadField(entry, "name")},
        {"description", platform::ReadField(entry, "description")},
        {"games", StoreList(games)},
        {"icon", (icon.is_string() && !icon.get<std::string>().empty()) ? icon : Value(0)}};
    // An ID listed twice in one answer is inserted first and updated the second time, so the later
    // entry's fields win. An update passes neither `id` nor `ready`; `ready` is set on insert, and
    // GetSeriesList selects by it.
    if (!store.Find(kSeries, "id", *id).is_null()) {
      store.Update(kSeries, "id", *id, fields);
    } else {
      Value record{{"id", *id}, {"ready", true}};
      for (auto& [key, value] : fields.items()) record[key] = value;
      store.Insert(kSeries, record);
    }
  }
}

m_gameseries::Value m_gameseries::GetGamesListBySerie(int64_t seriesId) const {
  Value list = Value::array();
  Value series = env_.platform.store.Find(kSeries, "id", seriesId);
  m_gameslist* games = root_ ? root_->GamesList() : nullptr;
  if (!series.is_object() || !games) return list;
  for (const Value& id : ReadList(platform::ReadField(series, "games"))) {
    auto gameId = GameIdOf(id);
    if (!gameId) continue;
    Value game = games->GetGameData(*gameId);
    // GetGameData gives an empty record for a game that is not stored, so such a game still
    // appears in the list, with `id` as its only field.
    game["id"] = id;
    list.push_back(game);
  }
  return list;
}

m_gameseries::Value m_gameseries::GetSeriesList() const {
  return env_.platform.store.FindAll(kSeries, "ready", true);
}

}  // namespace hub
