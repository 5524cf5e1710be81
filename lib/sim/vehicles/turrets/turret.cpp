// Turret types read from the vehicle class's `Turrets` tree, and the live turrets: the tree
// walks, stabilisation and the per-step turning, locking and hatch of each turret.

#include "sim/vehicles/turrets/turret.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>

#include "config/archive/param_archive_forms.hpp"
#include "config/main/config_value_helpers.hpp"
#include "config/tree/param_value.hpp"
#include "core/math/math_utils.hpp"
#include "core/strings/path_utils.hpp"
#include "entity/archive/object_link.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/animation/animation_type.hpp"
#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/types/config_reads.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

using namespace armed_config;

constexpr float kDegToRad = 0.017453292f;

// Accepts a single value or an array; a class, a missing entry or an error gives an empty list.
// The list is cleared first, so one array can be reused for several entries, as the TurretType
// constructor does.
void ReadNames(const ParamEntryPtr& entry, AutoArray<RStringCT>& out) {
  out.Clear();
  if (entry.IsNull() || entry->IsError()) return;
  if (!entry->IsArray()) {
    if (!entry->IsClass()) out.Add(entry->GetValue());
    return;
  }
  for (int i = 0; i < entry->GetSize(); i++) out.Add((*entry)[i].GetValue());
}

// One view per class entry of `list` when the turret class has it, else one from `single`.
void LoadViews(AutoArray<ViewPars>& views, const ParamEntryPtr& cls, const char* list, const char* single) {
  views.Clear();
  // A `list` class without class entries gives no views at all, since `single` is not consulted
  // then. Users of the views therefore check the size before they take the first one.
  if (const ParamEntryPtr entries = cls->FindEntry(list); entries && entries->IsClass()) {
    for (int i = 0; i < entries->GetEntryCount(); i++) {
      const ParamEntryPtr view = entries->GetEntry(i);
      // Entries that are not classes are skipped without taking an index. BindViewModels counts
      // the same way, which keeps model i with view i.
      if (!view->IsClass()) continue;
      views.Add(ViewPars());
      views[views.Size() - 1].Load(view);
    }
    return;
  }
  views.Add(ViewPars());
  views[0].Load(cls >> single);
}

// The optics model a view class names under `key` (none for an empty name), prepared for
// drawing over the optics view.
Ref<LODShape> LoadOpticsModel(const ParamEntryPtr& cls, const char* key) {
  if (cls.IsNull() || !cls->IsClass()) return nullptr;
  const ParamEntryPtr entry = cls->FindEntry(key);
  if (entry.IsNull() || entry->IsClass() || entry->IsArray()) return nullptr;
  const RStringCT name = entry->GetValue();
  ShapeBank* bank = ShapeBank::Instance();
  if (name.IsEmpty() || !bank) return nullptr;
  Ref<LODShape> model = bank->New(NormalizeShapeName(name).CStr(), false, false, false).GetRef();
  if (model && model->NLevels() > 0) model->AddSpecialFlags(0x800000);
  return model;
}

// One model per view: from each class entry of the list `list` in order, or (without the list)
// the turret class's own for the first view.
void BindViewModels(std::vector<Ref<LODShape>>& models, int views, const ParamEntryPtr& cls, const char* list,
                    const char* key) {
  // Starts with one null model per view, so a view whose model is missing still holds its place in
  // the list.
  models.assign(static_cast<size_t>(std::max(views, 0)), Ref<LODShape>());
  if (cls.IsNull() || !cls->IsClass()) return;
  if (const ParamEntryPtr entries = cls->FindEntry(list); entries && entries->IsClass()) {
    int index = 0;
    // `index` advances on class entries and `i` on every entry. With a value, then two classes,
    // the classes get models 0 and 1. The bound on `views` keeps the writes inside the vector.
    for (int i = 0; i < entries->GetEntryCount() && index < views; i++) {
      const ParamEntryPtr view = entries->GetEntry(i);
      if (view->IsClass()) models[static_cast<size_t>(index++)] = LoadOpticsModel(view, key);
    }
  } else if (views > 0) {
    models[0] = LoadOpticsModel(cls, key);
  }
}

// The forward axis of a turret turned by `turn` with its gun raised by `elevation`.
Vector3 AimDirection(float elevation, float turn) {
  // The gun is raised first and the body turned afterwards, so the elevation is measured in the
  // turned body's own frame. GetAimOrientation multiplies in the same order.
  return Matrix3::RotationY(turn) * (Matrix3::RotationX(-elevation) * Vector3(0.0f, 0.0f, 1.0f));
}

void DirectionAngles(const Vector3& d, float& elevation, float& turn) {
  // The inverse of AimDirection: forward is +z and a positive turn points towards -x. The
  // direction (-1, 0, 0) gives turn pi/2 and elevation 0. Straight up has no turn of its own and
  // comes out with a zero one.
  turn = -std::atan2(d.x, d.z);
  elevation = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
}

// The level's own bone for a skeleton bone of the vehicle type's model; -1 when none.
int LevelBone(const EntityAIType& vehicleType, int level, int bone) {
  // A level holds a reduced set of bones, so the type's bone index has to go through the level's
  // table. When the table lists several bones for it, the first is taken.
  const LODShape* model = vehicleType.GetShape();
  if (bone < 0 || !model || level < 0 || level >= model->NLevels()) return -1;
  const Shape* shape = model->GetLevelLocked(level);
  if (!shape) return -1;
  const AutoArray<AutoArray<int>>& table = shape->SkeletonToSubSkeleton();
  return bone < table.Size() && table[bone].Size() > 0 ? table[bone][0] : -1;
}

// The centre of the first animation that moves the bone in the level; `point` when none does.
Vector3 BoneAnimationCenter(const AnimationHolder* animations, int level, int bone, const Vector3& point) {
  // Callers pass the value they want to keep as `point`, so a bone without an animation leaves
  // their result unchanged.
  if (!animations || bone < 0) return point;
  const AutoArray<int>& moving = animations->BoneAnimations(level, bone);
  for (int i = 0; i < moving.Size(); i++) {
    if (moving[i] >= 0 && moving[i] < animations->Size() && (*animations)[moving[i]]) {
      return (*animations)[moving[i]]->GetLevelCenter(level);
    }
  }
  return point;
}

// Searches the configuration itself, depth first, with a turret's own flag read before its
// children's. No TurretType has to exist for this. A flag that is a class or an array is ignored.
bool ClassHasTurretWith(const ParamEntryPtr& cls, const char* flag) {
  const ParamEntryPtr turrets = cls.NotNull() && cls->IsClass() ? cls->FindEntry("Turrets") : ParamEntryPtr();
  if (turrets.IsNull() || !turrets->IsClass()) return false;
  for (int i = 0; i < turrets->GetEntryCount(); i++) {
    const ParamEntryPtr turret = turrets->GetEntry(i);
    if (!turret->IsClass()) continue;
    if (const ParamEntryPtr e = turret->FindEntry(flag); e && !e->IsClass() && !e->IsArray() && e->GetBool()) {
      return true;
    }
    if (ClassHasTurretWith(turret, flag)) return true;
  }
  return false;
}

// The transpose of a rotation is its inverse, so this turns a mounting frame (local to world) into
// its world to local counterpart. It holds for matrices without scale.
Matrix3 Transposed(const Matrix3& m) {
  Matrix3 t;
  t.SetTranspose(m);
  return t;
}

// Moves `value` towards `target` by at most `step`.
float Approach(float value, float target, float step) {
  // The result lands exactly on the target instead of passing it: from 0.9 towards 1 with a step
  // of 0.2 it gives 1, not 1.1. UpdateTurnedIn relies on this for its test of equality.
  if (value < target) return std::min(value + step, target);
  return std::max(value - step, target);
}

}  // namespace

// The prefix is matched without regard to case, so "ManActGunner" becomes "Gunner". A name shorter
// than the prefix fails at its terminating zero, before anything past its end is read.
RStringCT MoveNameWithoutPrefix(const RStringCT& name) {
  const char* s = name.CStr();
  if (!s) return name;
  static constexpr char kPrefix[] = "manact";
  for (int i = 0; i < 6; i++) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != kPrefix[i]) return name;
  }
  return RStringCT(s + 6);
}

// ---- Type.

