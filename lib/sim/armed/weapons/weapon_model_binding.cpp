// The binding of weapon types and their muzzles to the weapon's model, and the animation sources
// a weapon's model animations read.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/path_utils.hpp"
#include "entity/animation/animation_source.hpp"
#include "entity/entity_type.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/animation/animation_rt_bank.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "model/skeleton.hpp"
#include "render_base/texture.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/config_reads.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapon_object.hpp"

namespace {

using namespace armed_config;

// Where a sight's camera sits when its class names no camera point, before the model's centre.
const Vector3 kDefaultCamera(0.193f, 0.166f, 0.0f);
// Unit vector used where two points give no direction: it stands in for muzzle and laser
// directions and is the muzzle's direction when the model has no memory level.
const Vector3 kForward(0.0f, 0.0f, 1.0f);

// A null memory level and an empty name both answer false, so callers need not test either before
// asking.
bool NamesSelection(const Shape* memory, const RStringCT& name) {
  return memory && !name.IsEmpty() && memory->FindNamedSel(name.CStr()) >= 0;
}

// The unit vector from `from` to `to`; the fallback with the report line when they (nearly)
// coincide.
Vector3 Direction(const Vector3& to, const Vector3& from, const Vector3& fallback, const char* what,
                  const RStringCT& muzzle, const RStringCT& a, const RStringCT& b, bool report) {
  // The result points from `from` towards `to`, so the argument order decides the sign of each
  // direction in this file.
  const Vector3 d = to - from;
  // The limit is on the squared length, so points less than 0.1 apart count as coinciding: 0.05
  // apart gives 0.0025 and the fallback, 0.2 apart gives 0.04 and a normalized vector. This also
  // keeps a zero vector out of Normalized().
  if (d.SquareSize() < 0.01f) {
    if (report) LogMessage("Bad %s direction in %s:'%s'-'%s'", what, muzzle.CStr(), a.CStr(), b.CStr());
    return fallback;
  }
  return d.Normalized();
}

// A cursor key's record: filled from its cursor class when the key names one, else at its
// defaults.
void SetCursor(WeaponCursor& cursor, const RStringCT& name) {
  // Reset first, so that an empty name leaves plain defaults and nothing of an earlier binding
  // stays in the record.
  cursor = WeaponCursor();
  if (!name.IsEmpty()) cursor.Load(name.CStr());
}

// The entry of that name in a class (null without the class or the entry).
ParamEntryPtr ClassMember(const ParamEntryPtr& cls, const char* name) {
  // The class test comes before the lookup because the entry handed in may be a plain value or an
  // array.
  if (cls.IsNull() || !cls->IsClass()) return ParamEntryPtr();
  return cls->FindEntry(name);
}

// The muzzle's position, end and direction from the points its class names.
void ReadMuzzlePoints(MuzzleType& muzzle, const ParamEntryPtr& cls, const LODShape& model) {
  const RStringCT pos = ReqString(cls, "muzzlePos");
  const RStringCT end = ReqString(cls, "muzzleEnd");
  muzzle.muzzlePos = model.MemoryPoint(pos.CStr());
  muzzle.muzzleEnd = model.MemoryPoint(end.CStr());
  // Runs from the end point to the position point. The report is asked for only when the class
  // names both points; a class that leaves one out gets kForward silently.
  muzzle.muzzleDir = Direction(muzzle.muzzlePos, muzzle.muzzleEnd, kForward, "muzzle", muzzle.GetName(), pos, end,
                               !pos.IsEmpty() && !end.IsEmpty());
}

// The camera of a sight from class `cls` (the muzzle's own or an optics mode's).
void SetCamera(OpticsModePars& mode, const MuzzleType& muzzle, const ParamEntryPtr& cls, const LODShape& model) {
  // Reads muzzle.muzzleDir below, so the muzzle points must have been read before this is called.
  const Shape* memory = model.MemoryLevel();
  const RStringCT point = ReqString(cls, "memoryPointCamera");
  // The default is given in the coordinates of the model's file; taking off the bounding centre
  // moves it into those of the centred model.
  mode.cameraPos = NamesSelection(memory, point) ? model.MemoryPoint(point.CStr()) : kDefaultCamera - model.BoundingCenter();
  // The camera looks along the muzzle unless the class names a usable point of its own below.
  mode.cameraDir = muzzle.muzzleDir;
  if (const ParamEntryPtr dir = cls->FindEntry("cameraDir"); dir.NotNull() && !dir->IsClass()) {
    const RStringCT dirName = dir->GetValue();
    if (NamesSelection(memory, dirName)) {
      // The camera looks from the named point towards the camera position, the same sense as the
      // muzzle direction. Points that nearly coincide fall back to the muzzle's direction, with a
      // report.
      mode.cameraDir = Direction(mode.cameraPos, model.MemoryPoint(dirName.CStr()), muzzle.muzzleDir, "camera",
                                 muzzle.GetName(), point, dirName, true);
    }
  }
  // The angle above the horizontal plane, in radians: a direction of (0, 0.6, 0.8) gives
  // atan2(0.6, 0.8), about 0.64. atan2 also copes with a vertical direction, whose horizontal size
  // is 0.
  mode.cameraElevation = std::atan2(mode.cameraDir.y, mode.cameraDir.SizeXZ());
  mode.cameraAngle2 = 0.0f;
}

}  // namespace

