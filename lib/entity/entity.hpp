#pragma once

// Entity: the simulated object. Least form for the world's entity lists: the list bookkeeping
// fields (owning list, deleted and in-vehicle flags, containment state, precision level), the
// simulation schedule (step length and accumulated time) and the per-step virtual operations the
// lists call. The entity framework grows it into the full entity with its physics, damage and
// network state.
//
// Main thread only.

#include <cstdint>

#include "core/containers/ref_count.hpp"
#include "entity/entity_type.hpp"
#include "entity/i_amb_life_area.hpp"
#include "entity/object.hpp"

class AIBrain;
class EntityList;

class Entity : public Object {
public:
  // The precision level of an entity never assigned to a list level.
  static constexpr int kPrecisionUnset = 4;

  explicit Entity(EntityType* type);
  ~Entity() override;

  EntityType* GetEntityType() const override { return type_.GetRef(); }

  // The list the entity is in (null while it is in none, or in OutVehicles).
  EntityList* GetList() const { return list_; }
  void SetList(EntityList* list) { list_ = list; }

  bool IsDeleted() const { return deleted_ != 0; }
  // Marks the entity deleted once (its PrepareDelete hook runs) and marks its position in its
  // owning list, so that the list's next removal pass drops it.
  void SetDelete();

  // Positive while the entity rides inside or is attached to a vehicle.
  int GetInVehicle() const { return inVehicle_; }
  // Stores the flag and, when it turns positive, marks the entity in its owning list so that
  // the next removal pass moves it to OutVehicles.
  void SetInVehicle(int inVehicle);

  // 0 free, 2 carried by another object.
  int GetContainment() const { return containment_; }
  void SetContainment(int state) { containment_ = static_cast<uint8_t>(state); }

  int GetPrecisionLevel() const { return precision_; }
  void SetPrecisionLevel(int level) { precision_ = static_cast<uint8_t>(level); }

  // The full-precision flag (set at construction): in multiplayer such entities always run the
  // finest level in the nearest sub-list.
  bool NeedsFullPrecision() const { return fullPrecision_ != 0; }
  void SetNeedsFullPrecision(bool on) { fullPrecision_ = on ? 1 : 0; }

  // World velocity in m/s (zero until the entity's own simulation sets it).
  const Vector3& Speed() const { return speed_; }
  void SetSpeed(const Vector3& speed) { speed_ = speed; }

  // Seconds between simulation steps (1/15 s at construction).
  float GetSimulationStep() const { return simulationStep_; }
  void SetSimulationStep(float step) { simulationStep_ = step; }
  // Simulated time accumulated since the last step.
  float GetSimulationTime() const { return simulationTime_; }

  // Whether the entity's simulation is disabled (visual steps do nothing then).
  bool SimulationDisabled() const { return simulationDisabled_; }
  void SetSimulationDisabled(bool disabled) { simulationDisabled_ = disabled; }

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

  // The script variable name the mission gave the entity (empty when it has none).
  const RStringCT& GetVarName() const { return varName_; }
  void SetVarName(const RStringCT& name) { varName_ = name; }

  // Whether the entity takes part in target tracking (its observers keep it in their sensor
  // rows); set at construction.
  bool IsTargetTracked() const { return targetTracked_; }
  void SetTargetTracked(bool on) { targetTracked_ = on; }

  // The brain that commands the entity (AI entities answer; the plain entity has none).
  virtual AIBrain* CommanderUnit() const { return nullptr; }

  // The three importance ratings of an AI entity (0, 1, 2), which weigh it when the world ranks
  // entities; 0 for the plain entity and outside 0..2.
  virtual float GetImportanceRating(int which) const { return 0.0f; }

  // Updates the entity's sounds for a frame (whether it is the camera object, the frame time
  // in seconds); the plain entity makes none.
  virtual void Sound(bool isCameraObject, float deltaT) {}

  // Hooks of the world's lists; they do nothing in Entity.
  virtual void OnListAdded() {}
  virtual void OnLeaveGrid() {}
  virtual void PrepareDelete() {}
  virtual void UnloadSounds() {}
  virtual void UpdateVisualState() {}
  // Refreshes the crew state before the entity moves to OutVehicles.
  virtual void RefreshCrewState() {}

  // The per-step simulation, given a time step (seconds) and a precision level.
  virtual void Simulate(float deltaT, int precision) {}
  // One visual step of the given length.
  virtual void SimulateVisual(float deltaT, int precision) {}
  // The list level the entity asks for, given the viewer positions: 0 nearest, 3 farthest.
  // The plain entity stays where it is (an unset level counts as 0).
  virtual int GetDistributionLevel(const Vector3* viewers, int count) const {
    return precision_ == kPrecisionUnset ? 0 : precision_;
  }

  // A wind source (a rotor's downwash) replaces the wind at a position with its own and answers
  // true; the plain entity changes nothing.
  virtual bool AffectWind(const Vector3& position, Vector3& wind) const { return false; }
  // Asks an effect entity to fade out early: remaining is the share of its life it may still
  // use (0 = go now). Entities that do not fade ignore it.
  virtual void Fade(float remaining) {}

  // Step forms the lists use as callbacks, each given the time step and a precision level.
  // Accumulates the step and simulates the accumulated time once it reaches the step length.
  void SimulateStepped(float deltaT, int precision);
  // Accumulates the step and simulates all accumulated time at once.
  void SimulateAll(float deltaT, int precision);
  // Adds the step to the visual accumulator and runs one visual step of the entity's visual
  // step length when it has been reached.
  void StepVisual(float deltaT, int precision);
  // Adds the step and runs one visual step of the whole accumulated time.
  void CatchUpVisual(float deltaT, int precision);

private:
  Ref<EntityType> type_;
  EntityList* list_ = nullptr;
  uint8_t deleted_ = 0;
  uint8_t inVehicle_ = 0;
  uint8_t containment_ = 0;
  uint8_t precision_ = kPrecisionUnset;
  uint8_t fullPrecision_ = 1;
  bool simulationDisabled_ = false;
  bool targetTracked_ = true;
  RStringCT varName_;
  float simulationStep_ = 1.0f / 15.0f;
  Vector3 speed_{0.0f, 0.0f, 0.0f};
  float simulationTime_ = 0.0f;
  float visualTime_ = 0.0f;
  int32_t sensorRow_ = -1;
  OLinkObject inVehicleLink_;
  Ref<IAmbLifeArea> ambientArea_;
};

// The global visual-state interpolation mode (7, 2 or 1; 2 at start), set by the command line.
extern int InterpolationMode;

// A step callback of the entity lists: one of Entity's step forms.
using EntityStepFunc = void (Entity::*)(float deltaT, int precision);
