// Screen-space ambient occlusion: the effect's resources (quad, shaders, rotation noise and the
// targets of a resolution mode), the per-frame hand-over of its parameters and the pass that
// computes the occlusion from the scene depth, blurs it and multiplies it into the scene.
//
// The pass runs after the scene's 3-D passes, outside the chain, on the thread that owns the
// device. It sets its state through the engine's caches and puts back at the end the values
// the object drawing assumes.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/draw_context.hpp"
#include "d3d9/post_process_script_effects.hpp"

namespace gpu = platform::gpu;
using gpu::ComRef;
using namespace post_process;

namespace {

// Failures of the targets go to the report file in every build.
void ReportTargetFailure(const char* text, gpu::Result r) { LogMessage("%s (0x%08x)", text, static_cast<uint32_t>(r)); }

// One draw r per texel, row by row: the rotation a = 2 pi r as (cos, sin) in blue and green
// (and red), 1 - cos in alpha.
void FillRotationNoise(uint8_t* bits, int pitch, int width, int height) {
  RandomGenerator& random = PostEffectRandom();
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by pitch, which may exceed width * 4 when the locked texture pads its rows.
    uint8_t* row = bits + y * pitch;
    for (int x = 0; x < width; ++x) {
      const float a = 2.0f * 3.14159265f * random.RandomValue();
      const float c = std::cos(a), s = std::sin(a);
      // Maps -1..1 to 0..255 and cuts off the fraction: a sine of 0 gives 127, a sine of 1 gives
      // 255. The shader has to undo this scaling to get the rotation back.
      const uint8_t sinByte = static_cast<uint8_t>((s + 1.0f) * 0.5f * 255.0f);
      row[x * 4 + 0] = static_cast<uint8_t>((0.5f * c + 0.5f) * 255.0f);
      row[x * 4 + 1] = sinByte;
      row[x * 4 + 2] = sinByte;
      // Runs against the cosine in byte 0: for c = 1 blue is 255 and alpha 0, for c = -1 blue is 0
      // and alpha 255.
      row[x * 4 + 3] = static_cast<uint8_t>((0.5f - 0.5f * c) * 255.0f);
    }
  }
}

}  // namespace

// ---- Resources

void EngineDD9::PPSSAOResources::ReleaseTargets() {
  // Each surface is a level of the texture after it and holds its own reference, so both must go
  // before the memory is freed. The recorded sizes stay; CreateTargets zeroes them itself.
  occlusionSurface.Reset();
  occlusionTexture.Reset();
  blurSurface.Reset();
  blurTexture.Reset();
  downSurface.Reset();
  downTexture.Reset();
}

// Drops the device objects but keeps the record. DrawAmbientOcclusion can rebuild only the
// targets; the quad, shaders and noise come back through CreateResources.
bool EngineDD9::PPSSAOResources::ReleaseDeviceResources() {
  ReleaseTargets();
  quad.Free();
  declaration.Reset();
  noiseTexture.Reset();
  for (ComRef<gpu::VertexShader>* vs : {&vsSSAO, &vsDown}) vs->Reset();
  for (ComRef<gpu::PixelShader>* ps :
       {&psSSAO, &psBlurHorz, &psBlurVert, &psBlurHorzDepth, &psBlurVertDepth, &psFinal, &psDebug, &psDown})
    ps->Reset();
  return true;
}

// ---- The effect

bool EngineDD9::PPSSAO::QualityPreset(int quality, SSAOPar& out) {
  // Only levels 3 to 5 have a preset. For another level out is left untouched and the result is
  // false, which ApplySSAOQuality takes as "keep the present parameters". The values are
  // positional, so they depend on the member order of SSAOPar.
  switch (quality) {
  case 3: out = SSAOPar{1.5f, 0.15f, 1.0f, 25.0f, 10.0f, 0.15f, 40.0f, -1.0f, 2.0f, true, true}; return true;
  case 4: out = SSAOPar{1.75f, 0.15f, 1.0f, 32.0f, 9.0f, 0.125f, 50.0f, -1.0f, 3.0f, false, true}; return true;
  case 5: out = SSAOPar{2.0f, 0.125f, 1.0f, 40.0f, 7.0f, 0.1f, 75.0f, -1.0f, 6.0f, false, false}; return true;
  default: return false;
  }
}

