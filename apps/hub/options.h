// The desktop runner's command line, and the facts it derives from its environment.
//
//   hub [--size WxH] [--data DIR] [--config FILE] [--assets DIR] [--lang CODE]
//       [--headless] [--screenshot DIR] [--script FILE] [--quit-after SECONDS] [--unpaced]
//       [--font FILE] [--log FILE] [--server-trace] [--browser PROGRAM] [--help]
//
// Every flag also takes the form --flag=VALUE.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
};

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
