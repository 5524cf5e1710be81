// The post-process chain on the GL device (EGL without a surface, Mesa's software driver):
// read-back pixels compared with CPU references under stated tolerances. The scene target is
// filled with a test pattern (uploaded and copied in), the effects run as the chain runs them,
// and the results are read back from their targets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "d3d9/post_process_effects.hpp"
#include "d3d9/shader_sources.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "post_process_gl_fixture.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"

namespace engdd9_testing {
namespace {

TEST_F(PostProcessGL, TheFinalCopyPutsTheSceneIntoTheBackBuffer) {
  ASSERT_TRUE(StartGL(64, 48));
  BeginSceneWith(TestPattern);
  engine_->End3DRecorded();
  int w = 0, h = 0;
  const std::vector<Pixel> image = Read(engine_->BackBuffer(), &w, &h);
  std::vector<Pixel> reference;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) reference.push_back(PatternPixel(x, y, w, h));
  // Eight-bit values through the scene format and back: within one step.
  fprintf(stderr, "\n");
  EXPECT_LE(MaxDifference(image, reference), 1.5f / 255);
  EndFrame();
}

TEST_F(PostProcessGL, TheGaussianBlurMatchesItsKernelOnTheCpu) {
  ASSERT_TRUE(StartGL(64, 48));
  BeginSceneWith(TestPattern);
  // A linear read and write (no sRGB conversion) for the reference.
  engine_->ClearSceneTargetFlags();
  EngineDD9::PPGaussianBlur& blur = *engine_->Chain().ppGaussianBlur;
  blur.Do(false);
  int w = 0, h = 0;
  const std::vector<Pixel> image = Read(blur.smallSurface.Get(), &w, &h);
  const int sw = engine_->GetWidth(), sh = engine_->GetHeight();
  ASSERT_EQ(w, sw / 4);
  ASSERT_EQ(h, sh / 4);
  static const float kWeights[8] = {1, 7, 21, 35, 35, 21, 7, 1};
  // Horizontal: column X of the wide pass reads source columns 4X - 2 .. 4X + 5 (clamped).
  std::vector<Pixel> wide(size_t(w * sh));
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < w; ++x) {
      Pixel sum;
      for (int k = 0; k < 8; ++k) {
        const Pixel p = PatternPixel(4 * x - 2 + k, y, sw, sh);
        sum.r += p.r * kWeights[k] / 128;
        sum.g += p.g * kWeights[k] / 128;
        sum.b += p.b * kWeights[k] / 128;
      }
      wide[size_t(y * w + x)] = sum;
    }
  std::vector<Pixel> reference;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Pixel sum;
      for (int k = 0; k < 8; ++k) {
        const Pixel& p = wide[size_t(std::clamp(4 * y - 2 + k, 0, sh - 1) * w + x)];
        sum.r += p.r * kWeights[k] / 128;
        sum.g += p.g * kWeights[k] / 128;
        sum.b += p.b * kWeights[k] / 128;
      }
      reference.push_back(sum);
    }
  // Two passes through the target format and linear fetches on texel centres: two steps.
  EXPECT_LE(MaxDifference(image, reference), 2.5f / 255);
  EndFrame();
}

// The cubic B-spline of the pattern at texel position (px, py) (texel centres on integers).
Pixel BSpline(float px, float py, int w, int h) {
  auto weights = [](float a, float out[4]) {
    out[0] = (1 - a) * (1 - a) * (1 - a) / 6;
    out[1] = (3 * a * a * a - 6 * a * a + 4) / 6;
    out[2] = (-3 * a * a * a + 3 * a * a + 3 * a + 1) / 6;
    out[3] = a * a * a / 6;
  };
  const int ix = int(std::floor(px)), iy = int(std::floor(py));
  float wx[4], wy[4];
  weights(px - float(ix), wx);
  weights(py - float(iy), wy);
  Pixel sum;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const Pixel p = PatternPixel(ix - 1 + i, iy - 1 + j, w, h);
      const float k = wx[i] * wy[j];
      sum.r += p.r * k;
      sum.g += p.g * k;
      sum.b += p.b * k;
    }
  return sum;
}

TEST_F(PostProcessGL, TheBicubicRescaleMatchesTheBSplineOnTheCpu) {
  ASSERT_TRUE(StartGL(64, 48));
  // A render size of half the back buffer; the change resets the device and rebuilds the chain.
  engine_->SwitchResolution(32, 24, 32);
  ASSERT_EQ(engine_->GetWidth(), 32);
  ASSERT_EQ(engine_->GetHeight(), 24);
  ASSERT_TRUE(engine_->Chain().ppRescaleBicubic);
  BeginSceneWith(TestPattern);
  engine_->ClearSceneTargetFlags();
  engine_->Chain().ppRescaleBicubic->Do(true);
  int w = 0, h = 0;
  const std::vector<Pixel> image = Read(engine_->BackBuffer(), &w, &h);
  ASSERT_EQ(w, 64);
  const int sw = engine_->GetWidth(), sh = engine_->GetHeight();
  std::vector<Pixel> reference;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The pixel's coordinate: x / W plus the quad's half texel of the render size.
      const float u = float(x) / float(w) + 0.5f / float(sw), v = float(y) / float(h) + 0.5f / float(sh);
      reference.push_back(BSpline(u * float(sw) - 0.5f, v * float(sh) - 0.5f, sw, sh));
    }
  // Sixteen-bit weights and the filtering's fixed-point fractions: three steps.
  EXPECT_LE(MaxDifference(image, reference), 3.0f / 255);
  EndFrame();
}

