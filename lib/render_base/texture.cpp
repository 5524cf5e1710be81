/*
 * Ties a texture's life to its bank: InitName prepares it, the last release hands it to the bank
 * or deletes it, and destruction unlinks it.
 */
#include "render_base/texture.hpp"

#include "render_base/texture_bank.hpp"

SurfaceInfo* DefaultSurfaceInfo() {
  // Never freed: textures and materials may still point at it while statics go.
  static SurfaceInfo* surface = [] {
    auto* s = new SurfaceInfo("default");
    s->AddRef();
    return s;
  }();
  return surface;
}

Texture::~Texture() {
  // A queued texture is still linked in a request list, which would keep a dangling pointer if the
  // entry stayed.
  if (queued_.exchange(0, std::memory_order_acq_rel) != 0) {
    (bank_ ? bank_->UsedList() : TextureRequests()).Remove(this);
  }
  if (bank_) bank_->Forget(this);
}

void Texture::OnUnused() const {
  Texture* self = const_cast<Texture*>(this);
  if (!bank_ || name_.IsEmpty()) {
    delete self;
    return;
  }
  bank_->TextureUnused(self);
}

void Texture::InitName(const char* name) {
  name_ = RStringCT(name ? name : "");
  surface_ = SurfaceForTextureName(name);
  requestFlags_.store(0, std::memory_order_relaxed);
  drawDetail_.store(0.0f, std::memory_order_relaxed);
  queryDetail_.store(0.0f, std::memory_order_relaxed);
  wantedDrawLevel_.store(kNoLevelWanted, std::memory_order_relaxed);
  wantedQueryLevel_.store(kNoLevelWanted, std::memory_order_relaxed);
  fullLoad_.store(false, std::memory_order_relaxed);
}

void Texture::SetUsageType(int usage) {
  // After UI (3), a call with Interior (2) changes nothing and does not reapply the limits.
  if (usage <= usage_) return;
  usage_ = usage;
  ApplyUsageLimits();
}
