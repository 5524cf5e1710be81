#pragma once

// Data keys and bank signatures: the public-key files (".qxkey") that authors ship and the
// signature files (".qxsign") that lie beside signed banks, and the check of a signature
// against a bank's hash values.
//
//   key file        name NUL, i32 content length L, L bytes of key content
//   signature file  name NUL, i32 L, L bytes of key content, i32 S1, S1 bytes of signature 1,
//                   i32 version, i32 S2, S2 bytes of signature 2, i32 S3, S3 bytes of signature 3
//
// Integers are little-endian. The name ends at the first NUL, at a 0xFF byte or at the end of
// the file. A negative length gives an empty array. A file that ends exactly where the version
// begins is a version-1 signature (signatures 2 and 3 empty). A field that the end of the file
// cuts in the middle fails the whole file; a field that starts exactly at the end reads as
// 0xFF bytes (a length of -1: empty). Bytes after the last field are ignored.
//
// Trust: both files are outside input. They are read whole only below kMaxKeyFileBytes, and
// every length is checked against the bytes left before it sizes an array. The key content
// is parsed (as a public-key blob) only when a signature is verified; a key whose content is
// no usable key verifies nothing.
//
// Stateless apart from the files read; main thread (the network session may call the readers
// from its own thread: they share nothing).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Key and signature files above this size are refused as a whole.
constexpr size_t kMaxKeyFileBytes = 1u << 20;

struct DataKey {
  std::string name;
  std::vector<uint8_t> content;  // the public-key blob

  // Same name (case matters) and the same content bytes.
  bool IsEqual(const DataKey& other) const { return name == other.name && content == other.content; }
  void Assign(const DataKey& other) { *this = other; }
};

struct DataSignature {
  DataKey key;
  int32_t version = 0;
  std::vector<uint8_t> signature1;  // of the bank checksum (version 1) or the level-0 hash
  std::vector<uint8_t> signature2;  // of the level-0 hash (version 2)
  std::vector<uint8_t> signature3;  // of the level-2 hash (version 2)

  void Assign(const DataSignature& other) { *this = other; }
};

// Parsers of the file images (the readers below and the fuzz targets use them). True when no
// field was cut short; `key` / `signature` then hold what was read. On false the outputs hold
// whatever was read before the failure.
bool ParseDataKey(const uint8_t* data, size_t size, DataKey& key);
bool ParseDataSignature(const uint8_t* data, size_t size, DataSignature& signature);
// Only the leading key of a signature file (the key cache needs no more).
bool ParseDataSignatureKey(const uint8_t* data, size_t size, DataKey& key);

// The files. False when the file cannot be read, is larger than kMaxKeyFileBytes, or a field is
// cut short.
bool ReadDataKeyFile(const char* path, DataKey& key);
bool ReadDataSignatureFile(const char* path, DataSignature& signature);
bool ReadDataSignatureKey(const char* path, DataKey& key);

// Verifies `signature` against the 20-byte `hash`: version 1 uses signature 1 at every level,
// version 2 signature 3 for level 2 and signature 2 otherwise; other versions never verify.
// The key is the signature's own: callers check it against their known keys first.
bool VerifyDataSignature(const DataSignature& signature, const uint8_t* hash, int level);

// SHA-1 of a whole disk file, read in 4 KiB pieces; false when the file cannot be opened or
// read to its end, or no digest could be had. `digest` holds 20 bytes.
bool FileSha1(const char* path, uint8_t* digest);
