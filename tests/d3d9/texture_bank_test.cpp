// The renderer's textures and bank over the recording device: level headers and formats, the
// usage and memory tables, level loading within the frame's loading budget, surface reuse,
// out-of-memory handling and the flush.

#include <gtest/gtest.h>

#include "core/diagnostics/frame_time_budget.hpp"
#include "platform/gpu/recording_device.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "texture_bank_fixture.hpp"

namespace texture_bank_testing {
namespace {

using namespace platform::gpu;

class TextureBankTest : public ::testing::Test {
protected:
  void SetUp() override {
    d3d_ = CreateRecordingDirect3D();
    PresentParameters pp;
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, device_.Out()), D3D_OK);
    link_.device = device_.Get();
    link_.memory.textureGranularity = 256;
    link_.memory.directDrawFiguresTracked = false;
    bank_ = std::make_unique<TextBankD3D9>(link_);
    // A generous loading budget unless a test uses it up.
    GFrameTimeBudget().Start(10.0f);
  }
  void TearDown() override {
    bank_.reset();
    device_.Reset();
    if (d3d_) d3d_->Release();
  }
  Ref<TextureD3D9> Make(PixelFormat format, int w, int h, int levels, int type = 0) {
    Ref<::Texture> t = bank_->CreateTexture(new PatternSource(format, w, h, levels, type));
    return Ref<TextureD3D9>(static_cast<TextureD3D9*>(t.GetRef()));
  }
  int CreateCalls() const {
    int n = 0;
    for (const std::string& c : d3d_->Calls()) n += c.rfind("CreateTexture(", 0) == 0;
    return n;
  }

  RecordingDirect3D* d3d_ = nullptr;
  ComRef<Device> device_;
  TestLink link_;
  std::unique_ptr<TextBankD3D9> bank_;
  test_support::RecordingFrameFunctions messages_;
};

TEST_F(TextureBankTest, HeadersDropSmallDxtLevelsAndChooseFormats) {
  // Twelve stored DXT1 levels of 2048: 2 x 2 and 1 x 1 go.
  Ref<TextureD3D9> dxt = Make(PixelFormat::DXT1, 2048, 2048, 12);
  EXPECT_EQ(dxt->LevelCount(), 10);
  EXPECT_EQ(dxt->DescribeLevel(0).format, D3DFMT_DXT1);
  EXPECT_EQ(dxt->DescribeLevel(0).levels, 10);
  // Without A8R8G8B8 textures an 8888 texture is stored and uploaded as 4444 (2 bytes a texel).
  link_.formats.argb8888 = false;
  Ref<TextureD3D9> rgba = Make(PixelFormat::ARGB8888, 16, 16, 1);
  EXPECT_EQ(rgba->Mipmap(0).destinationFormat, PixelFormat::ARGB4444);
  EXPECT_EQ(rgba->DescribeLevel(0).format, D3DFMT_A4R4G4B4);
  EXPECT_EQ(rgba->ChainBytes(0), 2 * 16 * 16);
  // 88 without A8L8 takes 8888 while the device has it.
  link_.formats = TextureFormatSupport();
  link_.formats.a8l8 = false;
  EXPECT_EQ(Make(PixelFormat::AI88, 8, 8, 1)->Mipmap(0).destinationFormat, PixelFormat::ARGB8888);
}

TEST_F(TextureBankTest, UnknownPixelFormatIsReportedAndDrawsTheSubstitute) {
  bank_->CreateDefaultTextures();
  Ref<TextureD3D9> bad = Make(PixelFormat::Unknown, 8, 8, 1, 3);
  EXPECT_TRUE(messages_.AnyContains("Texture has bad pixel format (VRAM)."));
  EXPECT_EQ(bad->LevelCount(), 0);
  EXPECT_EQ(bad->GetDeviceTexture(), nullptr);
  // A normal map draws as the flat normal (0.5, 0.5, 1, 1).
  TextureD3D9* substitute = bad->GetSubstitute();
  ASSERT_EQ(substitute, bank_->DefaultTexture(4));
  bank_->UseMipmap(substitute, 0, 0, 100);
  EXPECT_NE(substitute->GetDeviceTexture(), nullptr);
  const Color c = substitute->GetPixel(0, 0.5f, 0.5f);
  EXPECT_NEAR(c.r, 0.5f, 0.01f);
  EXPECT_NEAR(c.b, 1.0f, 0.01f);
}

TEST_F(TextureBankTest, UsageLimitsFollowTheQuality) {
  struct Case {
    int quality, usage, size, expectedMax, expectedFirst;
  };
  const Case cases[] = {
      {1, 3, 4096, 2048, 1},  // row 2 of the table
      {0, 0, 1024, 512, 1},   // quality 0 keeps usage 0 at 512
      {0, 1, 512, 512, 0},
      {4, 2, 4096, 4096, 0},
  };
  for (const Case& c : cases) {
    bank_->SetTextureQuality(c.quality);
    Ref<TextureD3D9> t = Make(PixelFormat::DXT5, c.size, c.size, 8);
    t->SetUsageType(c.usage);
    t->ApplyUsageLimits();
    EXPECT_EQ(t->MaxSize(), c.expectedMax) << c.quality << " " << c.usage;
    EXPECT_EQ(t->FirstAllowedLevel(), c.expectedFirst) << c.quality << " " << c.usage;
  }
  bank_->SetTextureQuality(0);
  EXPECT_FLOAT_EQ(bank_->GetMinMipBias(), 5.0f);
  EXPECT_FLOAT_EQ(bank_->GetMipBias(), 5.0f);
}

