// The scene objects' own behaviour: transforms, sizes, copies and the property records.
#include <algorithm>
#include <cmath>

#include "platform/input.h"
#include "platform/scene.h"
#include "platform/trace.h"

namespace platform {

namespace {

// These kinds have their origin in the middle of their box. LocalBox and ScrollContainer::Place
// both ask here, so a kind added to the list changes its box and its place in a scroll list
// together.
bool IsCentredKind(Kind k) {
  return k == Kind::kSprite || k == Kind::kText || k == Kind::kTextEdit;
}

// Takes three or four numbers in 0..1, or "#rrggbb" with an optional "aa"; alpha stays 1 when it
// is left out. The result is written only once every channel has passed, so a refused value leaves
// the caller's colour as it was.
bool ReadColor(const Value& v, Color& out) {
  if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
    double c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_number()) return false;
      c[i] = v[i].get<double>();
      // The range test is written as a negation so that NaN, for which both comparisons are false,
      // is refused too.
      if (!(c[i] >= 0.0 && c[i] <= 1.0)) return false;
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
  }
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
    double c[4] = {1, 1, 1, 1};
    // The bound yields three rounds for 7 characters and four for 9, one round per pair of hex
    // digits after the '#'.
    for (size_t i = 0; i * 2 + 1 < s.size(); ++i) {
      int byte = 0;
      for (int k = 0; k < 2; ++k) {
        char ch = s[1 + i * 2 + static_cast<size_t>(k)];
        int d = (ch >= '0' && ch <= '9')   ? ch - '0'
                : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
                : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                                           : -1;
        if (d < 0) return false;
        byte = byte * 16 + d;
      }
      // For the pair "80" the digits give 8 * 16 + 0 = 128, and 128 / 255 is about 0.502.
      c[i] = byte / 255.0;
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
  }
  return false;
}

Value ColorValue(const Color& c) {
  return Value::array({c.r, c.g, c.b, c.a});
}

// The four elements are checked before the result is written, so a refused rectangle changes
// nothing. Grid reuses this for its insets, where the slots mean left, top, right and bottom.
bool ReadRect(const Value& v, Rect& out) {
  if (!v.is_array() || v.size() != 4) return false;
  for (const Value& e : v) {
    if (!e.is_number()) return false;
  }
  out = {v[0].get<double>(), v[1].get<double>(), v[2].get<double>(), v[3].get<double>()};
  return true;
}

Value RectValue(const Rect& r) {
  return Value::array({r.x, r.y, r.w, r.h});
}

// Refuses infinities and NaN, which would otherwise spread through transforms and layout sums. On
// refusal the output keeps its old value.
bool ReadNumberField(const Value& v, double& out) {
  if (!v.is_number()) return false;
  double d = v.get<double>();
  if (!std::isfinite(d)) return false;
  out = d;
  return true;
}

