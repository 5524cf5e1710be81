#include "config/param_pool.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/memory/memory_free_on_demand.hpp"

namespace {

constexpr int kPoolChunkSize = 64 * 1024;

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
    size_t total = 0;
    for (int i = 0; i < count_; i++) total += static_cast<size_t>(pools_[i]->EmptyChunks()) * pools_[i]->ChunkSize();
    return total;
  }
  size_t FreeOneItem() override {
    for (int i = 0; i < count_; i++) {
      if (const size_t freed = pools_[i]->FreeEmptyChunk()) return freed;
    }
    return 0;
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

#ifdef SIM_PARAM_POOLS_OFF
void* MemAllocParamTable::AllocClass(int sizeClass) { return GMemFunctions->New(ClassBytes(sizeClass)); }
void MemAllocParamTable::FreeClass(int sizeClass, void* block) { GMemFunctions->Delete(block); }
#else
void* MemAllocParamTable::AllocClass(int sizeClass) { return TablePool(sizeClass).Alloc(); }
void MemAllocParamTable::FreeClass(int sizeClass, void* block) { TablePool(sizeClass).Free(block); }
#endif
