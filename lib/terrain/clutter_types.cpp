// The clutter types of a world: read from the world's "Clutter" class with the numbers derived
// from each model (visibility ranges, wind and bend thresholds), the corrections of clutter
// models and materials, the drawing proxies, the rain-drop model, and the binding of the
// surfaces' clutter lists to type indices.
//
// Main thread only.

#include <algorithm>
#include <cstring>

#include "config/main/config_value_helpers.hpp"
#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/math_utils.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "terrain/clutter_state.hpp"

namespace {

// The largest finite float. LoadClutter uses it as the wind and bend threshold of types that wind
// does not affect, so an ordinary wind strength stays below it.
constexpr float kClutterNever = 3.4028235e38f;

// Section flag of an alpha-blended section; the render flags that make it alpha-tested.
constexpr uint32_t kAlphaSection = 0x100;
// Any one of the three bits is enough for CheckClutterAlpha to accept a blended section.
constexpr uint32_t kAlphaTestFlags = (1u << RFAlphaTest32) | (1u << RFAlphaTest64) | (1u << RFAlphaTest128);

// A missing entry, a class or an array returns false and leaves the output string untouched, so
// callers must test the result before using it.
bool ClutterConfigString(const ParamEntry& cls, const char* name, RStringCT& out) {
  ParamEntryPtr e = cls.FindEntry(name);
  if (e.IsNull() || e->IsClass() || e->IsArray()) return false;
  out = e->GetValue();
  return true;
}

// Missing, class and array entries read as 0, so an absent number and an explicit 0 mean the same
// to LoadClutter.
float ClutterConfigFloat(const ParamEntry& cls, const char* name) {
  ParamEntryPtr e = cls.FindEntry(name);
  if (e.IsNull() || e->IsClass() || e->IsArray()) return 0.0f;
  return e->GetFloat();
}

// The first level of a model with levels, loaded; null otherwise.
Shape* ClutterFirstLevel(LODShape* model) { return model && model->NLevels() > 0 ? model->GetLevelLocked(0) : nullptr; }

// The material corrections of a clutter model's first level; whether a Grass material was seen.
bool AdjustClutterMaterials(Shape& level, bool swLighting) {
  bool grass = false;
  for (ShapeSection& section : level.Sections()) {
    TexMaterial* m = section.material.GetRef();
    if (!m) continue;
    // The shader IDs and colours read below belong to the loaded material, so loading comes first.
    if (!m->IsLoaded()) m->Load();
    if (swLighting) {
      m->SetMainLight(MLSun);
      if (m->GetPixelShaderID() == PSGrass && m->GetVertexShaderID() == VSBasic) m->SetVertexShaderID(VSGrass);
      // Both colours are read before SetColors replaces them. The diffuse part moves into the
      // forced diffuse: diffuse red 0.5 with forced red 0.2 becomes diffuse 0 with forced 0.7.
      const Color d = m->GetDiffuse();
      const Color f = m->GetForcedDiffuse();
      m->SetColors(m->GetEmissive(), m->GetAmbient(), Color(0.0f, 0.0f, 0.0f, 1.0f),
                   Color(f.r + d.r, f.g + d.g, f.b + d.b, f.a + d.a), m->GetSpecular(), m->GetSpecularPower());
    }
    if (m->GetPixelShaderID() == PSGrass) grass = true;
  }
  return grass;
}

// Alpha-blended sections must use alpha testing; later levels borrow the first level's
// materials where theirs are missing.
void CheckClutterAlpha(LODShape& model) {
  // Level 0 is the reference for the whole model. If it is unavailable there is nothing to borrow
  // materials from, and the check ends.
  Shape* first = ClutterFirstLevel(&model);
  if (!first) return;
  for (ShapeSection& section : first->Sections()) {
    if (!(section.special & kAlphaSection)) continue;
    TexMaterial* m = section.material.GetRef();
    if (!m || !(m->GetRenderFlags() & kAlphaTestFlags)) {
      ReportMessage("Error: Clutter %s uses alpha blending - use renderflag AlphaTest instead", model.GetName().CStr());
      // One report per model is enough. Returning here also skips the borrowing below, because the
      // first level's own materials are not usable as a source.
      return;
    }
  }
  bool repaired = false;
  for (int i = 1; i < model.NLevels(); i++) {
    Shape* level = model.GetLevelLocked(i);
    if (!level) continue;
    // Sections are paired by index, which only means something when both levels have the same
    // number of them.
    const bool sameCount = level->Sections().Size() == first->Sections().Size();
    for (int s = 0; s < level->Sections().Size(); s++) {
      ShapeSection& section = level->Sections()[s];
      if (!(section.special & kAlphaSection) || section.material.NotNull()) continue;
      if (!sameCount) {
        ReportMessage("Cannot hotfix alpha clutter %s", model.GetName().CStr());
        continue;
      }
      section.material = first->Sections()[s].material;
      repaired = true;
    }
  }
  if (repaired) ReportMessage("Clutter %s uses alpha blending in some LOD - use renderflag AlphaTest instead",
                              model.GetName().CStr());
}

// Writes into the model's own configuration values, so every user of the same model object sees
// them. LoadClutter passes 360 for a model with a Grass material and 90000 for the others.
void SetClutterThermals(LODShape& model, float ht) {
  // Loading fills these values; clutter overrides them once its materials are known.
  LODShape::ConfigValues& values = const_cast<LODShape::ConfigValues&>(model.GetConfigValues());
  values.htMin = values.htMax = ht;
  values.afMax = values.mfMax = values.mFact = values.tBody = 0.0f;
}

// A name that matches no type leaves the entry's index as it was. UnbindClutterList is what puts
// entries back to -1, so it has to run before binding against a different type list.
void BindClutterList(SurfaceInfo* surface, const Landscape& land) {
  if (!surface) return;
  for (int i = 0; i < surface->GetClutterTypeCount(); i++) {
    const SurfaceClutterType& entry = surface->GetClutterType(i);
    if (entry.name.IsEmpty()) continue;
    const int index = land.ClutterTypeIndex(entry.name.CStr());
    if (index >= 0) surface->SetClutterIndex(i, index);
  }
}

void UnbindClutterList(SurfaceInfo* surface) {
  if (!surface) return;
  for (int i = 0; i < surface->GetClutterTypeCount(); i++) surface->SetClutterIndex(i, -1);
}

}  // namespace

