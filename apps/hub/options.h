// The desktop runner's command line, and the facts it derives from its environment.
//
//   hub [--size WxH] [--data DIR] [--config FILE] [--assets DIR] [--lang CODE]
//       [--headless] [--screenshot DIR] [--script FILE] [--quit-after SECONDS] [--unpaced]
//       [--font FILE] [--log FILE] [--server-trace] [--browser PROGRAM]
//       [--platform pc|ios|android] [--editor] [--help]
//
// Every flag also takes the form --flag=VALUE.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/facts.h"

namespace runner {

struct RunnerOptions {
  int width = 540;  // the window (and the hub's screen) in pixels, portrait by default
  int height = 960;
  std::string dataDir;                  // empty: DefaultDataDir()
  std::string configFile;               // empty: start the development servers in-process
  std::string assetDir;                 // empty: DefaultAssetDir()
  std::optional<std::string> language;  // empty: from the environment
  bool headless = false;                // no window: SDL's software renderer on a surface
  std::string screenshotDir;            // where shots are written
  std::string scriptFile;               // a script of advance/tap/type/enter/shot lines
  std::optional<double> quitAfter;      // seconds of running before quitting by itself
  bool unpaced = false;                 // headless: ticks back to back, not at 60 Hz
  std::string fontPath;                 // empty: DejaVu Sans
  std::string logFile;                  // the trace also goes there
  bool serverTrace = false;             // the development servers' lines to stderr
  std::string browser;  // the program that opens links (xdg-open; headless: none unless given)
  std::string platform = "pc";  // the platform the hub is told it runs on: pc, ios or android
  bool editor = false;          // the hub is told it runs inside the editor
};

// What the runner tells the hub of a platform: its name, device model, store, and the window
// (the phone's screen scaled to the desktop) used when --size is not given.
struct PlatformProfile {
  const char* name;
  const char* deviceModel;
  const char* store;
  const char* osVersion;  // null: the desktop's own
  int width;
  int height;
  double bottomInsetPoints;  // the safe-area inset at the bottom, in points of a phone
  double widthPoints;        // the phone's width in points (0: no phone)
  // A stage of fixed size that the engine stretches over the whole screen, whatever the
  // screen's size (0: the screen's own pixels). The engine of such a platform also reports its
  // screen turned, as it starts in landscape; the hub turns the size back.
  double stageWidth;
  double stageHeight;
};

// The profile of "pc", "ios" or "android"; null for any other name.
const PlatformProfile* FindPlatformProfile(std::string_view name);
// The facts of the options' platform at the options' size (language and, on pc, the OS version
// are filled in by the runner): on a platform with a stage the screen is reported turned.
platform::PlatformFacts FactsFor(const RunnerOptions& options);

struct ParsedOptions {
  RunnerOptions options;
  bool help = false;
  std::string error;  // set when the command line is unusable
};

// Parses the arguments after the program name.
ParsedOptions ParseOptions(const std::vector<std::string>& args);
std::string UsageText();

// Looks up one environment variable; nothing when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
EnvLookup ProcessEnvironment();

// The language code of the environment (LC_ALL, LC_MESSAGES, LANG, then LANGUAGE): the
// letters before the territory, "de" for "de_DE.UTF-8"; "en" when none names a language.
std::string LanguageFromEnvironment(const EnvLookup& env);
// $XDG_DATA_HOME/gamehub, else ~/.local/share/gamehub, else ./gamehub-data.
std::string DefaultDataDir(const EnvLookup& env);
// $HUB_ASSET_DIR, else the folder the build was configured with.
std::string DefaultAssetDir(const EnvLookup& env);

}  // namespace runner
