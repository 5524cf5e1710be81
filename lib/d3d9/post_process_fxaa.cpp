// Edge smoothing of the finished frame with a selectable quality preset, and the optional
// sharpen pass after it. Every preset is compiled at initialisation, so that a change of the
// level only swaps the selected shader.

#include <algorithm>

#include "d3d9/post_process_effects.hpp"

namespace gpu = platform::gpu;
using gpu::ComRef;
using namespace post_process;

// Draws a full-screen quad over a copy of the scene with the selected shader and, when the sharpen
// amount is positive, draws it again over a copy of that result. Init fills the variants and
// leaves the effect off; SelectLevels then picks a variant and an amount, which Do reads on each
// run. Without a selected shader Do returns before changing any state, so sharpening never runs
// alone. Once ReleaseDeviceResources has emptied the variants, SelectLevels does nothing until
// Init has run again.
const char* const EngineDD9::PPFXAA::kPresets[17] = {"10", "11", "12", "13", "14", "15", "20", "21", "22",
                                                     "23", "24", "25", "26", "27", "28", "29", "39"};
const float EngineDD9::PPFXAA::kSharpenAmounts[7] = {0.0f, 0.08f, 0.16f, 0.25f, 0.42f, 0.64f, 0.8f};

bool EngineDD9::PPFXAA::Init(LazyLoadFile& sourceA, LazyLoadFile&) {
  EngineDD9& e = engine_;
  SetQualityMask(255);
  // The engine's defines, the source switch and the preset, then the end record.
  ShaderDefines defines;
  AddShaderModelDefines(defines, false);
  defines.Add(gpu::D3DXMACRO{"FXAA_SHADER_SOURCE", "2"});
  // Index of the preset's entry, taken before it is added; the loop rewrites only that entry's
  // value, and the null record must stay last.
  const int preset = defines.Size();
  defines.Add(gpu::D3DXMACRO{"FXAA_QUALITY__PRESET", kPresets[0]});
  defines.Add(gpu::D3DXMACRO{nullptr, nullptr});
  variants.clear();
  variants.resize(17);
  for (int i = 0; i < 17; ++i) {
    defines[preset].Definition = kPresets[i];
    // A failed preset stays empty: selecting it leaves the smoothing off.
    e.CreatePixelShaderByName(sourceA, "PsPpFxaa3_11", variants[static_cast<size_t>(i)], false, defines.Data());
  }
  e.CreatePixelShaderByName(sourceA, "PsSharpenFilter", sharpenShader, false);
  sharpenAmount = 0.0f;
  SelectLevels(0, 0);
  e.CreateVertexShaderByName(sourceA, "VsPpFxaa3_11", vertexShader);
  if (gpu::Failed(CreateSimpleQuadDeclaration(e.GetDevice(), declaration))) return false;
  // Texture v runs opposite to clip-space y: the bottom edge (y = -1) reads v = 1. The order suits
  // a two-triangle strip.
  const SimpleVertex v[4] = {{-1, -1, 0, 0, 1}, {-1, 1, 0, 0, 0}, {1, -1, 0, 1, 1}, {1, 1, 0, 1, 0}};
  quad = CreateFilledVertexBuffer(e, v, sizeof v);
  return quad.NotNull();
}

bool EngineDD9::PPFXAA::ReleaseDeviceResources() {
  declaration.Reset();
  vertexShader.Reset();
  fxaaShader.Reset();
  variants.clear();
  return true;
}

void EngineDD9::PPFXAA::SelectLevels(int fxaaLevel, int sharpness) {
  // The list is empty before Init and after a release, when indexing it would be out of range.
  if (variants.empty()) return;
  // Level 1 takes index 0 (preset "10"), level 17 index 16 ("39"), and level 40 is clamped to 16
  // as well.
  if (fxaaLevel <= 0) fxaaShader.Reset();
  else fxaaShader = variants[static_cast<size_t>(std::min(fxaaLevel - 1, 16))];
  // Sharpness 3 gives 0.25 and 9 is clamped to the last entry, 0.8.
  if (sharpness >= 0) sharpenAmount = kSharpenAmounts[std::min(sharpness, 6)];
}

void EngineDD9::PPFXAA::Prepare() {
  PrepareCommon();
  engine_.SetStreamSourceCached(quad.GetRef(), sizeof(SimpleVertex));
  engine_.SetVertexDeclarationCached(-1, declaration.Get());
  engine_.SetVertexShaderCached(-1, vertexShader.Get());
  engine_.SetPixelShaderCached(-1, fxaaShader.Get());
}

void EngineDD9::PPFXAA::Do(bool toBackBuffer) {
  EngineDD9& e = engine_;
  // 1-3.
  if (!fxaaShader) return;
  // Only a scene begun here is ended below; a caller's open scene stays open.
  const bool opened = !e.IsSceneOpen();
  if (opened) e.BeginSceneRecorded();
  Prepare();
  {
    // 4-6.
    ScopedRenderState colorWrites(e, gpu::D3DRS_COLORWRITEENABLE, 15);
    ScopedRenderState cull(e, gpu::D3DRS_CULLMODE, gpu::D3DCULL_NONE);
    ScopedRenderState zWrite(e, gpu::D3DRS_ZWRITEENABLE, 0);
    ScopedRenderState zEnable(e, gpu::D3DRS_ZENABLE, 0);
    ScopedRenderState srgbWrite(e, gpu::D3DRS_SRGBWRITEENABLE, 0);
    ScopedTexture t0(e, 0, e.CopySceneToSpare());
    // At least 1, so that the reciprocals below never divide by zero.
    const float w = static_cast<float>(std::max(e.GetWidth(), 1)), h = static_cast<float>(std::max(e.GetHeight(), 1));
    ScopedShaderConstants vsSaved(e, false, 0, 1);
    ScopedShaderConstants psSaved(e, true, 1, 2);
    const float vc0[4] = {0.5f / w, 0.5f / h, 0.0f, 0.0f};
    const float pc[2][4] = {{1 / w, 1 / h, w, h}, {0.75f, 0.166f, 0.0625f, 0.0f}};
    e.SetVertexShaderConstantsF(-1, 0, vc0, 1);
    e.SetPixelShaderConstantsF(-1, 1, &pc[0][0], 2);
    // 7.
    const bool sharpen = sharpenAmount > 0.0f;
    // With sharpening to follow, the smoothed image must stay in the scene target, where the
    // second copy picks it up.
    if (!sharpen && toBackBuffer) e.SetBackBufferTarget();
    // 8-9.
    ScopedSampler s0(e, 0, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, e.SrgbInUse());
    e.DrawPrimitiveRecorded(gpu::D3DPT_TRIANGLESTRIP, 0, 2);
    // 10.
    if (sharpen) {
      ScopedTexture t0b(e, 0, e.CopySceneToSpare());
      ScopedShaderConstants psSharpen(e, true, 1, 2);
      const float sc[2][4] = {{1 / w, 1 / h, 0.6f / w, 0.6f / h}, {sharpenAmount, 0.0f, 0.0f, 0.0f}};
      e.SetPixelShaderConstantsF(-1, 1, &sc[0][0], 2);
      e.SetPixelShaderCached(-1, sharpenShader.Get());
      if (toBackBuffer) e.SetBackBufferTarget();
      e.DrawPrimitiveRecorded(gpu::D3DPT_TRIANGLESTRIP, 0, 2);
    }
  }
  // 11.
  if (opened) e.EndSceneRecorded();
  Finish();
}
