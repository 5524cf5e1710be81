// The binding of weapon types and their muzzles to the weapon's model, and the animation sources
// a weapon's model animations read.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "armed/config_reads.hpp"
#include "armed/entity_ai.hpp"
#include "armed/weapon_types.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/path_utils.hpp"
#include "entity/animation/animation_source.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "render_base/texture.hpp"

namespace {

using namespace armed_config;

// Where a sight's camera sits when its class names no camera point, before the model's centre.
const Vector3 kDefaultCamera(0.193f, 0.166f, 0.0f);
// Stands in for muzzle and laser directions when their two points are too close to give one, and
// is the muzzle direction when there is no model or no memory level.
const Vector3 kForward(0.0f, 0.0f, 1.0f);

// False for a missing memory level, an empty name or a name the level does not have, so callers
// can choose their fallback before they ask for the point.
bool NamesSelection(const Shape* memory, const RStringCT& name) {
  return memory && !name.IsEmpty() && memory->FindNamedSel(name.CStr()) >= 0;
}

// The unit vector from `from` to `to`; the fallback with the report line when they (nearly)
// coincide.
Vector3 Direction(const Vector3& to, const Vector3& from, const Vector3& fallback, const char* what,
                  const RStringCT& muzzle, const RStringCT& a, const RStringCT& b, bool report) {
  const Vector3 d = to - from;
  // The limit is on the squared distance, so points less than 0.1 apart count as coinciding: 0.08
  // apart gives 0.0064 and the fallback, 0.12 apart gives 0.0144 and a real direction. It also
  // keeps Normalized away from a zero vector.
  if (d.SquareSize() < 0.01f) {
    if (report) LogMessage("Bad %s direction in %s:'%s'-'%s'", what, muzzle.CStr(), a.CStr(), b.CStr());
    return fallback;
  }
  return d.Normalized();
}

// The whole cursor is reset before it is named, so nothing found for an earlier name, its texture
// included, survives under the new one.
void SetCursor(WeaponCursor& cursor, const RStringCT& name) {
  cursor = WeaponCursor();
  cursor.name = name;
}

// The muzzle's position, end and direction from the points its class names.
void ReadMuzzlePoints(MuzzleType& muzzle, const ParamEntryPtr& cls, const LODShape& model) {
  const RStringCT pos = ReqString(cls, "muzzlePos");
  const RStringCT end = ReqString(cls, "muzzleEnd");
  muzzle.muzzlePos = model.MemoryPoint(pos.CStr());
  muzzle.muzzleEnd = model.MemoryPoint(end.CStr());
  // The direction runs from muzzleEnd to muzzlePos. A class that leaves either name empty gets the
  // forward direction without a report; only two named points that coincide are reported.
  muzzle.muzzleDir = Direction(muzzle.muzzlePos, muzzle.muzzleEnd, kForward, "muzzle", muzzle.GetName(), pos, end,
                               !pos.IsEmpty() && !end.IsEmpty());
}

// The camera of a sight from class `cls` (the muzzle's own or an optics mode's).
void SetCamera(OpticsModePars& mode, const MuzzleType& muzzle, const ParamEntryPtr& cls, const LODShape& model) {
  const Shape* memory = model.MemoryLevel();
  const RStringCT point = ReqString(cls, "memoryPointCamera");
  // The default is shifted by the bounding centre: with a centre of (0, 0.1, 0) the camera sits at
  // (0.193, 0.066, 0).
  mode.cameraPos = NamesSelection(memory, point) ? model.MemoryPoint(point.CStr()) : kDefaultCamera - model.BoundingCenter();
  // Needs muzzleDir to be current, so ReadMuzzlePoints has to run before this function. The value
  // stays when the class gives no usable cameraDir.
  mode.cameraDir = muzzle.muzzleDir;
  if (const ParamEntryPtr dir = cls->FindEntry("cameraDir"); dir.NotNull() && !dir->IsClass()) {
    const RStringCT dirName = dir->GetValue();
    if (NamesSelection(memory, dirName)) {
      // The view runs from the named point to the camera, so that point lies behind the camera. If
      // the two coincide, the muzzle's direction is used and the class is reported.
      mode.cameraDir = Direction(mode.cameraPos, model.MemoryPoint(dirName.CStr()), muzzle.muzzleDir, "camera",
                                 muzzle.GetName(), point, dirName, true);
    }
  }
  // Radians above the horizontal plane; atan2 also copes with a camera looking straight up, where
  // SizeXZ is 0.
  mode.cameraElevation = std::atan2(mode.cameraDir.y, mode.cameraDir.SizeXZ());
  mode.cameraAngle2 = 0.0f;
}

}  // namespace

