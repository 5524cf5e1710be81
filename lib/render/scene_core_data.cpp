// The shapes the whole program draws its effects, decals, lights and diagnostics with, loaded
// from "CfgCoreData" the first time the scene gets a landscape.

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "entity/object_subclasses.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "model/sprite_model.hpp"
#include "render/scene.hpp"
#include "render/textures/line_shape.hpp"
#include "render/textures/preloaded_textures.hpp"
#include "render_base/texture_bank.hpp"
#include "app/diagnostics/progress.hpp"

namespace {

// Shape flags: decals (craters, blood), cloudlets, footsteps, diagnostics and the lights.
constexpr uint32_t kDecalFlags = 0x28c132;
// The vertex clip flag of points that lie on the surface.
constexpr uint32_t kDecalClipFlag = 0x100;
constexpr uint32_t kCloudletFlags = 0x28c130;
constexpr uint32_t kFootstepFlags = 0x280132;
constexpr uint32_t kDiagnosticFlags = 0x280100;
constexpr uint32_t kLightFlags = 0x8028c930;
constexpr uint32_t kLineShapeFlags = 0x40000800;
constexpr int kDecalBankFlags = 32;

// A missing entry is reported by the configuration's own "No entry" line and names nothing; a
// configuration without the class at all is reported once by LoadCoreShapes, not per entry.
RStringCT CoreDataName(const char* key) {
  const ParamEntryPtr core = MainConfig().FindEntry("CfgCoreData");
  if (core.IsNull() || !core->IsClass()) return RStringCT();
  const ParamEntryPtr entry = core >> key;
  if (entry.IsNull() || entry->IsError() || entry->IsClass() || entry->IsArray()) return RStringCT();
  return entry->GetValue();
}

// No model for an empty name: the bank would only report that it cannot open "".
Ref<LODShapeWithShadow> LoadShape(const char* key, int flags) {
  const RStringCT name = CoreDataName(key);
  if (name.GetLength() == 0) return nullptr;
  return ShapeBank::Global().New(name.CStr(), flags);
}

// Decals lie on the ground: the flags on the model, its levels and their sections, and every
// vertex of every loaded level marked as lying on the surface.
void PrepareDecal(LODShapeWithShadow* shape) {
  if (!shape) return;
  shape->AddSpecialFlags(kDecalFlags);
  for (int i = 0; i < shape->NLevels(); i++) {
    if (!shape->GetLevelLocked(i)) continue;
    ShapeUsed used = shape->LevelLocked(i);
    if (Shape* level = used.GetShape()) level->OrClipFlags(kDecalClipFlag);
  }
}

// Lights glow by themselves: no main light, fog through alpha, only the emissive colour k.
void PrepareLightMaterial(LODShapeWithShadow* shape, float k) {
  if (!shape) return;
  // Levels still streamed become the model's own first, as for any change of its flags.
  shape->MakeLevelsPermanent(false);
  if (shape->NLevels() < 1) return;
  shape->AddSpecialFlags(kLightFlags);
  ShapeUsed used = shape->LevelLocked(0);
  Shape* level = used.GetShape();
  if (!level) return;
  Ref<TexMaterial> material(new TexMaterial());
  material->SetMainLight(MLNone);
  material->SetFogMode(FMAlpha);
  const Color black(0.0f, 0.0f, 0.0f, 1.0f);
  material->SetColors(Color(k, k, k, 1.0f), black, black, black, black, 0.0f);
  AutoArray<ShapeSection>& sections = level->Sections();
  for (int s = 0; s < sections.Size(); s++) sections[s].SetMaterial(material.GetRef());
  // The sections' new material: the level's vertex-data class is worked out again, and the
  // level is no longer drawn instanced.
  level->ClearShadowDrawingMarks();
}

void AddFlags(LODShapeWithShadow* shape, uint32_t flags) {
  if (shape) shape->AddSpecialFlags(flags);
}

// The texture the line is drawn with: the first of the preloaded core textures, or the bank's
// default texture while nothing has been preloaded (a scene built before start-up's preload).
Texture* LineShapeTexture() {
  Texture* texture = FirstPreloadedTexture();
  return texture ? texture : GetDefaultTexture();
}

}  // namespace

