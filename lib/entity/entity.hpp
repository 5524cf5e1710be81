#pragma once

// Entity: the simulated object (vehicles, soldiers, shots, effects, cameras, triggers). It adds
// to ObjectTyped the simulation schedule (a simulation period and an AI period with their time
// accumulators), the simulation importance, the visual-state history drawn interpolated, the
// per-hit-point damage of its type, the network identity, the list bookkeeping of the world's
// entity lists and the deletion protocol by which it leaves its list.
//
// The world never calls Simulate itself: each frame it hands every listed entity a time slice
// through one of the step policies (StepPeriod ... StepAIAll), which decide whether the entity
// is stepped now and with which step, and call SimulateStep (the history advance, then
// Simulate) or SimulateAI. The older list step forms (SimulateStepped, SimulateAll, StepVisual,
// CatchUpVisual) are policies of the same schedule.
//
// Simulation, scheduling and deletion run on the main thread. RenderVisualState may be called by
// drawing jobs on several threads: the render state is rebuilt at most once per drawn frame under
// one process-wide lock, its frame stamp published with release order after the rebuild and read
// with acquire order before the lock is skipped.

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/plane.hpp"
#include "core/math/time_values.hpp"
#include "entity/damage/explosion.hpp"
#include "entity/entity_owning_list.hpp"
#include "entity/entity_type.hpp"
#include "entity/i_amb_life_area.hpp"
#include "entity/object_typed.hpp"
#include "entity/physics/contact_point.hpp"
#include "entity/visual_state.hpp"

class AIBrain;
class EntityActivity;
class Texture;
class FSMEntity;

// How closely an entity must be simulated: 0 "Near", 1 "Far", 2 "InvisNear", 3 "InvisFar"; 4 unset.
enum SimulationImportance : uint8_t { SimImportanceNear = 0, SimImportanceFar = 1, SimImportanceInvisNear = 2,
                                      SimImportanceInvisFar = 3, SimImportanceUnset = 4 };

class Entity : public ObjectTyped {
  SIM_CLASS_TOKEN(Entity, ObjectTyped)

  // The precision level of an entity never assigned to a list level.
  static constexpr int kPrecisionUnset = SimImportanceUnset;
  // How many recent step durations the entity keeps.
  static constexpr int kRecentSteps = 16;

  // A null type is refused: "No type" is reported and nothing is built from it (no hit points,
  // no animation phases); the entity still exists for the callers that made it.
  explicit Entity(EntityType* type);
  // An entity drawn with a model of its own (mass, inertia and hit-points level come from it).
  Entity(EntityType* type, LODShape* shape);
  ~Entity() override;

  int GetClassSize() const override { return static_cast<int>(sizeof(Entity)); }

  // --- list bookkeeping
  // The list the entity is in (null while it is in none, or in OutVehicles).
  EntityOwningList* GetList() const { return list_; }
  void SetList(EntityOwningList* list) { list_ = list; }

  bool IsDeleted() const override { return deleted_ != 0; }
  // Marks the entity deleted once: OnBeforeDelete (and the PrepareDelete hook) run, then the
  // owning list is asked to remove it. An entity with no list is only flagged.
  void SetDelete();
  void DestroyObject() override { SetDelete(); }

  // Positive while the entity rides inside or is attached to a vehicle.
  int GetInVehicle() const { return inVehicle_; }
  // Stores the flag and, when it turns positive, marks the entity in its owning list so that
  // the next removal pass moves it to OutVehicles.
  void SetInVehicle(int inVehicle);

  // 0 free, 1 inside a container, 2 carried by another object.
  int GetContainment() const { return containment_; }
  void SetContainment(int state) { containment_ = static_cast<uint8_t>(state); }
  bool IsFree() const { return containment_ == 0; }
  // The container or carrier while the entity is not free, else null (also once it is gone).
  Object* GetContainer() const { return containment_ != 0 ? container_.GetLink() : nullptr; }
  // While contained (or carried): the container's transform at the age of the state, the
  // identity once the container is gone; while free, the state's own.
  Matrix4P GetTransformInState(const ObjectVisualState& state) const override;
  Matrix4P GetInvTransformInState(const ObjectVisualState& state) const override;
  // Puts the entity inside the object: it leaves its world list at the list's next removal
  // pass.
  void MoveIntoContainer(Object* container);
  // A free entity moves into the container; one already inside or carried only changes the
  // object it is linked to.
  void SetContainer(Object* container);
  // The object carries the entity, which stays in its list.
  void SetCarrier(Object* carrier);
  // With per-component hit data in the level and hit points in the type: whether the
  // component's hit-point index is above 0; otherwise the object's answer.
  bool IsComponentSolid(int level, int component) const override;

  // The importance byte, which every step receives.
  int GetPrecisionLevel() const { return precision_; }
  void SetPrecisionLevel(int level) { precision_ = static_cast<uint8_t>(level); }
  virtual int GetMaxImportance() const { return SimImportanceInvisFar; }
  virtual int GetMinImportance() const { return SimImportanceNear; }

