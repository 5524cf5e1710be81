#pragma once

// Fixed-size chunk allocators for classes created and destroyed in large numbers (script
// values, compiled instructions, call-stack frames), and RefCountSafe.
//
// A FastAlloc carves blocks of one size out of chunks that come from the default heap's
// NewPage. Chunks are aligned to their own size, so a block finds its chunk by masking its
// address and needs no header of its own; chunks that become empty go back to the heap (one
// is kept while it is the only chunk with room).
//
// Thread affinity: a FastAlloc takes no lock; each is used from one thread at a time (the main
// thread for the script and entity classes). RefCountSafe counts with atomic operations.

#include <atomic>
#include <cstddef>
#include <cstdint>

class FastAlloc;

// The header at the start of every chunk.
struct FastAllocChunk {
  uint32_t marker;         // always 0; anything else means the header was overwritten
  FastAlloc* owner;
  int32_t used;            // blocks handed out
  int32_t carved;          // blocks linked into the free list so far (in the padding after used)
  void* freeList;          // first free block
  FastAllocChunk* next;    // neighbours in the allocator's list of this chunk
  FastAllocChunk* prev;
};

static_assert(sizeof(void*) != 8 || sizeof(FastAllocChunk) == 48,
              "the carved count lives in the padding of the chunk header");

// A doubly linked list of chunks with its count.
struct FastAllocChunkList {
  FastAllocChunk* first = nullptr;
  int count = 0;

  bool Empty() const { return first == nullptr; }
  bool Contains(const FastAllocChunk* chunk) const { return chunk == first || chunk->prev != nullptr; }
  void Insert(FastAllocChunk* chunk);
  void Remove(FastAllocChunk* chunk);
};

class FastAlloc {
public:
  // blockSize bytes per block; headerExtra bytes kept free after the chunk header; chunkSize a
  // power of two, 0 or less for the heap's page size grown until at most 5% is wasted.
  FastAlloc(size_t blockSize, const char* name, size_t headerExtra = 0, int chunkSize = 0);
  virtual ~FastAlloc();
  FastAlloc(const FastAlloc&) = delete;
  FastAlloc& operator=(const FastAlloc&) = delete;

  // A block, or null when no chunk can be had. Inline while the chunk to take from keeps a
  // free block after this one: the first partly used chunk, or the only empty chunk (which then
  // becomes the only partly used one). Everything else goes the full way.
  void* Alloc() {
    FastAllocChunk* chunk = partly_.first;
    const bool fromEmpty = chunk == nullptr;
    if (fromEmpty) {
      chunk = empty_.first;
      if (!chunk || chunk->next) return AllocSlow();
    }
    void* block = chunk->freeList;
    void* next = *static_cast<void**>(block);
    if (__builtin_expect(next == nullptr, 0)) {
      if (chunk->carved >= blocksPerChunk_) return AllocSlow();
      next = CarveNext(chunk);
    }
    chunk->freeList = next;
    ++chunk->used;
    ++outstanding_;
    if (fromEmpty) {
      empty_.first = nullptr;
      --empty_.count;
      partly_.first = chunk;
      ++partly_.count;
      hot_ = chunk;
    }
    return block;
  }
  // Gives a block back; null is ignored. A block whose chunk header was overwritten is
  // reported and leaked. Inline when the block's chunk is not full and either keeps a block
  // (no empty chunk waiting to be given back) or is the only chunk with room, which is then
  // kept; the outstanding count cannot reach 0 there.
  //
  // The only chunk with room (the hot chunk) stays linked in the partly used list when it
  // becomes empty, so that alternating Alloc and Free never move it between lists: the next
  // Alloc takes from it just as it would from the sole empty chunk. It counts as empty in
  // EmptyChunks and PartlyUsedChunks, and every slow path first moves it to the empty list
  // (SettleHotChunk), so the lists' rules see exactly the chunks they would have seen.
  void Free(void* block) {
    if (!block) return;
    auto* chunk = ChunkOf(block);
    if (__builtin_expect(chunk->marker != 0 || chunk->owner != this || chunk->freeList == nullptr, 0)) {
      return FreeSlow(block);
    }
    if (chunk->used == 1) {
      // Only the hot chunk stays inline when it empties.
      if (chunk != hot_ || outstanding_ <= 1) return FreeSlow(block);
    } else if (empty_.first && !keepEmpty_) {
      return FreeSlow(block);
    }
    void** free = static_cast<void**>(block);
    free[0] = chunk->freeList;
    free[1] = chunk;
    chunk->freeList = block;
    --chunk->used;
    --outstanding_;
  }

  // A chunk of ChunkSize() bytes aligned to its size, list links cleared; null on failure.
  virtual FastAllocChunk* NewChunkMemory();
  // Unlinks the chunk from its list when it is in one, then gives it back.
  virtual void DeleteChunkMemory(FastAllocChunk* chunk);
  // Gives every chunk back (empty, then partly used, then full).
  virtual void FreeAllChunks();
  // Drops one outstanding count; at 0 every chunk goes back.
  virtual void Release();
  // Gives one empty chunk back to the heap (for allocators that keep their empty chunks): the
  // chunk's bytes, 0 when no chunk is empty.
  size_t FreeEmptyChunk();

