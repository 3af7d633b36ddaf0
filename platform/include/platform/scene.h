// The scene graph: a tree of named objects that the renderer draws and pointer input hits.
//
// Roots. The scene has fixed roots that can be neither deleted, detached nor cloned:
//   "app_root"            the application root, drawn on screen; under it, in this order:
//     "hub_level"         the hub's level (the hub creates its scene container under it)
//     "game_level"        the level a running game uses
//     "interface_layer"   the widgets' layer, above both levels
//   "storage"             the detached storage: a separate root that is never drawn.
// Every other object always has a parent: a new object lands in storage unless a parent is
// given, and Detach() moves an object (with its subtree and all its state) back to storage.
//
// Names. A name is unique across the whole graph, storage included; Find() is a hash lookup.
// An empty name is allowed (the object is then reachable only by pointer or id). Deleting an
// object frees its name (and the names of its subtree) at once.
//
// Coordinates. An object's position is in its parent's space, after the parent's position,
// scale and rotation; y grows downward. Sprites, texts and text edits are drawn centred on
// their position; layouts, scroll containers, grids and plain objects have a top-left origin
// at their position and a size (w, h). Input rectangles (x, y, w, h) are in the object's own
// space, relative to its position (so they follow its scale and rotation). An object may have
// several; a point inside any of them hits it.
//
// Order. Children are drawn and hit in attach order: a later child lies above an earlier one.
// Attaching an object again (to the same or another parent) puts it on top; AttachAt(index)
// inserts it lower. Depth overrides the order among siblings: a higher depth lies above a lower
// one, and children of equal depth keep attach order. Children() lists attach order;
// DrawOrder() lists the order of drawing (bottom first).
//
// Flags. visible, active and input are three flags, all on by default. An object that is not
// visible or not active is neither drawn nor hit, nor is anything under it. Input off makes the
// object and its whole subtree deaf to the pointer while they are still drawn. Timers run
// whatever the flags or the attachment of the objects above them.
//
// Handlers (press, release, drag, scroll, enter, loaded, timer end, animation end) run inside
// a dispatch. Deleting an object inside one of its own handlers (or any handler) is safe: the
// object leaves the graph and frees its name at once, and its memory is released when the
// outermost dispatch ends. A handler that throws is caught and traced as "[ERROR]"; the
// dispatch goes on.
//
// Errors (a missing or wrong-kind object in a typed lookup, a clone onto an existing name, an
// attach that would make a cycle, ...) are traced as "[ERROR] scene: ..." naming the object,
// and leave the graph unchanged; no call here throws or crashes on bad names.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"
#include "absl/hash/hash.h"
#include "absl/strings/string_view.h"
#include "platform/animation.h"
#include "platform/geometry.h"
#include "platform/text_metrics.h"
#include "platform/value.h"

namespace platform {

class Trace;
class Scene;
struct CloneBlock;
class Input;
class Object;

enum class Kind {
  kPlain,     // a plain object: a node that groups others
  kLayout,    // a laid-out panel with a size and a top-left origin
  kSprite,    // an image, from a resource path or a remote URL
  kText,      // a text
  kTextEdit,  // an editable text (a Text with an edit's state)
  kGrid,      // a nine-slice grid, set by its 16 vertices
  kScroll,    // a scroll container
  kTimer,     // a one-shot or endless timer
};

// "plain", "layout", "sprite", "text", "text_edit", "grid", "scroll", "timer".
const char* KindName(Kind kind);

using ObjectId = uint64_t;  // 0 is "no object"; ids are never reused in a run

// What a pointer handler is told.
struct PointerEvent {
  int pointer = 0;           // which finger (0 for the mouse)
  Point position;            // screen pixels
  Object* target = nullptr;  // the object whose handler runs
};
using PointerHandler = std::function<void(const PointerEvent&)>;
using Callback = std::function<void()>;

// Decoded RGBA pixels (8 bits per channel, rows top first) that a renderer attaches to a sprite.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// A string an object shares with its clones until one of them sets its own: copying it costs
// a reference count, not an allocation. Resource paths and addresses are held this way.
class SharedString {
 public:
  SharedString() = default;
  const std::string& str() const { return text_ ? *text_ : Empty(); }
  bool empty() const { return !text_; }
  SharedString& operator=(std::string text) {
    text_ = text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text));
    return *this;
  }

 private:
  static const std::string& Empty();
  std::shared_ptr<const std::string> text_;
};

// A value an object shares with its clones until one of them changes its own (copy on write):
// a clone copies a reference, and Edit() makes the holder's own copy first when it is shared.
template <class T>
class SharedValue {
 public:
  const T* get() const { return value_.get(); }  // null until first set
  T& Edit() {
    if (!value_) {
      value_ = std::make_shared<T>();
    } else if (value_.use_count() > 1) {
      value_ = std::make_shared<T>(*value_);
    }
    return *value_;
  }
  // A value of the holder's own, started afresh (nothing of a shared one copied).
  T& Fresh() {
    if (!value_ || value_.use_count() > 1) value_ = std::make_shared<T>();
    return *value_;
  }
  void Reset() { value_.reset(); }

