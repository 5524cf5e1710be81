#include "platform/os/vmem.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/os/last_error.hpp"
#include "platform/os/os_log.hpp"

namespace platform {
namespace {

constexpr size_t kGranularity = 64 * 1024;
constexpr uintptr_t kMinAddress = 0x10000;
// Top of the 47-bit user address space of x86-64 with 4-level paging.
constexpr uintptr_t kMaxAddress = uintptr_t(1) << 47;

// One reservation of ours: one bit per page, set while the page is committed.
struct Reservation {
  size_t size = 0;
  std::vector<uint64_t> committed;
};

// Keyed by base address. Records are built outside the lock, so commits and decommits never
// allocate while holding it.
std::mutex& TableLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::map<uintptr_t, Reservation>& Table() {
  static auto* table = new std::map<uintptr_t, Reservation>;
  return *table;
}

size_t SystemPageSize() {
  static const size_t page = size_t(sysconf(_SC_PAGESIZE));
  return page;
}

uintptr_t RoundDown(uintptr_t value, size_t step) { return value / step * step; }

bool RoundUp(uintptr_t value, size_t step, uintptr_t& out) {
  if (value > UINTPTR_MAX - (step - 1)) return false;
  out = (value + step - 1) / step * step;
  return true;
}

bool GetBit(const std::vector<uint64_t>& bits, size_t page) {
  return (bits[page / 64] >> (page % 64)) & 1u;
}

void SetBits(std::vector<uint64_t>& bits, size_t first, size_t end, bool value) {
  for (size_t page = first; page < end; ++page) {
    const uint64_t mask = uint64_t(1) << (page % 64);
    if (page % 64 == 0 && end - page >= 64) {
      bits[page / 64] = value ? ~uint64_t(0) : 0;
      page += 63;
      continue;
    }
    if (value)
      bits[page / 64] |= mask;
    else
      bits[page / 64] &= ~mask;
  }
}

// Caller holds the table lock. The reservation holding [first, end), or null.
std::map<uintptr_t, Reservation>::iterator FindReservation(uintptr_t first, uintptr_t end) {
  auto& table = Table();
  auto it = table.upper_bound(first);
  if (it == table.begin()) return table.end();
  --it;
  if (first >= it->first && end <= it->first + it->second.size) return it;
  return table.end();
}

// The page range covering [address, address + size), checked against one reservation.
bool PageRange(void* address, size_t size, const char* what, uintptr_t& first, uintptr_t& end) {
  const size_t page = SystemPageSize();
  const uintptr_t start = reinterpret_cast<uintptr_t>(address);
  if (size == 0 || start > UINTPTR_MAX - size || !RoundUp(start + size, page, end)) {
    SetLastError(OsError::InvalidParameter);
    OsLog("%s: bad range %p, %zu B", what, address, size);
    return false;
  }
  first = RoundDown(start, page);
  return true;
}

// --- The system's map of the address space, read without allocating ------------------------

struct MapsLine {
  uintptr_t start;
  uintptr_t end;
  char perms[5];
  unsigned long inode;
  bool hasPath;
};

bool ParseMapsLine(const char* line, MapsLine& out) {
  unsigned long start = 0, end = 0, offset = 0, inode = 0;
  char perms[5] = {};
  char device[16] = {};
  int consumed = 0;
  if (std::sscanf(line, "%lx-%lx %4s %lx %15s %lu %n", &start, &end, perms, &offset, device, &inode,
                  &consumed) < 6)
    return false;
  out.start = start;
  out.end = end;
  std::memcpy(out.perms, perms, sizeof(perms));
  out.inode = inode;
  out.hasPath = consumed > 0 && line[consumed] != '\0';
  return true;
}

// Calls visit(line) for every line of /proc/self/maps until it returns false.
template <typename Visit>
bool ForEachMapping(Visit visit) {
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  char line[512];
  size_t lineLength = 0;
  bool more = true;
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got && more; ++i) {
      if (buffer[i] != '\n') {
        if (lineLength + 1 < sizeof(line)) line[lineLength++] = buffer[i];
        continue;
      }
      line[lineLength] = '\0';
      lineLength = 0;
      MapsLine parsed{};
      if (ParseMapsLine(line, parsed)) more = visit(parsed);
    }
    if (!more) break;
  }
  close(fd);
  return true;
}

VirtualType TypeOf(const MapsLine& line) {
  if (line.perms[3] == 's') return VirtualType::Mapped;
  if (line.inode != 0) return VirtualType::Image;
  return VirtualType::Private;
}