TurretType::TurretType(const ParamEntryPtr& config) {
  // Load comes first because it sets `cls`, which everything below reads. With a null or non-class
  // entry the members keep their defaults and no children are made.
  Load(config);
  if (cls.IsNull() || !cls->IsClass()) return;
  if (const ParamEntryPtr children = cls->FindEntry("Turrets"); children && children->IsClass()) {
    for (int i = 0; i < children->GetEntryCount(); i++) {
      const ParamEntryPtr child = children->GetEntry(i);
      // Building a child builds its own children in turn, so the whole tree exists after the top
      // constructor. Indices count class entries alone, and those indices are what the turret
      // paths hold.
      if (child->IsClass()) turrets.push_back(Ref<TurretType>(new TurretType(child)));
    }
  }
  turrets.shrink_to_fit();
  AutoArray<RStringCT> names;
  ReadNames(cls >> "weapons", names);
  for (const RStringCT& name : names) {
    // A name for which the bank returns nothing is dropped, so the list can be shorter than the
    // configured one.
    if (Ref<WeaponType> weapon = WeaponTypes().New(name.CStr())) weapons.Add(weapon);
  }
  ReadNames(cls >> "magazines", names);
  for (const RStringCT& name : names) {
    if (Ref<MagazineType> magazine = MagazineTypes().New(name.CStr())) magazines.Add(magazine);
  }
  primaryGunner = ReqBool(cls, "primaryGunner");
  primaryObserver = ReqBool(cls, "primaryObserver");
  hasGunner = ReqBool(cls, "hasGunner");
  commanding = ReqFloat(cls, "commanding");
}

void TurretType::Load(const ParamEntryPtr& config) {
  cls = config;
  if (cls.IsNull() || !cls->IsClass()) return;
  // The angle limits are kept in radians, the unit of the live turret's angles.
  minElev = ReqFloat(cls, "minElev") * kDegToRad;
  maxElev = ReqFloat(cls, "maxElev") * kDegToRad;
  minTurn = ReqFloat(cls, "minTurn") * kDegToRad;
  maxTurn = ReqFloat(cls, "maxTurn") * kDegToRad;
  // The speed limits are not converted with the angles. TurnTowards uses them directly as bounds
  // on xSpeed and ySpeed, which move angles held in radians.
  maxHorizontalRotSpeed = ReqFloat(cls, "maxHorizontalRotSpeed");
  maxVerticalRotSpeed = ReqFloat(cls, "maxVerticalRotSpeed");
  // Absent initial angles start the turret at zero.
  if (const ParamEntryPtr e = cls->FindEntry("initElev")) initElev = e->GetFloat() * kDegToRad;
  if (const ParamEntryPtr e = cls->FindEntry("initTurn")) initTurn = e->GetFloat() * kDegToRad;
  soundServo = SoundPars();
  if (const ParamEntryPtr e = cls >> "soundServo"; !e->IsError()) ReadSoundPars(*e, soundServo);
  animationSourceBody = ReqString(cls, "animationSourceBody");
  animationSourceGun = ReqString(cls, "animationSourceGun");
  animationSourceHatch = ReqString(cls, "animationSourceHatch");
  proxyType = ReqInt(cls, "proxyType");
  proxyIndex = ReqInt(cls, "proxyIndex");
  lockWhenDriverOut = ReqBool(cls, "lockWhenDriverOut");
  lockWhenVehicleSpeed = ReqFloat(cls, "lockWhenVehicleSpeed");
  gunnerName = ReqString(cls, "gunnerName");
  gunnerAction = MoveNameWithoutPrefix(ReqString(cls, "gunnerAction"));
  gunnerInAction = MoveNameWithoutPrefix(ReqString(cls, "gunnerInAction"));
  gunnerGetInAction = MoveNameWithoutPrefix(ReqString(cls, "gunnerGetInAction"));
  gunnerGetOutAction = MoveNameWithoutPrefix(ReqString(cls, "gunnerGetOutAction"));
  if (const ParamEntryPtr e = cls >> "gunnerOpticsColor"; !e->IsError()) gunnerOpticsColor = GetPackedColor(*e);
  if (const ParamEntryPtr e = cls >> "gunnerOutOpticsColor"; !e->IsError()) gunnerOutOpticsColor = GetPackedColor(*e);
  // The initial index is required only when the distances are given. It is stored unchecked; the
  // Turret constructor clamps it to the list.
  if (const ParamEntryPtr e = cls->FindEntry("discreteDistance")) {
    if (e->IsArray() && e->GetSize() > 0) {
      for (int i = 0; i < e->GetSize(); i++) discreteDistance.Add((*e)[i].GetFloat());
    }
    discreteDistanceInitIndex = ReqInt(cls, "discreteDistanceInitIndex");
  }
  // The list names here must stay the same as those in BindOpticsModels, or the models would be
  // matched to the wrong views.
  LoadViews(viewOptics, cls, "OpticsIn", "ViewOptics");
  LoadViews(viewGunner, cls, "OpticsOut", "ViewGunner");
  startEngine = ReqBool(cls, "startEngine");
  outGunnerMayFire = ReqBool(cls, "outGunnerMayFire");
  gunnerOutFireAlsoInInternalCamera = ReqBool(cls, "gunnerOutFireAlsoInInternalCamera");
  inGunnerMayFire = ReqBool(cls, "inGunnerMayFire");
  gunnerFireAlsoInInternalCamera = ReqBool(cls, "gunnerFireAlsoInInternalCamera");
  gunnerForceOptics = ReqBool(cls, "gunnerForceOptics");
  gunnerOpticsShowCursor = ReqBool(cls, "gunnerOpticsShowCursor");
  gunnerOutForceOptics = ReqBool(cls, "gunnerOutForceOptics");
  gunnerOutOpticsShowCursor = ReqBool(cls, "gunnerOutOpticsShowCursor");
  castGunnerShadow = ReqBool(cls, "castGunnerShadow");
  viewGunnerShadow = ReqBool(cls, "viewGunnerShadow");
  viewGunnerShadowDiff = ReqFloat(cls, "viewGunnerShadowDiff");
  viewGunnerShadowAmb = ReqFloat(cls, "viewGunnerShadowAmb");
  ejectDeadGunner = ReqBool(cls, "ejectDeadGunner");
  hideWeaponsGunner = ReqBool(cls, "hideWeaponsGunner");
  forceHideGunner = ReqBool(cls, "forceHideGunner");
  canHideGunner = ReqBool(cls, "canHideGunner");
  viewGunnerInExternal = ReqBool(cls, "viewGunnerInExternal");
  gunnerUsesPilotView = ReqBool(cls, "gunnerUsesPilotView");
  gunnerCompartments = ReqInt(cls, "gunnerCompartments");
  if (const ParamEntryPtr e = cls->FindEntry("LODTurnedIn")) lodTurnedIn = e->GetInt();
  if (const ParamEntryPtr e = cls->FindEntry("LODTurnedOut")) lodTurnedOut = e->GetInt();
  stabilizedInAxes = ReqInt(cls, "stabilizedInAxes");
  LoadOpticsEffects(gunnerOpticsEffect, cls->FindEntry("gunnerOpticsEffect"));
  LoadOpticsEffects(gunnerOutOpticsEffect, cls->FindEntry("gunnerOutOpticsEffect"));
  if (const ParamEntryPtr e = cls->FindEntry("turretInfoType")) ReadNames(e, turretInfoType);
}

// Each path element picks a child one level further down: {1, 0} is the first child of the second
// child. An empty path gives this type itself, and an index out of range gives null.
TurretType* TurretType::GetChildByPath(const int* path, int length) {
  TurretType* type = this;
  for (int i = 0; i < length; i++) {
    if (path[i] < 0 || path[i] >= static_cast<int>(type->turrets.size())) return nullptr;
    type = type->turrets[static_cast<size_t>(path[i])].GetRef();
  }
  return type;
}

const TurretType* TurretType::GetChildByPath(const int* path, int length) const {
  return const_cast<TurretType*>(this)->GetChildByPath(path, length);
}

// Visits this type before its children and stops at the first true. `path` holds the indices that
// lead to the visited type and is restored before returning. Its data pointer should not be kept
// by the visitor, because growing the vector may move it.
bool TurretType::ForEachTurret(const EntityAIType& vehicleType, std::vector<int>& path, ITurretTypeFunc& func) const {
  if (func(vehicleType, *this, path.data(), static_cast<int>(path.size()))) return true;
  // One element is pushed for the whole level and rewritten for each child. It has to be popped on
  // both ways out, or the caller's path would stay one too long.
  path.push_back(0);
  for (size_t i = 0; i < turrets.size(); i++) {
    path.back() = static_cast<int>(i);
    if (turrets[i]->ForEachTurret(vehicleType, path, func)) {
      path.pop_back();
      return true;
    }
  }
  path.pop_back();
  return false;
}