TEST_F(PostProcessGL, TheGlowMeasuresTheSceneLuminanceAndToneMapsIntoTheBackBuffer) {
  ASSERT_TRUE(StartGL(64, 48));
  engine_->SetVisionMode(false, false, 1.0f, 0);
  const uint32_t grey = 107;  // 0.42
  const Pattern uniform = [&](int, int) { return 0xFF000000u | grey << 16 | grey << 8 | grey; };
  int frames = 0;
  for (; frames < 40 && engine_->GetMeasuredLuminance() < 0; ++frames) {
    BeginSceneWith(uniform);
    uint32_t flags = 0;
    engine_->End3D(0.1f, &flags);
    EndFrame();
  }
  ASSERT_GE(engine_->GetMeasuredLuminance(), 0.0f) << "no query result in " << frames << " frames";
  // The scene as the luminance chain reads it, and the midpoint of the two thresholds around it.
  const bool decoded = engine_->SrgbInUse() && engine_->SrgbReadAll();
  const float lum = decoded ? SrgbToLinear(float(grey) / 255) : float(grey) / 255;
  const float* t = EngineDD9::PPGlow::kThresholds;
  int passing = 0;
  while (passing < 16 && t[passing] < lum) ++passing;
  float pass[16];
  for (int i = 0; i < 16; ++i) pass[i] = i < passing ? 1.0f : 0.0f;
  const float m = EngineDD9::PPGlow::MidpointLuminance(pass, t);
  EXPECT_NEAR(engine_->GetMeasuredLuminance(), m, 1e-5);
  // The exposure the picture was shown at, which the world takes as the eye's accommodation:
  // the target level over that luminance, at the accommodation of 1.
  const float level = engine_->GetColorScale() * engine_->GetBrightnessRatio();
  EXPECT_NEAR(engine_->GetMeasuredEyeAccommodation(), level / m, 1e-4);

  // The tone-mapped frame: uniform, with the adapted aperture (target level / luminance) and
  // the clamped brightness.
  BeginSceneWith(uniform);
  // The back buffer of a frame drawn in the scene target is written with sRGB encoding.
  const bool srgbWrite = engine_->SrgbWrite() && engine_->SceneTargetFlag();
  uint32_t flags = 0;
  engine_->End3D(0.1f, &flags);
  int w = 0, h = 0;
  const std::vector<Pixel> image = Read(engine_->BackBuffer(), &w, &h);
  ASSERT_FALSE(image.empty());
  const float aperture = 0.5f * engine_->GetBrightnessRatio() / lum;
  float expected = std::min(lum * aperture * engine_->GetClampedBrightness() / 0.5f, 1.0f);
  if (srgbWrite) expected = expected <= 0.0031308f ? expected * 12.92f : 1.055f * std::pow(expected, 1 / 2.4f) - 0.055f;
  for (const Pixel& p : image) {
    ASSERT_NEAR(p.r, expected, 3.0f / 255);
    ASSERT_NEAR(p.g, expected, 3.0f / 255);
  }
  EndFrame();
  // A reset (the world's clock jumped) forgets the measurement.
  engine_->ResetEyeAccommodation();
  EXPECT_LT(engine_->GetMeasuredEyeAccommodation(), 0.0f);
  EXPECT_LT(engine_->GetMeasuredLuminance(), 0.0f);
}

// The aperture is set for the middle of the average and the brightest luminance, within its
// limits: a dim half does not push the bright half to white, and a near-black scene opens the
// aperture only up to 4.
TEST_F(PostProcessGL, TheApertureFollowsAverageAndBrightestWithinItsLimits) {
  ASSERT_TRUE(StartGL(64, 48));
  engine_->SetVisionMode(false, false, 1.0f, 0);
  const bool decoded = engine_->SrgbInUse() && engine_->SrgbReadAll();
  auto linear = [&](uint32_t v) { return decoded ? SrgbToLinear(float(v) / 255) : float(v) / 255; };
  auto grey = [](uint32_t v) { return 0xFF000000u | v << 16 | v << 8 | v; };
  const float k = engine_->GetClampedBrightness() / 0.5f;
  const float level = 0.5f * engine_->GetBrightnessRatio();
  struct Case {
    const char* name;
    uint32_t left, right;
  };
  for (const Case& c : {Case{"dim and bright halves", 40, 160}, Case{"near black", 2, 2}}) {
    SCOPED_TRACE(c.name);
    const Pattern halves = [&](int x, int) { return grey(x < 32 ? c.left : c.right); };
    const float dim = linear(c.left), bright = linear(c.right);
    const float aperture = std::min(level / (((dim + bright) / 2 + bright) / 2), 4.0f);
    bool srgbWrite = false;
    for (int i = 0; i < 30; ++i) {
      BeginSceneWith(halves);
      srgbWrite = engine_->SrgbWrite() && engine_->SceneTargetFlag();
      uint32_t flags = 0;
      engine_->End3D(0.1f, &flags);
      if (i < 29) EndFrame();
    }
    int w = 0, h = 0;
    const std::vector<Pixel> image = Read(engine_->BackBuffer(), &w, &h);
    ASSERT_FALSE(image.empty());
    EndFrame();
    auto shown = [&](float v) {
      v = std::min(v * aperture * k, 1.0f);
      return srgbWrite ? (v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f) : v;
    };
    const Pixel& l = image[static_cast<size_t>(h / 2 * w + 8)];
    const Pixel& r = image[static_cast<size_t>(h / 2 * w + w - 8)];
    EXPECT_NEAR(l.g, shown(dim), 0.03f);
    EXPECT_NEAR(r.g, shown(bright), 0.03f);
    EXPECT_LT(r.g, 0.97f);
  }
}

