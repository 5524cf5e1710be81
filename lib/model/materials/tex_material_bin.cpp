// The binary material record inside binary model files (versions up to 10, 8 refused; written
// as version 10).

#include <bit>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "model/materials/tex_material.hpp"
#include "render_base/texture_bank.hpp"

namespace {

// The stream's decoding-error code, for records that cannot be right.
constexpr LSError kRecordError = static_cast<LSError>(4);

// Fields of the record carry no tags, so the readers and writers here depend on one fixed
// sequence, and the version number read first decides which fields are there. The readers return
// plain values, and SerializeBinLoad looks at the stream's error once, near its end. `v` starts at
// 0 so that it is defined even when a transfer stores nothing.
int32_t LoadInt(SerializeBinStream& f) {
  int32_t v = 0;
  f.TransferInt32(v);
  return v;
}
// The bits are carried over, not the number: the integer 1065353216 (0x3F800000) comes back as
// 1.0f.
float LoadFloat(SerializeBinStream& f) { return std::bit_cast<float>(LoadInt(f)); }
// Separate statements fix the order r, g, b, a. Calls written as arguments of one constructor call
// could be evaluated in another order and swap the channels.
Color LoadColor(SerializeBinStream& f) {
  const float r = LoadFloat(f);
  const float g = LoadFloat(f);
  const float b = LoadFloat(f);
  const float a = LoadFloat(f);
  return Color(r, g, b, a);
}

void SaveInt(SerializeBinStream& f, int32_t v) { f.TransferInt32(v); }
void SaveFloat(SerializeBinStream& f, float v) { SaveInt(f, std::bit_cast<int32_t>(v)); }
void SaveColor(SerializeBinStream& f, const Color& c) {
  SaveFloat(f, c.r);
  SaveFloat(f, c.g);
  SaveFloat(f, c.b);
  SaveFloat(f, c.a);
}

// The filter is in the record from version 5 and the generator index from version 8. Before that,
// stage i uses generator i, capped at kMaxTexGen.
void LoadStage(SerializeBinStream& f, int version, int index, TexStageInfo& stage) {
  TexFilter filter = TFAnizotropic;
  if (version >= 5) {
    const int32_t v = LoadInt(f);
    // An unknown filter is replaced, not refused, so the rest of the record is still read.
    filter = v >= TFPoint && v <= TFAnizotropic16 ? static_cast<TexFilter>(v) : TFAnizotropic;
  }
  RStringPooled name;
  f.TransferString(name);
  int texGen = index > TexStageInfo::kMaxTexGen ? TexStageInfo::kMaxTexGen : index;
  if (version >= 8) {
    const int32_t v = LoadInt(f);
    texGen = v < 0 ? 0 : (v > TexStageInfo::kMaxTexGen ? TexStageInfo::kMaxTexGen : v);
  }
  stage.filter = filter;
  stage.texGen = texGen;
  if (name.IsEmpty()) {
    stage.tex = nullptr;
  } else {
    const RStringPooled folded = RStringPooled::FromLowerCase(name.CStr());
    stage.tex = LoadTextureByName(folded.CStr());
  }
}

// The transform is 12 floats, three for each of its four columns. A source out of range becomes
// UVTex, and the floats are read all the same.
void LoadTexGen(SerializeBinStream& f, TexGenInfo& gen) {
  const int32_t source = LoadInt(f);
  gen.uvSource = source >= UVNone && source < NUVSource ? static_cast<UVSource>(source) : UVTex;
  for (int i = 0; i < 12; i++) gen.uvTransform.SetElement(i, LoadFloat(f));
}

// The field order is the one LoadStage expects for kBinVersion. A stage without a texture writes
// an empty name, which loads back as no texture.
void SaveStage(SerializeBinStream& f, const TexStageInfo& stage) {
  SaveInt(f, stage.filter);
  RStringCT name = stage.tex ? stage.tex->GetName() : RStringCT();
  f.TransferString(name);
  SaveInt(f, stage.texGen);
}

void SaveTexGen(SerializeBinStream& f, const TexGenInfo& gen) {
  SaveInt(f, gen.uvSource);
  for (int i = 0; i < 12; i++) SaveFloat(f, gen.uvTransform.Element(i));
}

}  // namespace

