// Layout files: the objects of a screen or widget, read from assets/layouts/<module>.json into
// the detached storage of the scene.
//
// A file holds one object, the root, whose children hold the rest. Each object is a JSON
// record:
//
//   {
//     "kind": "layout",          plain | layout | sprite | text | text_edit | grid | scroll
//                                (default "plain"; "object" is the same as "plain")
//     "name": "v_loader",        unique in the whole scene (may be left out: no name)
//     "x": 0, "y": 0,            position in the parent's space, y downward
//     "w": 1536, "h": 2732,      size (layouts, grids, scroll containers, sprites)
//     "scale": 1.0,              both scales; or "scale": [sx, sy]; or "scale_x"/"scale_y"
//     "rotation": 0,             degrees, clockwise
//     "alpha": 1.0,
//     "color": [1, 1, 1, 1],     tint, channels 0..1 ([r, g, b] or [r, g, b, a]);
//                                also "#rrggbb" or "#rrggbbaa"
//     "visible": true, "active": true, "input": true,
//     "depth": 0,
//     "crop": [x, y, w, h],
//     "input_rect": [x, y, w, h] or [[x, y, w, h], ...], relative to the object's position
//     "props": { ... },          the named property bag
//
//     sprite:    "image": "vazevev/resources/back", "url": "https://...", "placeholder": "..."
//     text:      "text": "str_title", "font_size": 64, "min_font_size": 0, "max_font_size": 0,
//                "align": "left" | "center" | "right" (or 0 | 1 | 2),
//                "font_color": [r, g, b, a] (or "#rrggbb"),
//                "shadow": true or {"dx": 0, "dy": 3.47, "alpha": 0.25},
//                "width_limit": 0, "wrap": true
//     text_edit: the text fields, and "placeholder": "...", "char_limit": 0, "secret": false
//     grid:      "image": "...", "vertices": [[x, y] x 16] or [x0, y0, ... x15, y15],
//                "frame": [x, y, w, h, cornerW, cornerH] (sets all 16 vertices),
//                "insets": [left, top, right, bottom]
//     scroll:    "direction": "vertical" | "horizontal", "cell": 0, "position": 0
//
//     "children": [ ... ]        objects under this one, bottom first
//   }
//
// Errors are traced as "[ERROR] layout <source>: ..." and never crash:
// - a file that cannot be read or is not JSON, or whose root is not a record: nothing is
//   created, null is returned;
// - an object that is not a record, has an unknown kind, or whose name exists (in the scene
//   or earlier in the file): that object and its subtree are skipped (the root: null);
// - a field of the wrong type: that field is skipped, the object is kept.
// Unknown fields are ignored, so files may carry notes for designers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/scene.h"
#include "platform/value.h"

namespace platform {

class Trace;

class LayoutLoader {
 public:
  explicit LayoutLoader(Scene& scene) : scene_(scene) {}

  // Loads <assetDir>/layouts/<module>.json; returns the root object (in storage) or null.
  Object* LoadModule(std::string_view assetDir, std::string_view module);
  Object* LoadFile(const std::string& path);
  Object* LoadText(std::string_view json, std::string_view source);
  Object* LoadValue(const Value& root, std::string_view source);

  // Kind by its layout name ("plain", "object", "layout", ...); false when unknown.
  static bool ParseKind(std::string_view text, Kind& kind);

 private:
  Object* Build(const Value& node, Object* parent, std::string_view source);

  Scene& scene_;
};

}  // namespace platform
