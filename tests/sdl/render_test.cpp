// The scene renderer painting into an offscreen surface, checked pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "headless/scripted_http.h"
#include "platform/files.h"
#include "platform/layout_loader.h"
#include "sdl/draw_list.h"
#include "sdl_fixture.h"

namespace sdl_test {
namespace {

using platform::Rgba8;
using platform::TexturePtr;

// A small screen of every kind the hub uses: a sprite, a nine-slice grid, a text, a scroll
// container whose second row runs past its bottom edge, and a secret text edit.
constexpr const char* kFixtureLayout = R"({
  "kind": "layout", "name": "lay_fixture", "w": 200, "h": 200,
  "children": [
    {"kind": "sprite", "name": "spr_fixture_red", "x": 40, "y": 40, "w": 40, "h": 40,
     "image": "red"},
    {"kind": "grid", "name": "grd_fixture_frame", "image": "frame",
     "frame": [100, 10, 90, 60, 10, 10], "insets": [1, 1, 1, 1]},
    {"kind": "text", "name": "txt_fixture_label", "x": 100, "y": 105, "text": "Hello",
     "font_size": 24, "font_color": [1, 1, 1, 1]},
    {"kind": "scroll", "name": "scc_fixture_list", "x": 10, "y": 130, "w": 60, "h": 40,
     "children": [
       {"kind": "sprite", "name": "spr_fixture_row_1", "x": 30, "w": 60, "h": 30,
        "image": "white"},
       {"kind": "sprite", "name": "spr_fixture_row_2", "x": 30, "w": 60, "h": 30,
        "image": "red"}
     ]},
    {"kind": "text_edit", "name": "ted_fixture_password", "x": 150, "y": 170,
     "text": "secret", "secret": true, "font_size": 24, "font_color": [1, 1, 1, 1]}
  ]
})";

// Every test here starts with the fixture layout attached to the hub level but not yet painted, so
// a test calls Frame() before it reads pixels. A failed assertion in the set-up keeps the test
// body from running against a missing layout.
struct FixtureLayoutTest : RenderTest {
  void SetUp() override {
    RenderTest::SetUp();
    platform::LayoutLoader loader(scene);
    platform::Object* root = loader.LoadText(kFixtureLayout, "fixture");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(scene.Attach(*root, scene.HubLevel()));
  }

  // The screen rectangle of a text's drawn box.
  platform::ScreenRect TextRect(const std::string& name) {
    // The name must belong to a text in the scene, as the pointer is used at once. The box is in
    // the text's own coordinates, so it goes through the screen transform before it is compared
    // with pixels.
    auto* text = scene.Get<platform::Text>(name);
    return platform::ScreenRect::Bounds(text->ScreenTransform(), platform::TextBox(*text));
  }
};

// A sprite's x and y are its centre, while a grid's frame gives its left and top edges. The red
// sprite at (40, 40), 40 wide and high, therefore covers 20..60: 22 is inside, 17 and 63 are
// outside.
TEST_F(FixtureLayoutTest, SpriteAndGridShowTheirArtWhereTheyAre) {
  Frame();
  // HUB_TEST_SHOTS=DIR keeps the frame for a look.
  if (const char* dir = std::getenv("HUB_TEST_SHOTS")) {
    // The picture is written before any pixel is checked, so it is kept even when the checks below
    // fail.
    std::string error;
    EXPECT_TRUE(target.SavePng(std::string(dir) + "/render_fixture.png", error)) << error;
  }
  EXPECT_TRUE(Near(At(40, 40), kRed));
  EXPECT_TRUE(Near(At(22, 22), kRed));
  EXPECT_TRUE(Near(At(17, 40), kBlack)) << "left of the sprite";
  EXPECT_TRUE(Near(At(40, 63), kBlack)) << "below the sprite";

  // The grid's corners and edges come from the blue border, its middle from the green centre.
  EXPECT_TRUE(Near(At(103, 13), kBlue));
  // The frame covers x 100..190 and y 10..70 with drawn borders of 10 pixels. (145, 13) is thus in
  // the top strip between the corners, (186, 66) in the corner 180..190 by 60..70, and x = 194 is
  // past the right edge.
  EXPECT_TRUE(Near(At(145, 13), kBlue)) << "top edge";
  EXPECT_TRUE(Near(At(186, 66), kBlue)) << "bottom-right corner";
  EXPECT_TRUE(Near(At(145, 40), kGreen)) << "stretched centre";
  EXPECT_TRUE(Near(At(194, 40), kBlack)) << "right of the grid";
}