namespace {

// The player watching from inside: the person is the player's, the camera is on him (or on the
// vehicle he sits in) and the view is the internal one.
bool PlayerInInternalCamera(const Entity* person) {
  // View mode 0 is the internal view. Any of the three conditions failing means the limits on
  // firing from the internal camera do not apply to this person.
  const ArmedViewServices& view = GArmedViewServices();
  if (!person || view.PlayerPerson() != person || view.ViewMode() != 0) return false;
  const Object* camera = view.CameraVehicle();
  if (camera == person) return true;
  const auto* vehicle = DynCast<const Transport>(camera);
  return vehicle && vehicle->ContainsPerson(person);
}

}  // namespace

// Needs the views loaded, since their number sets the number of models. Binding again replaces the
// earlier models.
void TurretType::BindOpticsModels() {
  BindViewModels(viewOpticsModels, viewOptics.Size(), cls, "OpticsIn", "gunnerOpticsModel");
  BindViewModels(viewGunnerModels, viewGunner.Size(), cls, "OpticsOut", "gunnerOutOpticsModel");
}

// Drops the references to the models but keeps the views, so BindOpticsModels can fill them again.
// Until then OpticsModel returns null.
void TurretType::ReleaseOpticsModels() {
  viewOpticsModels.clear();
  viewGunnerModels.clear();
}

// Null for an index out of range, for a view without a model and while no models are bound, so the
// caller must test the result.
LODShape* TurretType::OpticsModel(bool turnedOut, int index) const {
  const std::vector<Ref<LODShape>>& models = turnedOut ? viewGunnerModels : viewOpticsModels;
  return index >= 0 && index < static_cast<int>(models.size()) ? models[static_cast<size_t>(index)].GetRef() : nullptr;
}

// The internal camera matters only for the player's own person. Another gunner, or a null person,
// is judged by `inGunnerMayFire` alone.
bool TurretType::GunnerMayFireTurnedIn(const Entity* person) const {
  return inGunnerMayFire && (gunnerFireAlsoInInternalCamera || !PlayerInInternalCamera(person));
}
bool TurretType::GunnerMayFireTurnedOut(const Entity* person) const {
  return outGunnerMayFire && (gunnerOutFireAlsoInInternalCamera || !PlayerInInternalCamera(person));
}

// ---- Live turret.

float Turret::coolingTime = 1.0f / 12.0f;

Turret::~Turret() { UnloadSound(); }

// A turret without a type stays at its defaults and has no children; StepEach passes over it.
Turret::Turret(TurretType* type, Transport* vehicle) : type_(type), owner_(vehicle) {
  if (!type) return;
  xRotWanted = type->initElev;
  yRotWanted = type->initTurn;
  const int distances = type->discreteDistance.Size();
  // The empty list is handled apart because std::clamp needs a lower bound that is not above the
  // upper one, and 0 to -1 would break that.
  distanceIndex = distances > 0 ? std::clamp(type->discreteDistanceInitIndex, 0, distances - 1) : 0;
  if (type->viewOptics.Size() > 0 && type->viewOptics[0].visionModes.Size() > 0) {
    type->viewOptics[0].InitVisionMode(visionMode, tiIndex);
  }
  if (type->viewOptics.Size() > 0) zoom.Init(type->viewOptics[0]);
  // One remembered mode per view. StepOptics refuses to step when these sizes differ from the
  // numbers of views.
  viewInModes.Resize(type->viewOptics.Size());
  viewOutModes.Resize(type->viewGunner.Size());
  const TransportType* vehicleType = vehicle ? vehicle->GetTransportType() : nullptr;
  // The gunner starts turned in (1) when the vehicle hides its crew in combat and this seat can
  // hide; otherwise he starts turned out (0).
  crewHiddenWanted = vehicleType && vehicleType->hideProxyInCombat && type->canHideGunner ? 1.0f : 0.0f;
  // Children are made in the order of the type's children, so the same path leads to a live turret
  // and to its type. They share this turret's owner.
  for (const Ref<TurretType>& child : type->turrets) turrets_.push_back(std::make_unique<Turret>(child.GetRef(), vehicle));
}

Vector3 Turret::GetCurrentPosition() const { return owner_ ? owner_->Position() : Vector3(0.0f, 0.0f, 0.0f); }

AIBrain* Turret::GetAssignedGunner() const { return assignedGunner_.GetLink(); }
void Turret::SetAssignedGunner(AIBrain* brain) { assignedGunner_ = brain; }

// The live counterpart of TurretType::GetChildByPath: an empty path gives this turret, a wrong
// index null.
Turret* Turret::GetChildByPath(const int* path, int length) {
  Turret* turret = this;
  for (int i = 0; i < length; i++) {
    if (path[i] < 0 || path[i] >= static_cast<int>(turret->turrets_.size())) return nullptr;
    turret = turret->turrets_[static_cast<size_t>(path[i])].get();
  }
  return turret;
}

int TurretType::GetBodyBone(const EntityAIType& vehicleType, int level) const {
  return LevelBone(vehicleType, level, bodyBone);
}

int TurretType::GetGunBone(const EntityAIType& vehicleType, int level) const {
  return LevelBone(vehicleType, level, gunBone);
}

// Combines two pivots: the body's centre gives x and z, the gun's gives the height. With a body
// centre of (0, 2, 1) and a gun centre of (0, 2.5, 1.8) the result is (0, 2.5, 1). A bone that is
// missing or not animated adds nothing.
Vector3 TurretType::GetAimCenter(const EntityAIType& vehicleType) const {
  const LODShape* model = vehicleType.GetShape();
  const int memory = model ? model->FindMemoryLevel() : -1;
  Vector3 center(0.0f, 0.0f, 0.0f);
  if (memory < 0) return center;
  const AnimationHolder* animations = vehicleType.AnimationsFor(model);
  if (bodyBone >= 0) {
    center = BoneAnimationCenter(animations, memory, bodyBone, center);
    if (gunBone >= 0) center.y = BoneAnimationCenter(animations, memory, gunBone, center).y;
  } else if (gunBone >= 0) {
    center = BoneAnimationCenter(animations, memory, gunBone, center);
  }
  return center;
}

bool TurretType::ClassHasPrimaryGunner(const ParamEntryPtr& vehicleClass) {
  return ClassHasTurretWith(vehicleClass, "primaryGunner");
}

bool TurretType::ClassHasPrimaryObserver(const ParamEntryPtr& vehicleClass) {
  return ClassHasTurretWith(vehicleClass, "primaryObserver");
}

// Gives 0 outside the optics view as well, because GetCurrentOptics is asked without being forced.
int Turret::GetVisionModeCount(const TurretType& type) const {
  const ViewPars* view = GetCurrentOptics(type, false);
  return view ? view->visionModes.Size() : 0;
}

bool Turret::NextVisionMode(const TurretType& type) {
  const ViewPars* view = GetCurrentOptics(type, false);
  if (!view) return false;
  // The old pair is kept to tell whether the step changed anything. Both values count, since the
  // thermal index can change while the vision mode stays the same.
  const int mode = visionMode, thermal = tiIndex;
  view->NextVisionMode(visionMode, tiIndex);
  return visionMode != mode || tiIndex != thermal;
}

// Binds the flash selection of this type and of its children to the model. The per-level part is
// done by InitMuzzleFlashLevel for one level at a time.
void TurretType::InitMuzzleFlash(LODShape* model) {
  const ParamEntryPtr entry = cls && cls->IsClass() ? cls->FindEntry("selectionFireAnim") : ParamEntryPtr();
  const RStringCT name = entry && !entry->IsClass() && !entry->IsArray() ? entry->GetValue() : RStringCT();
  fireAnimSection.Init(model, name.CStr());
  for (const Ref<TurretType>& child : turrets) {
    if (child) child->InitMuzzleFlash(model);
  }
}

void TurretType::InitMuzzleFlashLevel(LODShape* model, int level) {
  fireAnimSection.InitLevel(model, level);
  for (const Ref<TurretType>& child : turrets) {
    if (child) child->InitMuzzleFlashLevel(model, level);
  }
}

void Turret::AnimateMuzzleFlash(AnimationContext& context, LODShape* model, int level) const {
  // The level is checked before it is fetched, and `drawn` stays null for a bad one. The children
  // are still visited below in that case.
  const Shape* drawn = model && type_ && level >= 0 && level < model->NLevels() ? model->GetLevelLocked(level) : nullptr;
  const int selection = drawn ? type_->fireAnimSection.GetIndex(level) : -1;
  if (selection >= 0 && selection < drawn->NamedSelections().Size()) {
    const AnimationAnimatedTexture& flash = type_->fireAnimSection;
    const bool shown = weapons_.IsMGunFireVisible(GEntityServices().SimulationFrame());
    // The texture frame is set just for a visible flash; a hidden section does not need one.
    if (shown) flash.SetFrame(context, model, level, weapons_.mGunFirePhase);
    for (const int s : drawn->NamedSel(selection).Sections()) {
      if (s < 0 || s >= drawn->NSections()) continue;
      // The hidden bit is written both ways, so the result does not depend on what the section's
      // flags held before. The change goes through the animation context, not directly into the
      // shape.
      uint32_t& special = context.SectionForChange(*drawn, s).special;
      if (shown) {
        special &= ~drawflags::kSectionHidden;
      } else {
        special |= drawflags::kSectionHidden;
      }
    }
  }
  for (const std::unique_ptr<Turret>& child : turrets_) {
    if (child) child->AnimateMuzzleFlash(context, model, level);
  }
}