// ---- MuzzleType

void MuzzleType::InitShape(const WeaponType& weapon, const LODShape* model) {
  // Binds the muzzle to the weapon's model, which may be null: optics model and cursors are then
  // still set up, while the points stay at the defaults of step 5. Without a config class nothing
  // is touched.
  const ParamEntryPtr& cls = configClass;
  if (cls.IsNull()) return;
  // 1-2.
  hasOpticsModes = cls->FindEntry("OpticsModes").NotNull();
  modelOpticsGiven = false;
  // A muzzle without an OpticsModes class keeps its sight in element 0 and reads it from the
  // muzzle's own class; a missing useModelOptics counts as true. Muzzles with the class are
  // handled in InitOpticsPoints.
  if (!hasOpticsModes && opticsModes.Size() > 0) {
    const ParamEntryPtr use = cls->FindEntry("useModelOptics");
    opticsModes[0].useModelOptics = use.NotNull() ? use->GetBool() : true;
  }
  // 3.
  const RStringCT optics = ReqString(cls, "modelOptics");
  // Taken off the old optics model before the reference goes, so that a repeated binding leaves no
  // handler for this muzzle on a model it no longer holds.
  if (opticsModel && opticsModel->HasLoadHandler(this)) opticsModel->RemoveLoadHandler(this);
  opticsModel = nullptr;
  if (!optics.IsEmpty()) {
    // Set for the name "-" too: that counts as an optics model being given, yet none is loaded, so
    // modelOpticsGiven can be true with a null opticsModel.
    modelOpticsGiven = true;
    if (std::strcmp(optics.CStr(), "-") != 0) {
      if (ShapeBank* bank = ShapeBank::Instance()) opticsModel = bank->New(NormalizeShapeName(optics).CStr(), true, false, false);
    }
  }
  // Registered once opticsModel is set; DeinitShape, or the next InitShape, takes the handler off
  // again.
  if (opticsModel) opticsModel->AddLoadHandler(this);
  // 4.
  SetCursor(cursor, ReqString(cls, "cursor"));
  SetCursor(cursorAim, ReqString(cls, "cursorAim"));
  cursorSize = ReqFloat(cls, "cursorSize");
  // 5.
  muzzlePos = muzzleEnd = Vector3(0.0f, 0.0f, 0.0f);
  // Defaults go in before the memory level is looked at, so a muzzle without a model still has a
  // unit direction, and its cartridge indices say "no point" with -1.
  muzzleDir = kForward;
  cartridgePosIndex = cartridgeVelIndex = -1;
  // 6.
  if (const Shape* memory = model ? model->MemoryLevel() : nullptr) {
    // Must precede SetCamera below, which starts from the muzzleDir read here.
    ReadMuzzlePoints(*this, cls, *model);
    const ParamEntryPtr laserPos = cls->FindEntry("irLaserPos");
    const ParamEntryPtr laserEnd = cls->FindEntry("irLaserEnd");
    // The laser needs both keys, and both must name selections that the memory level has; one
    // alone sets neither position nor direction.
    if (laserPos.NotNull() && laserEnd.NotNull()) {
      const RStringCT a = laserPos->GetValue();
      const RStringCT b = laserEnd->GetValue();
      if (NamesSelection(memory, a) && NamesSelection(memory, b)) {
        irLaserPos = model->MemoryPoint(a.CStr());
        // The beam runs from the irLaserEnd point towards irLaserPos, like the muzzle's pair.
        irLaserDir = Direction(irLaserPos, model->MemoryPoint(b.CStr()), kForward, "ir laser", GetName(), a, b, true);
      }
    }
    // Only the single sight of a muzzle without OpticsModes; the modes of the others get their
    // cameras in step 7.
    if (!hasOpticsModes && opticsModes.Size() > 0) SetCamera(opticsModes[0], *this, cls, *model);
    const RStringCT pos = ReqString(cls, "cartridgePos");
    const RStringCT vel = ReqString(cls, "cartridgeVel");
    // Both forms are kept: the index into the memory level's points and the position resolved now.
    cartridgePosIndex = memory->PointIndex(pos.CStr());
    cartridgeVelIndex = memory->PointIndex(vel.CStr());
    cartridgePos = model->MemoryPoint(pos.CStr());
    // The gap between the two points sets speed as well as direction: points 0.1 apart give a
    // velocity of size 5.
    cartridgeVel = (model->MemoryPoint(vel.CStr()) - cartridgePos) * 50.0f;
    if (flashLight.NotNull()) {
      flashLight->resolvedPosition = model->MemoryPoint(flashLight->position.CStr());
      const Vector3 from = model->MemoryPoint(flashLight->direction.CStr());
      // Points from the direction point to the light's position, again second point to first.
      flashLight->resolvedDirection = (flashLight->resolvedPosition - from).Normalized();
    }
  }
  // 7.
  InitOpticsPoints(weapon, model);
}

