#pragma once

// AnimationRTCache: the animations whose whole data is kept loaded, oldest first, and the
// lock-free list of load requests that drawing threads post. It is a free-on-demand owner
// ("Anim", priority 0.1953125): when the heap asks for memory it evicts the oldest animation,
// whose phases then go unless another holder keeps its data locked. It holds at most 8,192
// animations and 0xE00000 bytes of phase data: an insertion beyond either first evicts the
// oldest one. An animation that holds no bytes (its file is missing, or it has one phase) never
// ends a release or a byte-limit eviction: the next one goes as well.
//
// The list, the counts and ProcessLoadRequests run on the main thread; PostLoadRequest may run
// on any thread.

#include <atomic>
#include <cstddef>

#include "core/memory/memory_free_on_demand.hpp"

class AnimationRT;

class AnimationRTCache : public MemoryFreeOnDemandHelper {
public:
  static constexpr int kMaxAnimations = 8192;
  static constexpr size_t kMaxBytes = 0xE00000;

  // The one cache, registered with the heap on first use.
  static AnimationRTCache& Instance();

  // After a lock from 0 succeeded: a listed animation moves to the tail; a new one is locked
  // on the list's behalf and appended (evicting the oldest first when the cache is full).
  void Touch(AnimationRT* animation);
  // Takes the animation out and drops the list's lock.
  void Evict(AnimationRT* animation);
  // Serves the posted requests: each animation is locked without waiting (so it loads and
  // enters the cache) and unlocked again; its request reference is dropped.
  void ProcessLoadRequests();
  // Drops the posted requests without loading.
  void FlushLoadRequests();
  // Any thread: posts the animation once until it is served (takes a reference).
  void PostLoadRequest(AnimationRT* animation);

  int Count() const { return count_; }
  size_t Bytes() const { return bytes_; }
  AnimationRT* Oldest() const { return head_; }

  // Evicts the oldest animation; one that held no bytes is followed by the next, so that a
  // release asking for memory is not ended by an empty one. The bytes; 0 only when the list
  // has run empty.
  size_t FreeOneItem() override;
  float Priority() const override { return 0.1953125f; }
  RStringCT GetDebugName() const override { return RStringCT("Anim"); }
  size_t MemoryControlled() const override { return bytes_; }

private:
  AnimationRTCache() = default;
  // Takes the animation out of the recency list / puts it at its newest end.
  void Unlink(AnimationRT* animation);
  void Append(AnimationRT* animation);
  // Evicts from the oldest end until an animation that held bytes has gone; those bytes.
  size_t EvictOldest();

  AnimationRT* head_ = nullptr;
  AnimationRT* tail_ = nullptr;
  int count_ = 0;
  size_t bytes_ = 0;
  std::atomic<AnimationRT*> requests_{nullptr};
};
