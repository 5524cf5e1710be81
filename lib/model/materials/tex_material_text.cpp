// The material keys of material files and CfgMaterials classes, and the fix-ups after them.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_make_functions.hpp"
#include "model/materials/tex_material.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "render_base/texture_bank.hpp"

namespace {

// Loads materials from named entries, fills in defaults for what is missing, and then derives the
// state that depends on several entries together. TexMaterial::Serialize reads colours, shaders
// and flags, hands stages and generators to their own Serialize methods, and ends a load with
// AfterTextLoad. That step finds the last stage, fetches the next pass from the bank, corrects
// texture coordinate sources and finally packs terrain layers. The slot number of a stage reaches
// its methods through the archive's params, since its defaults depend on it. Saving covers
// generators and plain values, while stages that are not default are only reported.
const char* const kStageNames[] = {"stage0",  "stage1",  "stage2",  "stage3", "stage4",
                                   "stage5",  "stage6",  "stage7",  "stage8", "stage9",
                                   "stage10", "stage11", "stage12", "stage13", "stage14"};
const char* const kTexGenNames[] = {"texGen0", "texGen1", "texGen2", "texGen3",
                                    "texGen4", "texGen5", "texGen6", "texGen7"};
// Column c covers elements c * 3 to c * 3 + 2 of the transform, so "dir" is elements 6 to 8.
const char* const kTransformColumns[] = {"aside", "up", "dir", "pos"};

// The params must point to an int while a stage is serialized; TexMaterial::Serialize sets them to
// its loop index. Without params the slot counts as 0.
int StageIndexOf(const ParamArchive& ar) {
  const int* index = static_cast<const int*>(ar.GetParams());
  return index ? *index : 0;
}

// There are fewer generators than stages, so the high stages share the last one: slot 3 gives 3,
// slot 10 gives 7.
int CappedTexGen(int index) { return index > TexStageInfo::kMaxTexGen ? TexStageInfo::kMaxTexGen : index; }

// An enum value by name with a default for a missing entry; the archive reports unknown names
// and loads them as kEnumValueNotFound.
template <class E>
LSError SerializeEnumDef(ParamArchive& ar, const char* name, E& value, const ValueNameEntry* table, E defaultValue) {
  if (ar.IsLoading() && !ar.HasEntry(name)) {
    value = defaultValue;
    return LSOK;
  }
  // A default value is left out of the file, and the missing entry then loads as that same
  // default.
  if (ar.IsSaving() && value == defaultValue) return LSOK;
  return ar.SerializeEnum(name, value, 0, table);
}

// A colour as an array of four numbers. A missing or empty array gives the default; an array of
// another length is refused with a report line and gives the default too (its numbers are
// not used in part).
LSError SerializeColorDef(ParamArchive& ar, const char* name, Color& value, const Color& defaultValue) {
  if (ar.IsSaving()) {
    if (value == defaultValue) return LSOK;
    ClassEntry* entry = ar.GetEntry();
    if (!entry) return LSOK;
    std::unique_ptr<ClassEntry> array = entry->AddArray(name);
    if (!array) return LSOK;
    array->ArrayReserve(4);
    array->ArrayAddFloat(value.r);
    array->ArrayAddFloat(value.g);
    array->ArrayAddFloat(value.b);
    array->ArrayAddFloat(value.a);
    ar.CloseArray(*array);
    return LSOK;
  }
  // The default goes in first, so the early returns below all leave a complete colour behind.
  value = defaultValue;
  ClassEntry* entry = ar.GetEntry();
  std::unique_ptr<ClassEntry> array = entry ? entry->FindEntry(name) : nullptr;
  if (!array) return LSOK;
  const int n = array->GetArraySize();
  if (n == 0) return LSOK;
  if (n != 4) {
    LogMessage("%s: %d numbers in a colour, 4 expected", ar.GetEntry()->GetContext(name).CStr(), n);
    return LSOK;
  }
  float c[4];
  for (int i = 0; i < 4; i++) {
    std::unique_ptr<ClassArrayItem> item = array->GetArrayItem(i);
    c[i] = item ? item->GetFloat() : 0.0f;
  }
  value = Color(c[0], c[1], c[2], c[3]);
  return LSOK;
}

}  // namespace

// ---- TexStageInfo ----

void TexStageInfo::SetEmpty(int index) {
  tex = nullptr;
  filter = TFAnizotropic;
  texGen = CappedTexGen(index);
}

