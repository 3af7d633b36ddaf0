// Pointer and text input: hit testing, press/release/drag dispatch, touch scrolling, cursors
// and typing into the focused text edit.
#include "platform/input.h"

#include <algorithm>
#include <cmath>

#include "platform/trace.h"
#include "platform/utf8.h"

namespace platform {

// Turns raw pointer and text events into handler calls on scene objects. Press finds the topmost
// object under the point and records it per pointer, along with the nearest scroll container
// around it; Move then feeds either a drag or a scroll, and Release ends the press and reports to
// those concerned. Objects are remembered by id and looked up again on use, since a handler may
// delete them, and id 0 stands for none. Typed text goes to the focused text edit, which a press
// on one selects.
Input::Input(Scene& scene) : scene_(scene) {}

// ---------------------------------------------------------------------------------------------
// Hit testing

Object* Input::Hit(Object& node, const Affine& toScreen, Point p) const {
  Affine toLocal;
  // A transform that cannot be inverted, such as one with a scale of 0, covers no area, so nothing
  // below it can be hit.
  if (!toScreen.Invert(toLocal)) return nullptr;
  Point local = toLocal.Apply(p);
  // Tested before the children, so a crop also hides the parts of descendants that stick out of
  // it. The viewport test of a scroll container works the same way.
  if (node.hasCrop_ && !node.crop_.Contains(local)) return nullptr;
  if (node.kind_ == Kind::kScroll && !Rect{0, 0, node.w_, node.h_}.Contains(local)) return nullptr;
  const std::vector<Object*>& children = node.children_;
  if (!children.empty()) {
    // A scroll container's offsets in one pass: asking for each child's on its own walks all
    // of them every time (a strip of thousands of cells).
    std::vector<Point> offsets;
    if (node.kind_ == Kind::kScroll)
      static_cast<const ScrollContainer&>(node).ChildOffsets(offsets);
    auto hitChild = [&](size_t i) -> Object* {
      Object& c = *children[i];
      // Skipping a child here skips its whole subtree, whatever the flags of the objects inside
      // it.
      if (!c.visible_ || !c.active_ || !c.input_) return nullptr;
      double x = c.x_, y = c.y_;
      // Offsets are filled for scroll containers alone; elsewhere the list is empty and the
      // child's own position stands.
      if (!offsets.empty()) {
        x += offsets[i].x;
        y += offsets[i].y;
      }
      return Hit(c, toScreen * Affine::Local(x, y, c.rotation_, c.scaleX_, c.scaleY_), p);
    };
    // Topmost first: the reverse of the drawing order (attach order unless depths differ).
    const bool oneDepth = std::all_of(children.begin(), children.end(), [&](const Object* c) {
      return c->depth_ == children.front()->depth_;
    });
    if (oneDepth) {
      // The test comes before the decrement, so the unsigned index stops at 0 without wrapping: 3
      // children are tried as 2, 1, 0.
      for (size_t i = children.size(); i-- > 0;) {
        if (Object* hit = hitChild(i)) return hit;
      }
    } else {
      std::vector<size_t> order(children.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      // Stability keeps attach order among equal depths. Depths 5, 1, 5 sort to indices 1, 0, 2,
      // and walking backwards tries 2, 0, 1.
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return children[a]->depth_ < children[b]->depth_;
      });
      for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (Object* hit = hitChild(*it)) return hit;
      }
    }
  }
  // The node's own area comes last, so a child in front of it takes the hit first.
  for (const Rect& r : node.InputRects()) {
    if (r.Contains(local)) return &node;
  }
  return nullptr;
}

Object* Input::HitTest(double x, double y) const {
  Object& root = scene_.AppRoot();
  // Hit checks these flags for children but not for the node it is given, so the root is checked
  // here.
  if (!root.visible_ || !root.active_ || !root.input_) return nullptr;
  return Hit(root,
             Affine{} * Affine::Local(root.x_, root.y_, root.rotation_, root.scaleX_, root.scaleY_),
             {x, y});
}

// ---------------------------------------------------------------------------------------------
// Pointer events

