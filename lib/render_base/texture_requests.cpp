#include <cfloat>
#include <cmath>

#include "render_base/detail_raise.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"

namespace {

// Lowers a wanted level to `level` when it is above it.
void LowerLevel(std::atomic<float>& wanted, float level) {
  float current = wanted.load(std::memory_order_relaxed);
  while (level < current && !wanted.compare_exchange_weak(current, level, std::memory_order_acq_rel)) {
  }
}

}  // namespace

bool Texture::Queue() {
  if (queued_.exchange(1, std::memory_order_acq_rel) != 0) return false;
  TextureRequests().Push(this);
  return true;
}

bool Texture::RequestDrawDetail(float distance, float area, uint8_t flags) {
  requestFlags_.store(flags, std::memory_order_relaxed);
  if (!RaiseDetailAtomic(drawDetail_, area, distance)) return false;
  Queue();
  return true;
}

bool Texture::RequestDetail(float distance, float area, uint8_t flags, float* factor) {
  const TextureDetailSettings& settings = TextureDetail();
  const float a = area * settings.cameraDetail;
  requestFlags_.store(flags, std::memory_order_relaxed);
  if (RaiseDetailAtomic(queryDetail_, a, distance)) Queue();
  const float k = settings.detailConstant;
  if (factor && *factor * k * a > loadedDetail_ * distance) *factor = loadedDetail_ * distance / (k * a);
  return loadedDetail_ >= fullDetail_ || k * a <= loadedDetail_ * distance;
}

bool Texture::RequestFull(bool mark) {
  if (mark) fullLoad_.store(true, std::memory_order_relaxed);
  LowerLevel(wantedDrawLevel_, 0.0f);
  Queue();
  return loadedDetail_ >= fullDetail_;
}

bool Texture::Request(float distance, float area, uint8_t flags, float* factor) {
  if (!canStream_) {
    if (factor) *factor = 0.0f;
    return false;
  }
  if (distance > 0.0f) return RequestDetail(distance, area, flags, factor);
  return RequestFull(false);
}

float Texture::LevelForDetail(float detail) const {
  const float s = detail / level0Size_;
  const float bias = TextureDetail().mipBias;
  return s > 1e-10f ? bias - 0.5f * std::log2(s) : bias + 20.0f;
}

void Texture::FlushRequests() {
  struct Pair {
    std::atomic<float>& detail;
    std::atomic<float>& wanted;
  };
  for (Pair p : {Pair{queryDetail_, wantedQueryLevel_}, Pair{drawDetail_, wantedDrawLevel_}}) {
    if (p.detail.load(std::memory_order_acquire) <= 0.0f) continue;
    // Taken and reset in one step: a raise after it queues the texture again.
    const float detail = p.detail.exchange(0.0f, std::memory_order_acq_rel);
    float level = LevelForDetail(detail);
    if (level < -100.0f) level = -100.0f;
    LowerLevel(p.wanted, level);
  }
}

TextureDetailSettings& TextureDetail() {
  static TextureDetailSettings settings;
  return settings;
}

void TextureRequestList::Push(Texture* texture) {
  texture->AddRef();
  list_.Push(&texture->queueEntry_.link);
}

int TextureRequestList::Process() {
  int n = 0;
  for (platform::SListEntry* e = list_.Flush(); e;) {
    platform::SListEntry* next = e->next;
    Texture* texture = reinterpret_cast<TextureQueueEntry*>(e)->owner;
    // Cleared before the flush: a request that comes while it runs queues the texture anew.
    texture->queued_.store(0, std::memory_order_release);
    texture->FlushRequests();
    texture->Release();
    n++;
    e = next;
  }
  return n;
}

TextureRequestList& TextureRequests() {
  // Never destroyed: textures may still be queued while statics go.
  static TextureRequestList* list = new TextureRequestList();
  return *list;
}
