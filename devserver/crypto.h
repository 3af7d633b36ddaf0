// Hashing and randomness for the development servers (OpenSSL).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace devserver {

// `bytes` random bytes as lower-case hex; empty when the random source fails.
std::string RandomHex(size_t bytes);

// A stored password: "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>" with a fresh salt.
// Empty when hashing fails.
std::string HashPassword(std::string_view password, int iterations);
// True when `password` matches a record made by HashPassword (constant-time compare).
bool VerifyPassword(std::string_view password, std::string_view record);

// SHA-256 fed piece by piece; Hex() gives the lower-case digest.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Update(const void* data, size_t size);
  std::string Hex();

 private:
  void* ctx_;
};

std::string Sha256Hex(std::string_view data);

std::string ToHex(const unsigned char* data, size_t size);

}  // namespace devserver