// ---- MuzzleType

void MuzzleType::InitShape(const WeaponType& weapon, const LODShape* model) {
  const ParamEntryPtr& cls = configClass;
  if (cls.IsNull()) return;
  // 1-2.
  hasOpticsModes = cls->FindEntry("OpticsModes").NotNull();
  modelOpticsGiven = false;
  // Without an OpticsModes class the muzzle itself describes its single sight, held in mode 0,
  // which uses the model optics unless the class says otherwise. With one, InitOpticsPoints fills
  // the modes.
  if (!hasOpticsModes && opticsModes.Size() > 0) {
    const ParamEntryPtr use = cls->FindEntry("useModelOptics");
    opticsModes[0].useModelOptics = use.NotNull() ? use->GetBool() : true;
  }
  // 3.
  const RStringCT optics = ReqString(cls, "modelOptics");
  // Cleared first, so that an empty name, "-" or a missing shape bank leaves no optics model from
  // an earlier binding.
  opticsModel = nullptr;
  if (!optics.IsEmpty()) {
    modelOpticsGiven = true;
    // "-" counts as given but loads nothing: modelOpticsGiven is true while opticsModel stays
    // null, unlike an empty name, which leaves both unset.
    if (std::strcmp(optics.CStr(), "-") != 0) {
      if (ShapeBank* bank = ShapeBank::Instance()) opticsModel = bank->New(NormalizeShapeName(optics).CStr(), true, false, false);
    }
  }
  // 4.
  SetCursor(cursor, ReqString(cls, "cursor"));
  SetCursor(cursorAim, ReqString(cls, "cursorAim"));
  cursorSize = ReqFloat(cls, "cursorSize");
  // 5.
  muzzlePos = muzzleEnd = Vector3(0.0f, 0.0f, 0.0f);
  // These defaults are what a muzzle keeps when the model is null or has no memory level, since
  // the whole block below is then skipped.
  muzzleDir = kForward;
  cartridgePosIndex = cartridgeVelIndex = -1;
  // 6.
  if (const Shape* memory = model ? model->MemoryLevel() : nullptr) {
    ReadMuzzlePoints(*this, cls, *model);
    const ParamEntryPtr laserPos = cls->FindEntry("irLaserPos");
    const ParamEntryPtr laserEnd = cls->FindEntry("irLaserEnd");
    if (laserPos.NotNull() && laserEnd.NotNull()) {
      const RStringCT a = laserPos->GetValue();
      const RStringCT b = laserEnd->GetValue();
      // Both points must exist in the memory level; otherwise the laser's position and direction
      // are left as they were.
      if (NamesSelection(memory, a) && NamesSelection(memory, b)) {
        irLaserPos = model->MemoryPoint(a.CStr());
        irLaserDir = Direction(irLaserPos, model->MemoryPoint(b.CStr()), kForward, "ir laser", GetName(), a, b, true);
      }
    }
    if (!hasOpticsModes && opticsModes.Size() > 0) SetCamera(opticsModes[0], *this, cls, *model);
    const RStringCT pos = ReqString(cls, "cartridgePos");
    const RStringCT vel = ReqString(cls, "cartridgeVel");
    cartridgePosIndex = memory->PointIndex(pos.CStr());
    cartridgeVelIndex = memory->PointIndex(vel.CStr());
    cartridgePos = model->MemoryPoint(pos.CStr());
    // The velocity is 50 times the offset from cartridgePos to the cartridgeVel point: points 0.04
    // apart give a speed of 2.
    cartridgeVel = (model->MemoryPoint(vel.CStr()) - cartridgePos) * 50.0f;
    if (flashLight.NotNull()) {
      flashLight->resolvedPosition = model->MemoryPoint(flashLight->position.CStr());
      const Vector3 from = model->MemoryPoint(flashLight->direction.CStr());
      flashLight->resolvedDirection = (flashLight->resolvedPosition - from).Normalized();
    }
  }
  // 7.
  InitOpticsPoints(weapon, model);
}

