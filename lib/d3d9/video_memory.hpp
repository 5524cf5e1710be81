#pragma once

// VideoMemory: the adapter the engine opens and what it knows of that adapter's memory. The
// adapter is chosen and rated (a table of known graphics processors, shader model 3 and 64-bit
// render targets), its totals come from the adapter description or the free-memory figures,
// and after the device exists a probe finds how the driver accounts allocations (granularities,
// which kinds live in non-local memory). Vertex buffers, index buffers and textures report
// every allocation to the accounting functions, which keep running free estimates; the
// counters also drive the scheduled reset that recovers fragmented video memory.
//
// All figures are signed 32-bit byte counts saturated at kVideoMemoryUnknown (2147483647).
// Free functions over the device layer, so that they test without an engine. Main thread only.

#include <cstdint>
#include <string>

namespace platform::gpu {
class AdapterMemory;
class Device;
class Direct3D;
}  // namespace platform::gpu

// The saturation of every figure, and the limit when nothing is known.
constexpr int32_t kVideoMemoryUnknown = 2147483647;
// A 64-bit byte count saturated to the figures' range (negative counts stay, down to INT32_MIN).
int32_t SaturateVideoBytes(int64_t bytes);

struct VideoMemory {
  // Totals; dxgiFigures when the adapter description gave them.
  int32_t localVideoMemory = 0;
  int32_t nonLocalVideoMemory = 0;
  bool dxgiFigures = false;
  // Running free estimates, decreased by every accounted allocation.
  int32_t freeLocal = 0;
  int32_t freeNonLocal = 0;
  int32_t allocatedVertexBytes = 0;
  int32_t allocatedIndexBytes = 0;
  // Since the last reset: each accounted allocation adds its size in MiB plus 1.
  int32_t allocationUnits = 0;
  int32_t presentedFrames = 0;
  // Since the free figures were last measured (same units).
  int32_t allocationsSinceMeasure = 0;
  // The back buffer, depth buffer and the engine's own render targets.
  int32_t frameBufferBytes = 0;
  // The budget the texture bank may fill.
  int32_t videoMemoryLimit = kVideoMemoryUnknown;
  // The allocation model (ProbeVideoMemory).
  int32_t textureGranularity = 256;
  int32_t bufferGranularity = 4096;
  bool staticVerticesNonLocal = false;
  bool dynamicVerticesNonLocal = false;
  bool indicesNonLocal = false;
  bool directDrawFiguresTracked = true;
  // The free-memory figures of the adapter's monitor are open (DetectVideoMemory).
  bool figuresOpen = false;
  // "vendor,device,subsystem" in decimal; empty with adapter-description figures.
  std::string lastDeviceId;
  // The adapter rating 0, 256, 512 or 768 (Engine::GetVideoMemoryMB).
  int32_t gpuClass = 0;
  // Of the chosen adapter (the probe's vendor rules).
  uint32_t vendorId = 0;
  uint64_t driverVersion = 0;  // high 32 bits: product.version, low: subversion.build
};

// ---- The adapter rating

struct GpuDeviceClass {
  int32_t gpuClass;  // 0, 256, 512 or 768
  uint16_t deviceId;
  const char* name;  // informative only
};
constexpr uint32_t kVendorNvidia = 0x10DE;
constexpr uint32_t kVendorAti = 0x1002;
constexpr uint32_t kVendorIntel = 0x8086;
constexpr uint32_t kVendorS3 = 0x5333;
constexpr uint32_t kVendorSis = 0x1039;
// The rows of the known processors of a vendor (0x10DE or 0x1002); count 0 for another.
const GpuDeviceClass* GpuDeviceClassTable(uint32_t vendorId, int& count);
// The class of a device of a vendor: the table's row, fixed classes for the other vendors;
// kVideoMemoryUnknown for an unlisted device or an unknown vendor.
int32_t VendorDeviceClass(uint32_t vendorId, uint32_t deviceId);
// min(vendor class, 768 with shader model 3, 768 with 64-bit render-target textures).
int32_t RateAdapter(platform::gpu::Direct3D& d3d, uint32_t adapter, uint32_t deviceType);
// The configured adapter when valid (-1 none), else the first of the best rating (0 with no
// adapter). Stores the choice in `configuredAdapter` and the rating and the identity in memory.
uint32_t ChooseAdapter(platform::gpu::Direct3D& d3d, uint32_t deviceType, int32_t& configuredAdapter,
                       VideoMemory& memory);