void Scene::LoadCoreShapes() {
  if (MainConfig().FindEntry("CfgCoreData").IsNull()) (void)(MainConfig() >> "CfgCoreData");
  auto shape = [this](CoreShape which) -> Ref<LODShapeWithShadow>& { return coreShapes_[static_cast<int>(which)]; };

  shape(CoreShape::craterShell) = LoadShape("craterShell", kDecalBankFlags);
  PrepareDecal(shape(CoreShape::craterShell).GetRef());
  shape(CoreShape::craterBullet) = LoadShape("craterBullet", kDecalBankFlags);
  PrepareDecal(shape(CoreShape::craterBullet).GetRef());
  shape(CoreShape::slopBlood) = LoadShape("slopBlood", kDecalBankFlags);
  PrepareDecal(shape(CoreShape::slopBlood).GetRef());

  static constexpr struct {
    const char* key;
    CoreShape member;
  } kCloudlets[] = {{"cloudletBasic", CoreShape::cloudletBasic},
                    {"cloudletFire", CoreShape::cloudletFire},
                    {"cloudletFireD", CoreShape::cloudletFireD},
                    {"cloudletWater", CoreShape::cloudletWater},
                    {"cloudletMissile", CoreShape::cloudletMissile}};
  for (const auto& cloudlet : kCloudlets) {
    const RStringCT name = CoreDataName(cloudlet.key);
    if (name.GetLength() == 0) continue;
    LoadSpriteModel(name.CStr(), 0, shape(cloudlet.member), true, true);
    AddFlags(shape(cloudlet.member).GetRef(), kCloudletFlags);
  }

  if (engine_) engine_->SetThermalConversionTexture(LoadTextureByName(CoreDataName("textureTIConversion").CStr()));
  ProgressRefresh();

  static constexpr struct {
    const char* key;
    CoreShape member;
    float emissive;
  } kLights[] = {{"cobraLight", CoreShape::cobraLight, 0.005f},
                 {"sphereLight", CoreShape::sphereLight, 1.0f},
                 {"halfLight", CoreShape::halfLight, 0.005f},
                 {"marker", CoreShape::marker, 1.0f}};
  for (const auto& light : kLights) {
    shape(light.member) = LoadShape(light.key, 0);
    PrepareLightMaterial(shape(light.member).GetRef(), light.emissive);
  }

  shape(CoreShape::footStepL) = LoadShape("footStepL", kDecalBankFlags);
  AddFlags(shape(CoreShape::footStepL).GetRef(), kFootstepFlags);
  shape(CoreShape::footStepR) = LoadShape("footStepR", kDecalBankFlags);
  AddFlags(shape(CoreShape::footStepR).GetRef(), kFootstepFlags);

  shape(CoreShape::paperCarModel) = LoadShape("paperCarModel", ShapeBank::kReversed | ShapeBank::kShadow);

  static constexpr struct {
    const char* key;
    CoreShape member;
  } kDiagnostics[] = {{"halfSpaceModel", CoreShape::halfSpaceModel}, {"forceArrowModel", CoreShape::forceArrowModel},
                      {"sphereModel", CoreShape::sphereModel},       {"rectangleModel", CoreShape::rectangleModel},
                      {"rayModel", CoreShape::rayModel},             {"gunLightModel", CoreShape::gunLightModel}};
  for (const auto& diagnostic : kDiagnostics) {
    shape(diagnostic.member) = LoadShape(diagnostic.key, 0);
    AddFlags(shape(diagnostic.member).GetRef(), kDiagnosticFlags);
  }
  ProgressRefresh();

  shape(CoreShape::lineShape) = BuildLineShape(LineShapeTexture());
  AddFlags(shape(CoreShape::lineShape).GetRef(), kLineShapeFlags);

  Ref<LODShapeWithShadow> collision = LoadShape("collisionShape", 0);
  AddFlags(collision.GetRef(), kDiagnosticFlags);
  collisionShape_ = collision ? Ref<ObjectColored>(new ObjectColored(collision.GetRef(), -1, ObjectId())) : nullptr;
}