// Relies on InitShape having returned already for a null class. It gives each class inside
// OpticsModes its own sight, in the order they stand there.
void MuzzleType::InitOpticsPoints(const WeaponType& weapon, const LODShape* model) {
  const ParamEntryPtr& cls = configClass;
  (void)ReqString(cls, "muzzlePos");
  (void)ReqString(cls, "muzzleEnd");
  const ParamEntryPtr list = cls->FindEntry("OpticsModes");
  if (list.IsNull() || !list->IsClass()) return;
  const bool memory = model && model->MemoryLevel();
  int index = 0;
  // i walks all entries while index advances only on classes, so plain values in between do not
  // shift the modes: a value, class A, class B fill modes 0 and 1 from A and B. Classes beyond the
  // size of opticsModes are ignored.
  for (int i = 0; i < list->GetEntryCount() && index < opticsModes.Size(); i++) {
    const ParamEntryPtr entry = list->GetEntry(i);
    if (entry.IsNull() || !entry->IsClass()) continue;
    OpticsModePars& mode = opticsModes[index++];
    mode.useModelOptics = ReqBool(entry, "useModelOptics");
    // Without a memory level a mode still gets its useModelOptics, but its camera is not touched.
    if (!memory) continue;
    ReadMuzzlePoints(*this, cls, *model);
    SetCamera(mode, *this, entry, *model);
  }
}

// Lets go of the optics model and the textures only; names, points and directions stay until the
// next InitShape works them out again.
void MuzzleType::DeinitShape() {
  opticsModel = nullptr;
  cursor.texture = nullptr;
  cursorAim.texture = nullptr;
}

void MuzzleTypeLaser::InitShape(const WeaponType& weapon, const LODShape* model) {
  MuzzleType::InitShape(weapon, model);
  SetCursor(cursorAimOn, ReqString(configClass, "cursorAimOn"));
}

void MuzzleTypeLaser::DeinitShape() {
  MuzzleType::DeinitShape();
  cursorAimOn.texture = nullptr;
}

// ---- WeaponType

void WeaponType::AddShapeUse() {
  // A further use only has to be counted, so the bank is not asked again. A weapon without a model
  // name also passes null, and its first use then sets up the muzzles from their classes alone.
  if (shapeUses_ > 0 || model.IsEmpty()) {
    AddShapeUse(nullptr);
    return;
  }
  Ref<LODShape> shape;
  if (ShapeBank* bank = ShapeBank::Instance()) shape = bank->New(NormalizeShapeName(model).CStr(), ShapeBank::kShadow);
  AddShapeUse(shape.GetRef());
}

void WeaponType::AddShapeUse(LODShape* shape) {
  // Only the first use binds a shape; one passed with a later use is ignored. Each use needs its
  // own ReleaseShapeUse.
  if (shapeUses_++ > 0) return;
  modelShape_ = shape;
  if (modelShape_) {
    modelShape_->AddLoadHandler(this);
  } else {
    // There is no shape to report its loading, so the muzzles are initialised directly.
    ShapeLoaded(nullptr);
  }
}

void WeaponType::ReleaseShapeUse() {
  // A release without a use does nothing and cannot take the count below zero; only the release
  // that brings it to zero goes on.
  if (shapeUses_ <= 0 || --shapeUses_ > 0) return;
  if (modelShape_) {
    modelShape_->RemoveLoadHandler(this);
  } else {
    ShapeUnloaded(nullptr);
  }
  // Cleared last, because the branch above uses it to tell whether a load handler was registered.
  modelShape_ = nullptr;
}

void WeaponType::ShapeLoaded(LODShape* shape) {
  // The weapon keeps the origin of its file: its points are where the hands hold it.
  if (shape) {
    // Centring is switched off and the sphere recalculated before the muzzles are initialised
    // below, as they read the model's points and bounding centre.
    shape->SetAutoCenter(false);
    shape->CalculateBoundingSphere(true);
  }
  // A class that gives no htMin takes its heat values over the model's: any of the six it
  // gives otherwise replaces the model's.
  if (shape && !thermalGiven && configClass.NotNull()) {
    LODShape::ConfigValues values = shape->GetConfigValues();
    // The two arrays run in parallel: a key and its field must keep the same index, and the loop's
    // 6 must match their length.
    float* fields[] = {&values.htMin, &values.htMax, &values.afMax, &values.mfMax, &values.mFact, &values.tBody};
    const char* keys[] = {"htMin", "htMax", "afMax", "mfMax", "mFact", "tBody"};
    bool differs = false;
    for (int i = 0; i < 6; i++) {
      const ParamEntryPtr e = configClass->FindEntry(keys[i]);
      if (e.IsNull() || e->IsClass()) continue;
      const float given = e->GetFloat();
      // Compared before the field is overwritten, so values equal to the model's do not cause
      // SetConfigValues to be called.
      differs = differs || given != *fields[i];
      *fields[i] = given;
    }
    if (differs) shape->SetConfigValues(values);
  }
  for (const Ref<MuzzleType>& muzzle : muzzles) muzzle->InitShape(*this, shape);
}