TEST_F(FixtureLayoutTest, TextInkStaysInsideItsBox) {
  Frame();
  platform::ScreenRect box = TextRect("txt_fixture_label");
  ASSERT_FALSE(box.IsEmpty());
  // The box has fractional edges, so it is widened to whole pixels: the near edges are cut down,
  // the far ones cut down and raised by one. Pixels that the box covers only in part then count as
  // inside.
  const int x0 = static_cast<int>(box.x0), y0 = static_cast<int>(box.y0);
  const int x1 = static_cast<int>(box.x1) + 1, y1 = static_cast<int>(box.y1) + 1;
  EXPECT_GT(InkIn(x0, y0, x1, y1), 40) << "the glyphs are drawn";
  // The larger rectangle contains the smaller, so equal counts mean that the margin of 8 pixels
  // around the box holds no ink. The margin has to stay clear of other objects of the layout, or
  // their ink would be counted as the text's.
  EXPECT_EQ(InkIn(x0 - 8, y0 - 8, x1 + 8, y1 + 8), InkIn(x0, y0, x1, y1))
      << "nothing of the text falls outside its box";
  EXPECT_GT(box.x1 - box.x0, 40) << "real glyph advances measure a five-letter word";
}

// The list's viewport is x 10..70, y 130..170. The rows have no y of their own and are stacked:
// the white one takes 130..160, the red one 160..190, of which only 160..170 may show.
TEST_F(FixtureLayoutTest, ScrollContainerCropsItsRows) {
  Frame();
  EXPECT_TRUE(Near(At(40, 145), kWhite)) << "first row";
  EXPECT_TRUE(Near(At(40, 165), kRed)) << "second row, inside the viewport";
  EXPECT_TRUE(Near(At(40, 172), kBlack)) << "second row, below the viewport";
  EXPECT_TRUE(Near(At(40, 185), kBlack));
  EXPECT_EQ(InkIn(0, 170, 100, 200), 0) << "nothing is drawn under the crop";

  // Scrolled to the end: the content moves up by content - viewport = 20 pixels.
  scene.Get<platform::ScrollContainer>("scc_fixture_list")->SetPosition01(1.0);
  Frame();
  // With 60 pixels of rows in a viewport of 40, the end position shifts them by 20: white now lies
  // at 110..140 and red at 140..170. So y = 145, white before, has to be red.
  EXPECT_TRUE(Near(At(40, 135), kWhite));
  EXPECT_TRUE(Near(At(40, 145), kRed));
  EXPECT_EQ(InkIn(0, 170, 100, 200), 0);
  // The white row now starts at y 110, so this strip would catch it if the crop worked only at the
  // bottom. It ends at x = 60 to leave out the label placed at x = 100.
  EXPECT_EQ(InkIn(0, 100, 60, 130), 0) << "nothing above the viewport either";
}

TEST_F(FixtureLayoutTest, SecretEditShowsNoCharacters) {
  auto* edit = scene.Get<platform::TextEdit>("ted_fixture_password");
  struct Case {
    bool secret;
    bool inked;
  };
  for (const Case& c : {Case{true, false}, Case{false, true}}) {
    edit->SetSecret(c.secret);
    Frame();
    EXPECT_EQ(InkIn(100, 150, 200, 190) > 0, c.inked) << "secret=" << c.secret;
  }
}

// ---------------------------------------------------------------------------------------------

TEST_F(RenderTest, ParentsTransformAndAlphaApply) {
  auto* parent = scene.Create<platform::Layout>("lay_turned", &scene.HubLevel());
  parent->SetPosition(100, 100);
  // Scale and turn work about the parent's origin at (100, 100). The sprite's local point (15, 0)
  // becomes (30, 0) by the scale and (0, 30) by the turn, which is the pixel (100, 130) checked
  // below. Without the turn that pixel would stay black.
  parent->SetScale(2);
  parent->SetRotation(90);
  AddSprite("spr_turned", 10, 0, 20, 5, "red", parent);
  Frame();
  // Local (0..20, -2.5..2.5) scaled twice and turned a quarter clockwise: x 95..105, y 100..140.
  EXPECT_TRUE(Near(At(100, 130), kRed));
  EXPECT_TRUE(Near(At(100, 96), kBlack)) << "above the turned sprite";
  EXPECT_TRUE(Near(At(108, 120), kBlack)) << "beside it";

  // Only the parent fades; the sprite's own alpha is left alone, so the change in its pixels must
  // come down from the parent. Full red at half alpha over black gives 255 * 0.5, about 128.
  parent->SetAlpha(0.5);
  Frame();
  EXPECT_TRUE(Near(At(100, 130), Rgba8{128, 0, 0, 255}, 12)) << "half-transparent over black";
}

