// HDR measurement and tone mapping: the luminance chains with their occlusion-query histograms
// (glow and thermal decimation), the eye adaptation of the aperture on the graphics processor,
// the tone-mapping composite with bloom, the flare visibility probe and the final copy.
// No render target is ever read back: brightness reaches the processor as query counts.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/format_names.hpp"
#include "d3d9/post_process_effects.hpp"
#include "platform/gpu/d3dx.hpp"

namespace gpu = platform::gpu;
using gpu::ComRef;
using namespace post_process;

namespace {

// Texture coordinates of the quad's four corners in triangle-strip order: (0,1), (0,0), (1,1),
// (1,0). V grows downwards, so the strip runs bottom left, top left, bottom right, top right. The
// two arrays are read with the same index and must keep the same order.
constexpr float kU[4] = {0, 0, 1, 1};
constexpr float kV[4] = {1, 0, 1, 0};

// Resource creation failures go to the report file in every build.
void ReportCreationFailure(const char* text, gpu::Result r) {
  LogMessage("%s (0x%08x)", text, static_cast<uint32_t>(r));
}

// c[i] = (U + a, U + b, 0, 0), c[4 + i] = (V + c, V + d, 0, 0), c8 = 0.
void EdgeCorners(EngineDD9& e, float a, float b, float c, float d) {
  // Zero-filling supplies c8 and the z and w parts of the other eight constants; the loop writes
  // only x and y.
  float k[9][4] = {};
  for (int i = 0; i < 4; ++i) {
    // a and c shift one coordinate pair, b and d a second one, so a single quad can carry the
    // half-texel offsets of two textures of different sizes.
    k[i][0] = kU[i] + a;
    k[i][1] = kU[i] + b;
    k[4 + i][0] = kV[i] + c;
    k[4 + i][1] = kV[i] + d;
  }
  e.SetVertexShaderConstantsF(-1, 0, &k[0][0], 9);
}

// Fills the same nine registers as EdgeCorners, c0 to c8, from a source size (sw, sh) and a target
// size (dw, dh). A pass therefore uses one helper or the other, and the last one called before the
// draw decides the coordinates.
void SetDownsampleConstants(EngineDD9& e, int sw, int sh, int dw, int dh) {
  float k[9][4];
  DownsampleConstants(sw, sh, dw, dh, k);
  e.SetVertexShaderConstantsF(-1, 0, &k[0][0], 9);
}

// Two triangles from the four strip vertices. Stream source, declaration, shaders and constants
// must be set by the caller beforehand.
void DrawQuad(EngineDD9& e) { e.DrawPrimitiveRecorded(gpu::D3DPT_TRIANGLESTRIP, 0, 2); }

// Clears a target to 0 straight on the device (the bound target put back).
void ClearTargetOnDevice(EngineDD9& e, gpu::Surface* target) {
  gpu::Device* device = e.GetDevice();
  if (!device || !target) return;
  ComRef<gpu::Surface> old;
  // GetRenderTarget hands out a counted reference; the ComRef holds it while the other target is
  // bound and releases it on return.
  device->GetRenderTarget(0, old.Out());
  // In Direct3D 9, binding a render target resets the viewport to the whole surface, so the Clear
  // below, which is given no rectangles, covers all of the target.
  device->SetRenderTarget(0, target);
  device->Clear(0, nullptr, gpu::D3DCLEAR_TARGET, 0, 1.0f, 0);
  if (old) device->SetRenderTarget(0, old.Get());
}

// Smallest power of two not below v: 1080 gives 2048, 1024 stays 1024, and zero or negative input
// gives 1. The largest int gives 2^31, which still fits the unsigned result.
uint32_t NextPowerOfTwo(int v) {
  uint32_t p = 1;
  while (p < static_cast<uint32_t>(std::max(v, 1))) p <<= 1;
  return p;
}

// Tells whether the luminance levels are stored sRGB-encoded. Passes that write a level and passes
// that sample one must both take their sRGB flag from here, otherwise values would be encoded
// without being decoded, or the reverse.
bool FilterableIsSrgb(const EngineDD9& e) { return e.GetHdrFilterableFormat() == gpu::D3DFMT_A8B8G8R8; }

}  // namespace

// ---- Final copy

bool EngineDD9::PPFinal::Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) {
  if (!InitEdgeQuad(sourceB)) return false;
  return engine_.CreatePixelShaderByName(sourceA, "PSPostProcessCopy", copyShader, false);
}

// Drops the shader owned here, then lets the base class release what it owns and reports the
// base's result.
bool EngineDD9::PPFinal::ReleaseDeviceResources() {
  copyShader.Reset();
  return PostProcessCustomEdge::ReleaseDeviceResources();
}

// Draws the scene copy over the back buffer. The first argument is ignored; plainCopy turns off
// the sRGB decode when the source is read.
void EngineDD9::PPFinal::CopyToBackBuffer(bool, bool plainCopy) {
  EngineDD9& e = engine_;
  // With the back buffer already bound as the target there is nothing to copy, so only Finish
  // runs.
  if (e.CurrentSurface() == e.BackBuffer()) {
    Finish();
    return;
  }
  // A scene is opened only if none is open, and only then closed at the end, so a caller's own
  // scene stays open.
  const bool opened = !e.IsSceneOpen();
  if (opened) e.BeginSceneRecorded();
  Prepare();
  ScopedRenderState colorWrites(e, gpu::D3DRS_COLORWRITEENABLE, 15);
  gpu::Texture* source = e.GetSceneCopy();
  e.SetBackBufferTarget();
  ScopedTexture stage0(e, 0, source);
  const gpu::PresentParameters& pp = e.GetPresentParameters();
  // The render size can differ from the back buffer size. Equal sizes need an exact texel-to-pixel
  // copy with point sampling; different sizes need linear filtering to stretch the picture.
  const bool scaled = static_cast<uint32_t>(e.GetWidth()) != pp.BackBufferWidth ||
                      static_cast<uint32_t>(e.GetHeight()) != pp.BackBufferHeight;
  ScopedSampler sampler0(e, 0, scaled ? gpu::D3DTEXF_LINEAR : gpu::D3DTEXF_POINT, gpu::D3DTADDRESS_CLAMP,
                         e.SrgbInUse() && e.SrgbReadAll() && !plainCopy);
  // Direct3D 9 puts pixel centres on whole coordinates, so a one-to-one copy needs half a texel
  // added to hit texel centres: 0.5 / 1920 across a 1920-pixel width. The stretched copy goes
  // without the offset.
  const float du = scaled ? 0.0f : 0.5f / static_cast<float>(std::max(e.GetWidth(), 1));
  const float dv = scaled ? 0.0f : 0.5f / static_cast<float>(std::max(e.GetHeight(), 1));
  ScopedShaderConstants vs(e, false, 0, 9);
  EdgeCorners(e, du, 0.0f, dv, 0.0f);
  e.SetPixelShaderCached(-1, copyShader.Get());
  DrawQuad(e);
  if (opened) e.EndSceneRecorded();
  Finish();
}

// ---- Luminance levels

const float EngineDD9::PPGlow::kThresholds[16] = {0.1f, 0.36f, 0.5f,  0.7f,  0.8f, 0.89f, 0.93f, 0.95f,
                                                  1.05f, 1.07f, 1.11f, 1.2f, 1.3f, 1.45f, 1.64f, 1.99f};

// Computes the level sizes in two stages. Both sides are rounded up to powers of two and quartered
// until the smaller is at most 80; with halves set, they are then halved until the larger is 1.
// For 1920 x 1080 the start is 2048 x 2048, giving 512, 128, 32 (quarterCount 3), then 16, 8, 4,
// 2, 1: eight levels. Without halves the list stops at 32 x 32.
int EngineDD9::PPGlow::LevelSizes(int renderWidth, int renderHeight, bool halves, int sizes[16][2],
                                  int* quarterCount) {
  uint32_t w = NextPowerOfTwo(renderWidth), h = NextPowerOfTwo(renderHeight);
  // The smaller side ends the quartering and the larger side ends the halving, so a non-square
  // chain goes on until both sides have reached 1.
  uint32_t small = std::min(w, h), big = std::max(w, h);
  int n = 0;
  do {
    w >>= 2;
    h >>= 2;
    small >>= 2;
    big >>= 2;
    // The shorter side can shift down to 0 before the longer one is done; the clamp keeps each
    // level at least one texel wide and high, as with 2 x 1 followed by 1 x 1.
    sizes[n][0] = static_cast<int>(std::max(w, 1u));
    sizes[n][1] = static_cast<int>(std::max(h, 1u));
    ++n;
  } while (small > 80 && n < 16);
  if (quarterCount) *quarterCount = n;
  if (halves) {
    // The bound of 16 is the capacity of the caller's sizes array and is shared by both stages.
    while (big > 1 && n < 16) {
      w >>= 1;
      h >>= 1;
      big >>= 1;
      sizes[n][0] = static_cast<int>(std::max(w, 1u));
      sizes[n][1] = static_cast<int>(std::max(h, 1u));
      ++n;
    }
  }
  return n;
}