// An empty function becomes a null pointer, so setting an empty handler clears it. CopyStateTo
// copies these pointers, which makes a copy share the function object, captured state included,
// with its source.
template <class F>
std::shared_ptr<F> Hold(F f) {
  return f ? std::make_shared<F>(std::move(f)) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Object

Object::Object(Scene& scene, Kind kind, std::string name)
    : scene_(&scene), kind_(kind), name_(std::move(name)), nameView_(name_) {}

Object::~Object() = default;

// Sorts a copy, because the order of children_ itself carries meaning for IndexInParent and the
// scroll layout. The sort is stable, so equal depths keep list order: A(1), B(0), C(1) come out as
// B, A, C.
std::vector<Object*> Object::DrawOrder() const {
  std::vector<Object*> order = children_;
  std::stable_sort(order.begin(), order.end(),
                   [](const Object* a, const Object* b) { return a->depth_ < b->depth_; });
  return order;
}

// The position in the parent's child list, not in draw order; -1 when there is no parent.
int Object::IndexInParent() const {
  if (!parent_) return -1;
  const auto& list = parent_->children_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Climbs to the topmost ancestor and compares it with the storage root, so the storage root itself
// counts as in storage.
bool Object::IsInStorage() const {
  const Object* o = this;
  while (o->parent_) o = o->parent_;
  return o == &scene_->Storage();
}

// Asks only for a live object under the app root. Hidden or inactive objects still count; IsShown
// is the stricter test.
bool Object::IsOnStage() const {
  const Object* o = this;
  while (o->parent_) o = o->parent_;
  return alive_ && o == &scene_->AppRoot();
}

// The walk starts at the parent, so an object is not its own descendant.
bool Object::IsDescendantOf(const Object& ancestor) const {
  for (const Object* o = parent_; o; o = o->parent_) {
    if (o == &ancestor) return true;
  }
  return false;
}

// Without a crop yet, the crop starts as the full local box, so the other three numbers are
// sensible. A centred sprite of 100 x 40 given width 50 gets {-50, -20, 50, 40}: the left edge
// stays and the right one moves in.
void Object::SetCropWidth(double w) {
  if (!hasCrop_) {
    crop_ = LocalBox();
    hasCrop_ = true;
  }
  crop_.w = w;
}

// Starts from the local box in the same way. If the width was set before, the crop already exists
// and only its height changes.
void Object::SetCropHeight(double h) {
  if (!hasCrop_) {
    crop_ = LocalBox();
    hasCrop_ = true;
  }
  crop_.h = h;
}

void Object::SetPressHandler(PointerHandler handler) {
  pressHandler_ = Hold(std::move(handler));
}
void Object::SetReleaseHandler(PointerHandler handler) {
  releaseHandler_ = Hold(std::move(handler));
}
void Object::SetDragStartHandler(PointerHandler handler) {
  dragStartHandler_ = Hold(std::move(handler));
}
void Object::SetDragStepHandler(PointerHandler handler) {
  dragStepHandler_ = Hold(std::move(handler));
}
void Object::SetDropHandler(PointerHandler handler) {
  dropHandler_ = Hold(std::move(handler));
}

// Falls back to one shared empty record when nothing is stored, so callers can look up and iterate
// without a null check.
const Value& Object::Props() const {
  static const Value kNone = Value::object();
  const Value* props = props_.get();
  return props && props->is_object() ? *props : kNone;
}

// Null means the name is absent; a prop stored as JSON null gives a pointer to that null value
// instead. The pointer leads into the record, so do not keep it across a change of the props.
const Value* Object::Prop(std::string_view name) const {
  const Value* props = props_.get();
  if (!props || !props->is_object()) return nullptr;
  auto it = props->find(name);
  return it == props->end() ? nullptr : &*it;
}

void Object::SetProp(const std::string& name, Value value) {
  props_.Edit()[name] = std::move(value);
}

// The stored size. Sprite and Text have their own versions, which work the size out from pixels or
// measured text.
Size Object::DrawSize() const {
  return {w_, h_};
}

// The box in the object's own coordinates, before its scale and rotation. Sprites and texts are
// centred vertically on the origin; kinds that are neither start at it and extend towards positive
// x and y.
Rect Object::LocalBox() const {
  Size s = DrawSize();
  if (Text::IsKind(kind_)) {
    // A left-aligned text starts at its position, a right-aligned one ends there.
    const Align align = static_cast<const Text*>(this)->Alignment();
    // For a text 80 wide the left edge is 0 when left-aligned, -40 when centred and -80 when
    // right-aligned.
    const double left = align == Align::kLeft ? 0.0 : align == Align::kRight ? -s.w : -s.w / 2.0;
    return {left, -s.h / 2.0, s.w, s.h};
  }
  if (IsCentredKind(kind_)) return {-s.w / 2.0, -s.h / 2.0, s.w, s.h};
  return {0.0, 0.0, s.w, s.h};
}

// Collects the chain from this object up to its root, then multiplies from the root down, so that
// each local transform acts inside its parent's. Matrix products do not commute, so the direction
// of the second loop matters.
Affine Object::ScreenTransform() const {
  std::vector<const Object*> chain;
  for (const Object* o = this; o; o = o->parent_) chain.push_back(o);
  Affine t;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Object* o = *it;
    double x = o->x_, y = o->y_;
    // A scroll container places its children without changing their x and y. The offset is added
    // here, in the container's coordinates, and the child's own position remains a shift relative
    // to its slot.
    if (o->parent_ && o->parent_->kind_ == Kind::kScroll) {
      Point off = static_cast<const ScrollContainer*>(o->parent_)->ChildOffset(*o);
      x += off.x;
      y += off.y;
    }
    t = t * Affine::Local(x, y, o->rotation_, o->scaleX_, o->scaleY_);
  }
  return t;
}

Point Object::ScreenPosition() const {
  return ScreenTransform().Apply({0.0, 0.0});
}

// Differs from ScreenPosition when the box is not centred on the origin: a left-aligned text 80
// wide has its centre at local x = 40.
Point Object::ScreenCentre() const {
  return ScreenTransform().Apply(LocalBox().Centre());
}

// One hidden or inactive ancestor hides the whole subtree, and the chain must end at the app root,
// so objects in storage are not shown.
bool Object::IsShown() const {
  if (!alive_) return false;
  const Object* o = this;
  for (; o; o = o->parent_) {
    if (!o->visible_ || !o->active_) return false;
    // Leaves the loop with o still at the topmost object; stepping on would make it null and the
    // comparison with the app root would fail.
    if (!o->parent_) break;
  }
  return o == &scene_->AppRoot();
}

// Input is inherited like visibility: switching it off on a container silences everything below
// it.
bool Object::HearsInput() const {
  if (!IsShown()) return false;
  for (const Object* o = this; o; o = o->parent_) {
    if (!o->input_) return false;
  }
  return true;
}

// Copies state but not identity: name, kind, scene, parent, children and the alive flag stay the
// target's own. The subclass versions call this first and then add their fields. A new field must
// be added here as well, or copies silently lose it.
void Object::CopyStateTo(Object& t) const {
  t.x_ = x_;
  t.y_ = y_;
  t.w_ = w_;
  t.h_ = h_;
  t.scaleX_ = scaleX_;
  t.scaleY_ = scaleY_;
  t.rotation_ = rotation_;
  t.alpha_ = alpha_;
  t.color_ = color_;
  t.visible_ = visible_;
  t.active_ = active_;
  t.input_ = input_;
  t.depth_ = depth_;
  t.hasCrop_ = hasCrop_;
  t.crop_ = crop_;
  t.inputRects_ = inputRects_;
  t.props_ = props_;
  t.pressHandler_ = pressHandler_;
  t.releaseHandler_ = releaseHandler_;
  t.dragStartHandler_ = dragStartHandler_;
  t.dragStepHandler_ = dragStepHandler_;
  t.dropHandler_ = dropHandler_;
}

// Uses the key names that ApplyField reads, so a snapshot can be applied to an object again.
// Handlers are not part of it.
Value Object::SnapshotProperties() const {
  Value v = Value::object();
  v["x"] = x_;
  v["y"] = y_;
  v["w"] = w_;
  v["h"] = h_;
  v["scale_x"] = scaleX_;
  v["scale_y"] = scaleY_;
  v["rotation"] = rotation_;
  v["alpha"] = alpha_;
  v["color"] = ColorValue(color_);
  v["visible"] = visible_;
  v["active"] = active_;
  v["input"] = input_;
  v["depth"] = depth_;
  // Written as null rather than left out, because ApplyField takes null as the order to remove a
  // crop.
  v["crop"] = hasCrop_ ? RectValue(crop_) : Value();
  Value rects = Value::array();
  for (const Rect& r : InputRects()) rects.push_back(RectValue(r));
  v["input_rect"] = rects;
  v["props"] = Props();
  return v;
}

// Always returns false, so a caller can report and refuse in one return statement. With the
// context "menu" the message reads: 'logo' (menu): field 'w' must be a number.
bool Object::RefuseField(const std::string& key, const char* expected) {
  std::string where =
      fieldContext_.empty() ? std::string() : " (" + std::string(fieldContext_) + ")";
  scene_->Error("'" + Name() + "'" + where + ": field '" + key + "' must be " + expected);
  return false;
}

// Fields are applied one by one and a refused one does not stop the rest. A false result therefore
// means that some field was refused, not that the object is unchanged.
bool Object::ApplyProperties(const Value& record, std::string_view context) {
  if (!record.is_object()) {
    scene_->Error("'" + Name() + "': properties must be a record");
    return false;
  }
  fieldContext_ = context;
  bool ok = true;
  for (auto it = record.begin(); it != record.end(); ++it) {
    if (!ApplyField(it.key(), it.value())) ok = false;
  }
  // The context belongs to this call only; left in place, it would show up in the messages of
  // later, unrelated fields.
  fieldContext_ = {};
  return ok;
}

// The end of a chain: each subclass handles its own keys and passes the others on to its base.
// False is returned only for a known key with an unusable value.
bool Object::ApplyField(const std::string& key, const Value& v) {
  auto number = [&](double& field) {
    double d;
    if (!ReadNumberField(v, d)) return RefuseField(key, "a number");
    field = d;
    return true;
  };
  auto flag = [&](bool& field) {
    if (!v.is_boolean()) return RefuseField(key, "true or false");
    field = v.get<bool>();
    return true;
  };
  if (key == "x") return number(x_);
  if (key == "y") return number(y_);
  if (key == "w") return number(w_);
  if (key == "h") return number(h_);
  if (key == "scale_x") return number(scaleX_);
  if (key == "scale_y") return number(scaleY_);
  if (key == "rotation") return number(rotation_);
  if (key == "alpha") return number(alpha_);
  if (key == "visible") return flag(visible_);
  if (key == "active") return flag(active_);
  if (key == "input") return flag(input_);
  // One number sets both axes, while [2, 0.5] sets x to 2 and y to 0.5. Snapshots write scale_x
  // and scale_y instead.
  if (key == "scale") {
    double s;
    if (ReadNumberField(v, s)) {
      scaleX_ = scaleY_ = s;
      return true;
    }
    double sx, sy;
    // Both numbers are read into locals first, so a bad second one does not leave x changed alone.
    if (v.is_array() && v.size() == 2 && ReadNumberField(v[0], sx) && ReadNumberField(v[1], sy)) {
      scaleX_ = sx;
      scaleY_ = sy;
      return true;
    }
    return RefuseField(key, "a number or [sx, sy]");
  }
  if (key == "depth") {
    auto d = AsInt(v);
    if (!d) return RefuseField(key, "a whole number");
    depth_ = static_cast<int>(*d);
    return true;
  }
  if (key == "color") {
    Color c;
    if (!ReadColor(v, c)) return RefuseField(key, "[r, g, b(, a)] in 0..1 or \"#rrggbb(aa)\"");
    color_ = c;
    return true;
  }
  if (key == "crop") {
    // Only the flag is cleared. The old numbers stay in crop_ but are not reused, since
    // SetCropWidth and SetCropHeight start from the local box again while the flag is off.
    if (v.is_null()) {
      hasCrop_ = false;
      return true;
    }
    Rect r;
    if (!ReadRect(v, r)) return RefuseField(key, "[x, y, w, h]");
    SetCrop(r);
    return true;
  }
  if (key == "input_rect") {
    Rect r;
    // The single form is tried first: [0, 0, 10, 10] is one rectangle. Another array must be a
    // list of rectangles, and an empty list leaves the object with none.
    if (ReadRect(v, r)) {
      inputRects_.Fresh().assign(1, r);
      return true;
    }
    if (v.is_array()) {
      std::vector<Rect> rects;
      for (const Value& e : v) {
        // The list is gathered in a local, so one bad entry refuses the whole value and the
        // present rectangles stay.
        if (!ReadRect(e, r)) return RefuseField(key, "[x, y, w, h] or a list of them");
        rects.push_back(r);
      }
      inputRects_.Fresh() = std::move(rects);
      return true;
    }
    return RefuseField(key, "[x, y, w, h] or a list of them");
  }
  // Merges instead of replacing: names missing from the given record keep their values. The merge
  // is one level deep, so a nested record is replaced whole.
  if (key == "props") {
    if (!v.is_object()) return RefuseField(key, "a record");
    Value& props = props_.Edit();
    if (!props.is_object()) props = Value::object();
    for (auto it = v.begin(); it != v.end(); ++it) props[it.key()] = it.value();
    return true;
  }
  return true;  // kind, name, children and fields of other kinds
}

// The object keeps no record of its animations; starting, stopping and asking all go to the scene
// with this object and the property.
AnimationId Object::Animate(AnimProperty property, std::vector<AnimKey> keys, bool loop,
                            Callback onEnd) {
  return scene_->Animate(*this, property, std::move(keys), loop, std::move(onEnd));
}

void Object::StopAnimation(AnimProperty property) {
  scene_->StopAnimation(*this, property);
}

bool Object::IsAnimating(AnimProperty property) const {
  return scene_->IsAnimating(*this, property);
}

// ---------------------------------------------------------------------------------------------
// Sprite

const std::string& SharedString::Empty() {
  // A static, so that the returned reference stays valid after the call.
  static const std::string empty;
  return empty;
}

void Sprite::SetImage(std::string path) {
  // The same path again keeps the pixels and the renderer data already held.
  if (path == image_.str()) return;
  image_ = std::move(path);
  // With a remote address set, the pixels belong to that address and not to the path, so a new
  // path must not throw them away.
  if (url_.empty()) {
    pixels_.reset();
    rendererData_.reset();
  }
}

void Sprite::SetPlaceholder(std::string path) {
  if (path != placeholder_.str()) placeholder_ = std::move(path);
}

// Starts over even when the address is the same. The address is stored and the loaded flag cleared
// before the scene is told, so a result that arrives during that call is compared with the new
// address. A sprite that is not alive only stores it.
void Sprite::SetRemoteUrl(std::string url) {
  url_ = std::move(url);
  loaded_ = false;
  pixels_.reset();
  rendererData_.reset();
  if (IsAlive()) GetScene().NotifyRemoteImage(*this);
}

void Sprite::SetLoadedHandler(Callback handler) {
  loadedHandler_ = Hold(std::move(handler));
}

// The address that was asked for comes back with the pixels. If the sprite moved from address A to
// B in the meantime, the late image of A is logged and dropped.
void Sprite::RemoteImageArrived(const std::string& url, std::shared_ptr<const Image> pixels) {
  if (!IsAlive()) return;
  if (url != url_.str()) {
    GetScene().GetTrace().Line("[INFO] scene: image of '" + Name() +
                               "' arrived for an address it no longer has");
    return;
  }
  pixels_ = std::move(pixels);
  // Must go together with the old pixels, or the renderer data would still describe the previous
  // image. All state is set before the handler runs, so the handler already sees the new picture.
  rendererData_.reset();
  loaded_ = true;
  GetScene().DispatchHandler(loadedHandler_, this, "loaded");
}

// An explicit size wins as soon as either side is not zero: a width of 50 with height 0 gives 50 x
// 0, not a height worked out from the picture. Without one, the pixel size counts, or an empty
// size until pixels are there.
Size Sprite::DrawSize() const {
  if (W() != 0.0 || H() != 0.0) return {W(), H()};
  if (pixels_) return {static_cast<double>(pixels_->width), static_cast<double>(pixels_->height)};
  return {};
}

// The target must be a Sprite, as the cast is unchecked; the same holds for the other subclasses'
// versions. Fields are assigned directly, so no new load starts and the copy shares the pixels
// already loaded.
void Sprite::CopyStateTo(Object& target) const {
  Object::CopyStateTo(target);
  auto& t = static_cast<Sprite&>(target);
  t.image_ = image_;
  t.placeholder_ = placeholder_;
  t.url_ = url_;
  t.loaded_ = loaded_;
  t.loadedHandler_ = loadedHandler_;
  t.pixels_ = pixels_;
}

Value Sprite::SnapshotProperties() const {
  Value v = Object::SnapshotProperties();
  v["image"] = image_.str();
  v["url"] = url_.str();
  v["placeholder"] = placeholder_.str();
  return v;
}

bool Sprite::ApplyField(const std::string& key, const Value& v) {
  if (key == "image" || key == "url" || key == "placeholder") {
    if (!v.is_string()) return RefuseField(key, "a text");
    std::string s = v.get<std::string>();
    // An address that is unchanged and already loaded is skipped, so applying a snapshot again
    // does not drop the picture and load it anew.
    if (key == "image")
      SetImage(std::move(s));
    else if (key == "placeholder")
      SetPlaceholder(std::move(s));
    else if (s != url_.str() || !loaded_)
      SetRemoteUrl(std::move(s));
    return true;
  }
  return Object::ApplyField(key, v);
}

// ---------------------------------------------------------------------------------------------
// Text

double Text::DrawnFontSize() const {
  // A limit of 0 means no limit. The minimum is applied after the maximum, so it wins if the two
  // contradict each other.
  double size = fontSize_;
  if (maxFontSize_ > 0.0) size = std::min(size, maxFontSize_);
  if (minFontSize_ > 0.0) size = std::max(size, minFontSize_);
  if (widthLimit_ > 0.0 && !wrap_ && size > 0.0) {
    double w = GetScene().Metrics().Measure(DrawnText(), size, 0.0).w;
    if (w > widthLimit_) {
      // Shrinks in proportion, taking width to grow evenly with size: size 40 measured at 250
      // against a limit of 200 gives 40 * 200 / 250 = 32. With a minimum of 36 the result is 36
      // and the text stays wider than the limit.
      double fitted = size * widthLimit_ / w;
      if (minFontSize_ > 0.0) fitted = std::max(fitted, minFontSize_);
      size = std::min(size, fitted);
    }
  }
  return size;
}

std::vector<std::string> Text::DrawnLines() const {
  std::string text = DrawnText();
  if (text.empty()) return {};
  // Lines are broken at the fitted size, the one DrawSize measures with, so lines and box agree.
  // The width limit is passed on only when wrapping is on; otherwise it has already acted through
  // the font size.
  double size = DrawnFontSize();
  const TextMetrics& m = GetScene().Metrics();
  return WrapLines(text, wrap_ ? widthLimit_ : 0.0,
                   [&](std::string_view line) { return m.Measure(line, size, 0.0).w; });
}

Size Text::DrawSize() const {
  // The size comes from the measured text alone; the stored w and h play no part in a text's box.
  return GetScene().Metrics().Measure(DrawnText(), DrawnFontSize(), wrap_ ? widthLimit_ : 0.0);
}

void Text::CopyStateTo(Object& target) const {
  Object::CopyStateTo(target);
  auto& t = static_cast<Text&>(target);
  t.text_ = text_;
  t.fontSize_ = fontSize_;
  t.minFontSize_ = minFontSize_;
  t.maxFontSize_ = maxFontSize_;
  t.align_ = align_;
  t.fontColor_ = fontColor_;
  t.shadow_ = shadow_;
  t.widthLimit_ = widthLimit_;
  t.wrap_ = wrap_;
}

Value Text::SnapshotProperties() const {
  Value v = Object::SnapshotProperties();
  v["text"] = text_;
  v["font_size"] = fontSize_;
  v["min_font_size"] = minFontSize_;
  v["max_font_size"] = maxFontSize_;
  // Written as a number, which ApplyField accepts beside the names.
  v["align"] = static_cast<int>(align_);
  v["font_color"] = ColorValue(fontColor_);
  v["shadow"] =
      Value{{"on", shadow_.on}, {"dx", shadow_.dx}, {"dy", shadow_.dy}, {"alpha", shadow_.alpha}};
  v["width_limit"] = widthLimit_;
  v["wrap"] = wrap_;
  return v;
}

bool Text::ApplyField(const std::string& key, const Value& v) {
  auto number = [&](double& field) {
    double d;
    if (!ReadNumberField(v, d)) return RefuseField(key, "a number");
    field = d;
    return true;
  };
  if (key == "text") {
    if (!v.is_string()) return RefuseField(key, "a text");
    SetText(v.get<std::string>());
    return true;
  }
  if (key == "font_size") return number(fontSize_);
  if (key == "min_font_size") return number(minFontSize_);
  if (key == "max_font_size") return number(maxFontSize_);
  if (key == "width_limit") return number(widthLimit_);
  if (key == "wrap") {
    if (!v.is_boolean()) return RefuseField(key, "true or false");
    wrap_ = v.get<bool>();
    return true;
  }
  if (key == "align") {
    if (v.is_string()) {
      const std::string& s = v.get_ref<const std::string&>();
      if (s == "left")
        align_ = Align::kLeft;
      else if (s == "center" || s == "centre")
        align_ = Align::kCentre;
      else if (s == "right")
        align_ = Align::kRight;
      else
        return RefuseField(key, "\"left\", \"center\" or \"right\"");
      return true;
    }
    // The range is checked before the cast, because a cast to the enum would accept other numbers
    // without complaint.
    auto n = AsInt(v);
    if (!n || *n < 0 || *n > 2) return RefuseField(key, "\"left\", \"center\", \"right\" or 0..2");
    align_ = static_cast<Align>(*n);
    return true;
  }
  if (key == "font_color") {
    Color c;
    if (!ReadColor(v, c)) return RefuseField(key, "[r, g, b(, a)] in 0..1 or \"#rrggbb(aa)\"");
    fontColor_ = c;
    return true;
  }
  if (key == "shadow") {
    // A plain flag switches the shadow and keeps its offsets and alpha.
    if (v.is_boolean()) {
      shadow_.on = v.get<bool>();
      return true;
    }
    if (!v.is_object()) return RefuseField(key, "true, false or {dx, dy, alpha}");
    // Works on a copy, so a bad entry leaves the present shadow whole. Entries not given keep
    // their values: {dx: 2} changes dx alone.
    TextShadow s = shadow_;
    // Giving a record switches the shadow on unless the record itself says "on": false.
    s.on = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
      double d = 0;
      if (it.key() == "on") {
        if (!it.value().is_boolean()) return RefuseField(key, "a record whose 'on' is a flag");
        s.on = it.value().get<bool>();
      } else if (it.key() == "dx" || it.key() == "dy" || it.key() == "alpha") {
        if (!ReadNumberField(it.value(), d)) return RefuseField(key, "{dx, dy, alpha} numbers");
        (it.key() == "dx" ? s.dx : it.key() == "dy" ? s.dy : s.alpha) = d;
      }
    }
    shadow_ = s;
    return true;
  }
  return Object::ApplyField(key, v);
}