 private:
  std::shared_ptr<T> value_;
};

class Object {
 public:
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Kind GetKind() const { return kind_; }
  ObjectId Id() const { return id_; }
  const std::string& Name() const {
    if (name_.size() != nameView_.size()) name_.assign(nameView_);
    return name_;
  }
  // The name without making a string of it (a clone's names share one block until asked for).
  std::string_view NameView() const { return nameView_; }
  Scene& GetScene() const { return *scene_; }

  // Tree. Parent() is null only for the roots. A deleted object has no parent and no children.
  Object* Parent() const { return parent_; }
  const std::vector<Object*>& Children() const { return children_; }
  std::vector<Object*> DrawOrder() const;  // children sorted by depth, then attach order
  int IndexInParent() const;               // -1 for a root or a deleted object
  bool IsRoot() const { return root_; }
  bool IsAlive() const { return alive_; }
  // True when the chain of parents ends in the detached storage (the storage itself included).
  bool IsInStorage() const;
  // True when the chain of parents ends in the application root.
  bool IsOnStage() const;
  bool IsDescendantOf(const Object& ancestor) const;

  // Common properties.
  double X() const { return x_; }
  double Y() const { return y_; }
  void SetX(double x) { x_ = x; }
  void SetY(double y) { y_ = y; }
  void SetPosition(double x, double y) {
    x_ = x;
    y_ = y;
  }
  double W() const { return w_; }
  double H() const { return h_; }
  void SetW(double w) { w_ = w; }
  void SetH(double h) { h_ = h; }
  void SetSize(double w, double h) {
    w_ = w;
    h_ = h;
  }
  double ScaleX() const { return scaleX_; }
  double ScaleY() const { return scaleY_; }
  void SetScaleX(double s) { scaleX_ = s; }
  void SetScaleY(double s) { scaleY_ = s; }
  void SetScale(double s) { scaleX_ = scaleY_ = s; }
  void SetScale(double sx, double sy) {
    scaleX_ = sx;
    scaleY_ = sy;
  }
  double Rotation() const { return rotation_; }  // degrees, clockwise on screen
  void SetRotation(double degrees) { rotation_ = degrees; }
  double Alpha() const { return alpha_; }  // 0..1, multiplies with the parents' alpha
  void SetAlpha(double alpha) { alpha_ = alpha; }
  const Color& Tint() const { return color_; }  // RGBA tint, white = none
  void SetTint(const Color& color) { color_ = color; }
  bool IsVisible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool IsActive() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  bool TakesInput() const { return input_; }
  void SetInput(bool input) { input_ = input; }
  int Depth() const { return depth_; }
  void SetDepth(int depth) { depth_ = depth; }

  // Crop: a rectangle in the object's own space outside which neither the object nor its
  // subtree is drawn or hit. SetCropWidth/Height on an object without a crop start from its
  // drawn box (centred for sprites and texts, top-left for the others).
  bool HasCrop() const { return hasCrop_; }
  const Rect& Crop() const { return crop_; }
  void SetCrop(const Rect& crop) {
    crop_ = crop;
    hasCrop_ = true;
  }
  void ClearCrop() { hasCrop_ = false; }
  void SetCropWidth(double w);
  void SetCropHeight(double h);

  // Input rectangles, relative to the object's position, in its own space.
  const std::vector<Rect>& InputRects() const {
    static const std::vector<Rect> kNone;
    const std::vector<Rect>* rects = inputRects_.get();
    return rects ? *rects : kNone;
  }
  void AddInputRect(const Rect& rect) { inputRects_.Edit().push_back(rect); }
  void SetInputRect(const Rect& rect) { inputRects_.Fresh().assign(1, rect); }  // replaces all
  void ClearInputRects() { inputRects_.Reset(); }

  // Pointer handlers. Press runs when a press lands on the object (the topmost object under
  // the pointer that hears input takes the press, whether it has a handler or not); release
  // runs when a release happens over it, wherever the press was. Setting a handler replaces
  // the earlier one; an empty function removes it.
  void SetPressHandler(PointerHandler handler);
  void SetReleaseHandler(PointerHandler handler);
  bool HasPressHandler() const { return pressHandler_ != nullptr; }
  bool HasReleaseHandler() const { return releaseHandler_ != nullptr; }
  // Drag handlers, for an object being dragged (Input::StartDrag from a press handler):
  // drag start when the drag begins, drag step on each pointer move, drop on the release.
  void SetDragStartHandler(PointerHandler handler);
  void SetDragStepHandler(PointerHandler handler);
  void SetDropHandler(PointerHandler handler);

  // Named property bag ("anm_" objects keep their named values here; any object may).
  const Value& Props() const;  // an object (possibly empty)
  const Value* Prop(std::string_view name) const;
  void SetProp(const std::string& name, Value value);

