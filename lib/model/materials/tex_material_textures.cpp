// Texture preparation of materials, the filter choice, and the fixed per-shader tables.

#include <cmath>

#include "model/materials/tex_material.hpp"

namespace {

// The stage whose request the thermal-imaging texture copies, by pixel shader.
int TISourceStage(int ps) {
  // The result is compared with the stage number in PrepareTextures, so a shader outside both
  // groups makes the thermal texture follow stage 0.
  switch (ps) {
    case PSDetailMacroAS:
    case PSNormalMapMacroAS:
    case PSNormalMapMacroASSpecularMap:
    case PSNormalMapMacroASSpecularDIMap:
      return 2;
    case PSNormalMapDiffuseMacroAS:
    case PSNormalMapDetailMacroASSpecularMap:
    case PSNormalMapDetailMacroASSpecularDIMap:
      return 3;
    default:
      return 0;
  }
}

// Stages whose mipmap requests carry the flag, by pixel shader.
int StageMask(int ps) {
  // Bit i stands for stage i: 0x80 marks stage 7 alone, 0x0E marks stages 1, 2 and 3.
  // PrepareTextures shifts the mask right by the stage number and tests the lowest bit.
  switch (ps) {
    case PSSuper:
    case PSCalmWater:
      return 0x80;
    case PSMulti:
      return 0x0E;
    default:
      return 0;
  }
}

// Vertex shader to vertex-format class (-1: the unused shaders), and class to components.
constexpr int kVertexClass[NVertexShaderID] = {2, 3, 3, 2, -1, -1, 11, 3, 3, 0, 1, 3, -1, 6, 2, 3, 3,
                                               2, 3, 3, 3, 6, 6, 3, 3, 3, 3, 2, 2, 3, 3, 3, 3};
// Indexed by the values of kVertexClass, so the order here and the numbers there must change
// together. Vertex shader 0 has class 2 and so components 7; shader 1 has class 3 and components
// 39.
constexpr int kClassComponents[] = {4, 261, 7, 39, 15, 47, 1063, 23, 55, 31, 63, 64, 128};
// The component of the second texture-coordinate set.
constexpr int kSecondUVSet = 8;

// The filter adjustment of non-terrain shaders.
int FilterAdjustment(int ps) {
  // ChooseFilters adds this to a base of 4 or 5, so grass on a base of 5 ends at 4 and PSRoad2Pass
  // on a base of 4 ends at 2.
  switch (ps) {
    case PSNormalMapThrough:
    case PSNormalMapSpecularThrough:
    case PSGrass:
    case PSNormalMapThroughSimple:
    case PSNormalMapSpecularThroughSimple:
    case PSTree:
    case PSTreePRT:
    case PSTreeSimple:
    case PSTreeAdv:
    case PSTreeAdvSimple:
    case PSTreeAdvTrunk:
    case PSTreeAdvTrunkSimple:
    case PSTreeSN:
      return -1;
    case PSRoad:
      return 2;
    case PSRoad2Pass:
      return -2;
    default:
      return 0;
  }
}

// How a generator's transform scales the detail a texture needs.
enum class RequestKind { kArea, kWhole };

// What one stage asks of its texture. The area and scale count only for kArea; a kWhole request
// ignores them.
struct StageRequest {
  RequestKind kind = RequestKind::kArea;
  float area = 0;
  float scale = 1;
};

StageRequest RequestFor(const TexGenInfo& gen, const float uvScales[2]) {
  StageRequest r;
  const Matrix4P& m = gen.uvTransform;
  // Element(i): column i / 3, row i % 3.
  auto at = [&m](int row, int column) { return m.Element(column * 3 + row); };
  switch (gen.uvSource) {
    case UVTex:
    case UVTexWaterAnim:
    case UVTex1:
    case UVTexShoreAnim:
      // The determinant of the 2x2 part is the factor by which the transform multiplies areas:
      // scales of 2 and 3 give 6. The absolute value makes a mirrored transform ask for the same
      // detail as a plain one.
      r.area = std::fabs(at(0, 0) * at(1, 1) - at(0, 1) * at(1, 0));
      r.scale = gen.uvSource == UVTex1 ? uvScales[1] : uvScales[0];
      break;
    case UVPos:
    case UVWorldPos: {
      const float det = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                        at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                        at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
      // The 3x3 determinant is a volume factor, and the power 2/3 turns it into an area factor
      // comparable with the 2D case. A uniform scale of 2 gives 8, and 8 to the power 2/3 is 4,
      // that is 2 * 2.
      r.area = std::pow(std::fabs(det), 2.0f / 3.0f);
      r.scale = 1;
      break;
    }
    default:
      // No area factor is worked out for the remaining sources, so their textures are requested
      // whole.
      r.kind = RequestKind::kWhole;
      break;
  }
  return r;
}

// One texture's request; true when it is satisfied.
bool RequestTexture(Texture* tex, const StageRequest& r, float distanceFactor, bool flag, int* out) {
  if (r.kind == RequestKind::kWhole) {
    // The call that has to ask for the headers reports the request as unsatisfied in any case, so
    // the whole texture is requested on a later call at the earliest.
    if (!tex->HeadersLoaded()) {
      tex->LoadHeaders();
      if (out) *out = 0;
      return false;
    }
    if (tex->RequestWhole(true)) return true;
    if (out) *out = 0;
    return false;
  }
  return tex->PrepareMipmap(distanceFactor * r.area, r.scale, flag, out);
}

}  // namespace

int TexMaterial::ExtraTextureStage() {
  // The shader is read only after EnsureLoaded. PrepareTextures differs here: it returns false for
  // an unloaded material instead of loading it.
  EnsureLoaded();
  return TISourceStage(pixelShaderID_);
}

