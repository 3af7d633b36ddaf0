/*
 * Turns the command line into RunnerOptions and works out the platform facts, language and folders
 * that follow from the options and the environment. ParseOptions reads the flags from left to
 * right, stops at the first bad one, and checks combinations only once all are read. FactsFor
 * relies on the width and height that ParseOptions has settled. The environment is read through
 * the lookup function passed in, so a caller can supply its own variables.
 */
#include "options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#ifndef HUB_ASSET_DIR
// Used when the build names no folder; being relative, it is then looked up from the working
// directory.
#define HUB_ASSET_DIR "assets"
#endif

namespace runner {

namespace {

// Both limits are inclusive and hold for either side; the --size error message quotes them too.
constexpr int kMinSide = 100;
constexpr int kMaxSide = 8192;

// Leaves w and h untouched on failure. The text is split at the first x, so "540x960x2" fails on
// the second x, which is no digit, and "x960" fails on its empty width.
bool ParseSize(std::string_view text, int& w, int& h) {
  size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return false;
  auto number = [](std::string_view s, int& out) {
    // Five digits at most keep v below 100000, so the sum cannot overflow before the range check.
    // Leading zeros count as digits: "000540" is refused.
    if (s.empty() || s.size() > 5) return false;
    int v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    out = v;
    return true;
  };
  int pw = 0, ph = 0;
  if (!number(text.substr(0, x), pw) || !number(text.substr(x + 1), ph)) return false;
  if (pw < kMinSide || ph < kMinSide || pw > kMaxSide || ph > kMaxSide) return false;
  w = pw;
  h = ph;
  return true;
}

bool ParseSeconds(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so end must reach the end of the text: "3s"
  // is refused. It also accepts "inf" and "nan", which the finite check turns away. The upper
  // limit is one day.
  if (end != text.c_str() + text.size() || !std::isfinite(v) || v < 0 || v > 86400) return false;
  out = v;
  return true;
}

bool IsLanguageCode(std::string_view code) {
  if (code.size() < 2 || code.size() > 3) return false;
  for (char c : code) {
    // The cast matters: isalpha is undefined for a negative char, which a non-ASCII byte can be.
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A phone screen scaled to a desktop window 540 pixels wide: an iPhone X (1125 x 2436, its home
// indicator 34 points high; the engine there shows a 1024 x 768 stage) and a 20:9 Android phone.
constexpr PlatformProfile kProfiles[] = {
    {"pc", "PC", "win", nullptr, 540, 960, 0, 0, 0, 0},
    {"ios", "iPhone X", "apple", "iOS 16.0", 540, 1170, 34, 375, 1024, 768},
    {"android", "Android phone", "google", "Android 13", 540, 1200, 0, 360, 0, 0},
};

}  // namespace

// The match is exact, case included. The result points into the static table, so it stays valid
// for the whole run.
const PlatformProfile* FindPlatformProfile(std::string_view name) {
  for (const PlatformProfile& p : kProfiles) {
    if (name == p.name) return &p;
  }
  return nullptr;
}

platform::PlatformFacts FactsFor(const RunnerOptions& options) {
  const PlatformProfile* profile = FindPlatformProfile(options.platform);
  // Options filled in without ParseOptions may name an unknown platform; they get the pc profile.
  if (!profile) profile = &kProfiles[0];
  platform::PlatformFacts facts;
  facts.platform = profile->name;
  facts.deviceModel = profile->deviceModel;
  facts.store = profile->store;
  if (profile->osVersion) facts.osVersion = profile->osVersion;
  // Only a profile with a stage swaps the sides: ios at 540 x 1170 is reported as 1170 x 540,
  // while the orientation still says portrait.
  const bool turned = profile->stageWidth > 0;
  facts.screenWidth = turned ? options.height : options.width;
  facts.screenHeight = turned ? options.width : options.height;
  facts.orientation = "portrait";
  // Points become window pixels by the ratio of the widths: 34 * 540 / 375 = 48.96, rounded to 49
  // for ios at its default size. A width of 0 points means no phone, and so no inset and no
  // division.
  facts.bottomInset = profile->widthPoints > 0
                          ? static_cast<int>(std::lround(profile->bottomInsetPoints *
                                                         options.width / profile->widthPoints))
                          : 0;
  return facts;
}

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  RunnerOptions& o = parsed.options;
  auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  bool sizeGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::optional<std::string> inlineValue;
    // Only arguments starting with two dashes are split, and only at the first equals sign:
    // "--data=a=b" gives the flag "--data" and the value "a=b".
    if (size_t eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = flag.substr(eq + 1);
      flag.resize(eq);
    }
    // Without an inline value the next argument is taken, whatever it looks like, and i moves past
    // it so that the loop does not read it as a flag.
    auto value = [&](std::string& out) {
      if (inlineValue) {
        out = *inlineValue;
      } else if (i + 1 < args.size()) {
        out = args[++i];
      } else {
        return false;
      }
      return true;
    };
    // Makes "--headless=1" an error instead of silently dropping the value.
    auto noValue = [&] { return !inlineValue; };
    std::string v;

    // Parsing goes on after --help, so a later bad flag can still set the error; main looks at
    // help first and prints the usage.
    if (flag == "--help" || flag == "-h") {
      parsed.help = true;
    } else if (flag == "--headless") {
      if (!noValue()) return fail("--headless takes no value");
      o.headless = true;
    } else if (flag == "--unpaced") {
      if (!noValue()) return fail("--unpaced takes no value");
      o.unpaced = true;
    } else if (flag == "--server-trace") {
      if (!noValue()) return fail("--server-trace takes no value");
      o.serverTrace = true;
    } else if (flag == "--editor") {
      if (!noValue()) return fail("--editor takes no value");
      o.editor = true;
    } else if (flag == "--platform") {
      // The name is stored only after the lookup succeeded. The profile lookup after the loop
      // dereferences its result without a check and depends on this.
      if (!value(v) || !FindPlatformProfile(v)) return fail("--platform takes pc, ios or android");
      o.platform = v;
    } else if (flag == "--size") {
      if (!value(v) || !ParseSize(v, o.width, o.height)) {
        return fail("--size takes WIDTHxHEIGHT, each " + std::to_string(kMinSide) + " to " +
                    std::to_string(kMaxSide) + " pixels (like 540x960)");
      }
      // Remembered so that a platform's own size never replaces a given one, in whichever order
      // --size and --platform come.
      sizeGiven = true;
    } else if (flag == "--quit-after") {
      double seconds = 0;
      if (!value(v) || !ParseSeconds(v, seconds)) {
        return fail("--quit-after takes seconds (0 to 86400)");
      }
      o.quitAfter = seconds;
    } else if (flag == "--lang") {
      if (!value(v) || !IsLanguageCode(v)) return fail("--lang takes a language code like en");
      o.language = Lower(v);
    } else if (flag == "--data" || flag == "--config" || flag == "--assets" ||
               flag == "--screenshot" || flag == "--script" || flag == "--font" ||
               flag == "--log" || flag == "--browser") {
      // An empty value such as "--data=" is refused, because an empty string in the options stands
      // for the default.
      if (!value(v) || v.empty()) return fail(flag + " takes a value");
      if (flag == "--data") o.dataDir = v;
      if (flag == "--config") o.configFile = v;
      if (flag == "--assets") o.assetDir = v;
      if (flag == "--screenshot") o.screenshotDir = v;
      if (flag == "--script") o.scriptFile = v;
      if (flag == "--font") o.fontPath = v;
      if (flag == "--log") o.logFile = v;
      if (flag == "--browser") o.browser = v;
    } else {
      return fail("unknown argument '" + args[i] + "'");
    }
  }
  if (parsed.help) return parsed;
  if (!sizeGiven) {
    const PlatformProfile* profile = FindPlatformProfile(o.platform);
    o.width = profile->width;
    o.height = profile->height;
  }
  // Checked after the loop, so the two flags may come in either order.
  if (o.headless && o.screenshotDir.empty()) {
    return fail("--headless needs --screenshot DIR (where the shots go)");
  }
  if (o.unpaced && !o.headless) return fail("--unpaced is for --headless runs");
  return parsed;
}

std::string UsageText() {
  // The defaults quoted here are plain text: a change to RunnerOptions or the profile table must
  // be repeated by hand.
  return "usage: hub [options]\n"
         "  --size WxH           window size in pixels (default 540x960)\n"
         "  --data DIR           data folder (default ~/.local/share/gamehub)\n"
         "  --config FILE        configuration with the servers to use; without it the\n"
         "                       development servers start in-process on loopback ports\n"
         "  --assets DIR         assets folder (default: the source tree's assets/)\n"
         "  --lang CODE          language (default: from the environment, else en)\n"
         "  --headless           no window: render offscreen (needs --screenshot)\n"
         "  --screenshot DIR     write shots there as NAME.png; without a script, one shot\n"
         "                       hub.png after a few seconds\n"
         "  --script FILE        lines of: advance SECONDS | tap OBJECT | type TEXT | enter |\n"
         "                       shot NAME   (blank lines and # comments are skipped)\n"
         "  --quit-after SECONDS quit after that long (headless without a script: how long\n"
         "                       to run before the shot, default 3)\n"
         "  --unpaced            headless: run the 60 Hz ticks back to back, not in real time\n"
         "  --font FILE          TrueType font (default DejaVu Sans)\n"
         "  --log FILE           also write the trace to FILE\n"
         "  --server-trace       print the development servers' lines to stderr\n"
         "  --browser PROGRAM    program that opens links (default xdg-open; headless runs\n"
         "                       open none unless this is given)\n"
         "  --platform NAME      pc (default), ios (an iPhone X, 540x1170) or android (a\n"
         "                       20:9 phone, 540x1200): the platform the hub is told it\n"
         "                       runs on, with its device model, store and bottom inset\n"
         "  --editor             tell the hub it runs inside the editor (on pc: the\n"
         "                       on-screen keyboard is on)\n";
}

EnvLookup ProcessEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    // Copied into a string, since a later change to the environment may invalidate getenv's
    // pointer.
    return std::string(v);
  };
}