namespace {

// The first channel of a 1 x 1 render-target texel as a float.
bool ReadFirstChannel(EngineDD9& e, gpu::Surface* surface, float* value) {
  gpu::SurfaceDesc d;
  // On failure the function returns false without touching *value, so callers must test the result
  // before using the number.
  if (!surface || gpu::Failed(surface->GetDesc(&d))) return false;
  ComRef<gpu::Surface> copy;
  gpu::Device* device = e.GetDevice();
  // GetRenderTargetData needs a system-memory surface of the same size and format as the source.
  // The processor has to wait for the drawing of that surface to finish, which makes this read
  // costly compared with the occlusion queries.
  if (!device || gpu::Failed(device->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, gpu::D3DPOOL_SYSTEMMEM,
                                                            copy.Out(), nullptr)) ||
      gpu::Failed(device->GetRenderTargetData(surface, copy.Get())))
    return false;
  gpu::LockedRect lr;
  if (gpu::Failed(copy->LockRect(&lr, nullptr, gpu::D3DLOCK_READONLY))) return false;
  const auto* bytes = static_cast<const uint8_t*>(lr.pBits);
  bool known = true;
  switch (d.Format) {
    case gpu::D3DFMT_R32F:
    case gpu::D3DFMT_G32R32F:
    case gpu::D3DFMT_A32B32G32R32F:
      // Red is the lowest channel in memory in these formats, so the first four bytes are the
      // wanted value whether there are one, two or four channels.
      std::memcpy(value, bytes, sizeof(float));
      break;
    case gpu::D3DFMT_R16F:
    case gpu::D3DFMT_G16R16F:
    case gpu::D3DFMT_A16B16G16R16F: {
      uint16_t h;
      std::memcpy(&h, bytes, sizeof h);
      // Decodes a 16-bit float by hand: five exponent bits, ten mantissa bits. 0x3C00 has exponent
      // 15 and mantissa 0, so ldexp(1024, 15 - 25) gives 1.0. Exponent 0 is the subnormal range,
      // scaled by 2^-24. Exponent 31 becomes infinity, also for NaN patterns, and
      // LastApertureChange rejects it through isfinite.
      const int exponent = (h >> 10) & 0x1F;
      const float mantissa = static_cast<float>(h & 0x3FF);
      const float magnitude = exponent == 0    ? std::ldexp(mantissa, -24)
                              : exponent == 31 ? INFINITY
                                               : std::ldexp(1024.0f + mantissa, exponent - 25);
      *value = (h & 0x8000) ? -magnitude : magnitude;
      break;
    }
    case gpu::D3DFMT_X8R8G8B8:
    case gpu::D3DFMT_A8R8G8B8:
      *value = bytes[2] / 255.0f;
      break;
    default:
      // The result is only marked unknown here, so that the surface is still unlocked before the
      // return.
      known = false;
  }
  copy->UnlockRect();
  return known;
}

}  // namespace

// Turns the step t into the largest factors by which the aperture may fall and rise. The factors
// are powers of two over a time constant: falling halves in 0.5 to 1 units of t, rising doubles in
// 1 to 20. With t = 0.1 and prev = 1 they are about 0.871 and 1.072; with prev = 4 they are about
// 0.933 and 1.003.
void EngineDD9::PPGlow::AdaptationSteps(float t, float prev, float* down, float* up) {
  // b maps prev from 1..4 to 0..1 and slows both directions as it grows. A prev outside that range
  // counts as 0, which gives the fastest steps.
  const float b = prev >= 1.0f && prev <= 4.0f ? (prev - 1.0f) / 3.0f : 0.0f;
  // The limits 0.999 and 1.001 below keep a minimum of movement even when t is 0, where both
  // exponentials would be exactly 1.
  const float ln2 = std::log(2.0f);
  *down = std::min(std::exp(-t * ln2 / (0.5f * (1.0f - b) + b)), 0.999f);
  *up = std::max(std::exp(t * ln2 / (20.0f * b + (1.0f - b))), 1.001f);
}

float EngineDD9::PPGlow::MidpointLuminance(const float pass[16], const float t[16]) {
  // Sentinels: (threshold 0, pass 1) before entry 0 and (threshold of entry 15, pass 0) after 15.
  float m = 0.0f;
  // Sixteen thresholds bound seventeen intervals. The last one has t[15] at both ends, so a
  // picture above all thresholds yields t[15] itself and not an extrapolation.
  for (int k = 0; k <= 16; ++k) {
    const float passBefore = k == 0 ? 1.0f : pass[k - 1];
    const float passAt = k == 16 ? 0.0f : pass[k];
    const float tBefore = k == 0 ? 0.0f : t[k - 1];
    const float tAt = k == 16 ? t[15] : t[k];
    m += (passBefore - passAt) * (tBefore + tAt) * 0.5f;
  }
  return m;
}

// Weight of the day colours against the night colours: 1 up to an accommodation of 0.5, then
// linear down to -0.2 at 1.1, for example 0.4 at 0.8. The negative end slightly overshoots the
// night weights; there the blended red weight is still about 0.0002, so a lower limit would soon
// turn it negative.
float EngineDD9::PPGlow::NightBlend(float acc) {
  if (acc < 0.5f) return 1.0f;
  if (acc > 1.1f) return -0.2f;
  return 1.0f - (acc - 0.5f) / 0.6f * 1.2f;
}

// ---- Glow

