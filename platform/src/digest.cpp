/*
 * Computes SHA-256 digests through OpenSSL and writes them as lower-case hex. Data may arrive in
 * several Update calls; Hex closes the digest and resets the context, so one object can hash
 * several inputs in turn.
 */
#include "platform/digest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>

namespace platform {

namespace {
EVP_MD_CTX* Ctx(void* ctx) {
  return static_cast<EVP_MD_CTX*>(ctx);
}
}  // namespace

std::string HexEncode(const void* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // High half first: the byte 0x4a becomes "4a".
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0xf]);
  }
  return out;
}

// Accepts both letter cases, so a caller must lower the text before comparing it with a result of
// Hex.
bool IsSha256Hex(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  Reset();
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(Ctx(ctx_));
}

void Sha256::Reset() {
  EVP_DigestInit_ex(Ctx(ctx_), EVP_sha256(), nullptr);
}

void Sha256::Update(const void* data, size_t size) {
  EVP_DigestUpdate(Ctx(ctx_), data, size);
}

std::string Sha256::Hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(Ctx(ctx_), digest, &size);
  // A finished context takes no more data until it is initialised again.
  Reset();
  return HexEncode(digest, size);
}

std::string Sha256Hex(std::string_view data) {
  Sha256 sha;
  sha.Update(data.data(), data.size());
  return sha.Hex();
}

}  // namespace platform