void Turret::DeanimateMuzzleFlash(AnimationContext& context, LODShape* model, int level) const {
  for (const std::unique_ptr<Turret>& child : turrets_) {
    if (child) child->DeanimateMuzzleFlash(context, model, level);
  }
}

// Visits this turret first, then its children depth first, and stops at the first true. The
// context is a local built for each visit.
bool Turret::ForEachTurret(EntityAIFull& vehicle, ITurretFunc& func) {
  TurretContext context = Context();
  if (func(vehicle, context)) return true;
  for (const std::unique_ptr<Turret>& child : turrets_) {
    if (child->ForEachTurret(vehicle, func)) return true;
  }
  return false;
}

// The direction is worked out completely before the angles are overwritten, so the same variables
// can serve as input and output. With an identity frame the angles come back the same, apart from
// rounding.
void Turret::AnglesToWorld(float& elevation, float& turn, const Matrix3& frame) {
  DirectionAngles(frame * AimDirection(elevation, turn), elevation, turn);
}

void Turret::AnglesToVehicle(float& elevation, float& turn, const Matrix3& frame) {
  DirectionAngles(Transposed(frame) * AimDirection(elevation, turn), elevation, turn);
}

namespace {

// Whether a frame and up to two angles are those a memo was made from, to the bit (a sign of
// zero or a NaN's payload may change what follows from them).
inline __attribute__((always_inline)) bool SameInputs(const Matrix3& a, const Matrix3& b, const float* x,
                                                        const float* y, int count) {
  // The comparison below reads a matrix as nine floats in a row; padding or another layout would
  // make it compare the wrong bytes.
  static_assert(sizeof(Matrix3) == 9 * sizeof(float));
  // The first eight elements as two lanes of four, compared as integers (to the bit).
  const auto* pa = reinterpret_cast<const __m128i*>(&a);
  const auto* pb = reinterpret_cast<const __m128i*>(&b);
  const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(pa), _mm_loadu_si128(pb)),
                                     _mm_cmpeq_epi32(_mm_loadu_si128(pa + 1), _mm_loadu_si128(pb + 1)));
  // The mask has one bit for each of the 16 bytes, so 0xFFFF means that all eight elements match
  // in both lanes.
  if (_mm_movemask_epi8(same) != 0xFFFF) return false;
  // The ninth element lies outside the two lanes and is compared by itself, then the `count`
  // angles. Since bits are compared, 0 and -0 differ, which costs a recalculation but cannot
  // return a result made from other inputs.
  return std::memcmp(reinterpret_cast<const float*>(&a) + 8, reinterpret_cast<const float*>(&b) + 8, sizeof(float)) ==
             0 &&
         std::memcmp(x, y, sizeof(float) * count) == 0;
}

}  // namespace

void Turret::WantedAnglesToVehicle(float& elevation, float& turn, const Matrix3& frame) {
  FrameMemo& memo = wantedMemo_;
  // The inputs are copied because AnglesToVehicle overwrites its arguments, and the memo must be
  // keyed by what came in.
  const float in[2] = {elevation, turn};
  if (!memo.valid || !SameInputs(memo.frame, frame, memo.in, in, 2)) {
    AnglesToVehicle(elevation, turn, frame);
    memo.frame = frame;
    memo.in[0] = in[0];
    memo.in[1] = in[1];
    memo.out[0] = elevation;
    memo.out[1] = turn;
    memo.valid = true;
    return;
  }
  elevation = memo.out[0];
  turn = memo.out[1];
}

// While stabilised, the wanted angles are in the world's frame, otherwise in the vehicle's.
// Switching converts them, so the gun keeps pointing where it did. The early return matters:
// converting twice would turn the aim by the mounting again.
void Turret::SetStabilized(bool on, const Matrix3& mounting) {
  if (on == gunStabilized_) return;
  gunStabilized_ = on;
  if (on) {
    AnglesToWorld(xRotWanted, yRotWanted, mounting);
  } else {
    AnglesToVehicle(xRotWanted, yRotWanted, mounting);
  }
}

// Keeps a direction fixed in the world while the frame under the turret moves from the last one
// recorded to `current`. If a level mounting turns by 0.1, the turret's turn falls by 0.1, within
// its limits.
void Turret::Stabilize(const TurretType& type, float& elevation, float& turn, const Matrix3& previous,
                       const Matrix3& current) {
  // A frame whose up axis is practically zero has not been set yet; the caller's previous frame
  // stands in for it.
  if (stabilizeTo_.Up().SquareSize() < 0.0001f) stabilizeTo_ = previous;
  const Vector3 d = Transposed(current) * (stabilizeTo_ * AimDirection(elevation, turn));
  float wantedElev = 0.0f, wantedTurn = 0.0f;
  DirectionAngles(d, wantedElev, wantedTurn);
  // The angles are moved by the difference from their present values, not overwritten with the
  // results of atan2, which lie between -pi and pi.
  turn += AngleDifference(wantedTurn, turn);
  elevation += AngleDifference(wantedElev, elevation);
  elevation = std::min(std::max(elevation, type.minElev), type.maxElev);
  turn = std::min(std::max(turn, type.minTurn), type.maxTurn);
  // The next call measures the movement from here. Without this the same turn of the mounting
  // would be compensated again.
  stabilizeTo_ = current;
}

// The exact comparison is enough because Approach ends on the target itself. A full move from 0 to
// 1 takes one unit of `dt`. The step that arrives still returns true, so the caller can react to
// the final position.
bool Turret::UpdateTurnedIn(TurretVisualState& state, float dt) const {
  if (state.crewHidden == crewHiddenWanted) return false;
  state.crewHidden = Approach(state.crewHidden, crewHiddenWanted, dt);
  return true;
}

void Turret::StepOptics(int cameraType, int step) {
  if (!type_) return;
  const bool optics = cameraType == 1;
  const AutoArray<ViewPars>& views = optics ? type_->viewOptics : type_->viewGunner;
  int& index = optics ? viewInIndex : viewOutIndex;
  AutoArray<RememberedMode>& remembered = optics ? viewInModes : viewOutModes;
  // The two lists differ in size when a loaded save held another number of modes. Nothing is
  // stepped then, as indexing `remembered` by view could run past its end.
  if (remembered.Size() != views.Size() || views.Size() == 0) return;
  index = std::clamp(index, 0, views.Size() - 1);
  // The modes in use are stored under the old view before the index moves, so that stepping back
  // can restore them.
  remembered[index].tiIndex = tiIndex;
  remembered[index].visionMode = visionMode;
  // Stops at the ends instead of wrapping: with three views, a step of +1 from index 2 stays at 2.
  // The zoom is set up again even then.
  index = std::clamp(index + step, 0, views.Size() - 1);
  const ViewPars& view = views[index];
  zoom.Init(view);
  // A vision mode that the new view also has is kept, and the remembered one is not consulted.
  if (view.HasVisionMode(visionMode)) return;
  const RememberedMode& last = remembered[index];
  // This view has no remembered mode yet, so it picks one itself, starting from a mode it does not
  // have.
  if (last.visionMode == kNoRememberedMode) {
    view.NextVisionMode(visionMode, tiIndex);
  } else {
    visionMode = last.visionMode;
    tiIndex = last.tiIndex;
  }
}

// Expects a direction in the world's frame and therefore refuses a turret that is not stabilised,
// whose wanted angles are the vehicle's. No limits are applied here; MoveStep clamps after
// converting to the vehicle's frame.
bool Turret::AimAtDirection(const TurretType& type, const Vector3& direction) {
  if (!gunStabilized_) return false;
  xRotWanted = std::atan2(direction.y, std::sqrt(direction.x * direction.x + direction.z * direction.z)) -
               type.neutralElev;
  yRotWanted = type.WrapTurn(-std::atan2(direction.x, direction.z) - type.neutralTurn);
  return true;
}

