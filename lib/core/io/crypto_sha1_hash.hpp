#pragma once

// CryptoSha1Hash: the SHA-1 object of the data-signature services (bank writer, checked file
// streams, mod hashes). It starts a digest when made; AddData feeds it; GetHash reads the
// 20-byte digest of everything added so far. When the platform cannot make a digest, or a
// step fails, the object becomes unusable: AddData and GetHash return false until Restart
// succeeds. One thread at a time.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "platform/crypto/sha1.hpp"

class QIStream;

class CryptoSha1Hash {
public:
  static constexpr int kDigestSize = 20;

  CryptoSha1Hash() { Create(); }
  ~CryptoSha1Hash() { Destroy(); }
  CryptoSha1Hash(const CryptoSha1Hash&) = delete;
  CryptoSha1Hash& operator=(const CryptoSha1Hash&) = delete;

  // Starts a digest; false (and unusable) when none can be had.
  bool Create();
  // Drops the current digest and starts a new one.
  bool Restart();
  // Adds bytes; false, and the object unusable, when the digest refuses them.
  bool AddData(const void* data, uint32_t length);
  // Adds the rest of the stream, read in 4 KiB blocks until its end or an error.
  bool AddStream(QIStream& in);
  // Resizes `digest` to 20 bytes and fills it; false (array untouched) when unusable.
  bool GetHash(AutoArray<uint8_t>& digest) const;
  void Destroy();
  bool IsValid() const { return valid_; }

private:
  platform::Sha1 sha_;
  bool valid_ = false;
};
