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
  // Only the caller that turns the flag on pushes: a texture waits on the list at most once.
  if (queued_.exchange(1, std::memory_order_acq_rel) != 0) return false;
  (bank_ ? bank_->UsedList() : TextureRequests()).Push(this);
  return true;
}

bool Texture::RequestDrawDetail(float distance, float area, uint8_t flags) {
  // The flags of every request since the last reset: a later request asking for less must not
  // take back what an earlier one asked for.
  requestFlags_.fetch_or(flags, std::memory_order_relaxed);
  if (!RaiseDetailAtomic(drawDetail_, area, distance)) return false;
  Queue();
  return true;
}

bool Texture::RequestDetail(float distance, float area, uint8_t flags, float* factor) {
  const TextureDetailSettings& settings = TextureDetail();
  const float a = area * settings.cameraDetail;
  requestFlags_.fetch_or(flags, std::memory_order_relaxed);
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
  float pixels = level0Size_ > 0.0f ? level0Size_ : static_cast<float>(MipPixelCount(0));
  if (pixels <= 0.0f) pixels = 1.0f;  // no data yet: any level will do
  const float s = detail / pixels;
  const float bias = (bank_ ? bank_ : CurrentTextBank())->GetMipBias();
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
  depth_.fetch_add(1, std::memory_order_relaxed);
  Texture* first = head_.load(std::memory_order_relaxed);
  do {
    texture->usedNext_ = first;
  } while (!head_.compare_exchange_weak(first, texture, std::memory_order_release, std::memory_order_relaxed));
}

int TextureRequestList::Process() {
  int n = 0;
  // The whole list at once: no entry is ever popped alone, so a pusher can never meet an entry
  // that a flush has handed back already.
  for (Texture* texture = head_.exchange(nullptr, std::memory_order_acquire); texture;) {
    Texture* next = texture->usedNext_;
    texture->usedNext_ = nullptr;
    depth_.fetch_sub(1, std::memory_order_relaxed);
    // Cleared before the flush: a request that comes while it runs queues the texture anew.
    texture->queued_.store(0, std::memory_order_release);
    texture->FlushRequests();
    texture->Release();
    n++;
    texture = next;
  }
  return n;
}

Texture* TextureRequestList::DetachQueued(Texture* texture) {
  Texture* next = texture->usedNext_;
  texture->usedNext_ = nullptr;
  depth_.fetch_sub(1, std::memory_order_relaxed);
  texture->queued_.store(0, std::memory_order_release);
  return next;
}

void TextureRequestList::ReleaseQueued(Texture* texture) { texture->Release(); }

int TextureRequestList::ReleaseAll() {
  int n = 0;
  for (Texture* texture = head_.exchange(nullptr, std::memory_order_acquire); texture;) {
    Texture* next = texture->usedNext_;
    texture->usedNext_ = nullptr;
    depth_.fetch_sub(1, std::memory_order_relaxed);
    texture->queued_.store(0, std::memory_order_release);
    texture->Release();
    n++;
    texture = next;
  }
  return n;
}

bool TextureRequestList::Remove(Texture* texture) {
  // Drained into a private list without the texture and pushed back, so that a push meanwhile
  // is kept.
  Texture* keep = nullptr;
  bool found = false;
  for (Texture* t = head_.exchange(nullptr, std::memory_order_acquire); t;) {
    Texture* next = t->usedNext_;
    if (t == texture) {
      found = true;
      t->usedNext_ = nullptr;
      depth_.fetch_sub(1, std::memory_order_relaxed);
    } else {
      t->usedNext_ = keep;
      keep = t;
    }
    t = next;
  }
  while (keep) {
    Texture* next = keep->usedNext_;
    Texture* first = head_.load(std::memory_order_relaxed);
    do {
      keep->usedNext_ = first;
    } while (!head_.compare_exchange_weak(first, keep, std::memory_order_release, std::memory_order_relaxed));
    keep = next;
  }
  return found;
}

TextureRequestList& TextureRequests() { return CurrentTextBank()->UsedList(); }
