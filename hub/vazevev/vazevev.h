// vazevev: the hub's entry module and the toolkit every model and view uses.
//
// The host starts the hub with Start(). Start fixes the state below for the whole run (sizes,
// scale factor, store name, string table, cursors), creates the model root m_vazevev and the
// view root v_vazevev, makes the first scene switch to "v_loader" and, 0.2 s later, has the
// view root load and initialise every screen and widget.
//
// The toolkit, in groups (one source file per group):
//   vazevev.cpp        Start, GetModelRoot, one-shot named timers, sizes and scale, trace
//   toolkit_lists.cpp  Equals, FindElementIndex, ArraySub, StringDivide, IsStringEmpty, clone
//   toolkit_scene.cpp  measuring and arranging scene objects, text effects, colours
//   validators.cpp     the form-field validators and their result codes
//   dates.cpp          server-clock dates and time texts
//   tap.cpp            tap sounds, tap animations, remote images handed over one at a time
//
// Objects are named by their scene-graph names throughout. Records are platform::Value;
// "nothing" is null (or an empty optional).
//
// Dates: GetCurrentDate (and with it CheckBirthdayValid) falls back to the device clock while
// the server clock has no time yet, so forms and the birthday check work offline.
// getTimeDMY and ConvertTimeInUnix give nothing until the server clock has a time: their
// callers skip what they would write.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/geometry.h"
#include "platform/value.h"

namespace platform {
struct Platform;
class Object;
class Module;
}  // namespace platform

namespace hub {

struct HubEnv;
class m_vazevev;
class v_vazevev;

class vazevev {
 public:
  using Value = platform::Value;
  using Size = platform::Size;

  // The design size every screen is drawn for.
  static constexpr double kMaketWidth = 1536;
  static constexpr double kMaketHeight = 2732;
  // The prefix of generated timer names; the number runs from 1 to 10000.
  static constexpr const char* kCommonTimerPrefix = "tmr_common_starttimer_";

  // Validator results.
  static constexpr const char* VALID_FIELD = "valid";
  static constexpr const char* EMPTY_FIELD = "empty";
  static constexpr const char* TOO_SHORT_FIELD = "short";
  static constexpr const char* TOO_LONG_FIELD = "long";
  static constexpr const char* NON_VALID_SYMBOLS = "symbols";
  static constexpr const char* NON_VALID_FIELD = "non_valid";

  // The characters the sign-in and sign-up text fields accept, in this order.
  static constexpr const char* TEXT_EDIT_WHILE_LIST =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890"
      "!#$%&@`'*+-/=?^_{|}~.,";
  // The e-mail pattern (ECMAScript syntax): a text matches when it ends with letters, digits
  // or dots, an at sign, letters, digits or ASCII punctuation, a dot, and letters or digits.
  // Nothing before that run is constrained. MatchesEmailPattern applies it.
  static constexpr const char* sEmailPattern =
      "[A-Za-z0-9.]+@[A-Za-z0-9!-/:-@\\[-`{-~]+\\.[A-Za-z0-9]+$";

  // Tap kinds (the sound each plays) and animation kinds.
  static constexpr int KeyboardTap = 1;
  static constexpr int ButtonTap = 2;
  static constexpr int LikeTap = 3;
  static constexpr int UnlikeTap = 4;
  static constexpr int AlpAnimation = 1;
  static constexpr int ScaleAnimation = 2;
  // The remote-image hand-over timer and its period.
  static constexpr const char* kLazyLoadTimer = "tmr_vazevev_lazyload";
  static constexpr double kLazyLoadPeriod = 0.01;
  // The delay between the first switch and the loading of the screens and widgets.
  static constexpr double kModulesDelay = 0.2;

  explicit vazevev(HubEnv& env);
  ~vazevev();
  vazevev(const vazevev&) = delete;
  vazevev& operator=(const vazevev&) = delete;

  HubEnv& Env() const { return env_; }

  // ---- Entry -------------------------------------------------------------------------------
  // Runs start-up once (both arguments are ignored); a second call is traced and does nothing.
  void Start(const Value& point = nullptr, const Value& param = nullptr);
  // The model root once its Initialize has returned; null before that (also while the models
  // are being initialised).
  m_vazevev* GetModelRoot() const { return modelRootReady_ ? modelRoot_.get() : nullptr; }
  // The view root once Start has loaded it; null before.
  v_vazevev* GetViewRoot() const { return viewRoot_.get(); }