int EngineDD9::PPSSAO::SetParams(const float* values, int count) {
  // A list recognised as the display toggle never reaches the parameters; sending it twice
  // restores the normal picture.
  if (SSAOPar::TogglesOcclusionDisplay(values, count)) {
    showOcclusion = !showOcclusion;
    return 0;
  }
  return interp.pars.SetFromList(values, count);
}

// Replaces the targets as a whole: the old ones go first, and a failure leaves none, with sizes of
// 0. At 1920x1080, half gives 960x540 for both occlusion and blur; blurHalf alone keeps the
// occlusion at 1920x1080 and makes blur and downsample 960x540; neither flag gives full size
// throughout.
bool EngineDD9::PPSSAO::CreateTargets(gpu::Device* device, PPSSAOResources& r, bool half, bool blurHalf) {
  r.ReleaseTargets();
  r.occlusionWidth = r.occlusionHeight = r.blurWidth = r.blurHeight = 0;
  if (!device) return false;
  const int W = std::max(engine_.GetWidth(), 1), H = std::max(engine_.GetHeight(), 1);
  // Half-size occlusion forces a half-size blur, so the blur target is never larger than the
  // occlusion it reads.
  const int h = half ? 1 : 0, b = (half || blurHalf) ? 1 : 0;
  const int ow = std::max(W >> h, 1), oh = std::max(H >> h, 1);
  const int bw = std::max(W >> b, 1), bh = std::max(H >> b, 1);
  struct Target {
    int w, h;
    ComRef<gpu::Texture>* texture;
    ComRef<gpu::Surface>* surface;
  } targets[] = {{ow, oh, &r.occlusionTexture, &r.occlusionSurface},
                 {bw, bh, &r.blurTexture, &r.blurSurface},
                 {bw, bh, &r.downTexture, &r.downSurface}};
  // The third target exists only for full-size occlusion with a half-size blur. Otherwise
  // downTexture stays null, which DrawAmbientOcclusion also tests.
  const int count = blurHalf && !half ? 3 : 2;
  for (int i = 0; i < count; ++i) {
    Target& t = targets[i];
    gpu::Result res = device->CreateTexture(static_cast<uint32_t>(t.w), static_cast<uint32_t>(t.h), 1,
                                            gpu::D3DUSAGE_RENDERTARGET, gpu::D3DFMT_A8R8G8B8, gpu::D3DPOOL_DEFAULT,
                                            t.texture->Out(), nullptr);
    if (gpu::Failed(res)) {
      ReportTargetFailure("Error: Render target texture creation failed.", res);
      r.ReleaseTargets();
      return false;
    }
    res = (*t.texture)->GetSurfaceLevel(0, t.surface->Out());
    if (gpu::Failed(res)) {
      ReportTargetFailure("Error: GetSurfaceLevel failed.", res);
      r.ReleaseTargets();
      return false;
    }
  }
  r.occlusionWidth = ow;
  r.occlusionHeight = oh;
  r.blurWidth = bw;
  r.blurHeight = bh;
  // The mode is noted only on success. After a failure the null occlusionTexture makes the next
  // DrawAmbientOcclusion try again.
  halfres = half;
  blurhalfres = blurHalf;
  return true;
}

