// The material's part of a draw: stage textures with their sampler states and anisotropy,
// the texture-generation (UV transform) stages, and the per-draw vertex constants with the
// bone matrices of skinned runs.

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/light_constants.hpp"
#include "d3d9/text_bank_d3d9.hpp"
#include "d3d9/texture_d3d9.hpp"
#include "model/materials/tex_material.hpp"
#include "platform/gpu/device.hpp"

namespace gpu = platform::gpu;
namespace sf = section_flags;

namespace {

// The stage whose addressing and filter the thermal stage copies.
int MainStageOf(int ps) {
  // Stage 0 is the answer for shaders not listed. SetMaterialTextures then copies stage 0's
  // filter, while the addressing comes from the section's clamp flags, because its address loop
  // starts at stage 1.
  switch (ps) {
  case PSDetailMacroAS:
  case PSNormalMapMacroAS:
  case PSNormalMapMacroASSpecularMap:
  case PSNormalMapMacroASSpecularDIMap: return 2;
  case PSNormalMapDiffuseMacroAS:
  case PSNormalMapDetailMacroASSpecularMap:
  case PSNormalMapDetailMacroASSpecularDIMap: return 3;
  default: return 0;
  }
}

// The drawn level's device texture, else the substitute's, else none.
gpu::Texture* DeviceTextureOf(const Texture* texture) {
  // A null texture and one of another class both fail the cast, so callers can pass either and get
  // no device texture.
  const auto* t = dynamic_cast<const TextureD3D9*>(texture);
  if (!t) return nullptr;
  if (gpu::Texture* own = t->GetDeviceTexture()) return own;
  const TextureD3D9* substitute = t->GetSubstitute();
  return substitute ? substitute->GetDeviceTexture() : nullptr;
}

int TextureTypeOf(const Texture* texture) {
  const auto* t = dynamic_cast<const TextureD3D9*>(texture);
  return t ? t->GetTextureType() : 0;
}

void TextureClampOf(const Texture* texture, bool& u, bool& v) {
  // Both outputs are written in every case; a missing texture means wrap on both axes.
  const auto* t = dynamic_cast<const TextureD3D9*>(texture);
  u = t && t->ClampU();
  v = t && t->ClampV();
}

// Row r of a transform in the shaders' 3 x 4 form: (orientation row r, position r).
void StoreRow(float* out, const Matrix4P& m, int r) {
  // The dot product of this row with (x, y, z, 1) gives component r of the transformed point.
  out[0] = m.Orientation().Get(r, 0);
  out[1] = m.Orientation().Get(r, 1);
  out[2] = m.Orientation().Get(r, 2);
  out[3] = m.Position()[r];
}

Matrix4P IdentityWithOffset(float u, float v) { return Matrix4P(M3Identity, Vector3(u, v, 0.0f)); }

// The decode of one UV set (u' = u x scale + offset per axis) as a transform.
Matrix4P UVDecodeMatrix(const float decode[4]) {
  // With decode {2, 2, 0.5, 0} a packed u of 0.25 becomes 0.25 x 2 + 0.5 = 1.0.
  Matrix3 o = M3Identity;
  o.Set(0, 0, decode[0]);
  o.Set(1, 1, decode[1]);
  return Matrix4P(o, Vector3(decode[2], decode[3], 0.0f));
}

// Depends on the sun and moon object lights being contiguous in EMainLight; an enumerator put
// between them would count as a sky object too.
bool IsSkyObjectLight(EMainLight light) { return light >= MLSunObject && light <= MLMoonHaloObject; }

}  // namespace

// ---- Material textures

int EngineDD9::DefaultAnisotropyLevel() const {
  const int s = settings_.anisotropy;
  // Setting 4 or more gives 4 and setting 3 gives 2. Settings 2 and 1 shift down to 1 and 0, which
  // the return turns into 1, meaning no anisotropy.
  const int d = 4 >> std::max(0, 4 - s);
  return s > 0 && d > 1 ? std::min(d, maxAnisotropyCaps_) : 1;
}

