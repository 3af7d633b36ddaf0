/*
 * Checks a list of sprite records, paints each record to an image and keeps a folder of PNG files
 * in step with the results. ReadList refuses malformed records and stores the checked JSON in each
 * Entry, and Painter::Paint reads that JSON back without repeating most checks, so lists should
 * come through ReadList. Paint lays coverage functions and font masks on a Canvas from the bottom
 * layer up, then converts it to 8-bit pixels with straight alpha. Generate runs Paint for each
 * entry and compares the result with the file on disk before it writes or reports. One Painter
 * serves a whole run, so its entries share the opened fonts and the glyph table.
 */
#include "art.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "sdl/images.h"
#include "sdl/sdl_types.h"

namespace art {

namespace fs = std::filesystem;
using platform::Value;

namespace {

// Limits image sides and also the numeric settings checked in CheckEntry. A full-size Canvas holds
// 2048 * 2048 * 4 floats, which is 64 MiB.
constexpr int kMaxSide = 2048;

// ---------------------------------------------------------------------------------------------
// Reading the list

const std::set<std::string>& KeysOf(const std::string& kind) {
  static const std::set<std::string> kIcon = {"name", "kind", "use", "size", "glyph", "color"};
  static const std::set<std::string> kShape = {
      "name",         "kind",       "use",         "size",         "shape",      "radius",
      "margin",       "fill",       "stroke",      "stroke_color", "shadow",     "shadow_dy",
      "shadow_alpha", "lip",        "lip_color",   "glyph",        "glyph_size", "glyph_color",
      "label",        "label_size", "label_color", "thickness",    "sweep",      "top",
      "bottom",       "glows",      "insets",      "radii"};
  // Shapes and nine-slices share one key set, so "insets" on a plain shape passes here and is
  // refused later in CheckEntry.
  return kind == "icon" ? kIcon : kShape;
}

// Accepts 64 as 64 by 64, or [320, 48] as width and height. Only JSON integers count, so 64.0 is
// refused.
bool ReadSize(const Value& v, int& w, int& h) {
  if (v.is_number_integer()) {
    w = h = v.get<int>();
  } else if (v.is_array() && v.size() == 2 && v[0].is_number_integer() &&
             v[1].is_number_integer()) {
    w = v[0].get<int>();
    h = v[1].get<int>();
  } else {
    return false;
  }
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide;
}

// Four numbers [left, top, right, bottom], or one for all four.
bool ReadSides(const Value& v, double out[4]) {
  if (v.is_number()) {
    for (int i = 0; i < 4; ++i) out[i] = v.get<double>();
    // All four sides hold the same number here, so testing one is enough.
    return std::isfinite(out[0]);
  }
  if (!v.is_array() || v.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (!v[i].is_number()) return false;
    out[i] = v[i].get<double>();
    if (!std::isfinite(out[i])) return false;
  }
  return true;
}

// Checks one record and stops at the first fault, which it puts in `why`. The name is stored early
// so that ReadList can name the entry in its message; the spec is stored last, so only a record
// that passed every check carries one.
bool CheckEntry(const Value& e, Entry& entry, std::string& why) {
  if (!e.is_object()) return (why = "is not a record"), false;
  for (const char* key : {"name", "kind"}) {
    if (!e.contains(key) || !e[key].is_string()) return (why = std::string("has no ") + key), false;
  }
  entry.name = e["name"].get<std::string>();
  entry.kind = e["kind"].get<std::string>();
  // The name becomes a path under the output folder. The pattern has no dots and no empty parts,
  // so "ui/panel_1" passes while "../x", "/x" and "a//b" fail.
  static const std::regex kName("[a-z0-9_]+(/[a-z0-9_]+)*");
  if (!std::regex_match(entry.name, kName))
    return (why = "has a name that is not lower-case words split by '/'"), false;
  if (entry.kind != "icon" && entry.kind != "shape" && entry.kind != "nine-slice")
    return (why = "has kind '" + entry.kind + "' (icon, shape or nine-slice)"), false;
  const std::set<std::string>& keys = KeysOf(entry.kind);
  // Refusing unknown keys makes a misspelt setting an error; otherwise Paint would quietly use
  // that setting's default.
  for (const auto& [key, value] : e.items()) {
    if (!keys.count(key)) return (why = "has the unknown key '" + key + "'"), false;
  }
  int w = 0, h = 0;
  if (!e.contains("size") || !ReadSize(e["size"], w, h))
    return (why = "needs a size: N or [w, h], 1 to " + std::to_string(kMaxSide)), false;
  if (entry.kind == "icon" && (!e.contains("glyph") || !e["glyph"].is_string()))
    return (why = "needs a glyph"), false;
  // ColourOf reads these keys as strings and ignores a failed parse, so bad values have to be
  // stopped here. "none" is allowed because ColourOf turns it into a fully clear colour.
  for (const char* key : {"fill", "color", "stroke_color", "lip_color", "glyph_color",
                          "label_color", "top", "bottom"}) {
    Colour c;
    if (e.contains(key) && !(e[key].is_string() && (e[key].get<std::string>() == "none" ||
                                                    ParseColour(e[key].get<std::string>(), c))))
      return (why = std::string("has a bad colour in '") + key + "' (#rrggbb or #rrggbbaa)"), false;
  }
  for (const char* key : {"radius", "stroke", "shadow", "shadow_dy", "shadow_alpha", "lip",
                          "glyph_size", "label_size", "thickness", "sweep"}) {
    if (!e.contains(key)) continue;
    // Only the shadow offset may be negative, which moves the shadow up. The upper limit holds for
    // it as well.
    const bool signedOk = std::string(key) == "shadow_dy";
    if (!e[key].is_number() || !std::isfinite(e[key].get<double>()) ||
        (!signedOk && e[key].get<double>() < 0) || e[key].get<double>() > kMaxSide)
      return (why = std::string("has a bad number in '") + key + "'"), false;
  }
  for (const char* key : {"glyph", "label", "use"}) {
    if (e.contains(key) && !e[key].is_string())
      return (why = std::string("has no text in '") + key + "'"), false;
  }
  if (e.contains("glows")) {
    bool ok = e["glows"].is_array();
    // A value that is not an array is replaced by an empty one, so the loop body is skipped and
    // `ok` stays false. Once false, `ok` cannot become true again.
    for (const Value& g : ok ? e["glows"] : Value::array()) {
      ok = ok && g.is_array() && g.size() == 4;
      for (size_t i = 0; ok && i < 4; ++i) ok = g[i].is_number();
    }
    if (!ok) return (why = "has bad glows (a list of [x, y, radius, strength])"), false;
  }
  if (e.contains("shape")) {
    static const std::set<std::string> kShapes = {"rounded", "circle", "spinner", "backdrop"};
    if (!e["shape"].is_string() || !kShapes.count(e["shape"].get<std::string>()))
      return (why = "has an unknown shape (rounded, circle, spinner or backdrop)"), false;
  }
  // Scratch space for the checks below; Paint reads margin and radii again from the spec.
  double sides[4];
  if (e.contains("margin") && !ReadSides(e["margin"], sides))
    return (why = "has a bad margin (N or [left, top, right, bottom])"), false;
  if (e.contains("radii") &&
      (!ReadSides(e["radii"], sides) || *std::min_element(sides, sides + 4) < 0))
    return (why = "has bad radii ([top-left, top-right, bottom-right, bottom-left])"), false;
  if (entry.kind == "nine-slice") {
    if (!e.contains("insets") || !ReadSides(e["insets"], sides))
      return (why = "needs insets [left, top, right, bottom]"), false;
    // At least one pixel must remain between opposite insets. With a width of 48, insets of 24 and
    // 24 fail because 48 < 48 is false, while 23 and 24 leave one column.
    bool fits = sides[0] >= 1 && sides[1] >= 1 && sides[2] >= 1 && sides[3] >= 1 &&
                sides[0] + sides[2] < w && sides[1] + sides[3] < h;
    if (!fits) return (why = "has insets that leave no middle to stretch"), false;
  } else if (e.contains("insets")) {
    return (why = "has insets but is not a nine-slice"), false;
  }
  entry.spec = e;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Painting: a canvas of premultiplied floating-point pixels, covered shape by shape.

struct Canvas {
  int w, h;
  std::vector<float> px;  // premultiplied r, g, b, a
  Canvas(int width, int height)
      : w(width), h(height), px(static_cast<size_t>(width) * height * 4, 0.0f) {}

  // Lays `c` over every pixel with the coverage `cover(x, y)` (0..1) at its centre.
  void Cover(const std::function<double(double, double)>& cover, const Colour& c) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The clamp lets coverage functions return values outside 0..1. The colour's own alpha is
        // applied here, so Over receives the final opacity.
        double a = std::clamp(cover(x + 0.5, y + 0.5), 0.0, 1.0) * c.a;
        if (a <= 0) continue;
        Over(x, y, c, a);
      }
    }
  }
  // Source-over blending, which needs no division because the stored pixels are premultiplied.
  // White with a = 0.5 over opaque black gives colour 0.5 + 0 * 0.5 = 0.5 and alpha 0.5 + 1 * 0.5
  // = 1. There is no bounds check: x and y must lie on the canvas, and `a` must already include
  // c.a.
  void Over(int x, int y, const Colour& c, double a) {
    float* p = &px[(static_cast<size_t>(y) * w + x) * 4];
    const float k = static_cast<float>(1.0 - a);
    p[0] = static_cast<float>(c.r * a) + p[0] * k;
    p[1] = static_cast<float>(c.g * a) + p[1] * k;
    p[2] = static_cast<float>(c.b * a) + p[2] * k;
    p[3] = static_cast<float>(a) + p[3] * k;
  }

