#include "d3d9/texture_d3d9.hpp"

#include <algorithm>

TextureBankD3D9::~TextureBankD3D9() {
  while (TextureLoadRequestD3D9* request = PopRequest()) delete request;
}

void TextureBankD3D9::LimitSize(const TextureD3D9&, int& size, int& level) const {
  size = maxTextureSize_;
  level = 0;
}

void TextureBankD3D9::PushRequest(TextureD3D9* texture) {
  auto* request = new TextureLoadRequestD3D9();
  request->texture = texture;
  requests_.Push(&request->link);
  loaderEvent_.Set();
}

TextureLoadRequestD3D9* TextureBankD3D9::PopRequest() {
  // The link is the request's first member.
  return reinterpret_cast<TextureLoadRequestD3D9*>(requests_.Pop());
}

int TextureD3D9::RequestLoad() {
  if (!bank_) return 0;
  if (!bank_->CanLoadAtOnce()) {
    if (requested_.exchange(true, std::memory_order_acq_rel)) return 0;
    bank_->PushRequest(this);
    return 0;
  }
  TextureSourceFactoryD3D9* factory = bank_->FactoryFor(GetName().CStr());
  source_ = factory ? factory->Create(GetName().CStr()) : Ref<ITextureSourceD3D9>();
  if (wantedSize_ > kNoSizeChosen) {
    int size = 0;
    int level = 0;
    bank_->LimitSize(*this, size, level);
    const int sourceLevels = source_ ? source_->MipmapCount() : levelCount_;
    level = std::max(0, std::min(level, std::min(sourceLevels, levelCount_) - 1));
    wantedSize_ = size >> level;
    loadedLevel_ = level;
  }
  wantedSize_ = std::min(wantedSize_, bank_->MaxTextureSize());
  const int handle = source_ ? source_->BeginLoad() : 0;
  loads_++;
  if (handle != 0) source_->EndLoad(handle);
  std::atomic_thread_fence(std::memory_order_release);
  loaded_.store(true, std::memory_order_release);
  requested_.store(true, std::memory_order_release);
  return 1;
}
