// Passes that serve other parts of the renderer: the thermal final pass with its automatic
// temperature window, and the two full-screen passes that write the screen-space shadow mask.

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/post_process_effects.hpp"
#include "render/scene.hpp"
#include "render_base/camera.hpp"

namespace gpu = platform::gpu;
using gpu::ComRef;
using namespace post_process;

namespace {

// Resource creation failures go to the report file in every build.
void ReportCreationFailure(const char* text, gpu::Result r) {
  // The cast gives the %08x format the unsigned 32-bit argument it expects, so a failing result
  // prints as its plain hexadecimal code.
  LogMessage("%s (0x%08x)", text, static_cast<uint32_t>(r));
}

// Two strip triangles take four vertices from whatever stream is bound, so the pass's Prepare has
// to run first.
void DrawQuad(EngineDD9& e) { e.DrawPrimitiveRecorded(gpu::D3DPT_TRIANGLESTRIP, 0, 2); }

}  // namespace

// ---- Thermal final pass

float EngineDD9::PPFinalThermal::AdjustedCentre(const int counts[16], float centre, float timeStep) {
  // With no bin above 100 samples the peak stays at 0, and the centre drifts down towards 0.9375.
  float peak = 0.0f;
  // The scan runs from the hottest bin down and stops at the first with more than 100 samples, so
  // a few stray hot pixels can't pull the window up. Bins are 3.75 wide, 60 over all sixteen, and
  // the peak is the upper edge of the bin found: bin 9 gives 37.5.
  for (int i = 15; i >= 0; --i)
    if (counts[i] > 100) {
      peak = 3.75f * static_cast<float>(i + 1);
      break;
    }
  // The centre moves only part of the way per call, which keeps the picture from jumping. With bin
  // 9 found, a centre of 30 and a step of 0.1, it moves by 8.4375 * 0.085 to about 30.72. A step
  // of 0 leaves it unchanged.
  return centre + (peak + 0.9375f - centre) * timeStep * 0.85f;
}

void EngineDD9::PPFinalThermal::Window(float background, float centre, float* lo, float* hi) {
  // The clamp also keeps the square root's argument within 0 to 1. A centre at or below the
  // background counts as a distance of 0.5.
  const float g = std::clamp(centre - background, 0.5f, 30.0f);
  // The factor falls from 2 at the smallest distance to 1 at the largest, so h is 1 for g = 0.5
  // and 30 for g = 30: weak contrast gets a relatively wider window.
  const float h = g * (2.0f - std::sqrt((g - 0.5f) / 29.5f));
  *lo = std::max(background - h, 0.0f);
  *hi = background + h;
}

bool EngineDD9::PPFinalThermal::Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) {
  EngineDD9& e = engine_;
  // InitQuad supplies the vertex side that both full-screen draws in Do share.
  if (!InitQuad(sourceA, sourceB, "VSPostProcess")) return false;
  if (!e.CreatePixelShaderByName(sourceA, "PSPostProcessThermalPresent", pixelShader, false) ||
      !e.CreatePixelShaderByName(sourceA, "PSPostProcessThermal", thermalShader, false))
    return false;
  // Both helper passes must exist before Do, which calls them without a null test; a false result
  // from here on can leave them allocated but not fully set up.
  decimate = new PPDecimate(e);
  blur = new PPGaussianBlur(e);
  if (!decimate->Init(sourceA, sourceB) || !blur->Init(sourceA, sourceB)) return false;
  // The target has the size of the screen, with at least one pixel each way so that a zero size
  // never reaches the device.
  const gpu::Result r = e.CreateRenderTargetTexture(static_cast<uint32_t>(std::max(e.GetWidth(), 1)),
                                                    static_cast<uint32_t>(std::max(e.GetHeight(), 1)), 1,
                                                    e.GetHdrTargetFormat(), gpu::D3DPOOL_DEFAULT, thermalTarget,
                                                    thermalTargetSurface);
  // The comma expression logs the failure and then yields false.
  if (gpu::Failed(r)) return ReportCreationFailure("Error: Render target texture creation failed.", r), false;
  // Until SetParams delivers a time step, the automatic centre stands still.
  timeStep = 0.0f;
  return true;
}