  // The full-precision flag (set at construction): in multiplayer such entities always run the
  // finest level in the nearest sub-list.
  bool NeedsFullPrecision() const { return fullPrecision_ != 0; }
  void SetNeedsFullPrecision(bool on) { fullPrecision_ = on ? 1 : 0; }

  // --- network
  void SetNetworkId(const NetworkId& id) override;
  NetworkId GetNetworkId() const override;
  bool IsLocal() const override { return local_; }
  void SetLocal(bool local) override { local_ = local; }
  // Object number n and object id n + 1 (the world's entity counter).
  void SetEntityIds(int n);

  // --- motion and visual states
  // World velocity in m/s: the current visual state's.
  const Vector3& Speed() const override;
  void SetSpeed(const Vector3& speed);
  void SetOrientation(const Matrix3& orientation) override;
  EntityVisualState& CurrentState() const;
  // Interpolation spans A and B (s) of the history kept for interpolated drawing.
  float GetInterpolationSpanA() const { return spanA_; }
  float GetInterpolationSpanB() const { return spanB_; }
  void SetInterpolationTimes(float a, float b) {
    spanA_ = a;
    spanB_ = b;
  }
  // Past visual states, oldest first; the newest is the current state.
  const RefArray<ObjectVisualState>& History() const { return history_; }
  // Durations of the last simulation steps (at most 16), oldest first.
  AutoArray<float> RecentStepDurations() const;
  bool IsHistoryResetPending() const { return historyResetPending_; }
  // The render lag: span B of the root of the attachment chain, 0 when drawing interpolates and
  // that root, or the object containing it, is the camera's or the player's own object (so it
  // is drawn without lag).
  float RenderAge() const;
  // The top of the attachment chain the entity hangs on (the entity itself when it is free).
  const Object* GetAttachmentRoot() const;
  // The simulation time still to be stepped by the chain the entity moves with: from the root
  // of its attachment chain, that root's and each container's above it.
  float GetChainSimulationDelay() const;
  // The game time the entity's state is current at: now plus the chain's delay.
  Time GetNetworkUpdateTime() const;
  const ObjectVisualState& RenderVisualState() const override;
  float RenderVisualStateAge() const override;
  const ObjectVisualState& GetVisualStateAtAge(float age) const override;
  float VisualStateAge(const ObjectVisualState& state) const override;
  // Chooses the history state to draw and blends it with the next one into the render state;
  // the states before the chosen one leave the history.
  void UpdateRenderVisualState() override;
  void ResetVisualStateHistory() override;
  // The render state, rebuilt when the drawn frame changed (see the header comment).
  const ObjectVisualState& InterpolatedRenderState() const;
  // Blends two history states into the render state (a's own Interpolate; soldiers re-pivot
  // their bending transforms about the interpolated pose).
  virtual void InterpolateVisualState(const ObjectVisualState& a, const ObjectVisualState& b, float t,
                                      ObjectVisualState& out) const {
    a.Interpolate(b, t, out);
  }

  // --- schedule
  // Seconds between simulation steps (1/15 s at construction): the simulation period.
  float GetSimulationStep() const { return simulationStep_; }
  void SetSimulationStep(float step) { simulationStep_ = step; }
  void SetSimulationPrecision(float period) { simulationStep_ = period; }
  void SetSimulationPrecisions(float period, float aiPeriod) {
    simulationStep_ = period;
    aiPeriod_ = aiPeriod;
  }
  float GetAIPeriod() const { return aiPeriod_; }
  // Simulated time accumulated and not yet stepped (negative after a randomised start).
  float GetSimulationTime() const { return simulationTime_; }
  void SetSimulationTime(float t) { simulationTime_ = t; }
  float GetAITime() const { return aiTime_; }
  // Starts both accumulators at minus a random share of their periods, so that entities made in
  // the same frame reach their first steps at different times.
  void RandomizeSimulationTime();
  // Makes the next policy call step even before a full period has passed.
  void ForceSimulationStep() { forceStep_ = true; }
  bool IsForceStep() const { return forceStep_; }

  // The step policies, each given the frame's slice dt and an importance.
  void StepPeriod(float dt, int importance);
  void StepFixed(float dt, int importance, float step);
  void StepAll(float dt, int importance);
  void StepCatchUp(float dt, int importance);
  void StepDrain(float dt, int importance);
  void StepAdaptive(float dt, int importance);
  void StepInterpolated(float dt, int importance);
  void StepAI(float dt, int importance);
  void StepAIAll(float dt, int importance);
  // Marks the entity as due for a step; every simulation step clears the mark before Simulate.
  void SetStepFlag() { stepFlag_ = 1; }
  bool GetStepFlag() const { return stepFlag_ != 0; }
  // One simulation step of length dt: the history advances, the time is taken off, force step
  // and the step flag are cleared, then Simulate runs.
  void SimulateStep(float dt, int importance);
  // SimulateStep within the simulation frame `frame` (the policies have read it already).
  void SimulateStepInFrame(float dt, int importance, int frame);
  // IsAreaReady cached per simulation frame.
  bool CheckAreaReady(int importance, int frame);
  // Whether the landscape around the entity is loaded (the world's services decide).
  virtual bool IsAreaReady(int importance);