void Turret::MoveByInput(TurretVisualState& state, const TurretType& type, float elevationInput,
                         float directionInput, float dt, const Matrix3& mounting) {
  (void)dt;  // the input is a step of aim, not a rate
  const float elevation = elevationInput * kInputScale;
  const float direction = directionInput * kInputScale;
  const ArmedViewServices& view = GArmedViewServices();
  // While the interface has locked input, the player's own turret ignores it. Turrets with another
  // gunner are not affected.
  if (gunner_ && view.PlayerPerson() == gunner_ && view.InterfaceInputLocked()) return;
  if (!gunStabilized_) return;
  const ViewPars* optics = GetCurrentOptics(type, false);
  const bool turning = std::fabs(xSpeed) >= 0.01f || std::fabs(ySpeed) >= 0.01f;
  // Input aims the gun directly unless the optics are direction stabilised and there is no input.
  // After input this branch goes on until both speeds are under 0.01, so the held point is taken
  // from a gun that has come to rest.
  if (!optics || !optics->directionStabilized || elevation != 0.0f || direction != 0.0f ||
      (refreshStabilization_ && turning)) {
    // The step is added to the gun's present angles, not to the last wanted ones. Input held for a
    // long time therefore cannot pile up an aim far ahead of a slow turret.
    float wantedElev = state.xRot + std::clamp(elevation, -kMaxInputStep, kMaxInputStep);
    float wantedTurn = type.WrapTurn(state.yRot + std::clamp(direction, -kMaxInputStep, kMaxInputStep));
    AnglesToWorld(wantedElev, wantedTurn, mounting);
    xRotWanted = wantedElev;
    yRotWanted = wantedTurn;
    // Any held point is out of date after this; the next quiet call picks a new one.
    refreshStabilization_ = true;
    return;
  }
  // The optics hold the gun on a point of the landscape: the one it looked at once it came to
  // rest.
  Matrix4P gunFrame = M4Identity;
  // Without an owner or its visual state the frame stays the identity, and the gun's position is
  // then taken as if in world coordinates.
  if (owner_ && owner_->GetVisualState()) {
    Matrix4P proxy;
    owner_->ProxyBoneTransform(proxy, *owner_->GetVisualState(), &type);
    gunFrame = owner_->Transform() * proxy;
  }
  const Vector3 gunPos = gunFrame * type.gunPos;
  const Vector3 gunDir =
      mounting * AimDirection(state.xRot + type.neutralElev, state.yRot + type.neutralTurn);
  if (refreshStabilization_) {
    // The point is picked once and then kept. The distance is measured along the gun's own
    // direction, so taking the point does not move the aim by itself.
    const float distance = GLandscapeSurface().GroundOrSeaDistance(gunPos, gunDir, kStabilizationReach);
    stabilizationPoint_ = gunPos + gunDir * distance;
    // Clears the small speed that still passed as resting, so it does not carry the gun off the
    // new point.
    xSpeed = ySpeed = 0.0f;
  }
  // Runs on each quiet call, not just when the point is picked: as the vehicle moves, the
  // direction from the gun to the same point changes.
  AimAtDirection(type, stabilizationPoint_ - gunPos);
  refreshStabilization_ = false;
}

void Turret::ResetToNeutral(const TurretType& type) {
  // The flag is cleared directly, without the conversion in SetStabilized, because both wanted
  // angles are replaced right after by values in the vehicle's frame.
  gunStabilized_ = false;
  xRotWanted = type.neutralElev;
  yRotWanted = type.neutralTurn;
}

void Turret::LowerGun(const TurretType& type, const Matrix3& mounting) {
  // This has to come before the elevation is set. Done the other way round, the vehicle's lowest
  // elevation would be converted as if it were a world angle.
  SetStabilized(false, mounting);
  xRotWanted = type.minElev;
}

// Stops the turret at once instead of slowing it down by the acceleration limit. The wanted angles
// are kept, now in the vehicle's frame.
void Turret::StopRotation(const Matrix3& mounting) {
  SetStabilized(false, mounting);
  servoActivity = 0.0f;
  xSpeed = ySpeed = 0.0f;
}

Matrix3 Turret::GetAimOrientation() const {
  return Matrix3::RotationY(yRotWanted) * Matrix3::RotationX(-xRotWanted);
}

Matrix3 Turret::GetAimOrientationWorld(const Matrix3& mounting) const {
  // Stabilised angles are already in the world's frame; applying the mounting to them would count
  // the hull's turn twice.
  return gunStabilized_ ? GetAimOrientation() : mounting * GetAimOrientation();
}

void Turret::NextDiscreteDistance(const TurretType& type) {
  // The lower bound is applied last, so an empty list, whose upper bound is -1, gives 0. With four
  // distances, index 3 stays at 3.
  distanceIndex = std::max(std::min(distanceIndex + 1, type.discreteDistance.Size() - 1), 0);
}

void Turret::PrevDiscreteDistance() {
  if (distanceIndex > 0) distanceIndex--;
}

// Null without an owner, for a view index out of range and for a view without vision modes. Unless
// forced, it is also null when the camera is not in the optics view (mode 1), so callers use it as
// a test for looking through the sight.
const ViewPars* Turret::GetCurrentOptics(const TurretType& type, bool forced) const {
  if (!owner_ || viewInIndex < 0 || viewInIndex >= type.viewOptics.Size()) return nullptr;
  const ViewPars& view = type.viewOptics[viewInIndex];
  if (view.visionModes.Size() <= 0) return nullptr;
  return forced || GArmedViewServices().ViewMode() == 1 ? &view : nullptr;
}

void Turret::HoldMounting(const TurretVisualState& state, const Matrix3& mounting) {
  // Turned into vehicle angles first, so the turn set below is read in the frame that `state`
  // uses. The wanted elevation stays free to be followed.
  SetStabilized(false, mounting);
  yRotWanted = state.yRot;
}

// Takes a direction in the vehicle's frame. The limits belong to that frame too, so clamping comes
// before the change to world angles. Returns whether the gun still has to move.
bool Turret::AimWanted(const TurretVisualState& state, const TurretType& type, const Vector3& direction,
                       const Matrix3& mounting) {
  float elevation = std::atan2(direction.y, std::sqrt(direction.x * direction.x + direction.z * direction.z)) -
                    type.neutralElev;
  float turn = type.WrapTurn(-std::atan2(direction.x, direction.z) - type.neutralTurn);
  elevation = std::min(std::max(elevation, type.minElev), type.maxElev);
  turn = std::min(std::max(turn, type.minTurn), type.maxTurn);
  // Compared before the conversion below, while both pairs of angles are in the vehicle's frame.
  const bool differs = std::fabs(elevation - state.xRot) + std::fabs(AngleDifference(turn, state.yRot)) > 1e-6f;
  if (gunStabilized_) AnglesToWorld(elevation, turn, mounting);
  xRotWanted = elevation;
  yRotWanted = turn;
  return differs;
}

namespace {

inline __attribute__((always_inline)) uint32_t TurretFloatBits(float v) { return std::bit_cast<uint32_t>(v); }

// A finite angle other than -0: one that gives itself back from x + 0 and +0 from x - x.
inline __attribute__((always_inline)) bool PlainTurretAngle(uint32_t bits) {
  // The first test rejects infinities and NaNs, whose exponent bits are all set; the second
  // rejects -0.
  return (bits & 0x7F800000u) != 0x7F800000u && bits != 0x80000000u;
}

// Whether a step of dt may stand a turret still (see Turret::MoveStep): a finite step of no
// negative length, so that a zero speed times it is a zero.
inline __attribute__((always_inline)) bool StillStep(float dt) { return dt >= 0.0f && dt <= 3.4028235e38f; }

// Whether angles at their wanted values with no turning speed and no servo activity are left as
// they stand by a rotation step (of a still step, see StillStep), to the bit: plain angles, no
// negative speed limit (which would clamp a zero speed away from zero), the elevation within
// its limits and the turn its own wrapped and clamped value. The step's arithmetic then works
// only with zeros (no sign of zero or NaN comes out of it) and writes back what it read; each
// clause is one that arithmetic needs. Depends on nothing but the two angles and the limits.
inline __attribute__((always_inline)) bool HoldsAtRest(const TurretVisualState& state, const TurretType& type) {
  const uint32_t x = TurretFloatBits(state.xRot), y = TurretFloatBits(state.yRot);
  if (!PlainTurretAngle(x) || !PlainTurretAngle(y)) return false;
  // With a negative limit, the clamp in TurnTowards would turn a zero speed into a moving one.
  if (type.maxVerticalRotSpeed < 0.0f || type.maxHorizontalRotSpeed < 0.0f) return false;
  if (state.xRot < type.minElev || type.maxElev < state.xRot) return false;
  // The same wrapping and clamping, in the same order, as at the end of TurnTowards. If that
  // arithmetic changes, this must change with it.
  const float turn = std::min(std::max(type.WrapTurn(state.yRot), type.minTurn), type.maxTurn);
  return TurretFloatBits(turn) == y;
}

}  // namespace