TEST_F(PostProcessGL, EdgeSmoothingBlendsOnlyAtEdgesAndSharpeningKeepsARamp) {
  ASSERT_TRUE(StartGL(64, 48));
  // A hard diagonal edge between two flat areas.
  const Pattern edge = [](int x, int y) { return x * 3 > y * 4 + 20 ? 0xFFE0E0E0u : 0xFF202020u; };
  engine_->SetFXAA(12, 0);
  BeginSceneWith(edge);
  engine_->ClearSceneTargetFlags();
  engine_->Chain().ppFXAA->Do(true);
  int w = 0, h = 0;
  std::vector<Pixel> image = Read(engine_->BackBuffer(), &w, &h);
  ASSERT_EQ(image.size(), size_t(w * h));
  int changedAtEdge = 0;
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) {
      const float v = Channel(edge(x, y), 16);
      bool nearEdge = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) nearEdge |= edge(x + dx, y + dy) != edge(x, y);
      const float got = image[size_t(y * w + x)].r;
      if (!nearEdge) ASSERT_NEAR(got, v, 1.5f / 255) << x << "," << y;
      else if (std::fabs(got - v) > 4.0f / 255) ++changedAtEdge;
    }
  EXPECT_GT(changedAtEdge, h / 2);
  EndFrame();

  // Sharpening leaves a linear ramp as it is (what it adds is the difference from the mean
  // around, which a ramp does not have); the smoothing sees no edge in it.
  engine_->SetFXAA(12, 6);
  const Pattern ramp = [](int x, int y) {
    const uint32_t g = uint32_t(40 + x * 2);
    return 0xFF000000u | g << 16 | g << 8 | g;
  };
  BeginSceneWith(ramp);
  engine_->ClearSceneTargetFlags();
  engine_->Chain().ppFXAA->Do(true);
  image = Read(engine_->BackBuffer(), &w, &h);
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) ASSERT_NEAR(image[size_t(y * w + x)].r, Channel(ramp(x, y), 16), 2.0f / 255) << x << "," << y;
  EndFrame();
}

TEST_F(PostProcessGL, TheFlareProbeAveragesItsRectangleAndIsBlackOffScreen) {
  // Command recording on (replayed on the main thread).
  glHost_.microJobs = true;
  glHost_.threadedRendering = 1;
  ASSERT_TRUE(StartGL(64, 48));
  BeginSceneWith([](int x, int y) { return x >= 16 && x < 48 && y >= 8 && y < 40 ? 0xFFC8C8C8u : 0xFF000000u; });
  const EngineDD9::PPFlareIntensity& flare = *engine_->Chain().ppFlareIntensity;
  auto texel = [&] {
    int w = 0, h = 0;
    const std::vector<Pixel> one = Read(flare.surfaces[3].Get(), &w, &h);
    return one.empty() ? -1.0f : one[0].r;
  };
  engine_->MeasureFlareIntensity(32, 24, 16, 16);
  EXPECT_NEAR(texel(), 200.0f / 255, 2.0f / 255);
  engine_->MeasureFlareIntensity(-100, -100, 10, 10);
  EXPECT_EQ(texel(), 0.0f);
  // Recorded: one command with the rectangle, measured when the replay reaches it.
  engine_->StartCommandBuffers(0, 0);
  engine_->SwitchToHighLevel();
  ASSERT_EQ(engine_->RecordingMode(), 2);
  engine_->MeasureFlareIntensity(32, 24, 16, 16);
  const DrawCommandStream& stream = engine_->Context(-1).commandBuffer;
  ASSERT_EQ(stream.WordCount(), 5);
  EXPECT_EQ(std::vector<uint32_t>(stream.Words(), stream.Words() + 5), (std::vector<uint32_t>{50, 32, 24, 16, 16}));
  EXPECT_EQ(texel(), 0.0f);
  engine_->Flush();
  EXPECT_EQ(engine_->RecordingMode(), 0);
  EXPECT_NEAR(texel(), 200.0f / 255, 2.0f / 255);
  EndFrame();
}

TEST_F(PostProcessGL, DepthOfFieldKeepsTheFocusSharpAndBlursFarDepths) {
  ASSERT_TRUE(StartGL(64, 48));
  EngineDD9::PostProcessChain& chain = engine_->Chain();
  BeginSceneWith(TestPattern);
  engine_->ClearSceneTargetFlags();
  const int w = engine_->GetWidth(), h = engine_->GetHeight();
  // The scene depths: 100 / 255 on the left half (the focus), 1 on the right half.
  ComRef<Surface> depth;
  ASSERT_EQ(engine_->SceneDepthTexture()->GetSurfaceLevel(0, depth.Out()), D3D_OK);
  Fill(depth.Get(), w, h, [&](int x, int) { return x < w / 2 ? 0xFF640000u : 0xFFFF0000u; });
  chain.frame.dofFocus = 100.0f / 255;
  chain.frame.dofBlur = 1.0f;
  chain.ppGaussianBlur->Do(false);
  int bw = 0, bh = 0;
  const std::vector<Pixel> blurred = Read(chain.ppGaussianBlur->smallSurface.Get(), &bw, &bh);
  ASSERT_EQ(blurred.size(), size_t(bw * bh));
  chain.ppDOF->Do(false);
  int iw = 0, ih = 0;
  const std::vector<Pixel> image = Read(engine_->SceneSurface(), &iw, &ih);
  ASSERT_EQ(iw, w);
  // The blurred copy read bilinearly at the pixel's centre.
  auto blurAt = [&](int x, int y) {
    const float u = (float(x) + 0.5f) / float(w) * float(bw) - 0.5f, v = (float(y) + 0.5f) / float(h) * float(bh) - 0.5f;
    const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
    const float fx = u - float(x0), fy = v - float(y0);
    auto at = [&](int xx, int yy) { return blurred[size_t(std::clamp(yy, 0, bh - 1) * bw + std::clamp(xx, 0, bw - 1))].r; };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) + (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float got = image[size_t(y * w + x)].r;
      if (x < w / 2 - 1) {
        ASSERT_NEAR(got, PatternPixel(x, y, w, h).r, 1.5f / 255) << x << "," << y;
      } else if (x > w / 2) {
        ASSERT_NEAR(got, blurAt(x, y), 3.0f / 255) << x << "," << y;
      }
    }
  EndFrame();
}

