#pragma once

// Blocking download of one URL to a file or to memory, for the squad files and pictures that
// players name in their profiles. The URLs come from other players, so they are treated as
// hostile: only http and https are fetched, every download has a connect and a total time-out,
// and a body longer than the cap is refused (InternetDownloadLimits).
//
// Proxy: an explicit proxy text wins; without one the user's settings under the current-user
// key "Software\Microsoft\Windows\CurrentVersion\Internet Settings" of the system registry
// apply ("ProxyEnable", "ProxyServer", "ProxyOverride"), and without those the system's
// preconfigured settings.
//
// Failures give false or an empty block; nothing is logged. Each call uses only its own state
// and may run on any thread (the network session calls these on worker threads).

#include <cstddef>
#include <cstdint>
#include <memory>

struct InternetDownloadLimits {
  uint32_t connectTimeoutMs = 15000;
  uint32_t totalTimeoutMs = 120000;
  // Squad files and pictures are a few hundred KiB at most.
  size_t maxMemoryBytes = 16u << 20;
  uint64_t maxFileBytes = 64u << 20;
};

// The body of a download to memory: a block that starts at 65,536 bytes and doubles as the
// body grows. Null when the download failed.
class DownloadedBlock {
public:
  static constexpr size_t kInitialCapacity = 65536;

  DownloadedBlock() = default;

  bool IsNull() const { return !data_; }
  const char* Data() const { return data_.get(); }
  size_t Size() const { return size_; }
  // Bytes allocated for the block, at least Size().
  size_t Capacity() const { return capacity_; }

private:
  friend DownloadedBlock DownloadToMemory(const char*, size_t*, const char*, const InternetDownloadLimits&);

  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Downloads `url` into `fileName`; true when the whole body was written. The body goes to a
// temporary file beside the target first ("<fileName>.<n>.part") and replaces the target only
// when complete, so a failed download leaves any earlier file of that name as it was and
// removes its temporary file. `proxy` may be null.
bool DownloadToFile(const char* url, const char* fileName, const char* proxy,
                    const InternetDownloadLimits& limits = InternetDownloadLimits());

// Downloads `url` into memory. `*size` is the body's length, 0 on failure. `proxy` may be null.
DownloadedBlock DownloadToMemory(const char* url, size_t* size, const char* proxy,
                                 const InternetDownloadLimits& limits = InternetDownloadLimits());