int EngineDD9::AnisotropyLevel(int pixelShader, bool road, int filter) const {
  const int s = settings_.anisotropy;
  if (filter <= TFTrilinear || s <= 0) return 1;
  // The filter sets the highest level, and each setting step below 4 halves it. Roads get two
  // steps back and terrain one. For the 8x filter at setting 2 that is 8 >> 2 = 2 normally, 4 on
  // terrain and 8 on a road.
  const int base = filter >= TFAnizotropic16 ? 16 : filter == TFAnizotropic8 ? 8 : filter == TFAnizotropic4 ? 4 : 2;
  int shift = 4 - s;
  if (road || pixelShader == PSRoad) shift -= 2;
  else if (IsTerrainShader(pixelShader)) shift -= 1;
  // A negative shift counts as 0, so the road and terrain bonus cannot raise the level above the
  // filter's own.
  const int level = base >> std::max(0, shift);
  return level < 2 ? 1 : std::min(level, maxAnisotropyCaps_);
}

void EngineDD9::BindStage0Texture(int context, const Texture* texture) {
  // 1. The bank's white default stands for a missing texture.
  const auto* t = dynamic_cast<const TextureD3D9*>(texture);
  if (!t && textBank_) t = textBank_->DefaultTexture(0);
  // 2.
  if (srgbReadAll_) {
    // Only types 0 and 7 are read as sRGB, and only in a linear scene. A missing texture counts as
    // type 0.
    const int type = t ? t->GetTextureType() : 0;
    SetSamplerStateCached(context, 0, gpu::D3DSAMP_SRGBTEXTURE, (type == 0 || type == 7) && linearScene_ ? 1u : 0u);
  }
  // 3. The texture itself when its draw level is loaded, else its substitute at the average colour.
  Color mc(1, 1, 1, 1);
  const TextureD3D9* drawn = t;
  if (t) {
    mc = t->GetMaxColor();
    if (!t->GetDeviceTexture()) {
      // With the average colour as the maximum, the ratio computed below is 1 for each positive
      // channel.
      mc = t->GetColor();
      drawn = t->GetSubstitute();
    }
  }
  // 4.
  const Color c = t ? t->GetColor() : Color(1, 1, 1, 1);
  const float m[4] = {mc.r, mc.g, mc.b, mc.a};
  const float cv[4] = {c.r, c.g, c.b, c.a};
  float r[4];
  // The ratio of average to maximum colour, held between 0 and 10: 0.4 over 0.8 gives 0.5. The two
  // tests come before the division and also catch a maximum of zero, which gives 0 for a zero
  // average and 10 for a positive one, so nothing is divided by zero.
  for (int i = 0; i < 4; ++i) r[i] = m[i] * 1e-6f >= cv[i] ? 0.0f : cv[i] >= 10.0f * m[i] ? 10.0f : cv[i] / m[i];
  // 5.-6.
  SetTextureColors(context, m, r, true);
  gpu::Texture* bound = drawn ? drawn->GetDeviceTexture() : nullptr;
  SetTextureCached(context, 0, bound ? bound : WhiteStandInTexture());
}

gpu::Texture* EngineDD9::WhiteStandInTexture() {
  // Created on first use and kept. The member is assigned only after the texel is written, so a
  // failed creation or lock leaves it empty and the next call tries again.
  if (whiteTexture_ || !device_) return whiteTexture_.Get();
  gpu::ComRef<gpu::Texture> texture;
  if (gpu::Failed(device_->CreateTexture(1, 1, 1, 0, gpu::D3DFMT_A8R8G8B8, gpu::D3DPOOL_MANAGED, texture.Out(), nullptr)))
    return nullptr;
  gpu::LockedRect locked;
  if (gpu::Failed(texture->LockRect(0, &locked, nullptr, 0))) return nullptr;
  *static_cast<uint32_t*>(locked.pBits) = 0xFFFFFFFFu;
  texture->UnlockRect(0);
  whiteTexture_ = texture;
  return whiteTexture_.Get();
}

// The array starts at stage 1, so textures[0] belongs to sampler 1. The limit is exclusive: 15
// empties samplers up to 14, while 12 leaves 12 to 14 as they were.
void EngineDD9::BindMaterialStageTextures(int context, const Texture* const* textures, int count, int limit) {
  DrawContext& c = Context(context);
  for (int i = 1; i <= count; ++i) {
    const Texture* texture = textures ? textures[i - 1] : nullptr;
    if (texture && srgbReadAll_) {
      const int type = TextureTypeOf(texture);
      SetSamplerStateCached(context, i, gpu::D3DSAMP_SRGBTEXTURE, (type == 0 || type == 7) && linearScene_ ? 1u : 0u);
    }
    SetTextureCached(context, i, DeviceTextureOf(texture));
  }
  const int last = std::min(limit - 1, 14);
  for (int i = count + 1; i <= last; ++i) {
    // Samplers left over from an earlier material are emptied, and those already empty cost no
    // call.
    if (c.textures[i]) SetTextureCached(context, i, nullptr);
  }
}

