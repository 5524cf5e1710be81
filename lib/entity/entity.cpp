/*
 * Sets up the state an entity shares with its type, and handles its deletion, vehicle entry,
 * network identity and update timing. Deletion here only flags the entity, runs the hooks and
 * marks it in its list. EntityAnimator is a helper entity that drives a building's animation
 * sources from its own simulation step and deletes itself once they come to rest.
 */
#include "entity/entity.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity_activity.hpp"
#include "entity/entity_services.hpp"
#include "entity/fsm/fsm_entity.hpp"

SIM_DEFINE_CLASS_TOKEN(Entity)
SIM_DEFINE_CLASS_TOKEN(EntityAnimator)

int InterpolationMode = 2;

Entity::Entity(EntityType* type) : Entity(type, nullptr) {}

Entity::Entity(EntityType* type, LODShape* shape) : ObjectTyped(shape, type, ObjectId()) {
  kind_ = KindEntity;
  isEntity_ = true;
  destructionKind_ = DestructNo;
  flags_ &= static_cast<uint8_t>(~kFlagStatic);
  // CurrentState casts without a check, so the state must be an EntityVisualState before anything
  // uses it, including the history entry added next.
  if (!DynCast<EntityVisualState>(GetVisualState())) SetVisualState(new EntityVisualState(type));
  history_.Add(Ref<ObjectVisualState>(GetVisualState()));
  HistoryChanged();
  // One behind the current frame, so the stored number differs from it at the start.
  renderFrame_.store(GEntityServices().RenderFrame() - 1, std::memory_order_relaxed);
  if (!type) {
    // Nothing can be sized from a missing type: the entity has no hit points and no phases.
    ReportMessage("%s", "No type");
    return;
  }
  // Damage and effect slots run parallel to the type's hit points, one of each per point.
  hitDamages_.Resize(type->HitPoints().Size());
  for (int i = 0; i < hitDamages_.Size(); i++) hitDamages_[i] = 0.0f;
  hitEffects_.Resize(hitDamages_.Size());
  InitSources();
  if (type->StateMachines().Size() > 0) SetFSM(0, new FSMEntity(type->StateMachines()[0]));
}

Entity::~Entity() = default;

EntityVisualState& Entity::CurrentState() const { return *static_cast<EntityVisualState*>(GetVisualState()); }

const Vector3& Entity::Speed() const { return CurrentState().Speed(); }

void Entity::SetSpeed(const Vector3& speed) { CurrentState().SetSpeed(speed); }

void Entity::SetOrientation(const Matrix3& orientation) { CurrentState().SetOrientationUpdate(orientation); }

void Entity::SetDelete() {
  if (deleted_) return;
  // Flagged before the hooks run, so a hook that deletes again does nothing.
  deleted_ = 1;
  OnBeforeDelete();
  PrepareDelete();
  if (list_) list_->Mark(this);
}

void Entity::OnBeforeDelete() {
  if (IAmbLifeArea* area = ambientArea_.GetRef()) area->OnEntityRemoved(this);
}

void Entity::SetInVehicle(int inVehicle) {
  // Only the change from 0 to a positive value marks the list; going from 1 to 2 does not.
  // Negative input is stored as 0.
  const bool entering = inVehicle > 0 && inVehicle_ == 0;
  inVehicle_ = static_cast<uint8_t>(inVehicle > 0 ? inVehicle : 0);
  if (entering && list_) list_->Mark(this);
}

void Entity::SetNetworkId(const NetworkId& id) {
  // Primary objects keep their id in the Object base, others in networkId_; the getter must make
  // the same choice.
  if (GetKind() == KindPrimary) {
    Object::SetNetworkId(id);
    return;
  }
  networkId_ = id;
}

NetworkId Entity::GetNetworkId() const {
  if (GetKind() == KindPrimary) return Object::GetNetworkId();
  return networkId_;
}

void Entity::SetEntityIds(int n) { SetIds(n, ObjectId(n + 1)); }

void Entity::RandomizeSimulationTime() {
  const float r1 = GRandGen.RandomValue();
  const float r2 = GRandGen.RandomValue();
  // Starting at a random negative offset spreads out the updates of entities created together.
  // With a step of 0.1 and a draw of 0.25, the time starts at -0.025. The second draw keeps the AI
  // offset independent.
  simulationTime_ = -r1 * simulationStep_;
  aiTime_ = -r2 * aiPeriod_;
}

EntityAnimator::EntityAnimator(EntityType* type, Entity* building) : Entity(type), building_(building) {
  SetInterpolationTimes(0.0f, 0.0f);
  if (building) SetPosition(building->Position());
}

void EntityAnimator::Simulate(float deltaT, int precision) {
  Entity* building = DynCast<Entity>(building_.GetLink());
  if (!building) {
    SetDelete();
    return;
  }
  // The animator lives while the building's phases still move.
  if (building->AnimateSources(deltaT, precision)) return;
  SetDelete();
  // The link is dropped before the building is told; the local pointer still serves for that last
  // call.
  building_ = nullptr;
  building->AnimatorFinished();
}

bool Entity::IsNetworkOutOfDate() const {
  // A stamp of 0 or less never expires. With a stamp of 5000, the entity is out of date from 5000
  // ms on.
  if (IsLocal() || GetNetworkTimeStamp() <= 0) return false;
  return GEntityServices().SimulationTimeMs() >= GetNetworkTimeStamp();
}