// Both sprites share the centre (100, 100), so that one pixel tells which of them is on top, or
// whether either is drawn at all.
TEST_F(RenderTest, OrderDepthAndFlags) {
  auto* below = AddSprite("spr_below", 100, 100, 40, 40, "red");
  auto* above = AddSprite("spr_above", 100, 100, 20, 20, "white");
  struct Case {
    const char* what;
    std::function<void()> change;
    Rgba8 centre;
  };
  // The cases build on each other and their order matters. The depth given to the red sprite still
  // holds when the white one is attached again, which is why red stays on top; hiding red then
  // uncovers white, and the later tint turns that white sprite blue.
  const Case cases[] = {
      {"later child on top", [] {}, kWhite},
      {"depth lifts the first", [&] { below->SetDepth(1); }, kRed},
      {"attaching again does not beat depth", [&] { scene.Attach(*above, scene.HubLevel()); },
       kRed},
      {"hidden", [&] { below->SetVisible(false); }, kWhite},
      {"tinted",
       [&] {
         // A tint multiplies the colours of the art: white times (0, 0, 1) is pure blue.
         above->SetTint({0, 0, 1, 1});
       },
       kBlue},
      {"inactive level", [&] { scene.HubLevel().SetActive(false); }, kBlack},
  };
  // Nothing is reset between the cases, so each frame shows the sum of all changes so far.
  for (const Case& c : cases) {
    c.change();
    Frame();
    EXPECT_TRUE(Near(At(100, 100), c.centre)) << c.what;
  }
}

TEST_F(RenderTest, SpriteWithoutArtIsARectangleOfItsTint) {
  struct Case {
    const char* image;
    const char* url;
  };
  // The three ways to have no picture: no name at all, a name without a file, and a remote address
  // whose picture has not come. Each must fall back to the plain tint.
  const Case cases[] = {{"", ""}, {"no/such/image", ""}, {"", "http://127.0.0.1:1/none.png"}};
  int n = 0;
  for (const Case& c : cases) {
    auto* s = AddSprite("spr_flat_" + std::to_string(n++), 100, 100, 30, 30, c.image);
    s->SetRemoteUrl(c.url);
    s->SetTint({0, 1, 0, 1});
    // Painting twice gives the missing image a second chance to be reported. The count after the
    // loop expects one trace, so the failed lookup must be remembered between frames.
    Frame();
    Frame();
    EXPECT_TRUE(Near(At(100, 100), kGreen)) << "image '" << c.image << "' url '" << c.url << "'";
    EXPECT_TRUE(Near(At(100, 120), kBlack));
    // Without this the green square would stay behind and the next case would pass even if its own
    // sprite were not drawn.
    scene.Delete(s);
  }
  EXPECT_EQ(traceSpy.CountContaining("[ERROR] images: no image file for 'no/such/image'"), 1u)
      << "a missing file is an error, traced once";

  // A nine-slice grid whose image is missing fills its frame with its tint.
  auto* grid = scene.Create<platform::Grid>("grd_flat", &scene.HubLevel());
  // The frame covers 80..120 both ways with corners of 10 pixels, so (82, 82) tests a corner
  // piece, (100, 100) the middle piece, and y = 125 lies outside.
  grid->SetFrame({80, 80, 40, 40}, 10, 10);
  grid->SetImage("no/such/frame");
  grid->SetTint({0, 1, 0, 1});
  Frame();
  EXPECT_TRUE(Near(At(100, 100), kGreen)) << "the grid's middle";
  EXPECT_TRUE(Near(At(82, 82), kGreen)) << "the grid's corner";
  EXPECT_TRUE(Near(At(100, 125), kBlack)) << "below the grid";
  EXPECT_EQ(traceSpy.CountContaining("[ERROR] images: no image file for 'no/such/frame'"), 1u);
}