// ---------------------------------------------------------------------------------------------
// TextEdit

void TextEdit::SetText(std::string text) {
  // Stores the text as given: the character limit is not applied here and the change handler is
  // not called.
  text_ = std::move(text);
}

void TextEdit::SetEnterAction(Callback action) {
  enterAction_ = Hold(std::move(action));
}
void TextEdit::SetChangeHandler(Callback handler) {
  changeHandler_ = Hold(std::move(handler));
}

// Focus is held by the input object as a single pointer, not as a flag in each field, so giving it
// to one field takes it from another.
bool TextEdit::HasFocus() const {
  return IsAlive() && GetScene().GetInput().Focused() == this;
}
void TextEdit::Focus() {
  if (IsAlive()) GetScene().GetInput().Focus(this);
}
void TextEdit::Blur() {
  // Clears the focus only if this field has it; otherwise blurring one field would take the focus
  // from another.
  if (HasFocus()) GetScene().GetInput().Focus(nullptr);
}

// The empty test comes first, so a secret field still shows its placeholder. Once it has content
// it yields no text, which keeps the content out of anything built on this string.
std::string TextEdit::DrawnText() const {
  if (text_.empty()) return placeholder_;
  if (secret_) return {};
  return text_;
}

void TextEdit::CopyStateTo(Object& target) const {
  Text::CopyStateTo(target);
  auto& t = static_cast<TextEdit&>(target);
  t.placeholder_ = placeholder_;
  t.charLimit_ = charLimit_;
  t.secret_ = secret_;
  t.enterAction_ = enterAction_;
  t.changeHandler_ = changeHandler_;
}

