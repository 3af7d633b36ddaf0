/*
 * Joins an offer to the games list: the offer carries game ids, and the full records are looked up
 * at each call in the model reached through root_, so no game data is kept here.
 */
#include "hub/models/m_offerdescription.h"

#include "hub/models/m_gameslist.h"
#include "hub/models/m_gameslist_records.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"

namespace hub {

static const ModuleRegistration registration{
    ModelModule<m_offerdescription>("offerdescription", 100)};

using catalogue::IdText;
using catalogue::ReadList;

void m_offerdescription::Initialize(m_vazevev& root) {
  Attach(root);
  Trace("Initialized");
}

void m_offerdescription::OpenGameDescription(const Value& game) {
  if (m_gameslist* games = root_->GamesList()) games->OpenGameDescription(game);
}

m_offerdescription::Value m_offerdescription::GetOfferGamesList(const Value& offer) const {
  Value list = Value::array();
  m_gameslist* games = root_ ? root_->GamesList() : nullptr;
  if (!games || !offer.is_object()) return list;
  const Value ids = ReadList(platform::ReadField(offer, "gameIds"));
  for (const Value& game : games->GetAllGames()) {
    const auto id = IdText(platform::ReadField(game, "id"));
    // Skipped first, because an empty id would compare equal to the empty result of an unreadable
    // entry in `gameIds`.
    if (!id) continue;
    // No break after a match: ids [7, 3, 7] against games 3, 7 give 3, 7, 7.
    for (const Value& listed : ids) {
      if (IdText(listed) == id) list.push_back(game);
    }
  }
  return list;
}

}  // namespace hub