TEST_F(TextureBankTest, MemoryLevelsAndLimits) {
  EXPECT_EQ(TextBankD3D9::MemoryLevelFor(256ll << 20), -1);
  EXPECT_EQ(TextBankD3D9::MemoryLevelFor(1024ll << 20), 4);
  for (int64_t mib = 0; mib < 4096; mib += 8) EXPECT_NE(TextBankD3D9::MemoryLevelFor(mib << 20), 3) << mib;
  link_.memory.localVideoMemory = 1024 << 20;
  bank_->SetTextureMemory(4);
  EXPECT_EQ(bank_->MemoryLimit(), 974 << 20);
  link_.memory.localVideoMemory = 512 << 20;
  bank_->SetTextureMemory(4);
  EXPECT_EQ(bank_->MemoryLimit(), 550 << 20);
  // The "maxVRAM=" value is clamped to 128 .. 2047 MiB.
  TextBankD3D9 low(link_, 100);
  TextBankD3D9 high(link_, 4000);
  EXPECT_LE(low.MemoryLimit(), 128 << 20);
  EXPECT_GT(high.MemoryLimit(), low.MemoryLimit());
}

TEST_F(TextureBankTest, LevelsLoadWithinTheFrameBudgetAndReleaseByHeaders) {
  Ref<TextureD3D9> t = Make(PixelFormat::ARGB8888, 64, 64, 7);
  // Exactly the finest level at once (a forced load).
  MipInfo mip = bank_->UseMipmap(t, 3, 3, 100);
  EXPECT_EQ(t->FirstLoadedLevel(), 3);
  EXPECT_EQ(mip.level, 3);
  // The loading budget used up: a normal request keeps drawing what is loaded.
  GFrameTimeBudget().Start(0.001f);
  GFrameTimeBudget().Consume(1, 1.0f);
  t->RequestFull(false);
  bank_->UseMipmap(t, AbstractTextBank::kFollowRecord, AbstractTextBank::kFollowRecord, 100);
  EXPECT_EQ(t->FirstLoadedLevel(), 3);
  // The next frame's budget loads the finer levels.
  GFrameTimeBudget().Start(10.0f);
  t->RequestFull(false);
  mip = bank_->UseMipmap(t, AbstractTextBank::kFollowRecord, AbstractTextBank::kFollowRecord, 100);
  EXPECT_EQ(t->FirstLoadedLevel(), 0);
  EXPECT_EQ(mip.level, 0);
  EXPECT_GT(bank_->VideoBytes(), 0);
  // Releasing is decided by the loaded headers: everything goes, with the bytes accounted.
  const int64_t before = bank_->VideoBytes();
  const int released = t->ReleaseAllLevels(false);
  EXPECT_EQ(bank_->VideoBytes(), before - released);
  EXPECT_EQ(t->FirstLoadedLevel(), t->LevelCount());
  EXPECT_EQ(bank_->VideoBytes(), 0);
  EXPECT_TRUE(bank_->LevelCache().Empty());
}

// A texture drawn so far away that it wants a level past its smallest one loads that smallest
// level and draws with it, whether or not the request asks to keep it (without it, a far object
// never got a level of its own and drew as its stand-in for good); one nobody asked for this
// frame loads nothing.
TEST_F(TextureBankTest, AFarRequestLoadsTheSmallestLevelAndAnUnaskedTextureNothing) {
  struct Case {
    bool asked;
    uint8_t flags;
  };
  for (const Case c : {Case{true, 0}, Case{true, kRequestKeepLastLevel}, Case{false, 0}}) {
    SCOPED_TRACE(testing::Message() << "asked " << c.asked << ", flags " << int(c.flags));
    Ref<TextureD3D9> t = Make(PixelFormat::ARGB8888, 64, 64, 7);
    ASSERT_EQ(t->LevelCount(), 7);
    ASSERT_LT(t->LastSeparateLevel(), t->LevelCount());
    if (c.asked) t->RequestDrawDetail(1.0e6f, 1.0f, c.flags);
    const MipInfo mip = bank_->UseMipmap(t, AbstractTextBank::kFollowRecord, AbstractTextBank::kFollowRecord, 100);
    // The coarsest level with a surface of its own, which holds the smaller ones.
    const int expected = c.asked ? t->LastSeparateLevel() : t->LevelCount();
    EXPECT_EQ(t->FirstLoadedLevel(), expected);
    EXPECT_EQ(mip.level, expected);
  }
}

