// The art generator (reading its list, painting shapes and icons, regenerating the tree's
// images) and the art in the tree (every image a layout names exists and is what the list
// makes).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "art.h"
#include "platform/trace.h"
#include "sdl/images.h"

namespace {

namespace fs = std::filesystem;
using platform::Value;

// The environment variable wins over the path compiled in, so the same binary can test another
// asset tree.
std::string AssetDir() {
  const char* dir = std::getenv("HUB_ASSET_DIR");
  return dir ? dir : HUB_ASSET_DIR;
}

// Parsing with exceptions off gives a discarded value for a missing or malformed file instead of
// throwing, so a caller that cares has to check is_discarded.
Value ReadJson(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Value::parse(in, nullptr, false);
}

// EXPECT is used because ASSERT cannot return from a function that has a result. After a failure
// the test goes on with whatever ReadList left in the list.
art::List TreeList() {
  art::List list;
  std::string error;
  EXPECT_TRUE(art::ReadList(ReadJson(fs::path(AssetDir()) / "art/sprites.json"), list, error))
      << error;
  return list;
}

// A list of the given entries with the tree's fonts.
Value ListOf(Value sprites) {
  // Only the sprites are replaced. The rest of the real document stays, so when ReadList refuses
  // such a list, the cause is the entries under test and not a missing font.
  Value doc = ReadJson(fs::path(AssetDir()) / "art/sprites.json");
  doc["sprites"] = std::move(sprites);
  return doc;
}

struct Rgba {
  int r, g, b, a;
};
// Four bytes per pixel, row after row: in an 80 pixel wide image (40, 70) starts at byte (70 * 80
// + 40) * 4 = 22560. Nothing checks the range, so callers must keep x and y inside the image.
Rgba At(const platform::Image& image, int x, int y) {
  const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// mkdtemp fills in the X characters in place and creates the folder. If that fails the path stays
// empty and the destructor removes nothing; its error_code overload keeps a failed removal from
// throwing out of the destructor.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "hub-art-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Reads a list with this one entry and paints it. Null means that either the reading or the
// painting failed, and error then says why. The static list is shared by all calls, and each call
// reads its own entry into it.
std::shared_ptr<platform::Image> PaintOne(const Value& entry, std::string& error) {
  static art::List list;  // the painter keeps a reference
  if (!art::ReadList(ListOf(Value::array({entry})), list, error)) return nullptr;
  art::Painter painter(list);
  return painter.Paint(list.entries[0], error);
}

// Each entry breaks a single rule, and the message only has to contain the expected part. In the
// case without a middle, a width of 8 less the left and right insets of 4 leaves 0 columns to
// stretch.
TEST(ArtListTest, RefusesBadEntriesNamingThem) {
  struct Case {
    const char* entry;
    const char* error;
  };
  const Case cases[] = {
      {R"({"kind": "icon", "glyph": "close", "size": 8})", "entry 0 has no name"},
      {R"({"name": "../up", "kind": "icon", "glyph": "close", "size": 8})", "../up has a name"},
      {R"({"name": "Icon/Big", "kind": "icon", "glyph": "close", "size": 8})", "Icon/Big has a"},
      {R"({"name": "a", "kind": "photo", "size": 8})", "a has kind 'photo'"},
      {R"({"name": "a", "kind": "icon", "glyph": "close"})", "a needs a size"},
      {R"({"name": "a", "kind": "icon", "glyph": "close", "size": 9000})", "a needs a size"},
      {R"({"name": "a", "kind": "icon", "size": 8})", "a needs a glyph"},
      {R"({"name": "a", "kind": "shape", "size": 8, "fill": "red"})", "bad colour in 'fill'"},
      {R"({"name": "a", "kind": "shape", "size": 8, "radius": -2})", "bad number in 'radius'"},
      {R"({"name": "a", "kind": "shape", "size": 8, "shape": "star"})", "unknown shape"},
      {R"({"name": "a", "kind": "shape", "size": 8, "raduis": 2})", "unknown key 'raduis'"},
      {R"({"name": "a", "kind": "shape", "size": 8, "insets": 2})", "not a nine-slice"},
      {R"({"name": "a", "kind": "nine-slice", "size": 8})", "a needs insets"},
      {R"({"name": "a", "kind": "nine-slice", "size": 8, "insets": [4, 1, 4, 1]})",
       "no middle to stretch"},
      {R"({"name": "a", "kind": "shape", "size": 8, "glows": [[1, 2]]})", "bad glows"},
      {R"({"name": "a", "kind": "shape", "size": 8, "radii": [1, 2, -3, 4]})", "bad radii"},
  };
  for (const Case& c : cases) {
    art::List list;
    std::string error;
    EXPECT_FALSE(art::ReadList(ListOf(Value::array({Value::parse(c.entry)})), list, error))
        << c.entry;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.entry << " -> " << error;
  }
  art::List list;
  std::string error;
  // Each of the two entries is valid by itself, so only the repeated name can be the reason for
  // the refusal.
  Value twice = Value::array({Value::parse(R"({"name": "a", "kind": "shape", "size": 8})"),
                              Value::parse(R"({"name": "a", "kind": "shape", "size": 8})")});
  EXPECT_FALSE(art::ReadList(ListOf(twice), list, error));
  EXPECT_EQ(error, "a is listed twice");
  EXPECT_FALSE(art::ReadList(Value::parse(R"({"sprites": []})"), list, error)) << "no fonts";
}

TEST(ArtListTest, ReadsIconNamesFromTheFontsStyleSheet) {
  // Code points are hexadecimal, so "zz" is no number and the line for "x" is skipped, which
  // leaves two names. The missing closing bracket does no harm either.
  auto names = art::ReadGlyphNames("$map: (\n\t\"10k\": e951,\n\t\"close\": e5cd,\n\"x\": zz,\n");
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(names["close"], char32_t{0xe5cd});
  EXPECT_EQ(names["10k"], char32_t{0xe951});
}

TEST(ArtPaintTest, RoundedPanelHasClearCornersASolidMiddleAndAShadowBelow) {
  std::string error;
  auto image = PaintOne(Value::parse(R"({"name": "p", "kind": "nine-slice", "size": [80, 80],
      "radius": 16, "margin": 12, "shadow": 4, "shadow_dy": 4, "shadow_alpha": 0.5,
      "insets": [30, 30, 30, 30]})"),
                        error);
  ASSERT_TRUE(image) << error;
  // With a margin of 12 the panel covers 12 to 68 both ways. So (13, 13) lies just inside its
  // square corner, where the radius of 16 cuts it away, while rows 70 and 9 lie in the margin
  // below and above, where only the shadow can show.
  EXPECT_EQ(At(*image, 40, 40).a, 255);
  EXPECT_EQ(At(*image, 40, 40).r, 255) << "white, so that the tint colours it";
  EXPECT_LT(At(*image, 13, 13).a, 60) << "the rounded corner is cut off";
  EXPECT_EQ(At(*image, 0, 0).a, 0);
  const Rgba below = At(*image, 40, 70), above = At(*image, 40, 9);
  EXPECT_GT(below.a, above.a + 40) << "the shadow falls downwards";
  EXPECT_LT(below.r, 40) << "the shadow is dark";
}

TEST(ArtPaintTest, CornersCanHaveTheirOwnRadii) {
  std::string error;
  auto image = PaintOne(Value::parse(R"({"name": "t", "kind": "shape", "size": [40, 40],
      "radii": [12, 12, 0, 0]})"),
                        error);
  ASSERT_TRUE(image) << error;
  // The first two radii belong to the top corners and the last two to the bottom. The exact corner
  // pixels are probed, because a radius of 12 must clear them fully and a radius of 0 must leave
  // them solid.
  EXPECT_EQ(At(*image, 0, 0).a, 0) << "top-left rounded";
  EXPECT_EQ(At(*image, 39, 0).a, 0) << "top-right rounded";
  EXPECT_EQ(At(*image, 0, 39).a, 255) << "bottom-left square";
  EXPECT_EQ(At(*image, 39, 39).a, 255) << "bottom-right square";
}