bool EngineDD9::PPGlow::InitWithBlur(LazyLoadFile& sourceA, LazyLoadFile& sourceB, PPGaussianBlur* gaussian) {
  SetQualityMask(255);
  EngineDD9& e = engine_;
  blur = gaussian;
  int sizes[16][2];
  // With halves requested, the chain runs down to the 1 x 1 level that the aperture pass samples.
  // quarterLevelCount marks where Do must change shader and filter.
  levelCount = LevelSizes(e.GetWidth(), e.GetHeight(), true, sizes, &quarterLevelCount);
  for (int i = 0; i < levelCount; ++i) {
    levels[i].width = sizes[i][0];
    levels[i].height = sizes[i][1];
    const gpu::Result r = e.CreateRenderTargetTexture(static_cast<uint32_t>(sizes[i][0]),
                                                      static_cast<uint32_t>(sizes[i][1]), 1, e.GetHdrFilterableFormat(),
                                                      gpu::D3DPOOL_DEFAULT, levels[i].texture, levels[i].surface);
    if (gpu::Failed(r)) return ReportCreationFailure("Post process Low resolution texture creation failed", r), false;
  }
  // One pixel for each of the sixteen thresholds, so an occlusion query over the quad returns a
  // count from 0 to 16.
  gpu::Result r = e.CreateRenderTargetTexture(16, 1, 1, e.GetHdrFilterableFormat(), gpu::D3DPOOL_DEFAULT, queryTarget,
                                              queryTargetSurface);
  if (gpu::Failed(r)) return ReportCreationFailure("Post process Low resolution texture creation failed", r), false;
  if (e.DepthSurface()) {
    r = e.CreateDepthStencil(16, 1, gpu::D3DFMT_D24S8, gpu::D3DMULTISAMPLE_NONE, 0, true, queryDepth);
    if (gpu::Failed(r)) return ReportCreationFailure("Measure depth buffer creation failed", r), false;
  }
  // Two single-texel targets take turns as the previous and the new aperture. Both are cleared
  // because a new render target has undefined contents and the first frame already reads one of
  // them. LastApertureChange treats the 0 as no value.
  apertureIndex = 0;
  for (int i = 0; i < 2; ++i) {
    r = e.CreateRenderTargetTexture(1, 1, 1, e.GetRenderTargetFloatFormat(), gpu::D3DPOOL_DEFAULT, aperture[i],
                                    apertureSurface[i]);
    if (gpu::Failed(r)) return ReportCreationFailure("Post process aperture texture creation failed", r), false;
    ClearTargetOnDevice(e, apertureSurface[i].Get());
  }
  // The thresholds texture: an unsupported format fails the initialisation (the texture would
  // hold undefined thresholds).
  const gpu::FormatId format = e.GetRenderTargetFloatFormat();
  if (format != gpu::D3DFMT_R16F && format != gpu::D3DFMT_R32F) {
    LogMessage("%s", (std::string("Aperture format ") + FormatName(format) + " not supported by queries").c_str());
    return false;
  }
  gpu::Device* device = e.GetDevice();
  ComRef<gpu::Texture> system;
  // A default-pool texture of this kind cannot be locked, so the thresholds are written to a
  // system-memory twin and moved across with UpdateTexture, which needs matching formats and
  // sizes.
  r = device->CreateTexture(16, 1, 1, 0, format, gpu::D3DPOOL_DEFAULT, histogramSampling.Out(), nullptr);
  if (gpu::Succeeded(r)) r = device->CreateTexture(16, 1, 1, 0, format, gpu::D3DPOOL_SYSTEMMEM, system.Out(), nullptr);
  if (gpu::Failed(r)) return ReportCreationFailure("Post process histogram sampling texture creation failed", r), false;
  gpu::LockedRect locked;
  if (gpu::Succeeded(system->LockRect(0, &locked, nullptr, 0))) {
    // The texels hold either half or full floats, so the table is converted or copied as it is.
    // There is only one row, so the row pitch plays no part.
    if (format == gpu::D3DFMT_R16F) gpu::D3DXFloat32To16Array(static_cast<uint16_t*>(locked.pBits), kThresholds, 16);
    else std::memcpy(locked.pBits, kThresholds, sizeof kThresholds);
    system->UnlockRect(0);
  }
  device->UpdateTexture(system.Get(), histogramSampling.Get());
  // A query that cannot be created stays null. That does not fail the initialisation; Do tests the
  // pointer before issuing or reading.
  for (QueryRecord& q : queryRing) device->CreateQuery(gpu::D3DQUERYTYPE_OCCLUSION, q.query.Out());
  // Negative pass rates mean that no result has arrived yet. Do publishes no luminance until all
  // sixteen have been replaced.
  for (float& p : lastPass) p = -1.0f;

  EdgeVertex v[4];
  EdgeQuadVertices(0.5f, 0.5f, v);
  quad = CreateFilledVertexBuffer(e, v, sizeof v);
  if (!quad || gpu::Failed(CreateEdgeQuadDeclaration(device, declaration))) return false;
  if (!e.CreateVertexShaderByName(sourceB, "VSPostProcessCustomEdge4T", vertexShader)) return false;
  // The order is fixed by the indices in Do: 0 reads the scene, 1 the quarter-size levels, 2 the
  // half-size levels, 3 computes the aperture, 4 draws the query, and 5 to 7 are the composites
  // for the plain, night and night-vision cases.
  static const char* const kNames[8] = {"PSPostProcessDownSampleLuminance", "PSPostProcessDownSampleAvgLuminance",
                                        "PSPostProcessDownSampleMaxAvgMinLuminance", "PSPostProcessAssumedLuminance",
                                        "PSPostProcessQuery", "PSPostProcessGlow", "PSPostProcessGlowNight",
                                        "PSPostProcessNVG"};
  for (int i = 0; i < 8; ++i)
    if (!e.CreatePixelShaderByName(sourceA, kNames[i], shaders[i], i == 3)) return false;
  return e.CreatePixelShaderByName(sourceA, "PSPostProcessAssumedLuminanceDirect", assumedDirect, false);
}

// The targets live in the default pool, which Direct3D 9 requires to be released before the device
// can be reset. Surfaces go before the textures they belong to.
bool EngineDD9::PPGlow::ReleaseDeviceResources() {
  for (Level& l : levels) {
    l.surface.Reset();
    l.texture.Reset();
  }
  for (int i = 0; i < 2; ++i) {
    apertureSurface[i].Reset();
    aperture[i].Reset();
  }
  histogramSampling.Reset();
  queryTargetSurface.Reset();
  queryTarget.Reset();
  queryDepth.Reset();
  for (QueryRecord& q : queryRing) q.query.Reset();
  quad.Free();
  declaration.Reset();
  vertexShader.Reset();
  for (auto& s : shaders) s.Reset();
  assumedDirect.Reset();
  return true;
}

// Takes up to three values and leaves the rest unchanged when fewer are given. params[0] is the
// adaptation step t; params[1] and params[2] become the lower and upper aperture bounds after
// division by the accommodation.
int EngineDD9::PPGlow::SetParams(const float* values, int count) {
  for (int i = 0; i < 3 && i < count; ++i) params[i] = values[i];
  return 0;
}