  // The object's unscaled drawn size: its (w, h), or for texts the measured size.
  virtual Size DrawSize() const;
  // The transform from the object's own space to the screen (parents' position, scale and
  // rotation applied, then the object's own). For objects in storage, relative to storage.
  Affine ScreenTransform() const;
  Point ScreenPosition() const;
  // The screen point of the middle of the object's drawn box.
  Point ScreenCentre() const;
  // The object's drawn box in its own space: centred on (0,0) for sprites and centred texts
  // (a left-aligned text starts at 0, a right-aligned one ends there), from (0,0) to (w,h)
  // for the others.
  Rect LocalBox() const;
  // Visible and active along the whole chain up to the application root.
  bool IsShown() const;
  // Shown, and input on along the whole chain.
  bool HearsInput() const;

  // Properties as a record, with the same field names the layout files use (x, y, w, h,
  // scale_x, scale_y, rotation, alpha, color, visible, active, input, depth, input_rect, and
  // the kind's own fields). Apply sets the fields present in `record`; a field of the wrong
  // type is traced as an error and skipped. Unknown fields are ignored. Returns false when
  // any field was refused.
  virtual Value SnapshotProperties() const;
  // `context` (a file name, say) is put in the trace lines of refused fields.
  bool ApplyProperties(const Value& record, std::string_view context = {});

  // Conveniences that forward to the scene.
  AnimationId Animate(AnimProperty property, std::vector<AnimKey> keys, bool loop = false,
                      Callback onEnd = nullptr);
  void StopAnimation(AnimProperty property);
  bool IsAnimating(AnimProperty property) const;

 protected:
  Object(Scene& scene, Kind kind, std::string name);
  // Copies this object's own state (properties, handlers, input rectangles, props) into
  // `target`, which has the same kind. Kinds extend it.
  virtual void CopyStateTo(Object& target) const;
  // Applies one kind-specific field; returns false when the field is refused (wrong type).
  // Unknown keys are accepted and ignored.
  virtual bool ApplyField(const std::string& key, const Value& value);
  bool RefuseField(const std::string& key, const char* expected);
  std::string_view fieldContext_;  // set while ApplyProperties runs

 private:
  friend class Scene;
  friend class Input;

  Scene* scene_;
  Kind kind_;
  ObjectId id_ = 0;
  // The name is nameView_. It lies in name_, or, for a clone, in the block that the clone's
  // objects were made in (see Scene::Clone), and is copied to name_ when Name() is first asked
  // for.
  mutable std::string name_;
  std::string_view nameView_;
  CloneBlock* block_ = nullptr;  // the clone block holding this object's name (and place)
  Object* parent_ = nullptr;
  std::vector<Object*> children_;
  bool root_ = false;
  bool alive_ = true;

  double x_ = 0, y_ = 0, w_ = 0, h_ = 0;
  double scaleX_ = 1, scaleY_ = 1, rotation_ = 0, alpha_ = 1;
  Color color_;
  bool visible_ = true, active_ = true, input_ = true;
  int depth_ = 0;
  bool hasCrop_ = false;
  Rect crop_;
  // Shared with the source of a clone until either changes them; most objects carry no props.
  SharedValue<std::vector<Rect>> inputRects_;
  SharedValue<Value> props_;

  // Handlers are held by shared pointer so that a handler may replace itself (or delete its
  // object) while it runs, and so that clones share them; one is replaced, never changed.
  std::shared_ptr<PointerHandler> pressHandler_, releaseHandler_;
  std::shared_ptr<PointerHandler> dragStartHandler_, dragStepHandler_, dropHandler_;
};

class Layout : public Object {
 public:
  static constexpr Kind kKind = Kind::kLayout;
  static bool IsKind(Kind k) { return k == kKind; }

 protected:
  friend class Scene;
  Layout(Scene& scene, std::string name) : Object(scene, kKind, std::move(name)) {}
};

class Sprite : public Object {
 public:
  static constexpr Kind kKind = Kind::kSprite;
  static bool IsKind(Kind k) { return k == kKind; }

  // The image resource path (relative to the assets folder, e.g. "vazevev/resources/back").
  const std::string& ImagePath() const { return image_.str(); }
  void SetImage(std::string path);
  // Shown while a remote image has not arrived.
  const std::string& Placeholder() const { return placeholder_.str(); }
  void SetPlaceholder(std::string path);

  // The remote image: setting a URL (also the same one again, or an empty one) drops any
  // pixels that came for the old one, clears the loaded flag and tells the scene's remote-image
  // observer, which fetches it. The fetcher hands the decoded pixels back with
  // RemoteImageArrived, which sets the loaded flag and runs the loaded trigger.
  const std::string& RemoteUrl() const { return url_.str(); }
  void SetRemoteUrl(std::string url);
  bool IsLoaded() const { return loaded_; }
  void SetLoadedHandler(Callback handler);
  // Ignored (traced) when `url` is no longer the sprite's URL (an answer for an old request).
  void RemoteImageArrived(const std::string& url, std::shared_ptr<const Image> pixels);

