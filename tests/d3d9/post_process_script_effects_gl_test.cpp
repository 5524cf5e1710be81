// The script-controlled effects and the ambient occlusion on the GL device: each pass read back
// and compared with a CPU reference of what its shader computes (tolerances stated per test),
// and the occlusion of a synthetic depth scene compared with a golden picture.
//
// The golden (tests/d3d9/golden/ssao_occlusion_64x48.png) is written only by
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

#include "d3d9/post_process_script_effects.hpp"
#include "platform/gpu/d3dx.hpp"
#include "post_process_gl_fixture.hpp"
#include "support/png_writer.hpp"

namespace engdd9_testing {
namespace {

namespace fs = std::filesystem;

// A smooth pattern (no edges), so that the bilinear fetches of displaced taps stay close to the
// reference whatever the sampler's sub-texel precision.
uint32_t SmoothPattern(int x, int y) {
  const uint32_t r = uint32_t(128 + 100 * std::sin(x / 5.0)), g = uint32_t(128 + 100 * std::cos(y / 4.0));
  const uint32_t b = uint32_t(std::clamp(2 * (x + y), 0, 255));
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// The pattern read bilinearly at (u, v) with clamped addressing, as the samplers do.
Pixel Bilinear(const Pattern& pattern, float u, float v, int w, int h) {
  const float x = u * float(w) - 0.5f, y = v * float(h) - 0.5f;
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const float fx = x - float(x0), fy = y - float(y0);
  auto at = [&](int xx, int yy) {
    const uint32_t c = pattern(std::clamp(xx, 0, w - 1), std::clamp(yy, 0, h - 1));
    return Pixel{Channel(c, 16), Channel(c, 8), Channel(c, 0), 1.0f};
  };
  const Pixel a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
  auto mix = [&](float pa, float pb, float pc, float pd) {
    return (pa * (1 - fx) + pb * fx) * (1 - fy) + (pc * (1 - fx) + pd * fx) * fy;
  };
  return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b), 1.0f};
}

Pixel Lerp(const Pixel& a, const Pixel& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.0f};
}

class ScriptEffectsGL : public PostProcessGL {
protected:
  // A frame with the pattern in the scene target, read and written without sRGB conversion.
  void Begin(const Pattern& pattern) {
    BeginSceneWith(pattern);
    engine_->ClearSceneTargetFlags();
  }
  std::vector<Pixel> Scene(int* w, int* h) { return Read(engine_->SceneSurface(), w, h); }
  // The record drawn at once, the effect switched on.
  template <class E>
  E& Switch(Ref<EngineDD9::PostProcess>& member, const typename E::Record& record) {
    E& effect = static_cast<E&>(*member);
    effect.interp.pars = record;
    effect.interp.Commit(0.0f);
    effect.SetEnabled(true);
    return effect;
  }
  // Every pixel of the scene target against reference(x, y).
  template <class F>
  float CompareScene(F reference) {
    int w = 0, h = 0;
    const std::vector<Pixel> image = Scene(&w, &h);
    std::vector<Pixel> expected;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) expected.push_back(reference(x, y, w, h));
    return MaxDifference(image, expected);
  }
};

TEST_F(ScriptEffectsGL, RadialBlurAndChromaticAberrationSampleAlongTheDirectionFromTheCentre) {
  ASSERT_TRUE(StartGL(64, 48));
  EngineDD9::PostProcessChain& chain = engine_->Chain();
  const Pattern pattern = SmoothPattern;
  Begin(pattern);
  RadBlurPar blurPars{0.02f, 0.03f, 0.1f, 0.05f};
  Switch<EngineDD9::PPRadialBlur>(chain.ppRadialBlur, blurPars).Do(false);
  // Eight taps, each one bilinear fetch of eight-bit values: three steps.
  EXPECT_LE(CompareScene([&](int x, int y, int w, int h) {
              const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
              const float dx = u - 0.5f, dy = v - 0.5f;
              const float bx = std::max(std::fabs(dx) - blurPars.offsetX, 0.0f) * (dx < 0 ? -1.0f : 1.0f);
              const float by = std::max(std::fabs(dy) - blurPars.offsetY, 0.0f) * (dy < 0 ? -1.0f : 1.0f);
              Pixel sum;
              for (int k = 0; k < 8; ++k) {
                const Pixel p = Bilinear(pattern, u - bx * blurPars.powerX * k, v - by * blurPars.powerY * k, w, h);
                sum = {sum.r + p.r / 8, sum.g + p.g / 8, sum.b + p.b / 8, 1.0f};
              }
              return sum;
            }),
            3.0f / 255);
  chain.ppRadialBlur->SetEnabled(false);
  EndFrame();

  Begin(pattern);
  ChromAberPar aberPars{0.04f, 0.02f, false};
  Switch<EngineDD9::PPChromAber>(chain.ppChromAber, aberPars).Do(false);
  EXPECT_LE(CompareScene([&](int x, int y, int w, int h) {
              const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
              const float dx = u - 0.5f, dy = v - 0.5f;
              const Pixel r = Bilinear(pattern, 0.5f + dx * (1 + aberPars.powerX), 0.5f + dy * (1 + aberPars.powerY), w, h);
              const Pixel b = Bilinear(pattern, 0.5f + dx * (1 - aberPars.powerX), 0.5f + dy * (1 - aberPars.powerY), w, h);
              return Pixel{r.r, Bilinear(pattern, u, v, w, h).g, b.b, 1.0f};
            }),
            2.0f / 255);
  chain.ppChromAber->SetEnabled(false);
  EndFrame();
}

