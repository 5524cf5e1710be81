// The state of a drawn shape section: main light and fog from the material, then depth,
// colour writes, blending, alpha testing, alpha to coverage and stencil from the section's
// flags, emitted per pass variant where the passes differ.

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/engdd9.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "platform/gpu/device.hpp"

namespace gpu = platform::gpu;
namespace sf = section_flags;

namespace {

// "None" and "Sun" follow the draw flags: bits 0 and 31 ask for no main light.
EMainLight SectionMainLight(EMainLight light, uint32_t drawFlags) {
  // Main lights other than these two pass through whatever the flags say. Between the two, only
  // the flags decide: with flags 0x80000000 or 1 MLSun becomes MLNone, and with flags 0 even
  // MLNone becomes MLSun.
  if (light != MLNone && light != MLSun) return light;
  return (drawFlags & 0x80000001u) ? MLNone : MLSun;
}

// The alpha-to-coverage class of a pixel shader: 1 grass, 2 advanced trees, 4 trees.
int AlphaToCoverageClass(int ps) {
  // The classes are single bits because SetSectionState ANDs them with settings_.alphaToCoverage:
  // a setting of 5 takes grass and trees but not advanced trees. Class 0 matches no setting.
  switch (ps) {
  case PSGrass: return 1;
  case PSTreeAdv:
  case PSTreeAdvSimple: return 2;
  case PSTree:
  case PSTreeSimple:
  case PSTreeSN: return 4;
  default: return 0;
  }
}

// True when the texture generation already set up for the key also serves this material. An
// invalid key matches nothing, which forces the next set-up.
bool SameTexGenKey(const TexGenKey& key, const MaterialRef& m) {
  if (key.invalid || key.material != m.material || key.variant != m.variant || key.shaderEntry != m.shaderEntry ||
      key.applyOffset != m.applyOffset)
    return false;
  // Offsets count only when they are applied, so leftover values in an unused offset do not force
  // a new set-up.
  return !m.applyOffset || (key.offsetU == m.offsetU && key.offsetV == m.offsetV);
}

}  // namespace

// Fills the draw context's shader, light and fog from the material, then emits the section state,
// then the light colours. The first step has to use the real material, because step 2 may replace
// it with an empty one.
void EngineDD9::PrepareSection(int context, const Texture* texture, const MaterialRef& material, uint32_t sectionFlags,
                               const SectionColors& colors, uint32_t drawFlags, const EngineShapeProperties* properties) {
  DrawContext& c = Context(context);
  // 1.
  if (TexMaterial* m = material.material) {
    if (!m->IsLoaded()) m->Load();
    c.vertexShaderId = m->GetVertexShaderID(material.shaderEntry);
    if (c.vertexShaderId < 0 || c.vertexShaderId >= NVertexShaderID)
      ReportMessage("%s", "Error: Vertex shader ID out of limits");
    c.mainLight = SectionMainLight(m->GetMainLight(), drawFlags);
    c.fogMode = m->GetFogMode();
  } else {
    // Without a material the section gets vertex shader 0, plain fog and the sun, which the draw
    // flags can still switch off.
    c.vertexShaderId = 0;
    c.mainLight = SectionMainLight(MLSun, drawFlags);
    c.fogMode = FMFog;
  }
  // 2. The shadow buffer keeps only textures whose alpha cuts the shadow.
  MaterialRef ref = material;
  if (renderMode_ == 1) {
    // Dropping the material keeps its render flags and pixel shader out of the shadow buffer's
    // state, while the vertex shader id chosen above stays. An opaque caster loses its texture as
    // well; one with alpha is forced to alpha testing, whatever its own flags ask.
    ref = MaterialRef();
    if (texture && (texture->IsAlpha() || texture->IsTransparent())) sectionFlags |= sf::kAlphaTest;
    else texture = nullptr;
  }
  // 3.
  SetSectionState(context, texture, ref, sectionFlags, properties);
  // 4.
  const Color& k = colorMultiplier_;
  // The copy carries the specular power over unscaled; only the colours take the multiplier.
  SectionColors lit = colors;
  lit.emissive = colors.emissive * k;
  lit.ambient = colors.ambient * k;
  lit.diffuse = colors.diffuse * k;
  lit.forcedDiffuse = colors.forcedDiffuse * k;
  lit.specular = colors.specular * k;
  SetMainLight(context, lit);
}