Value TextEdit::SnapshotProperties() const {
  Value v = Text::SnapshotProperties();
  v["placeholder"] = placeholder_;
  v["char_limit"] = charLimit_;
  v["secret"] = secret_;
  return v;
}

bool TextEdit::ApplyField(const std::string& key, const Value& v) {
  if (key == "placeholder") {
    if (!v.is_string()) return RefuseField(key, "a text");
    placeholder_ = v.get<std::string>();
    return true;
  }
  if (key == "char_limit") {
    auto n = AsInt(v);
    if (!n || *n < 0) return RefuseField(key, "a whole number of 0 or more");
    // Capped at 2^30 while still 64 bits wide, so 5000000000 becomes 1073741824 instead of
    // overflowing the int.
    charLimit_ = static_cast<int>(std::min<int64_t>(*n, 1 << 30));
    return true;
  }
  if (key == "secret") {
    if (!v.is_boolean()) return RefuseField(key, "true or false");
    secret_ = v.get<bool>();
    return true;
  }
  return Text::ApplyField(key, v);
}

// ---------------------------------------------------------------------------------------------
// Grid

Grid::Grid(Scene& scene, std::string name) : Object(scene, kKind, std::move(name)) {}

// An index out of range quietly gives a default point, while SetVertex reports the same mistake as
// an error.
Point Grid::Vertex(int index) const {
  if (index < 0 || index >= kVertexCount) return {};
  return vertices_[index];
}

