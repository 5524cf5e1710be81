#include "core/memory/fast_alloc.hpp"

#include <cstdio>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/memory/mem_functions.hpp"
#include "platform/os/vmem.hpp"

namespace {

size_t RoundUp(size_t value, size_t step) {
  return (value + step - 1) / step * step;
}

constinit FastCAlloc* GRegistry[FastCAlloc::kMaxRegistered] = {};
constinit int GRegistryCount = 0;

// A free block holds the next free block and its chunk in its first two words.
struct FreeBlock {
  void* next;
  FastAllocChunk* chunk;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// FastAllocChunkList

void FastAllocChunkList::Insert(FastAllocChunk* chunk) {
  chunk->prev = nullptr;
  chunk->next = first;
  if (first) first->prev = chunk;
  first = chunk;
  ++count;
}

void FastAllocChunkList::Remove(FastAllocChunk* chunk) {
  if (chunk->prev)
    chunk->prev->next = chunk->next;
  else
    first = chunk->next;
  if (chunk->next) chunk->next->prev = chunk->prev;
  chunk->next = nullptr;
  chunk->prev = nullptr;
  --count;
}

// ---------------------------------------------------------------------------------------------
// FastAlloc

FastAlloc::FastAlloc(size_t blockSize, const char* name, size_t headerExtra, int chunkSize) {
  std::snprintf(name_, sizeof(name_), "%s", name ? name : "");
  // A free block holds two pointers, and blocks hold objects with pointers: on a 64-bit machine
  // that means at least 16 bytes, aligned to 8.
  size_t size = blockSize > 2 * sizeof(void*) ? blockSize : 2 * sizeof(void*);
  size_t alignment = (size > 32 && size % 8 == 0) ? 8 : 4;
  if (alignment < alignof(void*)) alignment = alignof(void*);
  blockSize_ = RoundUp(size, alignment);
  alignment_ = alignment;

  const bool sizeGiven = chunkSize > 0;
  size_t chunk = sizeGiven ? static_cast<size_t>(chunkSize) : GMemFunctions->GetPageRecommendedSize();
  if (chunk == 0) chunk = platform::PageSize();
  // Blocks find their chunk by masking, so the size must be a power of two.
  size_t power = 1;
  while (power < chunk) power <<= 1;
  if (power != chunk) {
    LogMessage("FastAlloc %s: chunk size %zu is not a power of two, using %zu", name_, chunk, power);
    chunk = power;
  }

  const size_t header = HeaderSize();
  firstBlockOffset_ = RoundUp(header, alignment) + headerExtra - header;
  auto blocksIn = [&](size_t bytes) {
    const size_t overhead = header + firstBlockOffset_;
    return bytes > overhead ? static_cast<int>((bytes - overhead) / blockSize_) : 0;
  };
  int blocks = blocksIn(chunk);
  while (!sizeGiven && chunk - static_cast<size_t>(blocks) * blockSize_ > chunk / 20) {
    chunk *= 2;
    blocks = blocksIn(chunk);
  }
  chunkSize_ = chunk;
  blocksPerChunk_ = blocks;
  if (blocks <= 0) LogMessage("FastAlloc %s: no block of %zu B fits a chunk of %zu B", name_, blockSize_, chunk);
}

FastAlloc::~FastAlloc() {
  FastAlloc::Release();
  // Chunks that still hold blocks stay allocated; the lists forget them.
  partly_ = FastAllocChunkList();
  empty_ = FastAllocChunkList();
  full_ = FastAllocChunkList();
  hot_ = nullptr;
}

FastAllocChunk* FastAlloc::NewChunkMemory() {
  void* memory = GMemFunctions->NewPage(chunkSize_, chunkSize_);
  if (!memory) return nullptr;
  auto* chunk = static_cast<FastAllocChunk*>(memory);
  chunk->next = nullptr;
  chunk->prev = nullptr;
  return chunk;
}

void FastAlloc::DeleteChunkMemory(FastAllocChunk* chunk) {
  SettleHotChunk();
  FastAllocChunkList* list = chunk->used == 0                 ? &empty_
                             : chunk->used == blocksPerChunk_ ? &full_
                                                              : &partly_;
  if (list->Contains(chunk)) list->Remove(chunk);
  UpdateHotChunk();
  GMemFunctions->DeletePage(chunk, chunkSize_);
}

void FastAlloc::FreeAllChunks() {
  SettleHotChunk();
  for (FastAllocChunkList* list : {&empty_, &partly_, &full_}) {
    while (FastAllocChunk* chunk = list->first) {
      list->Remove(chunk);
      DeleteChunkMemory(chunk);
    }
  }
  UpdateHotChunk();
}

size_t FastAlloc::FreeEmptyChunk() {
  SettleHotChunk();
  FastAllocChunk* chunk = empty_.first;
  if (!chunk) {
    UpdateHotChunk();
    return 0;
  }
  DeleteChunkMemory(chunk);
  return chunkSize_;
}

void FastAlloc::Release() {
  if (--outstanding_ == 0) FreeAllChunks();
}

void* FastAlloc::AllocSlow() {
  if (blocksPerChunk_ <= 0) return nullptr;
  SettleHotChunk();
  ++outstanding_;
  if (partly_.Empty() && empty_.Empty()) {
    FastAllocChunk* chunk = NewChunkMemory();
    if (!chunk) {
      --outstanding_;
      return nullptr;
    }
    chunk->marker = 0;
    chunk->owner = this;
    chunk->used = 0;
    // The blocks are chained in address order as the list reaches them (CarveNext).
    chunk->carved = 0;
    chunk->freeList = CarveNext(chunk);
    empty_.Insert(chunk);
  }
  FastAllocChunkList* from = partly_.Empty() ? &empty_ : &partly_;
  FastAllocChunk* chunk = from->first;
  if (keepEmpty_ && from == &empty_) {
    // A kept chunk starts over in address order: its free list, left in the order its blocks
    // were freed, would hand out cold blocks all over the chunk, each read before it is used.
    chunk->carved = 0;
    chunk->freeList = CarveNext(chunk);
  }
  void* block = chunk->freeList;
  chunk->freeList = static_cast<FreeBlock*>(block)->next;
  if (!chunk->freeList && chunk->carved < blocksPerChunk_) chunk->freeList = CarveNext(chunk);
  ++chunk->used;
  if (!chunk->freeList) {
    from->Remove(chunk);
    full_.Insert(chunk);
  } else if (from == &empty_) {
    empty_.Remove(chunk);
    partly_.Insert(chunk);
  }
  UpdateHotChunk();
  return block;
}

void FastAlloc::FreeSlow(void* block) {
  auto* chunk = ChunkOf(block);
  // A foreign owner is as wrong as a broken marker: linking the block would corrupt two lists.
  if (chunk->marker != 0 || chunk->owner != this) {
    LogMessage("FastAlloc chunk header corrupted.");
    ReportMessage("Chunk %llx, null %x", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(chunk)),
                  chunk->marker);
    return;
  }
  SettleHotChunk();
  const bool wasFull = chunk->freeList == nullptr;
  auto* free = static_cast<FreeBlock*>(block);
  free->next = chunk->freeList;
  free->chunk = chunk;
  chunk->freeList = block;
  --chunk->used;
  if (wasFull) {
    full_.Remove(chunk);
    (chunk->used == 0 ? empty_ : partly_).Insert(chunk);
  } else if (chunk->used == 0) {
    partly_.Remove(chunk);
    empty_.Insert(chunk);
  }
  if (!keepEmpty_ && empty_.count >= 1 && empty_.count + partly_.count > 1) {
    while (FastAllocChunk* empty = empty_.first) DeleteChunkMemory(empty);
  }
  UpdateHotChunk();
  // The allocator's own drop of the count (not the virtual Release, which owners may replace).
  if (--outstanding_ == 0) FreeAllChunks();
}

// ---------------------------------------------------------------------------------------------
// FastCAlloc

FastCAlloc::FastCAlloc(size_t blockSize, const char* name, int chunkSize)
    : FastAlloc(blockSize, name, 0, chunkSize) {
  if (GRegistryCount >= kMaxRegistered) {
    LogMessage("Out of FastCAlloc slots");
    return;
  }
  GRegistry[GRegistryCount++] = this;
}

FastCAlloc::~FastCAlloc() {
  for (int i = 0; i < GRegistryCount; ++i) {
    if (GRegistry[i] != this) continue;
    for (int j = i + 1; j < GRegistryCount; ++j) GRegistry[j - 1] = GRegistry[j];
    GRegistry[--GRegistryCount] = nullptr;
    return;
  }
  LogMessage("FastCAlloc not listed?");
}

bool FastCAlloc::IsListed() const {
  for (int i = 0; i < GRegistryCount; ++i) {
    if (GRegistry[i] == this) return true;
  }
  return false;
}

int FastCAllocRegistryCount() {
  return GRegistryCount;
}

FastCAlloc* FastCAllocRegistryItem(int index) {
  return index >= 0 && index < GRegistryCount ? GRegistry[index] : nullptr;
}

void ReportFastCAllocStatistics() {
  for (int i = 0; i < GRegistryCount; ++i) {
    const FastCAlloc* a = GRegistry[i];
    ReportMessage("FastCAlloc %s: block %zu B, %d blocks in use, %d chunks of %zu B (%zu B)", a->Name(),
                  a->BlockSize(), a->BlocksInUse(), a->PartlyUsedChunks() + a->EmptyChunks() + a->FullChunks(),
                  a->ChunkSize(), a->MemoryHeld());
  }
}