  // Decoded pixels attached by the renderer (for a resource image or a remote one); null when
  // none. The renderer may also keep anything of its own in RendererData().
  const std::shared_ptr<const Image>& Pixels() const { return pixels_; }
  void SetPixels(std::shared_ptr<const Image> pixels) { pixels_ = std::move(pixels); }
  std::shared_ptr<void>& RendererData() { return rendererData_; }

  // (w, h) when either is set, else the attached pixels' size, else {0, 0}.
  Size DrawSize() const override;
  Value SnapshotProperties() const override;

 protected:
  friend class Scene;
  Sprite(Scene& scene, std::string name) : Object(scene, kKind, std::move(name)) {}
  void CopyStateTo(Object& target) const override;
  bool ApplyField(const std::string& key, const Value& value) override;

 private:
  SharedString image_, placeholder_, url_;
  bool loaded_ = false;
  std::shared_ptr<Callback> loadedHandler_;
  std::shared_ptr<const Image> pixels_;
  std::shared_ptr<void> rendererData_;
};

enum class Align { kLeft = 0, kCentre = 1, kRight = 2 };

struct TextShadow {
  bool on = false;
  double dx = 0.0;
  double dy = 3.47;
  double alpha = 0.25;
};

class Text : public Object {
 public:
  static constexpr Kind kKind = Kind::kText;
  static bool IsKind(Kind k) { return k == Kind::kText || k == Kind::kTextEdit; }

  const std::string& GetText() const { return text_; }
  virtual void SetText(std::string text) { text_ = std::move(text); }

  double FontSize() const { return fontSize_; }
  void SetFontSize(double size) { fontSize_ = size; }
  // Fitting limits (0 = none). The drawn font size is the font size held between them; when
  // the text does not wrap and is wider than the width limit, it shrinks toward the minimum
  // until it fits.
  double MinFontSize() const { return minFontSize_; }
  double MaxFontSize() const { return maxFontSize_; }
  void SetMinFontSize(double size) { minFontSize_ = size; }
  void SetMaxFontSize(double size) { maxFontSize_ = size; }
  double DrawnFontSize() const;

  Align Alignment() const { return align_; }
  void SetAlignment(Align align) { align_ = align; }
  const Color& FontColor() const { return fontColor_; }
  void SetFontColor(const Color& color) { fontColor_ = color; }
  const TextShadow& Shadow() const { return shadow_; }
  void SetShadow(const TextShadow& shadow) { shadow_ = shadow; }

  // Width limit in the text's own units (0 = none) and whether the text wraps at it (on by
  // default; off means it shrinks to fit within the font limits instead).
  double WidthLimit() const { return widthLimit_; }
  void SetWidthLimit(double limit) { widthLimit_ = limit; }
  bool Wraps() const { return wrap_; }
  void SetWrap(bool wrap) { wrap_ = wrap; }

  // What is drawn: the text itself (a text edit overrides this).
  virtual std::string DrawnText() const { return text_; }
  // The drawn lines (wrapped as DrawSize measures them).
  std::vector<std::string> DrawnLines() const;
  // Measured with the scene's current TextMetrics at the drawn font size and width limit.
  Size DrawSize() const override;

  Value SnapshotProperties() const override;

 protected:
  friend class Scene;
  Text(Scene& scene, std::string name, Kind kind = kKind) : Object(scene, kind, std::move(name)) {}
  void CopyStateTo(Object& target) const override;
  bool ApplyField(const std::string& key, const Value& value) override;

  std::string text_;

 private:
  double fontSize_ = 32, minFontSize_ = 0, maxFontSize_ = 0;
  Align align_ = Align::kCentre;
  Color fontColor_;
  TextShadow shadow_;
  double widthLimit_ = 0;
  bool wrap_ = true;
};

class TextEdit : public Text {
 public:
  static constexpr Kind kKind = Kind::kTextEdit;
  static bool IsKind(Kind k) { return k == kKind; }

  // Text set by code is taken whole (the character limit applies to typing only).
  void SetText(std::string text) override;
  const std::string& PlaceholderText() const { return placeholder_; }
  void SetPlaceholderText(std::string text) { placeholder_ = std::move(text); }
  // Character limit for typing, in characters (UTF-8 code points); 0 = none.
  int CharLimit() const { return charLimit_; }
  void SetCharLimit(int limit) { charLimit_ = limit < 0 ? 0 : limit; }
  // A secret edit's text is never drawn: DrawnText() is empty and nothing of it is measured.
  bool IsSecret() const { return secret_; }
  void SetSecret(bool secret) { secret_ = secret; }

  // Enter action: run by Input::Enter() while the edit has focus.
  void SetEnterAction(Callback action);
  bool HasEnterAction() const { return enterAction_ != nullptr; }
  // Runs after every change of the text by typing or backspace (not by SetText).
  void SetChangeHandler(Callback handler);

