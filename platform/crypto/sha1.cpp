/*
 * Computes a SHA-1 digest piece by piece over an OpenSSL context that the object owns. Start must
 * succeed before Update or Digest can; a null context_ marks the idle state, in which both return
 * false. Moving hands the context over and leaves the source idle.
 */
#include "platform/crypto/sha1.hpp"

#include <openssl/evp.h>

#include <utility>

namespace platform {

namespace {
EVP_MD_CTX* Ctx(void* p) { return static_cast<EVP_MD_CTX*>(p); }
}  // namespace

Sha1::~Sha1() { Reset(); }

Sha1::Sha1(Sha1&& other) noexcept : context_(std::exchange(other.context_, nullptr)) {}

Sha1& Sha1::operator=(Sha1&& other) noexcept {
  if (&other != this) {
    Reset();
    context_ = std::exchange(other.context_, nullptr);
  }
  return *this;
}

bool Sha1::Start() {
  // Restarting discards any running digest, and a failed start leaves the object idle.
  Reset();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx) return false;
  if (EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx);
    return false;
  }
  context_ = ctx;
  return true;
}

bool Sha1::Update(const void* data, size_t size) {
  if (!context_) return false;
  if (size == 0) return true;
  if (EVP_DigestUpdate(Ctx(context_), data, size) != 1) {
    // After a failed update the partial state is dropped, so no digest can be taken until Start
    // succeeds again.
    Reset();
    return false;
  }
  return true;
}

bool Sha1::Digest(uint8_t* out) const {
  if (!context_) return false;
  // Finalise a copy, so the running digest can take more bytes afterwards.
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  if (!copy) return false;
  bool ok = EVP_MD_CTX_copy_ex(copy, Ctx(context_)) == 1;
  unsigned int length = 0;
  ok = ok && EVP_DigestFinal_ex(copy, out, &length) == 1 && length == kDigestSize;
  EVP_MD_CTX_free(copy);
  return ok;
}

void Sha1::Reset() {
  if (context_) {
    EVP_MD_CTX_free(Ctx(context_));
    context_ = nullptr;
  }
}

}  // namespace platform