// Whether a stage is empty depends on its slot: texGen 3 without a texture is empty at slot 3 but
// not at slot 4. The test has to agree with SetEmpty.
bool TexStageInfo::IsEmptyAt(int index) const {
  return !tex && filter == TFAnizotropic && texGen == CappedTexGen(index);
}

bool TexStageInfo::IsDefaultValue(ParamArchive& ar) const { return IsEmptyAt(StageIndexOf(ar)); }

void TexStageInfo::LoadDefaultValues(ParamArchive& ar) { SetEmpty(StageIndexOf(ar)); }

// Works for loading only; a save reports itself and returns LSOK, so the caller goes on.
LSError TexStageInfo::Serialize(ParamArchive& ar) {
  if (ar.IsSaving()) {
    LogMessage("TexMaterial save not implemented");
    return LSOK;
  }
  const int index = StageIndexOf(ar);
  if (LSError e = SerializeEnumDef(ar, "filter", filter, GetTexFilterNames(), TFAnizotropic)) return e;
  if (filter < TFPoint || filter > TFAnizotropic16) filter = TFAnizotropic;
  RStringCT name;
  if (LSError e = ar.SerializeStringDefCStr("texture", name, 0, "")) return e;
  if (name.IsEmpty()) {
    tex = nullptr;
  } else {
    // The name is folded before it is resolved, so both the resolving and the texture lookup get
    // lower case.
    RStringCT folded(name.CStr());
    ToLowerInPlace(folded.MutableData());
    tex = LoadTextureByName(ResolveTextureName(folded.CStr()).c_str());
  }
  if (LSError e = ar.SerializeIntDef("texGen", texGen, 0, CappedTexGen(index))) return e;
  // The index later selects an element of texGens_, so it is brought into range: -1 becomes 0 and
  // 12 becomes 7.
  if (texGen < 0 || texGen > kMaxTexGen) {
    LogMessage("%s: texGen %d outside 0 to 7", ar.GetEntry()->GetContext("texGen").CStr(), texGen);
    texGen = texGen < 0 ? 0 : kMaxTexGen;
  }
  return LSOK;
}

// ---- TexGenInfo ----

bool TexGenInfo::IsDefaultValue(ParamArchive&) const {
  if (uvSource != UVNone) return false;
  // The transform counts as identity when the squared differences add up to at most 1e-10. One
  // element off by 0.001 adds 1e-6 and is already too much.
  double sum = 0;
  for (int i = 0; i < 12; i++) {
    const double d = static_cast<double>(uvTransform.Element(i)) - static_cast<double>(M4Identity.Element(i));
    sum += d * d;
  }
  return sum <= 1e-10;
}

// The default generator has UVNone, whereas Serialize gives UVTex to a generator class that merely
// lacks its "uvSource" entry.
void TexGenInfo::LoadDefaultValues(ParamArchive&) {
  uvSource = UVNone;
  uvTransform = M4Identity;
}

LSError TexGenInfo::Serialize(ParamArchive& ar) {
  if (LSError e = SerializeEnumDef(ar, "uvSource", uvSource, GetUVSourceNames(), UVTex)) return e;
  ParamArchive transform;
  if (!ar.OpenSubclass("uvTransform", transform)) {
    if (ar.IsLoading()) uvTransform = M4Identity;
    return LSOK;
  }
  Vector3 columns[4];
  for (int c = 0; c < 4; c++) {
    // Each column falls back to its own identity column. A "uvTransform" holding only aside = {2,
    // 0, 0} doubles the first axis and leaves the other three columns at identity.
    const Vector3 identity(M4Identity.Element(c * 3), M4Identity.Element(c * 3 + 1), M4Identity.Element(c * 3 + 2));
    if (ar.IsSaving()) columns[c] = Vector3(uvTransform.Element(c * 3), uvTransform.Element(c * 3 + 1),
                                            uvTransform.Element(c * 3 + 2));
    // The subclass has to be closed on the error path too. Since uvTransform is filled only after
    // all four columns were read, an error leaves it unchanged.
    if (LSError e = transform.SerializeVector3Def(kTransformColumns[c], columns[c], 0, identity)) {
      ar.CloseSubclass(transform);
      return e;
    }
  }
  if (ar.IsLoading()) {
    for (int c = 0; c < 4; c++) {
      for (int k = 0; k < 3; k++) uvTransform.SetElement(c * 3 + k, columns[c][k]);
    }
  }
  ar.CloseSubclass(transform);
  return LSOK;
}

