// Platform facts: what the device and the host tell about themselves.
#pragma once

#include <optional>
#include <string>

namespace platform {

struct PlatformFacts {
  std::string platform = "pc";  // "ios", "android" or "pc"
  std::string deviceModel;      // "iPhone X" shifts some layouts
  int screenWidth = 540;
  int screenHeight = 960;
  int bottomInset = 0;                   // bottom safe-area inset in pixels
  std::string orientation = "portrait";  // "portrait" in the hub, else a game runs
  std::optional<std::string> language = "en";
  std::string store = "google";  // "apple", "google" or "win"
  std::string buildVersion = "1.0.0.0";
  std::string osVersion;
};

}  // namespace platform
