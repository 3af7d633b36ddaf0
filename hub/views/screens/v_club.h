// v_club: the club screen. For now: its layout, and while it is open subscriptions to the
// keyboard's keys, the back key and the host's resume messages; Close empties the entry
// field. Channels, bubbles and sending come with the club feature.
#pragma once

#include <string>

#include "hub/views/view_base.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace hub {

class m_club;
class m_interface;
class m_gameslist;
class m_net;

class v_club : public screen_base {
 public:
  static constexpr const char* kName = "v_club";
  static constexpr const char* kTag = "[CLUB]";
  static constexpr const char* kEntryField = "txt_v_club_entry";

  explicit v_club(HubEnv& env);
  void Init(m_club& club, m_interface& interface, m_gameslist& gamesList, m_net& net);
  void PreOpen(const platform::Value& parameters) override;
  void Close(const platform::Value& parameters) override;

 private:
  m_club* club_ = nullptr;
  m_interface* interface_ = nullptr;
  m_gameslist* gamesList_ = nullptr;
  m_net* net_ = nullptr;
  std::string pendingText_;
};

}  // namespace hub
