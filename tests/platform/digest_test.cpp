// SHA-256 against published test vectors, fed whole and in pieces, and the hex forms.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/digest.h"

namespace {

TEST(DigestTest, Sha256MatchesKnownVectorsWholeAndInPieces) {
  // The last text is 56 bytes long: with the padding byte and the 8-byte length it needs 65 bytes,
  // one more than a block of 64, so it covers padding that spills into a second block.
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& [text, digest] : vectors) {
    EXPECT_EQ(platform::Sha256Hex(text), digest) << text;
    platform::Sha256 sha;
    // The empty text makes no Update call at all, so Hex must also work on a hash that was fed
    // nothing.
    for (char c : text) sha.Update(&c, 1);
    EXPECT_EQ(sha.Hex(), digest) << text << " fed byte by byte";
    // Hex starts the hash afresh.
    sha.Update(text.data(), text.size());
    EXPECT_EQ(sha.Hex(), digest) << text << " after a first Hex";
  }
}

TEST(DigestTest, HexFormsAndTheDigestShape) {
  // 0x00 and 0x0f show that leading zeros are kept, 0xa5 and 0xff that high bytes are not taken as
  // negative.
  const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(platform::HexEncode(bytes, sizeof bytes), "000fa5ff");
  EXPECT_EQ(platform::HexEncode(bytes, 0), "");

  const std::string digest = platform::Sha256Hex("abc");
  EXPECT_TRUE(platform::IsSha256Hex(digest));
  std::string upper = digest;
  // toupper is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(platform::IsSha256Hex(upper));
  // Lengths 63 and 65 fail, and so does the right length of 64 with one character that is no hex
  // digit.
  EXPECT_FALSE(platform::IsSha256Hex(digest.substr(1)));
  EXPECT_FALSE(platform::IsSha256Hex(digest + "0"));
  EXPECT_FALSE(platform::IsSha256Hex("g" + digest.substr(1)));
  EXPECT_FALSE(platform::IsSha256Hex(""));
}

}  // namespace