void Grid::SetVertex(int index, double x, double y) {
  if (index < 0 || index >= kVertexCount) {
    GetScene().Error("grid '" + Name() + "': vertex " + std::to_string(index) + " is not 0..15");
    return;
  }
  vertices_[index] = {x, y};
}

// Lays the 4 x 4 vertices so that the corners keep their size and the middle takes up the rest. A
// frame of 100 x 60 at the origin with corners of 20 x 10 gives columns 0, 20, 80, 100 and rows 0,
// 10, 50, 60.
void Grid::SetFrame(const Rect& f, double cornerW, double cornerH) {
  const double xs[4] = {f.x, f.x + cornerW, f.x + f.w - cornerW, f.x + f.w};
  const double ys[4] = {f.y, f.y + cornerH, f.y + f.h - cornerH, f.y + f.h};
  for (int r = 0; r < 4; ++r) {
    // Vertices are stored row by row: index 6 is row 1, column 2, which is {80, 10} in that frame.
    for (int c = 0; c < 4; ++c) vertices_[r * 4 + c] = {xs[c], ys[r]};
  }
  // Keeps the object's size equal to the frame. Setting single vertices does not touch the size.
  SetSize(f.w, f.h);
}

void Grid::CopyStateTo(Object& target) const {
  Object::CopyStateTo(target);
  auto& t = static_cast<Grid&>(target);
  t.image_ = image_;
  std::copy(std::begin(vertices_), std::end(vertices_), std::begin(t.vertices_));
  t.insets_ = insets_;
  t.pixels_ = pixels_;
}