// Without a material the section is lit plain white: ambient and diffuse are one and the forced
// diffuse is zero.
SectionColors SectionColorsOf(const TexMaterial* material) {
  SectionColors colors;
  colors.ambient = Color(1.0f, 1.0f, 1.0f, 1.0f);
  colors.diffuse = Color(1.0f, 1.0f, 1.0f, 1.0f);
  colors.forcedDiffuse = Color(0.0f, 0.0f, 0.0f, 0.0f);
  if (material) {
    // The getters load the material on first use, so they are not const.
    TexMaterial& m = *const_cast<TexMaterial*>(material);
    colors.emissive = m.GetEmissive();
    colors.ambient = m.GetAmbient();
    colors.diffuse = m.GetDiffuse();
    colors.forcedDiffuse = m.GetForcedDiffuse();
    colors.specular = m.GetSpecular();
    colors.specularPower = static_cast<int32_t>(m.GetSpecularPower());
  }
  return colors;
}

// Short form used by the shadow casters and shadow volumes, with the section's own flags and no
// shape properties. Draw flags of 0 mean that a material asking for MLNone is prepared with MLSun.
void EngineDD9::PrepareSection(int context, const ShapeSection& section, const TexMaterial* material) {
  MaterialRef ref;
  ref.material = const_cast<TexMaterial*>(material);
  SectionColors colors = SectionColorsOf(material);
  PrepareSection(context, section.texture.GetRef(), ref, section.special, colors, 0, nullptr);
}

