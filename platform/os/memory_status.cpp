#include "platform/os/memory_status.hpp"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <string>

#include "platform/os/os_log.hpp"

namespace platform {
namespace {

constexpr uint64_t kTotalVirtual = uint64_t(1) << 47;  // 128 TiB

// Reads a small /proc file whole. Empty on failure.
std::string ReadProcFile(const char* path) {
  std::string text;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, size_t(got));
    if (text.size() > (1u << 20)) break;  // these files are a few KiB; stop at anything odd
  }
  close(fd);
  return text;
}

// The value of a "Key:   1234 kB" line in bytes. False when the key is absent or malformed.
bool FieldBytes(std::string_view text, std::string_view key, uint64_t& bytes) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':')
      continue;
    size_t at = key.size() + 1;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    uint64_t value = 0;
    const auto [next, error] = std::from_chars(line.data() + at, line.data() + line.size(), value);
    if (error != std::errc() || next == line.data() + at) return false;
    std::string_view unit = line.substr(size_t(next - line.data()));
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    uint64_t scale = 1;
    if (unit.substr(0, 2) == "kB") scale = 1024;
    if (value > UINT64_MAX / scale) return false;
    bytes = value * scale;
    return true;
  }
  return false;
}

uint64_t StatusField(std::string_view key) {
  uint64_t bytes = 0;
  return FieldBytes(ReadProcFile("/proc/self/status"), key, bytes) ? bytes : 0;
}

}  // namespace

bool MemoryStatusFromText(std::string_view meminfo, uint64_t virtualSizeBytes, MemoryStatus& status) {
  uint64_t total = 0;
  if (!FieldBytes(meminfo, "MemTotal", total) || total == 0) return false;
  uint64_t available = 0;
  if (!FieldBytes(meminfo, "MemAvailable", available)) {
    uint64_t freeBytes = 0, buffers = 0, cached = 0;
    FieldBytes(meminfo, "MemFree", freeBytes);
    FieldBytes(meminfo, "Buffers", buffers);
    FieldBytes(meminfo, "Cached", cached);
    available = freeBytes + buffers + cached;
  }
  if (available > total) available = total;
  uint64_t swapTotal = 0, swapFree = 0;
  FieldBytes(meminfo, "SwapTotal", swapTotal);
  FieldBytes(meminfo, "SwapFree", swapFree);
  if (swapFree > swapTotal) swapFree = swapTotal;

  MemoryStatus out{};
  out.totalPhys = total;
  out.availPhys = available;
  out.totalPageFile = total + swapTotal;
  out.availPageFile = available + swapFree;
  out.totalVirtual = kTotalVirtual;
  out.availVirtual = virtualSizeBytes < kTotalVirtual ? kTotalVirtual - virtualSizeBytes : 0;
  out.memoryLoad = uint32_t((total - available) * 100 / total);
  status = out;
  return true;
}

bool GetMemoryStatus(MemoryStatus& status) {
  if (MemoryStatusFromText(ReadProcFile("/proc/meminfo"), StatusField("VmSize"), status)) return true;
  OsLog("GetMemoryStatus: /proc/meminfo has no usable MemTotal");
  return false;
}

uint64_t ProcessWorkingSetSize() {
  return StatusField("VmRSS");
}

uint64_t ProcessPagefileUsage() {
  const std::string text = ReadProcFile("/proc/self/status");
  uint64_t anon = 0, swap = 0;
  if (!FieldBytes(text, "RssAnon", anon)) return 0;
  FieldBytes(text, "VmSwap", swap);
  return anon + swap;
}

}  // namespace platform