// Runs one frame of measuring and tone mapping. The scene is reduced to 1 x 1, that texel and the
// old aperture give the new aperture, bloom is drawn, a query is issued and finished ones are
// collected, then the composite uses all of it. The order matters: bloom, query and composite all
// read the aperture of this frame.
void EngineDD9::PPGlow::Do(bool toBackBuffer) {
  EngineDD9& e = engine_;
  PostProcessChain& chain = e.Chain();
  const PostProcessChain::Snapshot& f = chain.frame;
  // 1.
  Prepare();
  // The passes below rebind the render target, and the composite has to return to the one bound on
  // entry. The raw pointers carry no ownership, so a reference is added first and then adopted,
  // which keeps the count balanced.
  ComRef<gpu::Texture> boundTexture;
  ComRef<gpu::Surface> boundSurface;
  if (gpu::Texture* t = e.CurrentTexture()) {
    t->AddRef();
    boundTexture = ComRef<gpu::Texture>::Adopt(t);
  }
  if (gpu::Surface* s = e.CurrentSurface()) {
    s->AddRef();
    boundSurface = ComRef<gpu::Surface>::Adopt(s);
  }
  // A texture cannot be sampled while it is the render target. When the composite goes to the back
  // buffer the scene copy can be read directly; otherwise it draws over the bound target and needs
  // a separate copy as its source.
  gpu::Texture* source = toBackBuffer && e.CurrentTexture() ? e.GetSceneCopy() : e.CopySceneToSpare();
  const bool srgbRead = e.SrgbInUse() && e.SrgbReadAll();
  const bool filterableSrgb = FilterableIsSrgb(e);
  // 2.
  e.SetStreamSourceCached(quad.GetRef(), sizeof(EdgeVertex));
  e.SetVertexDeclarationCached(-1, declaration.Get());
  e.SetVertexShaderCached(-1, vertexShader.Get());
  // This factor stays in c16 for the whole of Do, so the luminance chain and the composite are
  // given the same brightness.
  const float k = e.GetClampedBrightness() / e.GetColorScale();
  const float c16[4] = {k, k, k, k};
  ScopedShaderConstants psBrightness(e, true, 16, 1);
  e.SetPixelShaderConstantsF(-1, 16, c16, 1);
  ScopedShaderConstants vsSaved(e, false, 0, 9);
  // The accommodation divides the aperture ratio, both bounds and the night constant below, so the
  // frame snapshot must supply a non-zero value.
  const float acc = f.accommodation;
  // The luminance the aperture adapts the scene to.
  const float level = f.nightVision ? 0.781f : e.GetColorScale() * e.GetBrightnessRatio();
  {
    // 3-4. The luminance chain.
    ScopedRenderState srgbWrite(e, gpu::D3DRS_SRGBWRITEENABLE, filterableSrgb ? 1 : 0);
    ScopedRenderState colorWrites(e, gpu::D3DRS_COLORWRITEENABLE, 15);
    ScopedRenderState alphaTest(e, gpu::D3DRS_ALPHATESTENABLE, 0);
    ScopedRenderState alphaBlend(e, gpu::D3DRS_ALPHABLENDENABLE, 0);
    ScopedSampler s0(e, 0, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, srgbRead);
    ScopedSampler s1(e, 1, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, srgbRead);
    ScopedSampler s2(e, 2, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, srgbRead);
    ScopedSampler s3(e, 3, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, srgbRead);
    ScopedTexture t0(e, 0, nullptr), t1(e, 1, nullptr), t2(e, 2, nullptr), t3(e, 3, nullptr);
    // Only the first level is pushed; later levels and the aperture replace the bound target in
    // place. The single pop after the aperture pass thus undoes the whole chain.
    e.PushRenderTarget(levels[0].texture.Get(), levels[0].surface.Get(), nullptr);
    int sw = e.GetWidth(), sh = e.GetHeight();
    gpu::Texture* from = source;
    for (int i = 0; i < levelCount; ++i) {
      // The first pass samples the scene, whose sRGB setting follows the engine. From the second
      // pass on the source is a level of the chain, so the decode has to follow the chain's own
      // format.
      if (i == 1)
        for (int s = 0; s < 4; ++s) e.SetSamplerStateCached(-1, s, gpu::D3DSAMP_SRGBTEXTURE, filterableSrgb ? 1 : 0);
      // The same texture is bound to four samplers. While levels shrink by four, four linear taps
      // can cover 4 x 4 texels; once they shrink by two, four point taps match the 2 x 2 texels
      // exactly, with no blending between neighbours.
      if (i == quarterLevelCount)
        for (int s = 0; s < 4; ++s) {
          e.SetSamplerStateCached(-1, s, gpu::D3DSAMP_MINFILTER, gpu::D3DTEXF_POINT);
          e.SetSamplerStateCached(-1, s, gpu::D3DSAMP_MAGFILTER, gpu::D3DTEXF_POINT);
        }
      const Level& l = levels[i];
      if (i > 0) e.SetRenderTargetAndDepth(l.surface.Get(), l.texture.Get(), nullptr, true);
      e.SetViewportRecorded(0, 0, static_cast<uint32_t>(l.width), static_cast<uint32_t>(l.height), 0.0f, 1.0f);
      for (int s = 0; s < 4; ++s) e.SetTextureCached(-1, s, from);
      SetDownsampleConstants(e, sw, sh, l.width, l.height);
      e.SetPixelShaderCached(-1, shaders[i == 0 ? 0 : i < quarterLevelCount ? 1 : 2].Get());
      DrawQuad(e);
      // Each level becomes the source of the next, and its size must move along with it because
      // the downsample constants depend on both sizes.
      from = l.texture.Get();
      sw = l.width;
      sh = l.height;
    }
    // 5. The aperture (one texel) from the previous one and the 1 x 1 level.
    const float prev = chain.previousAccommodation;
    // The aperture is kept relative to the accommodation, so the change of accommodation since the
    // last frame is passed along as a ratio. With prev 1.0 and acc 1.25 it is 0.8.
    const float ratio = prev / acc;
    float down, up;
    AdaptationSteps(params[0], prev, &down, &up);
    // The bounds are rescaled in the same way: params[1] = 0.5 at an accommodation of 2 gives
    // 0.25. A fixed aperture sets both bounds to 1 and leaves no range between them.
    const float lo = f.apertureFixed ? 1.0f : params[1] / acc;
    const float hi = f.apertureFixed ? 1.0f : params[2] / acc;
    ScopedShaderConstants psAperture(e, true, 8, 2);
    const float c8[8] = {ratio, params[0], level, 0.0f, lo, hi, down, up};
    e.SetPixelShaderConstantsF(-1, 8, c8, 2);
    // All-zero vertex constants give every corner the same coordinate, which is enough because the
    // sources and the target are single texels.
    const float zero[9][4] = {};
    e.SetVertexShaderConstantsF(-1, 0, &zero[0][0], 9);
    // Reads the aperture at o and writes the other one, since one texture cannot be both source
    // and target. apertureIndex is switched here, so the later steps find the new aperture under
    // it.
    const int o = apertureIndex;
    apertureIndex = 1 - o;
    e.SetRenderTargetAndDepth(apertureSurface[1 - o].Get(), aperture[1 - o].Get(), nullptr, true);
    e.SetViewportRecorded(0, 0, 1, 1, 0.0f, 1.0f);
    e.SetTextureCached(-1, 0, LastLevel());
    e.SetSamplerStateCached(-1, 0, gpu::D3DSAMP_SRGBTEXTURE, filterableSrgb ? 1 : 0);
    e.SetTextureCached(-1, 1, aperture[o].Get());
    e.SetSamplerStateCached(-1, 1, gpu::D3DSAMP_SRGBTEXTURE, 0);
    e.SetTextureCached(-1, 2, nullptr);
    e.SetTextureCached(-1, 3, nullptr);
    // The aperture goes into a float target and is sampled without sRGB decoding, so it must also
    // be written without encoding.
    e.SetRenderStateCached(-1, gpu::D3DRS_SRGBWRITEENABLE, 0);
    e.SetPixelShaderCached(-1, shaders[3].Get());
    DrawQuad(e);
    e.PopRenderTarget();
  }
  // 6.
  if (chain.bloomActive && chain.ppBloom) chain.ppBloom->RenderBloom(false, source);
  // 7. The histogram query.
  {
    ScopedShaderConstants vsQuery(e, false, 0, 9);
    // 1/32 is half a texel of a sixteen-texel row: pixel 0 samples at 1/32 and pixel 15 at 31/32,
    // each on the centre of its own threshold.
    EdgeCorners(e, 1.0f / 32, 1.0f / 32, 0.0f, 0.0f);
    ScopedRenderState colorWrites(e, gpu::D3DRS_COLORWRITEENABLE, 15);
    ScopedRenderState alphaTest(e, gpu::D3DRS_ALPHATESTENABLE, 0);
    ScopedRenderState srgbWrite(e, gpu::D3DRS_SRGBWRITEENABLE, 0);
    ScopedSampler s0(e, 0, gpu::D3DTEXF_POINT, gpu::D3DTADDRESS_CLAMP, false);
    ScopedTexture t0(e, 0, aperture[apertureIndex].Get());
    e.PushRenderTarget(queryTarget.Get(), queryTargetSurface.Get(), queryDepth.Get());
    e.SetViewportRecorded(0, 0, 16, 1, 0.0f, 1.0f);
    e.SetPixelShaderCached(-1, shaders[4].Get());
    QueryRecord& q = queryRing[writeIndex];
    // With all eight slots still waiting, or no query in this slot, the frame goes unmeasured and
    // the last results stay in use. Reusing a waiting slot would lose its result.
    if (q.query && outstanding < 8) {
      ScopedShaderConstants psQuery(e, true, 7, 1);
      const float c7[4] = {acc, level, 0.0f, 0.0f};
      e.SetPixelShaderConstantsF(-1, 7, c7, 1);
      ScopedSampler s1(e, 1, gpu::D3DTEXF_POINT, gpu::D3DTADDRESS_CLAMP, false);
      ScopedTexture t1(e, 1, histogramSampling.Get());
      q.query->Issue(gpu::D3DISSUE_BEGIN);
      // The answer arrives frames later, when the accommodation may have changed, so the slot
      // stores the thresholds scaled for the frame it measured. At an accommodation of 1.2 the
      // threshold 0.5 is stored as 0.6.
      for (int i = 0; i < 16; ++i) q.thresholds[i] = kThresholds[i] * acc;
      DrawQuad(e);
      q.query->Issue(gpu::D3DISSUE_END);
      q.accommodation = acc;
      ++outstanding;
      writeIndex = (writeIndex + 1) % 8;
    }
    e.PopRenderTarget();
  }
  // Sets how far the graphics processor may lag. With gpuMaxFramesAhead = 2 the limit is 3: a
  // fourth unanswered query makes the loop below wait for the oldest one, while three or fewer let
  // the frame go on.
  const int limit = e.GetVideoSettings().gpuMaxFramesAhead + 1;
  while (outstanding > 0) {
    QueryRecord& q = queryRing[readIndex];
    uint32_t passed = 0;
    // The flush flag sends pending commands to the device; without it the waiting loop could spin
    // on a query that was never submitted. Slots are read oldest first, and any result other than
    // S_OK or S_FALSE ends the loop, so an error cannot hang it.
    const gpu::Result r = q.query ? q.query->GetData(&passed, 4, gpu::D3DGETDATA_FLUSH) : gpu::E_FAIL;
    if (r == gpu::S_FALSE) {
      if (outstanding > limit) continue;
      break;
    }
    if (r != gpu::S_OK) break;
    for (int i = 0; i < 16; ++i) {
      // The count says how many thresholds passed, not which. As they ascend, the passing ones are
      // taken to be the lowest: a count of 5 marks entries 0 to 4 as passed and the rest as
      // failed.
      lastPass[i] = static_cast<uint32_t>(i) < passed ? 1.0f : 0.0f;
      lastThresholds[i] = q.thresholds[i];
    }
    lastAccommodation = q.accommodation;
    readIndex = (readIndex + 1) % 8;
    --outstanding;
  }
  // The query of the current frame is not counted as lag; if everything has been collected the
  // value passed is -1.
  e.NoteFramesAhead(outstanding - 1);
  bool complete = true;
  for (float p : lastPass) complete &= p >= 0.0f;
  if (complete) {
    const float m = MidpointLuminance(lastPass, lastThresholds);
    float& stored = chain.measuredLuminance;
    // A new luminance is stored only when it differs by more than a tenth, which keeps the
    // published value from flickering. From 1.0, a reading of 1.05 is ignored and 1.2 is taken.
    // The test for m <= 0 comes first and protects the division.
    if (m <= 0.0f || std::fabs(m - stored) / m > 0.1f) {
      stored = m;
      // The aperture the query saw is the target level over the luminance it passed: with the
      // accommodation of that frame it gives the exposure the picture was shown at.
      chain.measuredAccommodation = m > 0.0f && lastAccommodation > 0.0f ? lastAccommodation * level / m : -1.0f;
    }
  }
  // 8. The composite.
  {
    const float du = 0.5f / static_cast<float>(std::max(e.GetWidth(), 1));
    const float dv = 0.5f / static_cast<float>(std::max(e.GetHeight(), 1));
    // The bloom texture is smaller than the scene and needs its own half texel, taken from its
    // real size. Without one, the scene's offset stands in.
    float bu = du, bv = dv;
    if (chain.ppBloom && chain.ppBloom->eighthB) {
      gpu::SurfaceDesc desc;
      if (gpu::Succeeded(chain.ppBloom->eighthB->GetLevelDesc(0, &desc))) {
        bu = 0.5f / static_cast<float>(std::max(desc.Width, 1u));
        bv = 0.5f / static_cast<float>(std::max(desc.Height, 1u));
      }
    }
    EdgeCorners(e, du, bu, dv, bv);
    ScopedRenderState colorWrites(e, gpu::D3DRS_COLORWRITEENABLE, 15);
    // Back to the target that was bound on entry, or on to the back buffer. The source chosen at
    // the start is a different texture in either case.
    if (toBackBuffer) e.SetBackBufferTarget();
    else e.SetRenderTargetAndDepth(boundSurface.Get(), boundTexture.Get(), nullptr, true);
    e.SetDepthRange(0.0f, 1.0f);
    // The scene is read one to one, so point sampling is exact; the bloom texture is an eighth of
    // the size and is enlarged with linear filtering. Aperture and last level are single values.
    ScopedSampler s0(e, 0, gpu::D3DTEXF_POINT, gpu::D3DTADDRESS_CLAMP, srgbRead);
    ScopedSampler s1(e, 1, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, srgbRead);
    ScopedSampler s2(e, 2, gpu::D3DTEXF_POINT, gpu::D3DTADDRESS_CLAMP, false);
    ScopedSampler s3(e, 3, gpu::D3DTEXF_POINT, gpu::D3DTADDRESS_CLAMP, filterableSrgb);
    ScopedTexture t0(e, 0, source);
    ScopedTexture t1(e, 1, chain.bloomActive && chain.ppBloom ? chain.ppBloom->eighthB.Get() : nullptr);
    ScopedTexture t2(e, 2, aperture[apertureIndex].Get());
    ScopedTexture t3(e, 3, LastLevel());
    ScopedShaderConstants psComposite(e, true, 26, 3);
    static const float kGlow[3] = {0.299f, 0.587f, 0.114f}, kNightVision[3] = {0.6f, 0.2f, 0.2f},
                       kNight[3] = {0.05f, 0.55f, 0.4f};
    // Night blending takes precedence over night vision when both are set.
    if (f.nightFactor > 0.001f) {
      const float n = NightBlend(acc);
      // Both weight sets sum to 1, so the mix sums to 1 for any n, including negative ones. For n
      // = 0.4 the red weight is 0.299 * 0.4 + 0.05 * 0.6 = 0.1496.
      const float c26[4] = {kGlow[0] * n + kNight[0] * (1 - n), kGlow[1] * n + kNight[1] * (1 - n),
                            kGlow[2] * n + kNight[2] * (1 - n), 1.0f};
      const float c28[4] = {60.0f / acc, n, 0.0f, 0.0f};
      e.SetPixelShaderConstantsF(-1, 26, c26, 1);
      e.SetPixelShaderConstantsF(-1, 28, c28, 1);
      e.SetPixelShaderCached(-1, shaders[6].Get());
    } else {
      const float* w = f.nightVision ? kNightVision : kGlow;
      const float c26[4] = {w[0], w[1], w[2], 1.0f};
      e.SetPixelShaderConstantsF(-1, 26, c26, 1);
      e.SetPixelShaderCached(-1, shaders[f.nightVision ? 7 : 5].Get());
    }
    DrawQuad(e);
  }
  // Stored only now because the aperture step above still needed last frame's value. Publishing
  // comes after the luminance and aperture index are up to date.
  chain.previousAccommodation = acc;
  chain.PublishMeasured();
  Finish();
}