GroundClutter::GroundClutter(LODShape* model) : Object(model, -1, ObjectId(), true) {}

uint32_t GroundClutter::GetSpecialFlags() const {
  const LODShape* model = GetShape();
  return (model ? static_cast<uint32_t>(model->Special()) : 0u) | 0x200000u;
}

// Adds the centre's height to the top measured from that centre: a centre at 0.4 with a maximum of
// 0.5 gives 0.9. A null model gives 0.01 rather than 0, which keeps the reciprocal taken in
// LoadClutter finite (100).
float ClutterModelHeight(const LODShape* model) {
  if (!model) return 0.01f;
  return model->BoundingCenter().y + model->Max().y;
}

// The delete has to stand where ClutterState is a complete type, or its members would not be
// destroyed properly. Code that sees only the landscape header goes through this deleter.
void Landscape::ClutterStateDeleter::operator()(ClutterState* state) const { delete state; }

// Creates the state on first use, even from const getters. Both caches are made together with it,
// so the accessors below can dereference them without a null check.
Landscape::ClutterState& Landscape::Clutter() const {
  if (!clutter_) {
    clutter_.reset(new ClutterState);
    clutter_->layerMasks = new LayerMaskCache;
    clutter_->cache = new GroundClutterCache;
  }
  return *clutter_;
}

const AutoArray<ClutterType>& Landscape::GetClutterTypes() const { return Clutter().types; }
LODShapeWithShadow* Landscape::GetRainDropModel() const { return Clutter().rainModel.GetRef(); }
GroundClutter* Landscape::GetRainDropObject() const { return Clutter().rainObject.GetRef(); }
LayerMaskCache& Landscape::GetLayerMaskCache() const { return *Clutter().layerMasks; }
GroundClutterCache& Landscape::GetClutterCache() const { return *Clutter().cache; }

