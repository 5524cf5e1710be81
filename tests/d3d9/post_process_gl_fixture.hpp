/*
 * Puts a real engine on a software-rendered GL device so that tests can compare what an effect
 * drew with values computed on the CPU. A test calls StartGL once. For a frame it then calls
 * BeginSceneWith, which opens the frame and uploads a pattern into the scene target, runs effects,
 * takes pixels with Read and closes with EndFrame. Expected values come from the free functions,
 * which repeat the pattern and the colour conversions on the CPU, and MaxDifference reduces two
 * images to one number to hold against a tolerance.
 */
#pragma once

// The post-process effects on the GL device (EGL without a surface, Mesa's software driver):
// an engine on GL whose scene target is filled with a test pattern (uploaded and copied in),
// read-back of any surface as float pixels, and the comparison helpers of the GL tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "d3d9/post_process_effects.hpp"
#include "engdd9_fixture.hpp"
#include "platform/gpu/d3dx.hpp"
#include "platform/gpu/gl_device.hpp"

namespace engdd9_testing {

class GLHost : public TestHost {
public:
  // Not owned: the fixture's gl_ holds the reference, and this must be set before the engine asks
  // for its Direct3D object.
  GLDirect3D* gl = nullptr;
  Direct3D* CreateDirect3D() override {
    // The returned pointer carries a reference of its own, so a release by its receiver leaves the
    // fixture's reference intact.
    gl->AddRef();
    return gl;
  }
};

// Read copies a 128-bit float texel straight over this struct, so it must stay four packed floats
// in the order r, g, b, a.
struct Pixel {
  float r = 0, g = 0, b = 0, a = 0;
};

inline float HalfToFloat(uint16_t h) {
  const uint32_t sign = (h >> 15) & 1, exponent = (h >> 10) & 31, mantissa = h & 1023;
  float v;
  // Subnormals have no implicit leading bit. Normal values add it as 1024 and scale by exponent -
  // 25: 0x3C00 has exponent 15 and mantissa 0, giving 1024 x 2^-10 = 1.
  if (exponent == 0) v = std::ldexp(static_cast<float>(mantissa), -24);
  else if (exponent == 31) v = mantissa ? NAN : INFINITY;
  else v = std::ldexp(static_cast<float>(mantissa | 1024), static_cast<int>(exponent) - 25);
  return sign ? -v : v;
}

// Expects c from 0 to 1. The curve is linear up to 0.04045 and a power above it: 0.5 becomes about
// 0.214.
inline float SrgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

using Pattern = std::function<uint32_t(int x, int y)>;  // 0xAARRGGBB

// The shift picks the byte of 0xAARRGGBB: 16 is red, 8 green, 0 blue, 24 alpha. For 0xFF804020 a
// shift of 16 gives 128 / 255, about 0.502.
inline float Channel(uint32_t argb, int shift) { return static_cast<float>((argb >> shift) & 0xFF) / 255.0f; }

class PostProcessGL : public EngineDD9Test {
protected:
  void SetUp() override {
    EngineDD9Test::SetUp();
    gl_ = ComRef<GLDirect3D>::Adopt(CreateGLDirect3D());
    glHost_.gl = gl_.Get();
    glHost_.screenshotFolder = host_.screenshotFolder;
    // Comes after the base SetUp, so that this host is the one in place when StartGL starts the
    // engine.
    SetEngineDD9Host(&glHost_);
  }
  void TearDown() override {
    // The engine goes first, while the host and the GL object it was started on still exist; the
    // fixture drops its own GL reference last.
    engine_.reset();
    EngineDD9Test::TearDown();
    gl_.Reset();
  }
  bool StartGL(int width, int height) {
    if (!Start(true, width, height)) return false;
    const PresentParameters& pp = engine_->GetPresentParameters();
    // Makes the render size equal the back buffer's, so pixels compare one to one with no rescale
    // in between.
    if (engine_->GetWidth() != int(pp.BackBufferWidth) || engine_->GetHeight() != int(pp.BackBufferHeight))
      engine_->SwitchResolution(int(pp.BackBufferWidth), int(pp.BackBufferHeight), 32);
    return engine_->ChainIfAny() && engine_->ChainIfAny()->ppGlow;
  }
  // Opens a frame with the scene target bound and filled with the pattern.
  void BeginSceneWith(const Pattern& pattern) {
    // A failed ASSERT returns from this helper only; the calling test runs on unless it checks for
    // fatal failures itself.
    ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
    engine_->BeginScene(false);
    Fill(engine_->SceneSurface(), engine_->GetWidth(), engine_->GetHeight(), pattern);
  }
  void EndFrame() {
    engine_->EndScene(false);
    engine_->FinishFrame(0.0f, false, RStringCT());
    engine_->PresentFrame(true);
  }
  void Fill(Surface* target, int w, int h, const Pattern& pattern) {
    FillTexels(target, w, h, D3DFMT_A8R8G8B8, [&](int x, int y, void* texel) {
      const uint32_t v = pattern(x, y);
      std::memcpy(texel, &v, 4);
    });
  }
  // Float values (the red channel; any float target) written through an R32F texture.
  void FillFloat(Surface* target, int w, int h, const std::function<float(int x, int y)>& value) {
    FillTexels(target, w, h, D3DFMT_R32F, [&](int x, int y, void* texel) {
      const float v = value(x, y);
      std::memcpy(texel, &v, 4);
    });
  }
  // Four-byte texels of a format written into a texture and stretched onto the target.
  void FillTexels(Surface* target, int w, int h, platform::gpu::FormatId format,
                  const std::function<void(int x, int y, void* texel)>& write) {
    // Direct3D 9 lets the CPU write the system-memory texture, UpdateTexture copies it to the
    // default-pool one, and StretchRect converts that to the target's format.
    Device* d = engine_->GetDevice();
    ComRef<platform::gpu::Texture> sys, tex;
    ASSERT_EQ(d->CreateTexture(w, h, 1, 0, format, D3DPOOL_SYSTEMMEM, sys.Out(), nullptr), D3D_OK);
    ASSERT_EQ(d->CreateTexture(w, h, 1, 0, format, D3DPOOL_DEFAULT, tex.Out(), nullptr), D3D_OK);
    LockedRect locked;
    ASSERT_EQ(sys->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Rows advance by Pitch, which may exceed w x 4. The step of 4 limits this helper to four-byte
    // formats.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) write(x, y, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4);
    sys->UnlockRect(0);
    ASSERT_EQ(d->UpdateTexture(sys.Get(), tex.Get()), D3D_OK);
    ComRef<Surface> s;
    ASSERT_EQ(tex->GetSurfaceLevel(0, s.Out()), D3D_OK);
    ASSERT_EQ(d->StretchRect(s.Get(), nullptr, target, nullptr, D3DTEXF_POINT), D3D_OK);
  }
  // The surface's pixels, rows from the top.
  std::vector<Pixel> Read(Surface* surface, int* width, int* height) {
    std::vector<Pixel> out;
    SurfaceDesc desc;
    EXPECT_EQ(surface->GetDesc(&desc), D3D_OK);
    Device* d = engine_->GetDevice();
    ComRef<Surface> sys;
    // GetRenderTargetData needs a system-memory surface of the same size and format as the source,
    // hence the description is copied unchanged.
    EXPECT_EQ(d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, sys.Out(), nullptr),
              D3D_OK);
    EXPECT_EQ(d->GetRenderTargetData(surface, sys.Get()), D3D_OK);
    LockedRect locked;
    // On this exit width and height stay unwritten, so callers should look at the returned vector
    // first.
    if (!sys || sys->LockRect(&locked, nullptr, 0) != D3D_OK) return out;
    *width = int(desc.Width);
    *height = int(desc.Height);
    for (uint32_t y = 0; y < desc.Height; ++y)
      for (uint32_t x = 0; x < desc.Width; ++x) {
        const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + y * uint32_t(locked.Pitch);
        Pixel px;
        if (desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8) {
          uint32_t v;
          std::memcpy(&v, p + x * 4, 4);
          px = {Channel(v, 16), Channel(v, 8), Channel(v, 0), Channel(v, 24)};
        } else if (desc.Format == D3DFMT_A2R10G10B10) {
          uint32_t v;
          std::memcpy(&v, p + x * 4, 4);
          // Ten-bit channels divide by 1023 and the two-bit alpha by 3, so full scale is 1 in
          // both.
          px = {float((v >> 20) & 1023) / 1023, float((v >> 10) & 1023) / 1023, float(v & 1023) / 1023,
                float(v >> 30) / 3};
        } else if (desc.Format == D3DFMT_A2B10G10R10) {
          uint32_t v;
          std::memcpy(&v, p + x * 4, 4);
          px = {float(v & 1023) / 1023, float((v >> 10) & 1023) / 1023, float((v >> 20) & 1023) / 1023,
                float(v >> 30) / 3};
        } else if (desc.Format == D3DFMT_A16B16G16R16F) {
          uint16_t h[4];
          std::memcpy(h, p + x * 8, 8);
          px = {HalfToFloat(h[0]), HalfToFloat(h[1]), HalfToFloat(h[2]), HalfToFloat(h[3])};
        } else if (desc.Format == D3DFMT_R32F) {
          // Only red is stored; green, blue and alpha keep their default of 0.
          std::memcpy(&px.r, p + x * 4, 4);
        } else if (desc.Format == D3DFMT_A32B32G32R32F) {
          std::memcpy(&px, p + x * 16, 16);
        } else {
          ADD_FAILURE() << "no read-back of format " << desc.Format;
          sys->UnlockRect();
          return {};
        }
        out.push_back(px);
      }
    sys->UnlockRect();
    return out;
  }