bool Input::IsDown(int pointer) const {
  auto it = pointers_.find(pointer);
  return it != pointers_.end() && it->second.down;
}

Object* Input::PressTarget(int pointer) const {
  auto it = pointers_.find(pointer);
  // Release erases the pointer's entry, so after it there is no press target.
  if (it == pointers_.end() || !it->second.down) return nullptr;
  return scene_.FindById(it->second.target);
}

Object* Input::Dragged(int pointer) const {
  auto it = pointers_.find(pointer);
  if (it == pointers_.end() || !it->second.down) return nullptr;
  return scene_.FindById(it->second.dragged);
}

void Input::Press(double x, double y, int pointer) {
  Point p{x, y};
  last_ = p;
  PointerState& state = pointers_[pointer];
  // Starts from a clean state so that waits, drag or scroll left from an earlier press of this
  // pointer do not carry over.
  state = PointerState{};
  state.down = true;
  state.start = state.position = p;
  latestPointer_ = pointer;
  Object* target = HitTest(x, y);
  // A press on empty space still counts as down, but it has no target and no scroll container.
  if (!target) return;
  state.target = target->id_;
  // The walk starts at the target itself, so pressing a container's own background can scroll it
  // too.
  for (Object* o = target; o; o = o->parent_) {
    if (o->kind_ == Kind::kScroll) {
      state.scroll = o->id_;
      break;
    }
  }
  // Focus moves before the press handler runs, so the handler already sees the new focus. Pressing
  // something else leaves the focus where it was.
  if (target->kind_ == Kind::kTextEdit) Focus(static_cast<TextEdit*>(target));
  // Saved and restored because a handler may itself cause another press or release; CurrentPress
  // reads this to know whose press is being handled.
  int previous = handlingPointer_;
  handlingPointer_ = pointer;
  PointerEvent ev{pointer, p, target};
  scene_.DispatchHandler(target->pressHandler_, target, "press", ev);
  handlingPointer_ = previous;
}

void Input::Move(double x, double y, int pointer) {
  Point p{x, y};
  last_ = p;
  auto it = pointers_.find(pointer);
  if (it == pointers_.end() || !it->second.down) return;
  Point before = it->second.position;
  it->second.position = p;
  // A drag takes precedence: while the dragged object exists, the move does not scroll.
  if (Object* dragged = scene_.FindById(it->second.dragged)) {
    PointerEvent ev{pointer, p, dragged};
    scene_.DispatchHandler(dragged->dragStepHandler_, dragged, "drag step", ev);
    return;
  }
  if (gesturesSuspended_ || it->second.scroll == 0) return;
  auto* scroll = static_cast<ScrollContainer*>(scene_.FindById(it->second.scroll));
  if (!scroll) return;
  if (!it->second.scrolling) {
    double dx = p.x - it->second.start.x, dy = p.y - it->second.start.y;
    // Small jitters during a tap do not scroll. Once scrolling has begun, this distance is not
    // checked again.
    if (std::hypot(dx, dy) <= kScrollSlop) return;
    it->second.scrolling = true;
    // Of nested containers (a horizontal strip inside a vertical list) the nearest one that
    // scrolls along the drag's main axis takes it; the nearest of all when none does.
    const bool alongY = std::abs(dy) > std::abs(dx);
    for (Object* o = scene_.FindById(it->second.target); o; o = o->parent_) {
      if (o->kind_ != Kind::kScroll) continue;
      const bool vertical =
          static_cast<ScrollContainer*>(o)->GetDirection() == ScrollContainer::Direction::kVertical;
      if (vertical == alongY) {
        it->second.scroll = o->id_;
        scroll = static_cast<ScrollContainer*>(o);
        break;
      }
    }
    // Measures the first step from the press point, so the distance spent getting past the slop is
    // not lost.
    before = it->second.start;
    scene_.DispatchHandler(scroll->scrollBeginHandler_, scroll, "scroll begin");
    // The handler may have released the pointer or deleted the container, so both the iterator and
    // the object are looked up afresh.
    it = pointers_.find(pointer);
    if (it == pointers_.end()) return;
    scroll = static_cast<ScrollContainer*>(scene_.FindById(it->second.scroll));
    if (!scroll) return;
  }
  Affine t = scroll->ScreenTransform();
  bool vertical = scroll->GetDirection() == ScrollContainer::Direction::kVertical;
  // The length of the container's local scroll axis on screen, which converts pointer movement
  // into local units.
  double screenScale = vertical ? std::hypot(t.c, t.d) : std::hypot(t.a, t.b);
  double range = scroll->ContentLength() - scroll->ViewportLength();
  // Content that fits its viewport has nothing to scroll, and both values are divisors below.
  if (screenScale <= 0.0 || range <= 0.0) return;
  double delta = (vertical ? p.y - before.y : p.x - before.x) / screenScale;
  // Position is a fraction of the range. With content 1000, viewport 400 and scale 2, moving up by
  // 30 gives a delta of -15 and raises the position by 15/600 = 0.025.
  scroll->SetPosition01(scroll->Position() - delta / range);
}

