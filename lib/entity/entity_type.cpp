#include "entity/entity_type.hpp"

#include <vector>

#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/path_utils.hpp"
#include "entity/animation/animation_source.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/names/entity_names.hpp"
#include "entity/object_subclasses.hpp"
#include "entity/visual_state.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/shape_bank.hpp"
#include "model/skeleton.hpp"

SIM_DEFINE_CLASS_TOKEN(EntityType)
SIM_DEFINE_CLASS_TOKEN(EntityPlainType)
SIM_DEFINE_CLASS_TOKEN(EntityPlainTypeNoProxy)
SIM_DEFINE_CLASS_TOKEN(EntityInternalType)

namespace {

constexpr const char* kHeatKeys[6] = {"htMin", "htMax", "afMax", "mfMax", "mFact", "tBody"};
// Inverse structural armour of a type whose armorStructural is 0 or negative.
constexpr float kInvArmorUnbreakable = 1e10f;

ParamEntryPtr Member(const ParamEntryPtr& cls, const char* name) {
  if (cls.IsNull() || !cls->IsClass()) return ParamEntryPtr();
  return cls->FindEntry(name);
}

// A required member: reported by the configuration layer when missing, read as empty then.
ParamEntryPtr Required(const ParamEntryPtr& cls, const char* name) { return cls >> name; }

// Every type loads its base's type first, so the loads of a chain of sibling classes nest as
// deep as the chain. A chain deeper than this has the types of every this-many-th class
// loaded first, from the root down, so that no load nests deeper than this.
constexpr int kBaseLoadStride = 256;
// Loads of base types in progress (the type loads nest through them).
int gBaseLoadDepth = 0;

// Before a type whose base chain of sibling classes is deeper than kBaseLoadStride resolves its
// base: loads the types of every kBaseLoadStride-th class of the chain from the root down, the
// types held in `held` until the caller's own base is resolved. A load nested in another type's
// base resolution leaves this to the outermost one.
void LoadDeepBaseChain(const ParamClass& cls, AutoArray<Ref<EntityType>>& held) {
  if (gBaseLoadDepth > 0) return;
  AutoArray<const ParamClass*> chain;
  const ParamClass* parent = cls.GetParent();
  for (const ParamClass* c = cls.GetBase(); c && c->GetParent() == parent && !c->GetName().IsEmpty();
       c = c->GetBase()) {
    chain.Add(c);
  }
  if (chain.Size() <= kBaseLoadStride) return;
  gBaseLoadDepth++;
  for (int i = chain.Size() - 1; i >= kBaseLoadStride; i -= kBaseLoadStride) {
    held.Add(FindEntityTypeByName(chain[i]->GetName().CStr()));
  }
  gBaseLoadDepth--;
}

int PlacementByName(const RStringCT& name) {
  static_assert(int{PlacementDefault} == int{EntityPlacementDefault} &&
                int{PlacementVertical} == int{EntityPlacementVertical} && int{PlacementSlope} == int{EntityPlacementSlope});
  const int value = FindEnumValue(GetEnumNames(EntityPlacement()), name);
  return value == kEnumValueNotFound ? PlacementDefault : value;
}

void ReadDestructionEffects(const ParamEntryPtr& cls, AutoArray<DestructionEffectRecord>& out) {
  out.Clear();
  if (cls.IsNull() || !cls->IsClass()) return;
  for (int i = 0; i < cls->GetEntryCount(); i++) {
    const ParamEntryPtr e = cls->GetEntry(i);
    if (e.IsNull()) continue;
    if (!e->IsClass()) {
      ReportMessage("Destruction effect %s is not a class", cls->GetContext(e->GetName().CStr()).CStr());
      continue;
    }
    DestructionEffectRecord r;
    r.simulation = Required(e, "simulation")->GetValue();
    r.type = Required(e, "type")->GetValue();
    r.position = Required(e, "position")->GetValue();
    r.intensity = Required(e, "intensity")->GetFloat();
    r.interval = Required(e, "interval")->GetFloat();
    r.lifeTime = Required(e, "lifeTime")->GetFloat();
    out.Add(r);
  }
  out.Realloc(out.Size());
}

}  // namespace

EntityType::EntityType(const char* name, EntityType* base) : name_(name ? name : ""), base_(base) {}

EntityType::EntityType(const ParamEntryPtr& cls) : cls_(cls) {
  if (cls.NotNull()) name_ = RStringCT(cls->GetName().CStr());
  scope_ = kScopePrivate;
}

EntityType::~EntityType() {
  // The model must not call a type that is gone.
  if (shape_ && shape_->HasLoadHandler(this)) shape_->RemoveLoadHandler(this);
}

