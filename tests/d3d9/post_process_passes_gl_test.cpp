// The chain's bloom, rotation blur, thermal and rain passes on the GL device (EGL without a
// surface, Mesa's software driver), each read back and compared with a CPU reference of its
// constants and what its shaders compute (tolerances stated per test); and a small fixed scene
// through the whole chain as the frame end runs it, compared with a golden picture.
//
// The golden (tests/d3d9/golden/post_chain_scene_64x48.png) is written only by
// scripts/update-goldens (SIM_UPDATE_GOLDENS=1).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/math/matrix3.hpp"
#include "d3d9/post_process_effects.hpp"
#include "post_process_gl_fixture.hpp"
#include "support/png_writer.hpp"
#include "render/scene.hpp"
#include "render/textures/procedural_sources.hpp"
#include "render_base/camera.hpp"
#include "render_base/texture_bank.hpp"



namespace engdd9_testing {
namespace {

// Row-major picture of float pixels with clamped reads.
struct PassImage {
  int w = 0, h = 0;
  std::vector<Pixel> p;
  const Pixel& At(int x, int y) const { return p[size_t(std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1))]; }
  // Bilinear read at (u, v) with clamped addressing, as the samplers do.
  Pixel Linear(float u, float v) const {
    const float x = u * float(w) - 0.5f, y = v * float(h) - 0.5f;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    const Pixel &a = At(x0, y0), &b = At(x0 + 1, y0), &c = At(x0, y0 + 1), &d = At(x0 + 1, y0 + 1);
    auto mix = [&](float pa, float pb, float pc, float pd) {
      return (pa * (1 - fx) + pb * fx) * (1 - fy) + (pc * (1 - fx) + pd * fx) * fy;
    };
    return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b), mix(a.a, b.a, c.a, d.a)};
  }
};

PassImage PatternImage(const Pattern& pattern, int w, int h) {
  PassImage out{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = pattern(x, y);
      out.p.push_back({Channel(c, 16), Channel(c, 8), Channel(c, 0), Channel(c, 24)});
    }
  return out;
}

Pixel Scaled(const Pixel& a, float k) { return {a.r * k, a.g * k, a.b * k, a.a * k}; }
Pixel Sum(const Pixel& a, const Pixel& b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }

class PassesGL : public PostProcessGL {
protected:
  // The end of a frame as the world's frame makes it: the 3-D part's time step, the end of the
  // scene pass and the final pass (the whole chain), then the frame's finish and present;
  // `look` sees the back buffer before the finish.
  void EndFrameThroughTheChain(float timeStep, const std::function<void()>& look = {}) {
    engine_->FinishDraw3D(timeStep);
    engine_->EndScene(false);
    engine_->DrawFinalPass();
    if (look) look();
    engine_->FinishFrame(0.0f, false, RStringCT());
    engine_->PresentFrame(true);
  }
  PassImage ReadImage(Surface* surface) {
    PassImage out;
    out.p = Read(surface, &out.w, &out.h);
    return out;
  }
};

// ---- Bloom