  // The list step forms: accumulate and step the whole time once a period is reached; step all
  // accumulated time at once; the visual accumulator's fixed and catch-up steps.
  void SimulateStepped(float deltaT, int precision);
  void SimulateAll(float deltaT, int precision);
  void StepVisual(float deltaT, int precision);
  void CatchUpVisual(float deltaT, int precision);

  // --- damage
  // Damage of each hit point of the type, 0..1.
  const AutoArray<float>& HitDamages() const { return hitDamages_; }
  Color GetConstantColor() const override { return constantColor_; }
  void SetConstantColor(const Color& color) override { constantColor_ = color; }
  bool IsInvisible() const { return invisible_; }
  void SetInvisible(bool on) { invisible_ = on; }
  // Vehicle simulations apply contact damage only once this time (creation + 2 s) has passed.
  static constexpr float kContactGrace = 2.0f;
  Time GetContactGraceTime() const { return contactGrace_; }
  bool IsContactGraceOver() const { return now >= contactGrace_; }
  // Drawn while visible and with a model.
  int IsDrawable() const override { return !invisible_ && HasShape() ? 1 : 0; }
  // At least 1 (animated) when the type animates the model (drawing/object_draw_queries.cpp).
  int GetLevelDeformKind(int level) const override;
  // An entity's levels never share the vertex buffer.
  bool CanShareVertexBuffer(int level) const override { return false; }
  bool BlocksView() const override { return !invisible_; }
  bool BlocksFire() const override { return !invisible_; }
  // The side others see the entity under as a target (armed entities answer by their commander).
  virtual int GetTargetSide() const { return targetSide_; }
  // The side set on the entity itself, as saved and replicated.
  int GetOwnTargetSide() const { return targetSide_; }

  // --- physics (physics/entity_physics.cpp). Speeds in m/s, world space unless named model.
  // One record of the acceleration history: a speed change and the step it took.
  struct AccelerationRecord {
    Vector3 dv;
    float dt = 0.0f;
  };
  static constexpr int kAccelerationRecords = 16;

  const Vector3& AngularVelocity() const { return angularVelocity_; }
  const Vector3& AngularMomentum() const { return angularMomentum_; }
  // Sets L and derives the world inverse inertia and the angular velocity from it.
  void SetAngularMomentum(const Vector3& momentum);
  const Matrix3& InvInertiaWorld() const { return invInertiaWorld_; }
  const Vector3& PendingImpulse() const { return pendingImpulse_; }
  const Vector3& PendingAngularImpulse() const { return pendingAngularImpulse_; }
  const AccelerationRecord* AccelerationHistory() const { return accelHistory_; }
  // The shared rigid-body step: force and torque accelerate, the friction vectors decelerate
  // without ever reversing the motion, the pending impulses are applied, and a static friction
  // stops slow motion and spin about the up axis.
  void ApplyForces(float dt, const Vector3& force, const Vector3& torque, const Vector3& friction,
                   const Vector3& torqueFriction, float staticFriction, bool recordAcceleration);
  // The step of free physics objects with ground and object contacts.
  void ApplyForcesWithContacts(float dt, const Vector3& force, const Vector3& torque, const ContactPoint* contacts,
                               int count);
  // Adds an impulse to the pending sums (too small ones and static objects are ignored); a
  // remote entity's owner is asked to apply it too.
  void AddImpulse(const Vector3& impulse, const Vector3& angularImpulse);
  void AddPendingImpulse(const Vector3& impulse, const Vector3& angularImpulse);
  // Immediate changes of speed and angular momentum.
  void ApplyImpulse(const Vector3& impulse, const Vector3& angularImpulse);
  void ApplyImpulseAt(const Vector3& impulse, const Vector3& worldPosition);
  void ApplyImpulseNetworked(const Vector3& impulse, const Vector3& angularImpulse);
  // Applies and clears the pending sums at once (without the impulse scale).
  void FlushPendingImpulses();
  // Drops the pending sums unapplied (a body at rest ignores what did not wake it).
  void ClearPendingImpulses() {
    pendingImpulse_ = Vector3();
    pendingAngularImpulse_ = Vector3();
  }
  // Velocity of a body point: v + ω × (p − centre of mass).
  Vector3 SpeedAtPoint(const Vector3& worldPosition) const;
  // Velocity change at point for a unit impulse along direction applied at applyPoint.
  Vector3 ImpulseResponse(const Vector3& point, const Vector3& direction, const Vector3& applyPoint) const;
  // Per component: |limit| × sign(value) when |value| > |limit|.
  static Vector3 ClampToMagnitude(const Vector3& value, const Vector3& limit);
  // Per component: value += accel × dt, then friction along the motion slows it, down to 0.
  static Vector3 IntegrateWithFriction(const Vector3& value, const Vector3& friction, const Vector3& accel, float dt);
  // The restitution of the entity's collisions: the part of the approach speed that a contact
  // gives back. Every entity answers the common default.
  virtual float GetRestitution() const { return kDefaultRestitution; }
  static constexpr float kDefaultRestitution = 0.1f;
  // An impulse reaches the entity (before it is added); nothing in the plain entity.
  virtual void OnImpulse(const Vector3& impulse, const Vector3& angularImpulse) {}
  // The centre of mass in world space.
  Vector3 WorldCenterOfMass() const;
  // The explosion side of an effect entity; null for the plain entity.
  virtual IExplosion* GetExplosionInterface() { return nullptr; }
  // Its owner touches the entity off (a placed charge explodes at its next step; others ignore
  // it).
  virtual void TouchOff() {}