  // Focus: typed text goes to the focused edit. A press on a text edit focuses it.
  bool HasFocus() const;
  void Focus();
  void Blur();

  // The placeholder while the text is empty, nothing for a secret edit, else the text.
  std::string DrawnText() const override;

  Value SnapshotProperties() const override;

 protected:
  friend class Scene;
  friend class Input;
  TextEdit(Scene& scene, std::string name) : Text(scene, std::move(name), kKind) {}
  void CopyStateTo(Object& target) const override;
  bool ApplyField(const std::string& key, const Value& value) override;

 private:
  std::string placeholder_;
  int charLimit_ = 0;
  bool secret_ = false;
  std::shared_ptr<Callback> enterAction_, changeHandler_;
};

// A nine-slice grid: 16 vertices, row by row (vertex 0 top-left, 3 top-right, 12 bottom-left,
// 15 bottom-right), in the grid's own space; the image is cut in 3 x 3 pieces at its insets
// and each piece stretched over the quad of its four vertices.
class Grid : public Object {
 public:
  static constexpr Kind kKind = Kind::kGrid;
  static bool IsKind(Kind k) { return k == kKind; }
  static constexpr int kVertexCount = 16;

  const std::string& ImagePath() const { return image_.str(); }
  void SetImage(std::string path) { image_ = std::move(path); }
  Point Vertex(int index) const;  // {0,0} for an index outside 0..15
  // Traced error (and nothing changes) for an index outside 0..15.
  void SetVertex(int index, double x, double y);
  // Sets all 16 vertices for a frame (x, y, w, h) with corner sizes; also sets w and h.
  void SetFrame(const Rect& frame, double cornerW, double cornerH);
  // Where the image is cut, in image pixels from each edge (left, top, right, bottom);
  // 0 means a third of the image.
  const Rect& Insets() const { return insets_; }  // x=left, y=top, w=right, h=bottom
  void SetInsets(double left, double top, double right, double bottom) {
    insets_ = {left, top, right, bottom};
  }
  std::shared_ptr<void>& RendererData() { return rendererData_; }
  const std::shared_ptr<const Image>& Pixels() const { return pixels_; }
  void SetPixels(std::shared_ptr<const Image> pixels) { pixels_ = std::move(pixels); }

  Value SnapshotProperties() const override;

 protected:
  friend class Scene;
  Grid(Scene& scene, std::string name);
  void CopyStateTo(Object& target) const override;
  bool ApplyField(const std::string& key, const Value& value) override;

 private:
  SharedString image_;
  Point vertices_[kVertexCount];
  Rect insets_;
  std::shared_ptr<const Image> pixels_;
  std::shared_ptr<void> rendererData_;
};

// A scroll container: a viewport (0, 0, w, h) from its top-left origin that crops its
// children, which it stacks along its axis, one cell after another in attach order (children
// that are not visible or not active take no cell). With a cell size > 0 each child takes one
// cell of that size; with 0 each takes its own drawn extent along the axis (DrawSize times its
// scale). A child's cell starts at the sum of the cells before it; a centred child (sprite,
// text, text edit) sits in the middle of its cell, the others at its start. The child's own x
// and y are added on top.
//
// The position runs from 0 (start) to 1 (end of the content): the content is shifted by
// position x max(0, content - viewport). VisibleFraction() is viewport / content (1 when all
// fits). The move handler runs whenever the position changes (set, animated, or by touch), and
// the scroll begin/end triggers when the platform's own touch scrolling starts and stops.
class ScrollContainer : public Object {
 public:
  static constexpr Kind kKind = Kind::kScroll;
  static bool IsKind(Kind k) { return k == kKind; }

  enum class Direction { kVertical, kHorizontal };

  double Position() const { return position_; }
  void SetPosition01(double position);  // clamped to 0..1; runs the move handler on a change
  Direction GetDirection() const { return direction_; }
  void SetDirection(Direction direction) { direction_ = direction; }
  double CellSize() const { return cell_; }
  void SetCellSize(double cell) { cell_ = cell; }

  double ContentLength() const;  // along the axis
  double ViewportLength() const { return direction_ == Direction::kVertical ? H() : W(); }
  double VisibleFraction() const;
  // The offset the container adds to a child's own position (stacking and scrolling).
  Point ChildOffset(const Object& child) const;
  // The offsets of all children at once, in attach order (one pass over them).
  void ChildOffsets(std::vector<Point>& out) const;

  void SetMoveHandler(Callback handler);
  void SetScrollBeginHandler(Callback handler);
  void SetScrollEndHandler(Callback handler);

  Value SnapshotProperties() const override;

 protected:
  friend class Scene;
  friend class Input;
  ScrollContainer(Scene& scene, std::string name) : Object(scene, kKind, std::move(name)) {}
  void CopyStateTo(Object& target) const override;
  bool ApplyField(const std::string& key, const Value& value) override;

 private:
  double ChildExtent(const Object& child) const;
  // The offset of a child whose cell starts at `start` and is `own` long, in content of
  // `content`.
  Point Place(const Object& child, double start, double own, double content) const;

