// A building's damaged variant: chosen hit points damaged enough load it through a preload
// entity, which then swaps it in for the building.

#include "config/archive/param_archive.hpp"
#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/animation/animation_source.hpp"
#include "entity/damage/damage_services.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/animation/animation_type.hpp"
#include "model/lod_shape.hpp"
#include "net/network_manager.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"

SIM_DEFINE_CLASS_TOKEN(PreloadDamagedBuilding)

Building::Building(EntityType* type, ObjectId id, int flag) : EntityAIFull(type) {
  const EntityAIType* aiType = GetAIType();
  // A type with reflectors is given precision 0, any other building 0.5; without an AI type the
  // 0.5 applies.
  SetSimulationPrecision(aiType && aiType->_aggReflectors.Size() > 0 ? 0.0f : 0.5f);
  RandomizeSimulationTime();
  SetInterpolationTimes(0.0f, 0.0f);
  if (destructionKind_ == DestructBuildingNoDeformation) destructionKind_ = DestructBuilding;
  // Static again, which the entity base cleared.
  flags_ |= kFlagStatic;
  // One use mark per position of the type, all starting at 0. A type that is no BuildingType has
  // no positions here.
  const auto* buildingType = DynCast<const BuildingType>(type);
  positionUse_.Resize(buildingType ? buildingType->positions.Size() : 0);
  for (int& use : positionUse_) use = 0;
}

// The light follows the destroyed state anew in each step, before the base class runs, so a light
// switched on in between does not last on a destroyed building.
void Building::Simulate(float deltaT, int precision) {
  SetPilotLight(!IsDestroyed());
  EntityAIFull::Simulate(deltaT, precision);
  UpdateFlag(deltaT, precision);
}

// Forgetting the preload and the variant lets OnDamageChanged choose a variant again, since it
// returns while either is held. Clearing the flag likewise lets StartAnimator make a new animator.
void Building::ResetStatus() {
  EntityAIFull::ResetStatus();
  damagedPreload_ = nullptr;
  damagedReplacement_ = nullptr;
  animatorRunning_ = false;
}

// The destruction is passed on to the damaged variant that stands in for this building, with the
// same killer and values.
void Building::StartDestructionEffects(Object* killer, float damage, float a, float b) {
  EntityAIFull::StartDestructionEffects(killer, damage, a, b);
  SetPilotLight(false);
  MarkDestroyed();
  // Marked first: a saved game may link variants in a ring (or a building to itself), and one
  // already destroyed has had its effects.
  Entity* replacement = damagedReplacement_.GetRef();
  if (replacement && !replacement->IsDestroyed()) replacement->StartDestructionEffects(killer, damage, a, b);
}

// A building counts as changed once it has a variant or an animation has left its start. The
// variant is reason enough because Serialize stores the link to it.
bool Building::NeedsSaving() const {
  if (EntityAIFull::NeedsSaving() || damagedReplacement_.NotNull()) return true;
  // Animation phases moved away from where the type's sources start them.
  const EntityType* type = GetEntityType();
  const AutoArray<AnimationSourceValue>& values = CurrentState().SourceValues();
  for (int i = 0; type && i < type->NAnimationSources(); i++) {
    const AnimationSource* source = type->GetAnimationSource(i);
    const int index = source ? source->GetUserIndex() : -1;
    // A source without a user index, or with one beyond the state's values, has no stored phase to
    // compare.
    if (index < 0 || index >= values.Size()) continue;
    const auto* user = dynamic_cast<const AnimationSourceUser*>(source);
    const float start = user ? user->GetInitPhase() : 0.0f;
    // The comparison is exact, and the wanted phase counts too: a door still at 0 but told to open
    // to 1 must be saved.
    if (values[index].phase != start || values[index].phaseWanted != start) return true;
  }
  return false;
}

// Repeated calls add one animator only, until ResetStatus clears the flag.
void Building::StartAnimator() {
  if (animatorRunning_) return;
  Ref<EntityAnimator> animator(new EntityAnimator(VehicleTypes().New("#animator"), this));
  GDamageServices().AddDistributedEntity(animator.GetRef());
  animatorRunning_ = true;
}

// The link goes through a plain pointer and is taken over only in the second loading pass. A
// preload in progress is not saved: loading clears it, and a later damage change can start a new
// one.
LSError Building::Serialize(ParamArchive& ar) {
  if (LSError e = EntityAIFull::Serialize(ar)) return e;
  Object* replacement = damagedReplacement_.GetRef();
  if (LSError e = ar.SerializeLink("DamagedBuilding", replacement, 1)) return e;
  if (ar.IsLoading()) {
    if (ar.GetPass() == ParamArchive::PassSecond) damagedReplacement_ = DynCast<Entity>(replacement);
    damagedPreload_ = nullptr;
  }
  return LSOK;
}

