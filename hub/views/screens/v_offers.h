// v_offers: the promotion page. For now: its layout, and while it is open a subscription to the
// back key.
#pragma once

#include <string>

#include "hub/contracts.h"
#include "hub/hub_env.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace hub {

class m_offers;
class m_interface;
class m_gameslist;
class m_net;

class v_offers : public scene_module {
 public:
  static constexpr const char* kName = "v_offers";
  static constexpr const char* kTag = "[offers]";

  // Loading the module loads its layout; its root object "v_offers" waits in storage.
  explicit v_offers(HubEnv& env);
  ~v_offers() override;
  void Init(m_offers& offers, m_interface& interface, m_gameslist& gamesList, m_net& net);
  void PreOpen(const platform::Value& parameters) override;
  void Close(const platform::Value& parameters) override;

 private:
  template <class... A>
  void Trace(const A&... args) const;

  HubEnv& env_;
  m_offers* offers_ = nullptr;
  m_interface* interface_ = nullptr;
  m_gameslist* gamesList_ = nullptr;
  m_net* net_ = nullptr;
  // Owner of the subscriptions that last while the screen is open.
  char openOwner_ = 0;
};

}  // namespace hub