std::string LanguageFromEnvironment(const EnvLookup& env) {
  // The first variable that yields a code wins; unset, empty, "C" and malformed ones pass the turn
  // on. LC_ALL=C with LANG=pt_BR.UTF-8 gives "pt".
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
    std::optional<std::string> v = env(name);
    if (!v || v->empty()) continue;
    std::string_view text = *v;
    text = text.substr(0, text.find(':'));  // LANGUAGE is a list; its first entry leads
    // Cuts at the territory, encoding or modifier: "sr@latin" becomes "sr". With no separator,
    // find_first_of returns npos and substr keeps the whole text.
    std::string_view code = text.substr(0, text.find_first_of("_.@-"));
    if (code == "C" || code == "POSIX") continue;
    if (IsLanguageCode(code)) return Lower(code);
  }
  return "en";
}

std::string DefaultDataDir(const EnvLookup& env) {
  // A relative XDG_DATA_HOME is ignored, as the XDG base directory specification asks.
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/') {
    return *xdg + "/gamehub";
  }
  if (auto home = env("HOME"); home && !home->empty()) return *home + "/.local/share/gamehub";
  return "gamehub-data";
}

std::string DefaultAssetDir(const EnvLookup& env) {
  if (auto dir = env("HUB_ASSET_DIR"); dir && !dir->empty()) return *dir;
  return HUB_ASSET_DIR;
}

}  // namespace runner