// The variant's name, its hit points and the light flag are reset before the early return, so
// nothing of an earlier load survives in them. The coefficients and the limit keep their present
// value when the class has no entry for them.
void BuildingType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  EntityAIType::Load(cls, shapeName);
  replaceDamaged = RStringCT();
  replaceDamagedHitpoints.Clear();
  hasLights = false;
  if (cls.IsNull() || !cls->IsClass()) return;
  if (const ParamEntryPtr e = cls->FindEntry("coefInside"); e.NotNull() && !e->IsClass()) coefInside = e->GetFloat();
  if (const ParamEntryPtr e = cls->FindEntry("coefInsideHeur"); e.NotNull() && !e->IsClass()) {
    coefInsideHeur = e->GetFloat();
  }
  ParamEntryPtr lights = cls->FindEntry("MarkerLights");
  // "Reflectors" is looked at only when "MarkerLights" is missing or no class. One sub-class in
  // the chosen table is enough to set the flag.
  if (lights.IsNull() || !lights->IsClass()) lights = cls->FindEntry("Reflectors");
  if (lights.NotNull() && lights->IsClass()) {
    for (int i = 0; i < lights->GetEntryCount() && !hasLights; i++) {
      const ParamEntryPtr entry = lights->GetEntry(i);
      hasLights = entry.NotNull() && entry->IsClass();
    }
  }
  if (const ParamEntryPtr e = cls->FindEntry("replaceDamaged"); e.NotNull() && !e->IsClass()) {
    replaceDamaged = e->GetValue();
  }
  if (const ParamEntryPtr e = cls->FindEntry("replaceDamagedLimit"); e.NotNull() && !e->IsClass()) {
    replaceDamagedLimit = e->GetFloat();
  }
  if (const ParamEntryPtr e = cls->FindEntry("replaceDamagedHitpoints"); e.NotNull() && e->IsArray()) {
    // The order is kept, and it matters: OnDamageChanged acts on the first listed hit point that
    // reaches the limit.
    for (int i = 0; i < e->GetSize(); i++) replaceDamagedHitpoints.Add((*e)[i].GetValue());
  }
}

// Outside a session the machine decides for itself. In a session the server decides for static
// buildings, and for others the machine where the building is local, so that the variant is not
// made by each machine.
bool Building::ResponsibleForReplacement() const {
  const INetworkManager* network = GetNetworkManager();
  if (!network || network->GetClientState() == 0) return true;
  return GetObjectId().IsStatic() ? network->IsServer() : IsLocal();
}

void Building::NotifyDestruction(bool immediate) {
  if (GetObjectId().IsStatic()) GetNetworkManager()->StaticObjectDestructed(this, true, immediate);
}

// Starts the change to the damaged variant. It only creates the preload entity, which waits for
// the type to load and then calls ReplaceByDamaged.
void Building::OnDamageChanged() {
  EntityAIFull::OnDamageChanged();
  const auto* type = DynCast<const BuildingType>(GetEntityType());
  // A variant already made or under way ends the call, so further hits do not start a second one.
  if (!type || damagedReplacement_ || damagedPreload_ || type->replaceDamaged.IsEmpty()) return;
  if (!ResponsibleForReplacement()) return;
  // Total destruction comes before the variant: at 1.0 or more no replacement is started, even if
  // a listed hit point is past its limit.
  if (GetTotalDamage() >= 1.0f) {
    NotifyDestruction(false);
    return;
  }
  const char* modelName = GetShape() ? GetShape()->GetName().CStr() : "";
  for (const RStringCT& name : type->replaceDamagedHitpoints) {
    const int index = type->FindHitPointIndex(name.CStr());
    if (index < 0) {
      ReportMessage("Error: Hitpoint %s listed in replaceDamagedHitpoints not found in the model %s", name.CStr(),
                    modelName);
      continue;
    }
    // The limit itself is enough: with 0.9, a hit point at 0.85 is passed over and one at exactly
    // 0.9 starts the preload.
    if (GetHitPointDamage(index) < type->replaceDamagedLimit) continue;
    EntityType* preloadType = VehicleTypes().New("#preloaddamagedbuilding");
    Ref<PreloadDamagedBuilding> preload(new PreloadDamagedBuilding(preloadType, this, type->replaceDamaged));
    preload->SetPosition(Position());
    // Noted before the entity is added, so the guard at the top already holds for any damage
    // change from here on.
    damagedPreload_ = preload.GetRef();
    GDamageServices().AddDistributedEntity(preload.GetRef());
    return;
  }
}

