/*
 * Turns a little-endian public-key blob into an RsaPublicKey and checks SHA-1 signatures against
 * it with OpenSSL. The parser validates the whole blob before it fills the key, and stores the
 * modulus most significant byte first, the order OpenSSL reads. Verification reverses the
 * signature to match, builds a temporary OpenSSL key from the stored numbers and frees it before
 * returning. No state is kept between calls.
 */
#include "platform/crypto/rsa_verify.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <algorithm>

namespace platform {

namespace {

constexpr uint8_t kPublicKeyBlob = 0x06;
constexpr uint8_t kBlobVersion = 2;
constexpr uint32_t kRsa1Magic = 0x31415352u;  // "RSA1"
constexpr size_t kBlobHeaderBytes = 20;
constexpr size_t kSha1Bytes = 20;

// Assembles the value byte by byte, so neither host byte order nor alignment matters: 00 04 00 00
// reads as 1024.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool Refuse(std::string* reason, const char* text) {
  if (reason) *reason = text;
  return false;
}

// The library's key object for n and e; null when it refuses them. The caller frees it.
EVP_PKEY* MakeKey(const RsaPublicKey& key) {
  BIGNUM* n = BN_bin2bn(key.modulus.data(), static_cast<int>(key.modulus.size()), nullptr);
  BIGNUM* e = BN_new();
  EVP_PKEY* pkey = nullptr;
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* ctx = nullptr;
  // The chain stops at the first failure and leaves params null, which skips the later steps and
  // falls through to the shared cleanup with pkey still null.
  if (n && e && build && BN_set_word(e, key.exponent) == 1 &&
      OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n) == 1 &&
      OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e) == 1) {
    // The builder refers to n and e until this conversion, so they must not be freed earlier.
    params = OSSL_PARAM_BLD_to_param(build);
  }
  if (params) ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  if (ctx && EVP_PKEY_fromdata_init(ctx) == 1) {
    if (EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_PUBLIC_KEY, params) != 1) pkey = nullptr;
  }
  // These free functions accept null, so one cleanup path serves success and every partial
  // failure.
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  BN_free(e);
  BN_free(n);
  return pkey;
}

}  // namespace

bool ParseRsaPublicKeyBlob(const uint8_t* data, size_t size, RsaPublicKey* key, std::string* reason) {
  if (!data || size < kBlobHeaderBytes) return Refuse(reason, "key blob too short");
  if (data[0] != kPublicKeyBlob) return Refuse(reason, "not a public-key blob");
  if (data[1] != kBlobVersion) return Refuse(reason, "unknown key blob version");
  if (ReadU32(data + 8) != kRsa1Magic) return Refuse(reason, "not an RSA public key");
  const uint32_t bits = ReadU32(data + 12);
  if (bits < RsaPublicKey::kMinModulusBits || bits > RsaPublicKey::kMaxModulusBits || bits % 8 != 0)
    return Refuse(reason, "unsupported modulus length");
  const size_t bytes = bits / 8;
  // The header check above keeps this subtraction from wrapping. A 1024-bit modulus takes 128
  // bytes, so its blob needs at least 148.
  if (size - kBlobHeaderBytes < bytes) return Refuse(reason, "modulus cut short");
  const uint32_t exponent = ReadU32(data + 16);
  if (exponent < 3 || exponent % 2 == 0) return Refuse(reason, "unusable public exponent");
  const uint8_t* modulus = data + kBlobHeaderBytes;
  if (std::all_of(modulus, modulus + bytes, [](uint8_t b) { return b == 0; }))
    return Refuse(reason, "zero modulus");
  // A null key makes this a pure validity check. Writing starts only here, so a refused blob
  // leaves the caller's key untouched.
  if (!key) return true;
  key->algorithm = ReadU32(data + 4);
  key->bitLength = bits;
  key->exponent = exponent;
  key->modulus.assign(modulus, modulus + bytes);
  std::reverse(key->modulus.begin(), key->modulus.end());
  return true;
}

bool VerifyRsaSha1Signature(const RsaPublicKey& key, const uint8_t* digest, const uint8_t* signature,
                            size_t signatureSize) {
  // The signature must match the modulus length exactly; a shorter one is not padded.
  if (!digest || !signature || key.modulus.empty() || signatureSize != key.modulus.size()) return false;
  std::vector<uint8_t> bigEndian(signature, signature + signatureSize);
  std::reverse(bigEndian.begin(), bigEndian.end());
  EVP_PKEY* pkey = MakeKey(key);
  if (!pkey) return false;
  bool ok = false;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr);
  if (ctx && EVP_PKEY_verify_init(ctx) == 1 &&
      EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
      EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha1()) == 1) {
    // Only 1 means a match; zero and negative results both become false.
    ok = EVP_PKEY_verify(ctx, bigEndian.data(), bigEndian.size(), digest, kSha1Bytes) == 1;
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  return ok;
}

}  // namespace platform
