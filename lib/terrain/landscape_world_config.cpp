// The landscape's reading of a world's class of CfgWorlds: sea, shore, mid-detail and rain
// textures and materials, the cloud models, the clutter distances, the sky objects with their
// materials, land material 0, the named locations, the square minimums and the weather; the land
// materials of the world file and the material of the terrain outside the map.
//
// Main thread only.

#include <cmath>
#include <cstring>

#include "app/diagnostics/progress.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/matrix4p.hpp"
#include "entity/object_subclasses.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "render_base/texture_bank.hpp"
#include "terrain/land_cache.hpp"
#include "terrain/landscape_preload.hpp"
#include "terrain/landscape.hpp"
#include "terrain/road.hpp"

namespace {

constexpr float kPi = 3.14159265f;

RStringCT ConfigText(const ParamEntry& cls, const char* name) {
  ParamEntryPtr e = cls.FindEntry(name);
  if (e.IsNull() || e->IsClass() || e->IsArray()) return RStringCT();
  RStringCT text = e->GetValue();
  text.Lower();
  return text;
}

float ConfigNumber(const ParamEntry& cls, const char* name, float fallback) {
  ParamEntryPtr e = cls.FindEntry(name);
  if (e.IsNull() || e->IsClass() || e->IsArray()) return fallback;
  return e->GetFloat();
}

int Integer(const ParamEntry& cls, const char* name, int fallback) {
  ParamEntryPtr e = cls.FindEntry(name);
  if (e.IsNull() || e->IsClass() || e->IsArray()) return fallback;
  return e->GetInt();
}

Ref<TexMaterial> MaterialOf(const RStringCT& name) {
  if (name.IsEmpty()) return Ref<TexMaterial>();
  return GTexMaterialBank().New(TexMaterialKey(name.CStr()));
}

AutoArray<RStringCT> LocationSpeech(const ParamEntry& cls) {
  AutoArray<RStringCT> words;
  ParamEntryPtr e = cls.FindEntry("speech");
  if (e.IsNull() || e->IsClass()) return words;
  if (!e->IsArray()) {
    words.Add(e->GetValue());
    return words;
  }
  for (int i = 0; i < e->GetSize(); i++) {
    if (!(*e)[i].IsArrayValue()) words.Add((*e)[i].GetValue());
  }
  return words;
}

// A material made for the sky objects: pixel shader, main light and fog mode.
Ref<TexMaterial> SkyMaterial(PixelShaderID ps, EMainLight light, EFogMode fog) {
  Ref<TexMaterial> m(new TexMaterial());
  m->SetPixelShaderID(ps);
  m->SetMainLight(light);
  m->SetFogMode(fog);
  return m;
}

// The first level of a model, or null when it has none loaded.
Shape* FirstLevel(LODShape* shape) {
  if (!shape || shape->NLevels() <= 0) return nullptr;
  return shape->GetLevelLocked(0);
}

// A level that requests its textures from its texture list lists them again after its sections
// were given other textures or materials (the sky's textures come with the overcast), so that
// the new ones are requested and loaded when it is drawn.
void RefreshTextureUsage(Shape* level) {
  if (level && level->UsesTextureList()) level->CalculateTextureUsage();
}

// The faces' own records (kept for levels built from editable files, the ones a rebuild of the
// level starts from); the sections keep their flags, which the model's special flags set.
void SetFaceSpecial(Shape* level, uint32_t special) {
  if (!level) return;
  for (FaceProperties& f : level->FacePropertiesList()) f.special = special;
}

void OrSectionFlags(Shape* level, uint32_t flags) {
  if (!level) return;
  for (ShapeSection& s : level->Sections()) s.special |= flags;
}

void SetLevelMaterial(Shape* level, TexMaterial* material) {
  if (!level) return;
  for (ShapeSection& s : level->Sections()) s.material = Ref<TexMaterial>(material);
}

void Scale(LODShape* shape, float s) {
  if (!shape) return;
  Matrix3 m = M3Identity;
  m = m * s;
  shape->Transform(Matrix4P(m, VZero), false);
}

// A model of its own with a copy of every loaded level of `source` at the same resolution and
// with its special flags; it has no name, so the bank never hands it out.
Ref<LODShapeWithShadow> CopyModel(const LODShape& source) {
  Ref<LODShapeWithShadow> copy(new LODShapeWithShadow());
  for (int i = 0; i < source.NLevels(); i++) {
    if (Shape* level = source.GetLevelLocked(i)) copy->AddShape(new Shape(*level), source.Resolution(i));
  }
  copy->SetSpecialFlags(static_cast<uint32_t>(source.Special()));
  return copy;
}

// Asks every stage texture of a material to load (its headers: the data follows on use).
void RequestStageTextures(TexMaterial& material) {
  for (int s = 0; s <= material.LastStage(); s++) {
    if (Texture* t = material.StageRef(s).tex.GetRef()) t->LoadHeaders();
  }
}

Ref<ObjectPlain> PlainObject(LODShape* shape) { return Ref<ObjectPlain>(new ObjectPlain(shape, -1, ObjectId())); }

// The extension of a name: from the last "." of its file-name part (after the last backslash
// or a drive prefix).
const char* Extension(const char* name) {
  const char* file = name;
  if (std::strlen(name) >= 2 && name[1] == ':' && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) {
    file = name + 2;
  }
  if (const char* slash = std::strrchr(file, '\\')) file = slash + 1;
  const char* dot = std::strrchr(file, '.');
  return dot ? dot : "";
}

}  // namespace