void EngineDD9::SetMaterialTextures(int context, const Texture* texture, TexMaterial* material, uint32_t sectionFlags,
                                    uint32_t filterLimit, int variant) {
  DrawContext& c = Context(context);
  // 1.
  BindStage0Texture(context, texture ? texture : material ? material->GetStageTexture(0) : nullptr);
  // Starting values for the thermal stage. They stay in force when the main stage is 0, has no
  // texture or lies beyond the material's last stage.
  uint32_t mainU = (sectionFlags & sf::kClampU) ? gpu::D3DTADDRESS_CLAMP : gpu::D3DTADDRESS_WRAP;
  uint32_t mainV = (sectionFlags & sf::kClampV) ? gpu::D3DTADDRESS_CLAMP : gpu::D3DTADDRESS_WRAP;
  int mainFilter = TFAnizotropic;
  int mainLevel = DefaultAnisotropyLevel();
  if (!material) {
    SetSamplerFilter(context, 0, TFAnizotropic, mainLevel);
    BindMaterialStageTextures(context, nullptr, 0, 15);
    return;
  }
  // 3.
  int count = material->LastStage();
  // Stage 14 is the last one stageTextures and the samplers below have room for; higher stages are
  // reported and dropped.
  if (count > 14) {
    ReportMessage("Material %s stage count overflow (%d)", material->GetName().CStr(), 14);
    count = 14;
  }
  // The shader entry is read from the context's texGenKey, so that key must already describe this
  // section when the textures are set.
  const int ps = material->GetPixelShaderID(c.texGenKey.shaderEntry);
  const int mainStage = MainStageOf(ps);
  const bool road = material->HasRenderFlag(RFRoad);
  const Texture* stageTextures[14] = {};
  for (int i = 1; i <= count; ++i) {
    const Texture* t = material->GetStageTexture(i);
    stageTextures[i - 1] = t;
    // A stage without a texture keeps its sampler's earlier address modes; its null entry still
    // empties the sampler later.
    if (!t) continue;
    bool clampU = false, clampV = false;
    TextureClampOf(t, clampU, clampV);
    const uint32_t u = clampU ? gpu::D3DTADDRESS_CLAMP : gpu::D3DTADDRESS_WRAP;
    const uint32_t v = clampV ? gpu::D3DTADDRESS_CLAMP : gpu::D3DTADDRESS_WRAP;
    SetSamplerStateCached(context, i, gpu::D3DSAMP_ADDRESSU, u);
    SetSamplerStateCached(context, i, gpu::D3DSAMP_ADDRESSV, v);
    if (i == mainStage) {
      mainU = u;
      mainV = v;
    }
  }
  for (int i = 0; i <= count; ++i) {
    int f = material->GetStage(i).filter;
    // The whole point mask must be present, as sharing some of its bits is not enough. The linear
    // limit only lowers a filter, so a point stage stays point. The limit comes before the
    // anisotropy lookup, which therefore sees the limited filter.
    if ((filterLimit & sf::kFilterPoint) == sf::kFilterPoint) f = TFPoint;
    else if (filterLimit & sf::kFilterLinear) f = std::min(f, static_cast<int>(TFLinear));
    const int level = f > TFTrilinear ? AnisotropyLevel(ps, road, f) : 1;
    SetSamplerFilter(context, i, f, level);
    // This loop starts at 0, so a main stage of 0 is matched here although the address loop passes
    // it by.
    if (i == mainStage) {
      mainFilter = f;
      mainLevel = level;
    }
  }
  // Must come before the thermal binding: with limit 15 it empties sampler 14 for a material of
  // fewer stages, and would remove the thermal texture again.
  BindMaterialStageTextures(context, stageTextures, count, ps == PSNonTLFlare ? 12 : 15);
  // The thermal stage follows the main stage.
  if (c.shadowReceiveMode == 5) {
    SetSamplerStateCached(context, 14, gpu::D3DSAMP_ADDRESSU, mainU);
    SetSamplerStateCached(context, 14, gpu::D3DSAMP_ADDRESSV, mainV);
    SetSamplerFilter(context, 14, mainFilter, mainLevel);
    // The thermal texture's type is not consulted, unlike that of the other stages.
    if (srgbReadAll_) SetSamplerStateCached(context, 14, gpu::D3DSAMP_SRGBTEXTURE, linearScene_ ? 1u : 0u);
    // Without a thermal stage texture one of the bank's two default thermal textures (the
    // second for variant 1).
    const Texture* thermal = material->GetStageTI().tex.GetRef();
    if (!thermal && textBank_) thermal = textBank_->DefaultTexture(variant == 1 ? 7 : 6);
    SetTextureCached(context, 14, DeviceTextureOf(thermal));
  }
}

