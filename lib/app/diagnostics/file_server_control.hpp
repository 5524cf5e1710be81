#pragma once

// The shell's control of the file server: sizing its cache from the memory budget, starting
// and stopping it, and pausing it while the window is inactive. Which server runs (the
// asynchronous proxy on its own thread, or the direct one pumped by the main thread) is
// decided by StartFileServer in the core: the proxy when bit 0 of the `exthreads=` mask
// allows it, or without the option when the machine has more than one processor.
//
// Main thread only.

#include <cstdint>

// The cache limit for a memory budget: budget - 448 MiB, at least 64 MiB, at most 4 GiB - 1.
uint32_t FileCacheLimitFor(uint64_t memoryLimit);
// Sets the file server's cache limit from MemoryLimit, starts the file server and marks it
// started.
void SizeFileCache();
bool FileServerStarted();
// The asynchronous server restarts its worker (closing its files); the direct one is flushed
// and started again.
void PauseFileServer();
// The per-frame service of whichever server is current.
void ServiceFileServer();
// Stops the current server (the direct one waits for its requests and drops its cache).
void StopShellFileServer();