// ---- Bloom

void EngineDD9::PPBloom::Kernel(float weights[9]) {
  // Samples a Gaussian of variance 0.25 at nine points from -1 to 1, then divides by their sum so
  // that blurring neither brightens nor darkens the picture. The centre weight comes out near
  // 0.204 and each end near 0.028.
  float sum = 0.0f;
  for (int k = 0; k < 9; ++k) {
    const float x = static_cast<float>(k - 4) / 4.0f;
    weights[k] = std::exp(-x * x / (2 * 0.25f)) / std::sqrt(2 * 3.14159265f * 0.25f);
    sum += weights[k];
  }
  for (int k = 0; k < 9; ++k) weights[k] /= sum;
}

bool EngineDD9::PPBloom::Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) {
  SetQualityMask(255);
  EngineDD9& e = engine_;
  // Defaults until SetParams replaces them. p0 goes to the first downsample pass as c4; p1 and p2
  // are used only when RenderBloom combines.
  p0 = 0.0f;
  p1 = 0.25f;
  p2 = 0.8f;
  EdgeVertex v[4];
  EdgeQuadVertices(1.0f, 1.0f, v);
  quad = CreateFilledVertexBuffer(e, v, sizeof v);
  if (!quad || gpu::Failed(CreateEdgeQuadDeclaration(e.GetDevice(), declaration))) return false;
  if (!e.CreateVertexShaderByName(sourceB, "VSPostProcessCustomEdge4T", vertexShader)) return false;
  const uint32_t w = static_cast<uint32_t>(std::max(e.GetWidth(), 1)), h = static_cast<uint32_t>(std::max(e.GetHeight(), 1));
  // One half-size target and two of an eighth, since the two blur directions must alternate
  // between textures. RenderBloom derives its viewports from the same divisions and clamps, so a
  // change here has to be made there too.
  const struct {
    ComRef<gpu::Texture>* texture;
    ComRef<gpu::Surface>* surface;
    uint32_t w, h;
  } targets[] = {{&half, &halfSurface, w / 2, h / 2}, {&eighthA, &eighthASurface, w / 8, h / 8},
                 {&eighthB, &eighthBSurface, w / 8, h / 8}};
  for (const auto& t : targets) {
    const gpu::Result r = e.CreateRenderTargetTexture(std::max(t.w, 1u), std::max(t.h, 1u), 1, e.GetHdrTargetFormat(),
                                                      gpu::D3DPOOL_DEFAULT, *t.texture, *t.surface);
    if (gpu::Failed(r)) return ReportCreationFailure("Error: Render target texture creation failed.", r), false;
  }
  return e.CreatePixelShaderByName(sourceA, "PSPostProcessGaussBlur", gaussBlur, true) &&
         e.CreatePixelShaderByName(sourceA, "PSPostProcessBloomDownsample2", down2, true) &&
         e.CreatePixelShaderByName(sourceA, "PSPostProcessBloomDownsample4", down4, true) &&
         e.CreatePixelShaderByName(sourceA, "PSPostProcessBloomCombine", combineShader, true);
}

bool EngineDD9::PPBloom::ReleaseDeviceResources() {
  quad.Free();
  declaration.Reset();
  vertexShader.Reset();
  gaussBlur.Reset();
  down2.Reset();
  down4.Reset();
  combineShader.Reset();
  halfSurface.Reset();
  eighthASurface.Reset();
  eighthBSurface.Reset();
  half.Reset();
  eighthA.Reset();
  eighthB.Reset();
  return true;
}

