#pragma once

// The crewed, ground, sea and air vehicles as the entity creation tables know them. Least
// forms: each type class with the entity and visual-state classes it makes, and their class
// tokens, nothing more; the vehicle subsystems grow them into the vehicles with crews, physics
// and autopilots.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "entity/placement/contact_records.hpp"
#include "model/animation/animation_buffer.hpp"
#include "vehicles/transport.hpp"
#include "vehicles/vehicle_visual_states.hpp"

class CollisionBuffer;

// Entities.
//
// The ground and sea vehicles' steps are least forms: each finds the ground contacts of its
// predicted state with the query and the values its simulation passes (the surface query of
// the entity framework, LandscapeSurface::GroundContact) and keeps them with the land- and
// water-contact flags; forces, dampers and the push out of the ground are the vehicles' own
// simulation, not built yet, so nothing moves the body here.
class TankOrCar : public Transport {
  SIM_CLASS_TOKEN(TankOrCar, Transport)
  explicit TankOrCar(EntityType* type) : Transport(type) {}
  // The base step that every kind's step runs (before or after its contacts, as the kind does),
  // with the carried flag following the vehicle.
  void Simulate(float deltaT, int precision) override;
  // Scrolls the track selections of a level: the bones of the type's right and left track
  // offset selections take the phases fmod(-tracksSpeed x travel, 1) of the right and left
  // travel; nothing for a missing level or a tracks speed within 0.00001 of 0.
  void AnimateTrackOffsets(AnimationBuffer& buffer, int level, float rightTravel, float leftTravel) const;
  // The contacts found in the last step (terrain, sea and roadways of objects, each point with
  // a positive depth), and the point count of the model level they were taken from.
  const AutoArray<GroundContactPoint>& GroundContacts() const { return groundContacts_; }
  int GroundContactLevelPoints() const { return groundContactLevelPoints_; }
  // Appends the contacts of this vehicle in `vehicleState` with the other object in
  // `otherState` (FindObjectContacts, entity/placement/object_contacts.hpp).
  void FindContacts(CollisionBuffer& buffer, Object& other, const ObjectVisualState& vehicleState,
                    const ObjectVisualState& otherState, int depth = 0);

protected:
  // The ground-contact query of one step for the predicted state: the surfaces raised by the
  // tolerance, soft surfaces read when the softness is positive, the land-contact level while
  // upright when `upright` is set. Sets the land- and water-contact flags from what it finds.
  // Skipped (nothing changes) for an empty step and for a vehicle riding on another object.
  void QueryGroundContacts(float deltaT, float tolerance, float softness, bool upright);

private:
  AutoArray<GroundContactPoint> groundContacts_;
  int groundContactLevelPoints_ = 0;
};
class Car : public TankOrCar {
  SIM_CLASS_TOKEN(Car, TankOrCar)
  Car(EntityType* type, int flagA, int flagB) : TankOrCar(type) {}
  // Tolerance 0.05, softness min(|forward speed| x 500 / mass, 1), upright.
  void Simulate(float deltaT, int precision) override;
};
class Motorcycle : public TankOrCar {
  SIM_CLASS_TOKEN(Motorcycle, TankOrCar)
  Motorcycle(EntityType* type, int flagA, int flagB) : TankOrCar(type) {}
  // Tolerance 0.02, softness min(1000 / mass, 0.5), upright while the bike stands (up.y > 0.1)
  // alive with a driver.
  void Simulate(float deltaT, int precision) override;
};
class TankWithAI : public TankOrCar {
  SIM_CLASS_TOKEN(TankWithAI, TankOrCar)
  TankWithAI(EntityType* type, int flagA, int flagB) : TankOrCar(type) {}
  // Tolerance 0, softness min(inverse mass x 5000, 1), upright.
  void Simulate(float deltaT, int precision) override;
};
class ShipWithAI : public TankOrCar {
  SIM_CLASS_TOKEN(ShipWithAI, TankOrCar)
  ShipWithAI(EntityType* type, int flagA, int flagB) : TankOrCar(type) {}
  // Tolerance 0.5, softness 1, upright.
  void Simulate(float deltaT, int precision) override;
};
class AirplaneAuto : public Transport {
  SIM_CLASS_TOKEN(AirplaneAuto, Transport)
  AirplaneAuto(EntityType* type, Object* owner, int flag) : Transport(type) {}
};
class HelicopterAuto : public Transport {
  SIM_CLASS_TOKEN(HelicopterAuto, Transport)
  HelicopterAuto(EntityType* type, Object* owner, int flag) : Transport(type) {}
  // Every move also keeps the inverse of the level frame: the frame of the world's up axis and
  // the new heading, so that ToLevelFrame turns with the heading but ignores pitch and roll.
  void SetTransform(const Matrix4P& transform) override;
  // A world vector in the level frame (x aside, y up, z ahead along the heading).
  Vector3 ToLevelFrame(const Vector3& v) const { return invLevelFrame_ * v; }

private:
  Matrix3 invLevelFrame_ = Matrix3(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1));
};
class ParachuteAuto : public Transport {
  SIM_CLASS_TOKEN(ParachuteAuto, Transport)
  ParachuteAuto(EntityType* type, int flag) : Transport(type) {}
};
class SeaGullAuto : public EntityAIFull {
  SIM_CLASS_TOKEN(SeaGullAuto, EntityAIFull)
  explicit SeaGullAuto(EntityType* type) : EntityAIFull(type) {}
};