  // --- hit points (damage/hit_points.cpp). Indices outside the hit points are refused.
  // max(hit damage, t) at most 1, t rising from 0 at total 0.8 to 1 at total 1; an index
  // outside the hit points gives t alone.
  float GetHitPointDamage(int index) const;
  float GetMaxHitDamage() const;
  // The stored value (0 for an index outside the hit points).
  float GetHitDamageRaw(int index) const;
  // Stores min(value, 1); with notify, crossing 0.5 or 0.7 runs OnHitPointThreshold once and
  // reaching 1 destroys the hit point.
  void SetHit(Object* source, int index, float value, bool notify);
  // Starts the hit point's destruction effects.
  void DestroyHitPoint(Object* source, int index);
  // A hit on a geometry component: the damage of the hit point that owns it; the pass-through
  // factor.
  virtual float DamageHitPoint(DamageAccumulator& damage, int component, float amount);
  // An explosion at a model position: damage falls off over the radius on every hit point; the
  // pass-through factor.
  virtual float DamageHitPointsNear(DamageAccumulator& damage, const Vector3& modelPosition, float amount,
                                    float radius);
  void AddDamage(const DamageAccumulator& damage, Object* killer, const RStringCT& ammo) override;
  // Raises each hit point to the value of its dependency expression over "Total" and the hit
  // points' names.
  void UpdateDependentHits(Object* source);
  void SetDamage(float value) override;
  void Repair(float amount) override;
  void ResetStatus() override;
  // The destruction-effects entity of a destroyed hit point, or null.
  Entity* GetHitEffect(int index) const;
  // Hooks: a hit point crossed a threshold; a damage may be changed by handlers (index −1 is
  // the total; handled tells that one did); the damage state changed.
  virtual void OnHitPointThreshold(int index, Object* source) {}
  virtual float FilterDamage(int index, float damage, Object* killer, const RStringCT& ammo, bool& handled) {
    return damage;
  }
  virtual void OnDamageChanged() {}

  // --- ground placement (placement/entity_ground_placement.cpp). Entities without a model are
  // left unchanged.
  // The plane (model space, current state) on which the model stands: through its lowest
  // land-contact point, tilted to the most upright plane of land-contact points that no point
  // lies more than 0.01 below.
  Plane GetLandContactPlane() const;
  // Places the transform at a surface point p whose height gradient is (dX, dZ).
  void PlaceOnSurfaceWithGradient(Matrix4P& transform, const Vector3& position, float dX, float dZ);
  void PlaceOnLandscape(Matrix4P& transform) override;
  // PlaceOnLandscape on the road surface (terrain or roadways); backpacks lie down.
  void PlaceOnRoadway(Matrix4P& transform);
  Vector3 GetShapeOriginOffset() const override;

  // --- links
  // The row of the entity in the sensor matrix, negative when it has none.
  int GetSensorRowIndex() const { return sensorRow_; }
  void SetSensorRowIndex(int row) { sensorRow_ = row; }
  // Whether the entity is a transport (a vehicle that can carry a crew).
  virtual bool IsTransport() const { return false; }
  // The vehicle the entity rides in (set with the in-vehicle flag), or null.
  Object* GetInVehicleLink() const { return inVehicleLink_.GetLink(); }
  void SetInVehicleLink(Object* vehicle) { inVehicleLink_ = vehicle; }
  // The ambient-life area that spawned the entity; null for every other entity (entities with
  // an area are not saved).
  IAmbLifeArea* GetAmbientArea() const { return ambientArea_.GetRef(); }
  void SetAmbientArea(IAmbLifeArea* area) { ambientArea_ = area; }
  // An entity an ambient-life area made goes with its area and is never saved.
  bool NeedsSaving() const override { return ambientArea_.GetRef() == nullptr && ObjectTyped::NeedsSaving(); }
  // The script variable name the mission gave the entity (empty when it has none).
  const RStringCT& GetVarName() const { return varName_; }
  void SetVarName(const RStringCT& name) { varName_ = name; }
  // Whether the entity takes part in target tracking (its observers keep it in their sensor
  // rows); set at construction.
  bool IsTargetTracked() const { return targetTracked_; }
  void SetTargetTracked(bool on) { targetTracked_ = on; }