Value Grid::SnapshotProperties() const {
  Value v = Object::SnapshotProperties();
  v["image"] = image_.str();
  Value verts = Value::array();
  for (const Point& p : vertices_) verts.push_back(Value::array({p.x, p.y}));
  v["vertices"] = verts;
  v["insets"] = Value::array({insets_.x, insets_.y, insets_.w, insets_.h});
  return v;
}

bool Grid::ApplyField(const std::string& key, const Value& v) {
  if (key == "image") {
    if (!v.is_string()) return RefuseField(key, "a text");
    image_ = v.get<std::string>();
    return true;
  }
  if (key == "vertices") {
    // Both forms are read into this array first, so a list with one bad number leaves the mesh as
    // it was. In the flat form vertex i takes numbers 2i and 2i + 1.
    Point pts[kVertexCount];
    if (v.is_array() && v.size() == kVertexCount) {
      for (size_t i = 0; i < kVertexCount; ++i) {
        const Value& p = v[i];
        if (!p.is_array() || p.size() != 2 || !ReadNumberField(p[0], pts[i].x) ||
            !ReadNumberField(p[1], pts[i].y))
          return RefuseField(key, "16 [x, y] pairs or 32 numbers");
      }
    } else if (v.is_array() && v.size() == kVertexCount * 2) {
      for (size_t i = 0; i < kVertexCount; ++i) {
        if (!ReadNumberField(v[i * 2], pts[i].x) || !ReadNumberField(v[i * 2 + 1], pts[i].y))
          return RefuseField(key, "16 [x, y] pairs or 32 numbers");
      }
    } else {
      return RefuseField(key, "16 [x, y] pairs or 32 numbers");
    }
    std::copy(std::begin(pts), std::end(pts), std::begin(vertices_));
    return true;
  }
  if (key == "frame") {
    double f[6];
    if (!v.is_array() || v.size() != 6) return RefuseField(key, "[x, y, w, h, cornerW, cornerH]");
    for (size_t i = 0; i < 6; ++i) {
      if (!ReadNumberField(v[i], f[i])) return RefuseField(key, "[x, y, w, h, cornerW, cornerH]");
    }
    // Through SetFrame this also sets w and h, so if the same record holds those keys, the one
    // applied last wins.
    SetFrame({f[0], f[1], f[2], f[3]}, f[4], f[5]);
    return true;
  }
  if (key == "insets") {
    Rect r;
    if (!ReadRect(v, r)) return RefuseField(key, "[left, top, right, bottom]");
    insets_ = r;
    return true;
  }
  return Object::ApplyField(key, v);
}