// ---- Texture generation

void EngineDD9::SetupTexGen(int context, const MaterialRef& ref, uint32_t sectionFlags) {
  DrawContext& c = Context(context);
  TexMaterial* m = ref.material;
  // 1.
  if (!m || (c.open != 1 && c.open != 2)) {
    // Without a material, or in a context mode other than 1 and 2, one plain UV stage is set up
    // and the material's transforms are left out.
    c.texGenCount = 1;
    c.uvSource[0] = UVTex;
    for (int i = 1; i < 8; ++i) c.uvSource[i] = UVNone;
    c.texGenSkipUV = 1;
    float rows[6][4];
    for (int i = 0; i < 3; ++i) {
      // Stage 0 still decodes the packed coordinates of a bare texture.
      const Matrix4P mat = i == 0 ? UVDecodeMatrix(c.uvDecode[0]) : Matrix4P(M3Identity, VZero);
      StoreRow(rows[2 * i], mat, 0);
      StoreRow(rows[2 * i + 1], mat, 1);
    }
    // Three transforms of two rows each fill c8 to c13, the same minimum the full path uploads.
    SetVertexShaderConstantsF(context, 8, rows[0], 6);
    c.texGenDirty = 0;
    c.pixelShaderId = (sectionFlags & sf::kShadowVolume) ? PSWhiteAlpha : m ? m->GetPixelShaderID(ref.shaderEntry) : 0;
    return;
  }
  Matrix4P stage[8];
  bool has[8] = {};
  UVSource sources[8] = {UVNone, UVNone, UVNone, UVNone, UVNone, UVNone, UVNone, UVNone};
  // 2.
  const TexGenInfo& first = m->GetTexGen(0);
  sources[0] = first.uvSource;
  switch (first.uvSource) {
  case UVTex:
  case UVPos:
  case UVNorm:
  case UVTex1:
  case UVWorldPos:
  case UVWorldNorm: stage[0] = first.uvTransform; break;
  case UVNone: stage[0] = Matrix4P(M3Identity, VZero); break;
  default:
    ReportMessage("%s", "Unsupported UV source for stage 0");
    stage[0] = first.uvTransform;
    break;
  }
  // The offset replaces the material's own transform, scale and rotation included, rather than
  // adding to it.
  if (ref.applyOffset) stage[0] = IdentityWithOffset(ref.offsetU, ref.offsetV);
  has[0] = true;
  // 3-4.
  int n = m->NTexGens();
  if (n > 8) {
    ReportMessage("%s", "Error: Number of texgen stages is greater than the number of stages the engine can handle");
    n = 8;
  }
  for (int i = 1; i < n; ++i) {
    const TexGenInfo& gen = m->GetTexGen(i);
    const UVSource source = gen.uvSource;
    sources[i] = source;
    // The source is already recorded at this point, but the stage gets no transform of its own and
    // is uploaded as the identity if it falls in the uploaded range.
    if (source < UVTex || source > UVTexShoreAnim) continue;
    if (source == UVTexWaterAnim || source == UVTexShoreAnim) {
      // The water animation's own matrices are the scene's; the material's stands for them.
      if (i != 1) continue;
      stage[i] = gen.uvTransform;
    } else if ((source == UVTex || source == UVTex1) && ref.applyOffset) {
      stage[i] = IdentityWithOffset(ref.offsetU, ref.offsetV);
    } else {
      stage[i] = gen.uvTransform;
    }
    has[i] = true;
  }
  int highest = 0;
  for (int i = 0; i < 8; ++i) {
    if (has[i]) highest = i;
  }
  // At least three stages are sent, so c8 to c13 hold no rows of an earlier material. With stage 4
  // the highest, five stages go out as ten registers, c8 to c17.
  const int uploaded = std::max(3, highest + 1);
  // 5.
  c.uvSource[0] = sources[0] == UVNone ? UVTex : sources[0];
  for (int i = 1; i < 8; ++i) c.uvSource[i] = sources[i];
  int count = 1;
  bool tex1 = false;
  for (int i = 0; i < 8; ++i) {
    // The count reaches the last stage whose source is neither none nor position. UVTex, UVPos,
    // UVTex1 gives 3, since the gap is included, but UVTex, UVPos gives 1.
    if (c.uvSource[i] != UVNone && c.uvSource[i] != UVPos) count = i + 1;
    if (c.uvSource[i] == UVTex1) tex1 = true;
  }
  c.texGenCount = count;
  // Once a stage reads the second UV set, SetDrawConstants has to upload the set selectors in c40;
  // otherwise it leaves them out.
  c.texGenSkipUV = tex1 ? 0 : 1;
  // 6. Decoding of the vertex buffer's packed UVs applies first.
  float rows[16][4];
  for (int i = 0; i < uploaded; ++i) {
    Matrix4P mat = has[i] ? stage[i] : Matrix4P(M3Identity, VZero);
    if (i < c.texGenCount) {
      const UVSource s = c.uvSource[i];
      // The decode stands on the right so that it acts on the vertex first. A packed u of 0.25
      // with scale 2 and offset 0.5 becomes 1.0, and a material offset of 0.1 then makes it 1.1.
      // Position and normal sources are not packed UVs and get no decode.
      if (s == UVTex || s == UVTexWaterAnim) mat = mat * UVDecodeMatrix(c.uvDecode[0]);
      else if (s == UVTex1) mat = mat * UVDecodeMatrix(c.uvDecode[1]);
    }
    StoreRow(rows[2 * i], mat, 0);
    StoreRow(rows[2 * i + 1], mat, 1);
  }
  // Eight stages fill c8 to c23, ending just below c24, which SetDrawConstants writes.
  SetVertexShaderConstantsF(context, 8, rows[0], 2 * uploaded);
  // 7.
  c.pixelShaderId = m->GetPixelShaderID(ref.shaderEntry);
  // DrawPreparedSection sets this again when it falls back to the plain shaders, because the
  // shader id chosen here no longer holds then.
  c.texGenDirty = 0;
}