  std::shared_ptr<platform::Image> ToImage() const {
    auto image = std::make_shared<platform::Image>();
    image->width = w;
    image->height = h;
    image->rgba.resize(px.size());
    auto byte = [](double v) {
      return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    };
    for (size_t i = 0; i < px.size(); i += 4) {
      // Dividing by alpha undoes the premultiplication: a stored 0.25 with alpha 0.5 is colour
      // 0.5, which rounds to byte 128. The threshold below also keeps this division away from
      // zero.
      const double a = px[i + 3];
      // Fully clear pixels are white, so that scaling never pulls dark fringes into the
      // edges of white art.
      for (int k = 0; k < 3; ++k) image->rgba[i + k] = a > 1e-6 ? byte(px[i + k] / a) : 255;
      image->rgba[i + 3] = byte(a);
    }
    return image;
  }
};

// Turns a signed distance in pixels into coverage, with an edge one pixel wide: -0.5 or less gives
// 1, 0 gives 0.5, and 0.5 or more gives 0.
double Smooth(double distance) {
  return std::clamp(0.5 - distance, 0.0, 1.0);
}

// Signed distance to a rounded rectangle (negative inside).
// Corners: top-left, top-right, bottom-right, bottom-left.
struct RoundRect {
  double x0, y0, x1, y1, r;
  double corners[4] = {-1, -1, -1, -1};  // each corner's own radius; < 0: r
  double Distance(double x, double y) const {
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // Picks the quadrant the point lies in, in the order of `corners`. y grows downwards, so y <
    // cy is the top half.
    const int corner = y < cy ? (x < cx ? 0 : 1) : (x < cx ? 3 : 2);
    const double r = corners[corner] >= 0 ? corners[corner] : this->r;
    // Half the size of the inner rectangle that remains when r is taken off each side; qx and qy
    // tell how far the point lies beyond it.
    const double hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
    const double qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    // Outside the inner rectangle the first term is the distance to it; inside, the second term is
    // negative. For a box from 0 to 100 with r = 10, the point (100, 50) gives 10 + 0 - 10 = 0, on
    // the edge; the centre gives 0 - 40 - 10 = -50; the point (100, 100) gives 14.14 - 10 = 4.14,
    // outside the rounded corner.
    return outside + std::min(std::max(qx, qy), 0.0) - r;
  }
  RoundRect Moved(double dx, double dy) const {
    // Copying the whole struct carries the corner radii along with the box.
    RoundRect moved = *this;
    moved.x0 += dx, moved.x1 += dx, moved.y0 += dy, moved.y1 += dy;
    return moved;
  }
};

