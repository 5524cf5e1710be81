#pragma once

// The video-memory figures of an adapter, where the system can tell them: the totals an adapter
// description gives for the output on the adapter's monitor (dedicated video, dedicated system
// and shared system memory) and the running free figures of local and non-local video memory.
// Either part may be missing; the renderer then falls back to its own estimates. The OpenGL
// back end has none; tests give their own.

#include <cstdint>

#include "platform/gpu/device.hpp"

namespace platform::gpu {

struct AdapterMemoryDesc {
  uint64_t dedicatedVideoMemory = 0;
  uint64_t dedicatedSystemMemory = 0;
  uint64_t sharedSystemMemory = 0;
};

class AdapterMemory : public Unknown {
public:
  // The description of the output whose monitor is the adapter's; false when there is none.
  virtual bool GetAdapterMemoryDesc(uint32_t adapter, AdapterMemoryDesc* desc) = 0;
  // Opens the free-memory figures of the adapter's monitor; false when they cannot be had.
  virtual bool OpenFreeMemory(uint32_t adapter) = 0;
  // Total and free bytes of local (video) or non-local (AGP/system) video memory of the opened
  // adapter; false when not opened.
  virtual bool GetAvailableVidMem(bool local, uint64_t* total, uint64_t* free) = 0;
};

}  // namespace platform::gpu
