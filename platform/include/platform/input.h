// Pointer and text input for the scene graph. The desktop runner (and the headless test
// engine) feed it; the hub's objects hear it through their handlers.
//
// Press: the topmost object under the pointer takes the press: among the objects on stage that
// are shown (visible and active up the chain), hear input (input on up the chain) and have an
// input rectangle containing the point, children above their parents, later siblings above
// earlier ones, higher depth above lower; a crop cuts what lies outside it. That object's press
// handler runs (when it has one); a press on a text edit also focuses it.
//
// Release: the release handler of the topmost object under the pointer at the release runs
// first (wherever the press was), then the reports asked for with WaitRelease during that
// press, then the drop of an object dragged by that press.
//
// Dragging: a press handler may StartDrag another object; that object's drag start runs at
// once, its drag step at every move of that pointer, and its drop at the release. Nothing is
// moved by the platform; the handlers move what they want.
//
// Touch scrolling (the platform's own drag gestures): a press inside a scroll container (the
// target or one of its ancestors) that then moves further than kScrollSlop pixels, while no
// object is dragged and the gestures are not suspended, scrolls the nearest such container that
// scrolls along the drag's main axis (the nearest of all when none does) with the pointer; its
// scroll begin trigger, move handler and scroll end trigger run. The release is delivered as
// usual.
//
// Several pointers may be down at once (pointer ids); each press, drag and wait is tied to
// its pointer. PointerPosition() is where the latest pointer event happened.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/scene.h"

namespace platform {

class Input {
 public:
  static constexpr double kScrollSlop = 8.0;
  static constexpr int kCursorSlots = 8;

  explicit Input(Scene& scene);
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Pointer events in screen pixels.
  void Press(double x, double y, int pointer = 0);
  void Move(double x, double y, int pointer = 0);
  void Release(double x, double y, int pointer = 0);

  // The topmost object that would take a press at the point; null when none.
  Object* HitTest(double x, double y) const;

  Point PointerPosition() const { return last_; }
  double PointerX() const { return last_.x; }
  double PointerY() const { return last_.y; }
  bool IsDown(int pointer = 0) const;
  // The object that took the pointer's current press (null when none or when it was deleted).
  Object* PressTarget(int pointer = 0) const;

  // Reports the release of the press being handled (inside a press handler) or else of the
  // latest press still down, wherever it happens, after the release handler of the object
  // under the pointer. With no press down: traced warning, the report never runs.
  void WaitRelease(std::function<void(const PointerEvent&)> report);

  // Starts dragging `object` for the press being handled (or the latest press still down).
  // A drag already running for that pointer ends first without its drop. False (traced) when
  // no press is down or the object is deleted.
  bool StartDrag(Object& object);
  // Ends the pointer's drag without a drop.
  void StopDrag(int pointer = 0);
  Object* Dragged(int pointer = 0) const;

  // The switch that suspends the platform's own drag gestures (touch scrolling).
  void SetDragGesturesSuspended(bool suspended) { gesturesSuspended_ = suspended; }
  bool DragGesturesSuspended() const { return gesturesSuspended_; }

  // Desktop cursors: slots 0..7 hold a resource path (empty = the system's arrow). Loading a
  // slot outside the range is a traced error. The runner shows CurrentCursorPath().
  void LoadCursor(int slot, std::string path);
  void SetCursor(int slot);
  int CurrentCursor() const { return currentCursor_; }
  const std::string& CursorPath(int slot) const;
  const std::string& CurrentCursorPath() const { return CursorPath(currentCursor_); }

  // Text input into the focused text edit. Typed text goes only to an edit that is on stage,
  // shown and hears input; the character limit counts UTF-8 code points. Backspace removes
  // the last whole character. Enter runs the focused edit's enter action.
  TextEdit* Focused() const;
  void Focus(TextEdit* edit);  // null clears the focus
  void TypeText(std::string_view utf8);
  void Backspace();
  void Enter();

 private:
  friend class Scene;
  struct PointerState {
    bool down = false;
    Point start, position;
    ObjectId target = 0;
    ObjectId dragged = 0;
    ObjectId scroll = 0;  // the scroll container the press scrolls
    bool scrolling = false;
    std::vector<std::function<void(const PointerEvent&)>> waits;
  };

  // The topmost object under `p` in the subtree of `node`, whose transform to the screen is
  // `toScreen`.
  Object* Hit(Object& node, const Affine& toScreen, Point p) const;
  bool CanType(TextEdit** edit) const;
  PointerState* CurrentPress(int* pointerOut);
  void ForgetObject(const Object& object);  // called by the scene when objects die

  Scene& scene_;
  std::map<int, PointerState> pointers_;
  Point last_;
  int handlingPointer_ = -1;  // the pointer whose press handler is running, or -1
  int latestPointer_ = -1;
  bool gesturesSuspended_ = false;
  std::vector<std::string> cursors_ = std::vector<std::string>(kCursorSlots);
  int currentCursor_ = 0;
  ObjectId focused_ = 0;
};

}  // namespace platform
