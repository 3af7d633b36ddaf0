// Reading a whole file.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The file's bytes; nothing when it cannot be opened or read. An empty file gives "".
std::optional<std::string> ReadFileText(const std::string& path);

}  // namespace platform