// Builds everything in a local record and publishes it in resources only at the end. The old
// record is freed first, so after a failure at any step the effect has no resources and both
// Prepare and DrawAmbientOcclusion do nothing.
bool EngineDD9::PPSSAO::CreateResources(LazyLoadFile& sourceA, LazyLoadFile&, bool createFlag) {
  EngineDD9& e = engine_;
  // 1-2.
  showOcclusion = false;
  // Sets the low eight bits, so ApplySSAOQuality enables the effect for any run mask that has one
  // of them.
  SetQualityMask(255);
  // Without the create flag the parameters survive a rebuild of the resources.
  if (createFlag) ResetParams();
  resources.Free();
  // 3-4.
  Ref<PPSSAOResources> r = new PPSSAOResources;
  // Position followed by texture coordinate, with v running against y so that the image stands
  // upright. The corners are in strip order: the first three make one triangle, the last three the
  // other, hence the primitive count of 2 in each draw.
  const SimpleVertex v[4] = {{-0.5f, -0.5f, 0.5f, 0.0f, 1.0f},
                             {-0.5f, 0.5f, 0.5f, 0.0f, 0.0f},
                             {0.5f, -0.5f, 0.5f, 1.0f, 1.0f},
                             {0.5f, 0.5f, 0.5f, 1.0f, 0.0f}};
  r->quad = CreateFilledVertexBuffer(e, v, sizeof v);
  if (!r->quad) return false;
  if (gpu::Failed(CreateSimpleQuadDeclaration(e.GetDevice(), r->declaration))) return false;
  // 5.
  if (!e.CreateVertexShaderByName(sourceA, "VSPostProcessSSAO", r->vsSSAO) ||
      !e.CreateVertexShaderByName(sourceA, "VSPostProcessSSAODown", r->vsDown))
    return false;
  const struct {
    const char* name;
    ComRef<gpu::PixelShader>* out;
  } pixel[] = {{"PSPostProcessSSAO", &r->psSSAO},
               {"PSPostProcessSSAOBlurVert", &r->psBlurVert},
               {"PSPostProcessSSAOBlurHorz", &r->psBlurHorz},
               {"PSPostProcessSSAOBlurHorzDepth", &r->psBlurHorzDepth},
               {"PSPostProcessSSAOBlurVertDepth", &r->psBlurVertDepth},
               {"PSPostProcessSSAOFinal", &r->psFinal},
               {"PSPostProcessSSAODebug", &r->psDebug},
               {"PSPostProcessSSAODown", &r->psDown}};
  for (const auto& p : pixel)
    if (!e.CreatePixelShaderByName(sourceA, p.name, *p.out, false)) return false;
  // 6.
  gpu::Device* device = e.GetDevice();
  // Sized from the target parameters, whereas drawing uses the interpolated ones; if their
  // resolution flags differ, DrawAmbientOcclusion recreates the targets.
  if (!device || !CreateTargets(device, *r, interp.pars.halfres, interp.pars.blurhalfres)) return false;
  // 7.
  if (gpu::Failed(device->CreateTexture(128, 128, 1, 0, gpu::D3DFMT_A8R8G8B8, gpu::D3DPOOL_DEFAULT,
                                        r->noiseTexture.Out(), nullptr))) {
    ReportMessage("Error: Cannot create noise texture");
    return false;
  }
  if (!FillNoiseTexture(e, r->noiseTexture.Get(), 1, &FillRotationNoise)) return false;
  // 8.
  r->noiseWidth = 128;
  r->noiseHeight = 128;
  resources = r;
  return true;
}

void EngineDD9::PPSSAO::Prepare() {
  // Must run before the first draw of the pass: all its draws use the quad and declaration bound
  // here, and only the downsample changes the vertex shader for a while.
  if (!resources) return;
  BindQuad(engine_, resources->quad.GetRef(), resources->declaration.Get(), resources->vsSSAO.Get());
}

bool EngineDD9::PPSSAO::ReleaseDeviceResources() {
  if (resources) resources->ReleaseDeviceResources();
  return true;
}

// ---- The engine's calls