void ReadWorldLocations(const ParamEntry& worldClass, LandscapeLocationIndex& index) {
  index.Reset();
  ParamEntryPtr names = worldClass.FindEntry("Names");
  if (names.NotNull() && names->IsClass()) {
    const int n = names->GetEntryCount();
    for (int i = 0; i < n; i++) {
      ParamEntryPtr cls = names->GetEntry(i);
      if (cls.IsNull() || !cls->IsClass()) continue;
      LandscapeLocation l;
      // A class without a usable position names no place.
      ParamEntryPtr pos = cls->FindEntry("position");
      if (pos.IsNull() || !pos->IsArray() || pos->GetSize() < 2) continue;
      l.position = Vector3((*pos)[0].GetFloat(), 0.0f, (*pos)[1].GetFloat());
      if (!std::isfinite(l.position.x) || !std::isfinite(l.position.z)) continue;
      ParamEntryPtr type = cls->FindEntry("type");
      if (type.NotNull() && !type->IsClass() && !type->IsArray()) l.type = type->GetValue();
      if (l.type.IsEmpty()) l.type = "Name";
      l.radiusA = ConfigNumber(*cls, "radiusA", 0.0f);
      l.radiusB = ConfigNumber(*cls, "radiusB", 0.0f);
      float degrees = std::fmod(ConfigNumber(*cls, "angle", 0.0f), 360.0f);
      if (degrees < 0.0f) degrees += 360.0f;
      if (!(degrees < 360.0f)) degrees = 0.0f;
      l.angle = degrees * (kPi / 180.0f);
      ParamEntryPtr text = cls->FindEntry("name");
      if (text.NotNull() && !text->IsClass() && !text->IsArray()) l.text = text->GetValue();
      l.speech = LocationSpeech(*cls);
      if (ParamEntryPtr variants = cls->FindEntry("SpeechVariants"); variants.NotNull() && variants->IsClass()) {
        for (int v = 0; v < variants->GetEntryCount(); v++) {
          ParamEntryPtr variant = variants->GetEntry(v);
          if (variant.IsNull() || !variant->IsClass()) continue;
          LandscapeLocationVariant added;
          added.name = RStringCT(variant->GetName().CStr());
          added.speech = LocationSpeech(*variant);
          l.speechVariants.Add(added);
        }
      }
      l.importance = static_cast<float>(n - i) / static_cast<float>(n);
      index.Add(l);
    }
  }
  index.Rebuild();
}

void Landscape::SetOutsideMaterial(TexMaterial* material) { outsideMaterial_ = Ref<TexMaterial>(material); }

