// The adapter rating and choice over fake adapters of the recording device, the video-memory
// figures and their saturation, the allocation-model probe against a driver model that charges
// each kind of resource its own way, the accounting and the scheduled reset.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "d3d9/video_memory.hpp"
#include "platform/gpu/adapter_memory.hpp"
#include "platform/gpu/recording_device.hpp"

namespace gpu = platform::gpu;

namespace {

// Typed as int64_t so that byte counts built from it are computed in 64 bits; 2048 * kMiB already
// exceeds a signed 32-bit int.
constexpr int64_t kMiB = 1 << 20;
// Direct3D 9 version tokens: the high word tells vertex (0xFFFE) from pixel (0xFFFF) shaders, and
// the low word holds major and minor version, so 0x0300 is 3.0.
constexpr uint32_t kSm3Vs = 0xFFFE0300u, kSm3Ps = 0xFFFF0300u, kSm2Vs = 0xFFFE0200u, kSm2Ps = 0xFFFF0200u;

struct FakeAdapter {
  uint32_t vendor, device;
  bool sm3, rt64;
};

// Builds one identifier and one caps entry per fake, pushed in list order, so a fake's index in
// the list is its adapter ordinal. Everything not overwritten here comes from the default
// recording configuration.
gpu::RecordingConfig ConfigOf(const std::vector<FakeAdapter>& adapters) {
  gpu::RecordingConfig config = gpu::DefaultRecordingConfig();
  config.adapterCount = uint32_t(adapters.size());
  for (const FakeAdapter& a : adapters) {
    gpu::AdapterIdentifier id = config.identifier;
    id.VendorId = a.vendor;
    id.DeviceId = a.device;
    // The same for every fake; it comes back as the last number of the device id strings, as in
    // "4318,241,5".
    id.SubSysId = 5;
    config.adapterIdentifiers.push_back(id);
    gpu::Caps caps = config.caps;
    caps.VertexShaderVersion = a.sm3 ? kSm3Vs : kSm2Vs;
    caps.PixelShaderVersion = a.sm3 ? kSm3Ps : kSm2Ps;
    config.adapterCaps.push_back(caps);
  }
  // The recording device answers format checks for all its adapters alike: 64-bit render
  // targets are taken away for every adapter when the first fake lacks them.
  if (!adapters.empty() && !adapters[0].rt64)
    for (gpu::FormatSupport& f : config.formats)
      if (f.format == gpu::D3DFMT_A16B16G16R16) f.usage &= ~gpu::D3DUSAGE_RENDERTARGET;
  return config;
}

gpu::ComRef<gpu::RecordingDirect3D> Factory(const std::vector<FakeAdapter>& adapters) {
  return gpu::ComRef<gpu::RecordingDirect3D>::Adopt(gpu::CreateRecordingDirect3D(ConfigOf(adapters)));
}

// Each case gets a factory with a single adapter, so ordinal 0 is the fake under test and its own
// rt64 flag decides the format support that ConfigOf leaves in place.
TEST(AdapterRating, RatesEachFakeAdapterByVendorTableShaderModelAndRenderTargets) {
  struct Case {
    const char* name;
    FakeAdapter adapter;
    int32_t rating;
  };
  // The capability checks outrank the device table: the row listed as 768 drops to 0 once shader
  // model 3 is missing. A device or vendor that no table knows gets the top class, 768, as long as
  // both capabilities are present.
  const Case cases[] = {
      {"Intel with shader model 3", {kVendorIntel, 0x2A42, true, true}, 256},
      {"unknown vendor, sm3 and 64-bit targets", {0x1AB8, 0x0001, true, true}, 768},
      {"unknown vendor without sm3", {0x1AB8, 0x0001, false, true}, 0},
      {"unknown vendor without 64-bit targets", {0x1AB8, 0x0001, true, false}, 0},
      {"GeForce 6600 GT row", {kVendorNvidia, 0x00F1, true, true}, 0},
      {"GeForce 7800 GS row", {kVendorNvidia, 0x00F5, true, true}, 256},
      {"nForce 780a SLI row", {kVendorNvidia, 0x084C, true, true}, 512},
      {"unlisted NVIDIA device", {kVendorNvidia, 0x7FFF, true, true}, 768},
      {"AMD 760G row", {kVendorAti, 0x9616, true, true}, 512},
      {"RADEON X850 XT row", {kVendorAti, 0x5D52, true, true}, 0},
      {"listed 768 row without sm3", {kVendorAti, 0x9440, false, true}, 0},
      {"S3", {kVendorS3, 0x8D04, true, true}, 0},
      {"SiS", {kVendorSis, 0x0330, true, true}, 0},
  };
  for (const Case& c : cases) {
    auto d3d = Factory({c.adapter});
    EXPECT_EQ(RateAdapter(*d3d.Get(), 0, gpu::D3DDEVTYPE_HAL), c.rating) << c.name;
  }
}

TEST(AdapterRating, ClassTablesHoldOnlyTheFourClassesAndUniqueDevices) {
  for (uint32_t vendor : {kVendorNvidia, kVendorAti}) {
    int count = 0;
    const GpuDeviceClass* rows = GpuDeviceClassTable(vendor, count);
    ASSERT_GT(count, 0);
    std::set<uint16_t> ids;
    for (int i = 0; i < count; ++i) {
      EXPECT_TRUE(rows[i].gpuClass == 0 || rows[i].gpuClass == 256 || rows[i].gpuClass == 512 ||
                  rows[i].gpuClass == 768)
          << rows[i].name;
      // insert() returns false in .second for an id already in the set, so a duplicated row fails
      // here under its own name.
      EXPECT_TRUE(ids.insert(rows[i].deviceId).second) << rows[i].name;
    }
  }
  // Starts at -1 so that the 0 expected below proves the function writes the count even when it
  // has no table to return.
  int count = -1;
  EXPECT_EQ(GpuDeviceClassTable(kVendorIntel, count), nullptr);
  EXPECT_EQ(count, 0);
}

// Adapters 2 and 3 tie at 768 and the lower ordinal must win. A valid configured ordinal is taken
// even when its rating is worse, as with 0 and its 256.
TEST(AdapterChoice, TakesTheConfiguredAdapterOrTheFirstOfTheBestRating) {
  // Ratings 256, 512, 768, 768.
  auto d3d = Factory({{kVendorIntel, 1, true, true},
                      {kVendorNvidia, 0x084C, true, true},
                      {kVendorAti, 0x9440, true, true},
                      {0x1AB8, 2, true, true}});
  struct Case {
    int32_t configured;
    uint32_t chosen;
    int32_t gpuClass;
  };
  // With four adapters, -1, 4 and -7 all lie outside 0 to 3 and fall back to the best rating,
  // which is adapter 2.
  const Case cases[] = {{-1, 2, 768}, {1, 1, 512}, {0, 0, 256}, {4, 2, 768}, {-7, 2, 768}};
  for (const Case& c : cases) {
    VideoMemory memory;
    // A mutable copy, because ChooseAdapter takes the configured ordinal by reference and writes
    // the chosen one back into it.
    int32_t configured = c.configured;
    EXPECT_EQ(ChooseAdapter(*d3d.Get(), gpu::D3DDEVTYPE_HAL, configured, memory), c.chosen) << c.configured;
    EXPECT_EQ(configured, int32_t(c.chosen));
    EXPECT_EQ(memory.gpuClass, c.gpuClass);
    EXPECT_EQ(memory.vendorId, d3d->Config().adapterIdentifiers[c.chosen].VendorId);
  }

  // With no adapters the choice still yields ordinal 0, with class 0. The class is preset to 512
  // to show that a stale value is overwritten.
  auto none = Factory({});
  VideoMemory memory;
  memory.gpuClass = 512;
  int32_t configured = -1;
  EXPECT_EQ(ChooseAdapter(*none.Get(), gpu::D3DDEVTYPE_HAL, configured, memory), 0u);
  EXPECT_EQ(configured, 0);
  EXPECT_EQ(memory.gpuClass, 0);
}

// The adapter description and the free-memory figures of a fake system.
class FakeFigures final : public gpu::AdapterMemory {
public:
  bool hasDesc = true;
  bool canOpen = true;
  uint32_t descAdapter = 0;  // the adapter whose monitor has an output
  gpu::AdapterMemoryDesc desc;
  uint64_t localTotal = 256 * kMiB, nonLocalTotal = 512 * kMiB;
  uint64_t localFree = 200 * kMiB, nonLocalFree = 500 * kMiB;
  // All bits set means that nothing has been opened; GetAvailableVidMem fails in that state.
  uint32_t opened = ~0u;