void EntityType::OnUnused() const {
  EntityType* self = const_cast<EntityType*>(this);
  if (const EntityTypeCache cache = GetEntityTypeCache(); cache && !name_.IsEmpty()) {
    cache(self);
    return;
  }
  DeleteUnused(self);
}

void EntityType::DeleteUnused(EntityType* type) {
  // Main thread only, as the types are; the queue exists while the outermost deletion runs.
  static std::vector<EntityType*>* pending = nullptr;
  if (pending) {
    pending->push_back(type);
    return;
  }
  std::vector<EntityType*> queue{type};
  pending = &queue;
  while (!queue.empty()) {
    EntityType* next = queue.back();
    queue.pop_back();
    delete next;
  }
  pending = nullptr;
}

RStringCT EntityType::SimulationLower() const {
  RStringCT lower = simulation_;
  lower.Lower();
  return lower;
}

void EntityType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  // 1.
  cls_ = cls;
  if (cls.NotNull()) name_ = RStringCT(cls->GetName().CStr());
  shapeNameOverride_ = RStringCT(shapeName ? shapeName : "");
  // 2.
  if (!shapeNameOverride_.IsEmpty()) {
    modelPath_ = shapeNameOverride_;
  } else {
    const RStringCT model = Required(cls, "model")->GetValue();
    modelPath_ = model.IsEmpty() ? RStringCT() : NormalizeShapeName(model);
  }
  // 3.
  simulation_ = Required(cls, "simulation")->GetValue();
  // 4.
  invStructuralArmor_ = 1.0f;
  if (const ParamEntryPtr a = Member(cls, "armorStructural")) {
    const float v = a->GetFloat();
    invStructuralArmor_ = v > 0.0f ? 1.0f / v : kInvArmorUnbreakable;
  }
  // 5.
  const ParamEntryPtr effects = Member(cls, "DestructionEffects");
  ReadDestructionEffects(effects, destructionEffects_);
  hasDestructionEffects_ = effects.NotNull() && effects->IsClass() ? 1 : 0;
  // 6-7.
  reversed_ = 0;
  shadow_ = 1;
  autocenter_ = 1;
  animated_ = 1;
  useRoadwayForVehicles_ = 0;
  placement_ = PlacementDefault;
  featureSize_ = 0.0f;
  if (const ParamEntryPtr e = Member(cls, "featureSize")) featureSize_ = e->GetFloat();
  if (const ParamEntryPtr e = Member(cls, "reversed")) reversed_ = e->GetBool() ? 1 : 0;
  if (const ParamEntryPtr e = Member(cls, "shadow")) shadow_ = e->GetBool() ? 1 : 0;
  if (const ParamEntryPtr e = Member(cls, "autocenter")) autocenter_ = e->GetBool() ? 1 : 0;
  if (const ParamEntryPtr e = Member(cls, "animated")) animated_ = e->GetBool() ? 1 : 0;
  if (const ParamEntryPtr e = Member(cls, "useRoadwayForVehicles")) useRoadwayForVehicles_ = e->GetBool() ? 1 : 0;
  if (const ParamEntryPtr e = Member(cls, EntityNamePlacement.CStr())) placement_ = static_cast<uint8_t>(PlacementByName(e->GetValue()));
  // 8.
  fsmNames_.Clear();
  fsmTypes_.Clear();
  if (const ParamEntryPtr e = Member(cls, "fsm"); e && e->IsArray()) {
    const FSMFunctionTables tables = GetFSMFunctionTables();
    for (int i = 0; i < e->GetSize(); i++) {
      fsmNames_.Add((*e)[i].GetValue());
      fsmTypes_.Add(Ref<FSMEntityType>(NewFSMEntityType(fsmNames_[i].CStr(), tables)));
    }
  }
  // 9.
  base_.Free();
  if (cls.NotNull() && cls->IsClass()) {
    const ParamClass* base = cls->GetClassInterface()->GetBase();
    if (base && !base->GetName().IsEmpty()) {
      AutoArray<Ref<EntityType>> held;
      LoadDeepBaseChain(*cls->GetClassInterface(), held);
      gBaseLoadDepth++;
      base_ = FindEntityTypeByName(base->GetName().CStr());
      gBaseLoadDepth--;
    }
  }
  // 10.
  if (const ParamEntryPtr e = Member(cls, "scope")) {
    if (!IsAbstract() && e->GetInt() >= 1) scope_ = kScopeProtected;
  } else if (!IsAbstract()) {
    scope_ = kScopeProtected;
  }
  // 11.
  boundingSelection_ = -1;
  heatComplete_ = 1;
  for (int i = 0; i < 6; i++) {
    if (const ParamEntryPtr e = Member(cls, kHeatKeys[i])) {
      heat_[i] = e->GetFloat();
    } else {
      heatComplete_ = 0;
    }
  }
}

