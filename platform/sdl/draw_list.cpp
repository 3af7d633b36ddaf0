/*
 * Walks the scene depth first from its root and flattens it into paint order: a parent's item
 * comes before its children's, and later siblings cover earlier ones. BuildDrawList resets the
 * output, stores the viewport as the first clip and hands over to Walker, which carries the
 * transform, alpha and clip index down the recursion. Clips are only appended while walking, so an
 * index stored in an item stays valid until the next Clear. The box functions below decide what is
 * culled, and the scroll function supplies the child positions the walk adds.
 */
#include "sdl/draw_list.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

bool IsDrawable(Kind k) {
  return k == Kind::kSprite || k == Kind::kText || k == Kind::kTextEdit || k == Kind::kGrid;
}

bool IsCentred(Kind k) {
  return k == Kind::kSprite || k == Kind::kText || k == Kind::kTextEdit;
}

// A box without area adds nothing, so the other one is returned as it is; otherwise an empty box
// at the origin would stretch the result towards (0, 0).
Rect Union(const Rect& a, const Rect& b) {
  if (a.w <= 0 || a.h <= 0) return b;
  if (b.w <= 0 || b.h <= 0) return a;
  double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  double x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

class Walker {
 public:
  Walker(DrawList& out, const PrepareObject& prepare) : out_(out), prepare_(prepare) {}

  // The caller has already checked that the node is visible, active and not fully transparent, and
  // t and alpha already include the node's own. The clip is passed as an index because Push may
  // move the vector's storage.
  void Visit(Object& node, const Affine& t, double alpha, uint32_t clip) {
    ++out_.visited;
    if (node.HasCrop()) {
      ScreenRect c = out_.clips[clip].Intersect(ScreenRect::Bounds(t, node.Crop()));
      // Nothing under an empty crop can show, so the node counts as visited but not as culled, and
      // its children are not counted at all.
      if (c.IsEmpty()) return;
      clip = Push(c);
    }
    if (IsDrawable(node.GetKind())) {
      if (prepare_) prepare_(node);
      Rect box = DrawnBox(node);
      // A box without area fails here too and is counted as culled. The children are still walked
      // in either case, since they may lie outside their parent's box.
      if (box.w > 0 && box.h > 0 && ScreenRect::Bounds(t, box).Overlaps(out_.clips[clip])) {
        out_.items.push_back({&node, t, alpha, clip});
      } else {
        ++out_.culled;
      }
    }
    const std::vector<Object*>& children = node.Children();
    if (children.empty()) return;

    std::vector<Point> offsets;
    if (node.GetKind() == Kind::kScroll) {
      // This clip is cut from the current one, so a scroll container that also has a crop limits
      // its children to the overlap of both.
      ScreenRect c =
          out_.clips[clip].Intersect(ScreenRect::Bounds(t, Rect{0, 0, node.W(), node.H()}));
      if (c.IsEmpty()) return;
      clip = Push(c);
      ScrollChildOffsets(static_cast<const ScrollContainer&>(node), offsets);
    }

    auto visitChild = [&](size_t i) {
      Object& child = *children[i];
      if (!child.IsVisible() || !child.IsActive()) return;
      double a = alpha * std::clamp(child.Alpha(), 0.0, 1.0);
      // Written as a negated comparison so that a NaN alpha also hides the child.
      if (!(a > 0)) return;
      double x = child.X(), y = child.Y();
      if (!offsets.empty()) {
        x += offsets[i].x;
        y += offsets[i].y;
      }
      Affine ct = t * Affine::Local(x, y, child.Rotation(), child.ScaleX(), child.ScaleY());
      Visit(child, ct, a, clip);
    };

    // Siblings of equal depth are already in paint order, so the usual index vector and sort can
    // be skipped for them.
    bool sameDepth = true;
    for (const Object* c : children) {
      if (c->Depth() != children.front()->Depth()) {
        sameDepth = false;
        break;
      }
    }
    if (sameDepth) {
      for (size_t i = 0; i < children.size(); ++i) visitChild(i);
      return;
    }
    // Indices are sorted rather than the children, because offsets[i] belongs to the child at
    // attach position i. The sort must be stable to keep attach order within a depth: depths 2, 0,
    // 2 give the order 1, 0, 2.
    std::vector<size_t> order(children.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return children[a]->Depth() < children[b]->Depth();
    });
    for (size_t i : order) visitChild(i);
  }

 private:
  uint32_t Push(const ScreenRect& c) {
    out_.clips.push_back(c);
    return static_cast<uint32_t>(out_.clips.size() - 1);
  }

  DrawList& out_;
  const PrepareObject& prepare_;
};

}  // namespace

// Rectangles that do not meet give crossed edges, which IsEmpty reports as empty: x from 0 to 10
// against 20 to 30 gives x0 = 20 and x1 = 10.
ScreenRect ScreenRect::Intersect(const ScreenRect& o) const {
  return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
}

bool ScreenRect::Overlaps(const ScreenRect& o) const {
  return std::max(x0, o.x0) < std::min(x1, o.x1) && std::max(y0, o.y0) < std::min(y1, o.y1);
}