// Expects the key, when present, to hold a string that passed CheckEntry; unlike NumberOf and
// TextOf it does not test the type.
Colour ColourOf(const Value& spec, const char* key, const char* fallback) {
  Colour c;
  std::string text = spec.contains(key) ? spec[key].get<std::string>() : fallback;
  if (text == "none") return Colour{0, 0, 0, 0};
  ParseColour(text, c);
  return c;
}

double NumberOf(const Value& spec, const char* key, double fallback) {
  return spec.contains(key) && spec[key].is_number() ? spec[key].get<double>() : fallback;
}

std::string TextOf(const Value& spec, const char* key) {
  return spec.contains(key) && spec[key].is_string() ? spec[key].get<std::string>() : "";
}

// Lays an 8-bit coverage mask over the canvas, its box centred on (cx, cy).
struct Mask {
  int w = 0, h = 0;
  // Rows are packed without padding, w bytes each. A default Mask is empty and draws nothing.
  std::vector<uint8_t> a;
};

void CoverMask(Canvas& canvas, const Mask& mask, double cx, double cy, const Colour& c) {
  // Centre the inked part of the mask, not its font box.
  int minX = mask.w, minY = mask.h, maxX = -1, maxY = -1;
  for (int y = 0; y < mask.h; ++y) {
    for (int x = 0; x < mask.w; ++x) {
      if (!mask.a[static_cast<size_t>(y) * mask.w + x]) continue;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  }
  // No inked pixel was found, as with a space, so there is nothing to place.
  if (maxX < 0) return;
  // The +1 counts the far edge of the last inked pixel. Ink in columns 3 to 12 has its middle at
  // 8, so with cx = 32 the offset is 24 and the ink lands in columns 27 to 36. Rounding to whole
  // pixels keeps the font's own smoothing unchanged.
  const int ox = static_cast<int>(std::lround(cx - (minX + maxX + 1) / 2.0));
  const int oy = static_cast<int>(std::lround(cy - (minY + maxY + 1) / 2.0));
  for (int y = minY; y <= maxY; ++y) {
    for (int x = minX; x <= maxX; ++x) {
      const int tx = x + ox, ty = y + oy;
      // Text larger than the canvas is clipped here, since Over would write outside the buffer.
      if (tx < 0 || ty < 0 || tx >= canvas.w || ty >= canvas.h) continue;
      const double a = mask.a[static_cast<size_t>(y) * mask.w + x] / 255.0 * c.a;
      if (a > 0) canvas.Over(tx, ty, c, a);
    }
  }
}

// Keeps only the alpha of a rendered text surface, because the colour is applied later by
// CoverMask. A null surface or a failed conversion yields an empty mask.
Mask MaskOf(SDL_Surface* rendered) {
  Mask mask;
  if (!rendered) return mask;
  // RGBA32 puts the bytes in the order r, g, b, a on any byte order, so alpha is always byte 3 of
  // a pixel.
  platform::SurfacePtr rgba(SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0));
  if (!rgba) return mask;
  mask.w = rgba->w;
  mask.h = rgba->h;
  mask.a.resize(static_cast<size_t>(mask.w) * mask.h);
  if (SDL_MUSTLOCK(rgba.get())) SDL_LockSurface(rgba.get());
  // Rows are found through the pitch, which may be larger than width * 4.
  for (int y = 0; y < mask.h; ++y) {
    const auto* row =
        static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch;
    for (int x = 0; x < mask.w; ++x) mask.a[static_cast<size_t>(y) * mask.w + x] = row[x * 4 + 3];
  }
  if (SDL_MUSTLOCK(rgba.get())) SDL_UnlockSurface(rgba.get());
  return mask;
}

}  // namespace

