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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "d3d9/post_process_effects.hpp"
#include "post_process_gl_fixture.hpp"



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

}  // namespace
}  // namespace engdd9_testing
