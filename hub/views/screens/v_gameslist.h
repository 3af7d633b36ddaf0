// v_gameslist: the games list, the first real screen. For now: its layout; Init subscribes
// to the server client's expired-login message (noted for the next Open); while the screen is
// open it subscribes to the catalogue's messages and the back key; Open shows the reconnect
// dialog when the server client holds a server error and otherwise makes an undecided or
// offline client go offline. The rows, banners and taps come with the catalogue feature.
#pragma once

#include <string>

#include "hub/views/view_base.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace hub {

class m_gameslist;
class m_interface;
class m_net;

class v_gameslist : public screen_base {
 public:
  static constexpr const char* kName = "v_gameslist";
  static constexpr const char* kTag = "[GAMESLIST]";

  explicit v_gameslist(HubEnv& env);
  void Init(m_gameslist& gamesList, m_interface& interface, m_net& net);
  void PreOpen(const platform::Value& parameters) override;
  void Open(const platform::Value& parameters) override;
  void Close(const platform::Value& parameters) override;

  // An expired login arrived since the screen last opened.
  bool SignInPending() const { return signInPending_; }

 private:
  m_gameslist* gamesList_ = nullptr;
  m_interface* interface_ = nullptr;
  m_net* net_ = nullptr;
  bool signInPending_ = false;
  int backPresses_ = 0;
};

}  // namespace hub