// The bright part of the scene (what the aperture lifts above the threshold) at half size, an
// average of 4 x 4 of it at an eighth, blurred by the nine-tap kernel in both directions; the
// combine pass adds it to the scene. At the default precision the targets hold 8 bits (values
// clamped to 1), at 16 bits half floats.
TEST_F(PassesGL, TheBloomKeepsWhatTheApertureLiftsAboveTheThresholdAndBlursIt) {
  ASSERT_TRUE(StartGL(64, 48));
  for (const int precision : {1, 2}) {
    SCOPED_TRACE(precision);
    if (precision != engine_->GetHDRPrecision()) {
      ASSERT_NE(engine_->GetHDRPrecisionMask() & precision, 0);
      engine_->SetHDRPrecision(precision);
      ASSERT_EQ(engine_->GetHDRPrecision(), precision);
      ASSERT_TRUE(engine_->ChainIfAny() && engine_->ChainIfAny()->ppBloom);
    }
    const platform::gpu::FormatId format = engine_->GetHdrTargetFormat();
    const bool floats = format == D3DFMT_A16B16G16R16F || format == D3DFMT_A32B32G32R32F;
    ASSERT_EQ(floats, precision == 2);
    auto stored = [&](const Pixel& p) {
      if (floats) return p;
      auto c = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
      return Pixel{c(p.r), c(p.g), c(p.b), c(p.a)};
    };
    EngineDD9::PostProcessChain& chain = engine_->Chain();
    EngineDD9::PPBloom& bloom = *chain.ppBloom;
    EngineDD9::PPGlow& glow = *chain.ppGlow;
    const int w = engine_->GetWidth(), h = engine_->GetHeight();
    // A dim background, a bright coloured square off the blocks' grid and a ramp along the bottom.
    const Pattern scene = [](int x, int y) {
      if (x >= 19 && x < 35 && y >= 11 && y < 27) return 0xFFE6B380u;
      if (y >= 40) {
        const uint32_t v = uint32_t(x * 4);
        return 0xFF000000u | v << 16 | v << 8 | v;
      }
      return 0xFF303040u;
    };
    BeginSceneWith(scene);
    engine_->ClearSceneTargetFlags();
    const float aperture = 2.0f;
    FillFloat(glow.apertureSurface[glow.apertureIndex].Get(), 1, 1, [&](int, int) { return aperture; });
    const float params[3] = {0.75f, 0.6f, 0.9f};
    bloom.SetParams(params, 3);
    const PassImage source = PatternImage(scene, w, h);
    bloom.Do(true);
    const PassImage eighth = ReadImage(bloom.eighthBSurface.Get());
    ASSERT_EQ(eighth.w, w / 8);
    ASSERT_EQ(eighth.h, h / 8);

    // Half size: the 2 x 2 texels under each pixel, times the aperture, less the threshold.
    PassImage half{w / 2, h / 2, {}};
    for (int y = 0; y < half.h; ++y)
      for (int x = 0; x < half.w; ++x) {
        Pixel s;
        for (int j = 0; j < 2; ++j)
          for (int i = 0; i < 2; ++i) s = Sum(s, Scaled(source.At(2 * x + i, 2 * y + j), 0.25f * aperture));
        half.p.push_back(stored({std::max(s.r - params[0], 0.0f), std::max(s.g - params[0], 0.0f),
                                 std::max(s.b - params[0], 0.0f), 1.0f}));
      }
    // An eighth: the 4 x 4 half texels under each pixel.
    PassImage box{w / 8, h / 8, {}};
    for (int y = 0; y < box.h; ++y)
      for (int x = 0; x < box.w; ++x) {
        Pixel s;
        for (int j = 0; j < 4; ++j)
          for (int i = 0; i < 4; ++i) s = Sum(s, Scaled(half.At(4 * x + i, 4 * y + j), 1.0f / 16));
        box.p.push_back(s);
      }
    float kernel[9];
    EngineDD9::PPBloom::Kernel(kernel);
    PassImage across = box, reference = box;
    for (int y = 0; y < box.h; ++y)
      for (int x = 0; x < box.w; ++x) {
        Pixel s;
        for (int k = 0; k < 9; ++k) s = Sum(s, Scaled(box.At(x + k - 4, y), kernel[k]));
        across.p[size_t(y * box.w + x)] = s;
      }
    for (int y = 0; y < box.h; ++y)
      for (int x = 0; x < box.w; ++x) {
        Pixel s;
        for (int k = 0; k < 9; ++k) s = Sum(s, Scaled(across.At(x, y + k - 4), kernel[k]));
        reference.p[size_t(y * box.w + x)] = s;
      }
    // Four passes, each rounding to the target's precision: within one and a half 8-bit steps.
    EXPECT_LE(MaxDifference(eighth.p, reference.p), 1.5f / 255);
    float brightest = 0;
    for (const Pixel& p : reference.p) brightest = std::max(brightest, p.r);
    EXPECT_GT(brightest, 0.2f);

    // The combine: the scene weighted by p2 and the bloom, read bilinearly half an eighth
    // texel on, weighted by p1.
    const PassImage combined = ReadImage(engine_->SceneSurface());
    ASSERT_EQ(combined.w, w);
    std::vector<Pixel> expected;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float u = float(x) / float(w) + 0.5f / float(eighth.w), v = float(y) / float(h) + 0.5f / float(eighth.h);
        expected.push_back(stored(Sum(Scaled(source.At(x, y), params[2]), Scaled(eighth.Linear(u, v), params[1]))));
      }
    EXPECT_LE(MaxDifference(combined.p, expected), 2.0f / 255);
    EndFrame();
  }
}