TEST_F(PostProcessGL, AfterALostDeviceTheChainIsBuiltAgainAndCopiesAsBefore) {
  const ShaderRequestCounts beforeStart = GetShaderRequestCounts();
  ASSERT_TRUE(StartGL(64, 48));
  const ShaderRequestCounts started = GetShaderRequestCounts();
  ASSERT_GT(started.replayed, beforeStart.replayed);
  // The device is lost at a present, stays lost for one check and then waits for its reset.
  gl_->SimulateLoss(D3DERR_DEVICELOST);
  BeginSceneWith(TestPattern);
  EndFrame();
  EXPECT_EQ(engine_->CheckDeviceReset(true), 0);
  gl_->SimulateLoss(D3DERR_DEVICENOTRESET);
  EXPECT_EQ(engine_->CheckDeviceReset(true), 2);
  ASSERT_TRUE(engine_->ChainIfAny() && engine_->ChainIfAny()->ppFinal);
  // The chain was built again from the post-process cache in its order: every request came
  // from the cache (a request out of order closes it and the rest would be compiled).
  const ShaderRequestCounts restored = GetShaderRequestCounts();
  EXPECT_EQ(restored.compiled, started.compiled);
  EXPECT_GT(restored.replayed, started.replayed);
  EXPECT_TRUE(messages_.Errors().empty());
  BeginSceneWith(TestPattern);
  engine_->End3DRecorded();
  int w = 0, h = 0;
  const std::vector<Pixel> image = Read(engine_->BackBuffer(), &w, &h);
  std::vector<Pixel> reference;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) reference.push_back(PatternPixel(x, y, w, h));
  EXPECT_LE(MaxDifference(image, reference), 1.5f / 255);
  EndFrame();
}


// ---- Shadows: the screen-space mask from the shadow map and from stencil-counted volumes.

using post_process::SimpleVertex;

// Draws `vertices` as a triangle list with the effect's quad shaders (positions through
// "VSPostProcess": x and y doubled, z the depth).
void DrawTriangles(EngineDD9& e, EngineDD9::PPSimple& effect, const std::vector<SimpleVertex>& vertices) {
  e.SetVertexDeclarationCached(-1, effect.declaration.Get());
  e.SetVertexShaderCached(-1, effect.vertexShader.Get());
  e.SetPixelShaderCached(-1, effect.pixelShader.Get());
  e.DrawUPCmd(-1, D3DPT_TRIANGLELIST, uint32_t(vertices.size() / 3), vertices.data(), sizeof(SimpleVertex));
}

// Two triangles of the rectangle x0..x1, y0..y1 (quad units, ±0.5 the whole target) at depth z;
// `clockwise` as seen on the screen.
void AddRect(std::vector<SimpleVertex>& out, float x0, float y0, float x1, float y1, float z, bool clockwise) {
  const SimpleVertex a{x0, y0, z, 0, 0}, b{x0, y1, z, 0, 0}, c{x1, y1, z, 0, 0}, d{x1, y0, z, 0, 0};
  for (const SimpleVertex& v : clockwise ? std::vector<SimpleVertex>{a, b, c, a, c, d}
                                         : std::vector<SimpleVertex>{a, c, b, a, d, c})
    out.push_back(v);
}

TEST_F(PostProcessGL, TheShadowMapWritesTheMaskTheCpuComputesFromTheDepthAndTheMap) {
  ASSERT_TRUE(StartGL(64, 48));
  // The GL device samples "INTZ" depth textures: technique 2, a 1024 map at quality 1.
  ASSERT_EQ(engine_->ShadowTechnique(), 2);
  engine_->SetShadowQuality(1);
  engine_->Commit();
  ASSERT_TRUE(engine_->ShadowBuffersEnabled());
  ASSERT_EQ(engine_->ShadowMapSize(), 1024);
  EngineDD9::PostProcessChain& chain = engine_->Chain();
  const int w = engine_->GetWidth(), h = engine_->GetHeight();
  ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
  // The scene's view depths: a slope rising from 0.2 at the bottom to 1.0 at the top.
  ComRef<Surface> depth;
  ASSERT_EQ(engine_->SceneDepthTexture()->GetSurfaceLevel(0, depth.Out()), D3D_OK);
  Fill(depth.Get(), w, h, [&](int, int y) { return 0xFF000000u | uint32_t(255 - (y * 204) / (h - 1)) << 16; });
  int dw = 0, dh = 0;
  const std::vector<Pixel> depths = Read(depth.Get(), &dw, &dh);
  ASSERT_EQ(dw, w);

  // A caster over the map's left half at light depth 0.3; the map's rest stays at 1.
  const float slice = 1.5f;
  engine_->BeginShadowBuffer(-1000.0f, 0, slice);
  ASSERT_EQ(engine_->RenderMode(), 1);
  {
    EngineDD9::PPSimple& quad = *chain.ppSSSMStencil;
    quad.Prepare();
    post_process::ScopedRenderState z(*engine_, D3DRS_ZENABLE, 1);
    post_process::ScopedRenderState zw(*engine_, D3DRS_ZWRITEENABLE, 1);
    post_process::ScopedRenderState zf(*engine_, D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    post_process::ScopedRenderState cull(*engine_, D3DRS_CULLMODE, D3DCULL_NONE);
    std::vector<SimpleVertex> caster;
    AddRect(caster, -0.5f, -0.5f, 0.0f, 0.5f, 0.3f, true);
    DrawTriangles(*engine_, quad, caster);
    quad.Finish();
  }
  // The mask of the view's depths 0.25 .. 0.9 (cleared to lit first).
  engine_->EndShadowBuffer(0.25f, 0.9f, true, false);
  EXPECT_EQ(engine_->RenderMode(), 0);
  int mw = 0, mh = 0;
  const std::vector<Pixel> mask = Read(engine_->ShadowMaskSurface(), &mw, &mh);
  ASSERT_EQ(mw, w);
  ASSERT_EQ(mh, h);

  // The reference: the view point of each pixel's depth into the map, compared there.
  const Matrix4P& m = engine_->ShadowMatrix();
  int lit = 0, shadowed = 0, outside = 0, mismatches = 0, unsure = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float d = depths[size_t(y * w + x)].r;
      const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
      const Vector3 view((u * 2 - 1) * d, (1 - v * 2) * d, d);
      const Vector3 p = m.TransformPoint(view);
      float expected = 1.0f;
      bool near = false;
      if (d < 0.25f || d > 0.9f || p.x < 0 || p.y < 0 || p.x > 1 || p.y > 1) {
        ++outside;
        near = std::fabs(d - 0.25f) < 1e-3f || std::fabs(d - 0.9f) < 1e-3f;
      } else {
        const float stored = p.x < 0.5f ? 0.3f : 1.0f;
        expected = p.z <= stored + 0.002f ? 1.0f : 0.0f;
        near = std::fabs(p.x - 0.5f) < 2.0f / 1024 || std::fabs(p.z - (stored + 0.002f)) < 1e-4f;
        (expected > 0.5f ? lit : shadowed)++;
      }
      const float got = mask[size_t(y * w + x)].r;
      if (std::fabs(got - expected) > 0.01f) {
        if (near) ++unsure;
        else ++mismatches;
      }
    }
  // The figure covers every case: shadowed, lit in the map and outside the slice.
  EXPECT_GT(shadowed, w * h / 20);
  EXPECT_GT(lit, w * h / 20);
  EXPECT_GT(outside, 0);
  // Exact away from the caster's edge and the slice ends; at most 1 % undecided pixels there.
  EXPECT_EQ(mismatches, 0);
  EXPECT_LE(unsure, w * h / 100);
  EndFrame();
  EXPECT_TRUE(messages_.Errors().empty());
}

