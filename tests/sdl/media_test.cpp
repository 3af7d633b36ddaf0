// Fonts and text metrics from SDL_ttf, image decoding, resource images and remote images.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "headless/scripted_http.h"
#include "platform/files.h"
#include "sdl_fixture.h"

namespace sdl_test {
namespace {

using platform::Size;

// Checks text measuring with a real font, PNG decoding, the lookup of resource images and the
// loading of remote images into sprites. The fixtures silence or spy on the trace, and files go to
// a temporary folder. Remote images run against a scripted HTTP client: setting a sprite's address
// makes the fetcher send a request, the test supplies the answer, and Pump() delivers it, upon
// which the sprite's loaded handler notes its name. Expected font sizes are mostly relations
// between measurements, so they do not depend on one font's exact numbers.
struct FontTest : ::testing::Test {
  platform::Trace trace{[](std::string_view) {}};
  std::shared_ptr<platform::FontLibrary> fonts =
      std::make_shared<platform::FontLibrary>(platform::FontLibrary::kDefaultFontPath, trace);
  platform::TtfTextMetrics metrics{fonts};
};

TEST_F(FontTest, MeasuresRealAdvancesThatScaleWithTheSize) {
  ASSERT_TRUE(fonts->Ok());
  // The arguments are the text, the font size and the wrap width, where 0 sets no limit.
  Size narrow = metrics.Measure("iiii", 40, 0);
  Size wide = metrics.Measure("WWWW", 40, 0);
  EXPECT_GT(wide.w, narrow.w * 2) << "proportional glyphs, unlike the headless metric";
  Size twice = metrics.Measure("WWWW", 80, 0);
  // Doubling holds to 1e-9, so widths rounded to whole pixels at each size could fail here.
  EXPECT_NEAR(twice.w, wide.w * 2, 1e-9);
  EXPECT_NEAR(twice.h, wide.h * 2, 1e-9);
  EXPECT_GT(wide.h, 40) << "a line is taller than the font size";
  // Empty text has no height either, not that of one blank line.
  Size empty = metrics.Measure("", 40, 0);
  EXPECT_EQ(empty.w, 0);
  EXPECT_EQ(empty.h, 0);
}

TEST_F(FontTest, WrapsAtTheWidthLimitAndKeepsLongWordsWhole) {
  // The height of one line and the width of one word at size 30, from which the limits and
  // expected heights below are derived.
  const double line = metrics.Measure("x", 30, 0).h;
  const double word = metrics.Measure("hello", 30, 0).w;
  struct Case {
    const char* text;
    double limit;
    int lines;
  };
  // A limit of 1.5 words has room for one word a line, giving 3 lines; 2.5 words take two and the
  // space between them, giving 2. Without a limit only the line break in the text starts a new
  // line.
  const Case cases[] = {
      {"hello hello hello", 0, 1},
      {"hello hello hello", word * 1.5, 3},
      {"hello hello hello", word * 2.5, 2},
      {"hello\nhello", 0, 2},
      {"unbreakablewordthatiswide", word, 1},
  };
  for (const Case& c : cases) {
    Size s = metrics.Measure(c.text, 30, c.limit);
    EXPECT_NEAR(s.h, line * c.lines, 1e-9) << c.text << " at " << c.limit;
    // Leaves out the single long word, which is kept whole and so may be wider than its limit.
    if (c.limit > 0 && c.lines > 1) {
      EXPECT_LE(s.w, c.limit) << c.text;
    }
  }
}

TEST(FontLibraryTest, MissingFontIsTracedAndMetricsFallBack) {
  platform::Trace trace{[](std::string_view) {}};
  headless::TraceSpy spy(trace);
  auto fonts = std::make_shared<platform::FontLibrary>("/nonexistent/font.ttf", trace);
  EXPECT_FALSE(fonts->Ok());
  EXPECT_TRUE(spy.Contains("[ERROR] fonts: cannot open /nonexistent/font.ttf"));
  // Without a font there is no sized font to hand out, so callers must expect null.
  EXPECT_EQ(fonts->AtSize(20), nullptr);
  platform::TtfTextMetrics metrics(fonts);
  Size s = metrics.Measure("abcd", 10, 0);
  // 4 characters x 10 x 0.5 = 20.
  EXPECT_DOUBLE_EQ(s.w, 20);  // the headless metric
  EXPECT_DOUBLE_EQ(s.h, 12);
}

// ---------------------------------------------------------------------------------------------

std::string ReadFile(const std::string& path) {
  // A file that cannot be read gives the same empty string as an empty one.
  return platform::ReadFileText(path).value_or("");
}

struct ImageTest : ::testing::Test {
  TempDir dir;
  platform::Trace trace{[](std::string_view) {}};
  headless::TraceSpy spy{trace};