inline __attribute__((always_inline)) bool Turret::MoveStep(TurretVisualState& state, const TurretType& type, float dt,
                                                            bool stillStep, const Matrix3& mounting) {
  float wantedElev = xRotWanted, wantedTurn = yRotWanted;
  if (gunStabilized_) {
    // Works on local copies: the stored aim remains in the world's frame and unclamped. A gun
    // stopped at a limit by the hull's movement returns to its aim once the hull turns back.
    WantedAnglesToVehicle(wantedElev, wantedTurn, mounting);
    wantedElev = std::min(std::max(wantedElev, type.minElev), type.maxElev);
    wantedTurn = std::min(std::max(type.WrapTurn(wantedTurn), type.minTurn), type.maxTurn);
  }
  // A turret standing at its wanted angles stays there (the gunner's right to raise the gun
  // then changes nothing either).
  if (stillStep && (TurretFloatBits(xSpeed) | TurretFloatBits(ySpeed) | TurretFloatBits(servoActivity)) == 0 &&
      TurretFloatBits(wantedElev) == TurretFloatBits(state.xRot) &&
      TurretFloatBits(wantedTurn) == TurretFloatBits(state.yRot) && HoldsAtRest(state, type)) {
    // False is also what the full step would return here, since both turning rates would be zero.
    return false;
  }
  return TurnTowards(state, type, wantedElev, wantedTurn, dt);
}

bool Turret::MoveToWanted(TurretVisualState& state, const TurretType& type, const AIBrain* unit, float dt,
                          const Matrix3& mounting) {
  // The gunner's own turning skill is not modelled yet: every unit turns at full speed.
  (void)unit;
  return MoveStep(state, type, dt, StillStep(dt), mounting);
}

bool Turret::TurnTowards(TurretVisualState& state, const TurretType& type, float wantedElev, float wantedTurn,
                         float dt) {
  const float k = 1.0f;
  // The largest change of turning speed in this step, shared by both axes.
  const float accel = 3.0f * dt;
  float elevRate = 0.0f;
  // The gun rises only for a gunner who may fire from where he sits.
  if (type.GunnerMayFireTurnedIn(gunner_) || state.crewHidden < 0.5f) {
    // The wanted speed is proportional to the angle left, so the gun slows as it arrives. From
    // rest with 0.1 rad to go and a dt of 0.05, the wanted speed is 0.4, acceleration allows 0.15,
    // and the gun rises by 0.0075 rad if the speed limit permits.
    elevRate = (wantedElev - state.xRot) * 4.0f;
    const float limit = type.maxVerticalRotSpeed * k;
    xSpeed = std::min(std::max(Approach(xSpeed, elevRate, accel), -limit), limit);
    state.xRot += xSpeed * dt;
  }
  // Taken as an angle difference, not a plain subtraction as for the elevation, because the turn
  // wraps around.
  const float turnRate = AngleDifference(wantedTurn, state.yRot) * 4.0f;
  const float limit = type.maxHorizontalRotSpeed * k;
  ySpeed = std::min(std::max(Approach(ySpeed, turnRate, accel), -limit), limit);
  // The turn is wrapped before it is clamped below, so the limits are tested against the wrapped
  // value.
  state.yRot = type.WrapTurn(state.yRot + ySpeed * dt);
  state.xRot = std::min(std::max(state.xRot, type.minElev), type.maxElev);
  state.yRot = std::min(std::max(state.yRot, type.minTurn), type.maxTurn);
  // Judged by the wanted rates, not the actual speeds. Since a rate is four times the angle left,
  // the turret counts as moving while an axis is more than 0.0025 rad off.
  const bool moving = std::max(std::fabs(elevRate), std::fabs(turnRate)) > 0.01f;
  // The activity rises or fades over half a unit of `dt` instead of switching at once.
  servoActivity = Approach(servoActivity, moving ? 1.0f : 0.0f, 2.0f * dt);
  return moving;
}

// Uses the memo's inputs, not the present ones, so the frame matches the step that postponed it.
void Turret::ResolveChildMounting() const {
  childMounting_ = mountingMemo_.frame * Matrix3::RotationY(mountingMemo_.in[0]);
  childMountingPending_ = false;
}

// Works out the frame that the children sit on and lets the stabilised ones make up for its
// movement. `childMounting_` holds the previous frame until the end, so it must not be overwritten
// earlier.
void Turret::UpdateChildMounting(TurretVisualState& state, const Matrix3& mounting) {
  // The body's frame is kept while its mounting and turn stay the same to the bit.
  const bool same = mountingMemo_.valid && SameInputs(mountingMemo_.frame, mounting, mountingMemo_.in, &state.yRot, 1);
  if (turrets_.empty()) {
    // Nothing sits on the body: its frame is worked out from the memo's inputs once asked for.
    if (same) return;
    mountingMemo_.frame = mounting;
    mountingMemo_.in[0] = state.yRot;
    mountingMemo_.valid = true;
    childMountingPending_ = true;
    return;
  }
  // A frame left to work out is the one the children (added since) were last mounted on.
  if (childMountingPending_) ResolveChildMounting();
  if (!same) {
    mountingMemo_.frame = mounting;
    mountingMemo_.in[0] = state.yRot;
    // Marks the stored frame as out of date, which makes the line below compute a new one instead
    // of reusing it.
    mountingMemo_.valid = false;
  }
  const Matrix3 next = mountingMemo_.valid ? childMounting_ : mounting * Matrix3::RotationY(state.yRot);
  mountingMemo_.valid = true;
  // The states can be fewer than the live turrets; they are grown here because the loop indexes
  // both lists alike.
  if (state.turrets.size() < turrets_.size()) state.turrets.resize(turrets_.size());
  for (size_t i = 0; i < turrets_.size(); i++) {
    Turret& child = *turrets_[i];
    const TurretType* childType = child.GetType();
    // A child that is not stabilised rides along with the body. It still records the new frame, so
    // that stabilisation starting later does not make up for movement from before.
    if (!childType || !child.gunStabilized_ || childType->bodyBone < 0) {
      child.stabilizeTo_ = next;
      continue;
    }
    TurretVisualState& cs = state.turrets[i];
    float elevation = cs.xRot, turn = cs.yRot;
    float scratchElev = cs.xRot, scratchTurn = cs.yRot;
    // 1 stabilises the elevation, 2 the turn and 3 both; other values neither. The references
    // below send the result of an axis that is not stabilised to a scratch variable, which leaves
    // that angle as it was.
    const int axes = childType->stabilizedInAxes;
    float& e = axes == 1 || axes == 3 ? elevation : scratchElev;
    float& t = axes == 2 || axes == 3 ? turn : scratchTurn;
    if (axes >= 1 && axes <= 3) {
      child.Stabilize(*childType, e, t, childMounting_, next);
      cs.xRot = elevation;
      cs.yRot = turn;
    }
    // Needed for children without a stabilised axis, which skip Stabilize and its own update of
    // the frame.
    child.stabilizeTo_ = next;
  }
  childMounting_ = next;
}

void Turret::GunEffects(const Transport& vehicle, const TurretType& type, float dt) {
  // Leaves early when no effect is active, before the proxy bone's transform is worked out.
  if (!weapons_.MuzzleEffectsActive()) return;
  Matrix4P frame = vehicle.Transform();
  if (const ObjectVisualState* visual = vehicle.GetVisualState()) {
    Matrix4P proxy;
    vehicle.ProxyBoneTransform(proxy, *visual, &type);
    frame = frame * proxy;
  }
  // The smoke and flash start 0.6 beyond the gun's position along its direction, not at the
  // position itself.
  const Vector3 muzzle = frame * (type.gunPos + type.gunDir * 0.6f);
  const Vector3 ejection = frame * type.CartridgePoint(cartridgeIndex);
  const Vector3 along = frame.Orientation().Direction();
  const Vector3 speed = vehicle.Speed();
  // The smoke leaves along the frame's forward axis on top of most of the vehicle's speed: at 10
  // in that direction it moves at 8.5 + 20 = 28.5.
  const Vector3 muzzleSpeed = speed * 0.85f + along * 20.0f;
  if (weapons_.gunFire.IsActive()) weapons_.gunFire.Simulate(muzzle, muzzleSpeed, 0.8f, dt);
  if (weapons_.gunClouds.IsActive()) weapons_.gunClouds.Simulate(muzzle, muzzleSpeed, 0.8f, dt);
  if (weapons_.mGunClouds.IsActive()) {
    weapons_.mGunClouds.Simulate(ejection, speed * 0.7f + along * 0.1f, 0.35f, dt);
  }
  if (weapons_.mGunFire.IsActive()) weapons_.mGunFire.Simulate(ejection, dt);
}