// ---- Rotation blur

// A smooth pattern (no edges), so that the displaced bilinear taps stay close to the reference
// whatever the sampler's sub-texel precision.
uint32_t WavyPattern(int x, int y) {
  const uint32_t r = uint32_t(128 + 100 * std::sin(x / 3.0)), g = uint32_t(128 + 100 * std::cos(y / 2.5));
  const uint32_t b = uint32_t(128 + 100 * std::sin(x / 4.0 + y / 3.0));
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// Each vertex of the 16 x 10 grid knows where its view direction pointed a frame ago; the pixels
// between interpolate that shift over the grid's triangles and average eight taps along it. A
// turn of a degree or more is a cut: nothing is drawn and the new orientation is kept.
TEST_F(PassesGL, TheRotationBlurStreaksEachPixelAlongTheTurnOfItsGridCell) {
  ASSERT_TRUE(StartGL(64, 48));
  EngineDD9::PPRotBlur& rot = *engine_->Chain().ppRotBlur;
  const int w = engine_->GetWidth(), h = engine_->GetHeight();
  // Without a scene camera the frame's orientation is the identity and the projection scales
  // are 1 (a 90-degree view); the test's clock stands still, so the turn is the last frame's.
  ASSERT_EQ(TheScene, nullptr);
  // A stronger streak than the shipped one, so that the small picture shows it over pixels.
  rot.strength = 1.0f;
  Matrix3 yaw, pitch;
  yaw.SetRotationY(0.9f * 3.14159265f / 180);
  pitch.SetRotationX(0.4f * 3.14159265f / 180);
  const Matrix3 turn = yaw * pitch;
  rot.previousOrientation = turn;
  BeginSceneWith(WavyPattern);
  engine_->ClearSceneTargetFlags();
  rot.Do(false);
  const PassImage image = ReadImage(engine_->SceneSurface());
  ASSERT_EQ(image.w, w);
  EXPECT_TRUE(rot.previousOrientation == M3Identity);

  // The shift (du, dv, length) the vertex shader gives a grid vertex at (x, y).
  struct Shift {
    float du, dv, k;
  };
  auto vertexShift = [&](float x, float y) {
    const float dir[3] = {x, y, 1.0f};
    float turned[3];
    for (int j = 0; j < 3; ++j) turned[j] = dir[0] * turn(0, j) + dir[1] * turn(1, j) + dir[2] * turn(2, j);
    const float bx = turned[0] / std::max(turned[2], 0.01f), by = turned[1] / std::max(turned[2], 0.01f);
    const float edge = std::clamp(std::sqrt(x * x + y * y) - rot.edge + 1, 0.0f, 1.0f);
    return Shift{(bx - x) * 0.5f, (by - y) * -0.5f, rot.strength * edge};
  };
  const PassImage source = PatternImage(WavyPattern, w, h);
  std::vector<Pixel> reference;
  float longest = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The pixel centre on the screen, on the grid (drawn 1 % beyond the edges) and in the
      // grid's cell: row r from the bottom, triangles split along the cell's rising diagonal.
      const float px = -1 + 2 * float(x) / float(w), py = 1 - 2 * float(y) / float(h);
      const float gx = px / 1.01f, gy = py / 1.01f;
      const int c = std::clamp(int(std::floor((gx + 1) * 8)), 0, 15), r = std::clamp(int(std::floor((gy + 1) * 5)), 0, 9);
      const float x0 = -1 + float(c) / 8, y0 = -1 + 0.2f * float(r);
      const float fx = (gx - x0) * 8, fy = (gy - y0) * 5;
      const Shift s00 = vertexShift(x0, y0), s10 = vertexShift(x0 + 0.125f, y0), s01 = vertexShift(x0, y0 + 0.2f),
                  s11 = vertexShift(x0 + 0.125f, y0 + 0.2f);
      auto blend = [&](float a00, float a10, float a01, float a11) {
        return fx + fy <= 1 ? a00 + fx * (a10 - a00) + fy * (a01 - a00)
                            : a11 + (1 - fx) * (a01 - a11) + (1 - fy) * (a10 - a11);
      };
      const float du = blend(s00.du, s10.du, s01.du, s11.du), dv = blend(s00.dv, s10.dv, s01.dv, s11.dv);
      const float k = blend(s00.k, s10.k, s01.k, s11.k);
      longest = std::max(longest, std::hypot(du * 8 * k * float(w), dv * 8 * k * float(h)));
      const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
      Pixel sum;
      for (int t = 0; t < 8; ++t) {
        const float f = float(t) / 7 * k * 8;
        sum = Sum(sum, Scaled(source.Linear(u + du * f, v + dv * f), 1.0f / 8));
      }
      reference.push_back(sum);
    }
  // The streaks are pixels long at the corners.
  EXPECT_GT(longest, 4.0f);
  // Eight bilinear taps of 8-bit texels: within two steps.
  EXPECT_LE(MaxDifference(image.p, reference), 2.0f / 255);
  EndFrame();

  // A cut: the scene stays as it was drawn.
  Matrix3 cut;
  cut.SetRotationY(1.2f * 3.14159265f / 180);
  rot.previousOrientation = cut;
  BeginSceneWith(WavyPattern);
  engine_->ClearSceneTargetFlags();
  rot.Do(false);
  EXPECT_LE(MaxDifference(ReadImage(engine_->SceneSurface()).p, source.p), 1.0f / 255);
  EXPECT_TRUE(rot.previousOrientation == M3Identity);
  EndFrame();
}