void Landscape::LoadWorldConfig(const ParamEntry* worldClassPtr) {
  ParamClass empty("DefaultWorld");
  const ParamEntry& worldClass = worldClassPtr ? *worldClassPtr : static_cast<const ParamEntry&>(empty);
  // 1. The loading display is kept alive; what the previous world left: its road records, the
  // path planning's caches (made again, empty), the object-list caches, the segments and the
  // clutter, its road network, the two object indices
  // (the next world file makes its own), the segments' height bounds (empty until the segment
  // layout is chosen again) and the object lists' flag.
  ProgressRefresh();
  roadList_.Clear();
  roadParts_.Clear();
  RecreateAICaches();
  ReleaseWorldCaches();
  roadNet_.reset();
  objectRectIndex_ = Ref<ObjectRectIndex>();
  mapObjectRectIndex_ = Ref<MapObjectRectIndex>();
  segmentHeights_.Resize(0, 0);
  objectListFlag_ = false;
  // 2. The weather.
  ParamEntryPtr weatherClass = worldClass.FindEntry("Weather");
  weather_->Load(weatherClass.NotNull() && weatherClass->IsClass() ? weatherClass.GetPointer() : nullptr);
  // 3. and 4. Textures and materials of the sea, the shore and the rain.
  const RStringCT midDetail = ConfigText(worldClass, "midDetailTexture");
  const RStringCT seaTexture = ConfigText(worldClass, "seaTexture");
  RStringCT rainTexture;
  if (ParamEntryPtr rain = worldClass.FindEntry("Rain"); rain.NotNull() && rain->IsClass()) {
    rainTexture = ConfigText(*rain, "texture");
  }
  const RStringCT seaMaterial = ConfigText(worldClass, "seaMaterial");
  const RStringCT shoreMaterial = ConfigText(worldClass, "shoreMaterial");
  const RStringCT shoreFoamMaterial = ConfigText(worldClass, "shoreFoamMaterial");
  const RStringCT shoreWetMaterial = ConfigText(worldClass, "shoreWetMaterial");
  const RStringCT terrainMaterial = ConfigText(worldClass, "terrainMaterial");
  seaMaterial_ = MaterialOf(seaMaterial);
  seaTexture_ = LoadTextureByName(seaTexture.CStr());
  midDetailTexture_ = LoadTextureByName(midDetail.CStr());
  shoreMaterial_ = MaterialOf(shoreMaterial);
  shoreFoamMaterial_ = MaterialOf(shoreFoamMaterial);
  shoreWetMaterial_ = MaterialOf(shoreWetMaterial);
  outsideMaterial_ = Ref<TexMaterial>();
  rainTexture_ = LoadTextureByName(rainTexture.CStr());
  // 5. The noise texture, once per landscape.
  if (noiseTexture_.IsNull()) noiseTexture_ = LoadTextureByName("#(ai,256,256,8)perlinnoise(256,256,0,1)");
  // 6. The cloud layout.
  for (CloudInstances& c : cloudLayout_) c = CloudInstances();
  // 7. The four cloud models.
  ParamEntryPtr clouds = worldClass.FindEntry("clouds");
  for (int i = 0; i < 4; i++) {
    RStringCT name;
    if (clouds.NotNull() && clouds->IsArray() && i < clouds->GetSize()) {
      name = (*clouds)[i].GetValue();
      name.Lower();
    }
    // An empty name is no model (the bank would try to open a file of no name), and a cloud
    // without a model is no cloud: drawing reads the model of every cloud it has.
    clouds_[i] = Ref<ObjectPlain>();
    if (name.IsEmpty()) continue;
    Ref<LODShapeWithShadow> model = ShapeBank::Global().New(name.CStr(), 0);
    if (model.IsNull()) {
      ReportMessage("Cloud model %s cannot be loaded", name.CStr());
      continue;
    }
    model->AddSpecialFlags(0x80110);
    if (Shape* level = FirstLevel(model.GetRef())) {
      SetFaceSpecial(level, 0x803d);
      Ref<TexMaterial> m = SkyMaterial(PSCloud, MLNone, FMAlpha);
      // Only the diffuse colour differs from a new material's.
      m->SetColors(m->GetEmissive(), m->GetAmbient(), Color(0, 0, 0, 1), m->GetForcedDiffuse(), m->GetSpecular(),
                   m->GetSpecularPower());
      SetLevelMaterial(level, m.GetRef());
    }
    clouds_[i] = PlainObject(model.GetRef());
  }
  // 8. and 9. The clutter distances (the clutter types belong to the clutter code).
  clutterGrid_ = ConfigNumber(worldClass, "clutterGrid", 0.0f);
  clutterDist_ = ConfigNumber(worldClass, "clutterDist", 0.0f);
  noDetailDist_ = ConfigNumber(worldClass, "noDetailDist", 0.0f);
  fullDetailDist_ = ConfigNumber(worldClass, "fullDetailDist", 0.0f);
  // The previous world's clutter leaves the surfaces before this world's types are read.
  UnbindSurfaceClutter();
  LoadClutter(worldClass);
  // 10. The sky.
  LoadSkyObjects(worldClass);
  // 11. Land material 0.
  materials_.Clear();
  SetLandMaterial(0, "");
  // 12. The per-cell and per-vertex grids start over: material indices and heights 0, no
  // layers; the previous world's static objects and map objects leave the cells (the registered
  // entities stay filed by their positions).
  materialIndex_.Fill(0);
  DeleteTerrainSynth();
  heights_ = HeightField(heights_.Size(), heights_.GridSize());
  std::fill(layerIndex_.begin(), layerIndex_.end(), static_cast<int8_t>(0));
  // The sea drawing measures the new ground again (the last world's lowest heights are gone).
  waterCells_.clear();
  maxTerrainHeight_ = 0.0f;
  ReleaseStaticObjects();
  // The map symbols of the previous world go with its objects (the world file reads or builds
  // them again).
  ClearMapGrid();
  // 13. The water surface: CfgSurfaces >> Water.
  seaSurface_ = Ref<SurfaceInfo>(SurfaceByName("#Water"));
  // 14. The named locations.
  worldFileValue_ = -1;
  worldFileFlag_ = false;
  ReadWorldLocations(worldClass, *locations_);
  // 15. The object and static ids start over (the object counter at its value before a world,
  // as ClearDynamicObjectIds leaves it: ids handed out start at 1); the square minimums.
  objectIdCounter_ = 0;
  lastStaticId_ = -1;
  // The segment layout for no materials and no heights: no bounds yet. A world file's loader
  // chooses it again once its materials and heights are in.
  UpdateSegmentSize(true);
  minTreesInForestSquare_ = Integer(worldClass, "minTreesInForestSquare", 0);
  minRocksInRockSquare_ = Integer(worldClass, "minRocksInRockSquare", 0);
  // 16. The registered entities were filed again by ReleaseStaticObjects; the first entity of
  // the world's first list and of its group of four lists are made sure of, and the surfaces
  // take this world's clutter types.
  EnterFirstEntity({worldLink_->FirstListedEntity()});
  Entity* group[4];
  worldLink_->FirstEntitiesOfGroup(group);
  EnterFirstEntity({group[0], group[1], group[2], group[3]});
  // The preloading starts over around the next camera (the last world's models are let go).
  if (preloadState_) preloadState_->Reset();
  BindSurfaceClutter();
  ProgressRefresh();
  (void)terrainMaterial;
}