bool TexMaterial::PrepareTextures(float distanceFactor, const float uvScales[2], int* out) {
  if (!IsLoaded()) {
    if (out) *out = 0;
    return false;
  }
  const int ps = pixelShaderID_;
  const int mask = StageMask(ps);
  const int tiStage = TISourceStage(ps);
  bool ready = true;
  bool tiMet = false;
  StageRequest tiRequest;
  // lastStage_ is inclusive. The loop doesn't stop at an unsatisfied texture, so each used stage
  // places its request on every call and `ready` can only go from true to false.
  for (int i = 0; i <= lastStage_; i++) {
    Texture* tex = stages_[i].tex;
    if (!tex) continue;
    const StageRequest r = RequestFor(texGens_[ClampTexGen(stages_[i].texGen)], uvScales);
    if (!RequestTexture(tex, r, distanceFactor, (mask >> i & 1) != 0, out)) ready = false;
    // Reached only when the stage has a texture. If the source stage is empty or lies beyond
    // lastStage_, tiMet stays false and the thermal texture is not requested.
    if (i == tiStage) {
      tiMet = true;
      tiRequest = r;
    }
  }
  // ChooseFilters asks the stage textures for their source kind, so it waits until their requests
  // are satisfied, and the flag keeps it to one run. It stands before the thermal request so that
  // a late thermal texture doesn't hold up the filters.
  if (ready && !filtersChosen_) ChooseFilters();
  if (tiMet && stageTI_.tex) {
    if (!RequestTexture(stageTI_.tex, tiRequest, distanceFactor, false, out)) ready = false;
  }
  return ready;
}

void TexMaterial::ChooseFilters() {
  const int ps = pixelShaderID_;
  if (IsTerrainShader(ps)) {
    // Terrain stages are set whatever filter they had before, while the other shaders below change
    // only stages that hold TFAnizotropic.
    stages_[0].filter = TFAnizotropic8;
    stages_[1].filter = TFAnizotropic4;
    stages_[2].filter = TFAnizotropic4;
    // From stage 3 on the stages go in pairs.
    for (int i = 3; i <= lastStage_ && i < kNStages; i += 2) {
      // The second of a pair may lie one past lastStage_: a last stage of 5 sets stages 3 to 6.
      // The inner test keeps that write inside the array.
      stages_[i].filter = TFAnizotropic4;
      if (i + 1 < kNStages) stages_[i + 1].filter = TFAnizotropic4;
    }
    filtersChosen_ = true;
    return;
  }
  const int a = FilterAdjustment(ps);
  for (int i = 0; i <= lastStage_; i++) {
    TexStageInfo& stage = stages_[i];
    // TFAnizotropic leaves the level open, to be settled here. A stage with any other filter keeps
    // it.
    if (stage.filter != TFAnizotropic) continue;
    int base;
    if (!stage.tex) {
      // Stage 0 is given a level even without a texture; other empty stages are left as they are.
      if (i != 0) continue;
      base = 5;
    } else {
      const int k = stage.tex->GetSourceKind();
      if (k < 0) {
        stage.filter = TFTrilinear;
        continue;
      }
      if (k == 0 || k == 1) {
        base = 5;
      } else if (k == 2 || k == 3 || k == 7 || k == 8 || k == 9 || k == 11) {
        base = 4;
      } else {
        stage.filter = TFTrilinear;
        continue;
      }
    }
    // The sum is cast to TexFilter below, so bases and adjustments are numeric enum values and
    // renumbering the enum would change the result. It is capped at TFAnizotropic16, and anything
    // under TFAnizotropic2 becomes trilinear.
    int filter = base + a;
    if (filter > TFAnizotropic16) filter = TFAnizotropic16;
    stage.filter = filter < TFAnizotropic2 ? TFTrilinear : static_cast<TexFilter>(filter);
  }
  filtersChosen_ = true;
}

void TexMaterial::ReloadModifiedTextures() {
  if (LoadState() == kNotLoaded) return;
  // Covers the whole stage array, not just the stages up to lastStage_.
  for (int i = 0; i < kNStages; i++) {
    if (stages_[i].tex) stages_[i].tex->ReloadIfModified();
  }
  if (stageTI_.tex) stageTI_.tex->ReloadIfModified();
}

int TexMaterial::VertexShaderDataNeeds(int vs) {
  // An index out of range and a shader marked -1 both end as 0, no components.
  const int cls = vs >= 0 && vs < NVertexShaderID ? kVertexClass[vs] : -1;
  return cls >= 0 ? kClassComponents[cls] : 0;
}

int TexMaterial::VertexDataNeeds() {
  EnsureLoaded();
  int needs = VertexShaderDataNeeds(vertexShaderID_);
  for (int i = 0; i < nTexGens_; i++) {
    if (texGens_[i].uvSource == UVTex1) {
      // A class may already include this bit, and the OR then changes nothing: 7 becomes 15, 15
      // stays 15. One generator that reads UVTex1 is enough, hence the break.
      needs |= kSecondUVSet;
      break;
    }
  }
  return needs;
}

bool TexMaterial::IsThroughShader() {
  // The same shaders that FilterAdjustment lowers by one, but with PSNormalDXTA and without
  // PSGrass. A new shader of this sort usually concerns both lists.
  switch (GetPixelShaderID()) {
    case PSNormalDXTA:
    case PSNormalMapThrough:
    case PSNormalMapSpecularThrough:
    case PSNormalMapThroughSimple:
    case PSNormalMapSpecularThroughSimple:
    case PSTree:
    case PSTreePRT:
    case PSTreeSimple:
    case PSTreeAdv:
    case PSTreeAdvSimple:
    case PSTreeAdvTrunk:
    case PSTreeAdvTrunkSimple:
    case PSTreeSN:
      return true;
    default:
      return false;
  }
}
