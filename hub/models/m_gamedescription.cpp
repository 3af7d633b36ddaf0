/*
 * Sends a like or unlike to the API host and, once it is accepted, updates the liked ids held by
 * the games list model. The result then goes out on the bus. Links and the way back to the list
 * are passed on to other models, so Initialize must have attached the root first.
 */
#include "hub/models/m_gamedescription.h"

#include <algorithm>

#include "hub/models/m_gameslist.h"
#include "hub/models/m_gameslist_records.h"
#include "hub/models/m_net.h"
#include "hub/models/m_settings.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "platform/bus.h"
#include "platform/platform.h"

namespace hub {

static const ModuleRegistration registration{ModelModule<m_gamedescription>("gamedescription", 90)};

m_gamedescription::m_gamedescription(HubEnv& env) : model_base(env, kTag) {}

void m_gamedescription::Initialize(m_vazevev& root) {
  Attach(root);
  Event_Gamedescription_RatingCallback = "Event_Gamedescription_RatingCallback";
  Trace("Initialized");
}

void m_gamedescription::RateGame(int64_t gameId, bool value) {
  m_net* net = root_ ? root_->Net() : nullptr;
  // Without a net model no request goes out, and no rating event follows either.
  if (!net) return;
  std::string uri =
      std::string(value ? "likeTheGame" : "unlikeTheGame") + "/" + std::to_string(gameId);
  net->Request(uri, nullptr, scope_.Guard([this, gameId, value](const Value& result) {
    const Value data = platform::ReadField(result, "data");
    // Kept as the raw value: anything but a true boolean leaves the likes alone, yet listeners
    // receive it unchanged.
    const Value status = data.is_object() ? data.value("status", Value(false)) : Value(false);
    m_gameslist* games = root_->GamesList();
    if (status == true && games) {
      // Read when the answer arrives, not when the request is sent, so answers that overlap build
      // on each other's changes.
      Value likes = games->GetUserLikes();
      const Value id = gameId;
      // Liked ids may be stored as texts: "5" names game 5 too.
      const auto isThisGame = [&](const Value& liked) {
        // With stored likes [3, "5"], liking 5 changes nothing, liking 7 appends it, and unliking
        // 5 leaves [3].
        return catalogue::IdText(liked) == std::to_string(gameId);
      };
      if (value) {
        if (std::none_of(likes.begin(), likes.end(), isThisGame)) likes.push_back(id);
      } else {
        Value kept = Value::array();
        for (const Value& liked : likes) {
          if (!isThisGame(liked)) kept.push_back(liked);
        }
        likes = kept;
      }
      games->SetUserLikes(likes);
    }
    // Sent after SetUserLikes, so a listener that reads the likes finds this answer already
    // applied.
    env_.platform.bus.Send(Event_Gamedescription_RatingCallback, status);
  }),
               this);
}

void m_gamedescription::OpenUrl(const Value& arguments) {
  // A set opener takes precedence and receives arguments of any type; the settings model is given
  // texts only.
  if (urlOpener_) {
    urlOpener_(arguments);
    return;
  }
  m_settings* settings = root_ ? root_->Settings() : nullptr;
  if (settings && arguments.is_string()) {
    settings->OpenUrl(arguments.get<std::string>());
    return;
  }
  Trace("[WARNING] no link opener for " + arguments.dump());
}

void m_gamedescription::OpenGamesList() {
  root_->SceneSwitch("v_gameslist");
}

}  // namespace hub