TEST_F(ScriptEffectsGL, ColourInversionAndColourCorrectionsMatchTheirFormulas) {
  ASSERT_TRUE(StartGL(64, 48));
  EngineDD9::PostProcessChain& chain = engine_->Chain();
  auto source = [](int x, int y, int w, int h) { return PatternPixel(x, y, w, h); };

  Begin(TestPattern);
  ColorInversionPar inv;
  inv.invColor = Color(1.0f, 0.0f, 0.25f, 0.0f);
  Switch<EngineDD9::PPColorsInversion>(chain.ppColorsInversion, inv).Do(false);
  EXPECT_LE(CompareScene([&](int x, int y, int w, int h) {
              const Pixel c = source(x, y, w, h);
              return Pixel{1 - c.r, c.g, c.b + (1 - 2 * c.b) * 0.25f, 1.0f};
            }),
            1.5f / 255);
  chain.ppColorsInversion->SetEnabled(false);
  EndFrame();

  // The default record leaves the picture as it is.
  Begin(TestPattern);
  Switch<EngineDD9::PPColors>(chain.ppColors, ColorPar()).Do(false);
  EXPECT_LE(CompareScene(source), 1.5f / 255);
  EndFrame();

  // Brightness, contrast and offset, then the desaturated tint, then the blend colour.
  Begin(TestPattern);
  ColorPar cp;
  cp.brightness = 1.2f;
  cp.contrast = 0.8f;
  cp.offset = 0.05f;
  cp.lerpColor = Color(0.0f, 0.0f, 1.0f, 0.25f);
  cp.colorizeColor = Color(0.9f, 0.8f, 0.7f, 0.75f);
  Switch<EngineDD9::PPColors>(chain.ppColors, cp).Do(false);
  EXPECT_LE(CompareScene([&](int x, int y, int w, int h) {
              const Pixel c = source(x, y, w, h);
              float col[3] = {c.r, c.g, c.b};
              for (float& v : col) v = (v * cp.brightness - 0.5f) * cp.contrast + 0.5f + cp.offset;
              const float lum = col[0] * 0.299f + col[1] * 0.587f + col[2] * 0.114f;
              const float tint[3] = {0.9f, 0.8f, 0.7f}, blend[3] = {0.0f, 0.0f, 1.0f};
              for (int i = 0; i < 3; ++i) {
                col[i] = (lum + (col[i] - lum) * 0.75f) * tint[i];
                col[i] = std::clamp(col[i] + (blend[i] - col[i]) * 0.25f, 0.0f, 1.0f);
              }
              return Pixel{col[0], col[1], col[2], 1.0f};
            }),
            1.5f / 255);
  chain.ppColors->SetEnabled(false);
  EndFrame();
}