void Landscape::ReleaseStaticObjects() {
  ClearObjectGrid();
  staticCount_ = 0;
  const int n = GetObjectGridSize();
  for (MovingEntry& entry : moving_) {
    Object* object = entry.link.GetLink();
    if (!object) continue;
    int x, z;
    ObjectCellOf(object->Position(), x, z);
    entry.cell = z * n + x;
    ListFor(x, z).Moving().Add(OLinkObject(object));
  }
}

void Landscape::LoadSkyObjects(const ParamEntry& worldClass) {
  ShapeBank& bank = ShapeBank::Global();
  auto model = [&](const char* key) {
    RStringCT name = ConfigText(worldClass, key);
    return name.IsEmpty() ? Ref<LODShapeWithShadow>() : bank.New(name.CStr(), 0);
  };
  auto guarded = [](LODShape* shape, uint32_t guard) {
    return shape && (static_cast<uint32_t>(shape->Special()) & guard) != 0;
  };
  for (Ref<ObjectPlain>& o : skyObjects_) o = Ref<ObjectPlain>();

  // The sky and its two shared materials.
  Ref<LODShapeWithShadow> sky = model("skyObject");
  if (sky.NotNull()) {
    sky->AddSpecialFlags(0x1000000);
    if (!guarded(sky.GetRef(), 0x10) && sky->NLevels() > 0) {
      Shape* level = FirstLevel(sky.GetRef());
      SetFaceSpecial(level, 0x407d);
      OrSectionFlags(level, 0x800000);
      Scale(sky.GetRef(), 100.0f);
      sky->SetSpecialFlags(0x1008030);
    }
    skyObjects_[kSky] = PlainObject(sky.GetRef());
  }
  skyMaterial_ = SkyMaterial(PSInterpolation, MLSky, FMNone);
  horizonMaterial_ = SkyMaterial(PSHorizon, MLHorizon, FMNone);

  // Stars and the point sprite.
  auto point = [&](const char* key, bool stars, SkyObjectKind kind) {
    Ref<LODShapeWithShadow> m = model(key);
    if (m.IsNull()) return;
    if (!guarded(m.GetRef(), 0x80000) && m->NLevels() > 0) {
      Shape* level = FirstLevel(m.GetRef());
      if (level) {
        for (ShapeSection& s : level->Sections()) s.special = stars ? ((s.special & 0xff00000u) | 0x407du) : 0xff0407du;
      }
      Scale(m.GetRef(), 1000.0f);
      m->SetSpecialFlags(0x1082110);
      if (level && !stars) level->SetSpecial(level->Special() | 0xc000000u);
      Ref<TexMaterial> mat = SkyMaterial(PSCloud, MLNone, stars ? FMNone : FMAlpha);
      mat->SetVertexShaderID(VSPoint);
      mat->SetRenderFlag(RFAddBlend, true);
      mat->SetStageTexture(0, LoadTextureByName("#(argb,64,64,5)point()").GetRef());
      const float e = stars ? 0.3f : 2.0f;
      mat->SetColors(Color(e, e, e, 1), Color(0, 0, 0, 1), Color(1, 1, 1, 1), Color(0, 0, 0, 1), Color(0, 0, 0, 1), 0.0f);
      SetLevelMaterial(level, mat.GetRef());
    }
    skyObjects_[kind] = PlainObject(m.GetRef());
  };
  point("starsObject", true, kStars);
  point("pointObject", false, kPoint);

  // The horizon.
  Ref<LODShapeWithShadow> horizon = model("horizontObject");
  if (horizon.NotNull()) {
    if (!guarded(horizon.GetRef(), 0x10) && horizon->NLevels() > 0) {
      Shape* level = FirstLevel(horizon.GetRef());
      SetFaceSpecial(level, 0x407d);
      OrSectionFlags(level, 0x800000);
      Scale(horizon.GetRef(), 60.0f);
      horizon->SetSpecialFlags(0x1008130);
      SetFaceSpecial(level, 0xc90003d);
    }
    SetLevelMaterial(FirstLevel(horizon.GetRef()), horizonMaterial_.GetRef());
    skyObjects_[kHorizon] = PlainObject(horizon.GetRef());
  }

  // Halo, sun, moon and rainbow: only with a halo model that has levels. The sun and the moon
  // are each merged into a copy of the halo; the sun model alone is the sun disc.
  Ref<LODShapeWithShadow> halo = model("haloObject");
  if (halo.IsNull() || halo->NLevels() <= 0) return;
  SetFaceSpecial(FirstLevel(halo.GetRef()), 0x407d);
  Ref<LODShapeWithShadow> sun = model("sunObject");
  {
    Ref<LODShapeWithShadow> sunHalo = CopyModel(*halo);
    SetLevelMaterial(FirstLevel(sunHalo.GetRef()), SkyMaterial(PSCloud, MLSunHaloObject, FMNone).GetRef());
    if (Shape* level = FirstLevel(sun.GetRef())) {
      SetFaceSpecial(level, 0x407d);
      SetLevelMaterial(level, SkyMaterial(PSCloud, MLSunObject, FMNone).GetRef());
      if (Shape* into = FirstLevel(sunHalo.GetRef())) into->Merge(*level, Matrix4P(M3Identity, VZero));
    }
    sunHalo->SetSpecialFlags(0x188c130);
    skyObjects_[kSun] = PlainObject(sunHalo.GetRef());
  }
  if (sun.NotNull()) {
    sun->SetSpecialFlags(0x188c130);
    sun->AddSpecialFlags(0x40080);
    sun->AndSpecialFlags(~0x100u);
    sun->AddSpecialFlags(0x200);
    skyObjects_[kSunDisc] = PlainObject(sun.GetRef());
  }
  Ref<LODShapeWithShadow> moon = model("moonObject");
  {
    Ref<LODShapeWithShadow> moonHalo = CopyModel(*halo);
    SetLevelMaterial(FirstLevel(moonHalo.GetRef()), SkyMaterial(PSCloud, MLMoonHaloObject, FMNone).GetRef());
    if (moon.NotNull() && !guarded(moon.GetRef(), 0x80000)) {
      moon->AddSpecialFlags(0x80000);
      SetFaceSpecial(FirstLevel(moon.GetRef()), 0x407d);
      Scale(moon.GetRef(), 0.25f);
    }
    if (Shape* level = FirstLevel(moon.GetRef())) {
      SetLevelMaterial(level, SkyMaterial(PSCloud, MLMoonObject, FMNone).GetRef());
      if (Shape* into = FirstLevel(moonHalo.GetRef())) into->Merge(*level, Matrix4P(M3Identity, VZero));
    }
    moonHalo->SetSpecialFlags(0x188c930);
    skyObjects_[kMoon] = PlainObject(moonHalo.GetRef());
  }
  Ref<LODShapeWithShadow> rainbow = model("rainbowObject");
  if (rainbow.NotNull()) {
    rainbow->AddSpecialFlags(0x88c930);
    SetLevelMaterial(FirstLevel(rainbow.GetRef()), SkyMaterial(PSCloud, MLSunObject, FMNone).GetRef());
    skyObjects_[kRainbow] = PlainObject(rainbow.GetRef());
  }
}