// Types.
class TankOrCarType : public TransportType {
  SIM_CLASS_TOKEN(TankOrCarType, TransportType)
  using TransportType::TransportType;
  int TypeSize() const override { return static_cast<int>(sizeof(TankOrCarType)); }
  // Reads "tracksSpeed" (1 when the class has none).
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  // The track selections are named by "selectionRightOffset" and "selectionLeftOffset" (none
  // for an empty name) and bound in every loaded level.
  void InitShape() override;
  void InitShapeLevel(int level) override;
  void DeinitShapeLevel(int level) override;

  // How far the track textures scroll per unit of travel.
  float tracksSpeed = 1.0f;
  AnimationSelectionBones rightTrackOffset;
  AnimationSelectionBones leftTrackOffset;
  // Adds the `source` values "wheelL" and "wheelR": the visual state's wheel phases wrapped
  // into one turn.
  AnimationSource* CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) override;
};
class CarType : public TankOrCarType {
  SIM_CLASS_TOKEN(CarType, TankOrCarType)
  using TankOrCarType::TankOrCarType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(CarType)); }
};
class MotorcycleType : public TankOrCarType {
  SIM_CLASS_TOKEN(MotorcycleType, TankOrCarType)
  using TankOrCarType::TankOrCarType;
  bool IsAbstract() const override { return false; }
  // Adds the `source` value "pedals": the driver's pedalling, else the wheel's phase.
  AnimationSource* CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) override;
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(MotorcycleType)); }
};
class TankType : public TankOrCarType {
  SIM_CLASS_TOKEN(TankType, TankOrCarType)
  using TankOrCarType::TankOrCarType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(TankType)); }
};
class ShipType : public TransportType {
  SIM_CLASS_TOKEN(ShipType, TransportType)
  using TransportType::TransportType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(ShipType)); }
};
class AirplaneType : public TransportType {
  SIM_CLASS_TOKEN(AirplaneType, TransportType)
  using TransportType::TransportType;
  bool IsAbstract() const override { return false; }
  // Adds the `source` values "gear", "rotor", "aileronT", "aileronB", "aoa" and
  // "noseWheelTurn", read from the airplane's visual state.
  AnimationSource* CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) override;
  // Whether the gear retracts (the "gear" source shows it only then).
  bool retractableGear = false;
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(AirplaneType)); }
};
class HelicopterType : public TransportType {
  SIM_CLASS_TOKEN(HelicopterType, TransportType)
  using TransportType::TransportType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(HelicopterType)); }
};
class ParachuteType : public TransportType {
  SIM_CLASS_TOKEN(ParachuteType, TransportType)
  using TransportType::TransportType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(ParachuteType)); }
};
class SeaGullType : public EntityAIType {
  SIM_CLASS_TOKEN(SeaGullType, EntityAIType)
  using EntityAIType::EntityAIType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(SeaGullType)); }
};

// Installs the type classes of the vehicles into the type registry (idempotent).
void RegisterVehicleEntityKinds();