// A stretched nine-slice grid at fractional positions and scales shows no seams between its
// nine pieces: every pixel inside a white grid is white.
TEST_F(RenderTest, GridPiecesMeetWithoutSeams) {
  // Insets of 4 cut the 12 x 12 picture into nine equal squares. All are white, so a darker pixel
  // within the grid can only come from the way the pieces are placed or blended at their borders.
  WriteArt("white9.png", *platform::SolidImage(12, 12, 255, 255, 255));
  auto* parent = scene.Create<platform::Layout>("lay_scaled", &scene.HubLevel());
  parent->SetPosition(3.3, 5.7);
  const double scales[] = {1.0, 0.703, 1.37};
  for (double scale : scales) {
    parent->SetScale(scale);
    auto* grid = scene.Create<platform::Grid>("grd_white", parent);
    grid->SetFrame({10.4, 20.6, 120.3, 90.45}, 13.3, 17.7);
    grid->SetImage("white9");
    grid->SetInsets(4, 4, 4, 4);
    Frame();
    // The area is rounded inwards by at least a pixel, as the grid's outer edge may cover its
    // pixels only in part. At scale 1 the grid runs from y 26.3 to 116.75: y0 is 27 + 1 = 28 and
    // y1 is 116 - 1 = 115, so rows 28..114 are examined.
    const int x0 = static_cast<int>(std::ceil(3.3 + 10.4 * scale)) + 1;
    const int y0 = static_cast<int>(std::ceil(5.7 + 20.6 * scale)) + 1;
    const int x1 = static_cast<int>(3.3 + (10.4 + 120.3) * scale) - 1;
    const int y1 = static_cast<int>(5.7 + (20.6 + 90.45) * scale) - 1;
    int seams = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) seams += Near(At(x, y), kWhite) ? 0 : 1;
    }
    EXPECT_EQ(seams, 0) << "at scale " << scale;
    // A white grid left behind would lie under the next one and hide its seams.
    scene.Delete(grid);
  }
}

TEST_F(RenderTest, OnlyWhatIsOnScreenIsDrawn) {
  AddSprite("spr_on", 100, 100, 10, 10);
  AddSprite("spr_off", 400, 100, 10, 10);
  AddSprite("spr_edge", -4, 100, 10, 10);  // partly on screen
  auto* crop = scene.Create<platform::Layout>("lay_cropped", &scene.HubLevel());
  // The cropped layout shows nothing beyond its own 10 x 10 box, and that box sits at (500, 500),
  // off the screen. None of its children can be visible, so the walk may stop at the layout
  // itself.
  crop->SetCrop({0, 0, 10, 10});
  crop->SetPosition(500, 500);
  for (int i = 0; i < 20; ++i)
    AddSprite("spr_under_crop_" + std::to_string(i), 0, 0, 5, 5, "white", crop);
  platform::SdlRenderer::Stats stats = Frame();
  // Drawn are the sprite in the middle and the one at the edge, which covers x -9..1 and so still
  // reaches the screen. The one at x = 400 is culled. The twenty children under the crop count as
  // neither.
  EXPECT_EQ(stats.drawn, 2u);
  EXPECT_EQ(stats.culled, 1u);
  // Walking the cropped subtree would add 20 visits. The limit of 10 leaves room for the
  // containers and the three sprites without fixing their exact number.
  EXPECT_LT(stats.visited, 10u) << "a subtree under an off-screen crop is not walked";
}

// A file that cannot be read gives an empty string, not a failure here; in the test below this
// would show up as a picture that does not arrive.
std::string ReadFile(const std::string& path) {
  return platform::ReadFileText(path).value_or("");
}

TEST_F(RenderTest, RemoteImageReplacesThePlaceholderWhenItArrives) {
  headless::ScriptedHttp http;
  platform::RemoteImageFetcher fetcher(scene, http, te.trace);
  WriteArt("blue.png", *platform::SolidImage(8, 8, 0, 0, 255));
  const std::string url = "http://127.0.0.1:1/cdn/images/icon.png?token=abc";
  // The body is read back from the file just written, so WriteArt has to come first. The answer is
  // queued under the same address that the sprite asks for, query included.
  http.Queue(url, platform::HttpResponse::FromServer(200, "OK", ReadFile(assets / "blue.png")));

  auto* s = AddSprite("spr_remote", 100, 100, 40, 40, "");
  s->SetPlaceholder("red");
  int loaded = 0;
  s->SetLoadedHandler([&] { ++loaded; });
  s->SetRemoteUrl(url);
  Frame();
  EXPECT_TRUE(Near(At(100, 100), kRed)) << "placeholder while the image travels";

  http.Pump();
  // The handler must have run once by the end of the pump, before another frame is painted.
  EXPECT_EQ(loaded, 1);
  Frame();
  EXPECT_TRUE(Near(At(100, 100), kBlue));
}

