// Textures of every pixel format loaded through the renderer's bank (system chain filled by the
// level job, copied into the level's video surface) on the GL device, drawn texel for texel and
// compared with the processor's decode of the same level data.
//
// Tolerance: 16-bit formats and DXT colours expand to 8 bits by different but valid roundings
// (bit replication on the device, a shift on the processor: up to 7 for 5 and 6 bits, 15 for 4
// bits), and DXT interpolates its middle colours at another precision (up to 9). 88 and 8888
// are exact. A texel both decode as fully transparent is compared by its alpha alone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/diagnostics/frame_time_budget.hpp"
#include "render/textures/pixel_conversion.hpp"
#include "tests/platform/gpu/gl_fixture.hpp"
#include "texture_bank_fixture.hpp"

namespace texture_bank_testing {
namespace {

using namespace platform::gpu;
using platform::gpu::testing::GLDeviceTest;

constexpr int kSize = 16;

class TextureUploadGLTest : public GLDeviceTest {
protected:
  void SetUp() override {
    Open(kSize, kSize, {});
    link_.device = device_.Get();
    link_.memory.textureGranularity = 256;
    link_.memory.directDrawFiguresTracked = false;
    bank_ = std::make_unique<TextBankD3D9>(link_);
    GFrameTimeBudget().Start(10.0f);
  }
  void TearDown() override {
    device_->SetTexture(0, nullptr);
    bank_.reset();
  }
  TestLink link_;
  std::unique_ptr<TextBankD3D9> bank_;
};

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

TEST_F(TextureUploadGLTest, EveryPixelFormatSamplesAsItsProcessorDecode) {
  const struct {
    PixelFormat format;
    int tolerance;
  } cases[] = {
      {PixelFormat::AI88, 0},     {PixelFormat::RGB565, 7}, {PixelFormat::ARGB1555, 7}, {PixelFormat::ARGB4444, 15},
      {PixelFormat::ARGB8888, 0}, {PixelFormat::DXT1, 9},   {PixelFormat::DXT2, 9},     {PixelFormat::DXT3, 9},
      {PixelFormat::DXT4, 9},     {PixelFormat::DXT5, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(PixelFormatName(c.format));
    Ref<::Texture> base = bank_->CreateTexture(new PatternSource(c.format, kSize, kSize, 1));
    auto* t = static_cast<TextureD3D9*>(base.GetRef());
    bank_->UseMipmap(t, 0, 0, 100);
    ASSERT_NE(t->GetDeviceTexture(), nullptr);
    EXPECT_EQ(t->DescribeLevel(0).format, DeviceFormatOf(c.format));

    // The processor's decode of the same bytes (tightly packed).
    MipmapInfo level = t->Mipmap(0);
    level.pitch = static_cast<int16_t>(PixelFormatRowBytes(c.format, kSize));
    std::vector<uint8_t> data(static_cast<size_t>(MipmapDestinationSize(level)));
    PatternSource(c.format, kSize, kSize, 1).GetMipmapData(data.data(), level, 0, 0);

    UseColorShaders(kSize, kSize);
    device_->SetPixelShader(psTexture_.Get());
    device_->SetTexture(0, t->GetDeviceTexture());
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    ComRef<Surface> target;
    ASSERT_EQ(device_->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, false, target.Out(),
                                          nullptr),
              D3D_OK);
    device_->SetRenderTarget(0, target.Get());
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x12345678u, 1.0f, 0);
    device_->BeginScene();
    DrawStrip(Quad(0, 0, kSize, kSize, 0xFFFFFFFFu));
    device_->EndScene();
    const std::vector<uint32_t> drawn = ReadBack(target.Get());
    int worst = 0, wx = 0, wy = 0;
    uint32_t we = 0, wg = 0;
    for (int y = 0; y < kSize; y++) {
      for (int x = 0; x < kSize; x++) {
        const uint32_t expected = GetMipmapPixel(level, data.data(), x, y).Value();
        const uint32_t got = drawn[static_cast<size_t>(y) * kSize + x];
        // A fully transparent texel's colour is not seen: the decoders may differ there.
        const bool transparent = Channel(expected, 24) == 0 && Channel(got, 24) == 0;
        for (int shift : {0, 8, 16, 24}) {
          if (transparent && shift != 24) continue;
          const int d = std::abs(Channel(expected, shift) - Channel(got, shift));
          if (d > worst) worst = d, wx = x, wy = y, we = expected, wg = got;
        }
      }
    }
    EXPECT_LE(worst, c.tolerance) << "at " << wx << "," << wy << std::hex << ": decoded " << we << ", drawn " << wg;
  }
}

}  // namespace
}  // namespace texture_bank_testing