void Input::Release(double x, double y, int pointer) {
  Point p{x, y};
  last_ = p;
  PointerState state;
  if (auto it = pointers_.find(pointer); it != pointers_.end()) {
    // The state is taken out and erased before any handler runs, so handlers see the pointer as up
    // and can start a new press without touching this one. Without a prior press the state stays
    // at its defaults.
    state = std::move(it->second);
    pointers_.erase(it);
  }
  state.down = false;
  int previous = handlingPointer_;
  // With -1, CurrentPress falls back to the latest pointer, so a drag or wait asked for in these
  // handlers does not attach to the press that is ending.
  handlingPointer_ = -1;
  // The release goes to whatever lies under the pointer now, which may differ from the object
  // pressed.
  if (Object* target = HitTest(x, y)) {
    PointerEvent ev{pointer, p, target};
    scene_.DispatchHandler(target->releaseHandler_, target, "release", ev);
  }
  for (auto& report : state.waits) {
    if (!report) continue;
    // Reports name the object that was pressed. It is looked up for each one, as an earlier report
    // may have deleted it, and the target can then be null.
    PointerEvent ev{pointer, p, scene_.FindById(state.target)};
    scene_.Dispatch(ev.target, "release report", [&] { report(ev); });
  }
  // The drop is sent to the object being dragged, not to the one beneath it.
  if (Object* dragged = scene_.FindById(state.dragged)) {
    PointerEvent ev{pointer, p, dragged};
    scene_.DispatchHandler(dragged->dropHandler_, dragged, "drop", ev);
  }
  if (state.scrolling) {
    if (auto* scroll = static_cast<ScrollContainer*>(scene_.FindById(state.scroll))) {
      scene_.DispatchHandler(scroll->scrollEndHandler_, scroll, "scroll end");
    }
  }
  handlingPointer_ = previous;
}

// Prefers the pointer whose press is being handled, then the latest one pressed. The result points
// into pointers_, so it must not be kept past that entry's removal; pointerOut is written only on
// success.
Input::PointerState* Input::CurrentPress(int* pointerOut) {
  int pointer = handlingPointer_ >= 0 ? handlingPointer_ : latestPointer_;
  auto it = pointers_.find(pointer);
  if (it == pointers_.end() || !it->second.down) return nullptr;
  if (pointerOut) *pointerOut = pointer;
  return &it->second;
}

void Input::WaitRelease(std::function<void(const PointerEvent&)> report) {
  PointerState* state = CurrentPress(nullptr);
  if (!state) {
    scene_.GetTrace().Line("[WARNING] scene: a release was awaited with no press down");
    return;
  }
  // Release runs these in the order they were added.
  state->waits.push_back(std::move(report));
}

bool Input::StartDrag(Object& object) {
  int pointer = 0;
  PointerState* state = CurrentPress(&pointer);
  if (!state || !object.alive_) {
    scene_.Error("cannot drag '" + object.Name() +
                 "': " + (object.alive_ ? "no press is down" : "deleted object"));
    return false;
  }
  // Set before the handler runs, so the handler can already call StopDrag; the result is true even
  // then.
  state->dragged = object.id_;
  PointerEvent ev{pointer, state->position, &object};
  scene_.DispatchHandler(object.dragStartHandler_, &object, "drag start", ev);
  return true;
}