// Opaque paint skips blending; what is not opaque still blends, and both look as before.
TEST_F(RenderTest, OpaqueAndTranslucentPaintOverAGreenGround) {
  platform::Image holed = *platform::SolidImage(4, 4, 255, 0, 0);
  for (int y = 0; y < 4; ++y) {
    // Four bytes make a pixel and the fourth is its alpha: for x = 1, y = 1 that is (4 + 1) * 4 +
    // 3 = 23. The red bytes stay, so a renderer that ignored alpha would show red there.
    for (int x = 0; x < 2; ++x) holed.rgba[(y * 4 + x) * 4 + 3] = 0;  // a transparent left half
  }
  WriteArt("holed.png", holed);
  struct Case {
    const char* what;
    const char* image;
    double alpha;
    Rgba8 centre;
  };
  // Red at half alpha over green leaves half of each, hence (128, 128, 0). The image with the hole
  // has full alpha as a sprite, yet it must still blend because of its own pixels.
  const Case cases[] = {
      {"opaque fill", "", 1, kRed},
      {"translucent fill", "", 0.5, Rgba8{128, 128, 0, 255}},
      {"opaque image", "red", 1, kRed},
      {"opaque image at half alpha", "red", 0.5, Rgba8{128, 128, 0, 255}},
      {"image with a hole", "holed", 1, kGreen},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* ground = AddSprite("spr_ground_" + std::to_string(n), 100, 100, 100, 100, "");
    ground->SetTint({0, 1, 0, 1});
    auto* top = AddSprite("spr_top_" + std::to_string(n++), 100, 100, 40, 40, c.image);
    // Only the plain fill needs the tint to become red; the images bring their own colour.
    if (c.image[0] == '\0') top->SetTint({1, 0, 0, 1});
    top->SetAlpha(c.alpha);
    Frame();
    // The top sprite covers x 80..120, so each of the four columns of the holed picture is 10
    // pixels wide. x = 86 lies between the centres of the two transparent columns, where smooth
    // scaling mixes in no red.
    EXPECT_TRUE(Near(At(86, 100), c.centre, 12)) << "in the left half of the top sprite";
    EXPECT_TRUE(Near(At(100, 140), kGreen)) << "the ground around it";
    scene.Delete(top);
    scene.Delete(ground);
  }
}