void Landscape::SetLandMaterial(int index, const char* name) {
  if (index < 0 || index > 0xffff) return;
  if (index == 0) {
    if (materials_.Size() < 1) materials_.Resize(1);
    return;
  }
  // Names longer than the bound are cut, as the file format's buffer holds 511 characters.
  char lower[512];
  std::strncpy(lower, name ? name : "", 511);
  lower[511] = '\0';
  for (char* c = lower; *c; c++) {
    if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
  }
  const char* ext = Extension(lower);
  if (materials_.Size() < index + 1) materials_.Resize(index + 1);
  if (lower[0] != '\0' && ext[0] == '\0') {
    materials_[index] = Ref<TexMaterial>();
    return;
  }
  if (std::strcmp(ext, ".kvmat") == 0) {
    Ref<TexMaterial> m = GTexMaterialBank().New(TexMaterialKey(lower));
    if (m.NotNull()) {
      // Loaded before it is adapted: a load that came later would replace the flag and the
      // mid-detail stage with the file's content.
      if (m->LoadState() < TexMaterial::kLoaded) m->Load();
      m->SetRenderFlag(RFLandShadow, true);
      Texture* mid = midDetailTexture_.NotNull() ? midDetailTexture_.GetRef() : GetDefaultTexture();
      m->SetStageTexture(2, mid);
      RequestStageTextures(*m);
      materials_[index] = m;
      return;
    }
  }
  ReportMessage("qxmpas no longer expected on terrain - reexport %s", worldName_.CStr());
  materials_[index] = Ref<TexMaterial>();
}