// Leaves `out` untouched when the text does not match. "#ff800080" gives r = 1, g = 128 / 255, b =
// 0 and a = 128 / 255; without the last two digits alpha is 1. The pattern admits only hex digits,
// so stoul cannot throw.
bool ParseColour(const std::string& text, Colour& out) {
  static const std::regex kHex("#([0-9a-fA-F]{6})([0-9a-fA-F]{2})?");
  std::smatch m;
  if (!std::regex_match(text, m, kHex)) return false;
  unsigned long rgb = std::stoul(m[1].str(), nullptr, 16);
  out.r = ((rgb >> 16) & 0xff) / 255.0;
  out.g = ((rgb >> 8) & 0xff) / 255.0;
  out.b = (rgb & 0xff) / 255.0;
  out.a = m[2].matched ? std::stoul(m[2].str(), nullptr, 16) / 255.0 : 1.0;
  return true;
}

// Clears `list` first and stops at the first bad record, so after a failure `list` may hold the
// entries read before it and should not be used.
bool ReadList(const Value& doc, List& list, std::string& error) {
  list = List{};
  if (!doc.is_object() || !doc.contains("sprites") || !doc["sprites"].is_array()) {
    error = "the list is no record with a \"sprites\" list";
    return false;
  }
  const Value fonts = doc.value("fonts", Value::object());
  auto font = [&](const char* key, std::string& out) {
    if (!fonts.is_object() || !fonts.contains(key) || !fonts[key].is_string()) {
      error = std::string("the list names no \"fonts\".\"") + key + "\" file";
      return false;
    }
    out = fonts[key].get<std::string>();
    return true;
  };
  // All three files must be named even if no entry draws text. The chain stops at the first one
  // missing, so `error` names that one.
  if (!font("icons", list.iconFont) || !font("glyph_names", list.glyphNames) ||
      !font("labels", list.labelFont))
    return false;
  std::set<std::string> seen;
  size_t index = 0;
  for (const Value& e : doc["sprites"]) {
    Entry entry;
    std::string why;
    if (!CheckEntry(e, entry, why)) {
      // A record that failed before its name was read is identified by its position, counted from
      // 0.
      std::string who = entry.name.empty() ? "entry " + std::to_string(index) : entry.name;
      error = who + " " + why;
      return false;
    }
    // Two entries with one name would write the same file. The name is recorded before the entry
    // is moved into the list.
    if (!seen.insert(entry.name).second) {
      error = entry.name + " is listed twice";
      return false;
    }
    list.entries.push_back(std::move(entry));
    ++index;
  }
  return true;
}

