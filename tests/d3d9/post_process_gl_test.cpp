// The post-process chain on the GL device (EGL without a surface, Mesa's software driver):
// read-back pixels compared with CPU references under stated tolerances. The scene target is
// filled with a test pattern (uploaded and copied in), the effects run as the chain runs them,
// and the results are read back from their targets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "d3d9/post_process_effects.hpp"
#include "model/lod_shape.hpp"
#include "post_process_gl_fixture.hpp"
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
  ASSERT_TRUE(StartGL(64, 48));
  gl_->SimulateLoss(D3DERR_DEVICENOTRESET);
  engine_->CheckDeviceReset(true);
  gl_->SimulateLoss(D3D_OK);
  engine_->CheckDeviceReset(true);
  ASSERT_TRUE(engine_->ChainIfAny() && engine_->ChainIfAny()->ppFinal);
  // The rebuild replayed the post-process cache in its order: nothing was compiled or logged.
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