// All four corners are needed because a rotation can make any of them the outermost: a box 2 wide
// and 1 high turned by a quarter becomes 1 wide and 2 high.
ScreenRect ScreenRect::Bounds(const Affine& t, const Rect& r) {
  const Point corners[4] = {t.Apply({r.x, r.y}), t.Apply({r.x + r.w, r.y}),
                            t.Apply({r.x + r.w, r.y + r.h}), t.Apply({r.x, r.y + r.h})};
  ScreenRect b{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const Point& p : corners) {
    b.x0 = std::min(b.x0, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x);
    b.y1 = std::max(b.y1, p.y);
  }
  return b;
}

void DrawList::Clear() {
  items.clear();
  clips.clear();
  visited = 0;
  culled = 0;
}

Rect TextBox(const Text& text) {
  return text.LocalBox();
}

// The height of a one-character text stands for the line height. A size that is zero, negative or
// NaN gives 0 without measuring.
double TextLineHeight(const Text& text) {
  double size = text.DrawnFontSize();
  if (!(size > 0)) return 0.0;
  return text.GetScene().Metrics().Measure("|", size, 0.0).h;
}

Rect DrawnBox(const Object& object) {
  switch (object.GetKind()) {
    case Kind::kSprite:
      return object.LocalBox();
    case Kind::kText:
    case Kind::kTextEdit: {
      const auto& text = static_cast<const Text&>(object);
      Rect box = TextBox(text);
      // The box grows to hold both the text and its shifted copy: 100 wide with a shadow 3 to the
      // right becomes 103 wide.
      if (text.Shadow().on && box.w > 0) {
        Rect shadow = box;
        shadow.x += text.Shadow().dx;
        shadow.y += text.Shadow().dy;
        box = Union(box, shadow);
      }
      if (object.GetKind() == Kind::kTextEdit && static_cast<const TextEdit&>(object).HasFocus()) {
        // The caret stands at the end of the text, or at the anchor of an empty one.
        double lh = TextLineHeight(text);
        // The caret allowance is 8% of the font size but at least one unit: 4 at size 50, and 1 at
        // size 10.
        double cw = std::max(1.0, text.DrawnFontSize() * 0.08);
        // Widening by the allowance on both sides gives even an empty focused edit a box with
        // area, 8 wide at size 50. Without it the edit would be culled and its caret would never
        // be drawn.
        box = Union(box, Rect{box.x - cw, -lh / 2.0, box.w + 2 * cw, std::max(lh, box.h)});
      }
      return box;
    }
    case Kind::kGrid: {
      const auto& grid = static_cast<const Grid&>(object);
      // The bounds start from a real vertex, not from zero, so a grid away from its origin does
      // not get a box reaching back to it.
      Point first = grid.Vertex(0);
      double x0 = first.x, y0 = first.y, x1 = first.x, y1 = first.y;
      for (int i = 1; i < Grid::kVertexCount; ++i) {
        Point p = grid.Vertex(i);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
      }
      return {x0, y0, x1 - x0, y1 - y0};
    }
    default:
      return {};
  }
}

// The first pass adds up the content length, which the scroll shift depends on, and the second
// places the children. Extents 40, 60 and 100 in a viewport of 120 at position 0.5 give a shift of
// 0.5 * (200 - 120) = 40, so children that are not centred start at -40, 0 and 60.
void ScrollChildOffsets(const ScrollContainer& scroll, std::vector<Point>& out) {
  const std::vector<Object*>& children = scroll.Children();
  const bool vertical = scroll.GetDirection() == ScrollContainer::Direction::kVertical;
  out.assign(children.size(), Point{});
  std::vector<double> extent(children.size());
  double content = 0.0;
  for (size_t i = 0; i < children.size(); ++i) {
    const Object& c = *children[i];
    if (scroll.CellSize() > 0.0) {
      extent[i] = scroll.CellSize();
    } else {
      Size s = c.DrawSize();
      extent[i] = vertical ? s.h * std::fabs(c.ScaleY()) : s.w * std::fabs(c.ScaleX());
    }
    // Hidden children take up no length, yet they keep an entry in the output so that its indices
    // match the children's.
    if (c.IsVisible() && c.IsActive()) content += extent[i];
  }
  // Content shorter than the viewport gives a shift of 0, whatever the position.
  const double shift = scroll.Position() * std::max(0.0, content - scroll.ViewportLength());
  double start = 0.0;
  for (size_t i = 0; i < children.size(); ++i) {
    const Object& c = *children[i];
    // Centred kinds are placed by their middle, so they move on by half their extent; the others
    // are placed by their leading edge.
    double along = start + (IsCentred(c.GetKind()) ? extent[i] / 2.0 : 0.0) - shift;
    out[i] = vertical ? Point{0.0, along} : Point{along, 0.0};
    if (c.IsVisible() && c.IsActive()) start += extent[i];
  }
}

}  // namespace platform

namespace platform {

// The viewport is stored before the early returns, so clips[0] exists even when no item is listed.
// The root's visibility, activity and alpha are tested here because the walk applies those tests
// to children only.
void BuildDrawList(Scene& scene, const ScreenRect& viewport, DrawList& out,
                   const PrepareObject& prepare) {
  out.Clear();
  out.clips.push_back(viewport);
  if (viewport.IsEmpty()) return;
  Object& root = scene.AppRoot();
  if (!root.IsVisible() || !root.IsActive()) return;
  double alpha = std::clamp(root.Alpha(), 0.0, 1.0);
  if (!(alpha > 0)) return;
  Walker walker(out, prepare);
  walker.Visit(root,
               Affine::Local(root.X(), root.Y(), root.Rotation(), root.ScaleX(), root.ScaleY()),
               alpha, 0);
}

}  // namespace platform