// ---- Thermal imaging

class ThermalGL : public PassesGL {
protected:
  static constexpr int kPaletteWidth = 256, kPaletteRows = 64;
  // The palette: row m runs from black to red with the mode in blue; every other row is green,
  // so that a wrong row shows.
  static uint32_t PaletteTexel(int x, int row, int mode) {
    return row == mode ? 0xFF000000u | uint32_t(x) << 16 | uint32_t(mode * 4) : 0xFF00FF00u;
  }
  void FillPalette(int mode) {
    Device* d = engine_->GetDevice();
    ComRef<platform::gpu::Texture> sys;
    ASSERT_EQ(d->CreateTexture(kPaletteWidth, kPaletteRows, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, sys.Out(), nullptr),
              D3D_OK);
    LockedRect locked;
    ASSERT_EQ(sys->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < kPaletteRows; ++y)
      for (int x = 0; x < kPaletteWidth; ++x) {
        const uint32_t v = PaletteTexel(x, y, mode);
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &v, 4);
      }
    sys->UnlockRect(0);
    ASSERT_NE(engine_->ConversionTexture(), nullptr);
    ASSERT_EQ(d->UpdateTexture(sys.Get(), engine_->ConversionTexture()), D3D_OK);
  }
};

// The scene's temperatures (red, 1 = 60 degrees) through the palette row of the mode, over the
// window around the background temperature (centre 30 without automatic adjustment), mixed
// with the blurred copy by the thermal mix.
TEST_F(ThermalGL, TemperaturesGoThroughThePaletteRowOverTheWindowAroundTheBackground) {
  ASSERT_TRUE(StartGL(64, 48));
  EngineDD9::PPFinalThermal& thermal = *engine_->Chain().ppFinalThermal;
  const int w = engine_->GetWidth(), h = engine_->GetHeight();
  const int mode = 5;
  FillPalette(mode);
  engine_->SetThermalMode(mode);
  engine_->SetThermalAutoAdjust(false);
  const float background = 20.0f;
  engine_->SetThermalBackgroundTemperature(background);
  // The window: G = 30 - 20 = 10, H = G (2 - sqrt((G - 0.5) / 29.5)).
  const float g = 10.0f, half = g * (2 - std::sqrt((g - 0.5f) / 29.5f));
  const float lo = std::max(background - half, 0.0f) / 60, hi = (background + half) / 60;
  // A ramp of temperatures from 0 to 59 degrees; green and blue are not temperatures.
  const Pattern scene = [](int x, int y) { return 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | 0x7Fu; };
  for (const float mix : {0.0f, 0.5f}) {
    SCOPED_TRACE(mix);
    engine_->SetThermalMix(mix);
    BeginSceneWith(scene);
    engine_->ClearSceneTargetFlags();
    const float timeStep = 0.1f;
    thermal.SetParams(&timeStep, 1);
    thermal.Do(true);
    EXPECT_EQ(engine_->ThermalCentre(), 30.0f);
    const PassImage image = ReadImage(engine_->BackBuffer());
    ASSERT_EQ(image.w, w);
    const PassImage blurred = ReadImage(thermal.blur->smallSurface.Get());
    ASSERT_EQ(blurred.w, w / 4);
    std::vector<Pixel> reference;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float t = Channel(scene(x, y), 16);
        // The palette row read bilinearly across at the window's place of the temperature.
        const float at = std::clamp((t - lo) / (hi - lo), 0.0f, 1.0f) * kPaletteWidth - 0.5f;
        const int i = int(std::floor(at));
        const float f = at - float(i);
        auto texel = [&](int k) { return Channel(PaletteTexel(std::clamp(k, 0, kPaletteWidth - 1), mode, mode), 16); };
        const Pixel shown{texel(i) * (1 - f) + texel(i + 1) * f, 0.0f, float(mode * 4) / 255, 1.0f};
        const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
        reference.push_back(Sum(Scaled(shown, 1 - mix), Scaled(blurred.Linear(u, v), mix)));
      }
    // The palette's 8-bit steps and the thermal target's: within two steps.
    EXPECT_LE(MaxDifference(image.p, reference), 2.0f / 255);
    EndFrame();
  }
}