// ---- A box over a plane through the engine's own drawing: the depth step of the frame writes
// the view depths into the scene depth texture (the pre-pass pixel shaders' second target),
// the box is drawn into the shadow map, and the mask pass finds its shadow on the plane.

// The faces of a quad a, b, c, d in both windings (no culling question for the test).
void AddQuad(Shape& level, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
             const Vector3& normal) {
  const int i = level.AddVertex(a, normal, 0, 0, 0), j = level.AddVertex(b, normal, 0, 1, 0);
  const int k = level.AddVertex(c, normal, 0, 1, 1), l = level.AddVertex(d, normal, 0, 0, 1);
  FaceData& f = level.Faces();
  f.Add({i, j, k});
  f.Add({i, k, l});
  f.Add({i, k, j});
  f.Add({i, l, k});
}

void FinishLevel(Shape& level) {
  ShapeSection all;
  all.beg = 0;
  all.end = level.Faces().Bytes();
  level.Sections().Add(all);
  level.CreateVertexBuffer(6, nullptr, 0);
}

// The box min..max as six quads.
void AddBox(Shape& level, const Vector3& lo, const Vector3& hi) {
  auto p = [&](int i) { return Vector3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z); };
  AddQuad(level, p(0), p(1), p(3), p(2), Vector3(0, 0, -1));
  AddQuad(level, p(4), p(5), p(7), p(6), Vector3(0, 0, 1));
  AddQuad(level, p(0), p(1), p(5), p(4), Vector3(0, -1, 0));
  AddQuad(level, p(2), p(3), p(7), p(6), Vector3(0, 1, 0));
  AddQuad(level, p(0), p(2), p(6), p(4), Vector3(-1, 0, 0));
  AddQuad(level, p(1), p(3), p(7), p(5), Vector3(1, 0, 0));
}

// Where the ray o + t d (t > 0) first enters the box grown by `grow`, or -1.
float RayBox(const Vector3& o, const Vector3& d, const Vector3& lo, const Vector3& hi, float grow) {
  float t0 = 0.0f, t1 = 1e30f;
  for (int a = 0; a < 3; ++a) {
    const float l = lo[a] - grow, h = hi[a] + grow;
    if (std::fabs(d[a]) < 1e-9f) {
      if (o[a] < l || o[a] > h) return -1.0f;
      continue;
    }
    float ta = (l - o[a]) / d[a], tb = (h - o[a]) / d[a];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return -1.0f;
  }
  return t0;
}

