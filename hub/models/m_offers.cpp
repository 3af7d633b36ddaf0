/*
 * Fetches the promotion offers on going online and keeps the latest list in memory. An online
 * event leads to UpdateOffers, whose request comes back through HandleOffersAnswer; that replaces
 * offers_, and GetOffers hands out a copy of it. The Open methods pass navigation on to the root
 * or the games list.
 */
#include "hub/models/m_offers.h"

#include <cctype>

#include "hub/models/m_gameslist.h"
#include "hub/models/m_net.h"
#include "hub/models/m_vazevev.h"
#include "hub/module_table.h"
#include "hub/vazevev/vazevev.h"
#include "platform/bus.h"
#include "platform/facts.h"
#include "platform/platform.h"
#include "platform/url.h"

namespace hub {

static const ModuleRegistration registration{ModelModule<m_offers>("offers", 70)};

m_offers::m_offers(HubEnv& env) : model_base(env, kTag) {}

void m_offers::Initialize(m_vazevev& root) {
  Attach(root);
  scope_.Subscribe(m_net::Event_Net_Online, [this](const std::string&, const platform::Payload& p) {
    if (platform::ReadBool(p.value, "online") == true) UpdateOffers();
  });
  Trace("Initialized");
}

void m_offers::UpdateOffers() {
  m_net* net = root_ ? root_->Net() : nullptr;
  if (!net) return;
  const auto& language = env_.platform.facts.language;
  // A missing or empty language falls back to "EN"; a stored "de" is sent as "DE".
  std::string lang = (language && !language->empty()) ? *language : "EN";
  // std::toupper is undefined for negative values other than EOF, hence the cast through unsigned
  // char.
  for (char& c : lang) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  net->Request(
      platform::WithQuery("offers", {{"lang", lang}, {"store", env_.toolkit.GetStoreName()}}),
      nullptr, scope_.Guard([this](const Value& result) { HandleOffersAnswer(result); }), this);
}

void m_offers::HandleOffersAnswer(const Value& result) {
  // Emptied before any check, so a failed answer leaves an empty array rather than the previous
  // offers.
  offers_ = Value::array();
  if (!result.is_object()) return;
  const Value data = platform::ReadField(result, "data");
  if (data.is_null()) {
    Trace("[ERROR] error get data offers");
    return;
  }
  // A number in place of the data object is an error code, which the net model handles.
  if (data.is_number()) {
    Trace("[ERROR] Offers Server Error - " + vazevev::TextForm(data));
    root_->Net()->ServerError(data);
    return;
  }
  if (platform::ReadBool(data, "status") != true) return;
  const Value* offers = platform::ReadArray(data, "offers");
  if (!offers) return;
  for (const Value& offer : *offers) {
    if (offer.is_object()) offers_.push_back(offer);
  }
}

m_offers::Value m_offers::GetOffers(const Value&) const {
  return offers_;
}

void m_offers::OpenGamesList(std::optional<bool> isNeedScroll) {
  // An absent flag and false both give empty parameters.
  Value params = (isNeedScroll && *isNeedScroll) ? Value{{"category", "sales"}} : Value::object();
  root_->SceneSwitch("v_gameslist", false, params);
}

void m_offers::OpenGameDescription(const Value& game) {
  if (m_gameslist* games = root_->GamesList()) games->OpenGameDescription(game);
}

void m_offers::OpenOfferDescription(const Value& offer) {
  root_->SceneSwitch("v_offerdescription", false, Value{{"offer", offer}});
}

}  // namespace hub