  // Answers for one adapter only and leaves *out untouched on failure, so a test can make the
  // description missing for the adapter it asks about.
  bool GetAdapterMemoryDesc(uint32_t adapter, gpu::AdapterMemoryDesc* out) override {
    if (!hasDesc || adapter != descAdapter) return false;
    *out = desc;
    return true;
  }
  // Records the ordinal only on success, so a refused open keeps the free figures unavailable.
  bool OpenFreeMemory(uint32_t adapter) override {
    if (canOpen) opened = adapter;
    return canOpen;
  }
  bool GetAvailableVidMem(bool local, uint64_t* total, uint64_t* free) override {
    if (opened == ~0u) return false;
    *total = local ? localTotal : nonLocalTotal;
    *free = local ? localFree : nonLocalFree;
    return true;
  }
};

TEST(VideoMemoryFigures, AdapterDescriptionTotalsSaturateAtTheSigned32BitLimit) {
  auto d3d = Factory({{kVendorNvidia, 0x084C, true, true}, {kVendorAti, 0x9616, true, true}});
  gpu::ComRef<FakeFigures> figures = gpu::ComRef<FakeFigures>::Adopt(new FakeFigures);
  figures->descAdapter = 1;
  // 6 GiB and 3 GiB lie beyond the signed 32-bit maximum while 1 GiB alone does not, so both
  // totals have to be clamped to give the values expected below.
  figures->desc = {uint64_t(6) << 30, uint64_t(1) << 30, uint64_t(3) << 30};

  VideoMemory memory;
  // Stale values planted so that the expectations after detection show the free figure, the frame
  // counter and the device id being cleared.
  memory.freeLocal = 77;
  memory.presentedFrames = 9;
  memory.lastDeviceId = "old";
  ASSERT_TRUE(DetectVideoMemory(*d3d.Get(), 1, true, figures.Get(), memory));
  EXPECT_TRUE(memory.dxgiFigures);
  EXPECT_EQ(memory.localVideoMemory, 2147483647);
  EXPECT_EQ(memory.nonLocalVideoMemory, 2147483647);
  EXPECT_EQ(memory.freeLocal, 0);
  EXPECT_EQ(memory.presentedFrames, 0);
  EXPECT_EQ(memory.lastDeviceId, "");

  // The probe with such figures: min(round(local x 1.2), local + round(non-local x 0.8)) is
  // beyond the range and saturates.
  ProbeVideoMemory(nullptr, figures.Get(), true, memory);
  EXPECT_FALSE(memory.directDrawFiguresTracked);
  EXPECT_EQ(memory.textureGranularity, 4096);
  EXPECT_EQ(memory.bufferGranularity, 4096);
  EXPECT_EQ(memory.videoMemoryLimit, 2147483647);

  // Figures within range: 512 MiB local, 1 GiB non-local, 32 MiB of frame buffers.
  memory.localVideoMemory = 512 * kMiB;
  memory.nonLocalVideoMemory = 1024 * kMiB;
  memory.frameBufferBytes = 32 * kMiB;
  // round(512 MiB x 1.2) is 644245094. The other term, 512 MiB plus 0.8 of 1 GiB, is 1395864371,
  // so the first is the smaller; less 32 MiB of frame buffers the limit is 610690662.
  EXPECT_EQ(VideoMemoryLimitFromTotals(memory), int32_t(std::llround(512 * kMiB * 1.2)) - 32 * kMiB);
  memory.localVideoMemory = 0;  // the non-local total stands for the first term
  // Now the terms are round(1 GiB x 1.2) and 0 + round(1 GiB x 0.8); the second is smaller,
  // 858993459, and leaves 825439027 after the frame buffers.
  EXPECT_EQ(VideoMemoryLimitFromTotals(memory), int32_t(std::llround(1024 * kMiB * 0.8)) - 32 * kMiB);
  memory.localVideoMemory = 64 * kMiB;
  memory.nonLocalVideoMemory = 16 * kMiB;
  // Both terms meet here: 64 MiB x 1.2 and 64 MiB + 16 MiB x 0.8 each round to 80530637, which
  // leaves 46976205.
  EXPECT_EQ(VideoMemoryLimitFromTotals(memory), 64 * kMiB + int32_t(std::llround(16 * kMiB * 0.8)) - 32 * kMiB);

  // Values above the limit are clamped, the limit itself passes unchanged, and a small negative
  // value is kept rather than raised to zero.
  EXPECT_EQ(SaturateVideoBytes(int64_t(1) << 40), 2147483647);
  EXPECT_EQ(SaturateVideoBytes(2147483647), 2147483647);
  EXPECT_EQ(SaturateVideoBytes(-5), -5);
}

TEST(VideoMemoryFigures, WithoutTheDescriptionTheDeviceIdIsKeptAndTheFreeFiguresOpen) {
  auto d3d = Factory({{kVendorNvidia, 241, true, true}, {kVendorAti, 0x9616, true, true}});
  gpu::ComRef<FakeFigures> figures = gpu::ComRef<FakeFigures>::Adopt(new FakeFigures);
  figures->descAdapter = 1;  // an output only for the other adapter's monitor

  VideoMemory memory;
  memory.localVideoMemory = 5;
  // The result tells only whether the description was found. It is false here although the free
  // figures were opened for adapter 0, as the next expectations show.
  EXPECT_FALSE(DetectVideoMemory(*d3d.Get(), 0, true, figures.Get(), memory));
  EXPECT_FALSE(memory.dxgiFigures);
  EXPECT_TRUE(memory.figuresOpen);
  EXPECT_EQ(figures->opened, 0u);
  // Vendor, device and subsystem ids in decimal: 0x10DE is 4318, then 241, then the 5 set by
  // ConfigOf.
  EXPECT_EQ(memory.lastDeviceId, "4318,241,5");
  EXPECT_EQ(memory.localVideoMemory, 0);
  EXPECT_EQ(DefaultTextureMemoryBytes(memory), 256 * kMiB);  // totals not measured yet

  // Device creation measures them; 4 GiB of local memory saturates.
  figures->localTotal = uint64_t(4) << 30;
  figures->localFree = uint64_t(3) << 30;
  // Measuring fills totals and free figures together and clamps each one: 4 GiB total and 3 GiB
  // free both become 2147483647.
  ASSERT_TRUE(MeasureVideoMemory(figures.Get(), memory));
  EXPECT_EQ(memory.localVideoMemory, 2147483647);
  EXPECT_EQ(memory.freeLocal, 2147483647);
  EXPECT_EQ(memory.nonLocalVideoMemory, 512 * kMiB);
  EXPECT_EQ(DefaultTextureMemoryBytes(memory), 2147483647);
  memory.localVideoMemory = 64 * kMiB;  // small local memory borrows the non-local total
  EXPECT_EQ(DefaultTextureMemoryBytes(memory), 576 * kMiB);

  // Without the extended runtime the description is not asked at all.
  VideoMemory other;
  // Adapter 1 does have a description in this fake, so the false result comes from the third
  // argument alone.
  EXPECT_FALSE(DetectVideoMemory(*d3d.Get(), 1, false, figures.Get(), other));
  EXPECT_EQ(other.lastDeviceId, "4098,38422,5");

  // No figures on this system: nothing open, the fall-backs stand.
  VideoMemory bare;
  EXPECT_FALSE(DetectVideoMemory(*d3d.Get(), 0, true, nullptr, bare));
  EXPECT_FALSE(bare.figuresOpen);
  EXPECT_FALSE(MeasureVideoMemory(nullptr, bare));
  // With neither device nor figures the probe leaves the limit at its maximum and the tracking on,
  // unlike a probe that runs but sees no movement.
  ProbeVideoMemory(nullptr, nullptr, false, bare);
  EXPECT_EQ(bare.videoMemoryLimit, 2147483647);
  EXPECT_TRUE(bare.directDrawFiguresTracked);
  EXPECT_EQ(DefaultTextureMemoryBytes(bare), 256 * kMiB);
}

// A driver model over the recording device: the free figures drop by what the device holds,
// rounded to the granularity of the kind of the resource created last and charged to local or
// non-local memory as that kind says.
class DriverModel final : public gpu::AdapterMemory {
public:
  // How one kind of resource is charged: the step its bytes are rounded up to, and which of the
  // two memories pays.
  struct Placement {
    int64_t granularity;
    bool nonLocal;
  };
  Placement texture{4096, false}, staticBuffer{4096, false}, dynamicBuffer{4096, false}, indexBuffer{4096, false};
  bool frozen = false;  // figures that never move