  // The brain that commands the entity (AI entities answer; the plain entity has none).
  virtual AIBrain* CommanderUnit() const { return nullptr; }
  // The two-dimensional layers the camera entity draws over the scene in its own view: its
  // cockpit or optics overlay for the acting unit and the camera type, and its weapon overlays.
  // The plain entity draws none.
  virtual void DrawCameraOverlay(AIBrain* unit, int cameraType) {}
  virtual void DrawWeaponOverlays() {}
  // The three importance ratings of an AI entity (0, 1, 2), which weigh it when the world ranks
  // entities; 0 for the plain entity and outside 0..2.
  virtual float GetImportanceRating(int which) const { return 0.0f; }
  // Updates the entity's sounds for a frame (whether it is the camera object, the frame time
  // in seconds); the plain entity makes none.
  virtual void Sound(bool isCameraObject, float deltaT) {}
  // How far from the listener (metres) the entity's sounds carry: the world runs its sound step
  // while the listener is within it and releases its sounds when the listener leaves it.
  // Unlimited in the plain entity.
  virtual float HearingRange() { return std::numeric_limits<float>::infinity(); }
  // Whether the listener was within the hearing range at the world's last sound update (true
  // until the world finds it out of range).
  bool InHearingRange() const { return inHearingRange_; }
  void SetInHearingRange(bool inRange) { inHearingRange_ = inRange; }
  // The texture a carrier hands to the entity it shows on a proxy (a flag wears it on its
  // cloth); other entities have nothing to put it on.
  virtual void SetTexture(Texture* texture) {}

  // A source asked for a new phase: entities whose phases move on their own (a building)
  // start their animator here; nothing in Entity.
  virtual void StartAnimator() {}
  // The animator entity that stepped the phases stopped: they all reached their wanted phases.
  virtual void AnimatorFinished() {}

  // --- model animations (animation/entity_animation.cpp)
  // Every animation source of the type sets its state on this entity (user sources start at
  // their initial phase).
  void InitSources();
  // Advances every source of the type by dt; true while any phase still moves.
  bool AnimateSources(float deltaT, int precision);
  // The texture phases and animation sources of the type's step (Simulate).
  void StepAnimations(const EntityType& type, float deltaT, int precision);
  // Asks the source of every animation of that name (without case) for a phase.
  void SetAnimationPhase(const char* name, float phase);
  // The phase of the source of the first animation of that name; 0 when none.
  float GetAnimationPhase(const char* name) const;
  using Object::GetAnimationPhase;
  // The phase of the type's texture animation i, in [0, 1) (0 before the first step).
  float GetTextureAnimationPhase(int i) const {
    return i >= 0 && i < textureAnimationPhases_.Size() ? textureAnimationPhases_[i] : 0.0f;
  }
  // Whether an animator entity steps the sources (buildings); the entity's own step does
  // otherwise.
  virtual bool HasAnimator() const { return false; }
  // With initSources the sources start again.
  void InitState(const Matrix4P& transform, bool initSources) override;
  // The level's bone table posed by the type's animations at the sources' phases in the state.
  bool GetBoneMatrices(const ObjectVisualState& state, int level, Matrix4P* out, int max, int& count) const override;
  // One bone in the level: the type's animations of the bone at the sources' phases in the
  // state, then those of its parent, and so on up the skeleton (nothing without a skeleton or
  // for bone -1).
  void AnimateBoneMatrix(Matrix4P& matrix, const ObjectVisualState& state, int level, int bone) const override;
  // Poses a level in the context: the type's animated textures at the entity's phases, and a
  // skeletal level with bones that the engine does not skin is skinned here with the bones the
  // parent (the skeleton's owner) poses; then Object's part.
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override;

  // Hooks of the world's lists; they do nothing in Entity.
  virtual void OnListAdded() {}
  virtual void OnLeaveGrid() {}
  virtual void PrepareDelete() {}
  virtual void UnloadSounds() {}
  virtual void UpdateVisualState() {}
  // ---- Avoidance by those passing close (none by default): the obstacle one passing at `point`
  // with `radius` steers around (its size, 0 none, and where), and the push he gets (x, z)
  // with how strongly it applies.
  virtual int GetAvoidanceObstacle(const Vector3& point, float radius, Vector3& position) const { return 0; }
  virtual float GetAvoidancePush(float& x, float& z, const Vector3& point, float radius) const {
    x = z = 0.0f;
    return 0.0f;
  }
  // Each frame, after the vehicle-attached objects moved, the world runs this for every entity
  // in its list of entities with attached lights (armed entities move their reflector lights).
  virtual void UpdateAttachedLights() {}
  // Refreshes the crew state before the entity moves to OutVehicles.
  virtual void RefreshCrewState() {}
  // Runs once, before the entity is flagged deleted: tells the ambient area it goes.
  virtual void OnBeforeDelete();
  // An ambient-life area made the entity and now controls it; entities placed by their area
  // (drifting lights) answer by placing themselves.
  virtual void SetAmbientController(IAmbLifeArea* area) { SetAmbientArea(area); }