// Replaces both caches with empty ones. References obtained earlier from GetLayerMaskCache or
// GetClutterCache must not be kept across this call, as the old objects may be gone.
void Landscape::CreateClutterCaches() {
  ClutterState& state = Clutter();
  state.layerMasks = new LayerMaskCache;
  state.cache = new GroundClutterCache;
}

// The comparison is case-sensitive and LoadClutter stores lower-case names, so the name passed in
// must be lower case too. The first of several equal names wins; null or unknown names give -1.
int Landscape::ClutterTypeIndex(const char* name) const {
  const AutoArray<ClutterType>& types = Clutter().types;
  if (!name) return -1;
  for (int i = 0; i < types.Size(); i++) {
    if (std::strcmp(types[i].name.CStr(), name) == 0) return i;
  }
  return -1;
}

// Rebuilds the type list from scratch, which makes previously bound indices stale. Surfaces are
// bound separately, by BindSurfaceClutter, which needs the finished list.
void Landscape::LoadClutter(const ParamEntry& worldClass) {
  ClutterState& state = Clutter();
  // 1. The types of the Clutter class, at most 127.
  ParamEntryPtr clutterClass = worldClass.FindEntry("Clutter");
  int n = clutterClass.NotNull() && clutterClass->IsClass() ? clutterClass->GetEntryCount() : 0;
  if (n > kMaxClutterTypes) {
    ReportMessage("Too many clutter types present: max %d allowed, %d present", kMaxClutterTypes, n);
    n = kMaxClutterTypes;
  }
  // 2. The distance bounds start over.
  clutterNear_ = 100.0f;
  // The types can only lower the near bound from 100 and raise the far bound from 200, so a world
  // without types keeps these two values.
  clutterFar_ = 200.0f;
  SetClutterExtraPass(false);
  state.types.Clear();
  // 3. Each type.
  for (int i = 0; i < n; i++) {
    ParamEntryPtr entry = clutterClass->GetEntry(i);
    // A slot is appended even when the entry is no class or has no usable model, so a type's index
    // equals its entry's position in the Clutter class.
    ClutterType& type = state.types.Append();
    type = ClutterType();
    RStringCT name(entry->GetName().CStr());
    name.Lower();
    type.name = name;
    const bool isClass = entry->IsClass();
    const ParamEntry& cls = *entry;
    RStringCT modelName;
    if (isClass && ClutterConfigString(cls, "model", modelName) && !modelName.IsEmpty()) {
      modelName.Lower();
      Ref<LODShapeWithShadow> model = ShapeBank::Global().New(modelName.CStr(), 0);
      if (model.NotNull() && model->NLevels() > 0) {
        type.model = model;
        type.object = new GroundClutter(model.GetRef());
      }
    }
    LODShape* model = type.model.GetRef();
    const bool swLighting = isClass && ClutterConfigFloat(cls, "swLighting") != 0.0f;
    if (model) {
      model->MakeLevelsPermanent(true);
      model->AddSpecialFlags(0x80000);
      if (Shape* level = ClutterFirstLevel(model)) {
        const bool grass = AdjustClutterMaterials(*level, swLighting);
        // Must follow AdjustClutterMaterials, whose result selects the value.
        SetClutterThermals(*model, grass ? 360.0f : 90000.0f);
      }
    }
    const float h = ClutterModelHeight(model);
    const float k = 1.0f / h;
    type.scaleMin = isClass ? ClutterConfigFloat(cls, "scaleMin") : 0.0f;
    type.scaleMax = isClass ? ClutterConfigFloat(cls, "scaleMax") : 0.0f;
    // Taller models are seen from further away: height 0.2 is paired with distances 20 and 50,
    // height 1 with 100 and 400.
    type.nearDistance = Interpolate(h, 0.2f, 1.0f, 20.0f, 100.0f);
    type.farDistance = Interpolate(h, 0.2f, 1.0f, 50.0f, 400.0f);
    clutterNear_ = std::min(clutterNear_, type.nearDistance);
    clutterFar_ = std::max(clutterFar_, type.farDistance);
    const float w = isClass ? ClutterConfigFloat(cls, "affectedByWind") : 0.0f;
    if (w <= 0.0f) {
      type.windStart = type.windFull = type.bendStart = type.bendFull = kClutterNever;
    } else {
      // The thresholds scale with 1/height, so short plants need stronger wind. With height 0.5, k
      // is 2: bending runs from 0.4 to 1.2 and wind starts at 0.7; affectedByWind 0.5 then puts
      // windFull at 0.3 / 0.5 + 0.7 = 1.3. The cap of 0.9 keeps windStart below 1, so windFull
      // stays above it.
      type.bendStart = 0.2f * k;
      type.bendFull = 0.6f * k;
      type.windStart = std::min(0.35f * k, 0.9f);
      type.windFull = type.windStart < 1.0f ? (1.0f - type.windStart) / w + type.windStart : 1.5f * type.windStart;
    }
    if (isClass) {
      ParamEntryPtr byGround = cls.FindEntry("colorByGround");
      // The setting only triggers the message; its value is not stored.
      if (byGround.NotNull() && !byGround->IsClass() && !byGround->IsArray() && byGround->GetFloat() > 0.0f) {
        ReportMessage("colorByGround no longer supported (used in %s)", cls.GetContext().CStr());
      }
      ParamEntryPtr surfaceColor = cls.FindEntry("surfaceColor");
      if (surfaceColor.NotNull()) type.hasSurfaceColor = ReadColor(*surfaceColor, type.surfaceColor);
    }
    if (model) CheckClutterAlpha(*model);
  }
  // 4. The rain drops.
  state.rainModel = Ref<LODShapeWithShadow>();
  // Model and object are cleared first, so a world with no Rain class, no raindrop name or no
  // usable model leaves both null instead of keeping the previous world's drops.
  state.rainObject = Ref<GroundClutter>();
  ParamEntryPtr rain = worldClass.FindEntry("Rain");
  RStringCT dropName;
  if (rain.NotNull() && rain->IsClass() && ClutterConfigString(*rain, "raindrop", dropName) && !dropName.IsEmpty()) {
    dropName.Lower();
    Ref<LODShapeWithShadow> model = ShapeBank::Global().New(dropName.CStr(), 0);
    if (model.NotNull() && model->NLevels() > 0) {
      model->MakeLevelsPermanent(true);
      model->AddSpecialFlags(0x80114);
      state.rainModel = model;
      state.rainObject = new GroundClutter(model.GetRef());
    }
  }
}