// With automatic adjustment the decimation's query histogram counts the pixels at or above
// each sixteenth; once its first result is in, the centre moves every frame towards the top
// bin holding more than 100 pixels.
TEST_F(ThermalGL, TheAutomaticWindowFollowsTheHistogramOfTheChainsThermalFrames) {
  ASSERT_TRUE(StartGL(64, 48));
  EngineDD9::PPFinalThermal& thermal = *engine_->Chain().ppFinalThermal;
  FillPalette(0);
  engine_->SetThermalAutoAdjust(true);
  engine_->SetVisionMode(false, true, 1.0f, 0);
  const uint32_t temperature = 102;  // 0.4: 24 degrees
  const Pattern uniform = [&](int, int) { return 0xFF000000u | temperature << 16; };
  const float timeStep = 0.1f;
  auto frame = [&] {
    BeginSceneWith(uniform);
    EndFrameThroughTheChain(timeStep);
  };
  int frames = 0;
  for (; frames < 40 && thermal.decimate->counts[0] < 0; ++frames) frame();
  ASSERT_GE(thermal.decimate->counts[0], 0) << "no histogram in " << frames << " frames";
  // The measure target holds the last level of the luminance chain: every one of its pixels is
  // 0.4, at or above the thresholds 0 .. 6 / 16 and below the others.
  const EngineDD9::PPDecimate& decimate = *thermal.decimate;
  const int area = decimate.levels[decimate.levelCount - 1].width * decimate.levels[decimate.levelCount - 1].height;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(decimate.counts[i], i <= 6 ? area : 0) << i;
  EXPECT_FLOAT_EQ(decimate.histogram[6], 1.0f);
  ASSERT_GT(area, 100);
  // Bin 6 is the top one above 100 pixels: the centre moves towards 3.75 x 7 + 0.9375.
  float centre = engine_->ThermalCentre();
  for (int i = 0; i < 10; ++i) {
    frame();
    centre += (3.75f * 7 + 0.9375f - centre) * timeStep * 0.85f;
    EXPECT_NEAR(engine_->ThermalCentre(), centre, 1e-4f) << i;
  }
  engine_->SetVisionMode(false, false, 1.0f, 0);
}

