#pragma once

// Virtual memory: reserving address space, committing and decommitting pages in it, releasing
// it, and asking what lies at an address.
//
// Reservations made here are recorded in a table (the system's own map of the address space
// does not know "reserved but not committed"); that table is the truth for our regions, and
// the system map answers for every other address. Reservations start on a multiple of
// AllocationGranularity(); commits and decommits work on whole pages that must lie inside one
// reservation of ours. Fresh and recommitted pages read as zero.
//
// Failures log one line, set LastError (last_error.hpp) and return null or false with the
// table unchanged. All functions are
// thread-safe (one lock around the table).

#include <cstddef>
#include <cstdint>

namespace platform {

enum class VirtualState : uint8_t { Free, Reserved, Committed };

// Kind of mapping: our reservations and anonymous memory are Private, shared or file-backed
// writable mappings Mapped, private file-backed mappings (loaded programs and libraries) Image.
enum class VirtualType : uint8_t { None, Private, Mapped, Image };

// One run of pages of the same state around a queried address.
struct VirtualRegion {
  void* allocationBase;  // start of the reservation (or mapping); null for free space
  size_t allocationSize; // its size in bytes; 0 for free space
  void* base;            // first page of the run
  size_t size;           // bytes of the run
  VirtualState state;
  VirtualType type;
};

// Reserves size bytes (rounded up to pages) of address space without access. With a hint the
// reservation must start at the hint rounded down to the allocation granularity, or it fails.
void* VirtualReserve(size_t size, void* hint = nullptr);
// Makes the pages covering [address, address + size) readable and writable. Pages committed
// already keep their contents.
bool VirtualCommit(void* address, size_t size);
// Gives the pages covering the range back to the system and removes access; a later commit
// sees zeros.
bool VirtualDecommit(void* address, size_t size);
// Releases a whole reservation: address is its start, size 0 or its reserved size.
bool VirtualRelease(void* address, size_t size);
// Describes the run of pages around the address. False for addresses outside the application
// range [MinApplicationAddress, MaxApplicationAddress).
bool VirtualQuery(const void* address, VirtualRegion& region);

size_t PageSize();
// Reservations are aligned to this: 64 KiB.
size_t AllocationGranularity();
uintptr_t MinApplicationAddress();
uintptr_t MaxApplicationAddress();

}  // namespace platform