void Landscape::ReloadLandMaterial(int index, const char* name) {
  SetLandMaterial(index, name);
  if (index == 0 || index >= materials_.Size() || materials_[index].IsNull()) return;
  TexMaterial& m = *materials_[index];
  for (int s = 0; s <= m.LastStage(); s++) {
    if (Texture* t = m.StageRef(s).tex.GetRef()) t->ReloadIfModified();
  }
}

Ref<TexMaterial> Landscape::BuildOutsideMaterial(const ParamEntry& worldClass, TexMaterial* cellMaterial) {
  ParamEntryPtr outside = worldClass.FindEntry("OutsideTerrain");
  if (outside.IsNull() || !outside->IsClass()) return Ref<TexMaterial>();
  // 1. and 2.
  terrainSynthEnabled_ = Integer(*outside, "enableTerrainSynth", 0) != 0;
  const RStringCT satellite = ConfigText(*outside, "satellite");
  RStringCT nopx, layerTexture;
  if (ParamEntryPtr layer = outside->FindEntryPath("Layers/Layer0"); layer.NotNull() && layer->IsClass()) {
    nopx = ConfigText(*layer, "nopx");
    layerTexture = ConfigText(*layer, "texture");
  }
  // 3. Five stages.
  Ref<TexMaterial> m(new TexMaterial());
  m->SetPixelShaderID(PSTerrainX);
  m->SetVertexShaderID(VSTerrain);
  m->SetFogMode(FMFog);
  m->SetRenderFlag(RFLandShadow, true);
  Texture* mid = midDetailTexture_.NotNull() ? midDetailTexture_.GetRef() : GetDefaultTexture();
  const Ref<Texture> stages[5] = {LoadTextureByName(satellite.CStr()),
                                  LoadTextureByName("#(argb,1,1,1)color(0,0,0,1)"), Ref<Texture>(mid),
                                  LoadTextureByName(nopx.CStr()), LoadTextureByName(layerTexture.CStr())};
  const TexFilter filters[5] = {TFAnizotropic, TFPoint, TFAnizotropic, TFAnizotropic, TFAnizotropic};
  const int gens[5] = {3, 4, 0, 1, 2};
  for (int i = 0; i < 5; i++) {
    m->SetStageTexture(i, stages[i].GetRef());
    m->StageRef(i).filter = filters[i];
    m->StageRef(i).texGen = gens[i];
  }
  m->SetLastStage(4);
  // 4. Colours from the material of cell (0, 0).
  if (cellMaterial) {
    if (cellMaterial->LoadState() < TexMaterial::kLoaded) cellMaterial->Load();
    m->SetColors(Color(0, 0, 0, 1), cellMaterial->GetAmbient(), cellMaterial->GetDiffuse(), cellMaterial->GetForcedDiffuse(),
                 cellMaterial->GetSpecular(), cellMaterial->GetSpecularPower());
    for (int g = 0; g < 4; g++) m->TexGenRef(g).uvTransform = cellMaterial->TexGenRef(g).uvTransform;
    m->TexGenRef(2) = cellMaterial->TexGenRef(2);
  }
  // Generator 3 (the satellite's) maps by world position; generator 4 repeats it.
  m->TexGenRef(0).uvSource = UVTex;
  m->TexGenRef(1).uvSource = UVTex;
  m->TexGenRef(3).uvSource = UVWorldPos;
  m->TexGenRef(4) = m->TexGenRef(3);
  m->SetNTexGens(5);
  // 5.
  RequestStageTextures(*m);
  outsideMaterial_ = m;
  return m;
}

