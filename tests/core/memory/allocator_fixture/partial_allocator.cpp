// An allocator library that lacks MemTotalReserved: the loader must leave it unused. Its
// functions are never called.

#include <cstddef>
#include <cstdlib>

extern "C" {
__attribute__((visibility("default"))) void* MemAlloc(size_t size) { return std::malloc(size); }
__attribute__((visibility("default"))) void MemFree(void* block) { std::free(block); }
__attribute__((visibility("default"))) size_t MemSize(void*) { return 0; }
__attribute__((visibility("default"))) size_t MemTotalCommitted() { return 0; }
__attribute__((visibility("default"))) size_t MemFlushCache(size_t) { return 0; }
__attribute__((visibility("default"))) void MemFlushCacheAll() {}
}