// Searches the text for matching pairs instead of parsing it, so anything between them is skipped.
// `"close": e5cd` maps "close" to U+E5CD. When a name occurs twice, emplace keeps the first code
// point.
std::map<std::string, char32_t> ReadGlyphNames(const std::string& text) {
  std::map<std::string, char32_t> names;
  static const std::regex kLine("\"([a-z0-9_]+)\"\\s*:\\s*([0-9a-fA-F]{4,6})\\s*,?");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kLine);
       it != std::sregex_iterator(); ++it) {
    names.emplace((*it)[1].str(), static_cast<char32_t>(std::stoul((*it)[2].str(), nullptr, 16)));
  }
  return names;
}

// ---------------------------------------------------------------------------------------------
// Painter

struct Painter::Fonts {
  // Set only after TTF_Init succeeds, so the destructor never shuts down an engine that did not
  // start.
  bool started = false;
  bool namesRead = false;
  std::map<std::string, char32_t> glyphs;
  // Owns the fonts. The size is part of the key because each font is opened at one size.
  std::map<std::pair<std::string, int>, TTF_Font*> open;

  ~Fonts() {
    // Fonts have to be closed before TTF_Quit shuts the library down.
    for (auto& [key, font] : open) TTF_CloseFont(font);
    if (started) TTF_Quit();
  }
  // Returns a font that stays owned by this cache; callers must not close it. Failures are not
  // remembered, so the next request tries again.
  TTF_Font* At(const std::string& file, int size, std::string& error) {
    if (!started) {
      if (TTF_Init() != 0) {
        error = std::string("the font engine did not start: ") + TTF_GetError();
        return nullptr;
      }
      started = true;
    }
    auto key = std::make_pair(file, size);
    if (auto it = open.find(key); it != open.end()) return it->second;
    TTF_Font* font = TTF_OpenFont(file.c_str(), size);
    if (!font) {
      error = "cannot open the font " + file + ": " + TTF_GetError();
      return nullptr;
    }
    open[key] = font;
    return font;
  }
};

// Keeps a reference to the list, not a copy, so the list must outlive the painter.
Painter::Painter(const List& list) : list_(list), fonts_(std::make_unique<Fonts>()) {}
// Defined here because destroying the unique_ptr needs the complete Fonts type, which the header
// only declares.
Painter::~Painter() = default;