bool EngineDD9::PPFinalThermal::ReleaseDeviceResources() {
  thermalShader.Reset();
  thermalTargetSurface.Reset();
  thermalTarget.Reset();
  // The helpers are null when Init stopped before creating them. They give up their device
  // resources here, but the objects themselves stay.
  if (decimate) decimate->ReleaseDeviceResources();
  if (blur) blur->ReleaseDeviceResources();
  return PPSimple::ReleaseDeviceResources();
}

int EngineDD9::PPFinalThermal::SetParams(const float* values, int count) {
  // An empty parameter list keeps the previous time step.
  if (count > 0) timeStep = values[0];
  return 0;
}

void EngineDD9::PPFinalThermal::Do(bool) {
  EngineDD9& e = engine_;
  // 1. The window's centre.
  if (e.GetThermalAutoAdjust()) {
    // The histogram must be refreshed first, because AdjustedCentre reads the counts this pass
    // leaves behind.
    decimate->Do(false);
    e.SetThermalCentre(AdjustedCentre(decimate->counts, e.ThermalCentre(), timeStep));
  } else {
    e.SetThermalLevel(e.GetThermalLevel());
    e.SetThermalSpan(e.GetThermalSpan());
    // Without automatic adjustment the centre is pinned to 30, the middle of the 0 to 60 scale
    // used for the shader constants, so the window then varies with the background temperature
    // alone.
    e.SetThermalCentre(30.0f);
  }
  // 2-3. Temperatures through the palette into the thermal target.
  bool opened = !e.IsSceneOpen();
  // Only a scene begun in this method is ended by it, so a caller's open scene can go on.
  if (opened) e.BeginSceneRecorded();
  Prepare();
  // This has to follow Prepare, which binds the pass's regular pixel shader, the one wanted for
  // the present pass further down.
  e.SetPixelShaderCached(-1, thermalShader.Get());
  {
    // The scene is copied before the render target changes, and the copy is what the shader
    // samples.
    gpu::Texture* source = e.CopySceneToSpare();
    e.PushRenderTarget(thermalTarget.Get(), thermalTargetSurface.Get(), nullptr);
    SurfaceSizeViewport(e, thermalTargetSurface.Get());
    ScopedTexture t0(e, 0, source);
    ScopedSampler s0(e, 0, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, false);
    ScopedTexture t1(e, 1, e.ConversionTexture());
    ScopedSampler s1(e, 1, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, false);
    // The scoped objects put the previous states, samplers and textures back at the end of this
    // block, so the blur starts without this pass's settings.
    ScopedRenderState colorWrites(e, gpu::D3DRS_COLORWRITEENABLE, 15);
    ScopedRenderState zEnable(e, gpu::D3DRS_ZENABLE, 0);
    ScopedRenderState fog(e, gpu::D3DRS_FOGENABLE, 0);
    ScopedRenderState srgbWrite(e, gpu::D3DRS_SRGBWRITEENABLE, 0);
    float lo, hi;
    Window(e.ThermalBackgroundTemperature(), e.ThermalCentre(), &lo, &hi);
    ScopedShaderConstants psSaved(e, true, 0, 1);
    // The window is scaled by 60, and the third value is the reciprocal of its width, so the
    // shader can normalise without dividing. A window of 5.7 to 34.3 gives about 0.095, 0.572 and
    // 2.1. The 1e-6 floor prevents a division by zero for an empty window.
    const float c0[4] = {lo / 60.0f, hi / 60.0f, 1.0f / std::max(hi / 60.0f - lo / 60.0f, 1e-6f),
                         static_cast<float>(e.GetThermalMode())};
    e.SetPixelShaderConstantsF(-1, 0, c0, 1);
    DrawQuad(e);
    e.PopRenderTarget();
  }
  // 4. The blurred copy of the thermal image.
  blur->BlurTexture(false, thermalTarget.Get());
  // 5. The present pass into the back buffer.
  if (!e.IsSceneOpen()) {
    // The scene may be closed once the blur has run, so its state is tested again, and the flag
    // makes the closing call below match this begin.
    e.BeginSceneRecorded();
    opened = true;
  }
  // The blur draws with its own setup, so the quad and the present shader are bound anew; this
  // time no other shader replaces the latter.
  Prepare();
  {
    ScopedRenderState colorWrites(e, gpu::D3DRS_COLORWRITEENABLE, 15);
    ScopedRenderState zEnable(e, gpu::D3DRS_ZENABLE, 0);
    ScopedRenderState fog(e, gpu::D3DRS_FOGENABLE, 0);
    // This target is set directly rather than pushed, so the back buffer remains the target after
    // the pass.
    e.SetBackBufferTarget();
    SurfaceSizeViewport(e, e.BackBuffer());
    ScopedTexture t0(e, 0, thermalTarget.Get());
    ScopedSampler s0(e, 0, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, false);
    ScopedTexture t1(e, 1, blur->Small());
    ScopedSampler s1(e, 1, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, false);
    ScopedShaderConstants psSaved(e, true, 0, 1);
    // The present shader gets only the mix in w; the window constants of the first draw are not
    // needed here.
    const float c0[4] = {0.0f, 0.0f, 0.0f, e.GetThermalMix()};
    e.SetPixelShaderConstantsF(-1, 0, c0, 1);
    DrawQuad(e);
  }
  if (opened) e.EndSceneRecorded();
  Finish();
}

