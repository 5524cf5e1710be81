/*
 * A started flag gates servicing, pausing and stopping, so those calls do nothing before
 * SizeFileCache has run or after StopShellFileServer.
 */
#include "app/diagnostics/file_server_control.hpp"

#include "core/files/file_server.hpp"
#include "core/files/file_server_async.hpp"
#include "core/memory/mem_functions.hpp"

namespace {

bool gStarted = false;

}  // namespace

uint32_t FileCacheLimitFor(uint64_t memoryLimit) {
  constexpr uint64_t kReserved = 0x1C000000;  // 448 MiB left to everything else
  constexpr uint64_t kMinimum = 0x4000000;    // 64 MiB
  // The comparison keeps the unsigned subtraction from wrapping: a 256 MiB budget gives 0, which
  // the next line raises to 64 MiB.
  uint64_t limit = memoryLimit > kReserved ? memoryLimit - kReserved : 0;
  if (limit < kMinimum) limit = kMinimum;
  if (limit > 0xFFFFFFFFu) limit = 0xFFFFFFFFu;
  return static_cast<uint32_t>(limit);
}

void SizeFileCache() {
  // Without a server object the limit is skipped, but the start still runs.
  if (FileServerST* server = GetFileServer()) server->SetCacheLimit(FileCacheLimitFor(MemoryLimit));
  StartFileServer();
  gStarted = true;
}

bool FileServerStarted() { return gStarted; }

void PauseFileServer() {
  if (gStarted) RestartFileServer();
}

void ServiceFileServer() {
  if (gStarted) UpdateFileServer();
}

void StopShellFileServer() {
  if (!gStarted) return;
  StopFileServer();
  gStarted = false;
}