  // Takes the device's available texture memory as the baseline, so only what is created after
  // this point counts as held. Build the model after the device and before the probe.
  DriverModel(gpu::RecordingDirect3D* d3d, gpu::Device* device) : d3d_(d3d), device_(device) {
    base_ = device_->GetAvailableTextureMem();
  }
  bool GetAdapterMemoryDesc(uint32_t, gpu::AdapterMemoryDesc*) override { return false; }
  bool OpenFreeMemory(uint32_t) override { return true; }
  bool GetAvailableVidMem(bool local, uint64_t* total, uint64_t* free) override {
    *total = local ? 256 * kMiB : 512 * kMiB;
    // Widened to 64 bits before subtracting, so that more memory available than at the baseline
    // gives a negative number instead of wrapping; it is then treated as nothing held.
    int64_t held = int64_t(base_) - int64_t(device_->GetAvailableTextureMem());
    const Placement p = LastCreated();
    // A query for one memory sees a charge only when the last created kind is placed there; the
    // other memory keeps its full free figure. The rounding applies to the sum held, not to each
    // resource: with a granularity of 1024, 1 byte costs 1024 and 1025 bytes cost 2048.
    if (frozen || held <= 0 || p.nonLocal != !local) held = 0;
    else held = (held + p.granularity - 1) / p.granularity * p.granularity;
    *free = uint64_t((local ? 200 * kMiB : 400 * kMiB) - held);
    return true;
  }

private:
  // Walks the device's call log backwards to the newest creation call; rfind with position 0 is a
  // prefix test. Renaming a logged call or changing its argument order would break the match
  // without a compile error.
  Placement LastCreated() const {
    const std::vector<std::string> calls = d3d_->Calls();
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->rfind("CreateTexture(", 0) == 0) return texture;
      if (it->rfind("CreateIndexBuffer(", 0) == 0) return indexBuffer;
      // Must come before the general vertex buffer test, whose prefix also matches this call. The
      // size 65536 is what marks a buffer as the dynamic one, so the model depends on the size the
      // probe asks for.
      if (it->rfind("CreateVertexBuffer(65536", 0) == 0) return dynamicBuffer;
      if (it->rfind("CreateVertexBuffer(", 0) == 0) return staticBuffer;
    }
    return texture;
  }
  // Plain pointers without a reference of their own: the factory and the device must outlive the
  // model's last query.
  gpu::RecordingDirect3D* d3d_;
  gpu::Device* device_;
  uint32_t base_ = 0;
};