  // The per-step simulation, given a time step (seconds) and an importance: the texture
  // animations' phases move on, and the animation sources advance unless an animator steps them.
  virtual void Simulate(float deltaT, int precision);
  // Steps the entity's activities in order; those that end leave the list, the others keep
  // their order (entity_activity.cpp).
  virtual void SimulateAI(float deltaT, int precision);
  // The running activities, in order.
  const RefArray<EntityActivity>& Activities() const { return activities_; }
  void AddActivity(EntityActivity* activity);
  // Drops every running activity (a death ends them).
  void ClearActivities();
  // Tells every activity, in order, that the entity changed.
  void NotifyActivities();
  // Whether any running activity has the entity ignore its controls this step.
  bool ActivitiesDisableControl() const;
  // One visual step of the given length.
  virtual void SimulateVisual(float deltaT, int precision) {}
  // The list level the entity asks for, given the viewer positions: 0 nearest, 3 farthest.
  // The plain entity stays where it is (an unset level counts as 0).
  virtual int GetDistributionLevel(const Vector3* viewers, int count) {
    return precision_ == kPrecisionUnset ? 0 : precision_;
  }

  // A wind source (a rotor's downwash) replaces the wind at a position with its own and answers
  // true; the plain entity changes nothing.
  virtual bool AffectWind(const Vector3& position, Vector3& wind) const { return false; }
  // The ground clutter the entity bends: the radius around its bend centre within which it bends
  // plants, asked for the camera's `point` and the clutter's drawing distance (0: it bends none,
  // the plain entity's answer), and the push (x, z) it gives a plant at `position` of the given
  // radius with the strength of that contact (0 and no push for the plain entity).
  virtual float ClutterBendRadius(const Vector3& point, float distance, Vector3& centre) const { return 0.0f; }
  virtual float ClutterPush(const Vector3& position, float radius, float& x, float& z) const {
    x = z = 0.0f;
    return 0.0f;
  }
  // Asks an effect entity to fade out early: remaining is the share of its life it may still
  // use (0 = go now). Entities that do not fade ignore it.
  virtual void Fade(float remaining) {}
  // Whether the entity counts as near the point for the world's near-point queries (the plain
  // entity never does).
  virtual bool IsNearPoint(const Vector3& point, float radius) const { return false; }
  // Hooks of the fast list around its sub-steps (shells and bullets use them).
  virtual void BeginFrame() {}
  virtual void EndFrame() {}

  // --- attachment (attachment/entity_attachment.cpp). A child follows its parent at a fixed
  // offset (parent model space, optionally from one of the parent's memory points) and a fixed
  // relative orientation; the parent steps it, the world's lists skip it.
  // Attaches to an entity (flags are not used here): a non-entity parent is reported and taken
  // as none; a parent whose chain leads back to this entity is refused silently; attaching to
  // nothing only detaches, keeping the offset and the index.
  void AttachTo(Object* parent, const Vector3& offset = Vector3(), int memoryPointIndex = -1,
                int flags = 0) override;
  void Detach() override;
  bool IsAttached() const override { return attachedTo_.GetLink() != nullptr; }
  Object* GetAttachedTo() const override { return attachedTo_.GetLink(); }
  void SetAttachOrientation(const Matrix3& orientation) override { attachedTrans_ = orientation; }
  const Matrix3& GetAttachOrientation() const override { return attachedTrans_; }
  const Vector3& GetAttachedOffset() const { return attachedOffset_; }
  void SetAttachedOffset(const Vector3& offset) { attachedOffset_ = offset; }
  int GetAttachedMemPointIndex() const { return attachedMemPointIndex_; }
  // The children, in attach order, without duplicates.
  const SoftLinkArray<Entity>& GetAttachedObjects() const { return attachedObjects_; }
  void AddAttached(Entity* child);
  void RemoveAttached(Entity* child);
  // Steps every child, then puts it in its place.
  void SimulateAttached(float dt);
  // Moves this child to its place on the parent's current state, steps its own children and
  // takes the parent's speed.
  virtual void UpdateAttachedPosition(float dt);
  // The end of the plain entity's step: a received state is smoothed in, then the
  // children are stepped. Entities whose own step smooths and steps its carried objects itself
  // (vehicles, AI entities) do not call it.
  void FollowRemoteAndAttached(float dt);

  // --- contacts (the container, "hierParent" of saves and creation messages, is above)
  // Non-zero while the entity touches another object.
  int GetObjectContact() const { return objectContact_; }
  void SetObjectContact(int contact) { objectContact_ = static_cast<uint8_t>(contact); }
  // Non-zero while it stands on the ground (set at construction), and while it is in water;
  // kept by the simulations of free physics objects and vehicles.
  int GetLandContact() const { return landContact_; }
  void SetLandContact(int contact) { landContact_ = static_cast<uint8_t>(contact); }
  int GetWaterContact() const { return waterContact_; }
  void SetWaterContact(int contact) { waterContact_ = static_cast<uint8_t>(contact); }
  // Whether the mission editor froze the entity ("editorSimulationDisabled"): no step policy
  // does anything then, whether the flag was set in the editor or came back with a save.
  bool IsEditorSimulationDisabled() const { return editorSimulationDisabled_; }
  void SetEditorSimulationDisabled(bool on) { editorSimulationDisabled_ = on; }
  void SetTargetSide(int side) { targetSide_ = side; }

