// v_settings: the settings screen. Trace tag "[SETTINGS]".
//
// Under the header: the title, the sound level (one slider that drives every channel of the
// sound player), three long buttons (account, support, clear data), the player-id block with
// a copy link and a more-info link, four small buttons (our site, more games, rate us, like
// us), and the terms link bar above the footer. The actions go to the settings model, the
// interface model and the phone bridge.
//
// Layout: "obj_v_settings_root" holds everything in design units at the scale factor, centred
// horizontally by "obj_v_settings_center"; the knob "spr_v_settings_sound_button" lies in
// screen pixels (scaled by the scale factor), so its travel is computed in pixels: the
// track's centre is half the screen width + 30 x s and the knob's centre runs between
// centre -/+ (1156 - 270) / 2 x s. The vertical places are set at every PreOpen from the
// header's and the footer's heights.
//
// The long and small buttons and the more-info link act when the pointer goes down on them;
// the copy link acts on release (ButtonInit). While the knob is dragged only "sfx" follows
// it, with the looping preview sound playing; at the drop every channel takes the level.
#pragma once

#include <string>

#include "hub/views/view_base.h"
#include "platform/bus.h"
#include "platform/value.h"

namespace hub {

class m_settings;
class m_interface;
class m_net;

class v_settings : public screen_base {
 public:
  using Value = platform::Value;

  static constexpr const char* kName = "v_settings";
  static constexpr const char* kTag = "[SETTINGS]";

  static constexpr const char* kKnob = "spr_v_settings_sound_button";
  static constexpr const char* kDragCarrier = "obj_v_settings_drag_sound";
  static constexpr const char* kCopy = "txt_v_settings_uid_copy";
  static constexpr const char* kMoreInfo = "obj_v_settings_moreinfo";
  static constexpr const char* kUid = "txt_v_settings_uid";
  static constexpr const char* kPreviewPrefix = "assets/shared/audio/aud_temp_";
  static constexpr const char* kIconFolder = "assets/vazevev/resources/settings/";

  // Design sizes.
  static constexpr double kLongWidth = 1150;
  static constexpr double kLongPitch = 260;
  static constexpr double kTrack = 1156;
  static constexpr double kKnobWidth = 270;
  static constexpr double kLineX = 30;
  static constexpr double kSoundRowY = 150;  // the sound icon's y in the sound block
  static constexpr double kDefaultFooter = 600;

  // Loading the module loads its layout; its root object "v_settings" waits in storage.
  explicit v_settings(HubEnv& env);
  void Init(m_settings& settings, m_interface& interface, m_net& net);
  void PreOpen(const Value& parameters) override;
  void Open(const Value& parameters) override;
  void Close(const Value& parameters) override;

  // The knob's centre at the two ends of the track, in screen pixels.
  double KnobLeft() const { return trackCentre_ - (kTrack - kKnobWidth) / 2 * s_; }
  double KnobRight() const { return trackCentre_ + (kTrack - kKnobWidth) / 2 * s_; }
  // The design y of each block from the top of the screen, as the last PreOpen placed them.
  struct Places {
    double title = 0, sound = 0, buttons = 0, info = 0, small = 0;
  };
  const Places& GetPlaces() const { return places_; }

 private:
  void ButtonPress(const std::string& name);
  void AndroidBackPressed();
  void Sound_Init();
  void StartDrag_SliderSound(const std::string& slider);
  void Drag_SliderSound(const std::string& slider, double pointerX);
  void DropSliderSound(const std::string& slider);
  void ScrollPlaySound(const std::string& slider);
  void ScrollStopSound(const std::string& slider);
  void TextEffects();
  void SetGridButton(const std::string& name, double length, double cap, double x, double y);
  void LayoutButtons();
  void PlaceVertically();
  double LevelOfKnob() const;
  static std::string GetSlideType(const std::string& slider);

  m_settings* settings_ = nullptr;
  m_interface* interface_ = nullptr;
  m_net* net_ = nullptr;
  double w_ = 0, h_ = 0, s_ = 1;
  double trackCentre_ = 0;
  double lastPointerX_ = 0;
  Value options_ = Value::object();
  Places places_;
};

}  // namespace hub