// Sets the memory state by hand to what detection and measuring would leave, so each test runs
// only the probe. Tests change the model's placements before calling it.
class ProbeTest : public ::testing::Test {
protected:
  void SetUp() override {
    d3d_ = Factory({{kVendorIntel, 1, true, true}});
    gpu::PresentParameters pp;
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 360;
    pp.BackBufferFormat = gpu::D3DFMT_X8R8G8B8;
    ASSERT_EQ(d3d_->CreateDevice(0, gpu::D3DDEVTYPE_HAL, 0, 0, &pp, device_.Out()), gpu::D3D_OK);
    model_ = gpu::ComRef<DriverModel>::Adopt(new DriverModel(d3d_.Get(), device_.Get()));
    memory_.vendorId = kVendorIntel;
    memory_.figuresOpen = true;
    memory_.localVideoMemory = 256 * kMiB;
    memory_.nonLocalVideoMemory = 512 * kMiB;
  }
  // The model is declared last and so destroyed first, before the device and factory it points to.
  gpu::ComRef<gpu::RecordingDirect3D> d3d_;
  gpu::ComRef<gpu::Device> device_;
  gpu::ComRef<DriverModel> model_;
  VideoMemory memory_;
};

// The probe works the granularities out from how far the free figures drop, so the values set in
// the model must come back exactly. Full screen is passed as true to show that it changes nothing
// for this vendor.
TEST_F(ProbeTest, EverythingLocalGivesTheDriversGranularities) {
  model_->texture = {1024, false};
  model_->staticBuffer = {256, false};
  ProbeVideoMemory(device_.Get(), model_.Get(), true, memory_);
  EXPECT_EQ(memory_.textureGranularity, 1024);
  EXPECT_EQ(memory_.bufferGranularity, 256);
  EXPECT_FALSE(memory_.staticVerticesNonLocal);
  EXPECT_FALSE(memory_.dynamicVerticesNonLocal);
  EXPECT_FALSE(memory_.indicesNonLocal);
  EXPECT_TRUE(memory_.directDrawFiguresTracked);
  EXPECT_EQ(memory_.videoMemoryLimit, 2147483647);
  EXPECT_EQ(d3d_->LiveDefaultPoolResources(), 0u);  // every probe resource was released
}