// Pairs the classes inside OpticsModes with the elements of opticsModes by order. It does nothing
// for a muzzle without that class, whose one sight InitShape has already set.
void MuzzleType::InitOpticsPoints(const WeaponType& weapon, const LODShape* model) {
  const ParamEntryPtr& cls = configClass;
  (void)ReqString(cls, "muzzlePos");
  (void)ReqString(cls, "muzzleEnd");
  const ParamEntryPtr list = cls->FindEntry("OpticsModes");
  if (list.IsNull() || !list->IsClass()) return;
  // Without a memory level the loop still sets useModelOptics for each mode but leaves points and
  // cameras alone.
  const bool memory = model && model->MemoryLevel();
  int index = 0;
  // Bounded by both lists, so surplus classes in the config cannot run past opticsModes.
  for (int i = 0; i < list->GetEntryCount() && index < opticsModes.Size(); i++) {
    const ParamEntryPtr entry = list->GetEntry(i);
    if (entry.IsNull() || !entry->IsClass()) continue;
    // The index moves on only for classes. With the entries {value, A, B}, A fills mode 0 and B
    // mode 1; using i here would shift them.
    OpticsModePars& mode = opticsModes[index++];
    mode.useModelOptics = ReqBool(entry, "useModelOptics");
    if (!memory) continue;
    ReadMuzzlePoints(*this, cls, *model);
    SetCamera(mode, *this, entry, *model);
  }
}

// Undoes what InitShape took hold of: the handler first, while the model is still referenced, then
// the model and the two cursor textures. The other values stay until the next InitShape writes
// them.
void MuzzleType::DeinitShape() {
  if (opticsModel && opticsModel->HasLoadHandler(this)) opticsModel->RemoveLoadHandler(this);
  opticsModel = nullptr;
  cursor.texture = nullptr;
  cursorAim.texture = nullptr;
}

// Called for the optics model, not the weapon's: this muzzle registers itself as load handler on
// opticsModel only.
void MuzzleType::ShapeLoaded(LODShape* shape) {
  if (!shape) return;
  if (shape->NLevels() > 0) {
    // The level is fetched locked and may come back null, hence the test even though the model has
    // levels.
    if (Shape* first = shape->GetLevelLocked(0)) first->RaiseTextureUsage(TextureUsageInterior);
    shape->AddSpecialFlags(0x800000);
  }
  // Without a config class the selection name is empty, and the fire animation is still
  // initialized for the model.
  const RStringCT selection = configClass.NotNull() ? ReqString(configClass, "selectionFireAnim") : RStringCT();
  fireAnimation.Init(shape, selection.CStr());
}

