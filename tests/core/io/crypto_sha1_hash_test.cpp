/*
 * Checks the SHA-1 wrapper against well-known digests, fed whole, in pieces and from a stream.
 * Results are compared as lowercase hex text, and a hash that can't deliver turns into a word that
 * no digest can equal, so the failure shows in the comparison.
 */
#include "core/io/crypto_sha1_hash.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/io/qi_stream.hpp"

namespace {

std::string Hex(const AutoArray<uint8_t>& bytes) {
  std::string s;
  char two[3];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof(two), "%02x", b);
    s += two;
  }
  return s;
}

std::string Digest(CryptoSha1Hash& hash) {
  AutoArray<uint8_t> digest;
  if (!hash.GetHash(digest)) return "unusable";
  return Hex(digest);
}

}  // namespace

TEST(CryptoSha1Hash, StandardVectors) {
  // The last text has 56 bytes: with the padding byte and the 8-byte length it needs 65, so the
  // padding spills into a second 64-byte block.
  const std::pair<std::string, const char*> vectors[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
  };
  for (const auto& [text, hex] : vectors) {
    CryptoSha1Hash hash;
    ASSERT_TRUE(hash.IsValid());
    EXPECT_TRUE(hash.AddData(text.data(), static_cast<uint32_t>(text.size())));
    EXPECT_EQ(Digest(hash), hex) << text;
  }
}

TEST(CryptoSha1Hash, GetHashDoesNotEndTheDigest) {
  CryptoSha1Hash hash;
  hash.AddData("a", 1);
  EXPECT_EQ(Digest(hash), "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8");
  hash.AddData("bc", 2);
  // Equals the digest of "abc" only if reading the digest after "a" left the running state intact.
  EXPECT_EQ(Digest(hash), "a9993e364706816aba3e25717850c26c9cd0d89d");
  hash.Restart();
  hash.AddData("abc", 3);
  EXPECT_EQ(Digest(hash), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(CryptoSha1Hash, UnusableAfterDestroy) {
  CryptoSha1Hash hash;
  hash.Destroy();
  EXPECT_FALSE(hash.AddData("abc", 3));
  AutoArray<uint8_t> digest;
  digest.Resize(3);
  EXPECT_FALSE(hash.GetHash(digest));
  EXPECT_EQ(digest.Size(), 3);  // untouched
}

TEST(CryptoSha1Hash, HashesAStreamInBlocks) {
  // Exactly 15,625 blocks of 64 bytes, so the padding fills a block of its own.
  const std::string million(1000000, 'a');
  QIStrStream in(million.data(), static_cast<uint32_t>(million.size()));
  CryptoSha1Hash hash;
  EXPECT_TRUE(hash.AddStream(in));
  EXPECT_EQ(Digest(hash), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}
