/*
 * Makes random hex strings and password records and checks passwords against such records.
 * HashPassword and VerifyPassword derive the key through the same PBKDF2 call, and the record
 * carries its own iteration count and salt, so old records still verify after new ones use another
 * count. Failures come back as an empty string or false, which callers have to test.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <vector>

namespace devserver {

namespace {

constexpr size_t kSaltBytes = 16;
// Stored keys must have exactly this length, so changing it makes existing records fail to verify.
constexpr size_t kKeyBytes = 32;
constexpr std::string_view kScheme = "pbkdf2-sha256";

// Takes lower-case digits only; "0f" becomes 0 * 16 + 15 = 15. After a false return `out` may hold
// the bytes read so far.
bool FromHex(std::string_view hex, std::vector<unsigned char>& out) {
  if (hex.size() % 2 != 0) return false;
  out.clear();
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = nibble(hex[i]);
    int lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return true;
}

bool DeriveKey(std::string_view password, const unsigned char* salt, size_t saltSize,
               int iterations, unsigned char* key) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                           static_cast<int>(saltSize), iterations, EVP_sha256(),
                           static_cast<int>(kKeyBytes), key) == 1;
}

}  // namespace

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  // Without this test a failed call would return the zero-filled buffer as if it were random.
  if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) return {};
  return platform::HexEncode(buf.data(), buf.size());
}

std::string HashPassword(std::string_view password, int iterations) {
  if (iterations < 1) iterations = 1;
  unsigned char salt[kSaltBytes];
  unsigned char key[kKeyBytes];
  if (RAND_bytes(salt, sizeof salt) != 1) return {};
  if (!DeriveKey(password, salt, sizeof salt, iterations, key)) return {};
  std::string record(kScheme);
  record += '$';
  record += std::to_string(iterations);
  record += '$';
  record += platform::HexEncode(salt, sizeof salt);
  record += '$';
  record += platform::HexEncode(key, sizeof key);
  // A plain memset before the return could be optimised away; OPENSSL_cleanse is not.
  OPENSSL_cleanse(key, sizeof key);
  return record;
}

bool VerifyPassword(std::string_view password, std::string_view record) {
  // scheme$iterations$salt$key
  size_t a = record.find('$');
  if (a == std::string_view::npos || record.substr(0, a) != kScheme) return false;
  size_t b = record.find('$', a + 1);
  if (b == std::string_view::npos) return false;
  size_t c = record.find('$', b + 1);
  if (c == std::string_view::npos) return false;
  // strtol needs a terminated string, which a string_view does not promise.
  std::string iterText(record.substr(a + 1, b - a - 1));
  char* end = nullptr;
  long iterations = std::strtol(iterText.c_str(), &end, 10);
  // The test of `end` refuses trailing text such as "1000x", and the upper bound keeps the later
  // cast to int in range.
  if (iterText.empty() || *end != '\0' || iterations < 1 || iterations > 100000000) return false;
  std::vector<unsigned char> salt;
  std::vector<unsigned char> want;
  if (!FromHex(record.substr(b + 1, c - b - 1), salt)) return false;
  // The length has to be checked here because the comparison below reads kKeyBytes bytes from
  // `want`.
  if (!FromHex(record.substr(c + 1), want) || want.size() != kKeyBytes) return false;
  unsigned char key[kKeyBytes];
  if (!DeriveKey(password, salt.data(), salt.size(), static_cast<int>(iterations), key)) {
    return false;
  }
  bool same = CRYPTO_memcmp(key, want.data(), kKeyBytes) == 0;
  OPENSSL_cleanse(key, sizeof key);
  return same;
}

}  // namespace devserver