// Counterpart of ShapeLoaded: gives back the fire animation's setup for that model.
void MuzzleType::ShapeUnloaded(LODShape* shape) { fireAnimation.Deinit(shape); }

// The fire animation is set up per level as well; LevelUnloaded takes down the same level.
void MuzzleType::LevelLoaded(LODShape* shape, int level) { fireAnimation.InitLevel(shape, level); }

void MuzzleType::LevelUnloaded(LODShape* shape, int level) { fireAnimation.DeinitLevel(level); }

// The base binding runs first; only the extra cursor of the laser muzzle is added here.
void MuzzleTypeLaser::InitShape(const WeaponType& weapon, const LODShape* model) {
  MuzzleType::InitShape(weapon, model);
  SetCursor(cursorAimOn, ReqString(configClass, "cursorAimOn"));
}

// Extends the base release with the third cursor, whose texture the base class does not know.
void MuzzleTypeLaser::DeinitShape() {
  MuzzleType::DeinitShape();
  cursorAimOn.texture = nullptr;
}

// ---- WeaponType

LODShape* WeaponType::GetModelShape() const { return modelObject_ ? modelObject_->GetShape() : nullptr; }

// Counts one more use of the weapon's model and loads it on the first. Later uses pass null, which
// the overload ignores once the count is above 0; an empty model name also passes null, and there
// the first use binds the weapon without a model.
void WeaponType::AddShapeUse() {
  if (shapeUses_ > 0 || model.IsEmpty()) {
    AddShapeUse(nullptr);
    return;
  }
  Ref<LODShape> shape;
  // The local reference keeps the model alive until the overload has built the model object around
  // it.
  if (ShapeBank* bank = ShapeBank::Instance()) shape = bank->New(NormalizeShapeName(model).CStr(), ShapeBank::kShadow);
  AddShapeUse(shape.GetRef());
}

void WeaponType::AddShapeUse(LODShape* shape) {
  // The count goes up in any case; only the call that finds it at 0 binds. Each call therefore
  // needs its own ReleaseShapeUse.
  if (shapeUses_++ > 0) return;
  modelObject_ = nullptr;
  if (shape) {
    Ref<EntityType> plain(new EntityPlainType(""));
    modelObject_ = new WeaponObject(shape, plain.GetRef(), ObjectId(-1));
    // Added after modelObject_ is set, because ShapeLoaded and LevelLoaded find the model through
    // GetModelShape, which reads that object.
    shape->AddLoadHandler(this);
  } else {
    // No model means no handler to report a load, so the binding is called directly: muzzles and
    // hand animations need setting up even then.
    ShapeLoaded(nullptr);
  }
}

void WeaponType::ReleaseShapeUse() {
  // A release without a matching use is ignored and cannot push the count below 0; with three
  // uses, only the third release goes on.
  if (shapeUses_ <= 0 || --shapeUses_ > 0) return;
  if (LODShape* shape = GetModelShape()) {
    if (shape->HasLoadHandler(this)) shape->RemoveLoadHandler(this);
  } else {
    // Mirrors the direct ShapeLoaded(nullptr) of AddShapeUse.
    ShapeUnloaded(nullptr);
  }
  // Dropped last, since GetModelShape above takes the model from it.
  modelObject_ = nullptr;
}

// The model's own animations win over those of the class; null when neither exists.
const AnimationHolder* WeaponType::GetAnimations() const {
  const LODShape* shape = GetModelShape();
  if (shape && shape->GetAnimationHolder()) return shape->GetAnimationHolder();
  return animations_.Get();
}

AnimationRT* WeaponType::FindHandAnimation(const Skeleton* skeleton) const {
  for (const Ref<AnimationRT>& animation : handAnimations_) {
    // Skeletons are compared by pointer, so the caller must pass the same object that the
    // animation was made with.
    if (animation && animation->GetKey().skeleton.GetRef() == skeleton) return animation.GetRef();
  }
  return nullptr;
}