TEST_F(PostProcessGL, TheShadowOfABoxOverAPlaneIsWhereTheCpuTracesIt) {
  ASSERT_TRUE(StartGL(256, 192));
  Engine* previousEngine = TheEngine;
  Scene* previousScene = TheScene;
  TheEngine = engine_.get();
  {
    // The scene applies its default shadow quality: the shadow map exists from the start.
    Scene scene(engine_.get());
    TheScene = &scene;
    ASSERT_TRUE(engine_->ShadowBuffersEnabled());
    // The sun of a late morning; the camera 8 m up, looking down at the box 20 m ahead.
    scene.SetSunMoonLight(new SunMoonLight());
    scene.GetSunMoonLight()->Recalculate(2008, 0.45f, 0.4f);
    const Vector3 light = scene.GetSunMoonLight()->LightDirection().Normalized();
    ASSERT_LT(light.y, -0.3f);
    Camera& camera = *scene.GetCamera();
    const Vector3 eye(0.0f, 8.0f, -14.0f);
    Matrix3 orientation;
    orientation.SetDirectionAndUp(Vector3(0.0f, -0.35f, 1.0f), Vector3(0.0f, 1.0f, 0.0f));
    camera.SetTransform(Matrix4P(orientation, eye));
    camera.SetPerspective(0.5f, 500.0f, 0.7f, 0.525f, 100, 70, 500);
    camera.UpdateProjection(engine_.get());
    // A box of 4 x 2 x 4 m, 1.5 .. 3.5 m above the plane, placed so that its shadow falls
    // 18 m before the camera.
    const Vector3 centre = Vector3(0.0f, 0.0f, 4.0f) - light * (2.5f / -light.y);
    const Vector3 lo = centre - Vector3(2.0f, 1.0f, 2.0f), hi = centre + Vector3(2.0f, 1.0f, 2.0f);
    Shape plane, box;
    AddQuad(plane, Vector3(-60, 0, -20), Vector3(60, 0, -20), Vector3(60, 0, 100), Vector3(-60, 0, 100),
            Vector3(0, 1, 0));
    FinishLevel(plane);
    AddBox(box, lo, hi);
    FinishLevel(box);
    ASSERT_NE(EngineDD9::LevelBuffer(plane), nullptr);
    ASSERT_NE(EngineDD9::LevelBuffer(box), nullptr);
    auto draw = [&](Shape& level) {
      // Objects are placed by their frame relative to the camera.
      engine_->BeginObject(-1, nullptr, camera.GetInvTransform(), nullptr, 100.0f, 0);
      ASSERT_TRUE(engine_->BeginMesh(-1, level, nullptr, 0, 0, nullptr));
      engine_->DrawSection(-1, level, 0, level.Sections()[0], 0);
      engine_->EndMesh(-1);
    };

    ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
    // The depth step of the frame: both drawn with the pre-pass shaders.
    engine_->BeginScene(false);
    ASSERT_EQ(engine_->RenderMode(), 3);
    draw(plane);
    draw(box);
    engine_->EndScene(false);
    // The box into the map of one cascade that covers the view to 60 m.
    const float slice = 60.0f;
    float casterLimit = 1e30f;
    for (int i = 0; i < 8; ++i)
      casterLimit = std::min(casterLimit, light.DotProduct(Vector3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y,
                                                                   i & 4 ? hi.z : lo.z)));
    engine_->BeginShadowBuffer(casterLimit - 1.0f, 0, slice);
    ASSERT_EQ(engine_->RenderMode(), 1);
    engine_->BeginObject(-1, nullptr, camera.GetInvTransform(), nullptr, 100.0f, 0);
    ASSERT_TRUE(engine_->BeginShadowObject(-1, box, 0, 0));
    engine_->DrawShadowSection(-1, box, 0, nullptr, 0, 0);
    engine_->EndMesh(-1);
    engine_->EndShadowBuffer(0.0f, slice, true, false);

    const int w = engine_->GetWidth(), h = engine_->GetHeight();
    int mw = 0, mh = 0, dw = 0, dh = 0;
    const std::vector<Pixel> mask = Read(engine_->ShadowMaskSurface(), &mw, &mh);
    ComRef<Surface> depthSurface;
    ASSERT_EQ(engine_->SceneDepthTexture()->GetSurfaceLevel(0, depthSurface.Out()), D3D_OK);
    const std::vector<Pixel> depths = Read(depthSurface.Get(), &dw, &dh);
    ASSERT_EQ(mw, w);
    ASSERT_EQ(dw, w);
    // The reference: each pixel's ray onto the plane, and from there towards the sun past the
    // box. Pixels within 0.2 m of the box's outline (seen or in the shadow) are not decided.
    const float sx = camera.Projection().Orientation().Get(0, 0), sy = camera.Projection().Orientation().Get(1, 1);
    int shadowed = 0, lit = 0, wrong = 0, undecided = 0, badDepth = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Pixel centres at whole coordinates of the target, as the device rasterises.
        const float nx = float(x) / float(w) * 2 - 1, ny = 1 - float(y) / float(h) * 2;
        const Vector3 ray = orientation * Vector3(nx / sx, ny / sy, 1.0f);
        if (ray.y > -0.01f) continue;
        const float t = -eye.y / ray.y;
        if (t > slice * 0.95f) continue;
        if (RayBox(eye, ray, lo, hi, 0.2f) >= 0.0f) continue;  // the box (or its outline) in view
        const size_t i = size_t(y * w + x);
        if (std::fabs(depths[i].r - t) > 0.01f * t) ++badDepth;
        const Vector3 ground = eye + ray * t;
        const bool inside = RayBox(ground, -light, lo, hi, -0.2f) >= 0.0f;
        const bool near = RayBox(ground, -light, lo, hi, 0.2f) >= 0.0f;
        if (inside != near) {
          ++undecided;
          continue;
        }
        const float expected = inside ? 0.0f : 1.0f;
        (inside ? shadowed : lit)++;
        if (std::fabs(mask[i].r - expected) > 0.01f) ++wrong;
      }
    // The view depths of the plane within 1 %; the shadow covers a good part of the picture and
    // every decided pixel of the plane agrees with the trace.
    EXPECT_EQ(badDepth, 0);
    EXPECT_GT(shadowed, w * h / 100);
    EXPECT_GT(lit, w * h / 5);
    int maskShadowed = 0;
    for (const Pixel& p : mask) maskShadowed += p.r < 0.5f ? 1 : 0;
    EXPECT_EQ(wrong, 0) << shadowed << " shadowed, " << lit << " lit, " << undecided << " undecided, "
                        << maskShadowed << " in the mask; light " << light.x << " " << light.y << " " << light.z;
    EXPECT_LE(undecided, shadowed);
    engine_->FinishFrame(0.0f, false, RStringCT());
    engine_->PresentFrame(true);
    TheScene = previousScene;
  }
  TheEngine = previousEngine;
  EXPECT_TRUE(messages_.Errors().empty());
}

