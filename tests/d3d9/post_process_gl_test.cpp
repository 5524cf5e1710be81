// The post-process chain on the GL device (EGL without a surface, Mesa's software driver):
// read-back pixels compared with CPU references under stated tolerances. The scene target is
// filled with a test pattern (uploaded and copied in), the effects run as the chain runs them,
// and the results are read back from their targets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "d3d9/post_process_effects.hpp"
#include "engdd9_fixture.hpp"
#include "platform/gpu/gl_device.hpp"

namespace engdd9_testing {
namespace {

class GLHost : public TestHost {
public:
  GLDirect3D* gl = nullptr;
  Direct3D* CreateDirect3D() override {
    gl->AddRef();
    return gl;
  }
};

struct Pixel {
  float r = 0, g = 0, b = 0, a = 0;
};

float HalfToFloat(uint16_t h) {
  const uint32_t sign = (h >> 15) & 1, exponent = (h >> 10) & 31, mantissa = h & 1023;
  float v;
  if (exponent == 0) v = std::ldexp(static_cast<float>(mantissa), -24);
  else if (exponent == 31) v = mantissa ? NAN : INFINITY;
  else v = std::ldexp(static_cast<float>(mantissa | 1024), static_cast<int>(exponent) - 25);
  return sign ? -v : v;
}

float SrgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

using Pattern = std::function<uint32_t(int x, int y)>;  // 0xAARRGGBB

float Channel(uint32_t argb, int shift) { return static_cast<float>((argb >> shift) & 0xFF) / 255.0f; }

class PostProcessGL : public EngineDD9Test {
protected:
  void SetUp() override {
    EngineDD9Test::SetUp();
    gl_ = ComRef<GLDirect3D>::Adopt(CreateGLDirect3D());
    glHost_.gl = gl_.Get();
    glHost_.screenshotFolder = host_.screenshotFolder;
    SetEngineDD9Host(&glHost_);
  }
  void TearDown() override {
    engine_.reset();
    EngineDD9Test::TearDown();
    gl_.Reset();
  }
  bool StartGL(int width, int height) {
    if (!Start(true, width, height)) return false;
    const PresentParameters& pp = engine_->GetPresentParameters();
    if (engine_->GetWidth() != int(pp.BackBufferWidth) || engine_->GetHeight() != int(pp.BackBufferHeight))
      engine_->SwitchResolution(int(pp.BackBufferWidth), int(pp.BackBufferHeight), 32);
    return engine_->ChainIfAny() && engine_->ChainIfAny()->ppGlow;
  }
  // Opens a frame with the scene target bound and filled with the pattern.
  void BeginSceneWith(const Pattern& pattern) {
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
    Device* d = engine_->GetDevice();
    ComRef<platform::gpu::Texture> sys, tex;
    ASSERT_EQ(d->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, sys.Out(), nullptr), D3D_OK);
    ASSERT_EQ(d->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, tex.Out(), nullptr), D3D_OK);
    LockedRect locked;
    ASSERT_EQ(sys->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t v = pattern(x, y);
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &v, 4);
      }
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
    EXPECT_EQ(d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, sys.Out(), nullptr),
              D3D_OK);
    EXPECT_EQ(d->GetRenderTargetData(surface, sys.Get()), D3D_OK);
    LockedRect locked;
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

// A pattern with edges and gradients in every channel.
uint32_t TestPattern(int x, int y) {
  const uint32_t r = uint32_t((x * 37 + y * 11) % 256), g = uint32_t(((x / 3) % 2) ? 230 : 20);
  const uint32_t b = uint32_t((y * 23) % 256);
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// The largest difference of red, green and blue between the image and the reference.
float MaxDifference(const std::vector<Pixel>& image, const std::vector<Pixel>& reference) {
  if (image.size() != reference.size()) return INFINITY;
  float worst = 0;
  for (size_t i = 0; i < image.size(); ++i)
    worst = std::max({worst, std::fabs(image[i].r - reference[i].r), std::fabs(image[i].g - reference[i].g),
                      std::fabs(image[i].b - reference[i].b)});
  return worst;
}

Pixel PatternPixel(int x, int y, int w, int h) {
  const uint32_t v = TestPattern(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
  return {Channel(v, 16), Channel(v, 8), Channel(v, 0), 1.0f};
}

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
  EXPECT_NEAR(engine_->GetMeasuredLuminance(), EngineDD9::PPGlow::MidpointLuminance(pass, t), 1e-5);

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

}  // namespace
}  // namespace engdd9_testing