// Binds everything that depends on the model. A null model skips steps 1 to 3 but still
// initializes the muzzles and the hand animations.
void WeaponType::ShapeLoaded(LODShape* shape) {
  if (shape) {
    // 1. The weapon keeps the origin of its file: its points are where the hands hold it.
    shape->SetAutoCenter(false);
    // Calculated again after automatic centring is switched off, and before the muzzles read their
    // points in step 4.
    shape->CalculateBoundingSphere(true);
    const RStringCT selection = configClass.NotNull() ? ReqString(configClass, "selectionFireAnim") : RStringCT();
    fireAnimation.Init(shape, selection.CStr());
    if (shape->GetSkeleton() || !shape->SkeletonName().IsEmpty()) {
      shape->SetModelKind(2);
      shape->BindSkeleton();
    } else {
      shape->SetModelKind(0);
    }
    // 2. The class's animations, for a model that brings none of its own; one source each.
    if (!shape->GetAnimationHolder()) {
      const ParamEntryPtr cls = ClassMember(configClass, "Animations");
      if (cls.NotNull() && cls->IsClass()) {
        // The holder is made once and reused for later loads.
        if (!animations_) animations_.Reset(new AnimationHolder);
        animations_->Load(shape, cls);
      }
    }
    // Rebuilt from scratch on each load. Sources are added in the holder's order, so source i
    // drives animation i; a change that skips one would shift all that follow.
    animationSources_.Clear();
    if (const AnimationHolder* holder = GetAnimations()) {
      for (int i = 0; i < holder->Size(); i++) {
        animationSources_.Add(CreateAnimationSource((*holder)[i]->GetSource().CStr()));
      }
    }
  }
  // 3. A class that gives no htMin takes its heat values over the model's: any of the six it
  // gives otherwise replaces the model's.
  if (shape && !thermalGiven && configClass.NotNull()) {
    LODShape::ConfigValues values = shape->GetConfigValues();
    float* fields[] = {&values.htMin, &values.htMax, &values.afMax, &values.mfMax, &values.mFact, &values.tBody};
    const char* keys[] = {"htMin", "htMax", "afMax", "mfMax", "mFact", "tBody"};
    bool differs = false;
    for (int i = 0; i < 6; i++) {
      const ParamEntryPtr e = configClass->FindEntry(keys[i]);
      // A key that is missing, or is a class, leaves the model's value in place.
      if (e.IsNull() || e->IsClass()) continue;
      const float given = e->GetFloat();
      differs = differs || given != *fields[i];
      *fields[i] = given;
    }
    // Written back only when a given value really differs, so a class that repeats the model's
    // values does not touch the model.
    if (differs) shape->SetConfigValues(values);
  }
  // 4.
  for (const Ref<MuzzleType>& muzzle : muzzles) muzzle->InitShape(*this, shape);
  // 5. Pairs {skeleton, animation file}; an odd last item is ignored.
  handAnimations_.Clear();
  const ParamEntryPtr hands = ClassMember(configClass, "handAnim");
  if (hands.NotNull() && hands->IsArray()) {
    // The test on the second item drops an unpaired last one: with five items k = 0 and k = 1 pass
    // (1 < 5, 3 < 5), and k = 2 stops at 5 < 5.
    for (int k = 0; 2 * k + 1 < hands->GetSize(); k++) {
      const Ref<Skeleton> skeleton = SkeletonBank::NewByName((*hands)[2 * k].GetValue().CStr());
      const RStringCT file = NormalizeAnimationName((*hands)[2 * k + 1].GetValue());
      handAnimations_.Add(AnimationRTBank::New(file.CStr(), skeleton.GetRef(), false, false));
    }
  }
}

// Takes down what ShapeLoaded set up. With a null model there was no fire animation, source or
// class animation to release, so only muzzles and hand animations go.
void WeaponType::ShapeUnloaded(LODShape* shape) {
  handAnimations_.Clear();
  for (const Ref<MuzzleType>& muzzle : muzzles) muzzle->DeinitShape();
  if (shape) {
    fireAnimation.Deinit(shape);
    animationSources_.Clear();
    animations_.Clear();
  }
}

void WeaponType::LevelLoaded(LODShape* shape, int level) {
  // Calls for a model other than the current one are ignored.
  if (!shape || shape != GetModelShape()) return;
  fireAnimation.InitLevel(shape, level);
  // The class's animations are in use only when the model has none, the same choice as in
  // ShapeLoaded and GetAnimations.
  if (!shape->GetAnimationHolder() && animations_ && animations_->Size() > 0) animations_->LevelLoaded(shape, level);
}

