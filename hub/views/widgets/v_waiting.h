// v_waiting: the modal waiting indicator. A nearly opaque dark back over the whole screen that
// takes every press, a window with the hub's logo, a spinner of twelve points and one line of
// text. "Event_Interface_Waiting_Show" counts one more show (the text is taken only by the
// first show after a hide); one "Event_Interface_Waiting_Hide" closes it whatever the count.
#pragma once

#include <string>

#include <memory>

#include "hub/interface_widgets.h"
#include "hub/views/view_base.h"
#include "platform/value.h"

namespace hub {

class v_waiting : public widget_base,
                  public waiting_indicator,
                  public std::enable_shared_from_this<v_waiting> {
 public:
  static constexpr const char* kName = "v_waiting";
  static constexpr const char* kTag = "[WAITING]";
  static constexpr const char* kGroup = "obj_v_waiting";
  static constexpr const char* kText = "txt_v_waiting_text";
  static constexpr const char* kPoint = "spr_v_waiting_loading";
  static constexpr const char* kDefaultText = "str_v_waiting_default";

  static constexpr double kWindowWidth = 1028;
  static constexpr double kWindowHeight = 768;
  static constexpr double kHeaderOffset = -276;
  static constexpr double kLoadingRadius = 70;
  static constexpr int kLoadingCount = 12;
  static constexpr double kLoadingSpeed = 10;
  static constexpr double kTextOffset = 210;
  static constexpr double kFontSize = 50;
  static constexpr double kTextWidth = 828;
  static constexpr double kBackAlpha = 0.95;

  // Loading the module loads its layout; the view root attaches the root object "v_waiting" to
  // the interface layer after Init.
  explicit v_waiting(HubEnv& env);
  void Init(m_interface& interface, m_vazevev& root, m_net& net) override;
  // Lays the indicator out and subscribes its two messages (also the in-game hosts' entry).
  void Init(m_interface& interface);

  bool IsWaitingShowed() const override { return counter_ != 0; }
  int Counter() const { return counter_; }
  // Ends the subscriptions of an instance that a reloaded one replaces.
  void Retire() { scope_.End(); }

 private:
  void Show(const platform::Value& record);
  void Hide();
  void MakeSpinner();

  void LayOut();
  // The dimming and the press catcher cover the whole screen: the hub's screen, or the turned
  // screen of a running game.
  void FitBack();

  int counter_ = 0;
  bool loadingAnimationCreated_ = false;
  double scale_ = 1.0;
  platform::Size screen_;  // the screen the layout was made for
};

}  // namespace hub
