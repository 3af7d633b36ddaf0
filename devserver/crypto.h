// Hashing and randomness for the development servers (OpenSSL).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/digest.h"

namespace devserver {

// `bytes` random bytes as lower-case hex; empty when the random source fails.
std::string RandomHex(size_t bytes);

// A stored password: "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>" with a fresh salt.
// Empty when hashing fails.
std::string HashPassword(std::string_view password, int iterations);
// True when `password` matches a record made by HashPassword (constant-time compare).
bool VerifyPassword(std::string_view password, std::string_view record);

using platform::Sha256;
using platform::Sha256Hex;

}  // namespace devserver