  double position_ = 0;
  Direction direction_ = Direction::kVertical;
  double cell_ = 0;
  std::shared_ptr<Callback> moveHandler_, scrollBeginHandler_, scrollEndHandler_;
};

// A timer object. A one-shot timer calls its end callback once its seconds have run out: the
// timer object is deleted first, then the callback runs (so the callback may start a timer of
// the same name again). An endless timer never ends and tells the seconds since it started.
// Timers run whatever the visibility, activity or attachment of the objects above them (also
// in detached storage); deleting a timer (or an object above it) stops it without its
// callback. Running timers sit in a heap keyed by deadline, so idle objects cost nothing.
class Timer : public Object {
 public:
  static constexpr Kind kKind = Kind::kTimer;
  static bool IsKind(Kind k) { return k == kKind; }

  bool IsEndless() const { return endless_; }
  double Duration() const { return duration_; }  // seconds of a one-shot timer
  double SecondsLeft() const;                    // one-shot: until the end (0 when due)
  double Elapsed() const;                        // seconds since the (re)start
  // Starts a one-shot timer afresh from now with `seconds` (an endless one becomes one-shot).
  void Restart(double seconds);
  void SetEndCallback(Callback onEnd);

 protected:
  friend class Scene;
  Timer(Scene& scene, std::string name) : Object(scene, kKind, std::move(name)) {}
  void CopyStateTo(Object& target) const override;

 private:
  bool endless_ = true;
  double start_ = 0, duration_ = 0, deadline_ = 0;
  uint64_t heapSeq_ = 0;  // the heap entry that is current for this timer (0: none)
  std::shared_ptr<Callback> onEnd_;
};

class Scene {
 public:
  static constexpr const char* kAppRootName = "app_root";
  static constexpr const char* kHubLevelName = "hub_level";
  static constexpr const char* kGameLevelName = "game_level";
  static constexpr const char* kInterfaceLayerName = "interface_layer";
  static constexpr const char* kStorageName = "storage";

  explicit Scene(Trace& trace);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Trace& GetTrace() const { return trace_; }
  Input& GetInput() { return *input_; }

  Object& AppRoot() { return *appRoot_; }
  Object& HubLevel() { return *hubLevel_; }
  Object& GameLevel() { return *gameLevel_; }
  Object& InterfaceLayer() { return *interfaceLayer_; }
  Object& Storage() { return *storage_; }

  // Creates an object of the kind under `parent` (on top), or in storage when parent is null.
  // A name that exists already is a traced error and gives null (nothing is created); so does
  // a deleted parent. Use StartTimer for timers.
  Object* Create(Kind kind, std::string name, Object* parent = nullptr);
  template <class T>
  T* Create(std::string name, Object* parent = nullptr) {
    return static_cast<T*>(Create(T::kKind, std::move(name), parent));
  }

  // One-shot timer of `seconds` under `parent` (storage when null). When an object of the
  // name exists: a timer is deleted first (its callback never runs) and started afresh; any
  // other kind is a traced error giving null. Seconds below 0 count as 0. A timer created
  // while timers are being run fires at the earliest on the next tick.
  Timer* StartTimer(std::string name, double seconds, Callback onEnd, Object* parent = nullptr);
  // Endless timer (same name rules).
  Timer* StartEndlessTimer(std::string name, Object* parent = nullptr);
  // Deletes the timer of that name, so its callback never runs; false when there is none.
  bool StopTimer(std::string_view name);

  // Lookup.
  Object* Find(std::string_view name) const;
  Object* FindById(ObjectId id) const;
  bool Exists(std::string_view name) const { return Find(name) != nullptr; }
  // Typed lookup: a missing object or one of another kind is a traced error naming the object
  // ("[ERROR] scene: no object 'txt_x'" / "[ERROR] scene: 'txt_x' is a sprite, not a text")
  // and gives null.
  template <class T>
  T* Get(std::string_view name) const {
    Object* o = FindOrTrace(name);
    if (!o) return nullptr;
    if (!T::IsKind(o->GetKind())) {
      TraceWrongKind(*o, T::kKind);
      return nullptr;
    }
    return static_cast<T*>(o);
  }
  // Null-safe cast of an object pointer; a wrong kind is traced like Get.
  template <class T>
  T* As(Object* o) const {
    if (!o) return nullptr;
    if (!T::IsKind(o->GetKind())) {
      TraceWrongKind(*o, T::kKind);
      return nullptr;
    }
    return static_cast<T*>(o);
  }

  // Tree changes. Attach puts `object` on top of `parent`'s children (also when it is there
  // already). AttachAt inserts it at `index` (0 = bottom; an index past the end = top). Both
  // refuse (traced, false) a root, a deleted object or parent, and a parent inside the
  // object's own subtree. Detach moves the object to the top of storage, keeping its state.
  bool Attach(Object& object, Object& parent);
  bool AttachAt(Object& object, Object& parent, size_t index);
  bool Detach(Object& object);
  // By name: a missing name is traced; false.
  bool Attach(std::string_view name, std::string_view parent);
  bool Detach(std::string_view name);

