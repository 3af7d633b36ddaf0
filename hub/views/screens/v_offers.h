// v_offers: the promotion page. For now: its layout, and while it is open a subscription to the
// back key.
#pragma once

#include <string>

#include "hub/views/view_base.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace hub {

class m_offers;
class m_interface;
class m_gameslist;
class m_net;

class v_offers : public screen_base {
 public:
  static constexpr const char* kName = "v_offers";
  static constexpr const char* kTag = "[offers]";

  // Loading the module loads its layout; its root object "v_offers" waits in storage.
  explicit v_offers(HubEnv& env);
  void Init(m_offers& offers, m_interface& interface, m_gameslist& gamesList, m_net& net);
  void PreOpen(const platform::Value& parameters) override;
  void Close(const platform::Value& parameters) override;

 private:
  m_offers* offers_ = nullptr;
  m_interface* interface_ = nullptr;
  m_gameslist* gamesList_ = nullptr;
  m_net* net_ = nullptr;
};

}  // namespace hub
