/*
 * Drives a platform SHA-1 digest with valid_ as a latch: a failed start or update clears it, and
 * AddData and GetHash then return false without touching the digest.
 */
#include "core/io/crypto_sha1_hash.hpp"

#include "core/io/qi_stream.hpp"

bool CryptoSha1Hash::Create() {
  valid_ = sha_.Start();
  return valid_;
}

bool CryptoSha1Hash::Restart() {
  Destroy();
  return Create();
}

bool CryptoSha1Hash::AddData(const void* data, uint32_t length) {
  if (!valid_) return false;
  if (!sha_.Update(data, length)) valid_ = false;
  return valid_;
}

bool CryptoSha1Hash::AddStream(QIStream& in) {
  uint8_t block[4096];
  while (!in.eof() && !in.fail()) {
    const uint32_t n = in.Read(block, sizeof(block));
    if (n > 0 && !AddData(block, n)) return false;
  }
  return valid_;
}

bool CryptoSha1Hash::GetHash(AutoArray<uint8_t>& digest) const {
  if (!valid_) return false;
  // The local buffer takes the digest first, so a failure leaves the caller's array as it was.
  uint8_t bytes[kDigestSize];
  if (!sha_.Digest(bytes)) return false;
  digest.Copy(bytes, kDigestSize);
  return true;
}

void CryptoSha1Hash::Destroy() {
  sha_.Reset();
  valid_ = false;
}