// Caller holds the table lock. Cuts [first, end) around address so that it overlaps none of
// our reservations (the system may merge a neighbouring mapping with one of them).
void ClipToForeign(uintptr_t address, uintptr_t& first, uintptr_t& end) {
  for (const auto& [base, reservation] : Table()) {
    const uintptr_t top = base + reservation.size;
    if (top <= address && top > first) first = top;
    if (base > address && base < end) end = base;
  }
}

bool QueryForeign(uintptr_t address, VirtualRegion& region) {
  bool found = false;
  MapsLine hit{};
  uintptr_t gapStart = kMinAddress;
  uintptr_t gapEnd = kMaxAddress;
  const bool read = ForEachMapping([&](const MapsLine& line) {
    if (line.end <= address) {
      if (line.end > gapStart) gapStart = line.end;
      return true;
    }
    if (line.start <= address) {
      hit = line;
      found = true;
      return false;
    }
    gapEnd = line.start;  // lines come in address order: the first one above ends the gap
    return false;
  });
  if (!read) {
    SetLastError(OsError::InvalidParameter);
    OsLog("VirtualQuery: cannot read the process address map");
    return false;
  }
  uintptr_t first = found ? hit.start : gapStart;
  uintptr_t end = found ? hit.end : gapEnd;
  {
    std::lock_guard<std::mutex> lock(TableLock());
    ClipToForeign(address, first, end);
  }
  region.base = reinterpret_cast<void*>(first);
  region.size = end - first;
  if (!found) {
    region.allocationBase = nullptr;
    region.allocationSize = 0;
    region.state = VirtualState::Free;
    region.type = VirtualType::None;
    return true;
  }
  region.allocationBase = region.base;
  region.allocationSize = region.size;
  const bool noAccess = std::strncmp(hit.perms, "---", 3) == 0;
  region.state = noAccess ? VirtualState::Reserved : VirtualState::Committed;
  region.type = TypeOf(hit);
  return true;
}

}  // namespace

size_t PageSize() {
  return SystemPageSize();
}

size_t AllocationGranularity() {
  return kGranularity;
}

uintptr_t MinApplicationAddress() {
  return kMinAddress;
}

uintptr_t MaxApplicationAddress() {
  return kMaxAddress;
}

void* VirtualReserve(size_t size, void* hint) {
  uintptr_t rounded = 0;
  if (size == 0 || size > kMaxAddress || !RoundUp(size, SystemPageSize(), rounded)) {
    SetLastError(OsError::InvalidParameter);
    OsLog("VirtualReserve: size %zu B refused", size);
    return nullptr;
  }
  size = rounded;
  constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
  uintptr_t base = 0;
  if (hint) {
    const uintptr_t wanted = RoundDown(reinterpret_cast<uintptr_t>(hint), kGranularity);
    void* got = mmap(reinterpret_cast<void*>(wanted), size, PROT_NONE, kFlags | MAP_FIXED_NOREPLACE,
                     -1, 0);
    if (got == MAP_FAILED) {
      const int error = errno;
      SetLastErrorFromErrno(error);
      OsLog("VirtualReserve: %zu B at %p not available: %s", size, hint, std::strerror(error));
      return nullptr;
    }
    if (reinterpret_cast<uintptr_t>(got) != wanted) {
      munmap(got, size);  // an old kernel took the address as a mere hint
      SetLastError(OsError::InvalidParameter);
      OsLog("VirtualReserve: %zu B at %p not available", size, hint);
      return nullptr;
    }
    base = wanted;
  } else {
    // Over-reserve by one granule and trim both ends to get an aligned start.
    const size_t span = size + kGranularity;
    void* got = mmap(nullptr, span, PROT_NONE, kFlags, -1, 0);
    if (got == MAP_FAILED) {
      const int error = errno;
      SetLastErrorFromErrno(error);
      OsLog("VirtualReserve: cannot reserve %zu B: %s", size, std::strerror(error));
      return nullptr;
    }
    const uintptr_t raw = reinterpret_cast<uintptr_t>(got);
    base = (raw + kGranularity - 1) / kGranularity * kGranularity;
    if (base > raw) munmap(got, base - raw);
    if (raw + span > base + size) munmap(reinterpret_cast<void*>(base + size), raw + span - (base + size));
  }

  std::map<uintptr_t, Reservation> node;
  Reservation& record = node[base];
  record.size = size;
  record.committed.assign((size / SystemPageSize() + 63) / 64, 0);
  {
    std::lock_guard<std::mutex> lock(TableLock());
    Table().insert(node.extract(base));
  }
  return reinterpret_cast<void*>(base);
}