// ---- Hit marks: the second draw of a level with the hit-mark material darkens a disc round
// each mark's model-space centre, fading to nothing at its radius, and leaves the rest as the
// first draw left it.
TEST_F(PostProcessGL, HitMarksDarkenTheWallWithinTheirRadiusAndOnlyTheNewestAreDrawn) {
  ASSERT_TRUE(StartGL(160, 120));
  Engine* previousEngine = TheEngine;
  Scene* previousScene = TheScene;
  TheEngine = engine_.get();
  {
    Scene scene(engine_.get());
    TheScene = &scene;
    scene.SetSunMoonLight(new SunMoonLight());
    scene.GetSunMoonLight()->Recalculate(2008, 0.45f, 0.4f);
    scene.SetFog(500.0f, 500.0f);
    scene.BeginFrameLighting();
    // The camera at the origin looks along +z at a wall 6 m ahead: model, world and view
    // space are one.
    Camera& camera = *scene.GetCamera();
    Matrix3 ahead;
    ahead.SetDirectionAndUp(Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f));
    camera.SetTransform(Matrix4P(ahead, Vector3(0.0f, 0.0f, 0.0f)));
    camera.SetPerspective(0.5f, 500.0f, 0.7f, 0.525f, 100, 70, 500);
    camera.UpdateProjection(engine_.get());
    const float wallZ = 6.0f;
    // Two sections, the left and the right half: the marks are drawn with every section.
    Shape wall;
    AddQuad(wall, Vector3(-8, -6, wallZ), Vector3(0, -6, wallZ), Vector3(0, 6, wallZ), Vector3(-8, 6, wallZ),
            Vector3(0, 0, -1));
    const int half = wall.Faces().Bytes();
    AddQuad(wall, Vector3(0, -6, wallZ), Vector3(8, -6, wallZ), Vector3(8, 6, wallZ), Vector3(0, 6, wallZ),
            Vector3(0, 0, -1));
    for (int i = 0; i < 2; ++i) {
      ShapeSection section;
      section.beg = i == 0 ? 0 : half;
      section.end = i == 0 ? half : wall.Faces().Bytes();
      wall.Sections().Add(section);
    }
    wall.CreateVertexBuffer(6, nullptr, 0);
    ASSERT_NE(EngineDD9::LevelBuffer(wall), nullptr);
    ASSERT_EQ(engine_->MaxHitMarksPerObject(), 14);

    // Two marks, oldest first, of radius 0.5 m: only the newest one is asked for.
    const Vector3 older(-1.5f, 0.0f, wallZ), newest(1.0f, 0.5f, wallZ);
    const float radius = 0.5f;
    const float hits[] = {older.x, older.y, older.z, 1.0f / (radius * radius), 100.0f,
                          newest.x, newest.y, newest.z, 1.0f / (radius * radius), 200.0f};
    const Color markColor(0.006f, 0.005f, 0.0025f, 1.0f);
    auto picture = [&](bool marked) {
      EXPECT_TRUE(engine_->BeginFrame(false, 0.0f));
      // The colour pass of the scene, after its (here empty) depth step.
      engine_->BeginScene(false);
      engine_->EndScene(false);
      engine_->SetDrawMode(-1, 1);
      engine_->BeginObject(-1, nullptr, camera.GetInvTransform(), nullptr, 36.0f, 0);
      EXPECT_TRUE(engine_->BeginMesh(-1, wall, nullptr, 0, 0, nullptr));
      for (int i = 0; i < 2; ++i) engine_->DrawSection(-1, wall, i, wall.Sections()[i], 0);
      if (marked) {
        engine_->SetHitMarks(-1, hits, 2, 1, markColor);
        for (int i = 0; i < 2; ++i) {
          ShapeSection marks = wall.Sections()[i];
          marks.material = HitMarkMaterial();
          engine_->DrawSection(-1, wall, i, marks, 0);
        }
      }
      engine_->EndMesh(-1);
      EXPECT_EQ(engine_->RenderMode(), 0);
      int w = 0, h = 0;
      std::vector<Pixel> pixels = Read(engine_->SceneSurface(), &w, &h);
      engine_->FinishFrame(0.0f, false, RStringCT());
      engine_->PresentFrame(true);
      return pixels;
    };
    const std::vector<Pixel> plain = picture(false);
    const std::vector<Pixel> marked = picture(true);
    const int w = engine_->GetWidth(), h = engine_->GetHeight();
    ASSERT_EQ(plain.size(), size_t(w * h));
    ASSERT_EQ(marked.size(), plain.size());
    const float sx = camera.Projection().Orientation().Get(0, 0), sy = camera.Projection().Orientation().Get(1, 1);
    int inside = 0, dark = 0, outside = 0, changed = 0;
    float brightest = 0.0f;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float nx = (float(x) + 0.5f) / float(w) * 2 - 1, ny = 1 - (float(y) + 0.5f) / float(h) * 2;
        const Vector3 onWall(nx / sx * wallZ, ny / sy * wallZ, wallZ);
        const float d = (onWall - newest).Size();
        const size_t i = size_t(y * w + x);
        const float before = plain[i].r + plain[i].g + plain[i].b, after = marked[i].r + marked[i].g + marked[i].b;
        brightest = std::max(brightest, before);
        if (d < 0.25f) {
          ++inside;
          // Cover at least 1 - 0.25² / 0.5² = 0.75 of a nearly black colour.
          dark += after < before * 0.35f ? 1 : 0;
        } else if (d > 0.6f) {
          ++outside;
          changed += std::fabs(after - before) > 3.0f / 255.0f ? 1 : 0;
        }
      }
    EXPECT_GT(brightest, 0.1f) << "the wall is not lit";
    EXPECT_GT(inside, 20);
    EXPECT_EQ(dark, inside);
    // The older mark is not drawn: only the newest `limit` of the list are.
    EXPECT_EQ(changed, 0) << outside << " pixels outside the newest mark";
    TheScene = previousScene;
  }
  TheEngine = previousEngine;
  EXPECT_TRUE(messages_.Errors().empty());
}