TEST(ArtPaintTest, OutlineLeavesItsMiddleClearAndKeyLipShowsBelowTheFace) {
  std::string error;
  auto ring = PaintOne(Value::parse(R"({"name": "r", "kind": "nine-slice", "size": 40,
      "radius": 8, "fill": "none", "stroke": 4, "insets": [12, 12, 12, 12]})"),
                       error);
  ASSERT_TRUE(ring) << error;
  // The stroke of 4 runs inwards from the edge over rows 0 to 3, so row 1 is solid and row 6 is
  // clear already.
  EXPECT_EQ(At(*ring, 20, 20).a, 0);
  EXPECT_EQ(At(*ring, 20, 1).a, 255);
  EXPECT_EQ(At(*ring, 20, 6).a, 0) << "the outline is 4 pixels wide";

  auto key = PaintOne(Value::parse(R"({"name": "k", "kind": "shape", "size": [40, 40],
      "radius": 6, "lip": 6, "fill": "#ffffff", "lip_color": "#404040"})"),
                      error);
  ASSERT_TRUE(key) << error;
  // The lip of 6 takes the lowest rows, 34 to 39 of 40, so row 20 shows the face and row 37 the
  // lip. Its colour #404040 has 0x40 = 64 in each channel.
  EXPECT_EQ(At(*key, 20, 20).r, 255);
  EXPECT_EQ(At(*key, 20, 37).r, 64) << "the lip under the face";
  EXPECT_EQ(At(*key, 20, 37).a, 255);
}

