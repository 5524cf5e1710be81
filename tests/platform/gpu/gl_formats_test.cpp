/*
 * Checks a Direct3D 9 style device that runs on GL by writing known texel bytes, drawing or
 * blitting them, and comparing the pixels read back with values computed on the CPU. The format
 * test feeds a table of uncompressed layouts and hand-built compressed blocks through one shared
 * draw-and-compare lambda. The other tests cover sRGB conversion, depth textures with blits, and
 * uploads from system memory. The fixture opens a new device for each test, so changed states,
 * targets and shaders need not be restored, but a test that draws to another target size must call
 * UseColorShaders with that size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "gl_fixture.hpp"

namespace platform::gpu::testing {
namespace {

// Channels are plain ints on the 0..255 scale, so packing can shift them and the comparison can
// subtract them without wrapping below zero.
struct RGBA {
  int r, g, b, a;
};

// Sixteen texels of a 4 x 4 texture, as 8-bit channels.
RGBA Texel(int i) { return {i * 16 + 8, 255 - i * 13, (i * 37 + 5) & 255, 40 + i * 13}; }

// Appends the low 16 bits, low byte first; higher bits are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
// Low byte first as well, so a value of 0xAARRGGBB lands in memory as B, G, R, A.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// Stores the bit pattern of the float, not its converted integer value; memcpy does this without
// breaking the aliasing rules.
void PutF(std::vector<uint8_t>& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(out, v);
}
// Narrows to a 16-bit half float first. The rounding in that step is why the half-float cases
// allow a difference of 1 while the 32-bit float cases allow none.
void PutH(std::vector<uint8_t>& out, float f) {
  uint16_t h;
  D3DXFloat32To16Array(&h, &f, 1);
  Put16(out, h);
}
// Adding 127 before dividing by 255 rounds to nearest. With 5 bits, 200 becomes (200 * 31 + 127) /
// 255 = 24.
int Q(int v, int bits) { return (v * ((1 << bits) - 1) + 127) / 255; }       // 8-bit value to `bits`
// The inverse scaling, also rounded to nearest: 24 in 5 bits gives (24 * 255 + 15) / 31 = 197.
// Cases use E(Q(v)) as the expected value, since the precision lost in packing cannot come back.
int E(int q, int bits) { return (q * 255 + ((1 << bits) - 1) / 2) / ((1 << bits) - 1); }  // back to 8-bit

// One row of the format table. The encoder must append the same number of bytes for every texel,
// because the test derives the row size from the total.
struct FormatCase {
  const char* name;
  FormatId format;
  // The bytes of texel i (uncompressed formats) and what the shader reads of it.
  std::function<void(std::vector<uint8_t>&, RGBA)> encode;
  // Takes the original texel and gives what sampling should return, including the values filled in
  // for channels the format does not store.
  std::function<RGBA(RGBA)> expect;
  // Largest difference accepted per channel, in 8-bit steps.
  int tolerance;
};

// Built once and returned by reference. Formats with X bits write those bits as zero yet expect
// alpha 255, so reading them as alpha would fail. Missing colour channels read as 255 in the R and
// GR formats and as 0 in A8, while the L formats repeat their value in red, green and blue.
// Multiplying by 257 repeats a byte (0xAB becomes 0xABAB), which is exactly the same fraction of
// full scale, so the 16-bit integer cases need no tolerance.
const std::vector<FormatCase>& Cases() {
  static const std::vector<FormatCase> cases = {
      {"A8R8G8B8", D3DFMT_A8R8G8B8, [](auto& o, RGBA t) { Put32(o, uint32_t(t.a << 24 | t.r << 16 | t.g << 8 | t.b)); },
       [](RGBA t) { return t; }, 0},
      {"X8R8G8B8", D3DFMT_X8R8G8B8, [](auto& o, RGBA t) { Put32(o, uint32_t(t.r << 16 | t.g << 8 | t.b)); },
       [](RGBA t) { return RGBA{t.r, t.g, t.b, 255}; }, 0},
      {"A8B8G8R8", D3DFMT_A8B8G8R8, [](auto& o, RGBA t) { Put32(o, uint32_t(t.a << 24 | t.b << 16 | t.g << 8 | t.r)); },
       [](RGBA t) { return t; }, 0},
      {"R5G6B5", D3DFMT_R5G6B5, [](auto& o, RGBA t) { Put16(o, uint32_t(Q(t.r, 5) << 11 | Q(t.g, 6) << 5 | Q(t.b, 5))); },
       [](RGBA t) { return RGBA{E(Q(t.r, 5), 5), E(Q(t.g, 6), 6), E(Q(t.b, 5), 5), 255}; }, 1},
      {"A1R5G5B5", D3DFMT_A1R5G5B5,
       [](auto& o, RGBA t) { Put16(o, uint32_t((t.a >= 128) << 15 | Q(t.r, 5) << 10 | Q(t.g, 5) << 5 | Q(t.b, 5))); },
       [](RGBA t) { return RGBA{E(Q(t.r, 5), 5), E(Q(t.g, 5), 5), E(Q(t.b, 5), 5), t.a >= 128 ? 255 : 0}; }, 1},
      {"X1R5G5B5", D3DFMT_X1R5G5B5, [](auto& o, RGBA t) { Put16(o, uint32_t(Q(t.r, 5) << 10 | Q(t.g, 5) << 5 | Q(t.b, 5))); },
       [](RGBA t) { return RGBA{E(Q(t.r, 5), 5), E(Q(t.g, 5), 5), E(Q(t.b, 5), 5), 255}; }, 1},
      {"A4R4G4B4", D3DFMT_A4R4G4B4,
       [](auto& o, RGBA t) { Put16(o, uint32_t(Q(t.a, 4) << 12 | Q(t.r, 4) << 8 | Q(t.g, 4) << 4 | Q(t.b, 4))); },
       [](RGBA t) { return RGBA{E(Q(t.r, 4), 4), E(Q(t.g, 4), 4), E(Q(t.b, 4), 4), E(Q(t.a, 4), 4)}; }, 1},
      {"X4R4G4B4", D3DFMT_X4R4G4B4,
       [](auto& o, RGBA t) { Put16(o, uint32_t(Q(t.r, 4) << 8 | Q(t.g, 4) << 4 | Q(t.b, 4))); },
       [](RGBA t) { return RGBA{E(Q(t.r, 4), 4), E(Q(t.g, 4), 4), E(Q(t.b, 4), 4), 255}; }, 1},
      {"X8B8G8R8", D3DFMT_X8B8G8R8, [](auto& o, RGBA t) { Put32(o, uint32_t(t.b << 16 | t.g << 8 | t.r)); },
       [](RGBA t) { return RGBA{t.r, t.g, t.b, 255}; }, 0},
      {"A2B10G10R10", D3DFMT_A2B10G10R10,
       [](auto& o, RGBA t) { Put32(o, uint32_t(Q(t.a, 2)) << 30 | uint32_t(Q(t.b, 10) << 20 | Q(t.g, 10) << 10 | Q(t.r, 10))); },
       [](RGBA t) { return RGBA{t.r, t.g, t.b, E(Q(t.a, 2), 2)}; }, 1},
      {"L16", D3DFMT_L16, [](auto& o, RGBA t) { Put16(o, uint32_t(t.g * 257)); }, [](RGBA t) { return RGBA{t.g, t.g, t.g, 255}; }, 0},
      {"A8", D3DFMT_A8, [](auto& o, RGBA t) { o.push_back(uint8_t(t.a)); }, [](RGBA t) { return RGBA{0, 0, 0, t.a}; }, 0},
      {"L8", D3DFMT_L8, [](auto& o, RGBA t) { o.push_back(uint8_t(t.r)); }, [](RGBA t) { return RGBA{t.r, t.r, t.r, 255}; }, 0},
      {"A8L8", D3DFMT_A8L8, [](auto& o, RGBA t) { Put16(o, uint32_t(t.a << 8 | t.r)); },
       [](RGBA t) { return RGBA{t.r, t.r, t.r, t.a}; }, 0},
      {"A2R10G10B10", D3DFMT_A2R10G10B10,
       [](auto& o, RGBA t) { Put32(o, uint32_t(Q(t.a, 2)) << 30 | uint32_t(Q(t.r, 10) << 20 | Q(t.g, 10) << 10 | Q(t.b, 10))); },
       [](RGBA t) { return RGBA{t.r, t.g, t.b, E(Q(t.a, 2), 2)}; }, 1},
      {"G16R16", D3DFMT_G16R16, [](auto& o, RGBA t) { Put16(o, uint32_t(t.r * 257)); Put16(o, uint32_t(t.g * 257)); },
       [](RGBA t) { return RGBA{t.r, t.g, 255, 255}; }, 0},
      {"A16B16G16R16", D3DFMT_A16B16G16R16,
       [](auto& o, RGBA t) { for (int c : {t.r, t.g, t.b, t.a}) Put16(o, uint32_t(c * 257)); }, [](RGBA t) { return t; }, 0},
      {"R16F", D3DFMT_R16F, [](auto& o, RGBA t) { PutH(o, float(t.r) / 255); }, [](RGBA t) { return RGBA{t.r, 255, 255, 255}; }, 1},
      {"G16R16F", D3DFMT_G16R16F, [](auto& o, RGBA t) { PutH(o, float(t.r) / 255); PutH(o, float(t.g) / 255); },
       [](RGBA t) { return RGBA{t.r, t.g, 255, 255}; }, 1},
      {"A16B16G16R16F", D3DFMT_A16B16G16R16F,
       [](auto& o, RGBA t) { for (int c : {t.r, t.g, t.b, t.a}) PutH(o, float(c) / 255); }, [](RGBA t) { return t; }, 1},
      {"R32F", D3DFMT_R32F, [](auto& o, RGBA t) { PutF(o, float(t.r) / 255); }, [](RGBA t) { return RGBA{t.r, 255, 255, 255}; }, 0},
      {"G32R32F", D3DFMT_G32R32F, [](auto& o, RGBA t) { PutF(o, float(t.r) / 255); PutF(o, float(t.g) / 255); },
       [](RGBA t) { return RGBA{t.r, t.g, 255, 255}; }, 0},
      {"A32B32G32R32F", D3DFMT_A32B32G32R32F,
       [](auto& o, RGBA t) { for (int c : {t.r, t.g, t.b, t.a}) PutF(o, float(c) / 255); }, [](RGBA t) { return t; }, 0},
  };
  return cases;
}

// Block-compressed fixtures: one 4 x 4 block built from the format's layout, and the texels a
// decoder must produce (colour endpoints in 5:6:5, two-thirds and one-third blends).
struct Rgb565 {
  // Already in 5, 6 and 5 bit ranges (0..31, 0..63, 0..31); Packed does not mask, so a larger
  // value would spill into its neighbour.
  int r, g, b;
  uint32_t Packed() const { return uint32_t(r << 11 | g << 5 | b); }
  // Repeats the top bits in the freed low bits so that full scale maps to 255: red 28 becomes 224
  // | 7 = 231, and 31 becomes 255.
  RGBA Expanded() const { return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2, 255}; }
};

// Appends the eight colour bytes to whatever is already in the block, so alpha bytes must be
// pushed before the call. It overwrites all sixteen expected texels with alpha 255, so expected
// alpha must be set after it.
void ColorBlock(std::vector<uint8_t>& o, std::vector<RGBA>& expect, bool allowTransparent) {
  // Packed, these are 0xE643 and 0x215E. In DXT1 the order selects the mode: swapped, the block
  // would mean three colours plus transparent black.
  const Rgb565 c0{28, 50, 3}, c1{4, 10, 30};  // c0 > c1: four colours
  Put16(o, c0.Packed());
  Put16(o, c1.Packed());
  const RGBA e0 = c0.Expanded(), e1 = c1.Expanded();
  // The position in the array is the 2-bit code in the block: both endpoints first, then the
  // blends. Red is 231, 33, (2 * 231 + 33) / 3 = 165 and (231 + 2 * 33) / 3 = 99.
  const RGBA palette[4] = {e0, e1,
                           {(2 * e0.r + e1.r) / 3, (2 * e0.g + e1.g) / 3, (2 * e0.b + e1.b) / 3, 255},
                           {(e0.r + 2 * e1.r) / 3, (e0.g + 2 * e1.g) / 3, (e0.b + 2 * e1.b) / 3, 255}};
  uint32_t indices = 0;
  expect.resize(16);
  for (int i = 0; i < 16; ++i) {
    // Gives the rows 0 3 2 1, 1 0 3 2, 2 1 0 3 and 3 2 1 0. Every row and column uses all four
    // codes, and no two rows are alike, so swapped rows or mirrored columns show up.
    const int idx = (i * 7 + i / 4) & 3;
    // Texel 0 sits in the lowest two bits and texel 15 in the highest two.
    indices |= uint32_t(idx) << (2 * i);
    expect[size_t(i)] = palette[idx];
  }
  Put32(o, indices);
}

TEST_F(GLDeviceTest, EveryTextureFormatSamplesAsItsReference) {
  ComRef<Texture> target;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, target.Out(), nullptr), D3D_OK);
  ComRef<Surface> level;
  ASSERT_EQ(target->GetSurfaceLevel(0, level.Out()), D3D_OK);
  ASSERT_EQ(device_->SetRenderTarget(0, level.Get()), D3D_OK);
  device_->SetDepthStencilSurface(nullptr);
  // The vertex shader divides by this size; with the 32 x 16 set by the fixture the quad would
  // cover only a corner of the target. The call also binds the colour shader, so the texture
  // shader has to be set after it.
  UseColorShaders(4, 4);
  device_->SetPixelShader(psTexture_.Get());

  // A failed ASSERT here returns from the lambda only, so the remaining formats still run;
  // SCOPED_TRACE puts the format name in each failure message.
  auto run = [&](const char* name, FormatId format, const std::vector<uint8_t>& bytes, const std::vector<RGBA>& expect,
                 int tolerance) {
    SCOPED_TRACE(name);
    ComRef<Texture> tex;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, format, D3DPOOL_MANAGED, tex.Out(), nullptr), D3D_OK);
    LockedRect lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // A 4 x 4 compressed texture is a single row of one block, so all its bytes are copied at
    // once. Otherwise there are four rows: 64 bytes of A8R8G8B8 give 16 per row. Rows are placed
    // by Pitch, which may exceed rowBytes.
    const uint32_t rowBytes = uint32_t(bytes.size()) / (IsCompressedFormat(format) ? 1 : 4);
    for (uint32_t row = 0; row < (IsCompressedFormat(format) ? 1u : 4u); ++row)
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + row * uint32_t(lr.Pitch), bytes.data() + row * rowBytes, rowBytes);
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    device_->SetTexture(0, tex.Get());
    // Removes the previous format's picture, so a draw that does nothing cannot pass on old
    // pixels. No depth buffer is bound, so only the target is cleared.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0);
    // The quad starts half a pixel before the first centre, so pixel x samples u = (x + 0.5) / 4,
    // the centre of texel x. Pixel i of the read-back therefore matches texel i.
    DrawStrip(Quad(0, 0, 4, 4, 0xFFFFFFFFu));
    const auto px = ReadBack(level.Get());
    for (int i = 0; i < 16; ++i) {
      const uint32_t p = px[size_t(i)];
      const RGBA got{int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255), int(p >> 24)};
      const RGBA want = expect[size_t(i)];
      EXPECT_TRUE(std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
                  std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance)
          << "texel " << i << ": got " << got.r << "," << got.g << "," << got.b << "," << got.a << " want " << want.r << ","
          << want.g << "," << want.b << "," << want.a;
    }
  };

  for (const FormatCase& c : Cases()) {
    std::vector<uint8_t> bytes;
    std::vector<RGBA> expect;
    for (int i = 0; i < 16; ++i) {
      c.encode(bytes, Texel(i));
      expect.push_back(c.expect(Texel(i)));
    }
    run(c.name, c.format, bytes, expect, c.tolerance);
  }

  // DXT1 (opaque four-colour block); DXT2 and DXT3 with explicit 4-bit alpha; DXT4 and DXT5
  // with interpolated alpha (a0 > a1: six blends between them).
  {
    std::vector<uint8_t> b;
    std::vector<RGBA> e;
    ColorBlock(b, e, false);
    run("DXT1", D3DFMT_DXT1, b, e, 2);
  }
  for (FormatId f : {D3DFMT_DXT2, D3DFMT_DXT3}) {
    std::vector<uint8_t> b;
    std::vector<RGBA> e;
    uint64_t alpha = 0;
    // Four bits per texel, texel 0 lowest, falling from 15 to 0.
    for (int i = 0; i < 16; ++i) alpha |= uint64_t(15 - i) << (4 * i);
    for (int i = 0; i < 8; ++i) b.push_back(uint8_t(alpha >> (8 * i)));
    ColorBlock(b, e, false);
    // Multiplying by 17 expands 4 bits to 8 (15 becomes 255, 1 becomes 17). ColorBlock has just
    // set alpha to 255, so this must follow it.
    for (int i = 0; i < 16; ++i) e[size_t(i)].a = (15 - i) * 17;
    run(f == D3DFMT_DXT2 ? "DXT2" : "DXT3", f, b, e, 2);
  }
  for (FormatId f : {D3DFMT_DXT4, D3DFMT_DXT5}) {
    std::vector<uint8_t> b;
    std::vector<RGBA> e;
    // The gap of 224 divides by 7 into steps of exactly 32, so the blends have no rounding of
    // their own.
    const int a0 = 240, a1 = 16;
    b.push_back(uint8_t(a0));
    b.push_back(uint8_t(a1));
    uint64_t bits = 0;
    int alphaOf[16];
    for (int i = 0; i < 16; ++i) {
      const int idx = i & 7;
      bits |= uint64_t(idx) << (3 * i);
      // Codes 0 and 1 are the endpoints; 2 to 7 run from a0 towards a1. Code 2 is (6 * 240 + 16) /
      // 7 = 208 and code 7 is (240 + 6 * 16) / 7 = 48.
      alphaOf[i] = idx == 0 ? a0 : idx == 1 ? a1 : ((8 - idx) * a0 + (idx - 1) * a1) / 7;
    }
    // Sixteen 3-bit codes fill 48 bits, which makes six bytes after the two endpoints.
    for (int i = 0; i < 6; ++i) b.push_back(uint8_t(bits >> (8 * i)));
    ColorBlock(b, e, false);
    for (int i = 0; i < 16; ++i) e[size_t(i)].a = alphaOf[i];
    run(f == D3DFMT_DXT4 ? "DXT4" : "DXT5", f, b, e, 2);
  }
}

// The sRGB transfer curve on 8-bit values: linear up to 10, a power curve above. For example, 128
// gives 55.
int SrgbToLinear8(int v) {
  const double c = v / 255.0;
  const double l = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  return int(std::lround(l * 255));
}

TEST_F(GLDeviceTest, SrgbDecodePerSamplerAndEncodePerState) {
  ComRef<Texture> tex;
  ASSERT_EQ(device_->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, tex.Out(), nullptr), D3D_OK);
  LockedRect lr;
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  const uint32_t texels[2] = {0xFF80C040u, 0xFF20E0A0u};
  std::memcpy(lr.pBits, texels, 8);
  tex->UnlockRect(0);
  ComRef<Texture> target;
  ASSERT_EQ(device_->CreateTexture(2, 1, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, target.Out(), nullptr), D3D_OK);
  ComRef<Surface> level;
  target->GetSurfaceLevel(0, level.Out());
  device_->SetRenderTarget(0, level.Get());
  device_->SetDepthStencilSurface(nullptr);
  UseColorShaders(2, 1);
  device_->SetPixelShader(psTexture_.Get());
  device_->SetTexture(0, tex.Get());

  struct Case {
    uint32_t decode, encode;
    bool linearised;
  };
  // Decoding alone leaves linear values in the target; decoding and then encoding must return the
  // stored bytes. The quad covers both pixels, so no clear is needed between cases.
  for (const Case& c : {Case{0, 0, false}, Case{1, 0, true}, Case{1, 1, false}}) {
    device_->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, c.decode);
    device_->SetRenderState(D3DRS_SRGBWRITEENABLE, c.encode);
    DrawStrip(Quad(0, 0, 2, 1, 0xFFFFFFFFu));
    const auto px = ReadBack(level.Get());
    // Alpha is left out of the comparison because sRGB conversion applies to colour only.
    for (int i = 0; i < 2; ++i)
      for (int shift : {16, 8, 0}) {
        const int in = int(texels[i] >> shift & 255), got = int(px[size_t(i)] >> shift & 255);
        const int want = c.linearised ? SrgbToLinear8(in) : in;
        EXPECT_NEAR(got, want, 1) << "decode " << c.decode << " encode " << c.encode;
      }
  }
}

TEST_F(GLDeviceTest, RenderTargetsDepthTexturesAndBlits) {
  // Draw into a colour target with a depth texture ("INTZ") as its depth buffer.
  ComRef<Texture> color, depth;
  ASSERT_EQ(device_->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, color.Out(), nullptr), D3D_OK);
  ASSERT_EQ(device_->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_DEPTHSTENCIL, FOURCC_INTZ, D3DPOOL_DEFAULT, depth.Out(), nullptr), D3D_OK);
  ComRef<Surface> colorLevel, depthLevel, back, autoDepth;
  color->GetSurfaceLevel(0, colorLevel.Out());
  depth->GetSurfaceLevel(0, depthLevel.Out());
  // Both surfaces are fetched while still bound, so they can be bound again after the off-screen
  // pass.
  device_->GetBackBuffer(0, 0, back.Out());
  device_->GetDepthStencilSurface(autoDepth.Out());
  ASSERT_EQ(device_->SetRenderTarget(0, colorLevel.Get()), D3D_OK);
  ASSERT_EQ(device_->SetDepthStencilSurface(depthLevel.Get()), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  DrawStrip(Quad(0, 0, 16, 16, 0xFFFF0000u, 0.25f));
  DrawStrip(Quad(8, 0, 24, 8, 0xFF00FF00u, 0.5f));  // behind the red quad where they overlap

  // The depth texture reads as its depth in every channel.
  ASSERT_EQ(device_->SetRenderTarget(0, back.Get()), D3D_OK);
  // The depth texture has to leave the depth slot before the next lines: the clear would otherwise
  // reset it to 1, and it would be sampled while still bound for depth.
  device_->SetDepthStencilSurface(autoDepth.Get());
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  device_->SetPixelShader(psTexture_.Get());
  device_->SetTexture(0, depth.Get());
  DrawStrip(Quad(0, 0, kWidth, kHeight, 0xFFFFFFFFu));
  auto px = ReadBackBuffer();
  // The vertex shader passes z through with w = 1, so stored depth equals the quad's z, and 0.25 *
  // 255 rounds to 64.
  EXPECT_NEAR(int(px[4 * kWidth + 4] & 255), 64, 1);     // 0.25
  EXPECT_NEAR(int(px[4 * kWidth + 20] & 255), 128, 1);   // 0.5
  EXPECT_EQ(px[12 * kWidth + 28] & 0xFFFFFFu, 0xFFFFFFu);  // cleared to 1

  // The colour target read back, then blitted: its top-left quarter doubled over the back buffer.
  const auto rt = ReadBack(colorLevel.Get());
  EXPECT_EQ(rt[4 * kWidth + 4], 0xFFFF0000u);
  // Pixel (12, 4) lies in both quads; it stays red although green was drawn later, which shows
  // that the depth texture did the depth test.
  EXPECT_EQ(rt[4 * kWidth + 12], 0xFFFF0000u);
  EXPECT_EQ(rt[4 * kWidth + 20], 0xFF00FF00u);
  EXPECT_EQ(rt[12 * kWidth + 20], 0xFF000000u);
  // 16 x 8 pixels stretched over the full 32 x 16 doubles both axes, so with point filtering pixel
  // (25, 9) must equal source pixel (12, 4).
  const Rect src{0, 0, 16, 8};
  ASSERT_EQ(device_->StretchRect(colorLevel.Get(), &src, back.Get(), nullptr, D3DTEXF_POINT), D3D_OK);
  px = ReadBackBuffer();
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) ASSERT_EQ(px[y * kWidth + x], rt[(y / 2) * kWidth + x / 2]) << x << "," << y;

  // A standalone target and a depth-to-depth copy.
  ComRef<Surface> plain, depthCopy;
  ASSERT_EQ(device_->CreateRenderTarget(8, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, false, plain.Out(), nullptr), D3D_OK);
  ASSERT_EQ(device_->StretchRect(back.Get(), nullptr, plain.Get(), nullptr, D3DTEXF_LINEAR), D3D_OK);
  // The blitted region lay wholly inside the red quad, so the back buffer is all red and linear
  // filtering cannot change the colour.
  EXPECT_EQ(ReadBack(plain.Get())[0], 0xFFFF0000u);
  ASSERT_EQ(device_->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, false, depthCopy.Out(), nullptr), D3D_OK);
  EXPECT_EQ(device_->StretchRect(depthLevel.Get(), nullptr, depthCopy.Get(), nullptr, D3DTEXF_POINT), D3D_OK);
  // Copying depth into a colour surface must be refused.
  EXPECT_EQ(device_->StretchRect(depthLevel.Get(), nullptr, plain.Get(), nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
}

TEST_F(GLDeviceTest, SystemMemoryTexturesUpdateDefaultOnes) {
  ComRef<Texture> staging, tex;
  // Zero levels asks for the full mip chain, here 4 x 4, 2 x 2 and 1 x 1; both textures are
  // created alike so that their levels match.
  ASSERT_EQ(device_->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, staging.Out(), nullptr), D3D_OK);
  ASSERT_EQ(device_->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, tex.Out(), nullptr), D3D_OK);
  LockedRect lr;
  // A texture in the default pool without dynamic usage cannot be locked, so its contents have to
  // arrive through UpdateTexture.
  EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  for (uint32_t l = 0; l < staging->GetLevelCount(); ++l) {
    ASSERT_EQ(staging->LockRect(l, &lr, nullptr, 0), D3D_OK);
    // The smaller levels get a different colour, so sampling or copying the wrong level shows as
    // green.
    const uint32_t c = l == 0 ? 0xFF0080FFu : 0xFF00FF00u;
    for (uint32_t y = 0; y < (4u >> l); ++y)
      for (uint32_t x = 0; x < (4u >> l); ++x) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * uint32_t(lr.Pitch) + x * 4, &c, 4);
    staging->UnlockRect(l);
  }
  ASSERT_EQ(device_->UpdateTexture(staging.Get(), tex.Get()), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  device_->SetPixelShader(psTexture_.Get());
  device_->SetTexture(0, tex.Get());
  // Four texels over four pixels is a 1:1 scale, which selects level 0; the check below reads
  // pixel (1, 1), inside the quad.
  DrawStrip(Quad(0, 0, 4, 4, 0xFFFFFFFFu));
  EXPECT_EQ(ReadBackBuffer()[kWidth + 1], 0xFF0080FFu);
}

}  // namespace
}  // namespace platform::gpu::testing