// Each buffer kind is created and judged separately. Textures stay local here, which is enough for
// the tracking to remain on.
TEST_F(ProbeTest, BuffersInNonLocalMemoryAreFound) {
  model_->staticBuffer = {4096, true};
  model_->dynamicBuffer = {4096, true};
  model_->indexBuffer = {4096, true};
  ProbeVideoMemory(device_.Get(), model_.Get(), false, memory_);
  EXPECT_TRUE(memory_.staticVerticesNonLocal);
  EXPECT_TRUE(memory_.dynamicVerticesNonLocal);
  EXPECT_TRUE(memory_.indicesNonLocal);
  EXPECT_EQ(memory_.textureGranularity, 4096);
  EXPECT_TRUE(memory_.directDrawFiguresTracked);
}

TEST_F(ProbeTest, TexturesChargedToNonLocalMemoryStopTheTracking) {
  model_->texture = {4096, true};
  ProbeVideoMemory(device_.Get(), model_.Get(), false, memory_);
  EXPECT_FALSE(memory_.directDrawFiguresTracked);
  EXPECT_EQ(memory_.videoMemoryLimit, 2147483647);  // the probe was conclusive (buffers local)
}

// Free local memory that does not drop for a buffer reads as a buffer placed elsewhere, hence the
// non-local flags. Granularities fall back to 4096, and the limit is derived from the totals:
// 322122547 less 8 MiB gives 313733939.
TEST_F(ProbeTest, FiguresThatNeverMoveLeaveTheProbeInconclusive) {
  model_->frozen = true;
  memory_.frameBufferBytes = 8 * kMiB;
  ProbeVideoMemory(device_.Get(), model_.Get(), false, memory_);
  EXPECT_EQ(memory_.textureGranularity, 4096);
  EXPECT_EQ(memory_.bufferGranularity, 4096);
  EXPECT_TRUE(memory_.staticVerticesNonLocal);
  EXPECT_TRUE(memory_.dynamicVerticesNonLocal);
  EXPECT_FALSE(memory_.directDrawFiguresTracked);
  EXPECT_EQ(memory_.videoMemoryLimit, int32_t(std::llround(256 * kMiB * 1.2)) - 8 * kMiB);
}