// Runs after LoadClutter. Indices are resolved for all surfaces first, because the position maps
// built in the last loop read them.
void Landscape::BindSurfaceClutter() {
  GTexMaterialBank().ForEach([&](TexMaterial* m) {
    if (m && m->IsLoaded()) BindClutterList(m->GetSurfaceInfo(), *this);
  });
  for (int i = 0; i < materials_.Size(); i++) {
    TexMaterial* m = materials_[i].GetRef();
    if (!m) continue;
    const int layers = TerrainLayerCount(*m);
    for (int j = 0; j < layers; j++) {
      if (Texture* t = TerrainLayerTexture(*m, j)) BindClutterList(t->GetSurfaceInfo(), *this);
    }
  }
  // The position maps of the terrain materials.
  const AutoArray<ClutterType>& types = Clutter().types;
  const int cells = ClutterCellsPerLand(*this);
  if (cells <= 0 && clutterGrid_ > 0.0f) {
    ReportMessage("clutterGrid %g too fine for land squares of %g m: no clutter", static_cast<double>(clutterGrid_),
                  static_cast<double>(landGrid_));
  }
  for (int i = 0; i < materials_.Size(); i++) {
    TexMaterial* m = materials_[i].GetRef();
    if (!m || m->GetPixelShaderID() != PSTerrainX) continue;
    // A material that already carries maps keeps them, which also covers one listed twice. Maps
    // for a new type list therefore need UnbindSurfaceClutter beforehand.
    if (dynamic_cast<GroundClutterPosMaps*>(m->GetCustomData())) continue;
    Ref<GroundClutterPosMaps> maps = new GroundClutterPosMaps;
    const int layers = std::min(TerrainLayerCount(*m), 6);
    for (int j = 0; j < layers; j++) {
      Texture* t = TerrainLayerTexture(*m, j);
      SurfaceInfo* surface = t ? t->GetSurfaceInfo() : nullptr;
      if (!surface || surface->GetClutterTypeCount() == 0) continue;
      uint32_t hash = 0;
      float tallest = 0.0f;
      bool resolved = false;
      for (int e = 0; e < surface->GetClutterTypeCount(); e++) {
        const int index = surface->GetClutterType(e).index;
        // Unresolved entries and types without a model count neither for the seed nor for the
        // height.
        if (index < 0 || index >= types.Size() || types[index].model.IsNull()) continue;
        // The order of entries matters: indices 2, 5 give 33 * 2 + 5 = 71, while 5, 2 give 167.
        // Unsigned arithmetic lets long lists wrap without undefined behaviour.
        hash = 33u * hash + static_cast<uint32_t>(index);
        const LODShape* model = types[index].model.GetRef();
        tallest = std::max(tallest, model->Max().y - model->Min().y);
        resolved = true;
      }
      // The layer's slot is left unfilled when nothing in its list can be drawn or there are no
      // cells.
      if (!resolved || cells <= 0) continue;
      Ref<GroundClutterPosMapWithTex> map = new GroundClutterPosMapWithTex;
      map->width = map->height = cells;
      map->seed = static_cast<int32_t>(hash);
      map->wantsTexture = tallest > 0.1f;
      // The whole list is copied, including entries skipped above, so positions in the map's list
      // match those in the surface's list.
      for (int e = 0; e < surface->GetClutterTypeCount(); e++) map->list.Add(surface->GetClutterType(e));
      if (map->wantsTexture) {
        // Without a registered maker the map is still attached, just with no texture made here.
        if (ClutterPosMapTextureMaker maker = GetClutterPosMapTextureMaker())
          map->texture = maker(*map, Clutter().cache->posMaps, types);
      }
      maps->layers[j] = map.GetRef();
    }
    // Attached even when no layer received a map, so the check at the top of the loop recognises
    // the material as done.
    m->SetCustomData(maps.GetRef());
  }
}