// Images drawn at another size than their own look exactly as the target's own scaling of
// them every frame would make them: on the first frame, on later ones, after a change of tint,
// alpha or size, and with one image at more sizes in a frame than copies are kept, over a
// ground that shows any blending difference.
TEST_F(RenderTest, ScaledImagesLookAsIfScaledEveryFrame) {
  // A colour gradient, opaque or translucent.
  auto gradient = [](int w, int h, bool translucent) {
    // Width and height must both be above 1, since the ramps divide by w - 1 and h - 1. At w = 16
    // the red value rises from 0 at x = 0 through 85 at x = 5 to 255 at x = 15.
    auto image = std::make_shared<platform::Image>(*platform::SolidImage(w, h, 0, 0, 0));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t* px = &image->rgba[(static_cast<size_t>(y) * w + x) * 4];
        px[0] = static_cast<uint8_t>(255 * x / (w - 1));
        px[1] = static_cast<uint8_t>(255 * y / (h - 1));
        px[2] = static_cast<uint8_t>((x * 37 + y * 11) % 256);
        // Translucent: the alpha runs across, with fully transparent (but coloured) pixels.
        px[3] = !translucent       ? 255
                : (x + y) % 5 == 0 ? 0
                                   : static_cast<uint8_t>(40 + 215 * x / (w - 1));
      }
    }
    // One shared picture goes to all sprites of a case, so the case with six sprites really draws
    // one image at six sizes.
    return std::shared_ptr<const platform::Image>(image);
  };
  struct Look {
    double x, y, w, h;
    platform::Color tint;
    double alpha;
  };
  using Looks = std::vector<Look>;
  struct Case {
    const char* what;
    int imageW, imageH;
    bool translucent;
    // Both lists need the same length: the sprites are created from `first`, and a look is applied
    // to the sprite with the same index.
    Looks first, changed;  // one sprite of the image per look
  };
  const platform::Color kPlain{1, 1, 1, 1}, kBlueish{0.12, 0.16, 0.29, 1};
  Looks sizes, resized;  // six sprites of one image, each at its own size
  // The sizes run from 20 x 26 to 35 x 21, so no two are alike. The second list makes each sprite
  // one pixel wider, which gives every one of them a new size as well as a new alpha.
  for (int i = 0; i < 6; ++i) {
    sizes.push_back({30.0 + 25 * i, 30.0 + 25 * i, 20.0 + 3 * i, 26.0 - i, kBlueish, 1});
    resized.push_back({30.0 + 25 * i, 30.0 + 25 * i, 21.0 + 3 * i, 26.0 - i, kBlueish, 0.7});
  }
  const Case cases[] = {
      {"opaque, tinted, stretched",
       16,
       12,
       false,
       {{100.25, 90.5, 61, 45, kBlueish, 1}},
       {{100.25, 90.5, 61, 45, {0.9, 0.5, 0.2, 1}, 1}}},
      {"opaque at half alpha",
       16,
       12,
       false,
       {{100, 100, 70.6, 33.3, kPlain, 0.5}},
       {{100, 100, 70.6, 33.3, kPlain, 0.8}}},
      {"translucent, tinted",
       16,
       12,
       true,
       {{99.5, 101, 57, 80, kBlueish, 1}},
       {{99.5, 101, 90, 31, kBlueish, 1}}},
      {"shrunk", 64, 64, false, {{100, 100, 23, 19, kPlain, 1}}, {{100, 100, 40, 44, kPlain, 1}}},
      {"partly off the target",
       16,
       12,
       true,
       {{190, 20, 60, 30, kBlueish, 1}},
       {{195, 20, 60, 30, kBlueish, 1}}},
      {"one image at six sizes", 16, 12, false, sizes, resized},
  };
  // The expected pictures are painted on a target of their own, so that making them does not
  // disturb what the renderer under test has painted.
  platform::OffscreenTarget reference(kSize, kSize);
  ASSERT_TRUE(reference.Ok()) << reference.Error();
  SDL_Renderer* r = reference.Renderer();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto image = gradient(c.imageW, c.imageH, c.translucent);
    auto* ground = AddSprite("spr_scaled_ground_" + std::to_string(n++), 100, 100, 200, 200, "");
    ground->SetTint({0.2, 0.7, 0.3, 1});
    std::vector<platform::Sprite*> sprites;
    for (size_t i = 0; i < c.first.size(); ++i) {
      sprites.push_back(
          scene.Create<platform::Sprite>("spr_scaled_" + std::to_string(n++), &scene.HubLevel()));
      sprites.back()->SetPixels(image);
    }
    TexturePtr texture(SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                         image->width, image->height));
    ASSERT_TRUE(texture);
    SDL_UpdateTexture(texture.get(), nullptr, image->rgba.data(), image->width * 4);
    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeLinear);
    // The frame as the target draws it straight from the image.
    auto expected = [&](const Looks& looks) {
      SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
      SDL_RenderClear(r);
      // This is the ground sprite's tint in bytes: 0.2 * 255 = 51, 0.7 * 255 = 178.5 rounded to
      // 179, and 0.3 * 255 = 76.5 rounded to 77. The two must be changed together, because the
      // comparison allows no difference.
      SDL_SetRenderDrawColor(r, 51, 179, 77, 255);
      SDL_RenderFillRect(r, nullptr);
      auto channel = [](double v) { return static_cast<Uint8>(std::lround(v * 255)); };
      for (const Look& look : looks) {
        const Uint8 a = channel(look.tint.a * look.alpha);
        // Blending is left out only where neither the picture nor the alpha lets the ground
        // through. With a half alpha even an opaque picture has to blend.
        SDL_SetTextureBlendMode(
            texture.get(), !c.translucent && a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureColorMod(texture.get(), channel(look.tint.r), channel(look.tint.g),
                               channel(look.tint.b));
        SDL_SetTextureAlphaMod(texture.get(), a);
        // A look gives the centre, SDL wants the top-left corner. For x = 100.25 and w = 61 the
        // left edge is 69.75; the fraction is kept, as it affects the scaled pixels.
        const SDL_FRect dst{static_cast<float>(look.x - look.w / 2),
                            static_cast<float>(look.y - look.h / 2), static_cast<float>(look.w),
                            static_cast<float>(look.h)};
        SDL_RenderCopyF(r, texture.get(), nullptr, &dst);
      }
      return reference.Capture();
    };
    auto apply = [&](const Looks& looks) {
      for (size_t i = 0; i < looks.size(); ++i) {
        sprites[i]->SetPosition(looks[i].x, looks[i].y);
        sprites[i]->SetSize(looks[i].w, looks[i].h);
        sprites[i]->SetTint(looks[i].tint);
        sprites[i]->SetAlpha(looks[i].alpha);
      }
    };
    // Counts differing bytes over the shared length and adds the difference in length, so pictures
    // of unequal size cannot pass as the same.
    auto differing = [](const platform::Image& got, const platform::Image& want) {
      size_t bytes = 0;
      for (size_t i = 0; i < got.rgba.size() && i < want.rgba.size(); ++i) {
        bytes += got.rgba[i] != want.rgba[i] ? 1 : 0;
      }
      return bytes + (got.rgba.size() > want.rgba.size() ? got.rgba.size() - want.rgba.size()
                                                         : want.rgba.size() - got.rgba.size());
    };
    // Each look is painted three times in a row, so both a first painting and repeated ones are
    // compared. The return to the first look checks that nothing from the changed size or tint
    // lingers.
    for (const Looks* looks :
         {&c.first, &c.first, &c.first, &c.changed, &c.changed, &c.changed, &c.first, &c.first}) {
      apply(*looks);
      // The same look applied again would leave the frame unpainted, and the comparison would only
      // see the old pixels. Invalidating forces a real painting each time.
      renderer->Invalidate();
      ASSERT_TRUE(Frame().painted);
      EXPECT_EQ(differing(target.Capture(), expected(*looks)), 0u)
          << (looks == &c.first ? "the first look" : "the changed look");
    }
    for (platform::Sprite* sprite : sprites) scene.Delete(sprite);
    scene.Delete(ground);
  }
}

