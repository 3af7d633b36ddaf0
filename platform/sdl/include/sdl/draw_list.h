// What a frame draws: the scene graph flattened into a list of objects to paint, bottom first,
// each with its transform to the screen, its alpha and the clip rectangle it is drawn within.
//
// The walk starts at the application root and follows the scene's rules: children in attach
// order, a higher depth above a lower one among siblings, an object that is not visible or not
// active hidden with its whole subtree, alpha multiplied down the chain. A crop cuts the object
// and its subtree; a scroll container's viewport (0, 0, w, h) cuts its children. A clip is the
// screen-axis bounding box of the crop as transformed, which is exact for crops that are not
// rotated.
//
// Only what is on screen is listed: an object whose drawn box lies wholly outside its clip
// (the screen, or a crop within it) is counted as culled and costs no drawing; a subtree under
// an empty clip is not walked at all. No SDL is involved here, so the walk can be tested and
// measured on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/geometry.h"
#include "platform/scene.h"

namespace platform {

// A screen rectangle by its edges.
struct ScreenRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  bool IsEmpty() const { return !(x1 > x0) || !(y1 > y0); }
  ScreenRect Intersect(const ScreenRect& o) const;
  // True when the two share an area (touching edges do not count).
  bool Overlaps(const ScreenRect& o) const;
  // The bounding box of a local rectangle after the transform.
  static ScreenRect Bounds(const Affine& t, const Rect& local);
};

struct DrawItem {
  Object* object = nullptr;
  Affine transform;    // from the object's own space to the screen
  double alpha = 1.0;  // the object's alpha times its parents', 0..1
  uint32_t clip = 0;   // index into DrawList::clips
};

struct DrawList {
  std::vector<DrawItem> items;    // bottom first
  std::vector<ScreenRect> clips;  // clips[0] is the viewport
  size_t visited = 0;             // objects the walk looked at
  size_t culled = 0;              // drawable objects left out as off screen

  void Clear();
};

// Called for each drawable object (sprite, text, text edit, grid) the walk reaches, before its
// box is measured: the renderer attaches decoded images there, so that sizes taken from an
// image are known when the object is culled.
using PrepareObject = std::function<void(Object&)>;

void BuildDrawList(Scene& scene, const ScreenRect& viewport, DrawList& out,
                   const PrepareObject& prepare = {});

// A text's box in its own space: DrawSize wide and high, vertically centred on the position;
// a left-aligned text starts at its position, a right-aligned one ends there, a centred one is
// centred on it.
Rect TextBox(const Text& text);
// The line height of a text at its drawn font size.
double TextLineHeight(const Text& text);
// What an object may paint, in its own space: a sprite's centred box, a text's box (with its
// shadow, and a focused edit's caret), a grid's vertices; empty for the other kinds.
Rect DrawnBox(const Object& object);
// Where a scroll container puts each of its children (in attach order): the same offsets as
// ScrollContainer::ChildOffset, for all children in one pass.
void ScrollChildOffsets(const ScrollContainer& scroll, std::vector<Point>& out);

}  // namespace platform