// ---- TexMaterial ----

LSError TexMaterial::Serialize(ParamArchive& ar) {
  // The key is spelled "emmisive" in the data; under another spelling the entry would not be found
  // and the colour would silently become the default.
  if (LSError e = SerializeColorDef(ar, "emmisive", emissive_, Color(0, 0, 0, 1))) return e;
  if (LSError e = SerializeColorDef(ar, "ambient", ambient_, Color(1, 1, 1, 1))) return e;
  if (LSError e = SerializeColorDef(ar, "diffuse", diffuse_, Color(1, 1, 1, 1))) return e;
  if (LSError e = SerializeColorDef(ar, "forcedDiffuse", forcedDiffuse_, Color(0, 0, 0, 0))) return e;
  if (LSError e = SerializeColorDef(ar, "specular", specular_, Color(0, 0, 0, 1))) return e;
  if (LSError e = ar.SerializeFloatDef("specularPower", specularPower_, 0, 0.0f)) return e;
  if (LSError e = SerializeEnumDef(ar, "pixelShaderID", pixelShaderID_, GetPixelShaderIDNames(), PSNormal)) return e;
  if (LSError e = SerializeEnumDef(ar, "vertexShaderID", vertexShaderID_, GetVertexShaderIDNames(), VSBasic)) {
    return e;
  }
  if (LSError e = SerializeEnumDef(ar, "mainLight", mainLight_, GetMainLightNames(), MLSun)) return e;
  if (LSError e = SerializeEnumDef(ar, "fogMode", fogMode_, GetFogModeNames(), FMFog)) return e;

  // Render flags by name: each name sets its bit; reading clears none.
  AutoArray<RStringCT> flags;
  if (ar.IsSaving()) {
    for (int bit = 0; bit < NRenderFlag; bit++) {
      if (renderFlags_ >> bit & 1u) flags.Add(FindEnumName(GetRenderFlagNames(), bit).GetRString());
    }
  }
  if (LSError e = ar.SerializeStringArray("renderFlags", flags, 0)) return e;
  if (ar.IsLoading()) {
    for (int i = 0; i < flags.Size(); i++) {
      const int bit = FindEnumValue(GetRenderFlagNames(), flags[i]);
      // The range check comes before the shift, so an unknown name is reported and skipped and
      // never shifts by a negative amount. Names for bits 0 and 2 together add 5 to the flags.
      if (bit < 0 || bit >= NRenderFlag) {
        LogMessage("Unknown flag %s", flags[i].CStr());
        continue;
      }
      renderFlags_ |= 1u << bit;
    }
  }

  RStringCT nextPass;
  RStringCT surface;
  if (ar.IsSaving()) {
    if (nextPass_) nextPass = nextPass_->GetName().GetRString();
    if (surfaceInfo_) surface = surfaceInfo_->GetName();
  }

  // Stages and generators: the generator layout when "texGen0" is present, else the older
  // layout in which stage class i (i < 8) also holds generator i.
  int index = 0;
  // `index` is a local of this call, so the old params are put back after the stages, before the
  // error is returned as well; otherwise the archive would keep a dangling pointer.
  void* const oldParams = ar.GetParams();
  ar.SetParams(&index);
  LSError error = LSOK;
  const bool generatorLayout = ar.IsSaving() || ar.HasEntry("texGen0");
  if (ar.IsSaving()) {
    // Stages cannot be written: each one that is not the default is reported and left out
    // (no class is opened for it, so the file gets no empty stage class either).
    for (index = 0; index < kNTexGens && error == LSOK; index++) {
      error = ar.SerializeDef(kTexGenNames[index], texGens_[index], 0);
    }
    // IsDefaultValue reads `index` through the params, so the loop must run on that variable and
    // not on one of its own.
    for (index = 0; index < kNStages; index++) {
      if (!stages_[index].IsDefaultValue(ar)) LogMessage("TexMaterial save not implemented");
    }
    // The loop left `index` at kNStages; the separate stage is compared as slot 0, whose default
    // texGen is 0.
    index = 0;
    if (!stageTI_.IsDefaultValue(ar)) LogMessage("TexMaterial save not implemented");
  } else if (generatorLayout) {
    for (index = 0; index < kNTexGens && error == LSOK; index++) {
      error = ar.SerializeDef(kTexGenNames[index], texGens_[index], 0);
    }
    for (index = 0; index < kNStages && error == LSOK; index++) {
      error = ar.SerializeDef(kStageNames[index], stages_[index], 0);
    }
  } else {
    // One class is read twice, first as generator i and then as stage i. Stages from kNTexGens up
    // have no class in this layout and are emptied below.
    for (index = 0; index < kNTexGens && error == LSOK; index++) {
      error = ar.SerializeDef(kStageNames[index], texGens_[index], 0);
      if (error == LSOK) error = ar.SerializeDef(kStageNames[index], stages_[index], 0);
    }
    for (index = kNTexGens; index < kNStages; index++) stages_[index].SetEmpty(index);
  }
  if (error == LSOK && ar.IsLoading()) {
    index = 0;
    error = ar.SerializeDef("stageTI", stageTI_, 0);
  }
  ar.SetParams(oldParams);
  if (error != LSOK) return error;

  if (LSError e = ar.SerializeStringDefCStr("nextPass", nextPass, 0, "")) return e;
  if (LSError e = ar.SerializeStringDefCStr("surfaceInfo", surface, 0, "")) return e;
  if (ar.IsLoading()) {
    // AfterTextLoad must come last: it works on the stages, generators and shader read above.
    surfaceInfo_ = surface.IsEmpty() ? nullptr : GetSurfaceInfoByName(surface.CStr());
    AfterTextLoad(nextPass);
  }
  return LSOK;
}