TEST_F(TextureBankTest, TwelveLevelTextureIsReleased) {
  Ref<TextureD3D9> t = Make(PixelFormat::ARGB8888, 2048, 2048, 12);
  ASSERT_EQ(t->LevelCount(), 12);
  bank_->UseMipmap(t, 10, 10, 100);
  ASSERT_EQ(t->FirstLoadedLevel(), 10);
  EXPECT_GT(t->ReleaseAllLevels(false), 0);
  EXPECT_EQ(bank_->VideoBytes(), 0);
}

TEST_F(TextureBankTest, FreeVideoSurfaceIsReusedByAnExactMatch) {
  // A texture made from a source may use levels of at most 256 x 256.
  Ref<TextureD3D9> a = Make(PixelFormat::DXT5, 256, 256, 9);
  ASSERT_EQ(a->LevelCount(), 7);
  bank_->UseMipmap(a, 0, 0, 100);
  ASSERT_EQ(a->FirstLoadedLevel(), 0);
  a->ReleaseLevels(0, 1, true);
  ASSERT_EQ(bank_->FreeVideoSurfaceCount(), 1);
  const int64_t video = bank_->VideoBytes();
  d3d_->ClearCalls();
  Ref<TextureD3D9> b = Make(PixelFormat::DXT5, 256, 256, 9);
  // Level 0 of b: its chain reuses the free surface (only the system chain is made).
  bank_->UseMipmap(b, 1, 1, 100);
  const int afterCoarse = CreateCalls();
  bank_->UseMipmap(b, 0, 0, 100);
  EXPECT_EQ(b->FirstLoadedLevel(), 0);
  EXPECT_EQ(bank_->FreeVideoSurfaceCount(), 0);
  // Neither a system chain (the cached one fits) nor a video surface was made for level 0.
  EXPECT_EQ(CreateCalls(), afterCoarse);
  int64_t coarse = 0;
  for (int l = 1; l <= b->LastSeparateLevel(); l++) coarse += b->Surface(l).alignedBytes;
  EXPECT_EQ(bank_->VideoBytes(), video + coarse);
}

TEST_F(TextureBankTest, OutOfVideoMemoryShrinksTheBudgetAndRaisesTheMipBias) {
  std::vector<Ref<TextureD3D9>> held;
  for (int i = 0; i < 32; i++) {
    held.push_back(Make(PixelFormat::ARGB8888, 512, 512, 1));
    bank_->UseMipmap(held.back(), 0, 0, 100);
  }
  EXPECT_GE(bank_->VideoBytes(), 32 << 20);
  // A first texture of 256 x 256 leaves its system chain in the cache, so that the refused
  // creation below is the video surface's.
  Ref<TextureD3D9> first = Make(PixelFormat::ARGB8888, 256, 256, 1);
  bank_->UseMipmap(first, 0, 0, 100);
  const int32_t estimate = bank_->MemoryEstimate();
  const float bias = bank_->GetMipBias();
  // The driver reports little left and refuses the next surface once.
  const uint32_t used = (512u << 20) - device_->GetAvailableTextureMem();
  d3d_->Config().availableTextureMem = used + (320u << 10);
  d3d_->InjectFailure("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 1);
  Ref<TextureD3D9> more = Make(PixelFormat::ARGB8888, 256, 256, 1);
  bank_->UseMipmap(more, 0, 0, 100);
  EXPECT_EQ(more->FirstLoadedLevel(), 0);
  EXPECT_LT(bank_->MemoryEstimate(), estimate);
  bank_->RegulateMemory();
  EXPECT_GT(bank_->GetMipBias(), bias);
  // The flush gives everything back and forgets the shortfall.
  bank_->FlushTextures(true, false);
  EXPECT_EQ(bank_->VideoBytes(), 0);
  EXPECT_EQ(bank_->FreeVideoBytes(), 0);
  EXPECT_EQ(bank_->Shortfall(), 0);
}

TEST_F(TextureBankTest, LevelCacheAgesThroughThreeGenerations) {
  Ref<TextureD3D9> t = Make(PixelFormat::ARGB8888, 16, 16, 5);
  bank_->UseMipmap(t, 0, 0, 100);
  MipLevelCache& cache = bank_->LevelCache();
  const int nodes = cache.Count(2);
  ASSERT_GT(nodes, 0);
  EXPECT_EQ(cache.Count(0), nodes);
  cache.Age();
  EXPECT_EQ(cache.Count(0), 0);
  EXPECT_EQ(cache.Count(1), nodes);
  cache.Age();
  EXPECT_EQ(cache.Count(1), 0);
  EXPECT_EQ(cache.Count(2), nodes);
  // Touching moves a node back to the current frame; the oldest is the untouched one.
  bank_->UseMipmap(t, 0, 0, 100);
  EXPECT_EQ(cache.Count(0), nodes);
  EXPECT_EQ(cache.Oldest()->frame, cache.Frame());
}

}  // namespace
}  // namespace texture_bank_testing
