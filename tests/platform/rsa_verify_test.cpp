/*
 * Checks the parser for RSA public key blobs and the SHA-1 signature check, with OpenSSL as the
 * independent other side. Blob lays out the bytes, RsaKey generates a real key and signs with it,
 * and the tests pass the results to the platform functions. Blobs and signatures are least
 * significant byte first while OpenSSL signs in big-endian order, so the helper reverses its
 * output. One unrelated key-state check closes the file.
 */
#include "platform/crypto/rsa_verify.hpp"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/input/key_state.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Least significant byte first whatever the host order: 0x2400 becomes 00 24 00 00.
void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A key blob laid out from its description.
Bytes Blob(uint8_t type, uint8_t version, uint32_t magic, uint32_t bits, uint32_t exponent, const Bytes& modulusLsbFirst) {
  // Four single bytes and four 32-bit fields make a 20-byte header; the modulus follows directly.
  Bytes blob = {type, version, 0, 0};
  PutU32(blob, 0x2400);
  PutU32(blob, magic);
  PutU32(blob, bits);
  PutU32(blob, exponent);
  blob.insert(blob.end(), modulusLsbFirst.begin(), modulusLsbFirst.end());
  return blob;
}

// An RSA key made by the library itself, the peer of our blob and signature handling.
class RsaKey {
public:
  RsaKey() : key_(EVP_RSA_gen(1024)) {}
  ~RsaKey() { EVP_PKEY_free(key_); }
  Bytes BlobBytes() const {
    // Must start as null: OpenSSL then allocates the number, and the caller frees it.
    BIGNUM* n = nullptr;
    EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_N, &n);
    Bytes modulus(128);
    // Writes exactly 128 bytes (1024 / 8), filling with zeros at the high end should the number be
    // shorter.
    BN_bn2lebinpad(n, modulus.data(), 128);
    BN_free(n);
    // 65537 is the public exponent that EVP_RSA_gen uses.
    return Blob(0x06, 2, 0x31415352u, 1024, 65537, modulus);
  }
  // PKCS#1 v1.5 signature of a SHA-1 value, least significant byte first.
  Bytes Sign(const Bytes& digest) const {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key_, nullptr);
    EVP_PKEY_sign_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    // Naming the digest makes the signing call wrap the 20 bytes in the SHA-1 identifier that the
    // padding scheme requires; without it the bare value would be signed.
    EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha1());
    size_t length = 0;
    // With no output buffer this call only reports the needed length; the second one signs.
    EVP_PKEY_sign(ctx, nullptr, &length, digest.data(), digest.size());
    Bytes out(length);
    EVP_PKEY_sign(ctx, out.data(), &length, digest.data(), digest.size());
    EVP_PKEY_CTX_free(ctx);
    std::reverse(out.begin(), out.end());
    return out;
  }

private:
  // Owned by this object: made in the constructor and freed in the destructor.
  EVP_PKEY* key_;
};

TEST(RsaPublicKeyBlob, RefusesMalformedBlobs) {
  // 64 bytes match the 512 bits declared in most cases, so each of those blobs is wrong in just
  // the one way its label names.
  const Bytes modulus(64, 0xC3);
  struct Case {
    const char* what;
    Bytes blob;
  } cases[] = {
      {"private-key blob type", Blob(0x07, 2, 0x31415352u, 512, 65537, modulus)},
      {"blob version", Blob(0x06, 1, 0x31415352u, 512, 65537, modulus)},
      {"magic RSA2", Blob(0x06, 2, 0x32415352u, 512, 65537, modulus)},
      {"bits not a multiple of 8", Blob(0x06, 2, 0x31415352u, 511, 65537, modulus)},
      {"bits too small", Blob(0x06, 2, 0x31415352u, 256, 65537, Bytes(32, 1))},
      {"bits too large", Blob(0x06, 2, 0x31415352u, 0x80000000u, 65537, modulus)},
      {"modulus cut short", Blob(0x06, 2, 0x31415352u, 512, 65537, Bytes(63, 1))},
      {"even exponent", Blob(0x06, 2, 0x31415352u, 512, 65536, modulus)},
      {"exponent 1", Blob(0x06, 2, 0x31415352u, 512, 1, modulus)},
      {"zero modulus", Blob(0x06, 2, 0x31415352u, 512, 65537, Bytes(64, 0))},
      {"header only", Bytes(19, 0x06)},
  };
  // The 256-bit case brings a matching 32-byte modulus, so only the size limit can refuse it; the
  // 19-byte blob is one byte short of the header.
  for (const Case& c : cases) {
    platform::RsaPublicKey key;
    std::string reason;
    EXPECT_FALSE(platform::ParseRsaPublicKeyBlob(c.blob.data(), c.blob.size(), &key, &reason)) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
  }
  platform::RsaPublicKey key;
  // The same layout with an acceptable exponent passes, which shows that the cases above fail for
  // their own fault. The reason argument may be left out.
  const Bytes good = Blob(0x06, 2, 0x31415352u, 512, 3, modulus);
  ASSERT_TRUE(platform::ParseRsaPublicKeyBlob(good.data(), good.size(), &key));
  EXPECT_EQ(key.bitLength, 512u);
  EXPECT_EQ(key.exponent, 3u);
  EXPECT_EQ(key.modulus.size(), 64u);
}

TEST(RsaVerify, AcceptsOnlyTheSignatureOfTheDigestInLittleEndianOrder) {
  RsaKey signer;
  const Bytes blob = signer.BlobBytes();
  platform::RsaPublicKey key;
  ASSERT_TRUE(platform::ParseRsaPublicKeyBlob(blob.data(), blob.size(), &key));
  EXPECT_EQ(key.modulus.size(), 128u);
  Bytes digest(20);
  for (int i = 0; i < 20; i++) digest[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
  const Bytes signature = signer.Sign(digest);
  EXPECT_TRUE(platform::VerifyRsaSha1Signature(key, digest.data(), signature.data(), signature.size()));

  Bytes otherDigest = digest;
  // One changed bit in the digest must be enough to refuse the signature.
  otherDigest[0] ^= 1;
  EXPECT_FALSE(platform::VerifyRsaSha1Signature(key, otherDigest.data(), signature.data(), signature.size()));
  Bytes flipped = signature;
  flipped[60] ^= 0x10;
  EXPECT_FALSE(platform::VerifyRsaSha1Signature(key, digest.data(), flipped.data(), flipped.size()));
  // Reversing again gives OpenSSL's own byte order: a valid signature in itself, but not in the
  // order the blob format uses.
  Bytes bigEndian(signature.rbegin(), signature.rend());
  EXPECT_FALSE(platform::VerifyRsaSha1Signature(key, digest.data(), bigEndian.data(), bigEndian.size()));
  EXPECT_FALSE(platform::VerifyRsaSha1Signature(key, digest.data(), signature.data(), signature.size() - 1));
  // A key that was never filled by the parser must verify nothing.
  EXPECT_FALSE(platform::VerifyRsaSha1Signature(platform::RsaPublicKey(), digest.data(), signature.data(),
                                                signature.size()));
}

TEST(KeyState, NoKeyReadsAsPressedWithoutAnInputDevice) { EXPECT_FALSE(platform::IsKeyDown(platform::Key::LeftShift)); }

}  // namespace
