#include "model/animation/animation_rt_cache.hpp"

#include "model/animation/animation_rt.hpp"

namespace {

// The request's reference; the animation may be gone afterwards.
void DropRequestReference(AnimationRT* animation) { animation->Release(); }

}  // namespace

AnimationRTCache& AnimationRTCache::Instance() {
  static AnimationRTCache* cache = [] {
    auto* c = new AnimationRTCache;
    RegisterFreeOnDemandMemory(c);
    return c;
  }();
  return *cache;
}

void AnimationRTCache::Unlink(AnimationRT* animation) {
  if (animation->cachePrev_) {
    animation->cachePrev_->cacheNext_ = animation->cacheNext_;
  } else {
    head_ = animation->cacheNext_;
  }
  if (animation->cacheNext_) {
    animation->cacheNext_->cachePrev_ = animation->cachePrev_;
  } else {
    tail_ = animation->cachePrev_;
  }
  animation->cachePrev_ = animation->cacheNext_ = nullptr;
}

void AnimationRTCache::Append(AnimationRT* animation) {
  animation->cachePrev_ = tail_;
  animation->cacheNext_ = nullptr;
  if (tail_) {
    tail_->cacheNext_ = animation;
  } else {
    head_ = animation;
  }
  tail_ = animation;
}

void AnimationRTCache::Touch(AnimationRT* animation) {
  if (animation->inCache_) {
    // Lock and unlock around the move so that the data cannot go meanwhile.
    animation->lockCount_++;
    Unlink(animation);
    Append(animation);
    animation->UnlockData();
    return;
  }
  // At the byte limit an animation of no bytes would free nothing: the eviction goes on to the
  // next one.
  if (bytes_ >= kMaxBytes) {
    EvictOldest();
  } else if (count_ >= kMaxAnimations && head_) {
    Evict(head_);
  }
  animation->lockCount_++;
  animation->inCache_ = true;
  Append(animation);
  animation->cacheBytes_ = animation->DataSize();
  bytes_ += animation->cacheBytes_;
  count_++;
}

void AnimationRTCache::Evict(AnimationRT* animation) {
  if (!animation->inCache_) return;
  bytes_ -= animation->cacheBytes_ <= bytes_ ? animation->cacheBytes_ : bytes_;
  animation->cacheBytes_ = 0;
  count_--;
  Unlink(animation);
  animation->inCache_ = false;
  animation->UnlockData();
}

size_t AnimationRTCache::EvictOldest() {
  size_t bytes = 0;
  while (head_ && bytes == 0) {
    bytes = head_->cacheBytes_;
    Evict(head_);
  }
  return bytes;
}

size_t AnimationRTCache::FreeOneItem() { return EvictOldest(); }

void AnimationRTCache::PostLoadRequest(AnimationRT* animation) {
  if (animation->loadRequested_.exchange(1, std::memory_order_acq_rel) != 0) return;
  animation->AddRef();
  AnimationRT* head = requests_.load(std::memory_order_relaxed);
  do {
    animation->requestNext_ = head;
  } while (!requests_.compare_exchange_weak(head, animation, std::memory_order_release, std::memory_order_relaxed));
}

void AnimationRTCache::ProcessLoadRequests() {
  AnimationRT* node = requests_.exchange(nullptr, std::memory_order_acquire);
  while (node) {
    AnimationRT* next = node->requestNext_;
    node->requestNext_ = nullptr;
    node->loadRequested_.store(0, std::memory_order_release);
    if (node->LockData(false) > 0) node->UnlockData();
    DropRequestReference(node);
    node = next;
  }
}

void AnimationRTCache::FlushLoadRequests() {
  AnimationRT* node = requests_.exchange(nullptr, std::memory_order_acquire);
  while (node) {
    AnimationRT* next = node->requestNext_;
    node->requestNext_ = nullptr;
    node->loadRequested_.store(0, std::memory_order_release);
    DropRequestReference(node);
    node = next;
  }
}