// A frame starts from the background colour wherever its first object does not paint over
// every pixel opaquely, whatever the target held before.
TEST_F(RenderTest, FrameStartsFromTheBackgroundUnlessCoveredOpaquely) {
  platform::Image holed = *platform::SolidImage(4, 4, 255, 0, 0);
  // Stretched over 200 pixels, each pixel of the 4 x 4 picture covers 50. The hole therefore shows
  // the blue background at the top-left corner, while the opposite corner stays red.
  holed.rgba[3] = 0;  // the top-left pixel transparent
  WriteArt("holed.png", holed);
  renderer->SetBackground({0, 0, 1, 1});
  struct Case {
    const char* what;
    const char* image;
    double w, h, alpha;
    Rgba8 corner;  // the top-left pixel
    Rgba8 edge;    // the bottom-right pixel
  };
  // The translucent green mixes with the blue background to (0, 128, 128); over the white left on
  // the target it would be far lighter. The 198 pixel fill ends before the last pixel, so the
  // background must show at the bottom-right corner.
  const Case cases[] = {
      {"opaque fill over all", "", 200, 200, 1, kGreen, kGreen},
      {"opaque image over all", "red", 200, 200, 1, kRed, kRed},
      {"translucent fill over all", "", 200, 200, 0.5, Rgba8{0, 128, 128, 255},
       Rgba8{0, 128, 128, 255}},
      {"image with a hole over all", "holed", 200, 200, 1, kBlue, kRed},
      {"opaque fill a pixel short", "", 198, 198, 1, kGreen, kBlue},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Half the size as the centre puts the top-left corner at (0, 0), so a cover that is too small
    // falls short only at the right and the bottom.
    auto* cover =
        AddSprite("spr_cover_" + std::to_string(n++), c.w / 2, c.h / 2, c.w, c.h, c.image);
    if (c.image[0] == '\0') cover->SetTint({0, 1, 0, 1});
    cover->SetAlpha(c.alpha);
    // What an earlier frame (or someone else) left on the target.
    SDL_SetRenderDrawColor(target.Renderer(), 255, 255, 255, 255);
    SDL_RenderClear(target.Renderer());
    // The renderer does not see what is drawn with SDL directly. It has to be told that the target
    // no longer holds its last frame.
    renderer->Invalidate();
    Frame();
    EXPECT_TRUE(Near(At(0, 0), c.corner, 12)) << "top-left";
    EXPECT_TRUE(Near(At(kSize - 1, kSize - 1), c.edge, 12)) << "bottom-right";
    scene.Delete(cover);
  }
}

// A frame like the last paints nothing; any change that shows paints again.
TEST_F(RenderTest, UnchangedFrameIsNotPaintedAgain) {
  // None of the objects reaches the pixel (5, 5). That pixel is blue after the scribble and
  // changes only when the renderer paints again.
  auto* sprite = AddSprite("spr_still", 60, 60, 40, 40, "red");
  auto* flat = AddSprite("spr_flat", 150, 60, 20, 20, "");
  auto* text = scene.Create<platform::Text>("txt_still", &scene.HubLevel());
  text->SetText("Hi");
  text->SetFontSize(20);
  text->SetPosition(100, 150);
  // Paints over the whole target behind the renderer's back.
  auto scribble = [&] {
    SDL_SetRenderDrawColor(target.Renderer(), 0, 0, 255, 255);
    SDL_RenderClear(target.Renderer());
  };
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  // The changes add up, so their order counts: the fade must come before the sprite is hidden, or
  // it would not show, and the sprite deleted is the one added just before.
  const Case changes[] = {
      {"moved", [&] { sprite->SetPosition(61, 60); }},
      {"resized", [&] { sprite->SetSize(41, 40); }},
      {"turned", [&] { sprite->SetRotation(10); }},
      {"tinted",
       [&] {
         flat->SetTint({0, 1, 0, 1});
       }},
      {"faded", [&] { flat->SetAlpha(0.5); }},
      {"hidden", [&] { flat->SetVisible(false); }},
      {"other image", [&] { sprite->SetImage("white"); }},
      {"new text", [&] { text->SetText("Ho"); }},
      {"text colour",
       [&] {
         text->SetFontColor({1, 0, 0, 1});
       }},
      {"text size", [&] { text->SetFontSize(22); }},
      {"added", [&] { AddSprite("spr_new", 20, 20, 5, 5); }},
      {"deleted", [&] { scene.Delete(scene.Get<platform::Sprite>("spr_new")); }},
      {"background",
       [&] {
         renderer->SetBackground({0.2, 0.2, 0.2, 1});
       }},
  };
  EXPECT_TRUE(Frame().painted);
  for (const Case& c : changes) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Frame().painted);
    scribble();
    EXPECT_FALSE(Frame().painted);
    EXPECT_TRUE(Near(At(5, 5), kBlue)) << "an unchanged frame draws nothing";
    // The scribble must be painted over before the change is made. Otherwise a frame that repaints
    // only the changed part would leave blue around it and differ from the whole frame.
    renderer->Invalidate();
    EXPECT_TRUE(Frame().painted);
    EXPECT_FALSE(Near(At(5, 5), kBlue)) << "an invalidated target is painted again";
    c.change();
    EXPECT_TRUE(Frame().painted);
    // Painted where it changed (perhaps only there) exactly as a whole frame.
    const std::vector<uint8_t> changed = target.Capture().rgba;
    // The picture after the change has been captured already. A full repaint of the same scene now
    // gives the one to compare it with, and also leaves the target clean for the next case.
    renderer->Invalidate();
    Frame();
    EXPECT_TRUE(changed == target.Capture().rgba) << "the changed frame differs from a whole one";
  }
}