// Values that are not supplied keep their current setting.
int EngineDD9::PPBloom::SetParams(const float* values, int n) {
  if (n > 0) p0 = values[0];
  if (n > 1) p1 = values[1];
  if (n > 2) p2 = values[2];
  return 0;
}

// Stand-alone use of the bloom. The glow pass calls RenderBloom directly instead, with the scene
// source it already has. The copy is needed because the combine step draws into the target the
// scene came from.
void EngineDD9::PPBloom::Do(bool combine) {
  EngineDD9& e = engine_;
  const bool opened = !e.IsSceneOpen();
  if (opened) e.BeginSceneRecorded();
  Prepare();
  RenderBloom(combine, e.CopySceneToSpare());
  if (opened) e.EndSceneRecorded();
  Finish();
}

// Reduces the source to half and then to an eighth, blurs horizontally and vertically, and leaves
// the result in eighthB, which the glow composite samples. With combine set it also draws the mix
// into the target bound on entry.
void EngineDD9::PPBloom::RenderBloom(bool combine, gpu::Texture* source) {
  EngineDD9& e = engine_;
  const int w = std::max(e.GetWidth(), 1), h = std::max(e.GetHeight(), 1);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const float w2 = static_cast<float>(std::max(w / 2, 1)), h2 = static_cast<float>(std::max(h / 2, 1));
  const float w8 = static_cast<float>(std::max(w / 8, 1)), h8 = static_cast<float>(std::max(h / 8, 1));
  // 1.
  ScopedShaderConstants vsSaved(e, false, 0, 9);
  // Sixteen registers are covered because the 4 x 4 downsample below fills c0 to c15.
  ScopedShaderConstants psSaved(e, true, 0, 16);
  ScopedSamplerState u0(e, 0, gpu::D3DSAMP_ADDRESSU, gpu::D3DTADDRESS_CLAMP);
  ScopedSamplerState v0(e, 0, gpu::D3DSAMP_ADDRESSV, gpu::D3DTADDRESS_CLAMP);
  ScopedSamplerState u1(e, 1, gpu::D3DSAMP_ADDRESSU, gpu::D3DTADDRESS_CLAMP);
  ScopedSamplerState v1(e, 1, gpu::D3DSAMP_ADDRESSV, gpu::D3DTADDRESS_CLAMP);
  e.SetStreamSourceCached(quad.GetRef(), sizeof(EdgeVertex));
  e.SetVertexDeclarationCached(-1, declaration.Get());
  e.SetVertexShaderCached(-1, vertexShader.Get());
  // 2.
  e.PushRenderTarget(half.Get(), halfSurface.Get(), nullptr);
  e.SetViewportRecorded(0, 0, static_cast<uint32_t>(w2), static_cast<uint32_t>(h2), 0.0f, 1.0f);
  ScopedRenderState colorWrites(e, gpu::D3DRS_COLORWRITEENABLE, 15);
  ScopedRenderState srgbWrite(e, gpu::D3DRS_SRGBWRITEENABLE, e.SrgbInUse() ? 1 : 0);
  ScopedSamplerState srgb0(e, 0, gpu::D3DSAMP_SRGBTEXTURE, 0);
  ScopedSamplerState min0(e, 0, gpu::D3DSAMP_MINFILTER, gpu::D3DTEXF_POINT);
  ScopedSamplerState mag0(e, 0, gpu::D3DSAMP_MAGFILTER, gpu::D3DTEXF_POINT);
  ScopedSamplerState min1(e, 1, gpu::D3DSAMP_MINFILTER, gpu::D3DTEXF_POINT);
  ScopedSamplerState mag1(e, 1, gpu::D3DSAMP_MAGFILTER, gpu::D3DTEXF_POINT);
  // The coordinates carry the half texel of the target, so that each pixel's taps (half a
  // source texel either side of its centre) fall on the centres of the 2 x 2 texels under it:
  // the source's half texel would put them on texel edges, where point sampling picks either
  // neighbour.
  EdgeCorners(e, 0.5f / w2, 0.0f, 0.5f / h2, 0.0f);
  float c[16][4] = {};
  int n = 0;
  for (int x = -1; x <= 0; ++x)
    for (int y = -1; y <= 0; ++y, ++n) {
      // Taps at -0.5 and +0.5 source texels in each direction, four in all. For a width of 1920
      // the step is about 0.00026.
      c[n][0] = (static_cast<float>(x) + 0.5f) / fw;
      c[n][1] = (static_cast<float>(y) + 0.5f) / fh;
    }
  c[4][0] = c[4][1] = c[4][2] = c[4][3] = p0;
  e.SetPixelShaderConstantsF(-1, 0, &c[0][0], 5);
  ScopedTexture t0(e, 0, source);
  // The aperture is optional: a chain without glow binds no texture on stage 1. In the glow path
  // it is already the aperture of this frame.
  PPGlow* glow = e.Chain().ppGlow;
  ScopedTexture t1(e, 1, glow ? glow->CurrentAperture() : nullptr);
  e.SetPixelShaderCached(-1, down2.Get());
  DrawQuad(e);
  // 3.
  e.SetRenderTargetAndDepth(eighthBSurface.Get(), eighthB.Get(), nullptr, true);
  e.SetViewportRecorded(0, 0, static_cast<uint32_t>(w8), static_cast<uint32_t>(h8), 0.0f, 1.0f);
  // The same for the 4 x 4 half texels under each eighth-size pixel.
  EdgeCorners(e, 0.5f / w8, 0.0f, 0.5f / h8, 0.0f);
  n = 0;
  for (int y = -2; y <= 1; ++y)
    for (int x = -2; x <= 1; ++x, ++n) {
      // Sixteen taps at -1.5, -0.5, 0.5 and 1.5 half-size texels on both axes. The z and w parts
      // are cleared as well because c[4] still holds p0 from the pass before.
      c[n][0] = (static_cast<float>(x) + 0.5f) / w2;
      c[n][1] = (static_cast<float>(y) + 0.5f) / h2;
      c[n][2] = c[n][3] = 0.0f;
    }
  e.SetPixelShaderConstantsF(-1, 0, &c[0][0], 16);
  e.SetTextureCached(-1, 0, half.Get());
  e.SetPixelShaderCached(-1, down4.Get());
  DrawQuad(e);
  // 4-5.
  float weights[9];
  Kernel(weights);
  EdgeCorners(e, 0.5f / w8, 0.0f, 0.5f / h8, 0.0f);
  float k[9][4] = {};
  for (int i = 0; i < 9; ++i) {
    // Nine taps from -4 to +4 eighth-size texels: the offset sits in x or y and the weight in w.
    k[i][0] = static_cast<float>(i - 4) / w8;
    k[i][3] = weights[i];
  }
  // The new target is bound before eighthB becomes a texture, since eighthB was the target of the
  // previous pass. The vertical pass keeps the same order the other way round.
  e.SetRenderTargetAndDepth(eighthASurface.Get(), eighthA.Get(), nullptr, true);
  e.SetTextureCached(-1, 0, eighthB.Get());
  e.SetPixelShaderConstantsF(-1, 0, &k[0][0], 9);
  e.SetPixelShaderCached(-1, gaussBlur.Get());
  DrawQuad(e);
  for (int i = 0; i < 9; ++i) {
    // Clears the horizontal offset for the vertical pass. The weights in w are kept, so only x and
    // y change.
    k[i][0] = 0.0f;
    k[i][1] = static_cast<float>(i - 4) / h8;
  }
  e.SetRenderTargetAndDepth(eighthBSurface.Get(), eighthB.Get(), nullptr, true);
  e.SetTextureCached(-1, 0, eighthA.Get());
  e.SetPixelShaderConstantsF(-1, 0, &k[0][0], 9);
  DrawQuad(e);
  // 6.
  e.PopRenderTarget();
  // 7.
  if (combine) {
    // The original source and the blurred result are mixed in the caller's target. Stage 1 changes
    // to linear filtering because eighthB is enlarged eight times.
    e.SetTextureCached(-1, 0, source);
    e.SetTextureCached(-1, 1, eighthB.Get());
    e.SetSamplerStateCached(-1, 1, gpu::D3DSAMP_MINFILTER, gpu::D3DTEXF_LINEAR);
    e.SetSamplerStateCached(-1, 1, gpu::D3DSAMP_MAGFILTER, gpu::D3DTEXF_LINEAR);
    EdgeCorners(e, 0.5f / w8, 0.5f / fw, 0.5f / h8, 0.5f / fh);
    const float pc[2][4] = {{p1, p1, p1, p1}, {p2, p2, p2, p2}};
    e.SetPixelShaderConstantsF(-1, 0, &pc[0][0], 2);
    e.SetPixelShaderCached(-1, combineShader.Get());
    DrawQuad(e);
  }
}