// ---- Rain

constexpr int kRainSize = 16;

// The rain texture's texel (x, y): a coverage ramp across and colours that change along both.
uint32_t RainTexel(int x, int y) {
  const uint32_t a = uint32_t(40 + 13 * x), r = uint32_t(x * 16), g = uint32_t(y * 16);
  return a << 24 | r << 16 | g << 8 | 200u;
}

// One 16 x 16 level of RainTexel in 8-bit ARGB.
class RainSource : public TextureSourceProcAnswers {
public:
  bool Init(MipmapInfo* levels, int maxLevels) override {
    if (maxLevels < 1) return false;
    levels[0].width = levels[0].height = kRainSize;
    levels[0].sourceFormat = levels[0].destinationFormat = PixelFormat::ARGB8888;
    return true;
  }
  int GetMipmapCount() const override { return 1; }
  PixelFormat GetFormat() const override { return PixelFormat::ARGB8888; }
  TextureType GetTextureType() const override { return 0; }
  TexFilter GetMaxFilter() const override { return TFTrilinear; }
  PackedColor GetAverageColor() const override { return PackedColor(0x80808080u); }
  bool GetMipmapData(void* dst, const MipmapInfo& level, int, int) override {
    auto* out = static_cast<uint8_t*>(dst);
    for (int y = 0; y < kRainSize; ++y)
      for (int x = 0; x < kRainSize; ++x) {
        const uint32_t v = RainTexel(x, y);
        std::memcpy(out + y * level.pitch + x * 4, &v, 4);
      }
    return true;
  }
};

// The texture read bilinearly at (u, v) with wrapping.
Pixel RainSample(float u, float v) {
  const float x = u * kRainSize - 0.5f, y = v * kRainSize - 0.5f;
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const float fx = x - float(x0), fy = y - float(y0);
  auto at = [](int xx, int yy) {
    const uint32_t c = RainTexel(((xx % kRainSize) + kRainSize) % kRainSize, ((yy % kRainSize) + kRainSize) % kRainSize);
    return Pixel{Channel(c, 16), Channel(c, 8), Channel(c, 0), Channel(c, 24)};
  };
  return Sum(Sum(Scaled(at(x0, y0), (1 - fx) * (1 - fy)), Scaled(at(x0 + 1, y0), fx * (1 - fy))),
             Sum(Scaled(at(x0, y0 + 1), (1 - fx) * fy), Scaled(at(x0 + 1, y0 + 1), fx * fy)));
}