bool TexMaterial::SerializeBin(SerializeBinStream& stream) {
  if (stream.IsLoading()) return SerializeBinLoad(stream);
  EnsureLoaded();
  SerializeBinSave(stream);
  return true;
}

// On a false return the fields may already hold part of the record; the state becomes kLoaded only
// at the very end. nextPass_ is not part of the record and is left as it was.
bool TexMaterial::SerializeBinLoad(SerializeBinStream& f) {
  const int version = LoadInt(f);
  // Versions below 2 (0 and negative ones too) are the oldest layout.
  if (version > kBinVersion || version == 8) {
    LogMessage("Cannot load material %s - bad version %d (%d expected)", key_.name.CStr(), version, kBinVersion);
    return false;
  }
  emissive_ = LoadColor(f);
  ambient_ = LoadColor(f);
  diffuse_ = LoadColor(f);
  forcedDiffuse_ = LoadColor(f);
  LoadColor(f);  // the first copy of the specular colour; the second is kept
  specular_ = LoadColor(f);
  specularPower_ = LoadFloat(f);
  const int32_t ps = LoadInt(f);
  const int32_t vs = LoadInt(f);
  const int32_t light = LoadInt(f);
  const int32_t fog = LoadInt(f);
  pixelShaderID_ = ps >= 0 && ps < NPixelShaderID ? static_cast<PixelShaderID>(ps) : PSNormal;
  vertexShaderID_ = vs >= 0 && vs < NVertexShaderID ? static_cast<VertexShaderID>(vs) : VSBasic;
  mainLight_ = light >= 0 && light < NMainLight ? static_cast<EMainLight>(light) : MLSun;
  fogMode_ = fog >= 0 && fog < NFogMode ? static_cast<EFogMode>(fog) : FMFog;
  // A value in range was stored unchanged, so a difference means that it was replaced: a pixel
  // shader of -1 was stored as PSNormal and is reported here.
  if (ps != pixelShaderID_ || vs != vertexShaderID_ || light != mainLight_ || fog != fogMode_) {
    LogMessage("Material %s: shader, light or fog value out of range (%d, %d, %d, %d)", key_.name.CStr(), ps, vs,
               light, fog);
  }
  // This byte exists in version 3 alone. It has to be consumed, or the fields after it would be
  // read one byte off.
  if (version == 3) {
    uint8_t unused = 0;
    f.Transfer(&unused, 1);
  }
  surfaceInfo_ = nullptr;
  if (version >= 6) {
    RStringPooled surface;
    f.TransferString(surface);
    if (!surface.IsEmpty()) surfaceInfo_ = GetSurfaceInfoByName(surface.CStr());
  }
  renderFlags_ = 0;
  if (version >= 4) {
    const int32_t words = LoadInt(f);
    // The count is checked before the loop runs on it. After a bad count the end of the record is
    // unknown, so the stream is put in error as well.
    if (words < 0 || !f.CheckLoadCount(words, 4, "Material render flags")) {
      LogMessage("Cannot load material %s - bad render flag count %d", key_.name.CStr(), words);
      f.SetError(kRecordError);
      return false;
    }
    // Only the first word holds flags that exist; further words are passed over.
    for (int32_t i = 0; i < words; i++) {
      const uint32_t word = static_cast<uint32_t>(LoadInt(f));
      if (i == 0) renderFlags_ = word;
    }
  }
  // Below version 7 there are always 4 stages and 4 generators; version 7 stores one count for
  // both; later versions store two.
  int stages = 4;
  int gens = 4;
  if (version >= 7) stages = LoadInt(f);
  if (version >= 8) {
    gens = LoadInt(f);
  } else if (version == 7) {
    gens = stages;
  }
  // With version 8 refused, the interleaved layout means version 7 and older, where both counts
  // are equal. More than kNTexGens generators are accepted there because the surplus goes into a
  // spare; the later layout reads straight into texGens_ and must fit.
  const bool interleaved = version < 9;
  if (stages < 0 || stages > kNStages || gens < 0 || (!interleaved && gens > kNTexGens)) {
    LogMessage("Cannot load material %s - bad stage count %d or generator count %d", key_.name.CStr(), stages, gens);
    f.SetError(kRecordError);
    return false;
  }
  // The oldest layout has no data for slot 0: its three pairs fill slots 1 to 3, and slot 0 is
  // emptied here.
  const int first = version < 2 ? 1 : 0;
  if (first == 1) {
    stages_[0].SetEmpty(0);
    texGens_[0].SetTexIdentity();
  }
  if (interleaved) {
    for (int i = first; i < stages; i++) {
      // Generators past the eighth have no slot: read and dropped.
      TexGenInfo spare;
      LoadTexGen(f, i < kNTexGens ? texGens_[i] : spare);
      LoadStage(f, version, i, stages_[i]);
    }
  } else {
    for (int i = 0; i < stages; i++) LoadStage(f, version, i, stages_[i]);
    for (int i = 0; i < gens; i++) LoadTexGen(f, texGens_[i]);
  }
  // Slots the record did not fill are reset, so nothing from earlier contents of the material
  // survives. With 2 stages and 1 generator, stages from 2 and generators from 1 are cleared.
  for (int i = stages > first ? stages : first; i < kNStages; i++) stages_[i].SetEmpty(i);
  const int storedGens = gens < kNTexGens ? gens : kNTexGens;
  for (int i = storedGens > first ? storedGens : first; i < kNTexGens; i++) texGens_[i].SetTexIdentity();
  if (version >= 10) {
    LoadStage(f, version, 0, stageTI_);
  } else {
    stageTI_.SetEmpty(0);
  }
  if (f.GetError() != LSOK) {
    LogMessage("Cannot load material %s - the record is cut short", key_.name.CStr());
    return false;
  }

  // From version 7 the stored count decides, textures or not: 4 stages give 3, and 0 stages give 0
  // instead of -1. Older records take the highest stage with a texture, so textures in 0 and 2
  // give 2.
  if (version >= 7) {
    lastStage_ = stages > 0 ? stages - 1 : 0;
  } else {
    lastStage_ = 0;
    for (int i = kNStages - 1; i >= 1; i--) {
      if (stages_[i].tex) {
        lastStage_ = i;
        break;
      }
    }
  }
  SetNTexGens(gens);
  filtersChosen_ = false;
  // Both steps need the stages, generators and shader in place. The compaction comes last because
  // it moves stages and changes lastStage_ and pixelShaderID_.
  CheckUVSources();
  CompactTerrainStages();
  sourceTime_ = kNeverReload;
  SetState(kLoaded);
  return true;
}

void TexMaterial::SerializeBinSave(SerializeBinStream& f) {
  SaveInt(f, kBinVersion);
  SaveColor(f, emissive_);
  SaveColor(f, ambient_);
  SaveColor(f, diffuse_);
  SaveColor(f, forcedDiffuse_);
  // Written twice because the loader drops the first copy.
  SaveColor(f, specular_);
  SaveColor(f, specular_);
  SaveFloat(f, specularPower_);
  SaveInt(f, pixelShaderID_);
  SaveInt(f, vertexShaderID_);
  SaveInt(f, mainLight_);
  SaveInt(f, fogMode_);
  RStringCT surface = surfaceInfo_ ? surfaceInfo_->GetName() : RStringCT();
  f.TransferString(surface);
  SaveInt(f, 1);
  SaveInt(f, static_cast<int32_t>(renderFlags_));
  // The loader takes lastStage_ as this count less one, so the value survives a round trip.
  const int stages = lastStage_ + 1;
  SaveInt(f, stages);
  SaveInt(f, nTexGens_);
  for (int i = 0; i < stages; i++) SaveStage(f, stages_[i]);
  for (int i = 0; i < nTexGens_; i++) SaveTexGen(f, texGens_[i]);
  SaveStage(f, stageTI_);
}