TEST_F(ScriptEffectsGL, WetDistortionBlendsTheBlurredFrameByThePowerFromBottomToTop) {
  ASSERT_TRUE(StartGL(64, 48));
  EngineDD9::PostProcessChain& chain = engine_->Chain();
  Begin(TestPattern);
  chain.ppGaussianBlur->Do(false);
  int bw = 0, bh = 0;
  const std::vector<Pixel> blurred = Read(chain.ppGaussianBlur->smallSurface.Get(), &bw, &bh);
  ASSERT_EQ(blurred.size(), size_t(bw * bh));
  // No waves: the grid only carries the blend, linear from 0 at the bottom to 0.8 at the top.
  WetDistortPar wp;
  wp.blurriness = 0.8f;
  wp.powerTop = 1.0f;
  wp.powerBottom = 0.0f;
  wp.waveAmps = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
  Switch<EngineDD9::PPWetDistort>(chain.ppWetDistort, wp).Do(false);
  auto blurAt = [&](int x, int y, int w, int h) {
    const float u = (x + 0.5f) / w * bw - 0.5f, v = (y + 0.5f) / h * bh - 0.5f;
    const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
    const float fx = u - x0, fy = v - y0;
    auto at = [&](int xx, int yy) { return blurred[size_t(std::clamp(yy, 0, bh - 1) * bw + std::clamp(xx, 0, bw - 1))]; };
    return Lerp(Lerp(at(x0, y0), at(x0 + 1, y0), fx), Lerp(at(x0, y0 + 1), at(x0 + 1, y0 + 1), fx), fy);
  };
  // The grid interpolates the blend between rows of vertices: two steps.
  EXPECT_LE(CompareScene([&](int x, int y, int w, int h) {
              const float top = 1.0f - float(y) / float(h);
              return Lerp(PatternPixel(x, y, w, h), blurAt(x, y, w, h), wp.blurriness * top);
            }),
            2.5f / 255);
  EndFrame();

  // With waves the frame is displaced: a flat picture stays flat, a patterned one changes.
  const Pattern flat = [](int, int) { return 0xFF806040u; };
  wp = WetDistortPar();
  wp.blurriness = 0.0f;
  wp.waveAmps = Vector4(0.02f, 0.02f, 0.02f, 0.02f);
  Begin(flat);
  Switch<EngineDD9::PPWetDistort>(chain.ppWetDistort, wp).Do(false);
  EXPECT_LE(CompareScene([&](int x, int y, int w, int h) { return Bilinear(flat, 0, 0, w, h); }), 1.5f / 255);
  EndFrame();
  Begin(SmoothPattern);
  Switch<EngineDD9::PPWetDistort>(chain.ppWetDistort, wp).Do(false);
  EXPECT_GT(CompareScene([&](int x, int y, int w, int h) { return Bilinear(SmoothPattern, (x + 0.5f) / w, (y + 0.5f) / h, w, h); }),
            4.0f / 255);
  chain.ppWetDistort->SetEnabled(false);
  EndFrame();
}

TEST_F(ScriptEffectsGL, DynamicBlurUpToItsThresholdFadesToTheBlurredFrame) {
  ASSERT_TRUE(StartGL(64, 48));
  EngineDD9::PostProcessChain& chain = engine_->Chain();
  Begin(TestPattern);
  chain.ppGaussianBlur->Do(false);
  int bw = 0, bh = 0;
  const std::vector<Pixel> blurred = Read(chain.ppGaussianBlur->smallSurface.Get(), &bw, &bh);
  ASSERT_EQ(blurred.size(), size_t(bw * bh));
  // Half the threshold 1000 / 64: the mix is 0.5 and no directional pass runs.
  DynamicBlurPar dp;
  dp.blurriness = 0.5f * 1000.0f / 64.0f;
  Switch<EngineDD9::PPDynamicBlur>(chain.ppDynamicBlur, dp).Do(false);
  EXPECT_LE(CompareScene([&](int x, int y, int w, int h) {
              const float u = (x + 0.5f) / w * bw - 0.5f, v = (y + 0.5f) / h * bh - 0.5f;
              const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
              const float fx = u - x0, fy = v - y0;
              auto at = [&](int xx, int yy) { return blurred[size_t(std::clamp(yy, 0, bh - 1) * bw + std::clamp(xx, 0, bw - 1))]; };
              const Pixel b = Lerp(Lerp(at(x0, y0), at(x0 + 1, y0), fx), Lerp(at(x0, y0 + 1), at(x0 + 1, y0 + 1), fx), fy);
              return Lerp(PatternPixel(x, y, w, h), b, 0.5f);
            }),
            2.5f / 255);
  chain.ppDynamicBlur->SetEnabled(false);
  EndFrame();
}

// The film grain's noise texture as the build drew it after `seed`: level 0, red, green and
// blue bytes of one draw each per texel, row by row.
std::vector<Pixel> GrainNoise(uint32_t seed) {
  RandomGenerator random(seed);
  std::vector<Pixel> out(128 * 128);
  for (Pixel& p : out) {
    p.r = float(uint8_t(255.0f * random.RandomValue())) / 255;
    p.g = float(uint8_t(255.0f * random.RandomValue())) / 255;
    p.b = float(uint8_t(255.0f * random.RandomValue())) / 255;
  }
  return out;
}