void Landscape::ApplySkyTextures(const OvercastEntry& lower, const OvercastEntry& upper, float f) {
  if (skyMaterial_.NotNull()) {
    skyMaterial_->SetStageTexture(1, upper.sky.GetRef());
    Color a = skyMaterial_->GetAmbient();
    skyMaterial_->SetColors(Color(0, 0, 0, 1), Color(1, 1, 1, 1 - f), skyMaterial_->GetDiffuse(),
                            skyMaterial_->GetForcedDiffuse(), skyMaterial_->GetSpecular(), skyMaterial_->GetSpecularPower());
    (void)a;
  }
  if (ObjectPlain* skyObject = skyObjects_[kSky].GetRef()) {
    if (Shape* level = FirstLevel(skyObject->GetShape())) {
      for (ShapeSection& s : level->Sections()) {
        s.texture = lower.sky;
        s.material = skyMaterial_;
      }
      RefreshTextureUsage(level);
    }
  }
  if (horizonMaterial_.NotNull()) {
    horizonMaterial_->SetStageTexture(1, upper.horizon.GetRef());
    horizonMaterial_->SetColors(Color(0, 0, 0, 1), Color(1, 1, 1, 1 - f), horizonMaterial_->GetDiffuse(),
                                horizonMaterial_->GetForcedDiffuse(), horizonMaterial_->GetSpecular(),
                                horizonMaterial_->GetSpecularPower());
  }
  if (ObjectPlain* horizonObject = skyObjects_[kHorizon].GetRef()) {
    if (Shape* level = FirstLevel(horizonObject->GetShape())) {
      for (ShapeSection& s : level->Sections()) {
        s.texture = lower.horizon;
        s.material = horizonMaterial_;
      }
      RefreshTextureUsage(level);
    }
  }
  TexMaterial* water[] = {seaMaterial_.GetRef(), shoreMaterial_.GetRef(), shoreFoamMaterial_.GetRef(),
                          shoreWetMaterial_.GetRef()};
  for (TexMaterial* m : water) {
    if (!m) continue;
    m->SetStageTexture(4, lower.skyR.GetRef());
    m->SetStageTexture(5, upper.skyR.GetRef());
    Color d = m->GetDiffuse();
    d.a = 1.0f - f;
    m->SetColors(m->GetEmissive(), m->GetAmbient(), d, m->GetForcedDiffuse(), m->GetSpecular(), m->GetSpecularPower());
  }
}
