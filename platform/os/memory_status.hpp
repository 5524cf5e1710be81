#pragma once

// Memory figures of the machine and of this process, in bytes.
//
// The machine figures come from /proc/meminfo, the process figures from /proc/self/status.
// The page-file figures stand for the commit limit: RAM plus swap. The virtual figures
// describe the 128 TiB user address space of a 64-bit process.
//
// Failures: GetMemoryStatus returns false and leaves its output untouched when a figure
// cannot be read; the process figures read 0. Thread-safe; nothing is cached.

#include <cstdint>
#include <string_view>

namespace platform {

struct MemoryStatus {
  uint64_t totalPhys;      // MemTotal
  uint64_t availPhys;      // MemAvailable
  uint64_t totalPageFile;  // MemTotal + SwapTotal
  uint64_t availPageFile;  // MemAvailable + SwapFree
  uint64_t totalVirtual;   // 128 TiB
  uint64_t availVirtual;   // totalVirtual - the process's VmSize
  uint32_t memoryLoad;     // percent of physical memory in use, 0..100
};

bool GetMemoryStatus(MemoryStatus& status);

// Builds the figures from the text of /proc/meminfo and the process's virtual size in bytes.
// False, with status untouched, when MemTotal is missing or 0. A missing MemAvailable (old
// kernels) is estimated as MemFree + Buffers + Cached.
bool MemoryStatusFromText(std::string_view meminfo, uint64_t virtualSizeBytes, MemoryStatus& status);

// Resident set of the process (VmRSS); 0 on failure.
uint64_t ProcessWorkingSetSize();
// Private memory the process has committed: anonymous resident pages plus their swapped-out
// part (RssAnon + VmSwap). VmSize would count every reservation and is no measure of use.
// 0 on failure.
uint64_t ProcessPagefileUsage();

}  // namespace platform