bool VirtualCommit(void* address, size_t size) {
  uintptr_t first = 0, end = 0;
  if (!PageRange(address, size, "VirtualCommit", first, end)) return false;
  std::lock_guard<std::mutex> lock(TableLock());
  auto it = FindReservation(first, end);
  if (it == Table().end()) {
    SetLastError(OsError::InvalidParameter);
    OsLog("VirtualCommit: %p, %zu B is not inside one reservation", address, size);
    return false;
  }
  if (mprotect(reinterpret_cast<void*>(first), end - first, PROT_READ | PROT_WRITE) != 0) {
    const int error = errno;
    SetLastErrorFromErrno(error);
    OsLog("VirtualCommit: %p, %zu B failed: %s", address, size, std::strerror(error));
    return false;
  }
  const size_t page = SystemPageSize();
  SetBits(it->second.committed, (first - it->first) / page, (end - it->first) / page, true);
  return true;
}

bool VirtualDecommit(void* address, size_t size) {
  uintptr_t first = 0, end = 0;
  if (!PageRange(address, size, "VirtualDecommit", first, end)) return false;
  std::lock_guard<std::mutex> lock(TableLock());
  auto it = FindReservation(first, end);
  if (it == Table().end()) {
    SetLastError(OsError::InvalidParameter);
    OsLog("VirtualDecommit: %p, %zu B is not inside one reservation", address, size);
    return false;
  }
  void* start = reinterpret_cast<void*>(first);
  // Dropping the pages makes the next touch after a recommit read zeros.
  if (madvise(start, end - first, MADV_DONTNEED) != 0 || mprotect(start, end - first, PROT_NONE) != 0) {
    const int error = errno;
    SetLastErrorFromErrno(error);
    OsLog("VirtualDecommit: %p, %zu B failed: %s", address, size, std::strerror(error));
    return false;
  }
  const size_t page = SystemPageSize();
  SetBits(it->second.committed, (first - it->first) / page, (end - it->first) / page, false);
  return true;
}

bool VirtualRelease(void* address, size_t size) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(address);
  std::map<uintptr_t, Reservation> removed;  // freed after the lock is left
  {
    std::lock_guard<std::mutex> lock(TableLock());
    auto it = Table().find(base);
    if (it == Table().end()) {
      SetLastError(OsError::InvalidParameter);
      OsLog("VirtualRelease: %p is not the start of a reservation", address);
      return false;
    }
    uintptr_t rounded = 0;
    if (size != 0 && (!RoundUp(size, SystemPageSize(), rounded) || rounded != it->second.size)) {
      SetLastError(OsError::InvalidParameter);
      OsLog("VirtualRelease: %p, size %zu B differs from the reserved %zu B", address, size,
            it->second.size);
      return false;
    }
    if (munmap(address, it->second.size) != 0) {
      const int error = errno;
      SetLastErrorFromErrno(error);
      OsLog("VirtualRelease: %p failed: %s", address, std::strerror(error));
      return false;
    }
    removed.insert(Table().extract(it));
  }
  return true;
}

bool VirtualQuery(const void* address, VirtualRegion& region) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  if (at < kMinAddress || at >= kMaxAddress) return false;
  const size_t page = SystemPageSize();
  {
    std::lock_guard<std::mutex> lock(TableLock());
    auto it = FindReservation(at, at + 1);
    if (it != Table().end()) {
      const Reservation& r = it->second;
      const size_t pages = r.size / page;
      const size_t index = (at - it->first) / page;
      const bool committed = GetBit(r.committed, index);
      const uint64_t uniform = committed ? ~uint64_t(0) : 0;
      // Whole words of the same state are skipped at once.
      size_t first = index;
      while (first > 0) {
        if (first % 64 == 0 && r.committed[first / 64 - 1] == uniform) {
          first -= 64;
          continue;
        }
        if (GetBit(r.committed, first - 1) != committed) break;
        --first;
      }
      size_t end = index + 1;
      while (end < pages) {
        if (end % 64 == 0 && end + 64 <= pages && r.committed[end / 64] == uniform) {
          end += 64;
          continue;
        }
        if (GetBit(r.committed, end) != committed) break;
        ++end;
      }
      region.allocationBase = reinterpret_cast<void*>(it->first);
      region.allocationSize = r.size;
      region.base = reinterpret_cast<void*>(it->first + first * page);
      region.size = (end - first) * page;
      region.state = committed ? VirtualState::Committed : VirtualState::Reserved;
      region.type = VirtualType::Private;
      return true;
    }
  }
  return QueryForeign(at, region);
}

}  // namespace platform