inline __attribute__((always_inline)) bool Turret::Step(TurretVisualState& state, Transport& vehicle,
                                                        const TurretType& type, const StepConstants& step,
                                                        const Matrix3& mounting) {
  const float dt = step.dt;
  const bool nearEnough = step.nearEnough;
  // StepList indexes the states by turret without checking, so there must be a state for each
  // child before the end of this step.
  if (!turrets_.empty() && state.turrets.size() < turrets_.size()) state.turrets.resize(turrets_.size());
  // Turning in and out; the gunner's move follows the hatch.
  if (UpdateTurnedIn(state, dt) && gunner_) {
    // The move is requested on each step in which the hatch moves, and changes over as the hatch
    // passes 0.1.
    gunner_->SwitchActionByName(state.crewHidden > 0.1f ? type.gunnerInAction : type.gunnerAction);
  }
  // The gun cools from full heat to none over the cooling time.
  // (A cold gun stays at +0 when the step cools at all: the clamp gives +0 back.)
  if (TurretFloatBits(heatFactor) != 0 || !step.coolingNotNegative) {
    heatFactor = std::min(std::max(heatFactor - step.cooling, 0.0f), 1.0f);
  }

  bool turning = false;
  // Without a brain in the seat nobody turns the gun, and the else branch below runs.
  const AIBrain* unit = gunner_ ? gunner_->PersonBrain() : nullptr;
  if (unit) {
    // A broken turret lowers its gun; the locks below still apply.
    if (type.hitTurret >= 0 && vehicle.GetHitPointBroken(type.hitTurret) > 0.9f) {
      // Sets the aim only; the turning itself is done by MoveStep. A lock below overrides it with
      // the neutral position, and otherwise SetStabilized carries the lowered aim into world
      // angles.
      LowerGun(type, mounting);
    }
    // Each lock is looked at only when its type asks for it (the hatch: while turned out).
    bool lockedByDriver = false;
    if (type.lockWhenDriverOut) {
      const TransportType* vehicleType = vehicle.GetTransportType();
      const auto* vehicleState = DynCast<const TransportVisualState>(vehicle.GetVisualState());
      // Without a transport visual state the driver counts as turned in, so this lock stays off.
      const float driverHidden = vehicleState ? vehicleState->driverHidden : 1.0f;
      lockedByDriver = vehicleType && vehicleType->hasDriver && driverHidden < 0.99f;
    }
    // A negative setting switches this lock off; zero locks the turret as soon as the vehicle
    // moves.
    const bool lockedBySpeed = type.lockWhenVehicleSpeed >= 0.0f && vehicle.Speed().Size() > type.lockWhenVehicleSpeed;
    const bool lockedByHatch = state.crewHidden <= 0.5f && !type.GunnerMayFireTurnedOut(gunner_);
    locked = lockedByDriver || lockedBySpeed || lockedByHatch;
    if (locked) {
      // A locked turret is not frozen: it gets neutral wanted angles, and MoveStep below still
      // turns it there at its normal speed.
      ResetToNeutral(type);
    } else if (type.hitGun >= 0 && vehicle.GetHitPointBroken(type.hitGun) > 0.9f) {
      HoldMounting(state, mounting);
    } else {
      SetStabilized(true, mounting);
    }
    // MoveStep must stay on the left of the `&&`, since it does the turning. `startEngine` decides
    // only whether that movement is reported to the caller.
    if (MoveStep(state, type, dt, step.still, mounting) && type.startEngine) turning = true;
  } else {
    // The aim goes back to vehicle angles, so an unmanned gun rides with the hull instead of
    // holding a world direction.
    SetStabilized(false, mounting);
    xSpeed = ySpeed = 0.0f;  // the servo's activity stays: its sound fades by itself
  }
  // The children sit on the body whether or not anyone turns it: the hull moves under them. (A
  // body with nothing on it whose inputs are those of its frame keeps it; UpdateChildMounting
  // would return at once.)
  if (turrets_.empty()) {
    // Nothing sits on the body: its frame is worked out from these inputs once asked for (as
    // UpdateChildMounting leaves it, to the bit).
    mountingMemo_.frame = mounting;
    mountingMemo_.in[0] = state.yRot;
    mountingMemo_.valid = true;
    childMountingPending_ = true;
  } else {
    // Must follow the turning above, so that the frame has this step's turn, and come before the
    // children are stepped, because they are mounted on that frame.
    UpdateChildMounting(state, mounting);
  }
  if (nearEnough) GunEffects(vehicle, type, dt);
  // The children are stepped whatever `turning` already says. The result is true when this turret
  // or one below it moved and its type starts the engine.
  if (!turrets_.empty() && StepList(turrets_, state.turrets, vehicle, step, childMounting_)) turning = true;
  return turning;
}

// Values shared by all the turrets of one step, worked out once. With the cooling time of 1/12 the
// divisor is 300, so a dt of 0.1 takes about 0.00033 off the heat.
inline Turret::StepConstants::StepConstants(float dt, bool nearEnough)
    : dt(dt), cooling(dt / (coolingTime * 3600.0f)), coolingNotNegative(cooling >= 0.0f), still(StillStep(dt)),
      nearEnough(nearEnough) {}

// Steps one turret and its children with constants of its own. SimulateVehicle shares one set
// among all the top-level turrets instead.
bool Turret::Simulate(TurretVisualState& state, Transport& vehicle, const TurretType& type, float dt,
                      bool nearEnough, const Matrix3& mounting) {
  return Step(state, vehicle, type, StepConstants(dt, nearEnough), mounting);
}

// Requires at least as many states as turrets; callers grow the list beforehand.
inline __attribute__((always_inline)) bool Turret::StepEach(const std::vector<std::unique_ptr<Turret>>& turrets,
                                                            std::vector<TurretVisualState>& states, Transport& vehicle,
                                                            const StepConstants& step, const Matrix3& mounting) {
  bool turning = false;
  for (size_t i = 0; i < turrets.size(); i++) {
    Turret& turret = *turrets[i];
    const TurretType* type = turret.GetType();
    // A turret without a type is passed over together with its children, but its state keeps its
    // index.
    if (!type) continue;
    // There is no early exit on true, because the remaining turrets still have to be moved.
    if (turret.Step(states[i], vehicle, *type, step, mounting)) turning = true;
  }
  return turning;
}

// A plain function between Step and StepEach: both of those are forced inline and call each other
// through the tree, so the recursion needs one real call.
bool Turret::StepList(const std::vector<std::unique_ptr<Turret>>& turrets, std::vector<TurretVisualState>& states,
                      Transport& vehicle, const StepConstants& step, const Matrix3& mounting) {
  return StepEach(turrets, states, vehicle, step, mounting);
}

bool Turret::SimulateVehicle(Transport& vehicle, const std::vector<std::unique_ptr<Turret>>& turrets, float dt) {
  auto* state = DynCast<TransportVisualState>(vehicle.GetVisualState());
  // Without a transport visual state there are no angles to turn, so the whole step is skipped.
  if (!state) return false;
  if (state->turrets.size() < turrets.size()) state->turrets.resize(turrets.size());
  // The top-level turrets sit directly on the hull, so its orientation is their mounting. Children
  // get the body frame of the turret above them.
  const Matrix3& mounting = state->Transform().Orientation();
  // The guns' flash and smoke are moved only where someone can see them.
  const bool nearEnough = GEntityServices().IsWithinCameraView(vehicle.Position());
  return StepEach(turrets, state->turrets, vehicle, StepConstants(dt, nearEnough), mounting);
}


// ---- Saving.