TEST_F(PostProcessGL, ShadowVolumesMarkTheStencilAndTheMaskShadowsOnlyWhatLiesInside) {
  ASSERT_TRUE(StartGL(64, 48));
  EngineDD9::PostProcessChain& chain = engine_->Chain();
  EngineDD9::PPSimple& quad = *chain.ppSSSMStencil;
  const int w = engine_->GetWidth(), h = engine_->GetHeight();
  ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
  engine_->BeginScene(false);
  // The visible surface at depth 0.5 everywhere.
  quad.Prepare();
  {
    post_process::ScopedRenderState z(*engine_, D3DRS_ZENABLE, 1);
    post_process::ScopedRenderState zw(*engine_, D3DRS_ZWRITEENABLE, 1);
    post_process::ScopedRenderState zf(*engine_, D3DRS_ZFUNC, D3DCMP_ALWAYS);
    post_process::ScopedRenderState cw(*engine_, D3DRS_COLORWRITEENABLE, 0);
    std::vector<SimpleVertex> ground;
    AddRect(ground, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, true);
    DrawTriangles(*engine_, quad, ground);
  }
  // Three volumes (front and back face each): around the surface (left third), in front of
  // it (middle third) and behind it (right third), each over the middle rows, drawn with the
  // shadow-volume section state (reversed depth test, stencil mode 5).
  const EngineShapeProperties plain;
  engine_->SetSectionState(-1, nullptr, MaterialRef(), 0x440, &plain);
  EXPECT_EQ(engine_->Context(-1).stencilMode, 5);
  std::vector<SimpleVertex> volumes;
  const float third = 1.0f / 3;
  const float spans[3][2] = {{0.3f, 0.7f}, {0.1f, 0.2f}, {0.6f, 0.8f}};
  for (int i = 0; i < 3; ++i) {
    const float x0 = -0.5f + third * float(i), x1 = x0 + third;
    AddRect(volumes, x0, -0.25f, x1, 0.25f, spans[i][0], true);
    AddRect(volumes, x0, -0.25f, x1, 0.25f, spans[i][1], false);
  }
  DrawTriangles(*engine_, quad, volumes);
  quad.Finish();
  engine_->EndScene(false);
  // The marks into the mask (cleared to lit).
  engine_->ApplyStencilShadows();
  int mw = 0, mh = 0;
  const std::vector<Pixel> mask = Read(engine_->ShadowMaskSurface(), &mw, &mh);
  ASSERT_EQ(mw, w);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Pixel centres one pixel off a rectangle's edge are left out (the rasteriser's rule).
      const float px = (float(x) + 0.5f) / float(w) - 0.5f, py = 0.5f - (float(y) + 0.5f) / float(h);
      const bool rows = std::fabs(py) < 0.25f;
      if (std::fabs(std::fabs(py) - 0.25f) < 1.0f / float(h) || std::fabs(px - (third - 0.5f)) < 1.0f / float(w))
        continue;
      const float expected = rows && px < third - 0.5f ? 0.0f : 1.0f;
      if (std::fabs(mask[size_t(y * w + x)].r - expected) > 0.01f) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  engine_->FinishFrame(0.0f, false, RStringCT());
  engine_->PresentFrame(true);
  EXPECT_TRUE(messages_.Errors().empty());
}


}  // namespace
}  // namespace engdd9_testing

namespace engdd9_testing {
namespace {

// A device worn past its limit asks for a reset, which the frame's device check runs before the
// next frame: every default-pool object (the scene's shadow map among them) lets go first, the
// reset is accepted, and the frames after it draw as before.
TEST_F(PostProcessGL, AWornDeviceIsResetBeforeTheNextFrameAndDrawsOn) {
  ASSERT_TRUE(StartGL(64, 48));
  Engine* previousEngine = TheEngine;
  Scene* previousScene = TheScene;
  TheEngine = engine_.get();
  {
    // The scene applies its default shadow quality: the shadow map exists from the start.
    Scene scene(engine_.get());
    TheScene = &scene;
    ASSERT_TRUE(engine_->ShadowBuffersEnabled());
    // The map left bound to stage 15 by a frame's last draw that received shadows (as the
    // client's replayed frames leave it).
    BeginSceneWith(TestPattern);
    EndFrame();
    engine_->BindShadowMap(-1);
    for (int i = 0; i < 3600; ++i) engine_->PresentFrame(true);
    engine_->AddAllocationUnits(1440000);
    engine_->CheckResetDue();
    ASSERT_TRUE(engine_->ResetRequested());
    EXPECT_EQ(engine_->CheckDeviceReset(true), 2);
    EXPECT_FALSE(engine_->ResetRequested());
    EXPECT_EQ(engine_->PresentedFrames(), 0);
    EXPECT_TRUE(engine_->ShadowBuffersEnabled());
    EXPECT_EQ(engine_->ShadowMapSize(), 1024);
    BeginSceneWith(TestPattern);
    engine_->End3DRecorded();
    int w = 0, h = 0;
    const std::vector<Pixel> image = Read(engine_->BackBuffer(), &w, &h);
    std::vector<Pixel> reference;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) reference.push_back(PatternPixel(x, y, w, h));
    EXPECT_LE(MaxDifference(image, reference), 1.5f / 255);
    EndFrame();
    TheScene = previousScene;
  }
  TheEngine = previousEngine;
  EXPECT_TRUE(messages_.Errors().empty()) << (messages_.Errors().empty() ? "" : messages_.Errors()[0]);
}

}  // namespace
}  // namespace engdd9_testing