  const char* Name() const { return name_; }
  size_t BlockSize() const { return blockSize_; }
  size_t Alignment() const { return alignment_; }
  size_t ChunkSize() const { return chunkSize_; }
  int BlocksPerChunk() const { return blocksPerChunk_; }
  // Distance from the end of the chunk header to the first block.
  size_t FirstBlockOffset() const { return firstBlockOffset_; }
  static size_t HeaderSize() { return sizeof(FastAllocChunk); }
  // Blocks handed out (the outstanding count without the allocator's own).
  int BlocksInUse() const { return outstanding_ - 1; }
  int PartlyUsedChunks() const { return partly_.count - (HotChunkIsEmpty() ? 1 : 0); }
  int EmptyChunks() const { return empty_.count + (HotChunkIsEmpty() ? 1 : 0); }
  int FullChunks() const { return full_.count; }
  // Bytes of all chunks held.
  size_t MemoryHeld() const {
    return static_cast<size_t>(partly_.count + empty_.count + full_.count) * chunkSize_;
  }
  // Keeps empty chunks instead of giving them back; a kept chunk taken again hands its blocks
  // out in address order.
  void SetKeepEmpty(bool keep) { keepEmpty_ = keep; }

private:
  // Whether the partly used list holds an empty chunk: only ever the hot chunk, alone there.
  bool HotChunkIsEmpty() const { return partly_.first && partly_.first->used == 0; }
  // The hot chunk is the partly used list's only chunk while the empty list is empty; null
  // otherwise. Kept up to date by every path that changes the lists.
  void UpdateHotChunk() { hot_ = partly_.count == 1 && empty_.count == 0 ? partly_.first : nullptr; }
  // Moves an empty hot chunk to the empty list, where the list rules expect it.
  void SettleHotChunk() {
    if (HotChunkIsEmpty()) {
      FastAllocChunk* chunk = partly_.first;
      partly_.Remove(chunk);
      empty_.Insert(chunk);
    }
  }
  void* AllocSlow();
  void FreeSlow(void* block);
  // A chunk's blocks join its free list one at a time, in address order, as the list runs
  // out: the free list then hands out exactly the blocks, in exactly the order, that a list
  // chained over the whole chunk at once would, without touching the whole chunk up front.
  // Links the next block not yet in the list (the chunk has one) and returns it.
  void* CarveNext(FastAllocChunk* chunk) {
    char* block = FirstBlock(chunk) + static_cast<size_t>(chunk->carved) * blockSize_;
    void** free = reinterpret_cast<void**>(block);
    free[0] = nullptr;
    free[1] = chunk;
    ++chunk->carved;
    return block;
  }
  FastAllocChunk* ChunkOf(void* block) const {
    return reinterpret_cast<FastAllocChunk*>(reinterpret_cast<uintptr_t>(block) &
                                             ~static_cast<uintptr_t>(chunkSize_ - 1));
  }
  char* FirstBlock(FastAllocChunk* chunk) const {
    return reinterpret_cast<char*>(chunk) + HeaderSize() + firstBlockOffset_;
  }

  FastAllocChunkList partly_;
  FastAllocChunkList empty_;
  FastAllocChunkList full_;
  FastAllocChunk* hot_ = nullptr;
  char name_[64] = {};
  size_t firstBlockOffset_ = 0;
  size_t blockSize_ = 0;
  size_t alignment_ = 0;
  size_t chunkSize_ = 0;
  int blocksPerChunk_ = 0;
  int outstanding_ = 1;
  bool keepEmpty_ = false;
};

// A FastAlloc listed in the process-wide registry (for statistics).
class FastCAlloc : public FastAlloc {
public:
  static constexpr int kMaxRegistered = 256;

  // chunkSize as for FastAlloc (0: the heap's page size grown until at most 5% is wasted).
  FastCAlloc(size_t blockSize, const char* name, int chunkSize = 0);
  ~FastCAlloc() override;

  // Whether construction found a free registry slot.
  bool IsListed() const;
};

// The registry of FastCAlloc objects (at most 256). Not locked: allocators are made and
// destroyed by static initialisation and exit.
int FastCAllocRegistryCount();
FastCAlloc* FastCAllocRegistryItem(int index);
// One report line per listed allocator: name, block size, blocks in use and chunk memory.
void ReportFastCAllocStatistics();

// Class-level operator new and delete that take objects of `cls` from a FastCAlloc named after
// it. Objects of derived classes that are larger than the block come from the global heap.
#define SIM_USE_FAST_CALLOC(cls)                                              \
 public:                                                                      \
  static FastCAlloc& FastAllocator();                                         \
  static void* operator new(size_t size) {                                    \
    return size <= sizeof(cls) ? FastAllocator().Alloc() : ::operator new(size); \
  }                                                                           \
  static void operator delete(void* block, size_t size) {                     \
    if (size <= sizeof(cls))                                                  \
      FastAllocator().Free(block);                                            \
    else                                                                      \
      ::operator delete(block);                                               \
  }

// Goes in one .cpp file of the class.
#define SIM_DEFINE_FAST_CALLOC(cls)        \
  FastCAlloc& cls::FastAllocator() {       \
    static FastCAlloc allocator(sizeof(cls), #cls); \
    return allocator;                      \
  }

// A small thread-safe reference count (network transport and voice objects). The count starts
// at 0; the Release that brings it to 0 deletes the object.
class RefCountSafe {
public:
  RefCountSafe() = default;
  RefCountSafe(const RefCountSafe&) : count_(0) {}
  RefCountSafe& operator=(const RefCountSafe&) { return *this; }
  virtual ~RefCountSafe() = default;
  // Kept for the interface's layout; nothing relies on it.
  virtual int Unused() const { return 0; }

  int AddRef() const { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  int Release() const {
    const int n = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0) delete this;
    return n;
  }
  int RefCounter() const { return count_.load(std::memory_order_relaxed); }

private:
  mutable std::atomic<int32_t> count_{0};
};