  ComRef<GLDirect3D> gl_;
  GLHost glHost_;
};

// The picture's pixels as 0xAARRGGBB rows, read through the image loader; empty when it does
// not decode.
inline std::vector<uint32_t> DecodePng(const std::string& bytes, uint32_t w, uint32_t h) {
  ComRef<RecordingDirect3D> d3d = ComRef<RecordingDirect3D>::Adopt(CreateRecordingDirect3D());
  PresentParameters pp;
  pp.BackBufferWidth = 16;
  pp.BackBufferHeight = 16;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  ComRef<Device> device;
  ComRef<Surface> surface;
  // The tests short-circuit, so a later call runs only once the device and surface it uses exist.
  // The device serves only to own the surface that receives the picture.
  if (Failed(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, 0, &pp, device.Out())) ||
      Failed(device->CreateOffscreenPlainSurface(w, h, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, surface.Out(), nullptr)) ||
      Failed(D3DXLoadSurfaceFromFileInMemory(surface.Get(), nullptr, nullptr, bytes.data(), uint32_t(bytes.size()),
                                             nullptr, D3DTEXF_POINT, 0, nullptr)))
    return {};
  LockedRect locked;
  if (Failed(surface->LockRect(&locked, nullptr, 0))) return {};
  std::vector<uint32_t> out(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    std::memcpy(&out[size_t(y) * w], static_cast<const uint8_t*>(locked.pBits) + y * uint32_t(locked.Pitch), w * 4);
  surface->UnlockRect();
  return out;
}

// A pattern with edges and gradients in every channel.
inline uint32_t TestPattern(int x, int y) {
  // Red and blue ramp and wrap at 256, while green flips every three columns. At (3, 1) red is
  // 122, green 230 and blue 23, giving 0xFF7AE617.
  const uint32_t r = uint32_t((x * 37 + y * 11) % 256), g = uint32_t(((x / 3) % 2) ? 230 : 20);
  const uint32_t b = uint32_t((y * 23) % 256);
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// The largest difference of red, green and blue between the image and the reference.
inline float MaxDifference(const std::vector<Pixel>& image, const std::vector<Pixel>& reference) {
  // A size mismatch counts as infinitely different, so it fails any finite tolerance. Alpha is not
  // compared, and two empty images give 0.
  if (image.size() != reference.size()) return INFINITY;
  float worst = 0;
  for (size_t i = 0; i < image.size(); ++i)
    worst = std::max({worst, std::fabs(image[i].r - reference[i].r), std::fabs(image[i].g - reference[i].g),
                      std::fabs(image[i].b - reference[i].b)});
  return worst;
}

// Clamping repeats the border pixels, as a clamped texture fetch does, so a filter's reference can
// sample beyond the edge: x = -2 reads column 0. Both w and h must be at least 1.
inline Pixel PatternPixel(int x, int y, int w, int h) {
  const uint32_t v = TestPattern(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
  return {Channel(v, 16), Channel(v, 8), Channel(v, 0), 1.0f};
}

}  // namespace engdd9_testing