// ---- Thermal decimation

EngineDD9::PPDecimate::~PPDecimate() = default;

bool EngineDD9::PPDecimate::Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) {
  SetQualityMask(255);
  EngineDD9& e = engine_;
  int sizes[16][2];
  // Without the halving stage the chain ends at a small picture and not at one texel: 32 x 32 for
  // a 1920 x 1080 scene. Its pixels are the samples of the histogram.
  levelCount = PPGlow::LevelSizes(e.GetWidth(), e.GetHeight(), false, sizes, nullptr);
  for (int i = 0; i < levelCount; ++i) {
    levels[i].width = sizes[i][0];
    levels[i].height = sizes[i][1];
    const gpu::Result r = e.CreateRenderTargetTexture(static_cast<uint32_t>(sizes[i][0]),
                                                      static_cast<uint32_t>(sizes[i][1]), 1, e.GetHdrFilterableFormat(),
                                                      gpu::D3DPOOL_DEFAULT, levels[i].texture, levels[i].surface);
    if (gpu::Failed(r)) return ReportCreationFailure("Post process Low resolution texture creation failed", r), false;
  }
  const Level& last = levels[levelCount - 1];
  // The measuring target matches the last level, so each of its texels is drawn as one pixel and
  // the query counts can be divided by the level's area.
  gpu::Result r = e.CreateRenderTargetTexture(static_cast<uint32_t>(last.width), static_cast<uint32_t>(last.height), 1,
                                              e.GetHdrFilterableFormat(), gpu::D3DPOOL_DEFAULT, measure, measureSurface);
  if (gpu::Failed(r)) return ReportCreationFailure("Post process Low resolution texture creation failed", r), false;
  r = e.CreateDepthStencil(static_cast<uint32_t>(last.width), static_cast<uint32_t>(last.height), gpu::D3DFMT_D24S8,
                           gpu::D3DMULTISAMPLE_NONE, 0, true, measureDepth);
  if (gpu::Failed(r)) return ReportCreationFailure("Measure depth buffer creation failed", r), false;
  EdgeVertex v[4];
  EdgeQuadVertices(0.5f, 0.5f, v);
  quad = CreateFilledVertexBuffer(e, v, sizeof v);
  if (!quad || gpu::Failed(CreateEdgeQuadDeclaration(e.GetDevice(), declaration))) return false;
  if (!e.CreateVertexShaderByName(sourceB, "VSPostProcessCustomEdge4T", vertexShader)) return false;
  if (!e.CreatePixelShaderByName(sourceA, "PSPostProcessDownSampleThermalLuminance", downThermal, false) ||
      !e.CreatePixelShaderByName(sourceA, "PSPostProcessDownSampleAvgLuminance", downAvg, false) ||
      !e.CreatePixelShaderByName(sourceA, "PSPostProcessQuerySimple", query, false))
    return false;
  // Four sets of sixteen queries, one set for each measured frame and one query for each
  // threshold. A query that fails to be created stays null and is tested before use.
  for (auto& frame : queries)
    for (auto& q : frame) e.GetDevice()->CreateQuery(gpu::D3DQUERYTYPE_OCCLUSION, q.Out());
  // -1 marks the histogram and counts as not measured until a full set has been read.
  for (int i = 0; i < 16; ++i) {
    histogram[i] = -1.0f;
    counts[i] = -1;
  }
  return true;
}

bool EngineDD9::PPDecimate::ReleaseDeviceResources() {
  for (Level& l : levels) {
    l.surface.Reset();
    l.texture.Reset();
  }
  measureSurface.Reset();
  measure.Reset();
  measureDepth.Reset();
  quad.Free();
  declaration.Reset();
  vertexShader.Reset();
  downThermal.Reset();
  downAvg.Reset();
  query.Reset();
  for (auto& frame : queries)
    for (auto& q : frame) q.Reset();
  return true;
}

// Shrinks the scene, then counts with sixteen queries how many pixels of the smallest level pass
// each threshold. The results are collected over later frames without waiting. The argument is
// ignored.
void EngineDD9::PPDecimate::Do(bool) {
  EngineDD9& e = engine_;
  // 1.
  Prepare();
  e.SetStreamSourceCached(quad.GetRef(), sizeof(EdgeVertex));
  e.SetVertexDeclarationCached(-1, declaration.Get());
  e.SetVertexShaderCached(-1, vertexShader.Get());
  ScopedRenderState srgbWrite(e, gpu::D3DRS_SRGBWRITEENABLE, 0);
  ScopedRenderState colorWrites(e, gpu::D3DRS_COLORWRITEENABLE, 15);
  ScopedRenderState fog(e, gpu::D3DRS_FOGENABLE, 0);
  ScopedRenderState alphaTest(e, gpu::D3DRS_ALPHATESTENABLE, 0);
  ScopedRenderState alphaBlend(e, gpu::D3DRS_ALPHABLENDENABLE, 0);
  ScopedSampler s0(e, 0, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, false);
  ScopedSampler s1(e, 1, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, false);
  ScopedSampler s2(e, 2, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, false);
  ScopedSampler s3(e, 3, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, false);
  ScopedTexture t0(e, 0, nullptr), t1(e, 1, nullptr), t2(e, 2, nullptr), t3(e, 3, nullptr);
  ScopedShaderConstants vsSaved(e, false, 0, 9);
  // 2.
  gpu::Texture* from = e.CopySceneToSpare();
  e.PushRenderTarget(levels[0].texture.Get(), levels[0].surface.Get(), nullptr);
  int sw = e.GetWidth(), sh = e.GetHeight();
  for (int i = 0; i < levelCount; ++i) {
    const Level& l = levels[i];
    if (i > 0) e.SetRenderTargetAndDepth(l.surface.Get(), l.texture.Get(), nullptr, true);
    e.SetViewportRecorded(0, 0, static_cast<uint32_t>(l.width), static_cast<uint32_t>(l.height), 0.0f, 1.0f);
    for (int s = 0; s < 4; ++s) e.SetTextureCached(-1, s, from);
    SetDownsampleConstants(e, sw, sh, l.width, l.height);
    e.SetPixelShaderCached(-1, i == 0 ? downThermal.Get() : downAvg.Get());
    DrawQuad(e);
    from = l.texture.Get();
    sw = l.width;
    sh = l.height;
  }
  // 3.
  {
    ScopedRenderState zEnable(e, gpu::D3DRS_ZENABLE, 1);
    // The depth test is on but accepts everything, so depth rejects no pixel and the counts depend
    // on the query shader alone.
    ScopedRenderState zFunc(e, gpu::D3DRS_ZFUNC, gpu::D3DCMP_ALWAYS);
    e.SetRenderTargetAndDepth(measureSurface.Get(), measure.Get(), measureDepth.Get(), true);
    const Level& last = levels[levelCount - 1];
    e.SetViewportRecorded(0, 0, static_cast<uint32_t>(last.width), static_cast<uint32_t>(last.height), 0.0f, 1.0f);
    e.SetTextureCached(-1, 0, last.texture.Get());
    SetDownsampleConstants(e, last.width, last.height, last.width, last.height);
    e.SetPixelShaderCached(-1, query.Get());
    // 4.
    if (queries[writeIndex][0] && outstanding <= 3) {
      ScopedShaderConstants psQuery(e, true, 7, 1);
      for (int i = 0; i < 16; ++i) {
        // x is the index of the threshold and w its value in sixteenths: index 4 gives 0.25.
        const float c7[4] = {static_cast<float>(i), 0.0f, 0.0f, static_cast<float>(i) * 0.0625f};
        e.SetPixelShaderConstantsF(-1, 7, c7, 1);
        gpu::Query* q = queries[writeIndex][i].Get();
        if (q) q->Issue(gpu::D3DISSUE_BEGIN);
        DrawQuad(e);
        if (q) q->Issue(gpu::D3DISSUE_END);
      }
      ++outstanding;
      writeIndex = (writeIndex + 1) % 4;
    }
    // 5.
    while (outstanding > 0) {
      // readQuery and pendingCounts survive between calls, so a set that is half ready continues
      // next frame at the query where it stopped. Unlike the glow loop, this one leaves at the
      // first result that is not ready.
      gpu::Query* q = queries[readIndex][readQuery].Get();
      uint32_t passed = 0;
      if (!q || q->GetData(&passed, 4, gpu::D3DGETDATA_FLUSH) != gpu::S_OK) break;
      pendingCounts[readQuery] = static_cast<int>(passed);
      if (++readQuery < 16) continue;
      readQuery = 0;
      // 6.
      const Level& l = levels[levelCount - 1];
      const float area = static_cast<float>(l.width * l.height);
      // Copied only once all sixteen results are in, so counts does not mix values from two sets.
      for (int i = 0; i < 16; ++i) counts[i] = pendingCounts[i];
      // The counts are cumulative, so the difference of neighbours is the share of pixels between
      // two thresholds. With an area of 1024, counts of 600 and 344 give 0.25. The last entry has
      // no upper neighbour and takes all that remains.
      for (int i = 0; i < 15; ++i) histogram[i] = static_cast<float>(counts[i] - counts[i + 1]) / area;
      histogram[15] = static_cast<float>(counts[15]) / area;
      readIndex = (readIndex + 1) % 4;
      --outstanding;
    }
  }
  // 7.
  e.PopRenderTarget();
}