// Frames in which only some sprites change (turning, fading, moving over and under other
// objects, over an image stretched over the target) look exactly like frames painted whole.
TEST_F(RenderTest, FramesPaintedInPartLookLikeWholeFrames) {
  platform::Image art = *platform::SolidImage(16, 16, 0, 0, 0);
  for (size_t i = 0; i < art.rgba.size(); i += 4) {
    art.rgba[i] = static_cast<uint8_t>(i * 7 % 256);
    art.rgba[i + 1] = static_cast<uint8_t>(i * 3 % 256);
    // A row of 16 pixels takes 64 bytes, so the holes are the first pixel of each row: a
    // transparent left column through which the objects beneath must show.
    art.rgba[i + 3] = static_cast<uint8_t>(i % 64 == 0 ? 0 : 255);  // some holes
  }
  WriteArt("art.png", art);
  WriteArt("flat.png", *platform::SolidImage(8, 8, 90, 120, 200));
  auto* back = AddSprite("spr_part_back", 100, 100, 200, 200, "flat");
  back->SetTint({0.5, 0.7, 1, 1});
  auto* emblem = AddSprite("spr_part_emblem", 70, 60, 50, 50, "art");
  auto* text = scene.Create<platform::Text>("txt_part_title", &scene.HubLevel());
  text->SetText("Title");
  text->SetFontSize(24);
  text->SetPosition(100, 110);
  text->SetShadow(platform::TextShadow{.on = true});
  auto* spinner = AddSprite("spr_part_spinner", 100, 150, 40, 40, "art");
  auto* mover = AddSprite("spr_part_mover", 20, 110, 30, 20, "");
  mover->SetTint({1, 0.2, 0.2, 0.8});
  // The same scene painted whole every frame, on a target of its own.
  platform::OffscreenTarget whole(kSize, kSize);
  // It shares the scene, the fonts and the images, but keeps its own record of what it painted
  // last. Invalidating it does not affect the renderer under test.
  platform::SdlRenderer wholeRenderer(whole.Renderer(), fonts, images, te.trace);
  for (int frame = 0; frame < 40; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    spinner->SetRotation(frame * 13.0);
    // The alpha swings over the whole range, near 1 at frame 4 and near 0 at frame 12, so the
    // spinner's old pixels have to vanish when it almost disappears.
    spinner->SetAlpha(0.5 + 0.5 * std::sin(frame * 0.4));
    mover->SetPosition(20 + frame * 4, 110);  // under the text, then over the emblem's row
    // The emblem changes once, in the middle of the run, when the mover is at x = 100 over the
    // title. Separate parts of the screen then change in the same frame.
    if (frame == 20) emblem->SetTint({1, 0.5, 0.5, 1});
    ASSERT_TRUE(Frame().painted);
    // Only the second renderer is invalidated. The one under test has to work out for itself what
    // changed since its last frame, and any stale pixel it leaves makes the pictures differ.
    wholeRenderer.Invalidate();
    wholeRenderer.Render(scene);
    EXPECT_TRUE(target.Capture().rgba == whole.Capture().rgba);
  }
}

}  // namespace
}  // namespace sdl_test