// ---- Per-draw constants

void EngineDD9::SetBoneMatrices(int context, int firstBone, const Matrix4P* matrices, int count) {
  // The pointer is to the whole bone array, not to the run. The caller must keep firstBone + count
  // within it, as SetDrawConstants does by clamping the count.
  if (!matrices || firstBone < 0) return;
  // Bones past kMaxBones are dropped, which also keeps the rows inside the local array.
  const int n = std::min(count, kMaxBones);
  if (n > 0) {
    float rows[kMaxBones * 3][4];
    for (int k = 0; k < n; ++k) {
      for (int r = 0; r < 3; ++r) StoreRow(rows[3 * k + r], matrices[firstBone + k], r);
    }
    // Three registers per bone from c46: bone firstBone + k starts at c46 + 3k.
    SetVertexShaderConstantsF(context, 46, rows[0], 3 * n);
  }
  // The first bone goes out as a fraction of 255, so bone 51 gives 0.2. It is sent even when the
  // run has no matrices.
  const float index = static_cast<float>(firstBone) / 255.0f;
  const float c32[4] = {index, index, index, index};
  SetVertexShaderConstantsF(context, 32, c32, 1);
}

void EngineDD9::SetDrawConstants(int context, int firstBone, int boneCount) {
  DrawContext& c = Context(context);
  const int vs = c.vertexShaderId;
  // 1.
  const bool diffuseBase = vs == VSSkin || vs == VSTreeAdv || vs == VSTreeAdvTrunk;
  // The tree shaders use the ambient colour as parameters for c43 below, so their lit base has to
  // come from the diffuse colour.
  const Color a = diffuseBase ? c.diffuse : c.ambient;
  const Color e = diffuseBase ? Color(0, 0, 0, 0) : c.emissive * GetSceneColorA();
  // 2-3.
  switch (vs) {
  case VSNormalMapThrough:
  case VSNormalMapSpecularThrough:
  case VSNormalMapThroughNoFade:
  case VSNormalMapSpecularThroughNoFade: {
    const Vector3 centre = (c.foliageMin + c.foliageMax) * 0.5f;
    const Vector3 half = (c.foliageMax - c.foliageMin) * 0.5f;
    // The large second row stays when the box is flat on some axis, which avoids a division by
    // zero.
    float box[2][4] = {{centre.x, centre.y, centre.z, 1.0f}, {1e9f, 1e9f, 1e9f, 1e9f}};
    if (half.x > 0.0f && half.y > 0.0f && half.z > 0.0f) {
      const Vector3 diagonal = c.foliageMax - c.foliageMin;
      // For a box from -2 to 6 on x the centre is 2, the half size 4 and this factor 0.25, so an
      // offset from the centre times it runs from -1 to 1.
      box[1][0] = 1.0f / half.x;
      box[1][1] = 1.0f / half.y;
      box[1][2] = 1.0f / half.z;
      box[1][3] = 1.9052559f / diagonal.Size();
    }
    SetVertexShaderConstantsF(context, 43, box[0], 2);
    break;
  }
  case VSTreeAdv:
  case VSTreeAdvTrunk: {
    // An ambient of r = 0.5 and g = 0.25 gives 10 and 0 here.
    const float tree[4] = {20.0f * c.ambient.r, 20.0f * c.ambient.g - 5.0f, 0.0f, 0.0f};
    SetVertexShaderConstantsF(context, 43, tree, 1);
    break;
  }
  case VSGlass:
  case VSSuper:
  case VSSkin: SetEnvironmentMatrix(context); break;
  default: break;
  }
  // 4.
  if (c.skinned && !c.bonesSkipped && firstBone >= 0 && firstBone < c.boneMatrices.Size())
    SetBoneMatrices(context, firstBone, c.boneMatrices.Data(), std::min(boneCount, c.boneMatrices.Size() - firstBone));
  // 5.
  if ((c.fogMode == FMFog || c.fogMode == FMFogAlpha) && renderMode_ != 1) {
    // The last value is the inverse length of the fade range: 50 to 150 gives 0.01, and an empty
    // or reversed range gives 1.
    const float fade[4] = {0.0f, c.fogDistance, c.fadeEnd, c.fadeEnd > c.fadeStart ? 1.0f / (c.fadeEnd - c.fadeStart) : 1.0f};
    SetVertexShaderConstantsF(context, 34, fade, 1);
  }
  // 6. An empty fog range divides as a range of 1.
  if (!IsSkyObjectLight(c.mainLight)) {
    const float fog[4] = {c.specularPower, a.a, c.fogEnd, c.fogEnd > c.fogStart ? 1.0f / (c.fogEnd - c.fogStart) : 1.0f};
    SetVertexShaderConstantsF(context, 31, fog, 1);
  }
  // 7.
  if (c.mainLight == MLNone || c.mainLight == MLSun)
    SetLocalLights(context, (vs == VSSuper || vs == VSMulti) && !IsShaderModel2());
  // 8.
  if (c.texGenCount >= 1 && !c.texGenSkipUV) {
    // One selector per stage, 0 for the first UV set and 1 for the second. Sources that are
    // reported as unsupported keep 0.
    float sets[8] = {};
    for (int i = 0; i < c.texGenCount && i < 8; ++i) {
      switch (c.uvSource[i]) {
      case UVTex1: sets[i] = 1.0f; break;
      case UVNone:
      case UVTex:
      case UVTexWaterAnim:
      case UVPos:
      case UVTexShoreAnim: break;
      case UVWorldPos: ReportMessage("%s", "TexGen source UVWorldPos not supported"); break;
      default:
        ReportMessage("UV source %s not supported", FindEnumName(GetUVSourceNames(), c.uvSource[i]).CStr());
        break;
      }
    }
    // Four selectors share a register, so five stages round up to two registers, c40 and c41.
    SetVertexShaderConstantsF(context, 40, sets, (c.texGenCount + 3) / 4);
  }
  // 9. The scene's light colour multiplies the lit ambient in c30 (white without a scene).
  if (!IsSkyObjectLight(c.mainLight)) {
    const Color& lit = c.lightAmbient;
    // With emissive 0.1, lit ambient 0.5 and material colour 0.8 this gives 0.1 + 0.4 = 0.5. A
    // scene light of 2 makes it 0.1 + 0.8 = 0.9 in c30. The fourth value here is the specular
    // alpha, whereas c30 carries a lit alpha.
    const float c24[4] = {e.r + lit.r * a.r, e.g + lit.g * a.g, e.b + lit.b * a.b, c.specular.a};
    SetVertexShaderConstantsF(context, 24, c24, 1);
    SceneLighting scene;
    ReadSceneLighting(scene);
    const Color& light = scene.lightColor;
    const float c30[4] = {e.r + light.r * lit.r * a.r, e.g + light.g * lit.g * a.g, e.b + light.b * lit.b * a.b,
                          e.a + light.a * lit.a * a.a};
    SetVertexShaderConstantsF(context, 30, c30, 1);
  }
}