TEST_F(ScriptEffectsGL, FilmGrainAddsTheSeededNoiseAtTheFramesOffset) {
  ASSERT_TRUE(StartGL(64, 48));
  // The noise of a known seed: rebuilt after seeding the effects' generator.
  const uint32_t seed = 12345;
  PostEffectRandom().SetSeed(seed);
  ASSERT_TRUE(engine_->BuildPostProcessChain(false));
  const std::vector<Pixel> noise = GrainNoise(seed);
  EngineDD9::PostProcessChain& chain = engine_->Chain();
  const uint32_t grey = 100;
  const Pattern flat = [&](int, int) { return 0xFF000000u | grey << 16 | grey << 8 | grey; };
  for (bool mono : {false, true}) {
    Begin(flat);
    FilmGrainPar fp;
    fp.intensity = 0.5f;
    fp.sharpness = 1.0f;
    fp.grainSize = 1.0f;
    fp.intensityX0 = 0.5f;
    fp.intensityX1 = 1.5f;
    fp.monochromatic = mono;
    EngineDD9::PPFilmGrain& grain = Switch<EngineDD9::PPFilmGrain>(chain.ppFilmGrain, fp);
    grain.Do(false);
    const int ox = grain.lastOffsetX, oy = grain.lastOffsetY;
    EXPECT_TRUE(ox >= 0 && ox < 128 && oy >= 0 && oy < 128) << ox << "," << oy;
    const float c = float(grey) / 255;
    // Linear fetches of the wrapped noise at the pixel's coordinate x w / 128 plus the offset.
    EXPECT_LE(CompareScene([&](int x, int y, int w, int h) {
                const float nu = (x + 0.5f) / w * (w / 128.0f) + (ox + 0.5f) / 128 * (w / 128.0f);
                const float nv = (y + 0.5f) / h * (h / 128.0f) + (oy + 0.5f) / 128 * (h / 128.0f);
                const float tx = nu * 128 - 0.5f, ty = nv * 128 - 0.5f;
                const int x0 = int(std::floor(tx)), y0 = int(std::floor(ty));
                const float fx = tx - x0, fy = ty - y0;
                auto at = [&](int xx, int yy) { return noise[size_t(((yy % 128 + 128) % 128) * 128 + (xx % 128 + 128) % 128)]; };
                const Pixel n = Lerp(Lerp(at(x0, y0), at(x0 + 1, y0), fx), Lerp(at(x0, y0 + 1), at(x0 + 1, y0 + 1), fx), fy);
                const float k = fp.intensity * (fp.intensityX0 + (fp.intensityX1 - fp.intensityX0) * c);
                const float g[3] = {mono ? n.g : n.r, n.g, mono ? n.g : n.b};
                return Pixel{c + (g[0] - 0.5f) * k, c + (g[1] - 0.5f) * k, c + (g[2] - 0.5f) * k, 1.0f};
              }),
              2.5f / 255)
        << (mono ? "mono" : "colour");
    grain.SetEnabled(false);
    EndFrame();
  }
}

// ---- Ambient occlusion

const char* const kOcclusionGolden = "tests/d3d9/golden/ssao_occlusion_64x48.png";

class AmbientOcclusionGL : public ScriptEffectsGL {
protected:
  // The scene depths in metres (written through a float texture).
  void FillDepth(const std::function<float(int, int)>& depth) {
    ComRef<Surface> to;
    ASSERT_EQ(engine_->SceneDepthTexture()->GetSurfaceLevel(0, to.Out()), D3D_OK);
    FillFloat(to.Get(), engine_->GetWidth(), engine_->GetHeight(), depth);
  }
  EngineDD9::PPSSAO& SSAO() { return static_cast<EngineDD9::PPSSAO&>(*engine_->Chain().ppSSAO); }
  // A wall 20 m away with a box 12 m away in the middle; parameters for a 64 x 48 picture.
  void PrepareScene(const Pattern& colour) {
    Begin(colour);
    const int w = engine_->GetWidth(), h = engine_->GetHeight();
    FillDepth([&](int x, int y) { return x >= w / 3 && x < 2 * w / 3 && y >= h / 3 && y < 2 * h / 3 ? 12.0f : 20.0f; });
    SSAOPar p;
    p.intensity = 1.5f;
    p.treshold0 = 0.5f;
    p.treshold1 = 4.0f;
    p.nearradius = 8.0f;
    p.farradius = 4.0f;
    p.neardist = 0.1f;
    p.fardist = 75.0f;
    p.depthblurdist = -1.0f;
    p.ssaoblurpasses = 1.0f;
    EngineDD9::PPSSAO& ssao = SSAO();
    ssao.interp.pars = p;
    ssao.interp.Commit(0.0f);
    ssao.SetEnabled(true);
  }
};