void EntityType::AddShapeRef() {
  if (shapeRefCount_++ > 0) return;
  if (modelPath_.IsEmpty()) {
    // No model: the type builds what needs none.
    if (shape_.IsNull()) ShapeLoaded(nullptr);
    return;
  }
  if (shape_.IsNull()) {
    const int flags = (shadow_ ? ShapeBank::kShadow : 0) | (reversed_ ? ShapeBank::kReversed : 0);
    shape_ = ShapeBank::Global().New(modelPath_.CStr(), flags).GetRef();
    // A type that keeps its model where the file put it ("autocenter" = 0) undoes the centring.
    if (shape_ && !autocenter_ && shape_->AutoCenter()) {
      shape_->SetAutoCenter(false);
      shape_->CalculateBoundingSphere(true);
    }
  }
  // Registering reports the model (InitShape) and each of its loaded levels (InitShapeLevel).
  if (shape_ && !shape_->HasLoadHandler(this)) shape_->AddLoadHandler(this);
}

void EntityType::ReleaseShapeRef() {
  if (shapeRefCount_ <= 0) return;
  if (--shapeRefCount_ > 0) return;
  if (shape_.IsNull()) {
    ShapeUnloaded(nullptr);
    return;
  }
  // Unregistering reports every loaded level and then the model as gone; the model itself stays
  // with whoever else holds it (the shape bank keeps it cached).
  const Ref<LODShape> shape = shape_;
  if (shape->HasLoadHandler(this)) shape->RemoveLoadHandler(this);
  else DeinitShape();
  shape_.Free();
}

void EntityType::ShapeLoaded(LODShape* shape) {
  if (shape_.IsNull() && shape) shape_ = shape;
  // The model data binds to the skeleton the model names.
  if (shape_) shape_->BindSkeleton();
  InitShape();
  if (shape_) ApplyAnimatedModeToShape();
}

void EntityType::ApplyAnimatedModeToShape() {
  constexpr int kModelKindSkinned = 2;
  if (animated_ != 2 || shape_->ModelKind() != kModelKindSkinned) return;
  const Skeleton* skeleton = shape_->GetSkeleton();
  if (!skeleton || skeleton->NBones() == 0) shape_->SetModelKind(0);
}

void EntityType::ShapeUnloaded(LODShape* shape) { DeinitShape(); }

void EntityType::LevelLoaded(LODShape* shape, int level) { InitShapeLevel(level); }

void EntityType::LevelUnloaded(LODShape* shape, int level) { DeinitShapeLevel(level); }

void EntityType::InitShape() {
  if (scope_ >= kScopeProtected) scope_ = kScopePublic;
  modelIds_.Clear();
  animationSources_.Clear();
  userIndexCount_ = 0;
  // Texture animations: pairs {selection, period}; an odd last item is ignored.
  animatedTextures_.clear();
  if (const ParamEntryPtr e = Member(cls_, "animateTextures"); e && e->IsArray()) {
    for (int i = 0; i + 1 < e->GetSize(); i += 2) {
      auto record = std::make_unique<AnimatedTextureRecord>();
      record->texture.Init(shape_, (*e)[i].GetValue().CStr());
      const float period = (*e)[i + 1].GetFloat();
      record->rate = period > 0.0f ? 1.0f / period : 0.0f;
      animatedTextures_.push_back(std::move(record));
    }
  }
  // The type's holder is loaded for the model (unless the model brings its own) and the
  // sources are bound to whichever holder animates it.
  if (shape_) InitShapeAnimations(shape_);
  destroyAnim_.Free();
  if (const ParamEntryPtr destruction = Member(cls_, "destruction"); shape_ && destruction && destruction->IsClass()) {
    destroyAnim_ = new ObjectDestroyAnim(shape_, *destruction);
  }
  ReadHitPoints();
  boundingSelection_ = -1;
}

void EntityType::DeinitShape() {
  DeinitShapeLevels();
  if (scope_ == kScopePublic) scope_ = kScopeProtected;
  DeinitShapeAnimations(shape_);
  animatedTextures_.clear();
  destroyAnim_.Free();
  boundingSelection_ = -1;
}

void EntityType::InitShapeLevel(int level) {
  InitShapeLevel(shape_, level);
  InitShapeLevelTextures(level);
  InitShapeLevelAnimations(shape_, level);
}

void EntityType::DeinitShapeLevel(int level) {
  DeinitShapeLevelTextures(level);
  DeinitShapeLevelAnimations(shape_, level);
  DeinitShapeLevel(shape_, level);
}

void EntityType::InitShapeLevelTextures(int level) {
  if (!shape_) return;
  for (const auto& record : animatedTextures_) record->texture.InitLevel(shape_, level);
}

void EntityType::DeinitShapeLevelTextures(int level) {
  for (const auto& record : animatedTextures_) record->texture.DeinitLevel(shape_, level);
}