TEST(ArtPaintTest, SpinnerFadesFromItsHead) {
  std::string error;
  auto image = PaintOne(Value::parse(R"({"name": "s", "kind": "shape", "shape": "spinner",
      "size": 100, "thickness": 10, "sweep": 0.75})"),
                        error);
  ASSERT_TRUE(image) << error;
  // A ring 10 thick in a 100 pixel image lies between radius 40 and 50, so the probes sit on its
  // middle line, 45 from the centre. The tail runs clockwise from the top, and a sweep of 0.75
  // ends it at the left.
  const int head = At(*image, 50, 5).a;    // top: the head
  const int right = At(*image, 95, 50).a;  // a quarter behind it
  const int bottom = At(*image, 50, 95).a;
  const int left = At(*image, 5, 50).a;  // three quarters behind: the end of the tail
  EXPECT_EQ(head, 255);
  EXPECT_GT(right, bottom);
  EXPECT_GT(bottom, left);
  EXPECT_LT(left, 20);
  EXPECT_EQ(At(*image, 50, 50).a, 0) << "a ring, clear in the middle";
}

TEST(ArtPaintTest, IconIsTheNamedGlyphCentredInItsColour) {
  std::string error;
  auto image = PaintOne(Value::parse(R"({"name": "i", "kind": "icon", "glyph": "pause", "size": 48,
                       "color": "#f2b233"})"),
                        error);
  ASSERT_TRUE(image) << error;
  // Finds the box around all pixels that are at least half opaque, which leaves out the faint
  // smoothed edge. The start values are turned round on purpose: if nothing is drawn maxX stays -1
  // and the assertion after the loop stops the test.
  int minX = 48, maxX = -1, minY = 48, maxY = -1;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) {
      if (At(*image, x, y).a < 128) continue;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  }
  ASSERT_GE(maxX, 0) << "the glyph is drawn";
  // The middle of 48 pixels numbered 0 to 47 is 23.5; one pixel of rounding either way is allowed.
  EXPECT_NEAR((minX + maxX) / 2.0, 23.5, 1.0);
  EXPECT_NEAR((minY + maxY) / 2.0, 23.5, 1.0);
  // A pause sign: two bars with a clear gap between them.
  EXPECT_EQ(At(*image, 24, 24).a, 0);
  // Two pixels in from the left edge of the box lies inside the left bar, past its smoothed
  // border, so the colour is the plain one from the entry.
  const Rgba bar = At(*image, minX + 2, 24);
  EXPECT_EQ(bar.a, 255);
  EXPECT_EQ(bar.r, 0xf2);
  EXPECT_EQ(bar.g, 0xb2);

  EXPECT_FALSE(PaintOne(
      Value::parse(R"({"name": "i", "kind": "icon", "glyph": "no_such_icon", "size": 48})"),
      error));
  EXPECT_EQ(error, "the icon font has no glyph 'no_such_icon'");
}

