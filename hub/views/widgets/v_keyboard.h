// v_keyboard: the on-screen keyboard. It types into one text-edit object at a time.
//
// Keys. 35 key codes, each with a value per key state (letters, shift, numbers, numbers with
// shift); a character key's value is what it types and shows. The keys are cloned once per run
// from the template "btn_v_keyboard" (the layout itself provides the shift, backspace and return
// keys with their icons) under "v_keyboard_keys_tmp", and placed for the screen:
//   s = scale factor, W x H the screen, inset the bottom safe area, KH = 1000 s + inset;
//   character key width w = (W - 30 s - 9 x 22 s) / 10, system keys (shift, backspace, num,
//   return) (W - 30 s - 8 x 22 s - 7 w) / 2, space the rest of the bottom row; keys 170 s high,
//   22 s apart in a row, rows 43 s apart, the bottom row 120 s above the inset.
// While a game runs (at Init) the keyboard takes the landscape screen and is drawn at most
// 0.45 x the shorter side high (scale k on "obj_v_keyboard_root", widths divided by k).
//
// Typing. Show binds a text edit (its char_limit counts bytes here: a character goes in only
// when the text's bytes plus its own stay within the limit; 0 means none), slides the keyboard
// in over 0.2 s, and every key then edits the bound text and sends
// "Event_Interface_Keyboard_KeyPressed" {key, text, objName}. Backspace removes one whole UTF-8
// character. Shift holds for one character. Return runs the return function, closes the
// keyboard, and reports "enter" with text "" and no objName. A Show while shown rebinds at once.
// Hide slides out; forced, it restores the edit as Show found it and runs the cancel function
// (else the return function).
//
// Secret edits (passwords) are never made visible by Show: their owner shows a mask instead.
// What is typed is never traced.
//
// Off: on the platform "pc" outside the editor the on-screen keyboard is off; Show only hands
// the edit to the platform's text input (text, visible, input, focus, the return function as
// its enter action), sends nothing, and IsKeyboardShowed stays false.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hub/interface_widgets.h"
#include "hub/views/view_base.h"
#include "platform/value.h"

namespace platform {
class Object;
class TextEdit;
}  // namespace platform

namespace hub {

class v_keyboard : public widget_base, public keyboard_widget {
 public:
  static constexpr const char* kName = "v_keyboard";
  static constexpr const char* kTag = "[KEYBOARD]";

  static constexpr const char* kRootObject = "obj_v_keyboard_root";
  static constexpr const char* kBackground = "spr_v_keyboard_bg";
  static constexpr const char* kBackgroundLine = "spr_v_keyboard_bg_line";
  static constexpr const char* kKeysContainer = "v_keyboard_keys_tmp";
  static constexpr const char* kKeyTemplate = "btn_v_keyboard";
  static constexpr const char* kFacePrefix = "grd_v_keyboard";
  static constexpr const char* kLabelPrefix = "txt_v_keyboard";
  static constexpr const char* kIconPrefix = "spr_v_keyboard_icon";
  static constexpr const char* kShiftIcon = "spr_v_keyboard_key_shift_icon";
  static constexpr const char* kBackspaceIcon = "spr_v_keyboard_key_backspace_icon";
  static constexpr const char* kReturnIcon = "spr_v_keyboard_key_return_icon";
  static constexpr const char* kCapsOn = "assets/vazevev/resources/keyboard/caps_on";
  static constexpr const char* kCapsOff = "assets/vazevev/resources/keyboard/caps_of";

  // Design units.
  static constexpr double kHeight = 1000;
  static constexpr double kKeyHeight = 170;
  static constexpr double kKeyGap = 22;
  static constexpr double kRowGap = 43;
  static constexpr double kSideMargin = 30;
  static constexpr double kBottomMargin = 120;
  static constexpr double kLabelFont = 93;
  static constexpr double kNumFont = 80;
  static constexpr double kPunctuationFont = 100;
  static constexpr double kBackgroundImageSize = 64;
  static constexpr double kLineHeight = 3;
  static constexpr double kFaceCorner = 40;
  // The drawn height is held to this share of the shorter side while a game runs.
  static constexpr double kInGameHeightShare = 0.45;
  static constexpr double kSlideTime = 0.2;

  static constexpr int kKeyCount = 35;
  struct Key {
    const char* code;
    std::array<const char*, 4> values;  // letters, shift, numbers, numbers with shift
  };
  static const std::array<Key, kKeyCount>& KeyCodes();

  explicit v_keyboard(HubEnv& env);
  // The model root's games list decides the in-game layout; the server client is not used.
  void Init(m_interface& interface, m_vazevev& root, m_net& net) override;

  // Drops the key state, creates (once per run) or re-attaches and binds every key, places the
  // fixed keys and redraws.
  void SetKeys();
  // Redraws the keys for the current state.
  void UpdateKeys();
  // The key's value in the column in force; "" for a code without one.
  std::string GetValueKey(std::string_view code) const;

  void Show(const std::string& txt_obj, const std::optional<std::string>& deftext,
            std::function<void()> returnfunc, std::function<void()> cancelfunc = {}) override;
  void Hide(const platform::Value& params = nullptr, bool forced = false) override;
  // 1000 x s + inset, screen pixels (also while a game runs, where it is drawn lower).
  double GetKeyboardHeight() const override { return keyboardHeight_; }
  // From the end of a slide-in to the start of the next slide-out's end; never while off.
  bool IsKeyboardShowed() const override { return showed_; }
  // The release handler of every key.
  void TapKey(const std::string& code);

  // What Init decided, for the runner and tests.
  bool IsOn() const { return on_; }
  bool IsInGameMode() const { return inGame_; }
  double ShownY() const { return shownY_; }
  double HiddenY() const { return hiddenY_; }
  // The bound edit's name, or none.
  const std::optional<std::string>& BoundField() const { return field_; }

  // Appends `character` to `text` when the bytes of both stay within `limit` (0: no limit);
  // false (text unchanged) otherwise.
  static bool AppendWithinLimit(std::string& text, std::string_view character, size_t limit);

 private:
  struct Sizes {
    double s = 1, W = 0, H = 0, inset = 0, k = 1;
    double keyW = 0, systemW = 0, spaceW = 0;  // already divided by k
  };

  void ClearBinding();
  int Column() const { return (shift_ ? 1 : 0) + (numbers_ ? 2 : 0); }
  platform::TextEdit* FieldEdit() const;
  platform::Object* KeyButton(std::string_view code) const;
  void PlaceKey(std::string_view code, double x, double y, double width);
  void SetShift(bool on);
  void Append(std::string_view character);
  void Flash(const std::string& code);
  void SlideTo(double y, int curve, std::function<void()> onEnd);
  void OnSlideInEnded();
  void LayOut();

  Sizes sz_;
  bool on_ = false;
  bool inGame_ = false;
  double keyboardHeight_ = 0;
  double shownY_ = 0, hiddenY_ = 0;
  bool shown_ = false;   // from the start of a slide-in to the start of a slide-out
  bool showed_ = false;  // from the end of a slide-in to the end of a slide-out

  // The binding.
  std::optional<std::string> field_;
  std::function<void()> returnFunc_, cancelFunc_;
  std::string copy_;
  size_t limit_ = 0;
  platform::Value snapshot_;
  bool shift_ = false, numbers_ = false;
};

}  // namespace hub