  // ---- Timers ------------------------------------------------------------------------------
  // Starts a one-shot timer object `name` of `time` seconds (a number or a numeric text) under
  // the object `attach` (the interface layer when empty). A running timer of that name is
  // restarted and its end function never runs. When the time is up the timer object is
  // deleted first, then `endtrig` runs (so it may start the same name again). Returns the
  // timer's name, or "" when the time is not a number or the timer could not be created
  // (traced).
  std::string StartTimer(const std::string& name, const Value& time,
                         std::function<void()> endtrig = {}, const std::string& attach = {});
  // The same with a free generated name "tmr_common_starttimer_<1..10000>".
  std::string StartTimer(double time, std::function<void()> endtrig = {},
                         const std::string& attach = {});
  // Deletes the timer of that name, so its end function never runs.
  void StopTimer(const std::string& name);

  // ---- Sizes, scale, device facts ----------------------------------------------------------
  // On "ios" the rotated start size; elsewhere the screen size the platform reports now.
  Size GetAppSize() const;
  Size GetRotatedAppSize() const { return rotatedSize_; }
  // On "ios" 1024 x 768; elsewhere the start size.
  Size GetScaledAppSize() const;
  // min(width of GetAppSize / 1536, its height / 2732), computed once at start.
  double GetScaleFactor() const { return scaleFactor_; }
  Size GetMaketSize() const { return {kMaketWidth, kMaketHeight}; }
  bool IsIpadSize() const { return tablet_; }
  // {horizontal difference, head offset}: {0, 50} on an "iPhone X", else {0, 0}.
  std::pair<double, double> GetIPhoneOffset() const;
  // The store name read at start; "win" is reported (and from then on kept) as "google".
  std::string GetStoreName();
  // On "ios": the major OS version, the digits between the OS version text's first blank and
  // its first dot. Nothing elsewhere or when the text has no such number.
  std::optional<int> GetCurrentVersionOS() const;

  // ---- Trace -------------------------------------------------------------------------------
  // One line to the debug trace. The line starts with a blank; with several arguments each
  // record adds a line break, "record", a line break and its dump at depth 1, and every other
  // value its text form and a blank; a single argument adds its dump (a record) or its text.
  template <class... A>
  void Trace(const A&... args) const {
    TraceValues({Value(args)...});
  }
  void TraceValues(const std::vector<Value>& args) const;
  // The record's dump: a line break first at depth 0, then per key "<tabs>key = value\n"
  // (texts in single quotes), a nested record followed by its own dump one level deeper.
  // Lists count their keys from 1. "" when the value is not a record.
  static std::string TableToString(const Value& record, int depth = 0);
  // A value's text form: texts as they are, whole numbers without a fraction, "true",
  // "false", "nil" for nothing, "record" for records.
  static std::string TextForm(const Value& v);

  // ---- Lists and texts ---------------------------------------------------------------------
  // Deep equality: numbers by value (1 equals 1.0), texts and flags by value, records when
  // both hold the same keys with Equals values (lists are records keyed 1..n; an empty list
  // equals an empty record). Values of different types are never equal.
  static bool Equals(const Value& a, const Value& b);
  // The 1-based position of the first (or, with fromEnd, the last) element Equals to
  // `value`; 0 when there is none or `list` is no list.
  static int FindElementIndex(const Value& list, const Value& value, bool fromEnd = false);
  // Removes from `list`, in place, every element that also occurs in `remove`.
  static void ArraySub(const Value& remove, Value& list);
  // The pieces between separators; see the .cpp for the rules on empty pieces.
  static std::vector<std::string> StringDivide(std::string_view text,
                                               std::string_view separator = "_");
  // True for an empty text or one of blanks, tabs, line feeds, returns, vertical tabs and
  // form feeds only.
  static bool IsStringEmpty(std::string_view text);
  // A shallow copy of a list.
  static Value clone(const Value& list) { return list; }