// Finds the highest stage with a texture; stage 0 is not tested, as 0 is the result anyway.
// Textures in stages 0, 1 and 4 give 4.
void TexMaterial::AfterTextLoad(const RStringCT& nextPass) {
  lastStage_ = 0;
  for (int i = kNStages - 1; i >= 1; i--) {
    if (stages_[i].tex) {
      lastStage_ = i;
      break;
    }
  }
  // Stages without a texture below the last one count too. The number of generators is the highest
  // index plus one, so stages using only generators 0 and 2 still need 3.
  int highest = 0;
  for (int i = 0; i <= lastStage_; i++) {
    if (stages_[i].texGen > highest) highest = stages_[i].texGen;
  }
  nTexGens_ = highest + 1;
  filtersChosen_ = false;
  // Each next pass that names a class material loads it at once, so a chain of them nests; a
  // chain that comes back to itself would never end. The depth is per thread (the bank is used
  // from worker threads too).
  static thread_local int nextPassDepth = 0;
  if (!nextPass.IsEmpty() && nextPassDepth >= kMaxNextPassDepth) {
    LogMessage("Material %s: next pass %s nested too deep", key_.name.CStr(), nextPass.CStr());
    nextPass_ = nullptr;
  } else if (!nextPass.IsEmpty()) {
    // New may load the next material right here and so enter this function again on the same
    // thread; that inner call sees the raised depth. Lowering it afterwards makes the limit count
    // nesting, not the number of materials loaded.
    nextPassDepth++;
    nextPass_ = GTexMaterialBank().New(TexMaterialKey(nextPass.CStr()));
    nextPassDepth--;
  } else {
    nextPass_ = nullptr;
  }
  CheckUVSources();
  CompactTerrainStages();
}

// Settles stages that have a texture but whose generator has the source UVNone. For PSSuper and
// PSSkin, stages 0 to 5 get UVTex instead; elsewhere the texture is limited to one mip level.
// Stage 7 of those two shaders is handled apart, whatever its generator says.
void TexMaterial::CheckUVSources() {
  const bool superOrSkin = pixelShaderID_ == PSSuper || pixelShaderID_ == PSSkin;
  for (int i = 0; i < kNStages; i++) {
    TexStageInfo& stage = stages_[i];
    if (superOrSkin && i == 7) {
      if (stage.tex) {
        stage.tex->LoadHeaders();
        stage.tex->SetSourceKind(2);
      }
      continue;
    }
    if (!stage.tex) continue;
    // Generators may be shared, and this is a reference. If stages 1 and 2 both use generator 1,
    // stage 1 reports and corrects it, and stage 2 then finds UVTex and passes silently.
    TexGenInfo& gen = texGens_[ClampTexGen(stage.texGen)];
    if (gen.uvSource != UVNone) continue;
    if (superOrSkin && i <= 5) {
      // Stage 0 is corrected without a report.
      if (i >= 1) {
        LogMessage("Bad uvSource None in %s stage %d (%s, tex %s)", key_.name.CStr(), i,
                   PixelShaderName(pixelShaderID_).CStr(), stage.tex->GetName().CStr());
      }
      gen.uvSource = UVTex;
    } else {
      stage.tex->LimitMipLevels(1);
    }
  }
  if (pixelShaderID_ == PSMulti) {
    for (int i : {4, 9, 10}) {
      if (stages_[i].tex) stages_[i].tex->SetSourceKind(3);
    }
  }
}