TEST_F(ProbeTest, TheAtiDriverRuleAppliesToNewDriversInFullScreenOnly) {
  memory_.vendorId = kVendorAti;
  struct Case {
    uint32_t high, low;
    bool fullScreen, tracked;
  };
  // The boundary is version 6.14.10.6677, packed as four 16-bit parts. Build 6677 stops the
  // tracking and 6676 does not; 7.0 with a low half of 0 also stops it, so the high half has to
  // weigh more than the low one.
  const Case cases[] = {
      {(6u << 16) | 14, (10u << 16) | 6677, true, false},
      {(6u << 16) | 14, (10u << 16) | 6676, true, true},
      {(6u << 16) | 14, (10u << 16) | 6677, false, true},
      {(7u << 16) | 0, 0, true, false},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so the tracking flag and limit left by one probe do not carry
    // over into the next.
    VideoMemory memory = memory_;
    memory.driverVersion = uint64_t(c.high) << 32 | c.low;
    ProbeVideoMemory(device_.Get(), model_.Get(), c.fullScreen, memory);
    EXPECT_EQ(memory.directDrawFiguresTracked, c.tracked) << c.low << " " << c.fullScreen;
    // When this rule stops the tracking a finite limit takes over, unlike the case of textures
    // charged to non-local memory, where the limit stays at its maximum.
    EXPECT_EQ(memory.videoMemoryLimit == 2147483647, c.tracked);
  }
}

