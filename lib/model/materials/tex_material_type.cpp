/*
 * Adapts a loaded material to its use and supplies the two shared kinds. The road kind fills
 * texture stages according to the current pixel shader and then switches to road or terrain
 * shaders, so the stages must be set up while the old shader is still known. The model-space kind
 * rewrites only the coordinate generators, and the simple-terrain kind runs that same step before
 * it marks the copy's source time. The equality methods compare the base kind or the offset.
 */
#include "model/materials/tex_material_type.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/materials/tex_material.hpp"
#include "render_base/texture_bank.hpp"

namespace {

// The procedural textures a road shader expects where the material has none of its own.
constexpr const char* kFlatNormal = "#(argb,1,1,1)color(0.5,0.5,1,1)";
constexpr const char* kGrey = "#(argb,1,1,1)color(0.5,0.5,0.5,1)";
constexpr const char* kWhite = "#(argb,1,1,1)color(1,1,1,1)";

// Stage `index` gets the texture with Trilinear filtering and its own generator {Tex, identity}.
void SetRoadStage(TexMaterial& m, int index, const char* texture) {
  TexStageInfo& stage = m.StageRef(index);
  stage.tex = LoadTextureByName(texture);
  stage.filter = TFTrilinear;
  stage.texGen = index;
  m.TexGenRef(index).SetTexIdentity();
}

// The grey and white stages 2 and 3 of the NormalMap form.
void SetNormalMapRoadStages(TexMaterial& m) {
  SetRoadStage(m, 2, kGrey);
  SetRoadStage(m, 3, kWhite);
  // The last stage is an inclusive index and the generator count is a size, so stages 0 to 3 go
  // with 4 generators.
  m.SetLastStage(3);
  m.SetNTexGens(4);
}

}  // namespace

TexMaterialType* GTexMaterialTypeNormal() {
  // Made on the first call. The extra AddRef is never released, so users dropping their own
  // references can't bring the count to zero and delete the shared object.
  static TexMaterialType* type = [] {
    TexMaterialType* t = new TexMaterialTypeNormal();
    t->AddRef();
    return t;
  }();
  return type;
}

TexMaterialType* GTexMaterialTypeRoad() {
  static TexMaterialType* type = [] {
    TexMaterialType* t = new TexMaterialTypeRoad(GTexMaterialTypeNormal());
    t->AddRef();
    return t;
  }();
  return type;
}

bool TexMaterialTypeRoad::EqualsRoad(const TexMaterialTypeRoad& type) const {
  const TexMaterialType* a = GetBase();
  const TexMaterialType* b = type.GetBase();
  // Covers a shared base and two null bases. One null base alone makes the kinds unequal, and two
  // separate objects are compared by kind.
  if (a == b) return true;
  return a && b && a->IsEqual(*b);
}

void TexMaterialTypeRoad::ApplyTo(TexMaterial& m) const {
  const PixelShaderID ps = m.GetPixelShaderID();
  switch (ps) {
    case PSNormal:
      SetRoadStage(m, 1, kFlatNormal);
      SetNormalMapRoadStages(m);
      break;
    case PSNormalMap:
      SetNormalMapRoadStages(m);
      break;
    case PSAlphaShadow:
    case PSAlphaNoShadow:
      // Returns at once, because the lines after the switch would replace PSRoad2Pass with PSRoad.
      m.SetPixelShaderID(PSRoad2Pass);
      m.SetVertexShaderID(VSTerrain);
      return;
    case PSNormalMapSpecularMap: {
      TexStageInfo& third = m.StageRef(3);
      const TexStageInfo& second = m.StageRef(2);
      // Stage 2 and its generator must be copied to 3 before SetRoadStage overwrites both with the
      // grey texture and the identity transform.
      third.tex = second.tex;
      third.filter = second.filter;
      third.texGen = 3;
      m.TexGenRef(3).uvSource = m.TexGenRef(2).uvSource;
      m.TexGenRef(3).uvTransform = m.TexGenRef(2).uvTransform;
      SetRoadStage(m, 2, kGrey);
      m.SetLastStage(3);
      m.SetNTexGens(4);
      break;
    }
    case PSNormalMapDetailSpecularMap:
      break;
    default:
      // Only the stages are left alone here; the material still receives the road shaders below.
      LogMessage("Warning: Pixel shader %s not supported for roads.", PixelShaderName(ps).CStr());
      break;
  }
  m.SetPixelShaderID(PSRoad);
  m.SetVertexShaderID(VSTerrain);
}

bool TexMaterialTypeModelSpace::EqualsModelSpace(const TexMaterialTypeModelSpace& type) const {
  return offset_ == type.offset_;
}

void TexMaterialTypeModelSpace::ApplyTo(TexMaterial& m) const {
  Matrix4P shift;
  shift.SetTranslation(offset_);
  const int n = m.NTexGens();
  for (int i = 0; i < n; i++) {
    TexGenInfo& gen = m.TexGenRef(i);
    if (gen.uvSource != UVWorldPos) continue;
    Matrix4P moved;
    // Builds the offset into the transform, so positions relative to the segment give the
    // coordinates their world positions would. The factors can't be swapped when uvTransform
    // scales or rotates. The product goes through a temporary since uvTransform is also an
    // operand.
    moved.SetMultiply(gen.uvTransform, shift);
    gen.uvTransform = moved;
    // With the source changed, a second pass skips this generator and the offset isn't added
    // twice.
    gen.uvSource = UVPos;
  }
}

bool TexMaterialTypeSimpleTerrain::EqualsSimpleTerrain(const TexMaterialTypeSimpleTerrain& type) const {
  return GetOffset() == type.GetOffset();
}

void TexMaterialTypeSimpleTerrain::ApplyTo(TexMaterial& m) const {
  TexMaterialTypeModelSpace::ApplyTo(m);
  m.SetSourceTime(TexMaterial::kNeverReload);
}