// Stretching a nine-slice repeats its middle rows and columns: each must be one colour along
// the stretch, or the image's corners smear into the stretched edges.
TEST(ArtTreeTest, NineSliceMiddlesStretchWithoutSmearing) {
  art::List list = TreeList();
  art::Painter painter(list);
  for (const art::Entry& entry : list.entries) {
    if (entry.kind != "nine-slice") continue;
    std::string error;
    auto image = painter.Paint(entry, error);
    ASSERT_TRUE(image) << entry.name << ": " << error;
    // The insets come as left, top, right, bottom. For a width of 80 with insets of 30 the middle
    // is columns 30 to 49, and right, at 50, is the first column outside it.
    const Value& in = entry.spec["insets"];
    const int left = in[0], top = in[1], right = image->width - in[2].get<int>(),
              bottom = image->height - in[3].get<int>();
    // A difference of 1 per channel is let through as rounding.
    auto alike = [](Rgba a, Rgba b) {
      return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1 &&
             std::abs(a.a - b.a) <= 1;
    };
    for (int y = 0; y < image->height; ++y) {
      for (int x = left; x < right; ++x) {
        // Every middle pixel is compared with the first one of its row, not with its neighbour, so
        // a slow gradient cannot pass as a chain of tiny steps. ASSERT ends the test at the first
        // difference instead of reporting thousands.
        ASSERT_TRUE(alike(At(*image, x, y), At(*image, left, y)))
            << entry.name << " row " << y << " changes at x " << x;
      }
    }
    for (int x = 0; x < image->width; ++x) {
      for (int y = top; y < bottom; ++y) {
        ASSERT_TRUE(alike(At(*image, x, y), At(*image, x, top)))
            << entry.name << " column " << x << " changes at y " << y;
      }
    }
  }
}

TEST(ArtTreeTest, ImagesInTheTreeAreWhatTheListMakes) {
  art::List list = TreeList();
  std::vector<std::string> problems;
  // The true argument asks for a check: the files are compared with what the list makes and
  // nothing is written. Each problem becomes a failure of its own, so one run names every stale
  // image.
  EXPECT_TRUE(art::Generate(list, AssetDir() + "/vazevev/resources", true, problems));
  for (const std::string& p : problems) ADD_FAILURE() << p << " (scripts/art remakes them)";
}

TEST(ArtTreeTest, CheckFindsMissingChangedAndUnlistedImages) {
  TempDir dir;
  art::List list;
  std::string error;
  ASSERT_TRUE(art::ReadList(ListOf(Value::parse(R"([
      {"name": "ui/a", "kind": "shape", "size": 8},
      {"name": "ui/b", "kind": "shape", "shape": "circle", "size": 8}])")),
                            list, error))
      << error;
  std::vector<std::string> problems;
  int written = 0;
  // The order matters: the first run writes both images, the second finds them unchanged, and the
  // check is clean before the files are disturbed. The count is set anew by each run, since it
  // goes from 2 to 0.
  ASSERT_TRUE(art::Generate(list, dir.Path(), false, problems, &written));
  EXPECT_EQ(written, 2);
  ASSERT_TRUE(art::Generate(list, dir.Path(), false, problems, &written));
  EXPECT_EQ(written, 0) << "unchanged images are not written again";
  EXPECT_TRUE(art::Generate(list, dir.Path(), true, problems));

  // One fault of each kind: a listed image removed, a listed image replaced by a plain one, and a
  // file that no entry makes. The problems are expected in that order, with the unlisted file
  // last.
  fs::remove(dir.Path() + "/ui/a.png");
  ASSERT_TRUE(platform::SaveImagePng(*platform::SolidImage(8, 8, 0, 0, 0), dir.Path() + "/ui/b.png",
                                     error));
  ASSERT_TRUE(platform::SaveImagePng(*platform::SolidImage(8, 8, 0, 0, 0),
                                     dir.Path() + "/ui/drawn_by_hand.png", error));
  EXPECT_FALSE(art::Generate(list, dir.Path(), true, problems));
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0], "ui/a: is missing (run scripts/art)");
  EXPECT_EQ(problems[1], "ui/b: differs from what the list makes");
  EXPECT_EQ(problems[2], "ui/drawn_by_hand.png: is not made by the list");
  EXPECT_FALSE(fs::exists(dir.Path() + "/ui/a.png")) << "a check writes nothing";
}

