#pragma once

// RSA public keys and PKCS#1 v1.5 SHA-1 signature checks, in place of the CryptoAPI key import
// and signature verification.
//
// Keys arrive as key blobs in the public-key layout the Windows crypto interface imports, and
// signatures in its byte order; both are parsed here by our own code and only the RSA
// arithmetic is left to the library:
//
//   key blob (all integers little-endian)
//     0  u8   blob type, 0x06 (public key)
//     1  u8   blob version, 2
//     2  u16  reserved
//     4  u32  key algorithm (0x2400 signature key, 0xA400 exchange key)
//     8  u32  magic "RSA1"
//    12  u32  modulus length in bits (a multiple of 8)
//    16  u32  public exponent
//    20  ...  modulus, bits / 8 bytes, least significant byte first
//   signature: the RSA block, as long as the modulus, least significant byte first.
//
// Limits: moduli of kMinModulusBits to kMaxModulusBits; bytes after the modulus are ignored.
// Every failure is a false result (with a reason for the parser); nothing throws. Stateless
// and thread-safe.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct RsaPublicKey {
  static constexpr uint32_t kMinModulusBits = 384;
  static constexpr uint32_t kMaxModulusBits = 16384;

  uint32_t algorithm = 0;
  uint32_t bitLength = 0;
  uint32_t exponent = 0;
  std::vector<uint8_t> modulus;  // most significant byte first
};

// Parses a public-key blob. False, with `reason` set when given, for a blob of another type,
// version or magic, a modulus length outside the limits or not a multiple of 8, a modulus
// cut short, an exponent below 3 or even, or a zero modulus.
bool ParseRsaPublicKeyBlob(const uint8_t* data, size_t size, RsaPublicKey* key,
                           std::string* reason = nullptr);

// True when `signature` (least significant byte first, as long as the modulus) is a valid
// PKCS#1 v1.5 signature of the 20-byte SHA-1 value `digest` under `key`.
bool VerifyRsaSha1Signature(const RsaPublicKey& key, const uint8_t* digest, const uint8_t* signature,
                            size_t signatureSize);

}  // namespace platform
