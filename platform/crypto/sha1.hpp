#pragma once

// SHA-1 digests, in place of the CryptoAPI hash objects.
//
// A Sha1 object is one running digest. Start begins (or restarts) it, Update adds bytes, and
// Digest reads the 20-byte digest of everything added so far without ending the hash: more
// bytes may be added afterwards. Every operation returns false when the underlying library
// refuses (no context could be made, or a call failed); the object is then unusable until the
// next successful Start. Nothing throws.
//
// Not thread-safe: one object is used by one thread at a time. Objects may be moved, not copied.

#include <cstddef>
#include <cstdint>

namespace platform {

class Sha1 {
public:
  static constexpr size_t kDigestSize = 20;

  Sha1() = default;
  ~Sha1();
  Sha1(Sha1&& other) noexcept;
  Sha1& operator=(Sha1&& other) noexcept;
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;

  // Begins a fresh digest; any earlier state is dropped.
  bool Start();
  // Adds `size` bytes; false (and unusable) when the object is not started or the call fails.
  bool Update(const void* data, size_t size);
  // Stores the digest of the bytes added so far into `out` (kDigestSize bytes).
  bool Digest(uint8_t* out) const;
  // Drops the digest state; the object is unusable until Start.
  void Reset();
  bool IsStarted() const { return context_ != nullptr; }

private:
  void* context_ = nullptr;  // EVP_MD_CTX*, owned
};

}  // namespace platform