namespace {
// The index of a selection in the model's hit-points level; -1 without a model, that level or
// the selection.
int32_t HitPointsSelection(const LODShape* shape, const RStringCT& name) {
  const int index = shape && !name.IsEmpty() ? shape->FindHitpoints() : -1;
  if (index < 0) return -1;
  const ShapeUsed level = shape->LevelLocked(index);
  return level.GetShape() ? level.GetShape()->FindNamedSel(name.CStr()) : -1;
}
}  // namespace

void EntityType::ReadHitPoints() {
  // Types built in code keep the hit points their code added, found again in the model.
  if (cls_.IsNull()) {
    if (!shape_) return;
    for (int i = 0; i < hitPoints_.Size(); i++) {
      hitPoints_[i].selection = HitPointsSelection(shape_, hitPoints_[i].selectionName);
    }
    return;
  }
  hitPoints_.Clear();
  const ParamEntryPtr points = Member(cls_, "HitPoints");
  if (points.IsNull() || !points->IsClass()) return;
  const float armorValue = GetArmorValue();
  for (int i = 0; i < points->GetEntryCount(); i++) {
    const ParamEntryPtr e = points->GetEntry(i);
    if (e.IsNull()) continue;
    if (!e->IsClass()) {
      ReportMessage("Hit point %s is not a class", points->GetContext(e->GetName().CStr()).CStr());
      continue;
    }
    AddHitPoint(e, armorValue);
  }
  hitPoints_.Realloc(hitPoints_.Size());
  // Once every name is known, each dependency is compiled for the type's life.
  for (int i = 0; i < hitPoints_.Size(); i++) {
    if (!hitPoints_[i].depends.IsEmpty()) SetHitPointDepends(i, hitPoints_[i].depends.CStr());
  }
}

void EntityType::SetHitPointDepends(int index, const char* text) {
  HitPointRecord& hit = hitPoints_[index];
  const RStringCT depends(text ? text : "");
  hit.depends = depends;
  hit.dependsExpression = SimpleExpression();
  if (depends.IsEmpty()) return;
  // Inputs: "Total", then every hit point by its name, in the type's order.
  AutoArray<const char*> names;
  names.Add("Total");
  for (int i = 0; i < hitPoints_.Size(); i++) names.Add(hitPoints_[i].name.CStr());
  hit.dependsExpression.Compile(depends.CStr(), names.Data(), names.Size());
}

int EntityType::FindHitPoint(const char* name) const {
  const int i = FindHitPointIndex(name);
  if (i < 0) LogMessage("class HitPoints::%s not found in %s", name, name_.CStr());
  return i;
}

int EntityType::FindHitPointIndex(const char* name) const {
  for (int i = 0; i < hitPoints_.Size(); i++) {
    if (CompareNoCase(hitPoints_[i].name.CStr(), name) == 0) return i;
  }
  return -1;
}

int EntityType::AddHitPoint(const ParamEntryPtr& e, float armorValue) {
  HitPointRecord r;
  r.name = RStringCT(e->GetName().CStr());
  r.selectionName = Required(e, "name")->GetValue();
  r.selection = HitPointsSelection(shape_, r.selectionName);
  r.armor = Required(e, "armor")->GetFloat() * armorValue;
  r.invArmor = r.armor != 0.0f ? 1.0f / r.armor : 0.0f;
  r.material = Required(e, "material")->GetInt();
  r.passThrough = Required(e, "passThrough")->GetFloat();
  if (const ParamEntryPtr m = Member(e, "minimalHit")) r.minimalHit = m->GetFloat();
  if (const ParamEntryPtr d = Member(e, "depends")) r.depends = d->GetValue();
  // The fire-geometry components a direct hit on the hit point strikes.
  if (const ParamEntryPtr c = Member(e, "convexComponent"); shape_ && c) {
    shape_->ComponentsOfSelection(r.convexComponents, c->GetValue().CStr());
  }
  ReadDestructionEffects(Member(e, "DestructionEffects"), r.destructionEffects);
  return hitPoints_.Add(r);
}

int EntityType::AddHitPoint(const char* selection, float armor, int material) {
  HitPointRecord r;
  r.selectionName = RStringCT(selection);
  r.selection = HitPointsSelection(shape_, r.selectionName);
  r.armor = armor;
  r.invArmor = armor != 0.0f ? 1.0f / armor : 0.0f;
  r.material = material;
  return hitPoints_.Add(r);
}

ObjectVisualState* EntityType::CreateVisualState() const { return new EntityVisualState(this); }

EntityInternalType::EntityInternalType(const char* name) : EntityType(name) {
  // The internal types' simulation is their name after the "#".
  const char* sim = name && name[0] == '#' ? name + 1 : (name ? name : "");
  SetSimulationName(sim);
}