void EngineDD9::ApplySSAOQuality(int quality, bool withPreset) {
  if (!postProcess_ || !postProcess_->ppSSAO) return;
  PPSSAO& ssao = static_cast<PPSSAO&>(*postProcess_->ppSSAO);
  // The switch follows the quality mask on every call, even when no preset is wanted or the level
  // has none.
  ssao.SetEnabled((ssao.GetQualityMask() & PostEffectRunMask()) != 0);
  SSAOPar preset;
  if (!withPreset || !PPSSAO::QualityPreset(quality, preset)) return;
  // pars is only the target record; Commit is what hands it to the interpolator, here with a time
  // of 0.
  ssao.interp.pars = preset;
  ssao.interp.Commit(0.0f);
}

void EngineDD9::RunAmbientOcclusion() {
  if (GetThermalVision() || !postProcess_ || !postProcess_->ppSSAO) return;
  PPSSAO& ssao = static_cast<PPSSAO&>(*postProcess_->ppSSAO);
  // DrawAmbientOcclusion reads this copy and never asks the interpolator, so it has to be
  // refreshed before the pass is recorded or drawn.
  ssao.current = ssao.interp.GetCurrentPars();
  const DrawContext& c = Context(0);
  if (RecordsHighLevel()) {
    // The pass belongs to the colour pass after the depth pre-pass, which is decided here.
    if (RenderMode() != 3) return;
    // The command carries words, so the floats are copied bit for bit (1.0f travels as
    // 0x3F800000), in the order of DrawAmbientOcclusion's arguments. A replay skips the render
    // mode test there, which is why the test above must come before recording.
    uint32_t w[3];
    std::memcpy(&w[0], &c.fogEnd, 4);
    std::memcpy(&w[1], &c.fogStart, 4);
    std::memcpy(&w[2], &c.fogDistance, 4);
    RecordHighLevel(draw_ops::kHLAmbientOcclusion, w, 3);
    return;
  }
  DrawAmbientOcclusion(c.fogEnd, c.fogStart, c.fogDistance);
}