LSError Turret::Serialize(ParamArchive& ar, TurretVisualState* state) {
  LSError r;
  // Saves and loads share this code. On loading, the visual state may still lack entries for the
  // children.
  if (state && state->turrets.size() < turrets_.size()) state->turrets.resize(turrets_.size());
  if (!turrets_.empty()) {
    ParamArchive list;
    if (ar.OpenSubclass("Turrets", list)) {
      for (size_t i = 0; i < turrets_.size(); i++) {
        char name[24];
        std::snprintf(name, sizeof(name), "Item%d", static_cast<int>(i));
        ParamArchive item;
        // An item missing from the save leaves that child as it was constructed, and loading goes
        // on with the next one.
        if (!list.OpenSubclass(name, item)) continue;
        r = turrets_[i]->Serialize(item, state ? &state->turrets[i] : nullptr);
        // Closed before the result is looked at, so a failed child does not leave its item open.
        list.CloseSubclass(item);
        if (r != LSOK) return r;
      }
      ar.CloseSubclass(list);
    }
  }
  if ((r = weapons_.Serialize(ar)) != LSOK) return r;
  TurretVisualState scratch;
  // Without a visual state the angles and the hatch go through a scratch copy. The entries are
  // handled the same way, but values read are dropped and those saved are the scratch's own.
  TurretVisualState& s = state ? *state : scratch;
  if ((r = ar.SerializeBoolDef("gunStabilized", gunStabilized_, 1, false)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("yRot", s.yRot, 1, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("xRot", s.xRot, 1, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("yRotWanted", yRotWanted, 1, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("xRotWanted", xRotWanted, 1, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("xSpeed", xSpeed, 1, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("ySpeed", ySpeed, 1, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeBoolDef("locked", locked, 1, false)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("crewHidden", s.crewHidden, 1, 1.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("crewHiddenWanted", crewHiddenWanted, 1, 1.0f)) != LSOK) return r;
  // Saves without the zoom keep the view's.
  if (ar.IsSaving() || ar.HasEntry("zoom")) {
    if ((r = ar.Serialize("zoom", zoom, 1)) != LSOK) return r;
  }
  if ((r = ar.SerializeIntDef("distanceIndex", distanceIndex, 1, 0)) != LSOK) return r;
  // The gunner is one of the world's objects: resolved once they all exist (the second pass).
  if (ar.IsSaving() ? gunner_ != nullptr : ar.GetPass() == ParamArchive::PassSecond) {
    ParamArchive sub;
    if (ar.OpenSubclass("Gunner", sub)) {
      // The reference's own values are read as in the first pass.
      if (ar.IsLoading()) sub.SetPass(ParamArchive::PassFirst);
      // The reference is handled as a plain Object; on loading, an object that is not a person
      // leaves the seat empty.
      Object* gunner = gunner_;
      r = Object::SerializeRef(sub, gunner);
      ar.CloseSubclass(sub);
      if (r != LSOK) return r;
      if (ar.IsLoading()) gunner_ = DynCast<Person>(gunner);
    } else if (ar.IsLoading()) {
      // Empty seats are saved without this class, so its absence means that nobody sits here.
      gunner_ = nullptr;
    }
  }
  if ((r = ar.SerializeLink("GunnerAssigned", assignedGunner_, 1)) != LSOK) return r;
  if ((r = ar.SerializeEnumDef("visionMode", visionMode, 1, VisionModeNames(), 0)) != LSOK) return r;
  if ((r = ar.SerializeIntDef("tiIndex", tiIndex, 1, 0)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("heatFactor", heatFactor, 1, 0.0f)) != LSOK) return r;
  // The modes last used in each view; a count that no longer matches the views leaves the
  // stepping alone.
  if ((r = ar.SerializeValueArray("oldviewModes", viewInModes, 1)) != LSOK) return r;
  if ((r = ar.SerializeValueArray("oldGunnerModes", viewOutModes, 1)) != LSOK) return r;
  // A save without this frame keeps the present one; Stabilize has its own fallback for a frame
  // that is not set.
  if (ar.IsSaving() || ar.HasEntry("stabilizeTo")) {
    if ((r = ar.SerializeMatrix3("stabilizeTo", stabilizeTo_, 1)) != LSOK) return r;
  }
  // The network identity; once every object is loaded the manager takes the turret back.
  if ((r = SerializeNetworkId(ar)) != LSOK) return r;
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond && !networkId_.IsNull()) {
    // Waits for the second pass, and is skipped for a null identity, so the manager is not handed
    // a turret without one.
    GetNetworkManager()->TurretLoadedFromSave(this);
  }
  if (ar.IsLoading()) {
    // A save's values index the type's lists and blend the hatch: keep them in range.
    const int distances = type_ ? type_->discreteDistance.Size() : 0;
    // A saved index of 7 with four distances becomes 3. An empty list gives 0, as in the
    // constructor.
    distanceIndex = distances > 0 ? std::clamp(distanceIndex, 0, distances - 1) : 0;
    heatFactor = std::clamp(heatFactor, 0.0f, 1.0f);
    s.crewHidden = std::clamp(s.crewHidden, 0.0f, 1.0f);
    crewHiddenWanted = std::clamp(crewHiddenWanted, 0.0f, 1.0f);
  }
  return LSOK;
}

LSError Turret::SerializeNetworkId(ParamArchive& ar) {
  // When loading, the identity is read in the first pass, so that it is already known when
  // Serialize hands the turret to the manager in the second.
  if (!ar.IsSaving() && ar.GetPass() != ParamArchive::PassFirst) return LSOK;
  NetworkId id = networkId_;
  bool found = false;
  const LSError result = SerializeNetworkIdClass(ar, id, found);
  // The identity is replaced only if the archive had one; otherwise the present one stays.
  if (found) networkId_ = id;
  return result;
}

LSError Turret::RememberedMode::Serialize(ParamArchive& ar) {
  // A missing entry means that the view was not used yet, which StepOptics answers by letting the
  // view choose its mode.
  if (const LSError r = ar.SerializeIntDef("visionMode", visionMode, 1, kNoRememberedMode)) return r;
  return ar.SerializeIntDef("tiIndex", tiIndex, 1, 0);
}

// A turret is saved as its vehicle and the path of child indices to it: the path 0, 1 means the
// second child of the first top-level turret. Loading needs the vehicle's turret tree to exist
// already, as the path is followed at once.
LSError Turret::SerializeRef(ParamArchive& ar, Turret*& turret) {
  Object* vehicle = nullptr;
  AutoArray<int> path;
  if (ar.IsSaving() && turret && turret->owner_) {
    vehicle = turret->owner_;
    std::vector<int> found;
    if (turret->owner_->FindTurretPath(turret, found)) {
      for (int index : found) path.Add(index);
    }
  }
  ParamArchive sub;
  if (ar.OpenSubclass("vehicle", sub)) {
    const LSError r = Object::SerializeRef(sub, vehicle);
    ar.CloseSubclass(sub);
    if (r != LSOK) return r;
  } else if (ar.IsLoading()) {
    vehicle = nullptr;
  }
  if (const LSError r = ar.SerializeIntArray("path", path, 1)) return r;
  if (ar.IsLoading()) {
    const auto* transport = DynCast<Transport>(vehicle);
    // When the reference does not lead to a transport, the result is null whatever the path says.
    turret = transport ? transport->GetTurretByPath(path.Data(), path.Size()) : nullptr;
  }
  return LSOK;
}

// ---- Get-in points.

GetInPoints ReadGetInPoints(const Shape& memory, const char* pointsName, const char* dirName, const char* noPoint,
                            const char* noDirection) {
  // Pairs each get-in vertex with a direction vertex. Either name may be null or empty, which
  // counts as no such selection.
  GetInPoints points;
  const int pointsSel = pointsName && *pointsName ? memory.FindNamedSel(pointsName) : -1;
  if (pointsSel >= 0) {
    const IndexSelection& sel = memory.NamedSel(pointsSel).Points();
    for (int i = 0; i < sel.Size(); i++) {
      // Vertex indices outside the level are skipped here and for the directions, because `Pos` is
      // read with them later.
      if (sel[i] < 0 || sel[i] >= memory.NVertices()) continue;
      // -1 marks a point that has no direction yet; the last loop looks for it.
      points.push_back(GetInPoint{sel[i], -1});
    }
  }
  const int dirSel = dirName && *dirName ? memory.FindNamedSel(dirName) : -1;
  if (dirSel >= 0) {
    const IndexSelection& sel = memory.NamedSel(dirSel).Points();
    for (int i = 0; i < sel.Size(); i++) {
      const int vertex = sel[i];
      if (vertex < 0 || vertex >= memory.NVertices()) continue;
      if (points.empty()) {
        LogMessage("%s", noPoint);  // once: no point can take any of the directions
        break;
      }
      GetInPoint* nearest = nullptr;
      float best = 0.0f;
      for (GetInPoint& p : points) {
        const float d = (memory.Pos(p.point) - memory.Pos(vertex)).SquareSize();
        // Squared distances are enough to compare. On a tie the earlier point keeps the direction,
        // because only a strictly smaller distance replaces it.
        if (!nearest || d < best) {
          nearest = &p;
          best = d;
        }
      }
      // A direction whose nearest point already has one replaces it. With two points and both
      // directions close to the first, the later direction wins and the second point stays
      // without.
      nearest->dir = vertex;
    }
  }
  for (const GetInPoint& p : points) {
    // Logged once for each point left without a direction. The point is still returned with `dir`
    // at -1, so callers must check it before using it as a vertex.
    if (p.dir < 0) LogMessage("%s", noDirection);
  }
  return points;
}