void EngineDD9::PPFinalThermal::SurfaceSizeViewport(EngineDD9& e, gpu::Surface* surface) {
  gpu::SurfaceDesc desc;
  // The viewport covers the whole surface with the full depth range. A null surface or a failed
  // query leaves the current viewport in place.
  if (surface && gpu::Succeeded(surface->GetDesc(&desc))) e.SetViewportRecorded(0, 0, desc.Width, desc.Height, 0.0f, 1.0f);
}

// ---- Screen-space shadow mask passes

bool EngineDD9::PPSSSM::Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) {
  // Both shader variants are created whatever technique is set, so the technique can change later
  // without another Init. The first failure stops the chain.
  return InitQuad(sourceA, sourceB, "VSPostProcess") &&
         engine_.CreatePixelShaderByName(sourceA, "PSPostProcessSSSM_Default", pixelShader, true) &&
         engine_.CreatePixelShaderByName(sourceA, "PSPostProcessSSSM_nVidia", nVidiaShader, true);
}

bool EngineDD9::PPSSSM::ReleaseDeviceResources() {
  nVidiaShader.Reset();
  return PPSimple::ReleaseDeviceResources();
}

void EngineDD9::PPSSSM::Prepare() {
  PPSimple::Prepare();
  // The base class has already bound the default shader, so the replacement for technique 1 must
  // come second.
  if (engine_.ShadowTechnique() == 1) engine_.SetPixelShaderCached(-1, nVidiaShader.Get());
}