// The three layers of the box around the camera, seen through its front face (the sides lie
// outside a view narrower than 90 degrees): each layer's texel there, its opacity the light
// factor times the density times the layer's weight, blended over the scene in layer order.
TEST_F(PassesGL, TheRainBlendsItsLayersOverTheSceneWithTheLightAndDensityOpacity) {
  ASSERT_TRUE(StartGL(64, 48));
  EngineDD9::PPRain3D& rain = *engine_->Chain().ppRain3D;
  const int w = engine_->GetWidth(), h = engine_->GetHeight();
  Scene scene(engine_.get());
  struct SceneInstalled {
    Scene* previous = TheScene;
    explicit SceneInstalled(Scene* s) { TheScene = s; }
    ~SceneInstalled() { TheScene = previous; }
  } installed(&scene);
  Camera& camera = *scene.GetCamera();
  camera.SetTransform(Matrix4P(M3Identity, Vector3(100, 12, 50)));
  camera.SetPerspective(0.1f, 1000, 0.9f, 0.675f, 100, 70, 1000);
  camera.UpdateProjection(engine_.get());
  const float p00 = camera.Projection().Orientation().Get(0, 0), p11 = camera.Projection().Orientation().Get(1, 1);
  ASSERT_GT(p00, 1.0f);

  // Until a texture is set, or while the density is 0, nothing is shown.
  engine_->SetRainDensity(1.0f);
  rain.Update(0.02f);
  EXPECT_FALSE(rain.visible);
  Ref<::Texture> texture = engine_->TextBank()->CreateTexture(new RainSource);
  ASSERT_TRUE(texture);
  engine_->SetRainTexture(texture);
  rain.Update(0.02f);
  ASSERT_TRUE(rain.visible);
  // No roof above the camera (no landscape).
  EXPECT_EQ(rain.coverTarget, 0.0f);

  const float density = 0.8f * 1.0f * 0.4f;
  const Pattern background = [](int x, int y) { return 0xFF000000u | uint32_t(60 + x) << 16 | uint32_t(90 + y) << 8 | 40u; };
  for (const bool nightVision : {false, true}) {
    SCOPED_TRACE(nightVision);
    engine_->SetVisionMode(nightVision, false, 1.0f, 0);
    // The light factor without a sun: the luminances 1 and 0; under night vision as computed,
    // otherwise raised to at least 0.2.
    float k = std::clamp(std::min(engine_->GetEyeAccommodation(), 0.05f) * 1.0f, 0.0f, 1.0f);
    if (!nightVision) k = 0.8f * k + 0.2f;
    const float opacity = std::clamp(k * density, 0.0f, 1.0f);
    BeginSceneWith(background);
    engine_->ClearSceneTargetFlags();
    {
      post_process::ScopedRenderState linear(*engine_, D3DRS_SRGBWRITEENABLE, 0);
      rain.Do(false);
    }
    const PassImage image = ReadImage(engine_->SceneSurface());
    ASSERT_EQ(image.w, w);
    const PassImage backdrop = PatternImage(background, w, h);
    std::vector<Pixel> reference;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Where the pixel's ray meets the front face: across it s = x / 0.4, up it y / 8.
        const float nx = -1 + 2 * float(x) / float(w), ny = 1 - 2 * float(y) / float(h);
        const float s = nx / p00, up = 0.4f * ny / p11 / 8;
        Pixel d = backdrop.At(x, y);
        for (int layer = 0; layer < 3; ++layer) {
          const Pixel t = RainSample(s * 2.5f, (0.25f * float(layer) + up) * 8);
          const float a = std::clamp(t.a * opacity * (1 - 0.5f * float(layer)), 0.0f, 1.0f);
          d = Sum(Scaled(Pixel{t.r, t.g, t.b, 1}, a), Scaled(d, 1 - a));
        }
        reference.push_back(d);
      }
    // 8-bit texels filtered and two blends into an 8-bit target: within two steps.
    EXPECT_LE(MaxDifference(image.p, reference), 2.0f / 255);
    EXPECT_GT(MaxDifference(image.p, backdrop.p), nightVision ? 1.5f / 255 : 8.0f / 255);
    EndFrame();
  }
  engine_->SetVisionMode(false, false, 1.0f, 0);
}

// ---- The whole chain on a fixed scene

const char* const kChainGolden = "tests/d3d9/golden/post_chain_scene_64x48.png";

// Colours as the scene passes write them (scaled by 0.5, so that 1 is twice the white of the
// picture): a sky darkening towards the top, a sun disc at full value (the brightest the 8-bit
// scene target holds) and dark ground below the horizon.
uint32_t ChainScene(int x, int y) {
  const int dx = x - 44, dy = y - 12;
  if (dx * dx + dy * dy <= 9) return 0xFFFFFFFFu;
  if (y >= 32) return 0xFF000000u | uint32_t(7 + x / 16) << 16 | uint32_t(9 + x / 16) << 8 | 5u;
  const uint32_t t = uint32_t(y * 2);
  return 0xFF000000u | (20 + t) << 16 | (35 + t) << 8 | (75 + t / 2);
}

