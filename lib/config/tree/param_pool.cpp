#include "config/tree/param_pool.hpp"

#include <cstdint>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/memory/memory_free_on_demand.hpp"

namespace {

constexpr int kPoolChunkSize = 64 * 1024;

// Page runs of large tables that were given back, kept for the next tree of the same shape
// (which asks for the same sizes again): reused runs are mapped already, fresh ones would be
// faulted in page by page.
class PagedBlockCache {
public:
  static constexpr int kMaxBlocks = 16;
  static constexpr size_t kMaxBytes = 16u << 20;

  // A kept run of at least `total` bytes and at most twice that, or null.
  void* Take(size_t total) {
    int best = -1;
    for (int i = 0; i < count_; i++) {
      if (blocks_[i].total >= total && blocks_[i].total <= 2 * total &&
          (best < 0 || blocks_[i].total < blocks_[best].total)) {
        best = i;
      }
    }
    if (best < 0) return nullptr;
    void* base = blocks_[best].base;
    bytes_ -= blocks_[best].total;
    blocks_[best] = blocks_[--count_];
    return base;
  }
  // Keeps the run, or gives it back to the heap when the cache is full.
  void Put(void* base, size_t total) {
    if (count_ >= kMaxBlocks || bytes_ + total > kMaxBytes) {
      GMemFunctions->DeletePage(base, total);
      return;
    }
    blocks_[count_++] = Block{base, total};
    bytes_ += total;
  }
  // Gives the oldest kept run back; its bytes, 0 when none is kept.
  size_t FreeOne() {
    if (count_ == 0) return 0;
    const Block block = blocks_[0];
    for (int i = 1; i < count_; i++) blocks_[i - 1] = blocks_[i];
    count_--;
    bytes_ -= block.total;
    GMemFunctions->DeletePage(block.base, block.total);
    return block.total;
  }
  size_t Bytes() const { return bytes_; }

private:
  struct Block {
    void* base;
    size_t total;
  };
  Block blocks_[kMaxBlocks] = {};
  int count_ = 0;
  size_t bytes_ = 0;
};

PagedBlockCache& PagedCache() {
  static PagedBlockCache* const cache = new PagedBlockCache();
  return *cache;
}

// The configuration pools and their memory-manager entry: the empty chunks they keep are the
// items it releases, one chunk at a time.
class ParamPoolReserve final : public MemoryFreeOnDemandHelper {
public:
  static constexpr int kMaxPools = 32;

  void Add(FastCAlloc* pool) {
    if (count_ >= kMaxPools) {
      // Not listed: such a pool gives its empty chunks back at once.
      LogMessage("Config pools: no slot for %s", pool->Name());
      return;
    }
    pool->SetKeepEmpty(true);
    pools_[count_++] = pool;
    // Registration needs the default heap; a pool made before it registers again later.
    RegisterFreeOnDemandMemory(this);
  }
  size_t EmptyBytes() const {
    size_t total = PagedCache().Bytes();
    for (int i = 0; i < count_; i++) total += static_cast<size_t>(pools_[i]->EmptyChunks()) * pools_[i]->ChunkSize();
    return total;
  }
  size_t FreeOneItem() override {
    for (int i = 0; i < count_; i++) {
      if (const size_t freed = pools_[i]->FreeEmptyChunk()) return freed;
    }
    return PagedCache().FreeOne();
  }
  float Priority() const override { return 0.2f; }
  RStringCT GetDebugName() const override { return RStringCT("Config pools"); }
  size_t MemoryControlled() const override { return EmptyBytes(); }

private:
  FastCAlloc* pools_[kMaxPools] = {};
  int count_ = 0;
};

ParamPoolReserve& Reserve() {
  // Never destroyed, like the pools it lists.
  static ParamPoolReserve* const reserve = new ParamPoolReserve();
  return *reserve;
}

#ifndef SIM_PARAM_POOLS_OFF
FastCAlloc& TablePool(int sizeClass) {
  static constexpr const char* kNames[MemAllocParamTable::kClassCount] = {
      "ParamTable16", "ParamTable32", "ParamTable48", "ParamTable64",
      "ParamTable96", "ParamTable128", "ParamTable192", "ParamTable256"};
  static FastCAlloc* pools[MemAllocParamTable::kClassCount] = {};
  FastCAlloc*& pool = pools[sizeClass];
  if (!pool) pool = NewParamPool(MemAllocParamTable::ClassBytes(sizeClass), kNames[sizeClass]);
  return *pool;
}
#endif

}  // namespace

FastCAlloc* NewParamPool(size_t blockSize, const char* name) {
  auto* pool = new FastCAlloc(blockSize, name, kPoolChunkSize);
  Reserve().Add(pool);
  return pool;
}

size_t ParamPoolsEmptyBytes() { return Reserve().EmptyBytes(); }

size_t ParamPoolsFreeEmpty() {
  size_t total = 0;
  while (const size_t freed = Reserve().FreeOneItem()) total += freed;
  return total;
}

namespace {
// In front of a paged block: the bytes of its pages (the header included).
constexpr size_t kPagedHeader = 16;
}  // namespace

size_t MemAllocParamTable::PagedBytes(const void* block) {
  size_t total;
  std::memcpy(&total, static_cast<const char*>(block) - kPagedHeader, sizeof(total));
  return total - kPagedHeader;
}

void MemAllocParamTable::FreePaged(void* block) {
  char* base = static_cast<char*>(block) - kPagedHeader;
  size_t total;
  std::memcpy(&total, base, sizeof(total));
  PagedCache().Put(base, total);
}

#ifdef SIM_PARAM_POOLS_OFF
// Under the address sanitizer large tables come from the general heap too.
void* MemAllocParamTable::AllocPaged(size_t bytes) { return nullptr; }
#else
void* MemAllocParamTable::AllocPaged(size_t bytes) {
  const size_t page = GMemFunctions->GetPageRecommendedSize();
  if (page == 0 || bytes > (SIZE_MAX >> 2)) return nullptr;
  size_t total = (bytes + kPagedHeader + page - 1) / page * page;
  auto* base = static_cast<char*>(PagedCache().Take(total));
  if (base) {
    // The whole kept run serves the table.
    std::memcpy(&total, base, sizeof(total));
  } else {
    base = static_cast<char*>(GMemFunctions->NewPage(total, page));
    if (!base) return nullptr;
  }
  std::memcpy(base, &total, sizeof(total));
  return base + kPagedHeader;
}
#endif

#ifdef SIM_PARAM_POOLS_OFF
void* MemAllocParamTable::AllocClass(int sizeClass) { return GMemFunctions->New(ClassBytes(sizeClass)); }
void MemAllocParamTable::FreeClass(int sizeClass, void* block) { GMemFunctions->Delete(block); }
#else
void* MemAllocParamTable::AllocClass(int sizeClass) { return TablePool(sizeClass).Alloc(); }
void MemAllocParamTable::FreeClass(int sizeClass, void* block) { TablePool(sizeClass).Free(block); }
#endif