  // --- saved games (archive/entity_archive.cpp): the entity's keys after its transform and
  // the object's keys; loading runs twice, links in the second pass.
  LSError Serialize(ParamArchive& ar) override;
  // A network-version archive (0x10000..0x1FFFF) leaves out the keys only a saved game needs.
  static bool IsNetworkArchiveVersion(int version) { return version >= 0x10000 && version <= 0x1FFFF; }

  // --- network (network/entity_network.cpp, network/remote_correction.cpp)
  // What a remote entity received last and has not smoothed away yet.
  struct RemoteCorrection {
    Matrix3 orientation;
    Vector3 position;
    Vector3 speed;
    Vector3 angularVelocity;
    int64_t receiveTimeMs = 0;
    Vector3 positionError;
    Vector3 speedCorrection;
    Matrix3 orientationDifference;
  };
  int GetNetworkMessageType(int messageClass) const override;
  static void DeclareFormat(int messageClass, NetworkMessageFormatBase& format);
  static void BindCreateFormat(NetworkMessageFormatBase& format);
  static void BindUpdateFormat(NetworkMessageFormatBase& format);
  static void BindPositionFormat(NetworkMessageFormatBase& format);
  static void BindDamageFormat(NetworkMessageFormatBase& format);
  int TransferMsg(MessageTransferContext& context) override;
  // A new entity from a received creation message, placed and listed, or null (reported).
  static Ref<Entity> CreateFromMessage(MessageTransferContext& context);
  float CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const override;
  // Whether the entity has an engine state of its own; remote entities without one are placed
  // directly instead of smoothed.
  virtual bool HasEngineState() const { return false; }
  // Added to the position sent and taken off the position received.
  virtual Vector3 GetNetworkPositionOffset() const { return Vector3(); }
  // Hook of a remote creation; soldiers do not get it.
  virtual void OnCreated() {}
  // The game time (ms) at which the entity counts as out of date (reached: out of date).
  int64_t GetNetworkTimeStamp() const { return networkTimeStamp_; }
  void SetNetworkTimeStamp(int64_t ms) { networkTimeStamp_ = ms; }
  // Whether this copy of another machine's entity holds a stale state: it has had an update
  // and the game time has reached its time stamp. Local entities never are, nor is a copy still
  // waiting for its first update.
  bool IsNetworkOutOfDate() const;
  void ClearHistoryResetPending() { historyResetPending_ = false; }
  const RemoteCorrection* GetRemoteCorrection() const { return remoteCorrection_.get(); }
  void DropRemoteCorrection() { remoteCorrection_.reset(); }
  // One smoothing step of the received state into S (the current state or a predicted one).
  void SmoothRemoteCorrection(float dt, EntityVisualState& state);
  void ApplyRemoteCorrection(float dt);
  void ApplyRemoteCorrectionTo(float dt, EntityVisualState& state);
  // The transform a received orientation and position make (see remote_correction.cpp).
  Matrix4P BuildNetworkTransform(const Matrix3& orientation, const Vector3& position,
                                 const ObjectVisualState& state) const;
  // Stores ω and, with a model, the world inverse inertia and L = R·I·Rᵀ·ω.
  void SetAngularMotion(const Vector3& angularVelocity, const Matrix3& orientation);
  // The type's rate (per second) at which a received orientation is turned into.
  float CorrectionTurnRate() const;
  // --- state machines (fsm/entity_fsm.cpp). Slot 0 starts with the type's first machine.
  // What a "script:" condition gives when its text has no prefix: it never holds.
  static constexpr float kNoScriptValue = -3.4028235e38f;
  int NFSMSlots() const { return static_cast<int>(fsmSlots_.size()); }
  // The machine of a slot; null for an empty slot or one past the last.
  FSMEntity* GetFSM(int slot) const;
  // Puts a machine into a slot (the array grows to hold it; at most kMaxFSMSlots); the machine
  // it replaces is kept until the running update ends, so a machine may replace itself.
  void SetFSM(int slot, FSMEntity* machine);
  static constexpr int kMaxFSMSlots = 256;
  // Updates every machine in slot order; a machine that ends leaves its slot empty.
  void UpdateFSMs();
  // Runs a "script:" handler with _this = the entity; a text without the prefix does nothing.
  virtual void RunScriptHandler(const char* text);
  // Evaluates a "script:" handler to a number; kNoScriptValue for a text without the prefix.
  virtual float EvaluateScriptHandler(const char* text);

private:
  // Appends dt to the history bookkeeping (the current state is cloned into the history while
  // drawing interpolates) before dt is taken off the simulation time.
  void AdvanceHistory(float dt);
  // Whether the history holds a state before the current one: a single state is known without
  // the render-state lock, a longer history is read under it.
  bool HasPastStates() const;
  // Publishes whether the history holds past states after a change, for HasPastStates' reading
  // without the lock.
  void HistoryChanged() { pastStates_.store(history_.Size() > 1, std::memory_order_release); }
  // I⁻¹w = R · I⁻¹model · R⁻¹ (zero without a model) and ω = I⁻¹w L.
  void UpdateAngularVelocity();
  // The hit-point start of the destruction effects.
  Entity* CreateHitPointEffects(Object* killer, int index);