// Each call writes one slice, given by p1 and p2, into the shared mask. Without clear the texels
// that earlier calls wrote stay, so only the first slice should ask for it.
void EngineDD9::PPSSSM::RunMask(float p1, float p2, bool clear) {
  EngineDD9& e = engine_;
  const bool opened = !e.IsSceneOpen();
  if (opened) e.BeginSceneRecorded();
  Prepare();
  {
    // 1. Camera to map texture space, the map's size and the slice of the view this pass writes.
    const Scene* scene = TheScene;
    const Camera* camera = scene ? scene->GetCamera() : nullptr;
    // Scales of 1 remain when there is no camera or when a projection scale is zero, which also
    // avoids dividing by zero.
    float c0[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    if (camera) {
      const Matrix4P& p = camera->Projection();
      const float sx = p.Orientation().Get(0, 0), sy = p.Orientation().Get(1, 1);
      if (sx != 0.0f && sy != 0.0f) {
        // Multiplying a screen coordinate in -1 to 1 by these reciprocals gives the view-space
        // offset at depth 1. A horizontal scale of 1.5 gives 0.667.
        c0[0] = 1.0f / sx;
        c0[1] = 1.0f / sy;
      }
    }
    // A map size that isn't positive falls back to 1024, which keeps the texel size 1 / size
    // finite.
    const float size = static_cast<float>(e.ShadowMapSize() > 0 ? e.ShadowMapSize() : 1024);
    const float c1[4] = {size, 1.0f / size, 0.0f, 1.5f};
    float rows[12];
    const Matrix4P& m = e.ShadowMatrix();
    // Each register holds one matrix row with the translation in w, so a dot product with (x, y,
    // z, 1) transforms one coordinate. Row 1 fills rows[4] to rows[7].
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) rows[r * 4 + c] = m.Orientation().Get(r, c);
      rows[r * 4 + 3] = m.Position()[r];
    }
    const float range = e.ShadowDepthRange();
    const float c23[4] = {range, range > 0.0f ? 1.0f / range : 0.0f, 0.0f, 0.0f};
    const float c40[4] = {p1, p2, 0.0f, 0.0f};
    // The three saved ranges cover exactly the registers written below: 0 to 1, 20 to 23 (three
    // matrix rows and the depth range) and 40. A new constant outside them would leak into later
    // draws.
    ScopedShaderConstants low(e, true, 0, 2);
    ScopedShaderConstants matrix(e, true, 20, 4);
    ScopedShaderConstants slice(e, true, 40, 1);
    e.SetPixelShaderConstantsF(-1, 0, c0, 1);
    e.SetPixelShaderConstantsF(-1, 1, c1, 1);
    e.SetPixelShaderConstantsF(-1, 20, rows, 3);
    e.SetPixelShaderConstantsF(-1, 23, c23, 1);
    e.SetPixelShaderConstantsF(-1, 40, c40, 1);
    // 2.
    ScopedRenderState colorWrites(e, gpu::D3DRS_COLORWRITEENABLE, 15);
    ScopedRenderState srgbWrite(e, gpu::D3DRS_SRGBWRITEENABLE, 0);
    // Stage 15 is emptied before the target switch, since Direct3D 9 doesn't allow a texture to be
    // sampled while it is being rendered to.
    e.SetTextureCached(-1, 15, nullptr);
    e.PushRenderTarget(e.ShadowMaskTexture(), e.ShadowMaskSurface(), nullptr);
    if (clear) e.ClearCmd(-1, gpu::D3DCLEAR_TARGET, 0x00FF0000u, 1.0f, 0);
    {
      // 3. The scene's depth on stage 0, the map on stage 15.
      ScopedTexture t0(e, 0, e.SceneDepthTexture());
      // Point sampling keeps depths of neighbouring pixels from being averaged into a depth that
      // no surface has.
      ScopedSampler s0(e, 0, gpu::D3DTEXF_POINT, gpu::D3DTADDRESS_CLAMP, false);
      ScopedTexture t15(e, 15, nullptr);
      DrawContext& c = e.Context(-1);
      const int32_t receive = c.shadowReceiveMode;
      // The receive mode is zero only while the map is being bound; the saved value goes straight
      // back so that later draws in this context keep their mode.
      c.shadowReceiveMode = 0;
      e.BindShadowMap(-1);
      c.shadowReceiveMode = receive;
      // Clamping is set after the bind, so it holds for this draw whatever addressing the bind
      // chose.
      ScopedSamplerState u15(e, 15, gpu::D3DSAMP_ADDRESSU, gpu::D3DTADDRESS_CLAMP);
      ScopedSamplerState v15(e, 15, gpu::D3DSAMP_ADDRESSV, gpu::D3DTADDRESS_CLAMP);
      DrawQuad(e);
    }
    e.PopRenderTarget();
  }
  if (opened) e.EndSceneRecorded();
  Finish();
}

bool EngineDD9::PPSSSMStencil::Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) {
  return InitQuad(sourceA, sourceB, "VSPostProcess") &&
         engine_.CreatePixelShaderByName(sourceA, "PSPostProcessSSSMStencil", pixelShader, true);
}