void Input::StopDrag(int pointer) {
  auto it = pointers_.find(pointer);
  // The press itself goes on: later moves may scroll, and Release sends no drop.
  if (it != pointers_.end()) it->second.dragged = 0;
}

void Input::ForgetObject(const Object& object) {
  // Pointer states need no cleanup here, as their ids are looked up on each use.
  if (focused_ == object.id_) focused_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Cursors

void Input::LoadCursor(int slot, std::string path) {
  if (slot < 0 || slot >= kCursorSlots) {
    scene_.Error("cursor slot " + std::to_string(slot) + " is not 0.." +
                 std::to_string(kCursorSlots - 1));
    return;
  }
  cursors_[static_cast<size_t>(slot)] = std::move(path);
}

void Input::SetCursor(int slot) {
  if (slot < 0 || slot >= kCursorSlots) {
    scene_.Error("cursor slot " + std::to_string(slot) + " is not 0.." +
                 std::to_string(kCursorSlots - 1));
    return;
  }
  currentCursor_ = slot;
}

const std::string& Input::CursorPath(int slot) const {
  // Static because the function returns a reference, which must outlive the call for a bad slot.
  static const std::string kNone;
  if (slot < 0 || slot >= kCursorSlots) return kNone;
  return cursors_[static_cast<size_t>(slot)];
}

// ---------------------------------------------------------------------------------------------
// Text input

TextEdit* Input::Focused() const {
  Object* o = scene_.FindById(focused_);
  return o && o->kind_ == Kind::kTextEdit ? static_cast<TextEdit*>(o) : nullptr;
}

void Input::Focus(TextEdit* edit) {
  // Passing null or a deleted edit clears the focus.
  focused_ = edit && edit->alive_ ? edit->id_ : 0;
}

bool Input::CanType(TextEdit** edit) const {
  TextEdit* e = Focused();
  if (!e || !e->HearsInput()) return false;
  *edit = e;
  return true;
}

// Builds the new text in a copy and stores it once, so a string of many characters causes a single
// change event, and none if nothing was accepted.
void Input::TypeText(std::string_view utf8) {
  TextEdit* edit = nullptr;
  if (!CanType(&edit)) return;
  std::string text = edit->text_;
  size_t count = Utf8Count(text);
  bool changed = false;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t len = 1;
    // Gathers a lead byte with its continuation bytes, so a character is added whole or not at
    // all: C3 A9 gives a len of 2.
    while (i + len < utf8.size() && IsUtf8Continuation(static_cast<unsigned char>(utf8[i + len]))) {
      ++len;
    }
    std::string_view ch = utf8.substr(i, len);
    i += len;
    if (static_cast<unsigned char>(ch[0]) < 0x20 || ch[0] == 0x7F) continue;  // controls
    if (IsUtf8Continuation(static_cast<unsigned char>(ch[0]))) continue;      // stray byte
    // The limit counts characters, not bytes, and 0 or less means no limit. With limit 3 and text
    // "ab", typing "cde" leaves "abc".
    if (edit->charLimit_ > 0 && count >= static_cast<size_t>(edit->charLimit_)) break;
    text.append(ch);
    ++count;
    changed = true;
  }
  if (!changed) return;
  edit->text_ = std::move(text);
  scene_.DispatchHandler(edit->changeHandler_, edit, "text change");
}

void Input::Backspace() {
  TextEdit* edit = nullptr;
  if (!CanType(&edit) || edit->text_.empty()) return;
  std::string& text = edit->text_;
  // Cuts from the start of the last character, so a multi-byte one goes as a whole.
  text.erase(Utf8LastCharStart(text));
  scene_.DispatchHandler(edit->changeHandler_, edit, "text change");
}

void Input::Enter() {
  TextEdit* edit = nullptr;
  if (!CanType(&edit)) return;
  // Adds no newline; the edit's text is left as it is and its enter action decides what happens.
  scene_.DispatchHandler(edit->enterAction_, edit, "enter");
}

}  // namespace platform