// ---- Figures

// Before the device exists: the adapter description's totals when the extended runtime is in
// use and they are there (figures zeroed, lastDeviceId cleared, true), else lastDeviceId from
// the identifier, the free-memory figures opened and the totals zeroed (false). `figures` may
// be null (no such source on this system).
bool DetectVideoMemory(platform::gpu::Direct3D& d3d, uint32_t adapter, bool extendedRuntime,
                       platform::gpu::AdapterMemory* figures, VideoMemory& memory);
// Totals and free figures measured now (each saturated); false when the figures are not open.
bool MeasureVideoMemory(platform::gpu::AdapterMemory* figures, VideoMemory& memory);
// Free figures measured now; replaces the estimates only while the local estimate is above
// 32 MiB.
// The counter since the last measurement restarts in both cases.
bool RefreshFreeVideoMemory(platform::gpu::AdapterMemory* figures, VideoMemory& memory);
// Whether more than 5000 allocation units were accounted since the last measurement (and the
// figures are open and tracked).
bool FreeMemoryRemeasureDue(const VideoMemory& memory);
// min(round(local x 1.2), local + round(non-local x 0.8)) - frameBufferBytes (the first term
// the non-local total when local is 0), saturated.
int32_t VideoMemoryLimitFromTotals(const VideoMemory& memory);
// After the device exists: the allocation model (see the .cpp). `fullScreen` for the driver rule.
void ProbeVideoMemory(platform::gpu::Device* device, platform::gpu::AdapterMemory* figures, bool fullScreen,
                      VideoMemory& memory);
// The texture-memory default of device creation: the local total (plus non-local when below
// 128 MiB), 256 MiB .. kVideoMemoryUnknown; 256 MiB without figures.
int32_t DefaultTextureMemoryBytes(const VideoMemory& memory);

// ---- Accounting (vertex and index buffers, textures)

// Signed byte counts: positive on creation, negative on release.
void AccountVertexMemory(VideoMemory& memory, int64_t bytes, bool dynamicUsage);
void AccountIndexMemory(VideoMemory& memory, int64_t bytes);
void AccountTextureMemory(VideoMemory& memory, int64_t bytes);
// The texture bank's level granularity: textureGranularity clamped to 256 .. 262144.
int32_t TextureLevelGranularity(const VideoMemory& memory);

// ---- The scheduled reset

// Allocation units / 1440000 + presented frames / 432000, both since the last reset.
double MemoryWear(const VideoMemory& memory);
// The wear reached 1 and more than 3600 frames were presented since the last reset.
bool ScheduledResetDue(const VideoMemory& memory);
// A buffer or surface creation failed for good: a reset helps only after 3600 frames.
bool BufferFailureResetDue(const VideoMemory& memory);
void NoteFramePresented(VideoMemory& memory);
// After every reset or re-creation.
void ResetMemoryCounters(VideoMemory& memory);

// ---- Status

// "VID: alloc %u, limit %d, free: local %d, nonlocal %d, DX9 %lld, virt. %lld": buffer bytes
// plus `textureBytes`, the limit, the free figures measured now when they are open (else the
// estimates), the device's available texture memory (0 without a device) and the process's
// free address space.
std::string VideoMemoryStatus(const VideoMemory& memory, platform::gpu::AdapterMemory* figures,
                              platform::gpu::Device* device, int64_t textureBytes);