  // Deletes the object and its subtree (timers stop, animations drop, names are freed, focus
  // and drags on them end) without running any callback. Safe inside the object's own
  // handlers. Roots are refused (traced). Null or already deleted: false.
  bool Delete(Object* object);
  bool Delete(std::string_view name);

  // Copies `source` (and, with withDescendants, its whole subtree in order) under `parent`
  // (storage when null), every copied name followed by `suffix` (an empty name stays empty).
  // Properties, handlers, input rectangles and props are copied; running animations and timer
  // objects are not. A clone shares its source's handlers, input rectangles and props (and
  // paths, see SharedString) until either side sets its own, so copying them costs a reference
  // count each; a handler is called, never changed, so its captured values are the same for
  // every object that carries it (a handler that changes its own captured state as it runs
  // does so for all of them). When the clone's own name exists: traced error, the existing object
  // is returned and nothing is created. When only a descendant's new name exists: traced error,
  // null, nothing created.
  Object* Clone(const Object& source, std::string_view suffix, Object* parent,
                bool withDescendants);
  Object* Clone(std::string_view sourceName, std::string_view suffix, Object* parent,
                bool withDescendants);
  // As Clone, except that when an object has the clone's own name already, that object is
  // returned as it stands, without a trace, and `made` is false: for a caller that keeps one
  // copy for each name and makes it when it is missing.
  Object* FindOrClone(std::string_view sourceName, std::string_view suffix, Object* parent,
                      bool withDescendants, bool& made);

  // Animation (see animation.h for the rules). A key list that is empty, whose values do not
  // fit the property, or whose times go backwards, is a traced error giving 0.
  // kScrollPosition needs a scroll container and kCrop* set a crop on the object.
  // `startedAt` (a scene time not later than Now()) resumes an animation as if it had run
  // since then: a looping one stopped and started again with its first start turns on from
  // where it would stand, as though it had never stopped. Without it the animation starts now.
  AnimationId Animate(Object& object, AnimProperty property, std::vector<AnimKey> keys,
                      bool loop = false, Callback onEnd = nullptr,
                      std::optional<double> startedAt = std::nullopt);
  void StopAnimation(Object& object, AnimProperty property);  // no callback
  void StopAnimation(AnimationId id);
  void StopAnimations(Object& object);
  bool IsAnimating(const Object& object, AnimProperty property) const;
  bool IsAnimationRunning(AnimationId id) const;

  // Reads and writes of one animatable property (the values AnimValueCount names).
  std::vector<double> GetProperty(const Object& object, AnimProperty property) const;
  void SetProperty(Object& object, AnimProperty property, const std::vector<double>& values);

  // Time. The engine calls these from Tick with its time: first the due timers in deadline
  // order (ties by start order), then the animations. Between ticks Now() stays put.
  double Now() const { return now_; }
  void RunTimers(double now);
  void RunAnimations(double now);

  // Text measuring; the headless metric until another is set. Null restores the headless one.
  void SetTextMetrics(std::shared_ptr<const TextMetrics> metrics);
  const TextMetrics& Metrics() const { return *metrics_; }

  // Told whenever a sprite's remote URL is set; whoever fetches images installs it.
  using RemoteImageObserver = std::function<void(Sprite& sprite)>;
  void SetRemoteImageObserver(RemoteImageObserver observer) {
    remoteObserver_ = std::move(observer);
  }

  // Runs `fn` as a handler of `owner` ("press", "release", ...): inside a dispatch (deletes
  // are deferred to its end), with exceptions caught and traced.
  void Dispatch(const Object* owner, const char* what, const std::function<void()>& fn);
  template <class F>
  void DispatchHandler(const std::shared_ptr<F>& handler, const Object* owner, const char* what,
                       auto&&... args) {
    if (!handler || !*handler) return;
    std::shared_ptr<F> keep = handler;
    Dispatch(owner, what, [&] { (*keep)(args...); });
  }

  // Traces "[ERROR] scene: <message>".
  void Error(const std::string& message) const;

  // Makes room in the scene's tables for `more` objects beyond those that exist, so that a
  // caller about to make many (a list cloning a tile per game) grows them once, not in steps.
  void Reserve(size_t more);
  // The object and all below it.
  static size_t SubtreeSize(const Object& object);

  // Counts, for tests, benchmarks and the developer trace.
  size_t ObjectCount() const { return names_.size(); }  // named live objects
  size_t LiveObjectCount() const { return objects_.size(); }
  size_t RunningTimerCount() const { return runningTimers_; }
  size_t RunningAnimationCount() const;

 private:
  friend class Object;
  friend class Sprite;
  friend class TextEdit;
  friend class ScrollContainer;
  friend class Timer;
  friend class Input;