TEST_F(AmbientOcclusionGL, TheOcclusionOfADepthSceneMatchesTheGoldenAndMultipliesTheScene) {
  ASSERT_TRUE(StartGL(64, 48));
  // The rotation noise of a known seed: the chain rebuilt after seeding (the film grain's
  // noise is drawn first, then the occlusion's).
  PostEffectRandom().SetSeed(777);
  ASSERT_TRUE(engine_->BuildPostProcessChain(false));
  engine_->SetShadowDistance(100.0f);
  EngineDD9::PPSSAO& ssao = SSAO();
  // The occlusion shown in place of the scene.
  const Pattern white = [](int, int) { return 0xFFFFFFFFu; };
  PrepareScene(white);
  const float noFog[3] = {1000.0f, 10.0f, 0.0f};
  ssao.showOcclusion = true;
  engine_->Context(0).fogEnd = noFog[0];
  engine_->Context(0).fogStart = noFog[1];
  engine_->Context(0).fogDistance = noFog[2];
  engine_->RunAmbientOcclusion();
  int w = 0, h = 0;
  const std::vector<Pixel> occlusion = Scene(&w, &h);
  ASSERT_EQ(occlusion.size(), size_t(64 * 48));
  std::vector<uint32_t> picture;
  std::vector<uint8_t> rgba;
  for (const Pixel& p : occlusion) {
    const uint32_t v = uint32_t(std::lrint(std::clamp(p.r, 0.0f, 1.0f) * 255));
    picture.push_back(0xFF000000u | v << 16 | v << 8 | v);
    rgba.insert(rgba.end(), {uint8_t(v), uint8_t(v), uint8_t(v), 255});
  }
  // The wall around the box is darker than the open wall and the box's face.
  auto at = [&](int x, int y) { return occlusion[size_t(y * w + x)].r; };
  EXPECT_LT(at(w / 3 - 2, h / 2), at(2, 2) - 0.05f);
  EXPECT_GT(at(w / 2, h / 2), 0.9f);
  EXPECT_GT(at(2, 2), 0.9f);
  const fs::path golden = fs::path(SIM_SOURCE_DIR) / kOcclusionGolden;
  const char* update = std::getenv("SIM_UPDATE_GOLDENS");
  if (update && std::string(update) == "1") {
    fs::create_directories(golden.parent_path());
    const std::vector<uint8_t> png = test_support::MakeRgbaPng(64, 48, rgba);
    std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  }
  std::ifstream in(golden, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<uint32_t> expected = DecodePng(bytes, 64, 48);
  ASSERT_EQ(expected.size(), picture.size()) << golden << " is missing: scripts/update-goldens writes it";
  // llvmpipe against itself: every channel within one step (its vector width, and with it a last
  // rounding, follows the processor).
  int worst = 0;
  for (size_t i = 0; i < picture.size(); ++i)
    for (int shift : {0, 8, 16})
      worst = std::max(worst, std::abs(int((picture[i] >> shift) & 0xFF) - int((expected[i] >> shift) & 0xFF)));
  EXPECT_LE(worst, 1) << "the occlusion differs from " << golden;
  EndFrame();

  // In the normal mode the scene is multiplied by the same term.
  const Pattern colour = [](int x, int y) { return 0xFF000000u | uint32_t(120 + x) << 16 | uint32_t(200 - y) << 8 | 90u; };
  PrepareScene(colour);
  ssao.showOcclusion = false;
  engine_->RunAmbientOcclusion();
  EXPECT_LE(CompareScene([&](int x, int y, int ww, int) {
              const uint32_t v = colour(x, y);
              const float o = occlusion[size_t(y * ww + x)].r;
              return Pixel{Channel(v, 16) * o, Channel(v, 8) * o, Channel(v, 0) * o, 1.0f};
            }),
            2.0f / 255);
  EndFrame();

  // Below the intensity limit nothing is drawn.
  PrepareScene(colour);
  ssao.interp.pars.intensity = 0.0005f;
  ssao.interp.Commit(0.0f);
  engine_->RunAmbientOcclusion();
  EXPECT_LE(CompareScene([&](int x, int y, int, int) {
              const uint32_t v = colour(x, y);
              return Pixel{Channel(v, 16), Channel(v, 8), Channel(v, 0), 1.0f};
            }),
            1.5f / 255);
  EndFrame();
}

}  // namespace
}  // namespace engdd9_testing