// Depth on stage 0 and noise on stage 2 give the raw occlusion. From then on result names the
// texture with the latest picture: the optional downsample redirects it, each blur pass goes from
// it to blurTexture and back, and the last draw blends it into the scene from stage 1.
void EngineDD9::DrawAmbientOcclusion(float fogEnd, float fogStart, float fogDistance) {
  // 1.
  // Drawn only in the colour pass after the depth pre-pass (mode 3): only then does the depth
  // texture hold this frame's depths. Never in the shadow-buffer or depth-only pass.
  if (!device_ || (!ReplayingHighLevel() && RenderMode() != 3) || !postProcess_ || !postProcess_->ppSSAO) return;
  PPSSAO& ssao = static_cast<PPSSAO&>(*postProcess_->ppSSAO);
  const SSAOPar& p = ssao.current;
  // All early returns come before the first state change, so they have nothing to restore.
  if (p.intensity < 0.001f || !ssao.enabled || !ssao.resources || !ssao.resources->quad) return;
  PPSSAOResources& r = *ssao.resources;
  if ((p.halfres != ssao.halfres || p.blurhalfres != ssao.blurhalfres || !r.occlusionTexture) &&
      !ssao.CreateTargets(device_.Get(), r, p.halfres, p.blurhalfres))
    return;
  const bool separateDown = ssao.blurhalfres && !ssao.halfres && r.downTexture;
  // 2.
  const bool opened = !IsSceneOpen();
  // A scene that was already open belongs to the caller; only one opened here is ended here.
  if (opened) BeginSceneRecorded();
  FlushFans();
  // 3.
  ssao.Prepare();
  // 15 is the sum of the four channel bits 1, 2, 4 and 8, so alpha is written too. Depth test and
  // writes go off because the quad must cover every pixel and leave the scene's depth alone.
  SetRenderStateCached(-1, gpu::D3DRS_COLORWRITEENABLE, 15);
  SetRenderStateCached(-1, gpu::D3DRS_ZWRITEENABLE, 0);
  SetRenderStateCached(-1, gpu::D3DRS_ZENABLE, 0);
  SetRenderStateCached(-1, gpu::D3DRS_CULLMODE, gpu::D3DCULL_NONE);
  SetRenderStateCached(-1, gpu::D3DRS_FILLMODE, gpu::D3DFILL_SOLID);
  SetRenderStateCached(-1, gpu::D3DRS_ALPHATESTENABLE, 0);
  SetRenderStateCached(-1, gpu::D3DRS_ALPHABLENDENABLE, 0);
  SetRenderStateCached(-1, gpu::D3DRS_SRGBWRITEENABLE, 0);
  // 4.
  auto sampler = [&](int s, uint32_t filter, uint32_t address) {
    SetSamplerStateCached(-1, s, gpu::D3DSAMP_MINFILTER, filter);
    SetSamplerStateCached(-1, s, gpu::D3DSAMP_MAGFILTER, filter);
    SetSamplerStateCached(-1, s, gpu::D3DSAMP_MIPFILTER, gpu::D3DTEXF_NONE);
    SetSamplerStateCached(-1, s, gpu::D3DSAMP_ADDRESSU, address);
    SetSamplerStateCached(-1, s, gpu::D3DSAMP_ADDRESSV, address);
    SetSamplerStateCached(-1, s, gpu::D3DSAMP_SRGBTEXTURE, 0);
  };
  // Kept in a variable because the separate downsample puts another texture on stage 0 and the
  // blur needs the depth back.
  gpu::Texture* depth = SceneDepthTexture();
  SetTextureCached(-1, 0, depth);
  sampler(0, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_BORDER);
  // Samples beyond the screen edge read 1.0 in every channel instead of a repeated edge texel.
  SetSamplerStateCached(-1, 0, gpu::D3DSAMP_BORDERCOLOR, 0xFFFFFFFFu);
  // Stage 1 gets its texture later, in the blur and the final draw; clamping keeps taps at one
  // edge from picking up the opposite one.
  sampler(1, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP);
  SetTextureCached(-1, 2, r.noiseTexture.Get());
  // Wrapping tiles the small noise over the target, and point filtering keeps neighbouring
  // rotations from being averaged.
  sampler(2, gpu::D3DTEXF_POINT, gpu::D3DTADDRESS_WRAP);
  // 5.
  const float Wr = static_cast<float>(std::max(GetWidth(), 1)), Hr = static_cast<float>(std::max(GetHeight(), 1));
  const float nw = static_cast<float>(r.noiseWidth), nh = static_cast<float>(r.noiseHeight);
  const float ow = static_cast<float>(r.occlusionWidth), oh = static_cast<float>(r.occlusionHeight);
  // D, F and t are divisors below, so each has a lower limit above zero.
  const float D = std::max(ShadowDistance(), 0.01f);
  const float F = std::max(p.fardist, 0.01f);
  // Keeps the near distance at least 0.05 below the far one: F = 40 with neardist = 40 gives
  // 39.95.
  const float N = std::min(p.neardist, F - 0.05f);
  // c3.x and c3.y form a scale and an offset that map treshold0 to 0 and treshold1 to 1. With 0.2
  // and 0.7 they are 2 and -0.4: 0.2 * 2 - 0.4 = 0 and 0.7 * 2 - 0.4 = 1.
  const float t = std::max(p.treshold1 - p.treshold0, 0.001f);
  // With c4, (x - depth / D) * y equals (fogEnd - depth) / fogRange, as D cancels out. For fogEnd
  // 1000, fogStart 200 and D 500, x is 2 and y 0.625; a depth of 600 gives (2 - 1.2) * 0.625 =
  // 0.5. An empty range gives y = 0 instead of a division by zero.
  const float fogRange = fogEnd - fogStart;
  // Our depth texture holds metres: c0.z carries 1 / D for the shader's normalised depths.
  const float ps[5][4] = {
      {1.0f / Wr, 1.0f / Hr, 1.0f / D, 0.0f},
      {p.nearradius * p.farradius, p.nearradius - p.farradius, p.farradius, 0.0f},
      {D / F, N / D, 0.975f / (0.025f * (F / D) * (F / D)),
       0.975f / (0.025f * (p.depthblurdist / D) * (p.depthblurdist / D))},
      {1.0f / t, -p.treshold0 / t, p.intensity * std::exp(10.0f * fogDistance), 0.0f},
      {fogEnd / D, fogRange != 0.0f ? D / fogRange : 0.0f, D * fogDistance, 0.0f}};
  // Fills c0 to c4 once for all draws of the pass. c2.w has a use only for a depthblurdist above
  // 0, the condition that also selects the depth-aware blur shaders.
  SetPixelShaderConstantsF(-1, 0, &ps[0][0], 5);
  // c191 holds half a texel of the screen and of the noise, the offset Direct3D 9 needs to line up
  // texels with pixels. c192 is the number of noise repeats: a target 1920 wide over 128 texels
  // gives 15.
  const float vs[2][4] = {{0.5f / Wr, 0.5f / Hr, 0.5f / nw, 0.5f / nh}, {ow / nw, oh / nh, 0.0f, 0.0f}};
  SetVertexShaderConstantsF(-1, 191, &vs[0][0], 2);
  // 6. The occlusion.
  PushRenderTarget(r.occlusionTexture.Get(), r.occlusionSurface.Get(), nullptr);
  auto viewport = [&](int w, int h) {
    SetViewportRecorded(0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0.0f, 1.0f);
  };
  viewport(r.occlusionWidth, r.occlusionHeight);
  // Recorded with the rest of the pass while the main context records.
  ClearCmd(-1, gpu::D3DCLEAR_TARGET, 0, 1.0f, 0);
  SetPixelShaderCached(-1, r.psSSAO.Get());
  DrawPrimitiveRecorded(gpu::D3DPT_TRIANGLESTRIP, 0, 2);
  // 7. The separate downsample into the half-size target.
  gpu::Texture* result = r.occlusionTexture.Get();
  gpu::Surface* resultSurface = r.occlusionSurface.Get();
  // Shrinks the occlusion before blurring, so that both blur directions work between targets of
  // the same size.
  if (separateDown) {
    // Replaces the target inside the level pushed above instead of pushing another, so the single
    // PopRenderTarget at the end still matches.
    SetRenderTargetAndDepth(r.downSurface.Get(), r.downTexture.Get(), nullptr, true);
    viewport(r.blurWidth, r.blurHeight);
    SetTextureCached(-1, 0, r.occlusionTexture.Get());
    // The downsample wants half and whole texels of its source, the occlusion target. Only c191 is
    // overwritten, so restoring vs[0] afterwards is enough.
    const float down[4] = {0.5f / ow, 0.5f / oh, 1.0f / ow, 1.0f / oh};
    SetVertexShaderConstantsF(-1, 191, down, 1);
    SetVertexShaderCached(-1, r.vsDown.Get());
    SetPixelShaderCached(-1, r.psDown.Get());
    DrawPrimitiveRecorded(gpu::D3DPT_TRIANGLESTRIP, 0, 2);
    // The blur passes read the depth again.
    SetTextureCached(-1, 0, depth);
    SetVertexShaderConstantsF(-1, 191, vs[0], 1);
    SetVertexShaderCached(-1, r.vsSSAO.Get());
    result = r.downTexture.Get();
    resultSurface = r.downSurface.Get();
  }
  // 8. Blur passes, counted as floats (2.5 gives three).
  const bool depthAware = p.depthblurdist > 0.0f;
  // Each round blurs horizontally into blurTexture and vertically back, so result holds the
  // finished picture after any number of rounds. A count of 0 or less leaves the occlusion
  // unblurred.
  for (float i = 0.0f; i < p.ssaoblurpasses; i += 1.0f) {
    SetRenderTargetAndDepth(r.blurSurface.Get(), r.blurTexture.Get(), nullptr, true);
    viewport(r.blurWidth, r.blurHeight);
    SetTextureCached(-1, 1, result);
    SetPixelShaderCached(-1, (depthAware ? r.psBlurHorzDepth : r.psBlurHorz).Get());
    DrawPrimitiveRecorded(gpu::D3DPT_TRIANGLESTRIP, 0, 2);
    SetRenderTargetAndDepth(resultSurface, result, nullptr, true);
    // result may be the occlusion or the downsampled target, so the viewport size is taken from
    // the surface itself.
    gpu::SurfaceDesc desc;
    if (gpu::Succeeded(resultSurface->GetDesc(&desc))) viewport(int(desc.Width), int(desc.Height));
    SetTextureCached(-1, 1, r.blurTexture.Get());
    SetPixelShaderCached(-1, (depthAware ? r.psBlurVertDepth : r.psBlurVert).Get());
    DrawPrimitiveRecorded(gpu::D3DPT_TRIANGLESTRIP, 0, 2);
  }
  // 9. Into the scene: multiplied, or shown in place of it.
  PopRenderTarget();
  // Bound after the pop, when result is no longer the render target: a texture must not be read
  // and drawn to at once.
  SetTextureCached(-1, 1, result);
  SetRenderStateCached(-1, gpu::D3DRS_ALPHABLENDENABLE, 1);
  SetRenderStateCached(-1, gpu::D3DRS_BLENDOP, gpu::D3DBLENDOP_ADD);
  // Normally the blend is source * 0 + scene * source: a scene value of 0.8 under an occlusion of
  // 0.5 becomes 0.4. In display mode it is source * 1 + scene * 0, which replaces the scene.
  SetRenderStateCached(-1, gpu::D3DRS_SRCBLEND, ssao.showOcclusion ? gpu::D3DBLEND_ONE : gpu::D3DBLEND_ZERO);
  SetRenderStateCached(-1, gpu::D3DRS_DESTBLEND, ssao.showOcclusion ? gpu::D3DBLEND_ZERO : gpu::D3DBLEND_SRCCOLOR);
  SetPixelShaderCached(-1, (ssao.showOcclusion ? r.psDebug : r.psFinal).Get());
  DrawPrimitiveRecorded(gpu::D3DPT_TRIANGLESTRIP, 0, 2);
  // 10. The state the object drawing assumes.
  if (opened) EndSceneRecorded();
  SetPixelShaderCached(-1, nullptr);
  SetVertexShaderCached(-1, nullptr);
  // Unbinds the occlusion, which would otherwise still be on a sampler when the next pass renders
  // into it.
  SetTextureCached(-1, 1, nullptr);
  SetTextureCached(-1, 2, nullptr);
  SetSamplerStateCached(-1, 0, gpu::D3DSAMP_BORDERCOLOR, 0);
  SetRenderStateCached(-1, gpu::D3DRS_ZWRITEENABLE, 1);
  SetRenderStateCached(-1, gpu::D3DRS_ZENABLE, 1);
  SetRenderStateCached(-1, gpu::D3DRS_CULLMODE, gpu::D3DCULL_CCW);
  SetRenderStateCached(-1, gpu::D3DRS_ALPHABLENDENABLE, 0);
  // The pass has overwritten the low pixel shader constants. c0 and c7 become (0, 0, 0, 1), c9 and
  // c1 to c3 become zero; the last call takes its three registers from the whole zero table.
  const float zeroW1[4] = {0.0f, 0.0f, 0.0f, 1.0f}, zero[3][4] = {};
  SetPixelShaderConstantsF(-1, 0, zeroW1, 1);
  SetPixelShaderConstantsF(-1, 7, zeroW1, 1);
  SetPixelShaderConstantsF(-1, 9, zero[0], 1);
  SetPixelShaderConstantsF(-1, 1, &zero[0][0], 3);
}