// ---- Flare visibility

bool EngineDD9::PPFlareIntensity::Init(LazyLoadFile&, LazyLoadFile&) {
  SetQualityMask(255);
  EngineDD9& e = engine_;
  for (int i = 0; i < 4; ++i) {
    // Sizes 8, 4, 2 and 1, each half of the one before, so that linear filtering can average the
    // picture step by step.
    const uint32_t size = 8u >> i;
    const gpu::Result r = e.CreateRenderTargetTexture(size, size, 1, e.GetPresentParameters().BackBufferFormat,
                                                      gpu::D3DPOOL_DEFAULT, targets[i], surfaces[i]);
    if (gpu::Failed(r)) return ReportCreationFailure("Error: Render target texture creation failed.", r), false;
  }
  return true;
}

bool EngineDD9::PPFlareIntensity::ReleaseDeviceResources() {
  for (int i = 0; i < 4; ++i) {
    surfaces[i].Reset();
    targets[i].Reset();
  }
  return true;
}

// Reduces the screen rectangle centred on (x, y) to a single texel and leaves it bound on stage
// 12. The extents use integer halves, so a width of 5 covers four pixels.
void EngineDD9::PPFlareIntensity::Measure(int x, int y, int width, int height) {
  EngineDD9& e = engine_;
  gpu::Device* device = e.GetDevice();
  if (!device) return;
  const bool opened = !e.IsSceneOpen();
  if (opened) e.BeginSceneRecorded();
  Prepare();
  ScopedRenderState colorWrites(e, gpu::D3DRS_COLORWRITEENABLE, 15);
  const int left = std::clamp(x - width / 2, 0, e.GetWidth2D());
  const int right = std::clamp(x + width / 2, 0, e.GetWidth2D());
  const int top = std::clamp(y - height / 2, 0, e.GetHeight2D());
  const int bottom = std::clamp(y + height / 2, 0, e.GetHeight2D());
  // A rectangle wholly outside the screen collapses when clamped, and StretchRect does not accept
  // an empty one. Clearing the first target then makes the probe read 0 and not the result of an
  // earlier call.
  if (top < bottom && left < right && e.CurrentSurface()) {
    const gpu::Rect rect{left, top, right, bottom};
    device->StretchRect(e.CurrentSurface(), &rect, surfaces[0].Get(), nullptr, gpu::D3DTEXF_LINEAR);
  } else {
    ClearTargetOnDevice(e, surfaces[0].Get());
  }
  // Each copy halves the size, so a linear sample falls between 2 x 2 texels and averages them.
  // The last texel is the mean of the 8 x 8 picture.
  for (int i = 1; i < 4; ++i) device->StretchRect(surfaces[i - 1].Get(), nullptr, surfaces[i].Get(), nullptr, gpu::D3DTEXF_LINEAR);
  e.SetTextureCached(-1, 12, targets[3].Get());
  if (opened) e.EndSceneRecorded();
  Finish();
}

void EngineDD9::MeasureFlareIntensity(int centreX, int centreY, int width, int height) {
  if (!postProcess_ || !postProcess_->ppFlareIntensity || !postProcess_->ppGlow) return;
  // While recording, only the four arguments are stored and nothing is drawn. The casts keep the
  // bit pattern, so a negative centre, left of or above the screen, is not lost.
  if (RecordsHighLevel()) {
    const uint32_t w[4] = {static_cast<uint32_t>(centreX), static_cast<uint32_t>(centreY), static_cast<uint32_t>(width),
                           static_cast<uint32_t>(height)};
    RecordHighLevel(draw_ops::kHLFlareIntensity, w, 4);
    return;
  }
  PostProcessChain& chain = *postProcess_;
  chain.ppFlareIntensity->Measure(centreX, centreY, width, height);
  PPGlow& glow = *chain.ppGlow;
  // Stages 12, 13 and 14 and the constants c6 and c16 stay set on return for the draws that
  // follow. The aperture is a linear float texel, hence no sRGB decode and no filtering.
  SetTextureCached(-1, 14, glow.CurrentAperture());
  SetSamplerStateCached(-1, 14, gpu::D3DSAMP_SRGBTEXTURE, 0);
  SetSamplerStateCached(-1, 14, gpu::D3DSAMP_MINFILTER, gpu::D3DTEXF_POINT);
  SetSamplerStateCached(-1, 14, gpu::D3DSAMP_MAGFILTER, gpu::D3DTEXF_POINT);
  SetTextureCached(-1, 13, glow.LastLevel());
  SetSamplerStateCached(-1, 13, gpu::D3DSAMP_SRGBTEXTURE, FilterableIsSrgb(*this) ? 1 : 0);
  // The night-blended colour of the composite for the current accommodation, and the brightness.
  const float acc = GetEyeAccommodation();
  const float n = PPGlow::NightBlend(acc);
  // The same two weight sets as in the glow composite; change them together, or the flare's
  // brightness will no longer match the picture's. The blend is applied here without testing for
  // night.
  static const float kGlow[3] = {0.299f, 0.587f, 0.114f}, kNight[3] = {0.05f, 0.55f, 0.4f};
  const float c6[4] = {kGlow[0] * n + kNight[0] * (1 - n), kGlow[1] * n + kNight[1] * (1 - n),
                       kGlow[2] * n + kNight[2] * (1 - n), 1.0f};
  const float k = GetClampedBrightness() / GetColorScale();
  const float c16[4] = {k, k, k, k};
  SetPixelShaderConstantsF(-1, 6, c6, 1);
  SetPixelShaderConstantsF(-1, 16, c16, 1);
}

// Relative change between the last two apertures, or -1 when it cannot be told. Valid results are
// zero or more, so the sign alone separates the two cases. It reads both texels back from the
// device, so a call can stall.
float EngineDD9::LastApertureChange() {
  const PostProcessChain* chain = postProcess_.get();
  if (!chain || !chain->ppGlow) return -1.0f;
  // The surfaces are read on the device: not while the frame's recording may still draw them.
  if (recordingMode_ != 0) return -1.0f;
  const PostProcessChain::Measured measured = chain->ReadMeasured();
  if (!measured.apertureValid) return -1.0f;
  const PPGlow& glow = *chain->ppGlow;
  // The mask keeps the index to 0 or 1; the other texel is then the one from the frame before.
  const int newer = measured.apertureIndex & 1;
  float now = 0.0f, before = 0.0f;
  if (!ReadFirstChannel(*this, glow.apertureSurface[newer].Get(), &now) ||
      !ReadFirstChannel(*this, glow.apertureSurface[1 - newer].Get(), &before))
    return -1.0f;
  // Written as !(x > 0) so that NaN is rejected along with zero and negative values. Zero occurs
  // while a texel still holds its initial clear, and it would also break the division.
  if (!(now > 0.0f) || !(before > 0.0f) || !std::isfinite(now) || !std::isfinite(before)) return -1.0f;
  // An aperture that goes from 1.0 to 1.1 gives 0.1; a fall to 0.9 gives 0.1 as well, since the
  // direction is dropped.
  return std::fabs(now / before - 1.0f);
}
