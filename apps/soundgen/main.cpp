// soundgen: writes the hub's sounds (assets/shared/audio/) or, with --check, compares them.
//   soundgen DIR            write every sound whose bytes differ
//   soundgen --check DIR    write nothing; exit 1 when a sound is missing or out of date
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sounds.h"

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: %s [--check] DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[argc - 1];
  int differing = 0;
  for (const soundgen::SoundFile& sound : soundgen::MakeSounds()) {
    const std::filesystem::path path = dir / sound.name;
    if (ReadFile(path) == sound.wav) continue;
    ++differing;
    if (check) {
      std::fprintf(stderr, "soundgen: %s is missing or out of date\n", path.c_str());
      continue;
    }
    std::filesystem::create_directories(dir);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(sound.wav.data()),
              static_cast<std::streamsize>(sound.wav.size()));
    if (!out) {
      std::fprintf(stderr, "soundgen: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("soundgen: wrote %s\n", path.c_str());
  }
  return check && differing > 0 ? 1 : 0;
}