void WeaponType::ShapeUnloaded(LODShape* shape) {
  for (const Ref<MuzzleType>& muzzle : muzzles) muzzle->DeinitShape();
}

// ---- Animation sources

float WeaponSourcePhase(WeaponSourceKind kind, const MagazineSlot* slot) {
  // A missing slot and a slot without a magazine both give 0 for every kind, so "isempty" is 1
  // only for a magazine that is present and has run out.
  const Magazine* magazine = slot ? slot->magazine.GetRef() : nullptr;
  if (!magazine) return 0.0f;
  const float reload = std::clamp(magazine->reload, 0.0f, 1.0f);
  switch (kind) {
    case WSKRevolving: {
      const MagazineType* type = magazine->GetType();
      const int count = type ? type->count : 0;
      // The rounds left plus the reload progress, as a share of the magazine's capacity: 4 of 6
      // rounds at reload 0.5 give 0.75. It is not capped, so 6 of 6 at 0.5 gives about 1.08.
      return count > 0 ? (static_cast<float>(magazine->GetAmmo()) + reload) / static_cast<float>(count) : 0.0f;
    }
    case WSKReload:
      return reload;
    case WSKReloadMagazine: {
      const float share =
          magazine->reloadMagazineTotal > 0.0f ? magazine->reloadMagazine / magazine->reloadMagazineTotal : 0.0f;
      // The slot's own reload state is added to the share of the magazine change and capped at 1:
      // 0.25 with 1.5 of 3 gives 0.75.
      return std::min(1.0f, slot->reloadState + share);
    }
    case WSKIsEmpty:
      return magazine->GetAmmo() <= 0 ? 1.0f : 0.0f;
  }
  return 0.0f;
}

namespace {

// A weapon-model source: the slot of the entity's own weapons that holds the weapon.
class WeaponModelSource : public AnimationSource {
public:
  WeaponModelSource(const char* name, WeaponSourceKind kind, const WeaponType* weapon)
      : AnimationSource(name), kind_(kind), weapon_(weapon) {}
  float GetPhase(const Entity* entity, const EntityVisualState& state) const override {
    const auto* armed = dynamic_cast<const EntityAIFull*>(entity);
    // Also taken for a null entity, as the cast then yields null.
    if (!armed) return 0.0f;
    const WeaponsState& weapons = armed->GetWeapons();
    const MagazineSlot* current = weapons.CurrentSlot();
    // The selected slot wins if it holds this weapon, since several slots may hold the same one;
    // otherwise the first such slot in order is used, and none gives phase 0.
    const MagazineSlot* slot = current && current->weapon.GetRef() == weapon_ ? current : nullptr;
    for (size_t i = 0; !slot && i < weapons.magazineSlots.size(); i++) {
      if (weapons.magazineSlots[i].weapon.GetRef() == weapon_) slot = &weapons.magazineSlots[i];
    }
    return WeaponSourcePhase(kind_, slot);
  }

private:
  WeaponSourceKind kind_;
  // Not held: the source must not be used after the weapon type that made it is gone.
  const WeaponType* weapon_;
};

}  // namespace

// Never returns null: names are compared without case, and an unknown or null name is reported and
// gets the time source.
Ref<AnimationSource> WeaponType::CreateAnimationSource(const char* name) const {
  const char* n = name ? name : "";
  static const std::pair<const char*, WeaponSourceKind> kWeaponSources[] = {
      {"revolving", WSKRevolving}, {"reload", WSKReload}, {"reloadmagazine", WSKReloadMagazine}, {"isempty", WSKIsEmpty}};
  for (const auto& [sourceName, kind] : kWeaponSources) {
    if (CompareNoCase(n, sourceName) == 0) return Ref<AnimationSource>(new WeaponModelSource(n, kind, this));
  }
  if (CompareNoCase(n, "clockHour") == 0) return Ref<AnimationSource>(new AnimationSourceClockHour(n));
  if (CompareNoCase(n, "clockMinute") == 0) return Ref<AnimationSource>(new AnimationSourceClockMinute(n));
  if (CompareNoCase(n, "clockSecond") == 0) return Ref<AnimationSource>(new AnimationSourceClockSecond(n));
  if (CompareNoCase(n, "time") != 0) LogMessage("%s - unknown animation source %s", name_.CStr(), n);
  // Reached for "time" itself and for unknown names alike; the source is called "time" whatever
  // name was asked for.
  return Ref<AnimationSource>(new AnimationSourceTime("time"));
}