// Icons, backdrops and spinners each return early. Other shapes are built up as shadow, lip, fill,
// stroke, glyph and label, and since each layer covers those before it, changing the order changes
// the picture.
std::shared_ptr<platform::Image> Painter::Paint(const Entry& entry, std::string& error) {
  const Value& spec = entry.spec;
  int w = 0, h = 0;
  ReadSize(spec["size"], w, h);
  Canvas canvas(w, h);

  auto glyph = [&](const std::string& name, int size, double cx, double cy, const Colour& c) {
    // The names file is read once per painter. If it cannot be opened the flag stays false, so a
    // later glyph tries again.
    if (!fonts_->namesRead) {
      std::ifstream in(list_.glyphNames, std::ios::binary);
      if (!in) {
        error = "cannot read the icon names in " + list_.glyphNames;
        return false;
      }
      std::ostringstream text;
      text << in.rdbuf();
      fonts_->glyphs = ReadGlyphNames(text.str());
      fonts_->namesRead = true;
    }
    auto it = fonts_->glyphs.find(name);
    if (it == fonts_->glyphs.end()) {
      error = "the icon font has no glyph '" + name + "'";
      return false;
    }
    TTF_Font* font = fonts_->At(list_.iconFont, size, error);
    if (!font) return false;
    // Rendered in opaque white so that the surface's alpha is pure coverage; `c` supplies the
    // colour in CoverMask.
    platform::SurfacePtr s(TTF_RenderGlyph32_Blended(font, static_cast<Uint32>(it->second),
                                                     SDL_Color{255, 255, 255, 255}));
    if (!s) {
      error = "cannot draw the glyph '" + name + "': " + TTF_GetError();
      return false;
    }
    CoverMask(canvas, MaskOf(s.get()), cx, cy, c);
    return true;
  };

  if (entry.kind == "icon") {
    if (!glyph(TextOf(spec, "glyph"), std::min(w, h), w / 2.0, h / 2.0,
               ColourOf(spec, "color", "#ffffff")))
      return nullptr;
    return canvas.ToImage();
  }

  const std::string shape = spec.contains("shape") ? TextOf(spec, "shape") : "rounded";
  double margin[4] = {0, 0, 0, 0};
  if (spec.contains("margin")) ReadSides(spec["margin"], margin);
  const double lip = NumberOf(spec, "lip", 0);
  // The lip's height is taken off the bottom so that face and lip both stay within the margins.
  // With height 100, margins of 4 and a lip of 6, the face runs from 4 to 90 and the lip below it
  // ends at 96.
  RoundRect box{margin[0], margin[1], w - margin[2], h - margin[3] - lip, 0};
  const double bw = box.x1 - box.x0, bh = box.y1 - box.y0;
  // A radius beyond half the shorter side is cut to that half, so a large value gives fully round
  // ends.
  box.r = std::clamp(NumberOf(spec, "radius", 0), 0.0, std::min(bw, bh) / 2);
  // On a box that is not square this gives a pill, not an ellipse.
  if (shape == "circle") box.r = std::min(bw, bh) / 2;
  if (spec.contains("radii")) {
    double radii[4];
    ReadSides(spec["radii"], radii);
    // These override box.r at every corner, for a circle too.
    for (int i = 0; i < 4; ++i) box.corners[i] = std::clamp(radii[i], 0.0, std::min(bw, bh) / 2);
  }

  if (shape == "backdrop") {
    // A vertical gradient with soft light spots: {"glows": [[x, y, radius, strength], ...]} in
    // fractions of the width and height.
    const Colour top = ColourOf(spec, "top", "#ffffff"),
                 bottom = ColourOf(spec, "bottom", "#ffffff");
    canvas.Cover([](double, double) { return 1.0; }, top);
    // Laying the bottom colour over the top one with coverage y / h blends them linearly. At
    // height 100 the first row, with its centre at 0.5, takes 0.5% of the bottom colour and the
    // last row 99.5%. The bottom colour's alpha is replaced by 1, so it does not weaken the blend.
    canvas.Cover([&](double, double y) { return y / h; }, Colour{bottom.r, bottom.g, bottom.b, 1});
    if (spec.contains("glows") && spec["glows"].is_array()) {
      for (const Value& g : spec["glows"]) {
        if (!g.is_array() || g.size() != 4) continue;
        const double gx = g[0].get<double>() * w, gy = g[1].get<double>() * h;
        // The radius is a fraction of the width in both directions, so a spot stays round on an
        // image that is not square.
        const double gr = g[2].get<double>() * w, gs = g[3].get<double>();
        canvas.Cover(
            [&](double x, double y) {
              const double d = std::hypot(x - gx, y - gy) / gr;
              // Fades with the square of the remaining distance: halfway out, a quarter of the
              // strength is left.
              return d >= 1 ? 0.0 : gs * (1 - d) * (1 - d);
            },
            Colour{1, 1, 1, 1});
      }
    }
    return canvas.ToImage();
  }

  if (shape == "spinner") {
    // A ring whose arc fades from the head backwards; the head leads counter-clockwise, so the
    // spinner turns with a falling rotation angle.
    const double cx = w / 2.0, cy = h / 2.0;
    const double thick = NumberOf(spec, "thickness", std::min(w, h) / 10.0);
    // Radius of the ring's centre line, chosen so that the outer edge reaches the box size. With a
    // 64 pixel box and thickness 6 it is 32 - 3 = 29, and the ring covers 26 to 32.
    const double radius = std::min(bw, bh) / 2 - thick / 2;
    // The lower limit keeps the division by `sweep` below away from zero.
    const double sweep = std::clamp(NumberOf(spec, "sweep", 0.8), 0.05, 1.0);
    const Colour ink = ColourOf(spec, "fill", "#ffffff");
    const double pi = std::acos(-1.0);
    const double hx = cx, hy = cy - radius;  // the head, at the top
    canvas.Cover(
        [&](double x, double y) {
          const double ring = Smooth(std::fabs(std::hypot(x - cx, y - cy) - radius) - thick / 2);
          // Angle behind the head, going clockwise from the top: 0 at the head.
          double behind = std::atan2(x - cx, -(y - cy));
          // atan2 is negative on the left half; adding a full turn makes the angle run from 0 to 2
          // * pi.
          if (behind < 0) behind += 2 * pi;
          const double t = behind / (2 * pi);
          // A point straight right of the centre has t = 0.25; with a sweep of 0.8 its fade is 1 -
          // 0.3125 = 0.6875. Beyond the sweep the ring is clear.
          const double fade = t <= sweep ? 1.0 - t / sweep : 0.0;
          // A round disc at the head, which gives the arc a rounded front where the fade jumps
          // from clear to full. Taking the maximum keeps the overlap from adding up.
          const double cap = Smooth(std::hypot(x - hx, y - hy) - thick / 2);
          return std::max(ring * fade, cap);
        },
        ink);
    return canvas.ToImage();
  }

  // Shadow: the shape blurred (a Gaussian of `shadow` pixels), moved down by shadow_dy.
  const double sigma = NumberOf(spec, "shadow", 0);
  if (sigma > 0) {
    // The lip is added to the offset so that the shadow starts from the lowest edge of the raised
    // shape.
    const RoundRect moved = box.Moved(0, NumberOf(spec, "shadow_dy", 0) + lip);
    const Colour dark{0, 0, 0, NumberOf(spec, "shadow_alpha", 0.4)};
    canvas.Cover(
        [&](double x, double y) {
          // Computes the blur directly from the distance, with no blur pass; it is exact for a
          // long straight edge. Coverage is 0.5 on the edge, about 0.16 one sigma outside and
          // about 0.84 one sigma inside.
          return 0.5 * std::erfc(moved.Distance(x, y) / (sigma * std::sqrt(2.0)));
        },
        dark);
  }
  if (lip > 0) {
    // The same outline moved down; an opaque face drawn over it leaves only a strip at the bottom
    // showing.
    const RoundRect under = box.Moved(0, lip);
    canvas.Cover([&](double x, double y) { return Smooth(under.Distance(x, y)); },
                 ColourOf(spec, "lip_color", "#a0a6b4"));
  }
  const Colour fill = ColourOf(spec, "fill", "#ffffff");
  if (fill.a > 0)
    canvas.Cover([&](double x, double y) { return Smooth(box.Distance(x, y)); }, fill);
  const double stroke = NumberOf(spec, "stroke", 0);
  if (stroke > 0) {
    canvas.Cover(
        [&](double x, double y) {
          const double d = box.Distance(x, y);
          // Subtracting the shape shrunk by `stroke` leaves a band just inside the edge, so a
          // stroke never enlarges the shape. With stroke 2, d = -1 gives 1 - 0 = 1 and d = -3
          // gives 1 - 1 = 0.
          return Smooth(d) - Smooth(d + stroke);
        },
        ColourOf(spec, "stroke_color", "#ffffff"));
  }
  // The centre of the face, without the lip, so glyph and label sit on the raised part.
  const double cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
  if (spec.contains("glyph")) {
    // Truncated to whole points: a face 32 high and wider than that gives 19.2, so 19.
    const int size = static_cast<int>(NumberOf(spec, "glyph_size", std::min(bw, bh) * 0.6));
    if (!glyph(TextOf(spec, "glyph"), size, cx, cy, ColourOf(spec, "glyph_color", "#ffffff")))
      return nullptr;
  }
  if (spec.contains("label")) {
    const int size = static_cast<int>(NumberOf(spec, "label_size", bh * 0.4));
    TTF_Font* font = fonts_->At(list_.labelFont, size, error);
    if (!font) return nullptr;
    platform::SurfacePtr s(
        TTF_RenderUTF8_Blended(font, TextOf(spec, "label").c_str(), SDL_Color{255, 255, 255, 255}));
    if (!s) {
      error = std::string("cannot draw the label: ") + TTF_GetError();
      return nullptr;
    }
    CoverMask(canvas, MaskOf(s.get()), cx, cy, ColourOf(spec, "label_color", "#ffffff"));
  }
  return canvas.ToImage();
}