// ---------------------------------------------------------------------------------------------
// ScrollContainer

void ScrollContainer::SetPosition01(double position) {
  // Stops NaN here, since clamp would let it through and it would then spoil each child's offset.
  if (!std::isfinite(position)) return;
  position = std::clamp(position, 0.0, 1.0);
  // Compared after clamping, so pushing past an end, such as 1.3 while already at 1, sends no
  // second notice.
  if (position == position_) return;
  position_ = position;
  if (IsAlive()) GetScene().OnScrollMoved(*this);
}

double ScrollContainer::ChildExtent(const Object& child) const {
  // A fixed cell length overrides the children's own sizes. Otherwise the scaled size along the
  // scroll direction counts, and a mirrored child still takes room: height 40 at scale -1.5 gives
  // 60.
  if (cell_ > 0.0) return cell_;
  Size s = child.DrawSize();
  return direction_ == Direction::kVertical ? s.h * std::fabs(child.ScaleY())
                                            : s.w * std::fabs(child.ScaleX());
}

double ScrollContainer::ContentLength() const {
  double total = 0.0;
  for (const Object* c : Children()) {
    // Hidden and inactive children take no room. ChildOffset and ChildOffsets follow the same rule
    // and must be changed with it.
    if (c->IsVisible() && c->IsActive()) total += ChildExtent(*c);
  }
  return total;
}

double ScrollContainer::VisibleFraction() const {
  double content = ContentLength();
  // An empty list counts as fully visible, which also avoids dividing by zero. A viewport of 300
  // over content of 1200 gives 0.25.
  if (content <= 0.0) return 1.0;
  return std::clamp(ViewportLength() / content, 0.0, 1.0);
}

// The sum so far when the child is met is its start. The loop still runs to the end, because the
// scroll shift depends on the whole content length.
Point ScrollContainer::ChildOffset(const Object& child) const {
  double start = 0.0, content = 0.0, own = 0.0;
  bool found = false;
  for (const Object* c : Children()) {
    bool counts = c->IsVisible() && c->IsActive();
    double e = counts ? ChildExtent(*c) : 0.0;
    if (c == &child) {
      found = true;
      // Taken even for a hidden child, which thus gets the place it would start at although it
      // adds nothing to the sum.
      own = ChildExtent(*c);
      start = content;
    }
    content += e;
  }
  if (!found) return {};
  return Place(child, start, own, content);
}