  // Read by the crew and per-frame steps of every entity: first, so that they share the type's
  // cache line.
  EntityOwningList* list_ = nullptr;
  bool local_ = true;
  uint8_t inVehicle_ = 0;
  Vector3 pendingImpulse_;
  RefArray<EntityActivity> activities_;
  float spanA_ = 1.0f / 15.0f;
  float spanB_ = 1.0f / 15.0f;
  // The last step durations as a ring: recentCount_ of them, the oldest at recentHead_. Kept
  // inline, since every step writes one.
  float recentSteps_[kRecentSteps] = {};
  uint8_t recentHead_ = 0;
  uint8_t recentCount_ = 0;
  RefArray<ObjectVisualState> history_;
  Ref<ObjectVisualState> renderState_;
  bool historyResetPending_ = false;
  // Whether the history held past states when last published (HistoryChanged); it takes a byte
  // of the padding before renderFrame_.
  std::atomic<bool> pastStates_{false};
  mutable std::atomic<int32_t> renderFrame_{0};
  float simulationStep_ = 1.0f / 15.0f;
  float aiPeriod_ = 0.2f;
  float simulationTime_ = 0.0f;
  float aiTime_ = 0.0f;
  float visualTime_ = 0.0f;
  uint8_t precision_ = kPrecisionUnset;
  bool forceStep_ = false;
  uint8_t stepFlag_ = 0;
  bool areaReady_ = false;
  int32_t areaReadyFrame_ = -1;
  Ref<IAmbLifeArea> ambientArea_;
  AutoArray<float> hitDamages_;
  Color constantColor_{1.0f, 1.0f, 1.0f, 1.0f};
  int32_t targetSide_ = 3;
  uint8_t deleted_ = 0;
  bool invisible_ = false;
  bool inHearingRange_ = true;
  Time contactGrace_{now + kContactGrace};
  uint8_t containment_ = 0;
  uint8_t fullPrecision_ = 1;
  bool targetTracked_ = true;
  NetworkId networkId_;
  RStringCT varName_;
  int32_t sensorRow_ = -1;
  OLinkObject inVehicleLink_;
  PinnedSoftLink<Object> container_;
  Vector3 angularVelocity_;
  Vector3 angularMomentum_;
  Matrix3 invInertiaWorld_ = M3Identity;
  Vector3 pendingAngularImpulse_;
  AccelerationRecord accelHistory_[kAccelerationRecords];
  int32_t accelWrite_ = 0;
  SoftLinkArray<Entity> hitEffects_;
  Vector3 attachedOffset_;
  Matrix3 attachedTrans_ = M3Identity;
  int32_t attachedMemPointIndex_ = -1;
  uint8_t objectContact_ = 0;
  uint8_t landContact_ = 1;
  uint8_t waterContact_ = 0;
  bool editorSimulationDisabled_ = false;
  int64_t networkTimeStamp_ = 0;
  std::vector<OwnedPtr<FSMEntity>> fsmSlots_;
  // Machines taken out of their slots while machines were being updated.
  std::vector<OwnedPtr<FSMEntity>> fsmRetired_;
  int32_t fsmUpdating_ = 0;
  // Read by every step (Simulate), kept last so that they share cache lines with the derived
  // entities' own per-step fields.
  // One phase in [0, 1) per texture animation of the type.
  AutoArray<float> textureAnimationPhases_;
  SoftLink<Entity> attachedTo_;
  SoftLinkArray<Entity> attachedObjects_;
  std::unique_ptr<RemoteCorrection> remoteCorrection_;
};

// The process-wide visual-state interpolation setting (2 at start); values up to 2 allow drawing
// interpolated states. The command line sets it ("interpolation=").
extern int InterpolationMode;
inline bool InterpolationAllowed() { return InterpolationMode <= 2; }

// A step callback of the entity lists: one of Entity's step forms.
using EntityStepFunc = void (Entity::*)(float deltaT, int precision);

// EntityAnimator: steps a building's animation sources while they move, then deletes itself.
// Least form: the entity that deletes itself when its building is gone.
class EntityAnimator : public Entity {
  SIM_CLASS_TOKEN(EntityAnimator, Entity)
  EntityAnimator(EntityType* type, Entity* building);
  void Simulate(float deltaT, int precision) override;
  // The entity's keys, then the building as the link "active".
  LSError Serialize(ParamArchive& ar) override;
  Object* GetBuilding() const { return building_.GetLink(); }

private:
  SoftLink<Object> building_;
};
