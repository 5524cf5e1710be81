// The adapter choice and rating, the video-memory figures, the allocation-model probe, the
// accounting of buffers and textures, and the scheduled reset.

#include "d3d9/video_memory.hpp"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <utility>

#include "platform/gpu/adapter_memory.hpp"
#include "platform/gpu/device.hpp"
#include "platform/os/memory_status.hpp"

namespace gpu = platform::gpu;

namespace {

constexpr int64_t kMiB = 1 << 20;

// The known processors. The class is what the rating uses; the names only say what a row is.
constexpr GpuDeviceClass kNvidiaClasses[] = {
    {0, 0x0040, "GeForce 6800 Ultra"},
    {0, 0x0041, "GeForce 6800"},
    {0, 0x00F1, "GeForce 6600 GT"},
    {0, 0x0141, "GeForce 6600"},
    {256, 0x0091, "GeForce 7800 GTX"},
    {256, 0x00F5, "GeForce 7800 GS"},
    {256, 0x0290, "GeForce 7900 GTX"},
    {256, 0x0391, "GeForce 7600 GT"},
    {512, 0x0191, "GeForce 8800 GTX"},
    {512, 0x0193, "GeForce 8800 GTS"},
    {512, 0x0400, "GeForce 8600 GTS"},
    {512, 0x0402, "GeForce 8600 GT"},
    {512, 0x0611, "GeForce 8800 GT"},
    {512, 0x084C, "nForce 780a SLI"},
    {768, 0x05E1, "GeForce GTX 280"},
    {768, 0x05E2, "GeForce GTX 260"},
};

// Rows are matched by exact device id, so an unlisted processor is rated unknown and does not
// inherit the class of a neighbouring id.
constexpr GpuDeviceClass kAtiClasses[] = {
    {0, 0x4A49, "ATI RADEON X800 PRO"},
    {0, 0x5D52, "ATI RADEON X850 XT"},
    {256, 0x7100, "ATI RADEON X1800 XT"},
    {256, 0x7249, "ATI RADEON X1900 XT"},
    {512, 0x9400, "ATI RADEON HD 2900 XT"},
    {512, 0x9501, "ATI RADEON HD 3870"},
    {512, 0x9616, "AMD 760G"},
    {768, 0x9440, "ATI RADEON HD 4870"},
    {768, 0x9442, "ATI RADEON HD 4850"},
};

// Clamps instead of wrapping: 3 GiB, 3221225472, becomes 2147483647. Negative values pass, so a
// free-memory estimate may drop below zero.
int32_t Saturate(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The sum is formed in 64 bits, so a field near its limit sticks there and does not overflow.
void Add(int32_t& field, int64_t delta) { field = Saturate(int64_t(field) + delta); }

// |bytes| rounded up to the granularity, with the sign of bytes.
int64_t RoundToGranularity(int64_t bytes, int64_t granularity) {
  // Also keeps a granularity of 0 away from the division below.
  if (granularity <= 1) return bytes;
  const int64_t size = bytes < 0 ? -bytes : bytes;
  // With 4096, 5000 bytes become 8192 and -5000 become -8192, so a release gives back what its
  // allocation took.
  const int64_t rounded = (size + granularity - 1) / granularity * granularity;
  return bytes < 0 ? -rounded : rounded;
}

// One activity feeds two counters with different lives: allocationUnits lasts until the wear
// counters are reset, allocationsSinceMeasure until the next measurement.
void CountAllocation(VideoMemory& memory, int64_t units) {
  Add(memory.allocationUnits, units);
  Add(memory.allocationsSinceMeasure, units);
}

void ZeroFiguresAndCounters(VideoMemory& memory) {
  memory.freeLocal = memory.freeNonLocal = 0;
  memory.allocatedVertexBytes = memory.allocatedIndexBytes = 0;
  memory.allocationUnits = memory.presentedFrames = memory.allocationsSinceMeasure = 0;
}

// Both memory kinds must answer before an output is written. On false the caller's values are
// untouched, which VideoMemoryStatus uses to fall back on the estimates.
bool MeasureFree(gpu::AdapterMemory* figures, const VideoMemory& memory, int64_t& local, int64_t& nonLocal,
                 int64_t* localTotal = nullptr, int64_t* nonLocalTotal = nullptr) {
  if (!figures || !memory.figuresOpen) return false;
  uint64_t lt = 0, lf = 0, nt = 0, nf = 0;
  if (!figures->GetAvailableVidMem(true, &lt, &lf) || !figures->GetAvailableVidMem(false, &nt, &nf)) return false;
  // The inner limit keeps a huge unsigned figure from turning negative in the cast; Saturate then
  // makes it fit the 32-bit fields.
  local = Saturate(int64_t(std::min<uint64_t>(lf, INT64_MAX)));
  nonLocal = Saturate(int64_t(std::min<uint64_t>(nf, INT64_MAX)));
  if (localTotal) *localTotal = Saturate(int64_t(std::min<uint64_t>(lt, INT64_MAX)));
  if (nonLocalTotal) *nonLocalTotal = Saturate(int64_t(std::min<uint64_t>(nt, INT64_MAX)));
  return true;
}

// The probe's drops of free local and non-local memory, counted per pair.
using DropHistogram = std::map<std::pair<int64_t, int64_t>, int>;

// The most frequent pair; false unless it occurred at least 7 times (the first of equals).
bool Dominant(const DropHistogram& histogram, std::pair<int64_t, int64_t>& pair) {
  // The probe runs ten rounds, so at most one pair can reach 7. The pair is written even when the
  // result is false, so it means something just on true.
  int best = 0;
  for (const auto& [drops, count] : histogram)
    if (count > best) {
      best = count;
      pair = drops;
    }
  return best >= 7;
}

// Packs four 16-bit parts, the first most significant, so plain integer comparison orders
// versions. 6.14.10.6677 has the high half 393230 and the low half 662037.
constexpr uint64_t DriverVersion(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return uint64_t((a << 16) | b) << 32 | uint64_t((c << 16) | d);
}

}  // namespace

int32_t SaturateVideoBytes(int64_t bytes) { return Saturate(bytes); }

// ---- Rating

const GpuDeviceClass* GpuDeviceClassTable(uint32_t vendorId, int& count) {
  // The count is set on each path, so a loop over an unknown vendor's null table runs zero times.
  if (vendorId == kVendorNvidia) {
    count = int(std::size(kNvidiaClasses));
    return kNvidiaClasses;
  }
  if (vendorId == kVendorAti) {
    count = int(std::size(kAtiClasses));
    return kAtiClasses;
  }
  count = 0;
  return nullptr;
}

int32_t VendorDeviceClass(uint32_t vendorId, uint32_t deviceId) {
  switch (vendorId) {
    case kVendorNvidia:
    case kVendorAti: {
      int count = 0;
      const GpuDeviceClass* rows = GpuDeviceClassTable(vendorId, count);
      for (int i = 0; i < count; ++i)
        if (rows[i].deviceId == deviceId) return rows[i].gpuClass;
      return kVideoMemoryUnknown;
    }
    case kVendorIntel: return 256;
    case kVendorS3:
    case kVendorSis: return 0;
    default: return kVideoMemoryUnknown;
  }
}

// The lowest of three marks wins: class 512 with both features stays 512, and a missing feature
// brings it to 0 at most. An adapter that cannot be queried also rates 0.
int32_t RateAdapter(gpu::Direct3D& d3d, uint32_t adapter, uint32_t deviceType) {
  gpu::AdapterIdentifier id;
  gpu::Caps caps;
  if (d3d.GetAdapterIdentifier(adapter, 0, &id) != gpu::D3D_OK ||
      d3d.GetDeviceCaps(adapter, deviceType, &caps) != gpu::D3D_OK)
    return 0;
  // The low word of a shader version holds major and minor, so 0x0300 is 3.0; the high word is a
  // type tag and has to be masked off.
  const bool sm3 = (caps.VertexShaderVersion & 0xFFFF) >= 0x0300 && (caps.PixelShaderVersion & 0xFFFF) >= 0x0300;
  const bool rt64 = d3d.CheckDeviceFormat(adapter, deviceType, gpu::D3DFMT_X8R8G8B8, gpu::D3DUSAGE_RENDERTARGET,
                                          gpu::D3DRTYPE_TEXTURE, gpu::D3DFMT_A16B16G16R16) == gpu::D3D_OK;
  return std::min({VendorDeviceClass(id.VendorId, id.DeviceId), sm3 ? 768 : 0, rt64 ? 768 : 0});
}

// A configured index within the adapter count is taken whatever its rating; a negative or too
// large one starts the search. Run this before ProbeVideoMemory, which reads the vendor and driver
// version stored here.
uint32_t ChooseAdapter(gpu::Direct3D& d3d, uint32_t deviceType, int32_t& configuredAdapter, VideoMemory& memory) {
  const uint32_t count = d3d.GetAdapterCount();
  uint32_t chosen = 0;
  int32_t rating = 0;
  if (configuredAdapter >= 0 && uint32_t(configuredAdapter) < count) {
    chosen = uint32_t(configuredAdapter);
    rating = RateAdapter(d3d, chosen, deviceType);
  } else {
    int32_t best = -1;
    for (uint32_t i = 0; i < count; ++i) {
      const int32_t r = RateAdapter(d3d, i, deviceType);
      // The strict comparison keeps the first of equals: ratings 0, 512, 512 choose adapter 1.
      // Starting from -1 lets an adapter rated 0 be chosen too.
      if (r > best) {
        best = r;
        chosen = i;
      }
    }
    rating = std::max(best, 0);
  }
  // Written back, so a later call with this value skips the search while the index is still in
  // range.
  configuredAdapter = int32_t(chosen);
  memory.gpuClass = rating;
  gpu::AdapterIdentifier id;
  if (d3d.GetAdapterIdentifier(chosen, 0, &id) == gpu::D3D_OK) {
    memory.vendorId = id.VendorId;
    memory.driverVersion = uint64_t(id.DriverVersionHigh) << 32 | id.DriverVersionLow;
  }
  return chosen;
}

// ---- Figures

bool DetectVideoMemory(gpu::Direct3D& d3d, uint32_t adapter, bool extendedRuntime, gpu::AdapterMemory* figures,
                       VideoMemory& memory) {
  // True means the totals came from the adapter description. False is the other route, not
  // necessarily a failure: figuresOpen then tells whether free memory can be read, and the totals
  // stay 0 until MeasureVideoMemory fills them.
  memory.dxgiFigures = false;
  memory.figuresOpen = false;
  gpu::AdapterMemoryDesc desc;
  if (extendedRuntime && figures && figures->GetAdapterMemoryDesc(adapter, &desc)) {
    memory.localVideoMemory = Saturate(int64_t(std::min<uint64_t>(desc.dedicatedVideoMemory, INT64_MAX)));
    // Halving the cap on each part keeps the signed sum from overflowing.
    const uint64_t system = std::min<uint64_t>(desc.dedicatedSystemMemory, INT64_MAX / 2) +
                            std::min<uint64_t>(desc.sharedSystemMemory, INT64_MAX / 2);
    memory.nonLocalVideoMemory = Saturate(int64_t(system));
    memory.dxgiFigures = true;
    ZeroFiguresAndCounters(memory);
    memory.lastDeviceId.clear();
    return true;
  }
  gpu::AdapterIdentifier id;
  if (d3d.GetAdapterIdentifier(adapter, 0, &id) == gpu::D3D_OK) {
    char text[48];
    // The ids are printed as signed decimals, so a subsystem id with its top bit set appears
    // negative. Three such numbers, two commas and the terminator need at most 36 characters.
    std::snprintf(text, sizeof text, "%d,%d,%d", int(id.VendorId), int(id.DeviceId), int(id.SubSysId));
    memory.lastDeviceId = text;
  }
  memory.figuresOpen = figures && figures->OpenFreeMemory(adapter);
  memory.localVideoMemory = memory.nonLocalVideoMemory = 0;
  ZeroFiguresAndCounters(memory);
  return false;
}

// Replaces totals and free figures together, or changes nothing on failure. The 32-bit casts lose
// nothing because MeasureFree has already clamped the values.
bool MeasureVideoMemory(gpu::AdapterMemory* figures, VideoMemory& memory) {
  int64_t local = 0, nonLocal = 0, localTotal = 0, nonLocalTotal = 0;
  if (!MeasureFree(figures, memory, local, nonLocal, &localTotal, &nonLocalTotal)) return false;
  memory.localVideoMemory = int32_t(localTotal);
  memory.nonLocalVideoMemory = int32_t(nonLocalTotal);
  memory.freeLocal = int32_t(local);
  memory.freeNonLocal = int32_t(nonLocal);
  memory.allocationsSinceMeasure = 0;
  return true;
}

bool RefreshFreeVideoMemory(gpu::AdapterMemory* figures, VideoMemory& memory) {
  if (!memory.directDrawFiguresTracked) return false;
  int64_t local = 0, nonLocal = 0;
  if (!MeasureFree(figures, memory, local, nonLocal)) return false;
  // Cleared before the low-estimate test, so a refused update also waits for more than 5000
  // further units before it is due again.
  memory.allocationsSinceMeasure = 0;
  // A local estimate this low is kept: it is what the accounting says is left.
  if (memory.freeLocal <= 32 * kMiB) return false;
  memory.freeLocal = int32_t(local);
  memory.freeNonLocal = int32_t(nonLocal);
  return true;
}

// Counts units, not calls: a 10 MiB texture adds 11 of them.
bool FreeMemoryRemeasureDue(const VideoMemory& memory) {
  return memory.figuresOpen && memory.directDrawFiguresTracked && memory.allocationsSinceMeasure > 5000;
}

// Takes the smaller of 1.2 x local and local + 0.8 x non-local, less the frame buffer. With 256
// MiB local, 512 non-local gives 307.2 and 32 non-local gives 281.6. Without local memory the
// second term decides: 512 non-local gives 409.6. The totals must have been filled before this is
// called.
int32_t VideoMemoryLimitFromTotals(const VideoMemory& memory) {
  const int64_t local = memory.localVideoMemory;
  const int64_t nonLocal = memory.nonLocalVideoMemory;
  const int64_t first = local == 0 ? nonLocal : std::llround(double(local) * 1.2);
  const int64_t second = local + std::llround(double(nonLocal) * 0.8);
  return Saturate(std::min(first, second) - memory.frameBufferBytes);
}

void ProbeVideoMemory(gpu::Device* device, gpu::AdapterMemory* figures, bool fullScreen, VideoMemory& memory) {
  // These defaults stand whenever the probe ends early, so they are set before the first
  // measurement.
  memory.directDrawFiguresTracked = true;
  memory.videoMemoryLimit = kVideoMemoryUnknown;
  memory.bufferGranularity = 4096;
  memory.textureGranularity = 256;
  memory.staticVerticesNonLocal = memory.dynamicVerticesNonLocal = memory.indicesNonLocal = false;
  const bool bigVendor = memory.vendorId == kVendorNvidia || memory.vendorId == kVendorAti;
  if (bigVendor) {
    memory.textureGranularity = 32;
    memory.dynamicVerticesNonLocal = true;
  }
  // Without open free-memory figures there is nothing to probe; the limit comes from the totals
  // and refreshing is switched off.
  if (memory.dxgiFigures) {
    memory.directDrawFiguresTracked = false;
    memory.textureGranularity = memory.bufferGranularity = 4096;
    memory.dynamicVerticesNonLocal = false;
    memory.videoMemoryLimit = VideoMemoryLimitFromTotals(memory);
    return;
  }
  int64_t local = 0, nonLocal = 0;
  if (!device || !MeasureFree(figures, memory, local, nonLocal)) return;

  enum Kind { SmallTexture, LargeTexture, IndexBuffer16, VertexBuffer32, DynamicVertexBuffer, KindCount };
  DropHistogram histograms[KindCount];
  // Each step creates one resource between two readings and records how far both figures fell. The
  // resource is released at the end of the step, so the next one starts without it.
  for (int round = 0; round < 10; ++round) {
    for (int kind = 0; kind < KindCount; ++kind) {
      int64_t localBefore = 0, nonLocalBefore = 0;
      if (!MeasureFree(figures, memory, localBefore, nonLocalBefore)) return;
      gpu::ComRef<gpu::Unknown> resource;
      gpu::Result r = gpu::D3DERR_INVALIDCALL;
      switch (kind) {
        case SmallTexture:
        case LargeTexture: {
          gpu::Texture* t = nullptr;
          // The small texture has one level of 4 x 4 x 2 = 32 bytes, so its drop shows the
          // allocation step. Level count 0 asks for the full mip chain of the large one.
          const uint32_t size = kind == SmallTexture ? 4 : 256;
          r = device->CreateTexture(size, size, kind == SmallTexture ? 1 : 0, 0, gpu::D3DFMT_A1R5G5B5,
                                    gpu::D3DPOOL_DEFAULT, &t, nullptr);
          // Adopt takes over the reference that creation returned, so the ComRef's release is the
          // one that frees the texture.
          resource = gpu::ComRef<gpu::Unknown>::Adopt(t);
          break;
        }
        case IndexBuffer16: {
          gpu::IndexBuffer* b = nullptr;
          r = device->CreateIndexBuffer(65536, gpu::D3DUSAGE_WRITEONLY, gpu::D3DFMT_INDEX16, gpu::D3DPOOL_DEFAULT, &b,
                                        nullptr);
          resource = gpu::ComRef<gpu::Unknown>::Adopt(b);
          break;
        }
        case VertexBuffer32:
        case DynamicVertexBuffer: {
          gpu::VertexBuffer* b = nullptr;
          const bool dynamic = kind == DynamicVertexBuffer;
          const uint32_t usage = gpu::D3DUSAGE_WRITEONLY | (dynamic ? gpu::D3DUSAGE_DYNAMIC : 0);
          r = device->CreateVertexBuffer(dynamic ? 65536 : 32, usage, 0, gpu::D3DPOOL_DEFAULT, &b, nullptr);
          resource = gpu::ComRef<gpu::Unknown>::Adopt(b);
          break;
        }
      }
      // A failed creation leaves no sample, so a kind can miss up to three rounds and still reach
      // the required 7.
      if (r != gpu::D3D_OK || !resource) continue;
      int64_t localAfter = 0, nonLocalAfter = 0;
      if (!MeasureFree(figures, memory, localAfter, nonLocalAfter)) return;
      histograms[kind][{localBefore - localAfter, nonLocalBefore - nonLocalAfter}]++;
    }
  }

  // Stays true until a dominant drop shows that the figures follow allocations.
  bool inconclusive = true;
  std::pair<int64_t, int64_t> drops;
  if (Dominant(histograms[SmallTexture], drops)) {
    // A 32-byte texture that takes 4096 bytes of local memory sets the granularity to 4096.
    if (drops.first > drops.second) {
      memory.textureGranularity = Saturate(drops.first);
      inconclusive = false;
    } else if (drops.second > drops.first) {
      memory.directDrawFiguresTracked = false;
      inconclusive = false;
    } else if (Dominant(histograms[LargeTexture], drops)) {
      if (drops.first <= 0 && drops.second >= 1) memory.directDrawFiguresTracked = false;
      else if (drops.first == 0 && drops.second == 0) memory.textureGranularity = 4096;
    }
  }
  if (Dominant(histograms[VertexBuffer32], drops)) {
    if (drops.first > 0 && drops.second == 0) {
      memory.bufferGranularity = Saturate(drops.first);
      memory.staticVerticesNonLocal = false;
      inconclusive = false;
    } else {
      // Also taken when neither figure moved, so static vertices are then charged to non-local
      // memory.
      memory.staticVerticesNonLocal = true;
      if (drops.first == 0 && drops.second == 0) memory.bufferGranularity = 4096;
    }
  }
  if (Dominant(histograms[DynamicVertexBuffer], drops)) {
    memory.dynamicVerticesNonLocal = drops.first == 0;
    if (drops.first != 0 || drops.second != 0) inconclusive = false;
  }
  if (Dominant(histograms[IndexBuffer16], drops)) {
    // Unlike the vertex cases, a drop of 0 and 0 leaves indices in local memory.
    memory.indicesNonLocal = drops.first == 0 && drops.second >= 1;
    if (drops.first != 0 || drops.second != 0) inconclusive = false;
  }

  const bool newDriver = memory.driverVersion >= DriverVersion(6, 14, 10, 6677);
  // Comes down to: inconclusive, or an ATI adapter with a new enough driver in full screen. In
  // other cases the limit stays unknown and the figures stay tracked.
  if ((memory.vendorId == kVendorAti || inconclusive) && (inconclusive || (newDriver && fullScreen))) {
    memory.directDrawFiguresTracked = false;
    memory.videoMemoryLimit = VideoMemoryLimitFromTotals(memory);
  }
}

// Local memory below 128 MiB is topped up with non-local: 64 + 512 gives 576 MiB, while 64 + 64
// gives 128 and is raised to the minimum of 256.
int32_t DefaultTextureMemoryBytes(const VideoMemory& memory) {
  if (!memory.figuresOpen && !memory.dxgiFigures) return 256 * kMiB;
  int64_t bytes = memory.localVideoMemory;
  if (bytes < 128 * kMiB) bytes += memory.nonLocalVideoMemory;
  return Saturate(std::max<int64_t>(bytes, 256 * kMiB));
}

// ---- Accounting

void AccountVertexMemory(VideoMemory& memory, int64_t bytes, bool dynamicUsage) {
  // Bytes are positive for an allocation and negative for a release. The total takes the exact
  // size, the free figure the rounded one. A release must pass the same dynamicUsage as its
  // allocation, or the other memory kind is credited.
  Add(memory.allocatedVertexBytes, bytes);
  const int64_t adjusted = RoundToGranularity(bytes, memory.bufferGranularity);
  const bool nonLocal = dynamicUsage ? memory.dynamicVerticesNonLocal : memory.staticVerticesNonLocal;
  Add(nonLocal ? memory.freeNonLocal : memory.freeLocal, -adjusted);
  // The size counts without its sign, so a release adds units as well: 3 MiB adds 4, and anything
  // below 1 MiB adds 1.
  CountAllocation(memory, (bytes < 0 ? -bytes : bytes) / kMiB + 1);
}

void AccountIndexMemory(VideoMemory& memory, int64_t bytes) {
  Add(memory.allocatedIndexBytes, bytes);
  const int64_t adjusted = RoundToGranularity(bytes, memory.bufferGranularity);
  Add(memory.indicesNonLocal ? memory.freeNonLocal : memory.freeLocal, -adjusted);
  // An index buffer adds one unit whatever its size.
  CountAllocation(memory, 1);
}

void AccountTextureMemory(VideoMemory& memory, int64_t bytes) {
  // Charged to local memory exactly as passed; no rounding happens here.
  Add(memory.freeLocal, -bytes);
  CountAllocation(memory, (bytes < 0 ? -bytes : bytes) / kMiB + 1);
}

int32_t TextureLevelGranularity(const VideoMemory& memory) {
  // The stored granularity can be as low as 32, which is returned as 256.
  return std::clamp(memory.textureGranularity, 256, 262144);
}

// ---- The scheduled reset

double MemoryWear(const VideoMemory& memory) {
  // Two fractions add up, so 720000 units and 216000 frames reach 1.0 together.
  return double(memory.allocationUnits) / 1440000.0 + double(memory.presentedFrames) / 432000.0;
}

// The frame test holds back a reset when heavy loading alone has pushed the wear past 1.0.
bool ScheduledResetDue(const VideoMemory& memory) { return memory.presentedFrames > 3600 && MemoryWear(memory) >= 1.0; }

// Ignores wear but keeps the frame test, so once the counters are reset, repeated buffer failures
// cannot call for another reset until 3600 more frames have passed.
bool BufferFailureResetDue(const VideoMemory& memory) { return memory.presentedFrames > 3600; }

void NoteFramePresented(VideoMemory& memory) { Add(memory.presentedFrames, 1); }

// allocationsSinceMeasure is left alone, since it belongs to the remeasuring and not to the wear.
void ResetMemoryCounters(VideoMemory& memory) {
  memory.presentedFrames = 0;
  memory.allocationUnits = 0;
}

// ---- Status

std::string VideoMemoryStatus(const VideoMemory& memory, gpu::AdapterMemory* figures, gpu::Device* device,
                              int64_t textureBytes) {
  // The estimates are loaded first and remain if measuring fails. A successful reading goes into
  // the text alone; memory is const and keeps its estimates.
  int64_t local = memory.freeLocal, nonLocal = memory.freeNonLocal;
  MeasureFree(figures, memory, local, nonLocal);
  // Added in 64 bits and printed unsigned, so a sum between 2 and 4 GiB still reads correctly.
  const uint32_t alloc =
      uint32_t(int64_t(memory.allocatedVertexBytes) + int64_t(memory.allocatedIndexBytes) + textureBytes);
  const long long dx9 = device ? (long long)device->GetAvailableTextureMem() : 0;
  platform::MemoryStatus status{};
  const long long virt = platform::GetMemoryStatus(status) ? (long long)status.availVirtual : 0;
  char text[192];
  std::snprintf(text, sizeof text, "VID: alloc %u, limit %d, free: local %d, nonlocal %d, DX9 %lld, virt. %lld", alloc,
                memory.videoMemoryLimit, int(local), int(nonLocal), dx9, virt);
  return text;
}
