// The hub's art generator: every image under assets/vazevev/resources/ is painted from one
// declarative list (assets/art/sprites.json). Icons are glyphs of an icon font; shapes (panels,
// buttons, keys, dots, spinners, backgrounds) are drawn from signed distances, so every image
// comes out the same from the same list.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene.h"
#include "platform/value.h"

namespace art {

struct Colour {
  double r = 1, g = 1, b = 1, a = 1;
};

// "#rrggbb" or "#rrggbbaa".
bool ParseColour(const std::string& text, Colour& out);

struct Entry {
  std::string name;  // the image's path under the output folder, without ".png"
  std::string kind;  // "icon", "shape" or "nine-slice"
  platform::Value spec;
};

struct List {
  std::string iconFont;    // the icon font file
  std::string glyphNames;  // the file that maps icon names to code points
  std::string labelFont;   // the font of texts drawn on shapes
  std::vector<Entry> entries;
};

// Reads and checks a list: a known kind, a safe name, its size and keys, nine-slice insets that
// fit. False with `error` naming the entry otherwise.
bool ReadList(const platform::Value& doc, List& list, std::string& error);

// Icon names to code points, read from lines of the form `"name": e5cd,`.
std::map<std::string, char32_t> ReadGlyphNames(const std::string& text);

// Paints entries. Fonts are opened on first use.
class Painter {
 public:
  explicit Painter(const List& list);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // The entry's image, or null with `error` telling why (an unknown glyph, a missing font).
  std::shared_ptr<platform::Image> Paint(const Entry& entry, std::string& error);

 private:
  struct Fonts;
  const List& list_;
  std::unique_ptr<Fonts> fonts_;
};

// Two images alike: the same size and no channel further apart than `tolerance`.
bool SameImage(const platform::Image& a, const platform::Image& b, int tolerance);

// Paints every entry of the list into `outDir` (name + ".png"), writing only the files whose
// pixels changed. With `check`, writes nothing and reports every image that is missing,
// differs, or lies in `outDir` without an entry. Each problem is one line in `problems`.
// False when something is wrong (or, with `check`, out of date).
bool Generate(const List& list, const std::string& outDir, bool check,
              std::vector<std::string>& problems, int* written = nullptr);

}  // namespace art