void EngineDD9::PPSSSMStencil::Do(bool clear) {
  EngineDD9& e = engine_;
  // 1.
  const bool opened = !e.IsSceneOpen();
  if (opened) e.BeginSceneRecorded();
  Prepare();
  e.SetTextureCached(-1, 15, nullptr);
  // 2. The mask with the depth surface that holds the stencil marks.
  bool pushed = false;
  // With the save slot in use the pass binds the mask itself and binds back what it found.
  ComRef<gpu::Surface> foundSurface, foundDepth;
  ComRef<gpu::Texture> foundTexture;
  // Direct3D 9 resets the viewport when the render target changes, so the depth range is noted
  // here and set again after each switch on the rebind path.
  const float foundMinZ = e.ViewportMinZ(), foundMaxZ = e.ViewportMaxZ();
  const bool rebind = e.RenderTargetSaved();
  if (rebind) {
    // Adopt takes over a reference without adding one, hence the AddRef before it. The found
    // surfaces thus stay alive until the method returns, and null passes through.
    auto held = [](auto* p) {
      if (p) p->AddRef();
      return ComRef<std::remove_pointer_t<decltype(p)>>::Adopt(p);
    };
    foundSurface = held(e.CurrentSurface());
    foundTexture = held(e.CurrentTexture());
    foundDepth = held(e.CurrentDepth());
    // The current depth surface stays bound, because its stencil holds the marks this pass tests.
    e.SetRenderTargetAndDepth(e.ShadowMaskSurface(), e.ShadowMaskTexture(), e.CurrentDepth(), true);
    e.SetDepthRange(foundMinZ, foundMaxZ);
  } else {
    // The scene's depth surface: the multisampled one only when the scene is multisampled (the
    // FSAA setting alone may ask for more than the device gives).
    gpu::Surface* depth = e.CurrentDepth();
    if (e.DepthSurface())
      depth = e.GetFsaaType() != gpu::D3DMULTISAMPLE_NONE && e.MultisampledSceneDepth() ? e.MultisampledSceneDepth()
                                                                                      : e.DepthSurface();
    e.PushRenderTarget(e.ShadowMaskTexture(), e.ShadowMaskSurface(), depth);
    pushed = true;
  }
  // 3.
  if (clear) e.ClearCmd(-1, gpu::D3DCLEAR_TARGET, 0x00FF0000u, 0.0f, 0);
  {
    // 4. Drawn where the stencil marks a shadow.
    ScopedRenderState colorWrites(e, gpu::D3DRS_COLORWRITEENABLE, 15);
    ScopedRenderState srgbWrite(e, gpu::D3DRS_SRGBWRITEENABLE, 0);
    ScopedRenderState stencilEnable(e, gpu::D3DRS_STENCILENABLE, 1);
    // Direct3D compares the reference with the stored value, so 0 < stencil passes for any nonzero
    // mark: a pixel with 3 is drawn, one with 0 is skipped.
    ScopedRenderState stencilFunc(e, gpu::D3DRS_STENCILFUNC, gpu::D3DCMP_LESS);
    ScopedRenderState stencilMask(e, gpu::D3DRS_STENCILMASK, 255);
    ScopedRenderState stencilRef(e, gpu::D3DRS_STENCILREF, 0);
    ScopedRenderState zEnable(e, gpu::D3DRS_ZENABLE, 0);
    // With blending off the shader's output replaces the mask's value.
    ScopedRenderState alphaBlend(e, gpu::D3DRS_ALPHABLENDENABLE, 0);
    ScopedRenderState srcBlend(e, gpu::D3DRS_SRCBLEND, gpu::D3DBLEND_ONE);
    ScopedRenderState destBlend(e, gpu::D3DRS_DESTBLEND, gpu::D3DBLEND_ONE);
    DrawQuad(e);
  }
  // Exactly one of the two ways back runs: the pop for a pushed target, or the explicit rebind
  // when the save slot was already taken.
  if (pushed) e.PopRenderTarget();
  if (rebind) {
    e.SetRenderTargetAndDepth(foundSurface.Get(), foundTexture.Get(), foundDepth.Get(), true);
    e.SetDepthRange(foundMinZ, foundMaxZ);
  }
  if (opened) e.EndSceneRecorded();
  Finish();
}