// Every resource image a layout names ("image" and "placeholder" of its objects) has a file.
TEST(ArtTreeTest, EveryImageALayoutNamesExists) {
  platform::Trace trace{[](std::string_view) {}};
  platform::ImageCache cache(AssetDir(), trace);
  int named = 0;
  // Goes through the layout at any depth. It is a std::function because a lambda has no name of
  // its own to call itself by. An image value that does not start with "assets/" falls to the last
  // branch, where a string is neither array nor object and ends the walk.
  std::function<void(const Value&, const std::string&)> walk = [&](const Value& v,
                                                                   const std::string& file) {
    if (v.is_array()) {
      for (const Value& c : v) walk(c, file);
      return;
    }
    if (!v.is_object()) return;
    for (const auto& [key, value] : v.items()) {
      if ((key == "image" || key == "placeholder") && value.is_string() &&
          value.get<std::string>().rfind("assets/", 0) == 0) {
        ++named;
        EXPECT_FALSE(cache.Resolve(value.get<std::string>()).empty())
            << file << " names " << value.get<std::string>() << ", which has no image";
      } else {
        walk(value, file);
      }
    }
  };
  for (const auto& f : fs::directory_iterator(AssetDir() + "/layouts")) {
    if (f.path().extension() != ".json") continue;
    Value doc = ReadJson(f.path());
    ASSERT_FALSE(doc.is_discarded()) << f.path();
    walk(doc, f.path().filename().string());
  }
  // Without this the test would also pass if the folder held no layouts or the key names had
  // changed.
  EXPECT_GT(named, 0) << "the walk found the layouts' images";
}

// Every whole resource path the hub's code names (a literal "assets/vazevev/resources/..."
// that is not a prefix completed at run time) has a file.
TEST(ArtTreeTest, EveryImageTheHubsCodeNamesExists) {
  platform::Trace trace{[](std::string_view) {}};
  platform::ImageCache cache(AssetDir(), trace);
  const fs::path code = fs::path(AssetDir()).parent_path() / "hub";
  ASSERT_TRUE(fs::is_directory(code)) << code;
  // The closing quote has to follow directly, so only complete literals match. The set has no dot,
  // which means that a literal with a file extension is passed over.
  static const std::regex kPath("\"(assets/vazevev/resources/[A-Za-z0-9_/]+)\"");
  int named = 0;
  for (const auto& f : fs::recursive_directory_iterator(code)) {
    const std::string ext = f.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(f.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The regex iterators point into this string, so it must be a named variable that lives as
    // long as the loop.
    const std::string source = text.str();
    for (auto it = std::sregex_iterator(source.begin(), source.end(), kPath);
         it != std::sregex_iterator(); ++it) {
      const std::string path = (*it)[1].str();
      // A literal that ends in '/' or '_' is the front part of a longer name put together in code,
      // and no file has just that name.
      if (path.back() == '/' || path.back() == '_') continue;  // completed at run time
      ++named;
      EXPECT_FALSE(cache.Resolve(path).empty())
          << f.path().filename().string() << " names " << path << ", which has no image";
    }
  }
  EXPECT_GT(named, 0) << "the walk found the code's images";
}

}  // namespace