  struct HeapEntry {
    double deadline;
    uint64_t seq;
    ObjectId timer;
    bool operator>(const HeapEntry& o) const {
      return deadline != o.deadline ? deadline > o.deadline : seq > o.seq;
    }
  };
  struct Animation {
    AnimationId id;
    ObjectId object;
    Object* target;  // valid while alive: deleting the object stops its animations first
    AnimProperty property;
    uint32_t channels;
    AnimTrack track;
    bool loop;
    double start;
    std::shared_ptr<Callback> onEnd;
    bool alive;
  };

  // Frees an object: an object of a clone block leaves its place there, and the block goes
  // with the last of its objects.
  struct ObjectDelete {
    void operator()(Object* object) const;
  };
  using Owned = std::unique_ptr<Object, ObjectDelete>;

  // An object being copied by Clone, parents before children.
  struct CloneCopy {
    const Object* source;
    int parent;  // index of the copied parent, -1 for the top
    Owned made;
    Object* object;
  };

  // Clone; with `made`, an existing object of the clone's own name is returned quietly.
  Object* CloneOf(const Object& source, std::string_view suffix, Object* parent,
                  bool withDescendants, bool* made);
  Object* MakeRoot(const char* name, Object* parent);
  // A new object of `kind`, in `place` (of ObjectSize(kind) bytes) when given.
  Owned NewObject(Kind kind, std::string name, void* place = nullptr);
  static size_t ObjectSize(Kind kind);
  template <class T, class... A>
  static T* MakeAt(void* place, A&&... args);
  // Gives the object its id and links it under `parent` (storage when null); its name is
  // entered in the name table unless `named` says the caller has entered it already.
  Object* Register(Owned object, Object* parent, bool named = false);
  Object* FindOrTrace(std::string_view name) const;
  void TraceWrongKind(const Object& object, Kind wanted) const;
  void Unlink(Object& object);
  void Link(Object& object, Object& parent, size_t index);
  void KillSubtree(Object& object);
  void StopChannels(const Object& object, uint32_t channels);
  void SetValues(Object& object, AnimProperty property, const double* values, size_t count);
  // Drops stopped and ended animations from animations_ once they are at least half of it
  // (so the work is spread over the stops), and indexes the rest again.
  void CompactAnimations(size_t dead);
  void ScheduleTimer(Timer& timer);
  Timer* MakeTimer(std::string name, Object* parent);
  void FreeZombies();
  void NotifyRemoteImage(Sprite& sprite);
  void OnScrollMoved(ScrollContainer& scroll);

  Trace& trace_;
  std::unique_ptr<Input> input_;
  // Both tables are open-addressing: no allocation per entry, one probe per lookup.
  absl::flat_hash_map<ObjectId, Owned> objects_;
  // Keyed by a view of each object's own name: an object never changes its name, and it
  // leaves the table before it is freed. The key keeps its hash, so growing the table does
  // not hash every name again; lookups take any string view.
  static size_t HashName(std::string_view name) {
    return absl::Hash<absl::string_view>{}(absl::string_view(name.data(), name.size()));
  }
  struct NameKey {
    explicit NameKey(std::string_view n) : name(n), hash(HashName(n)) {}
    std::string_view name;
    size_t hash;
  };
  struct NameHash {
    using is_transparent = void;
    size_t operator()(const NameKey& key) const { return key.hash; }
    size_t operator()(std::string_view name) const { return HashName(name); }
  };
  struct NameEq {
    using is_transparent = void;
    static std::string_view View(const NameKey& key) { return key.name; }
    static std::string_view View(std::string_view name) { return name; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return View(a) == View(b);
    }
  };
  absl::flat_hash_map<NameKey, Object*, NameHash, NameEq> names_;
  std::vector<Owned> zombies_;
  // Kept between clones so that making one allocates only its block (a clone made inside
  // another's remote-image call finds it empty and uses its own).
  std::vector<CloneCopy> cloneCopies_;
  ObjectId nextId_ = 1;
  int dispatchDepth_ = 0;

  Object* appRoot_ = nullptr;
  Object* hubLevel_ = nullptr;
  Object* gameLevel_ = nullptr;
  Object* interfaceLayer_ = nullptr;
  Object* storage_ = nullptr;

  double now_ = 0;
  std::vector<HeapEntry> heap_;  // min-heap on (deadline, seq)
  uint64_t nextTimerSeq_ = 1;
  size_t runningTimers_ = 0;

  // In start order (so in order of id); stopped and ended ones stay, not alive, until a
  // compaction.
  std::vector<Animation> animations_;
  // Where each object's animations sit in animations_, so that starting, stopping or asking
  // about one object's animation does not scan them all (a list of thousands of tiles each
  // turning a spinner). Rebuilt whenever animations_ is compacted.
  absl::flat_hash_map<ObjectId, absl::InlinedVector<size_t, 2>> animationsOf_;
  AnimationId nextAnimation_ = 1;
  bool runningAnimations_ = false;

  std::shared_ptr<const TextMetrics> metrics_;
  RemoteImageObserver remoteObserver_;
};

}  // namespace platform