// Brings numbered terrain shaders, whose number is a bit mask of the layers present, to one common
// shader with a fixed pair of stages per layer. Materials already in that form only get their mask
// computed, and other shaders are left untouched, terrainLayerMask_ included.
void TexMaterial::CompactTerrainStages() {
  const int ps = pixelShaderID_;
  if (ps == PSTerrainX || ps == PSTerrainSimpleX || ps == PSTerrainGrassX) {
    int mask = 0;
    // Layer i is present when the second stage of its pair, 4 + 2 * i, has a texture. A last stage
    // of 10 gives four layers, at stages 4, 6, 8 and 10; a last stage below 4 gives none.
    for (int i = 0; i < (lastStage_ - 2) / 2; i++) {
      const int stage = 4 + 2 * i;
      if (stage < kNStages && stages_[stage].tex) mask |= 1 << i;
    }
    terrainLayerMask_ = mask;
    return;
  }
  int mask = 0;
  PixelShaderID compact;
  // Relies on the fifteen shaders having consecutive values in the enum. PSTerrain5 gives mask 5,
  // binary 0101: layers 0 and 2.
  if (ps >= PSTerrain1 && ps <= PSTerrain15) {
    mask = ps - (PSTerrain1 - 1);
    compact = PSTerrainX;
  } else if (ps >= PSTerrainSimple1 && ps <= PSTerrainSimple15) {
    mask = ps - (PSTerrainSimple1 - 1);
    compact = PSTerrainSimpleX;
  } else if (ps >= PSTerrainGrass1 && ps <= PSTerrainGrass15) {
    mask = ps - (PSTerrainGrass1 - 1);
    compact = PSTerrainGrassX;
  } else {
    return;
  }
  // Targets overlap sources, so the moves read from a copy. With mask 5, layer 1 is absent and
  // clears stages 5 and 6, yet layer 2 still needs the old stage 6 as its first source.
  TexStageInfo copied[kNStages];
  for (int i = 0; i <= lastStage_; i++) {
    copied[i].tex = stages_[i].tex;
    copied[i].filter = stages_[i].filter;
    copied[i].texGen = stages_[i].texGen;
  }
  int present = 0;
  for (int layer = 0; layer < 4; layer++) {
    TexStageInfo& first = stages_[3 + 2 * layer];
    TexStageInfo& second = stages_[4 + 2 * layer];
    if (mask >> layer & 1) {
      // Sources are packed three stages to a present layer, of which the first two are taken;
      // targets are two stages to a layer, present or not. With mask 5, layer 2 is the second one
      // present, so stages 6 and 7 move to 7 and 8.
      const int a = 3 + 3 * present;
      const int b = 4 + 3 * present;
      // Sources beyond the last stage read as empty stages.
      first.tex = a <= lastStage_ ? copied[a].tex : nullptr;
      first.filter = a <= lastStage_ ? copied[a].filter : TFAnizotropic;
      first.texGen = a <= lastStage_ ? copied[a].texGen : 0;
      second.tex = b <= lastStage_ ? copied[b].tex : nullptr;
      second.filter = b <= lastStage_ ? copied[b].filter : TFAnizotropic;
      second.texGen = b <= lastStage_ ? copied[b].texGen : 0;
      present++;
    } else {
      // An absent layer keeps its pair of stages, emptied, so later layers stay at their fixed
      // places. Its texGen is 0, not the slot's own index as SetEmpty would give.
      first.tex = nullptr;
      first.filter = TFAnizotropic;
      first.texGen = 0;
      second.tex = nullptr;
      second.filter = TFAnizotropic;
      second.texGen = 0;
    }
  }
  terrainLayerMask_ = mask;
  lastStage_ = kNStages - 1;
  // With the common shader stored, another call takes the first branch, so the stages are not
  // moved a second time.
  pixelShaderID_ = compact;
}