// Makes the variant, copies place, damage, light and animations to it, and only then adds it to
// the world, so it appears in the building's state. False means that nothing was changed.
bool Building::ReplaceByDamaged(EntityType* newType) {
  // A variant that cannot be made leaves the building as it is; the spent preload stays held so
  // that later damage does not try (and report) again.
  Ref<Entity> replacement(newType ? GDamageServices().CreateVehicleWithID(newType->GetName().CStr()) : nullptr);
  if (!replacement) return false;
  if (Entity* preload = damagedPreload_.GetRef()) preload->SetDelete();
  damagedPreload_ = nullptr;
  const Matrix3& r = Orientation();
  const Vector3 oldCentre = GetShape() ? GetShape()->BoundingCenter() : Vector3();
  const Vector3 newCentre = replacement->GetShape() ? replacement->GetShape()->BoundingCenter() : Vector3();
  // Shifts the variant so that both models' origins coincide although their bounding centres
  // differ. Unrotated at height 10, with an old centre of 4 and a new one of 2.5, it goes to 8.5,
  // and both origins lie at 6.
  replacement->SetTransform(Matrix4P(r, Position() - r * oldCentre + r * newCentre));
  replacement->SetTotalDamage(GetTotalDamage());
  const EntityType* oldType = GetEntityType();
  const EntityType* madeType = replacement->GetEntityType();
  const char* newModel = replacement->GetShape() ? replacement->GetShape()->GetName().CStr() : "";
  const char* oldModel = GetShape() ? GetShape()->GetName().CStr() : "";
  for (int i = 0; oldType && madeType && i < oldType->HitPoints().Size(); i++) {
    const RStringCT& name = oldType->HitPoints()[i].name;
    // Matched by name, because the two models may number their hit points differently. One missing
    // in the variant is reported and its damage is not carried over.
    const int j = madeType->FindHitPointIndex(name.CStr());
    if (j < 0) {
      ReportMessage("Error: Hitpoint %s not found in the model %s (original model %s)", name.CStr(), newModel, oldModel);
      continue;
    }
    replacement->SetHit(nullptr, j, GetHitPointDamage(i), false);
  }
  if (auto* ai = DynCast<EntityAI>(replacement.GetRef())) ai->SetPilotLight(GetPilotLight());
  // The animations both models have by name go on from where the building's were.
  const AnimationHolder* newAnimations = madeType ? madeType->AnimationsFor(replacement->GetShape()) : nullptr;
  const AnimationHolder* oldAnimations = oldType ? oldType->AnimationsFor(GetShape()) : nullptr;
  for (int i = 0; newAnimations && oldAnimations && i < newAnimations->Size(); i++) {
    const char* name = (*newAnimations)[i]->GetName().CStr();
    if (oldAnimations->FindAnimation(name) >= 0) replacement->SetAnimationPhase(name, GetAnimationPhase(name));
  }
  GDamageServices().AddVehicle(replacement.GetRef());
  GDamageServices().CreateVehicle(*replacement, 0, newType->GetName(), -1);
  damagedReplacement_ = replacement;
  // 255 is the top of the destroy phase's byte scale, so the old building counts as fully
  // destroyed while the variant takes its place.
  SetDestroyPhase(255);
  NotifyDestruction(true);
  return true;
}

PreloadDamagedBuilding::PreloadDamagedBuilding(EntityType* type, Building* building, const RStringCT& typeName)
    : Entity(type), building_(building), typeName_(typeName) {}

// Waits step by step until the type is ready, then swaps once and deletes itself. If the building
// goes away in the meantime, the wait ends without a swap.
void PreloadDamagedBuilding::Simulate(float deltaT, int precision) {
  Building* building = GetBuilding();
  if (!building) {
    SetDelete();
    return;
  }
  if (loaded_.IsNull()) {
    if (!VehicleTypes().IsClassReady(typeName_.CStr())) return;
    loaded_ = VehicleTypes().New(typeName_.CStr());
    if (loaded_.IsNull()) {
      ReportMessage("Cannot create the destructible building of type %s", typeName_.CStr());
      SetDelete();
      return;
    }
    // The model stays built from here to the swap.
    loaded_->AddShapeRef();
  }
  Ref<EntityType> type = loaded_;
  const bool replaced = building->ReplaceByDamaged(type.GetRef());
  // Pairs with AddShapeRef above and is reached whether or not the swap succeeded, so the
  // reference count stays balanced.
  type->ReleaseShapeRef();
  if (!replaced) ReportMessage("Cannot create the destructible building of type %s", typeName_.CStr());
  SetDelete();
}
