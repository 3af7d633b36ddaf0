// SHA-256 and lower-case hex: the packet hashes, the device id and the development servers'
// tokens all go through these.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Each byte as two lower-case hex digits.
std::string HexEncode(const void* data, size_t size);

// True for 64 hex digits (either case): the form a SHA-256 digest is handed over in.
bool IsSha256Hex(std::string_view text);

// SHA-256 fed piece by piece.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* data, size_t size);
  // The lower-case hex digest of everything fed since the start or the last Hex; the hash
  // starts afresh afterwards.
  std::string Hex();
  // Drops what was fed so far.
  void Reset();

 private:
  void* ctx_;
};

std::string Sha256Hex(std::string_view data);

}  // namespace platform