// Undoes BindSurfaceClutter: cached position maps are dropped, surface indices return to -1 and
// the maps leave their materials. Call it before the type list changes, so that no index refers to
// the wrong type.
void Landscape::UnbindSurfaceClutter() {
  ClutterState& state = Clutter();
  state.cache->posMaps.Clear();
  auto drop = [](TexMaterial* m) {
    if (!m) return;
    UnbindClutterList(m->GetSurfaceInfo());
    // The cast limits the removal to position maps; custom data of another kind stays on the
    // material.
    if (dynamic_cast<GroundClutterPosMaps*>(m->GetCustomData())) m->SetCustomData(nullptr);
  };
  GTexMaterialBank().ForEach([&](TexMaterial* m) {
    if (m && m->IsLoaded()) drop(m);
  });
  for (int i = 0; i < materials_.Size(); i++) {
    TexMaterial* m = materials_[i].GetRef();
    if (!m) continue;
    // Terrain materials are handled here whether loaded or not. One already visited through the
    // bank comes to no harm, since a second pass finds the indices at -1 and no maps left.
    drop(m);
    const int layers = TerrainLayerCount(*m);
    for (int j = 0; j < layers; j++) {
      if (Texture* t = TerrainLayerTexture(*m, j)) UnbindClutterList(t->GetSurfaceInfo());
    }
  }
}