void WeaponType::LevelUnloaded(LODShape* shape, int level) {
  if (!shape || shape != GetModelShape()) return;
  fireAnimation.DeinitLevel(level);
  // Same condition as in LevelLoaded, so that the two calls stay paired.
  if (!shape->GetAnimationHolder() && animations_ && animations_->Size() > 0) animations_->LevelUnloaded(shape, level);
}

// ---- Animation sources

float WeaponSourcePhase(WeaponSourceKind kind, const MagazineSlot* slot) {
  // No slot or no magazine gives 0 for each kind, WSKIsEmpty included: a weapon without a magazine
  // does not read as empty.
  const Magazine* magazine = slot ? slot->magazine.GetRef() : nullptr;
  if (!magazine) return 0.0f;
  const float reload = std::clamp(magazine->reload, 0.0f, 1.0f);
  switch (kind) {
    case WSKRevolving: {
      const MagazineType* type = magazine->GetType();
      const int count = type ? type->count : 0;
      // The reload share moves the phase smoothly from one round to the next: 5 rounds of 6 with
      // reload 0.5 give 5.5 / 6, about 0.92. A type without a count gives 0 instead of a division
      // by zero.
      return count > 0 ? (static_cast<float>(magazine->GetAmmo()) + reload) / static_cast<float>(count) : 0.0f;
    }
    case WSKReload:
      return reload;
    case WSKReloadMagazine: {
      const float share =
          magazine->reloadMagazineTotal > 0.0f ? magazine->reloadMagazine / magazine->reloadMagazineTotal : 0.0f;
      // Adds the slot's own state to the share of the magazine change: 0.2 with 1.5 of 3 gives
      // 0.7. The sum is capped at 1.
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
  // Reads the weapons of the entity itself, not the visual state passed in. Entities that are not
  // EntityAIFull, and those without this weapon, give 0.
  float GetPhase(const Entity* entity, const EntityVisualState& state) const override {
    const auto* armed = dynamic_cast<const EntityAIFull*>(entity);
    if (!armed) return 0.0f;
    const WeaponsState& weapons = armed->GetWeapons();
    const MagazineSlot* current = weapons.CurrentSlot();
    // The selected slot comes first when it holds this weapon, so that a weapon found in several
    // slots shows the one in use; otherwise the first slot with the weapon counts.
    const MagazineSlot* slot = current && current->weapon.GetRef() == weapon_ ? current : nullptr;
    for (size_t i = 0; !slot && i < weapons.magazineSlots.size(); i++) {
      if (weapons.magazineSlots[i].weapon.GetRef() == weapon_) slot = &weapons.magazineSlots[i];
    }
    return WeaponSourcePhase(kind_, slot);
  }

private:
  WeaponSourceKind kind_;
  // A plain pointer: the weapon type holds these sources in animationSources_, and a counted
  // reference back would keep both alive. A source must not be asked for its phase after its type
  // is gone.
  const WeaponType* weapon_;
};

}  // namespace

Ref<AnimationSource> WeaponType::CreateAnimationSource(const char* name) const {
  const char* n = name ? name : "";
  static const std::pair<const char*, WeaponSourceKind> kWeaponSources[] = {
      {"revolving", WSKRevolving}, {"reload", WSKReload}, {"reloadmagazine", WSKReloadMagazine}, {"isempty", WSKIsEmpty}};
  // The weapon's own names are tried first, without regard to case; the source keeps the spelling
  // that was asked for.
  for (const auto& [sourceName, kind] : kWeaponSources) {
    if (CompareNoCase(n, sourceName) == 0) return Ref<AnimationSource>(new WeaponModelSource(n, kind, this));
  }
  if (CompareNoCase(n, "clockHour") == 0) return Ref<AnimationSource>(new AnimationSourceClockHour(n));
  if (CompareNoCase(n, "clockMinute") == 0) return Ref<AnimationSource>(new AnimationSourceClockMinute(n));
  if (CompareNoCase(n, "clockSecond") == 0) return Ref<AnimationSource>(new AnimationSourceClockSecond(n));
  // An unknown name is reported and then served by the time source, so the result is never null
  // and the list of sources keeps its order.
  if (CompareNoCase(n, "time") != 0) LogMessage("%s - unknown animation source %s", name_.CStr(), n);
  return Ref<AnimationSource>(new AnimationSourceTime("time"));
}