TEST(VideoMemoryAccounting, RoundsToTheGranularityAndChargesTheKindsMemory) {
  VideoMemory m;
  m.bufferGranularity = 4096;
  m.freeLocal = 100 * kMiB;
  m.freeNonLocal = 50 * kMiB;
  m.dynamicVerticesNonLocal = true;

  // The byte counter takes the exact size while the free estimate takes the rounded one: 1 byte
  // costs 4096. The release must round away from zero, -1 to -4096, or the estimate would drift
  // with each pair.
  AccountVertexMemory(m, 1, false);
  EXPECT_EQ(m.allocatedVertexBytes, 1);
  EXPECT_EQ(m.freeLocal, 100 * kMiB - 4096);
  AccountVertexMemory(m, -1, false);  // a release gives the rounded amount back
  EXPECT_EQ(m.freeLocal, 100 * kMiB);
  EXPECT_EQ(m.allocatedVertexBytes, 0);
  EXPECT_EQ(m.allocationUnits, 2);  // releases count too

  // 3 MiB + 5 rounds up to 3 MiB + 4096. It adds 4 units, one for the call and one for each whole
  // MiB; the 2 MiB texture below adds 3 in the same way.
  AccountVertexMemory(m, 3 * kMiB + 5, true);  // dynamic: non-local here
  EXPECT_EQ(m.freeNonLocal, 50 * kMiB - (3 * kMiB + 4096));
  EXPECT_EQ(m.allocationUnits, 2 + 4);

  AccountIndexMemory(m, 8192);
  EXPECT_EQ(m.allocatedIndexBytes, 8192);
  EXPECT_EQ(m.freeLocal, 100 * kMiB - 8192);
  EXPECT_EQ(m.allocationUnits, 7);  // an index allocation counts 1 whatever its size

  AccountTextureMemory(m, 2 * kMiB);
  EXPECT_EQ(m.freeLocal, 100 * kMiB - 8192 - 2 * kMiB);
  EXPECT_EQ(m.allocationUnits, 10);
  // Both counters advance together; only a new measurement clears this one on its own.
  EXPECT_EQ(m.allocationsSinceMeasure, 10);

  // The estimates saturate instead of wrapping.
  VideoMemory full;
  // Taking 1 GiB from this value would pass the lower 32-bit limit, and adding 1 MiB to 2147483000
  // further down would pass the upper one, so both ends of the range are covered.
  full.freeLocal = -2147483647;
  AccountTextureMemory(full, 1 << 30);
  EXPECT_EQ(full.freeLocal, INT32_MIN);
  full.allocatedVertexBytes = 2147483000;
  AccountVertexMemory(full, 1 << 20, false);
  EXPECT_EQ(full.allocatedVertexBytes, 2147483647);

  // The granularity for texture levels is held between 256 and 262144: 32 is raised to the lower
  // bound and 1 MiB is cut to the upper.
  m.textureGranularity = 32;
  EXPECT_EQ(TextureLevelGranularity(m), 256);
  m.textureGranularity = 1 << 20;
  EXPECT_EQ(TextureLevelGranularity(m), 262144);
}