// Gives the same offsets as ChildOffset for all children in two passes, where calling that for
// each child would walk the list every time. The first pass finds the total that Place needs for
// each of them.
void ScrollContainer::ChildOffsets(std::vector<Point>& out) const {
  const std::vector<Object*>& children = Children();
  std::vector<double> extent(children.size());
  double content = 0.0;
  for (size_t i = 0; i < children.size(); ++i) {
    extent[i] = ChildExtent(*children[i]);
    if (children[i]->IsVisible() && children[i]->IsActive()) content += extent[i];
  }
  out.resize(children.size());
  double start = 0.0;
  for (size_t i = 0; i < children.size(); ++i) {
    out[i] = Place(*children[i], start, extent[i], content);
    if (children[i]->IsVisible() && children[i]->IsActive()) start += extent[i];
  }
}

Point ScrollContainer::Place(const Object& child, double start, double own, double content) const {
  // The start, plus half the extent for kinds whose origin is central, minus the share of the
  // overflow scrolled away. Five sprites of 100 in a viewport of 300 overflow by 200; at position
  // 0.5 the third lies at 200 + 50 - 100 = 150. Content shorter than the viewport does not move.
  double along = start + (IsCentredKind(child.GetKind()) ? own / 2.0 : 0.0) -
                 position_ * std::max(0.0, content - ViewportLength());
  return direction_ == Direction::kVertical ? Point{0.0, along} : Point{along, 0.0};
}

void ScrollContainer::SetMoveHandler(Callback handler) {
  moveHandler_ = Hold(std::move(handler));
}
void ScrollContainer::SetScrollBeginHandler(Callback handler) {
  scrollBeginHandler_ = Hold(std::move(handler));
}
void ScrollContainer::SetScrollEndHandler(Callback handler) {
  scrollEndHandler_ = Hold(std::move(handler));
}

void ScrollContainer::CopyStateTo(Object& target) const {
  Object::CopyStateTo(target);
  auto& t = static_cast<ScrollContainer&>(target);
  // Assigned directly rather than through SetPosition01, so copying does not report a scroll
  // movement.
  t.position_ = position_;
  t.direction_ = direction_;
  t.cell_ = cell_;
  t.moveHandler_ = moveHandler_;
  t.scrollBeginHandler_ = scrollBeginHandler_;
  t.scrollEndHandler_ = scrollEndHandler_;
}

Value ScrollContainer::SnapshotProperties() const {
  Value v = Object::SnapshotProperties();
  v["direction"] = direction_ == Direction::kVertical ? "vertical" : "horizontal";
  v["cell"] = cell_;
  v["position"] = position_;
  return v;
}

bool ScrollContainer::ApplyField(const std::string& key, const Value& v) {
  if (key == "direction") {
    // A value that is not a text simply compares unequal and is refused below, so no type check is
    // needed.
    if (v == "vertical")
      direction_ = Direction::kVertical;
    else if (v == "horizontal")
      direction_ = Direction::kHorizontal;
    else
      return RefuseField(key, "\"vertical\" or \"horizontal\"");
    return true;
  }
  if (key == "cell") {
    double d;
    if (!ReadNumberField(v, d) || d < 0) return RefuseField(key, "a number of 0 or more");
    cell_ = d;
    return true;
  }
  if (key == "position") {
    double d;
    if (!ReadNumberField(v, d)) return RefuseField(key, "a number 0..1");
    // Numbers outside 0..1 are clamped, not refused, and a real change is reported to the scene
    // like any other movement.
    SetPosition01(d);
    return true;
  }
  return Object::ApplyField(key, v);
}

// ---------------------------------------------------------------------------------------------
// Timer

double Timer::SecondsLeft() const {
  // An endless timer reports 0, the same as one that has run out, so 0 alone does not mean the
  // timer has ended.
  if (endless_) return 0.0;
  return std::max(0.0, deadline_ - GetScene().Now());
}

double Timer::Elapsed() const {
  // Goes on growing after the deadline; it is not capped at the duration.
  return std::max(0.0, GetScene().Now() - start_);
}

void Timer::Restart(double seconds) {
  if (!IsAlive()) return;
  // A negative or non-finite time counts as 0, which puts the deadline at the present moment.
  if (!std::isfinite(seconds) || seconds < 0.0) seconds = 0.0;
  endless_ = false;
  start_ = GetScene().Now();
  duration_ = seconds;
  // Based on start_ rather than a second reading of the clock, so both agree: started at 10 for
  // 2.5 seconds, it ends at 12.5. The times must be set before ScheduleTimer, which is handed only
  // the timer.
  deadline_ = start_ + seconds;
  GetScene().ScheduleTimer(*this);
}

void Timer::SetEndCallback(Callback onEnd) {
  onEnd_ = Hold(std::move(onEnd));
}

void Timer::CopyStateTo(Object& target) const {
  // The start, deadline, duration and end callback are not copied; the target keeps its own.
  Object::CopyStateTo(target);
}

}  // namespace platform