  // Goes through a real file: saves a one-colour picture, then returns its bytes. Each call
  // overwrites tmp.png, and a failed save is recorded without stopping the test.
  std::string PngBytes(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::string error;
    const std::string path = dir / "tmp.png";
    EXPECT_TRUE(platform::SaveImagePng(*platform::SolidImage(w, h, r, g, b), path, error));
    return ReadFile(path);
  }
};

TEST_F(ImageTest, DecodesWhatItWroteAndRefusesWhatIsNoImage) {
  std::string error;
  auto image = platform::DecodeImage(PngBytes(3, 2, 10, 20, 30), error);
  ASSERT_NE(image, nullptr) << error;
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->height, 2);
  // 3 x 2 pixels x 4 bytes = 24. Index 4 below is the red of the second pixel, and index 7 its
  // alpha, opaque although only r, g and b were given.
  EXPECT_EQ(image->rgba.size(), 24u);
  EXPECT_EQ(image->rgba[4], 10);
  EXPECT_EQ(image->rgba[5], 20);
  EXPECT_EQ(image->rgba[6], 30);
  EXPECT_EQ(image->rgba[7], 255);

  std::string huge = PngBytes(1, 1, 0, 0, 0);
  // A PNG has 8 signature bytes, then the 4-byte length and 4-byte type of its first chunk, so
  // byte 16 is the highest byte of the width.
  huge[16] = 0x7f;  // the header now claims a width of about two billion pixels
  const std::string inputs[] = {"", "not an image at all", huge.substr(0, 30), huge};
  for (const std::string& bytes : inputs) {
    // Cleared each round, so that every refusal must give its own reason.
    error.clear();
    EXPECT_EQ(platform::DecodeImage(bytes, error), nullptr) << bytes.size() << " bytes";
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(ImageTest, ResourcePathsResolveInsideTheAssetsFolderOnly) {
  std::filesystem::create_directories(dir / "vazevev/resources");
  std::string error;
  ASSERT_TRUE(platform::SaveImagePng(*platform::SolidImage(2, 2, 1, 2, 3),
                                     dir / "vazevev/resources/back.png", error));
  platform::ImageCache cache(dir.Path(), trace);
  struct Case {
    const char* path;
    bool found;
  };
  // A leading "assets/" and the ".png" ending are both optional. The path with ".." would lead
  // back to the existing picture, yet it is refused for its form.
  const Case cases[] = {
      {"vazevev/resources/back", true},
      {"assets/vazevev/resources/back", true},
      {"vazevev/resources/back.png", true},
      {"vazevev/resources/front", false},
      {"vazevev/../vazevev/resources/back", false},
      {"/etc/passwd", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!cache.Resolve(c.path).empty(), c.found) << c.path;
    EXPECT_EQ(cache.Get(c.path) != nullptr, c.found) << c.path;
  }
  // Compares pointers: both spellings must share one decoded image.
  EXPECT_EQ(cache.Get("vazevev/resources/back"), cache.Get("assets/vazevev/resources/back"))
      << "decoded once per path";
  cache.Get("vazevev/resources/front");
  // The missing picture was already asked for in the loop above; repeated misses still leave one
  // line in the trace.
  EXPECT_EQ(spy.CountContaining("no image file for 'vazevev/resources/front'"), 1u);
}

struct RemoteImageTest : ImageTest {
  headless::TestEngine te;
  headless::ScriptedHttp http;
  // Held by pointer so that a test can destroy it early. Declared after te and http, which it
  // uses, so it goes before them at the end.
  std::unique_ptr<platform::RemoteImageFetcher> fetcher =
      std::make_unique<platform::RemoteImageFetcher>(te.scene, http, te.trace);
  // Watches the engine's trace, which the fetcher writes to; the inherited spy listens to another
  // one.
  headless::TraceSpy engineSpy{te.trace};
  std::vector<std::string> loaded;

  platform::Sprite* Remote(const std::string& name, const std::string& url) {
    auto* s = te.scene.Create<platform::Sprite>(name, &te.scene.HubLevel());
    // Set before the address, so no load can happen without being noted.
    s->SetLoadedHandler([this, name] { loaded.push_back(name); });
    s->SetRemoteUrl(url);
    return s;
  }
};

TEST_F(RemoteImageTest, OneRequestPerUrlAndEverySpriteThatStillShowsItGetsTheImage) {
  const std::string icon = "http://127.0.0.1:9/cdn/images/icon.png";
  const std::string other = "http://127.0.0.1:9/cdn/images/other.png";
  // Keeps the request open, which gives the test time to change the sprites that wait for it.
  http.SetUnmatched(headless::ScriptedHttp::Unmatched::kStayPending);
  auto* a = Remote("spr_a", icon);
  Remote("spr_b", icon);
  auto* moved = Remote("spr_moved", icon);
  auto* gone = Remote("spr_gone", icon);
  EXPECT_EQ(http.CountUrl(icon), 1u);
  // Of the four sprites waiting, one now wants another picture and one is deleted; the answer must
  // pass over both.
  moved->SetRemoteUrl(other);
  te.scene.Delete(gone);

  ASSERT_TRUE(http.RespondTo(
      icon, platform::HttpResponse::FromServer(200, "OK", PngBytes(5, 5, 0, 0, 255))));
  http.Pump();
  EXPECT_EQ(loaded, (std::vector<std::string>{"spr_a", "spr_b"}));
  ASSERT_NE(a->Pixels(), nullptr);
  EXPECT_EQ(a->Pixels()->width, 5);
  EXPECT_FALSE(moved->IsLoaded()) << "an answer for its old address is not its image";

  // Known by now: handed over from the fetcher's next pump, not inside the call that set it.
  loaded.clear();
  Remote("spr_late", icon);
  EXPECT_TRUE(loaded.empty());
  fetcher->Pump();
  EXPECT_EQ(loaded, (std::vector<std::string>{"spr_late"}));
  EXPECT_EQ(http.CountUrl(icon), 1u);
}

TEST_F(RemoteImageTest, FailedFetchesAreTracedWithoutTheQueryAndLeaveThePlaceholder) {
  const std::string base = "http://127.0.0.1:9/cdn/images/";
  struct Case {
    const char* file;
    platform::HttpAnswer answer;
    const char* why;
  };
  // One case for each way to fail: an error status, a good status with a body that is no picture,
  // a refused connection, and no answer at all, given as nullopt.
  const Case cases[] = {
      {"missing.png", platform::HttpResponse::FromServer(404, "Not Found", ""), "HTTP 404"},
      {"garbage.png", platform::HttpResponse::FromServer(200, "OK", "<html>"), "not an image"},
      {"refused.png", platform::HttpResponse::NoConnection("refused"), "no connection"},
      {"silent.png", std::nullopt, "no answer"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string url = base + c.file + "?token=secret-value";
    // Queued first, because Remote() sets the address and thereby starts the request.
    http.Queue(url, c.answer);
    auto* s = Remote("spr_fail_" + std::to_string(n++), url);
    http.Pump();
    EXPECT_FALSE(s->IsLoaded()) << c.file;
    // The trace names the address up to the query, followed by the reason.
    EXPECT_TRUE(engineSpy.Contains(base + c.file + ": " + c.why)) << c.file;
  }
  EXPECT_TRUE(loaded.empty());
  EXPECT_EQ(engineSpy.CountContaining("secret-value"), 0u);

  // Setting the address again tries again.
  const std::string url = base + "missing.png?token=secret-value";
  // The same address that gave 404 above: a failure must not be remembered as the final answer.
  // spr_fail_0 is the sprite of that first case.
  http.Queue(url, platform::HttpResponse::FromServer(200, "OK", PngBytes(2, 2, 9, 9, 9)));
  te.scene.Get<platform::Sprite>("spr_fail_0")->SetRemoteUrl(url);
  http.Pump();
  EXPECT_EQ(loaded, (std::vector<std::string>{"spr_fail_0"}));
}

TEST_F(RemoteImageTest, RequestsStillRunningAreCancelledWithTheFetcher) {
  http.SetUnmatched(headless::ScriptedHttp::Unmatched::kStayPending);
  Remote("spr_waiting", "http://127.0.0.1:9/cdn/images/slow.png");
  ASSERT_EQ(http.PendingCount(), 1u);
  // Destroying the fetcher must withdraw its open request, since a later answer would have nowhere
  // to go.
  fetcher.reset();
  EXPECT_EQ(http.PendingCount(), 0u);
  http.Pump();  // nothing reaches a fetcher that is gone
  EXPECT_TRUE(loaded.empty());
}

}  // namespace
}  // namespace sdl_test