TEST(VideoMemoryAccounting, FreeFiguresAreMeasuredAgainAfter5000UnitsAndKeptAbove32MiB) {
  gpu::ComRef<FakeFigures> figures = gpu::ComRef<FakeFigures>::Adopt(new FakeFigures);
  // The fake refuses its figures until opened, so the flag set on the memory state below would not
  // be enough for a refresh.
  figures->OpenFreeMemory(0);
  VideoMemory m;
  m.figuresOpen = true;
  m.allocationsSinceMeasure = 5000;
  EXPECT_FALSE(FreeMemoryRemeasureDue(m));
  m.allocationsSinceMeasure = 5001;
  EXPECT_TRUE(FreeMemoryRemeasureDue(m));

  m.freeLocal = 100 * kMiB;
  EXPECT_TRUE(RefreshFreeVideoMemory(figures.Get(), m));
  EXPECT_EQ(m.freeLocal, 200 * kMiB);
  EXPECT_EQ(m.freeNonLocal, 500 * kMiB);
  EXPECT_EQ(m.allocationsSinceMeasure, 0);

  // Exactly 32 MiB still counts as low: the estimate is kept and the call returns false. The
  // counter is cleared all the same, so the next measurement waits for another 5001 units.
  m.freeLocal = 32 * kMiB;  // an estimate this low stays
  m.allocationsSinceMeasure = 6000;
  EXPECT_FALSE(RefreshFreeVideoMemory(figures.Get(), m));
  EXPECT_EQ(m.freeLocal, 32 * kMiB);
  EXPECT_EQ(m.freeNonLocal, 500 * kMiB);
  EXPECT_EQ(m.allocationsSinceMeasure, 0);

  // With the tracking off no measurement falls due, however many units have piled up.
  m.directDrawFiguresTracked = false;
  m.allocationsSinceMeasure = 6000;
  EXPECT_FALSE(FreeMemoryRemeasureDue(m));
}

// Wear is frames / 432000 + units / 1440000, and a reset is due once it reaches 1 with more than
// 3600 frames presented. In these cases the reset after a buffer failure depends on the frame
// count alone, whatever the wear.
TEST(ScheduledReset, IsDueWhenTheWearReachesOneAfterMoreThan3600Frames) {
  struct Case {
    int32_t frames, units;
    bool due, afterFailure;
  };
  const Case cases[] = {
      {3600, 2000000, false, false},  // worn, but too soon
      {3601, 1440000, true, true},    // the allocation term alone
      {3601, 1400000, false, true},   // 0.972 + 0.008
      {432000, 0, true, true},  // two hours at 60 frames per second
      {431999, 0, false, true},
      {216000, 720000, true, true},  // half of each
      {0, 0, false, false},
  };
  for (const Case& c : cases) {
    VideoMemory m;
    m.presentedFrames = c.frames;
    m.allocationUnits = c.units;
    EXPECT_EQ(ScheduledResetDue(m), c.due) << c.frames << " " << c.units;
    EXPECT_EQ(BufferFailureResetDue(m), c.afterFailure) << c.frames;
  }

  VideoMemory m;
  // One frame short of the threshold, so the single frame noted next is what makes the reset due.
  m.presentedFrames = 431999;
  NoteFramePresented(m);
  EXPECT_TRUE(ScheduledResetDue(m));
  ResetMemoryCounters(m);
  EXPECT_EQ(m.presentedFrames, 0);
  EXPECT_EQ(m.allocationUnits, 0);
  EXPECT_FALSE(ScheduledResetDue(m));
}

TEST(VideoMemoryStatusLine, PrintsBufferAndTextureBytesLimitAndFreeFigures) {
  gpu::ComRef<FakeFigures> figures = gpu::ComRef<FakeFigures>::Adopt(new FakeFigures);
  VideoMemory m;
  m.allocatedVertexBytes = 1000;
  m.allocatedIndexBytes = 24;
  m.freeLocal = 11;
  m.freeNonLocal = 22;
  const std::string closed = VideoMemoryStatus(m, figures.Get(), nullptr, 3000);
  // 4024 is 1000 vertex, 24 index and the 3000 texture bytes passed in. With the figures closed
  // the stored estimates 11 and 22 are printed. Only the prefix is compared, since the text after
  // "virt." is not fixed by this test.
  EXPECT_EQ(closed.rfind("VID: alloc 4024, limit 2147483647, free: local 11, nonlocal 22, DX9 0, virt. ", 0), 0u)
      << closed;
  figures->OpenFreeMemory(0);
  // From here the line shows the figures read from the system, 200 MiB and 500 MiB in bytes,
  // instead of the stored 11 and 22.
  m.figuresOpen = true;
  const std::string open = VideoMemoryStatus(m, figures.Get(), nullptr, 0);
  EXPECT_NE(open.find("free: local 209715200, nonlocal 524288000"), std::string::npos) << open;
}

}  // namespace