// Merges section and material flags into one word, then emits the device state that follows from
// it. When nothing the state depends on has changed since the context's last section, it only
// binds textures, so any new input to the later steps must also join the comparison in step 5.
void EngineDD9::SetSectionState(int context, const Texture* texture, const MaterialRef& material,
                                uint32_t sectionFlags, const EngineShapeProperties* properties) {
  DrawContext& c = Context(context);
  TexMaterial* m = material.material;
  // 1.
  SetSamplerStateCached(context, 0, gpu::D3DSAMP_ADDRESSU,
                        (sectionFlags & sf::kClampU) ? gpu::D3DTADDRESS_CLAMP : gpu::D3DTADDRESS_WRAP);
  SetSamplerStateCached(context, 0, gpu::D3DSAMP_ADDRESSV,
                        (sectionFlags & sf::kClampV) ? gpu::D3DTADDRESS_CLAMP : gpu::D3DTADDRESS_WRAP);
  // 2.
  uint32_t flags = sectionFlags & sf::kStateMask;
  if (m) {
    if (!m->IsLoaded()) m->Load();
    if (m->HasRenderFlag(RFNoZWrite)) flags |= sf::kNoDepthWrite;
    if (m->HasRenderFlag(RFNoColorWrite)) flags |= sf::kNoColorWrite;
    if (m->HasRenderFlag(RFNoAlphaWrite)) flags |= sf::kNoAlphaWrite;
    if (m->HasRenderFlag(RFAddBlend)) flags |= sf::kAddBlend;
    // In thermal rendering such a material also stops writing depth, so it leaves neither heat nor
    // depth behind.
    if (m->HasRenderFlag(RFNoTiWrite) && IsThermalActive()) flags |= sf::kNoThermalWrite | sf::kNoDepthWrite;
    if (m->HasRenderFlag(RFAlphaTest32) || m->HasRenderFlag(RFAlphaTest64) || m->HasRenderFlag(RFAlphaTest128)) {
      // Blending has to be cleared, because step 10 looks at kAlphaBlend first and would never
      // reach the alpha test.
      flags &= ~sf::kAlphaBlend;
      flags |= sf::kAlphaTest;
    }
  }
  // 3.
  if (c.texGenDirty || !SameTexGenKey(c.texGenKey, material)) {
    // The last value, false, marks the key as valid, so the next section with the same material
    // and offsets can skip the set-up.
    c.texGenKey = TexGenKey{m, material.variant, material.shaderEntry, material.offsetU, material.offsetV,
                            material.applyOffset, false};
    SetupTexGen(context, material, flags);
  }
  // 4.
  bool eligible = false;
  // The class comes from the material's pixel shader, so a section without a material is never
  // eligible. For example, PSTree gives 4, and 4 & 6 is not zero, so a setting of 6 makes it
  // eligible. In the shadow buffer pass PrepareSection has dropped the material, so its casters
  // use the ordinary alpha test.
  if (alphaToCoverageActive_ && !IsThermalActive() && m)
    eligible = (AlphaToCoverageClass(m->GetPixelShaderID(material.shaderEntry)) & settings_.alphaToCoverage) != 0;
  // 5.
  if (c.lastSectionValid && c.lastSectionFlags == flags && (c.lastAlphaToCoverage != 0) == eligible &&
      c.lastRenderMode == renderMode_ && c.lastScreenSpaceShadows == c.screenSpaceShadows) {
    SetMaterialTextures(context, texture, m, flags, flags & sf::kFilterMask, material.variant);
    return;
  }
  c.lastSectionValid = true;
  c.lastSectionFlags = flags;
  c.lastAlphaToCoverage = eligible ? 1 : 0;
  c.lastRenderMode = renderMode_;
  c.lastScreenSpaceShadows = c.screenSpaceShadows;
  // The key compared in step 3 does not hold the flags, which SetupTexGen also takes, so changed
  // flags need the set-up again even where the key matched.
  SetupTexGen(context, material, flags);
  {
    // Clears what an earlier alpha-tested section may have left in constant 56; only the last
    // branch of step 10 sets its fourth value to 1 again.
    const float zero[4] = {0, 0, 0, 0};
    SetPixelShaderConstantsF(context, 56, zero, 1);
  }
  const int current = CurrentPassVariant();
  // Emits `body` for the passes of `mask`.
  auto inVariant = [&](int mask, auto&& body) {
    // EndPassVariant pairs only with a BeginPassVariant that returned true; for a refused mask the
    // body does not run at all.
    if (BeginPassVariant(context, mask, current)) {
      body();
      EndPassVariant(context);
    }
  };
  auto setState = [&](gpu::RenderState state, uint32_t value) { SetRenderStateCached(context, state, value); };
  const bool shadowBufferPass = renderMode_ == 1;
  const bool alphaBlended = (flags & sf::kAlphaBlend) != 0;
  // The shadow buffer's casters (shadow volumes too) are drawn with its own stencil mode.
  auto shadowBufferStencil = [&] {
    // The mode is sent only when the context is not already in one-sided mode 6.
    if (c.stencilMode != 6 || c.stencilBackFaces) SetStencilMode(context, 6, false);
  };

  // Shadow volumes take their whole state from this block and return, so the later steps never see
  // them.
  if (flags & sf::kShadowVolume) {
    // 6.
    setState(gpu::D3DRS_COLORWRITEENABLE, 0);
    setState(gpu::D3DRS_ZENABLE, 1);
    if (flags & sf::kShadowVolumeReversed) {
      // The reversed test passes where the volume lies at or behind the scene's depth. Depth
      // writes stay off so that the volume cannot disturb the depth it is compared with.
      setState(gpu::D3DRS_ZFUNC, gpu::D3DCMP_GREATEREQUAL);
      setState(gpu::D3DRS_ZWRITEENABLE, 0);
    } else {
      setState(gpu::D3DRS_ZFUNC, gpu::D3DCMP_LESSEQUAL);
      const gpu::FormatId depth = present_.AutoDepthStencilFormat;
      // With one of these stencil formats depth stays unwritten; with a format such as D24X8 the
      // volume writes depth instead.
      const bool stencil = depth == gpu::D3DFMT_D24S8 || depth == gpu::D3DFMT_D15S1 || depth == gpu::D3DFMT_D24X4S4 ||
                           depth == gpu::D3DFMT_D24FS8;
      setState(gpu::D3DRS_ZWRITEENABLE, stencil ? 0u : 1u);
    }
    // 9.
    setState(gpu::D3DRS_ALPHABLENDENABLE, 0);
    if (shadowBufferPass) {
      shadowBufferStencil();
    } else {
      if (flags & sf::kShadowVolumeReversed) {
        setState(gpu::D3DRS_ALPHATESTENABLE, 0);
        const int mode = (flags & sf::kBothFaces) ? 4 : 5;
        if (mode != c.stencilMode) SetStencilMode(context, mode, false);
      } else {
        ReportMessage("%s", "Projected shadows no longer supported");
      }
    }
    // An earlier section may have left alpha to coverage on.
    if (alphaToCoverageActive_) SetAlphaToCoverage(context, false);
    // 12.
    SetMaterialTextures(context, texture, m, flags, flags & sf::kFilterMask, material.variant);
    return;
  }

  // 7. Colour writes.
  uint32_t computed;
  // The mask bits are red 1, green 2, blue 4 and alpha 8. Here alpha is normally protected:
  // kNoDepthWrite alone gives 7, kNoColorWrite with kNoDepthWrite gives 8, and kNoColorWrite with
  // kNoAlphaWrite gives 0. In the other branch alpha is written too, giving 15, or 8 without
  // colour.
  if (flags & (sf::kNoDepthWrite | sf::kNoAlphaWrite)) {
    const bool noColor = (flags & sf::kNoColorWrite) != 0, noAlpha = (flags & sf::kNoAlphaWrite) != 0;
    computed = noColor && !noAlpha ? 8u : noColor && noAlpha ? 0u : 7u;
  } else {
    computed = (flags & sf::kNoColorWrite) ? 8u : 15u;
  }
  // Technique 0 keeps its colour writes in the shadow buffer because its map is a colour texture.
  if ((flags & sf::kNoThermalWrite) || (shadowBufferPass && shadowBufferTechnique_ != 0)) {
    setState(gpu::D3DRS_COLORWRITEENABLE, 0);
  } else if (flags & sf::kNoDepthWrite) {
    // A section that writes no depth also draws no colour in the kMaskPrePassed variants; the
    // computed mask applies in the kMaskSingle ones.
    inVariant(pass_variants::kMaskPrePassed, [&] { setState(gpu::D3DRS_COLORWRITEENABLE, 0); });
    inVariant(pass_variants::kMaskSingle, [&] { setState(gpu::D3DRS_COLORWRITEENABLE, computed); });
  } else {
    setState(gpu::D3DRS_COLORWRITEENABLE, computed);
  }

  // 8. Depth.
  if (flags & sf::kNoDepthTest) {
    setState(gpu::D3DRS_ZFUNC, gpu::D3DCMP_ALWAYS);
    setState(gpu::D3DRS_ZWRITEENABLE, 0);
    setState(gpu::D3DRS_ZENABLE, 0);
    if (!shadowBufferPass) SelectShadowStage(context, true);
  } else if (flags & sf::kNoDepthWrite) {
    setState(gpu::D3DRS_ZFUNC, gpu::D3DCMP_LESSEQUAL);
    setState(gpu::D3DRS_ZWRITEENABLE, 0);
    setState(gpu::D3DRS_ZENABLE, 1);
    SelectShadowStage(context, false);
  } else {
    inVariant(pass_variants::kMaskSingle, [&] {
      // With screen-space shadows an opaque section relies on depth that is already in the buffer:
      // EQUAL lets through only the surface that won there, and writing it again is needless. A
      // blended section keeps the ordinary test.
      if (!c.screenSpaceShadows || alphaBlended) {
        setState(gpu::D3DRS_ZFUNC, gpu::D3DCMP_LESSEQUAL);
        setState(gpu::D3DRS_ZWRITEENABLE, 1);
      } else {
        setState(gpu::D3DRS_ZFUNC, gpu::D3DCMP_EQUAL);
        setState(gpu::D3DRS_ZWRITEENABLE, 0);
      }
    });
    inVariant(pass_variants::kMaskPrePassed, [&] {
      setState(gpu::D3DRS_ZFUNC, gpu::D3DCMP_LESSEQUAL);
      setState(gpu::D3DRS_ZWRITEENABLE, 1);
    });
    setState(gpu::D3DRS_ZENABLE, 1);
    // Blended sections read the shadow map itself, if there is one, since the mask holds one
    // shadow value per pixel, worked out from the scene's depth.
    SelectShadowStage(context, alphaBlended);
  }

  // 10. Alpha.
  auto alphaConstant = [&](float a) {
    // The fourth value of constant 18 tells the pixel shader the alpha mode: 1 for blended, 0.5
    // for alpha tested and 0 for opaque.
    const float v[4] = {0, 0, 0, a};
    SetPixelShaderConstantsF(context, 18, v, 1);
  };
  if (alphaBlended) {
    if (alphaToCoverageActive_) SetAlphaToCoverage(context, false);
    alphaConstant(1.0f);
    inVariant(pass_variants::kMaskPrePassed, [&] {
      setState(gpu::D3DRS_ALPHAREF, 255);
      setState(gpu::D3DRS_ALPHABLENDENABLE, 0);
      setState(gpu::D3DRS_ALPHATESTENABLE, 0);
    });
    inVariant(pass_variants::kMaskSingle, [&] {
      setState(gpu::D3DRS_ALPHAREF, 1);
      setState(gpu::D3DRS_ALPHABLENDENABLE, 1);
      // The source is not scaled by its alpha in any of the three cases. In the last one a source
      // alpha of 0.25 adds the full shader colour to 75% of the target's.
      setState(gpu::D3DRS_SRCBLEND, gpu::D3DBLEND_ONE);
      const bool add = (flags & sf::kAddBlend) != 0, noAlpha = (flags & sf::kBlendNoAlpha) != 0;
      // One flag alone picks its case: kAddBlend adds to the target, kBlendNoAlpha replaces it.
      // With both or neither set, the last branch blends by alpha.
      if (add && !noAlpha) {
        setState(gpu::D3DRS_DESTBLEND, gpu::D3DBLEND_ONE);
        setState(gpu::D3DRS_ALPHATESTENABLE, 0);
      } else if (noAlpha && !add) {
        setState(gpu::D3DRS_DESTBLEND, gpu::D3DBLEND_ZERO);
        setState(gpu::D3DRS_ALPHATESTENABLE, 0);
      } else {
        setState(gpu::D3DRS_DESTBLEND, gpu::D3DBLEND_INVSRCALPHA);
        setState(gpu::D3DRS_ALPHATESTENABLE, 1);
      }
    });
  } else if (!(flags & sf::kAlphaTest)) {
    alphaConstant(0.0f);
    setState(gpu::D3DRS_ALPHATESTENABLE, 0);
  } else if (eligible) {
    alphaConstant(0.5f);
    inVariant(pass_variants::kMaskColor, [&] { SetAlphaToCoverage(context, false); });
    inVariant(pass_variants::kMaskPreAndSingle, [&] { SetAlphaToCoverage(context, true); });
  } else {
    if (alphaToCoverageActive_) SetAlphaToCoverage(context, false);
    alphaConstant(0.5f);
    inVariant(pass_variants::kMaskPrePassed, [&] { setState(gpu::D3DRS_ALPHATESTENABLE, 0); });
    inVariant(pass_variants::kMaskSingle, [&] {
      const float one[4] = {0, 0, 0, 1};
      SetPixelShaderConstantsF(context, 56, one, 1);
      // The reference 128 of 255 is the 0.5 given in constant 18. Outside the shadow buffer,
      // screen-space shadows turn the fixed test off, as the EQUAL depth test from step 8 then
      // picks the pixels; the shadow buffer always needs it to cut the holes in its casters.
      setState(gpu::D3DRS_ALPHAREF, 128);
      setState(gpu::D3DRS_ALPHATESTENABLE, !shadowBufferPass && c.screenSpaceShadows ? 0u : 1u);
    });
  }
  // Blended sections have already set this per variant, so setting it here for them would undo
  // their choice.
  if (!alphaBlended) setState(gpu::D3DRS_ALPHABLENDENABLE, 0);

  // 11. Stencil.
  if (shadowBufferPass) {
    shadowBufferStencil();
  } else {
    // Any one of these four flags is enough for mode 1; a plain section gets mode 2. A change of
    // faces alone also sends the mode again.
    const int mode = (flags & (sf::kNoDepthTest | sf::kNoDepthWrite | sf::kNoAlphaWrite | sf::kKeepStencil)) ? 1 : 2;
    const bool twoSided = (flags & sf::kBothFaces) != 0;
    if (mode != c.stencilMode || twoSided != c.stencilBackFaces) SetStencilMode(context, mode, twoSided);
  }
  // 12.
  SetMaterialTextures(context, texture, m, flags, flags & sf::kFilterMask, material.variant);
}