  // ---- Scene-graph objects -----------------------------------------------------------------
  // False when there is no such object; else whether its chain of parents ends in storage.
  bool topParentIsStorage(const std::string& object) const;
  // {drawn width x scale x, drawn height x scale y}; an object in storage is measured on the
  // application root and put back. {0, 0} (traced) for a missing object.
  Size GetObjectDrawSize(const std::string& object) const;
  // Lays the objects out in one row centred on x = 0, `gap` apart.
  void SetObjectsCentered(const std::vector<std::string>& objects, double gap = 15) const;
  // Sets both scales of each object to `scale` (the scale factor when none).
  void SetScaleOfObjectList(const std::vector<std::string>& objects,
                            std::optional<double> scale = std::nullopt) const;
  // Scales a screen background to cover the screen.
  void SetBackgroundScale(const std::string& object) const;
  // Draws (or moves) the underline sprite "<text>_" under a text.
  void CreateUnderlineText(const std::string& text) const;
  // A 0..255 channel as 0..1; a list of three channels as {r, g, b}.
  static double ChangeColorValue(double channel) { return channel / 255.0; }
  static Value ChangeColorValue(const Value& channels);
  // The text objects (names containing "txt") below `root`, depth first, without those in
  // `exceptions`; a text's own children are not searched.
  std::vector<std::string> FindAllTexts(const std::string& root,
                                        const std::vector<std::string>& exceptions = {}) const;
  // Turns on each text's drop shadow with that vertical offset and opacity.
  void SetEffectsInTexts(const std::vector<std::string>& texts, double offset = 3.47,
                         double opacity = 0.25) const;

  // ---- Field validators --------------------------------------------------------------------
  static std::string CheckEmailValid(std::string_view text);
  static std::string CheckNameValid(std::string_view text);
  static std::string CheckPasswordValid(std::string_view text);
  // `date` is {year, month 1..12, day}; "valid" when the player is 16 or older today.
  std::string CheckBirthdayValid(const Value& date) const;
  static bool MatchesEmailPattern(std::string_view text);
  // True when the text holds one of the characters that names and passwords refuse.
  static bool HasRefusedSymbol(std::string_view text);

  // ---- Dates -------------------------------------------------------------------------------
  // {year, month 1..12, day} of the server clock, or of the device clock before the server
  // clock has a time.
  Value GetCurrentDate() const;
  // The 12 month lengths of `year`.
  static std::vector<int> GetCalendarYear(int year);
  // "yy.m.d h:m:s" without leading zeros from the server clock; nothing before it has a time.
  std::optional<std::string> getTimeDMY() const;
  // Nothing before the server clock has a time; else `date` unchanged when given, or the
  // server-clock {year, month, day, hour, min, sec}.
  Value ConvertTimeInUnix(const Value& date = nullptr) const;
  // Unix seconds of a {year, month, day, hour, min, sec} record read as local time; nothing
  // for a record without a whole year, month and day or with a field out of its range.
  static std::optional<int64_t> ToUnixSeconds(const Value& date);
  // "hh:mm:ss" with at least two digits each (hours may take more); negative counts as 0.
  static std::string getTimeBySecs(int64_t seconds);

  // ---- Tap feedback and remote images ------------------------------------------------------
  void PlayTapSound(int kind);
  // A 0.2 s dip of the object's opacity (AlpAnimation) or scale (ScaleAnimation); a tap
  // during a running dip of the same object neither restarts nor stacks it. A scale dip
  // returns each axis to its own starting scale.
  void TapAnimation(int kind, const std::string& object);
  // Gives the sprite the image address now, or queues it while another hand-over is under
  // way; one hand-over per run of the 0.01-s timer "tmr_vazevev_lazyload". Only http and https
  // addresses (and the empty one, which clears the image) are handed over; any other is traced
  // and dropped.
  void SetDownloadableSprite(std::string_view sprite, std::string_view address);
  // Objects whose tap animation is running, and pairs still waiting for a hand-over.
  bool IsTapAnimationRunning(const std::string& object) const;
  size_t PendingRemoteImages() const { return lazyQueue_.size(); }

 private:
  static std::string SoundOfTap(int kind);
  void HandOverRemoteImage(std::string_view sprite, std::string_view address);
  platform::Object* FindObject(const std::string& name) const;
  platform::Platform& P() const;

  HubEnv& env_;
  bool started_ = false;

  Size startSize_;
  Size rotatedSize_;
  bool tablet_ = false;
  std::string storeName_;
  double scaleFactor_ = 1.0;

  std::shared_ptr<platform::Module> testsModule_;
  std::shared_ptr<platform::Module> sharedInterface_;
  std::shared_ptr<m_vazevev> modelRoot_;
  bool modelRootReady_ = false;
  std::shared_ptr<v_vazevev> viewRoot_;

  std::mt19937 random_;

  // Object name -> its running tap animation. An entry whose animation no longer runs (it was
  // replaced, or its object deleted, so its end never came) counts as ended.
  std::map<std::string, uint64_t> tapAnimations_;
  std::deque<std::pair<std::string, std::string>> lazyQueue_;
  bool lazyBusy_ = false;
};

}  // namespace hub