// Thirty frames as the world's frame ends them (the final pass runs the chain: the glow's eye
// adaptation, bloom and tone mapping, then edge smoothing), each with the time step 0.1 s, so
// that the adaptation reaches the same aperture in every run; the last frame's picture against
// the golden within one 8-bit step per channel (llvmpipe against itself; its vector width, and
// with it a last rounding, follows the processor).
TEST_F(PassesGL, TheWholeChainShowsTheFixedSceneAsTheGoldenShowsIt) {
  ASSERT_TRUE(StartGL(64, 48));
  engine_->SetPostFXQuality(3);
  engine_->SetFXAA(12, 0);
  ASSERT_TRUE(engine_->Chain().bloomActive);
  ASSERT_TRUE(engine_->Chain().ppFXAA->IsEnabled());
  const int w = engine_->GetWidth(), h = engine_->GetHeight();
  PassImage picture;
  const int frames = 30;
  for (int i = 0; i < frames; ++i) {
    BeginSceneWith(ChainScene);
    EndFrameThroughTheChain(0.1f, [&] {
      if (i == frames - 1) picture = ReadImage(engine_->BackBuffer());
    });
  }
  ASSERT_EQ(picture.w, w);
  ASSERT_EQ(picture.h, h);
  // What the picture must show whatever the golden: the sun white, the ground darker than the
  // sky and the sky's gradient kept (the sun, the scene's brightest, sets the exposure with the
  // average: only its own pixels pass the bloom's threshold, see the bloom's own test).
  auto grey = [](const Pixel& p) { return (p.r + p.g + p.b) / 3; };
  EXPECT_GT(grey(picture.At(44, 12)), 0.95f);
  EXPECT_LT(grey(picture.At(10, 42)), 0.5f * grey(picture.At(10, 28)));
  EXPECT_GT(grey(picture.At(8, 28)), grey(picture.At(8, 4)) + 0.05f);
  // The exposure: the scene's middle grey is lifted, not left as it was drawn.
  EXPECT_GT(grey(picture.At(8, 16)), 2 * grey(PatternImage(ChainScene, w, h).At(8, 16)));

  std::vector<uint32_t> argb;
  std::vector<uint8_t> rgba;
  for (const Pixel& p : picture.p) {
    auto byte = [](float v) { return uint32_t(std::lrint(std::clamp(v, 0.0f, 1.0f) * 255)); };
    const uint32_t r = byte(p.r), g = byte(p.g), b = byte(p.b);
    argb.push_back(0xFF000000u | r << 16 | g << 8 | b);
    rgba.insert(rgba.end(), {uint8_t(r), uint8_t(g), uint8_t(b), 255});
  }
  const std::filesystem::path golden = std::filesystem::path(SIM_SOURCE_DIR) / kChainGolden;
  const char* update = std::getenv("SIM_UPDATE_GOLDENS");
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(golden.parent_path());
    const std::vector<uint8_t> png = test_support::MakeRgbaPng(uint32_t(w), uint32_t(h), rgba);
    std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  }
  std::ifstream in(golden, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<uint32_t> expected = DecodePng(bytes, uint32_t(w), uint32_t(h));
  ASSERT_EQ(expected.size(), argb.size()) << golden << " is missing: scripts/update-goldens writes it";
  int worst = 0;
  for (size_t i = 0; i < argb.size(); ++i)
    for (int shift : {0, 8, 16})
      worst = std::max(worst, std::abs(int((argb[i] >> shift) & 0xFF) - int((expected[i] >> shift) & 0xFF)));
  EXPECT_LE(worst, 1) << "the picture differs from " << golden;
}

}  // namespace
}  // namespace engdd9_testing