bool SameImage(const platform::Image& a, const platform::Image& b, int tolerance) {
  // Equal buffer sizes are required before the loop, which indexes both images by the size of `a`.
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return false;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    // Clear pixels match whatever colour they keep.
    if (a.rgba[i + 3] == 0 && b.rgba[i + 3] == 0) continue;
    for (size_t k = 0; k < 4; ++k) {
      if (std::abs(int{a.rgba[i + k]} - int{b.rgba[i + k]}) > tolerance) return false;
    }
  }
  return true;
}

// A failing entry adds a line to `problems` and the loop goes on, so one run reports the faults of
// all entries.
bool Generate(const List& list, const std::string& outDir, bool check,
              std::vector<std::string>& problems, int* written) {
  Painter painter(list);
  std::set<std::string> made;
  int count = 0;
  // Tolerance for a check against files another machine wrote (font rasteriser rounding).
  const int tolerance = check ? 4 : 0;
  for (const Entry& entry : list.entries) {
    std::string error;
    std::shared_ptr<platform::Image> image = painter.Paint(entry, error);
    if (!image) {
      problems.push_back(entry.name + ": " + error);
      continue;
    }
    const fs::path file = fs::path(outDir) / (entry.name + ".png");
    // Stored in the same normalised form that the folder walk below looks up, and before the
    // comparison, so that unchanged files count as made.
    made.insert(fs::path(file).lexically_normal().string());
    std::string why;
    std::shared_ptr<const platform::Image> old;
    std::error_code ec;
    if (fs::exists(file, ec)) old = platform::LoadImageFile(file.string(), why);
    // `old` is null when there is no file or it did not load, and then the image is handled as
    // changed.
    if (old && SameImage(*old, *image, tolerance)) continue;
    if (check) {
      problems.push_back(
          entry.name + ": " +
          (old ? "differs from what the list makes" : "is missing (run scripts/art)"));
      continue;
    }
    // Names with '/' need subfolders. The error code is not examined here; a folder that could not
    // be made shows up when saving fails.
    fs::create_directories(file.parent_path(), ec);
    if (!platform::SaveImagePng(*image, file.string(), why)) {
      problems.push_back(entry.name + ": " + why);
      continue;
    }
    ++count;
  }
  if (check) {
    std::error_code ec;
    // The error_code forms end the walk on a failure, such as a missing output folder, instead of
    // throwing.
    for (auto it = fs::recursive_directory_iterator(outDir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file() || it->path().extension() != ".png") continue;
      if (!made.count(it->path().lexically_normal().string()))
        problems.push_back(fs::relative(it->path(), outDir).string() + ": is not made by the list");
    }
  }
  if (written) *written = count;
  return problems.empty();
}

}  // namespace art
