#pragma once

// What the get-in, get-out and supply command machines ask of the vehicles, the suppliers and
// the world: boarding positions and waiting lists of crewed vehicles, collision tests, usable
// places, the supply records of suppliers, the needs of the served entities and the user
// actions that serve them. The base answers as if no vehicle took crew; suppliers and needs it
// answers from the armed entities' own supply records. The world installs the crewed vehicles'
// own for its lifetime.
//
// Main thread only.

#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"

class AIBrain;
class Entity;
class EntityAI;
class Object;

// User-action values the supply machine deals in.
enum SupplyActionValue {
  kUANone = 0,
  kUAHeal = 7,
  kUARepair = 8,
  kUARefuel = 9,
  kUARearm = 10,
  kUALadderUp = 56,
  kUALadderDown = 57,
  kUALadderOnDown = 58,
  kUALadderOnUp = 59,
  kUADropWeapon = 72,
  kUADropMagazine = 74,
  kUAGear = 90,
  kUAHealSoldier = 91,
  kUAFirstAid = 94,
  kUAOpenBag = 95,
  kUATakeBag = 96,
  kUAAssemble = 100,
  kUADisAssemble = 101,
  kUARepairVehicle = 107,
};

class CommandVehicleServices {
public:
  virtual ~CommandVehicleServices() = default;

  // ---- Crewed vehicles.
  // Whether the object is a crewed vehicle.
  virtual bool IsTransport(const Object* object) const { return false; }
  virtual bool IsAbleToMove(const Entity& vehicle) const { return true; }
  // A vehicle stands: slower than 0.5 m/s (the crewed vehicles add their driver's states).
  virtual bool IsStopped(const Entity& vehicle) const;
  // Where the vehicle will be: position + 2 x velocity + 2 x acceleration.
  virtual Vector3 GetPredictedPosition(const Entity& vehicle) const;
  // The entry point of the unit's place at the vehicle (the vehicle's position in the base).
  virtual Vector3 GetInPosition(const Entity& vehicle, const AIBrain& unit) const;
  // Whether the person can enter the vehicle at some place.
  virtual bool CanGetIn(const Entity& vehicle, const Entity* person) const { return false; }
  // The places the vehicle has for a crew (its driver's seat and its cargo seats).
  virtual int SeatCount(const Entity& vehicle) const { return 0; }
  // The unit comes to board: the vehicle's driver stops and the vehicle waits; withdrawn.
  virtual void OfferGetIn(Entity& vehicle, AIBrain& unit) {}
  virtual void CancelGetIn(Entity& vehicle, AIBrain& unit) {}
  // The unit boards at a free place that fits his assignment; false without one.
  virtual bool ProcessGetIn(Entity& vehicle, AIBrain& unit) { return false; }
  // Whether the unit's boarding (his get-in move) still goes on; the base boards at once.
  virtual bool IsBoarding(const AIBrain& unit) const { return false; }
  // The get-out list: whether the vehicle has a driver with a brain, its wait time, the list.
  virtual bool HasDriverBrain(const Entity& vehicle) const { return false; }
  virtual Time GetOutWaitTime(const Entity& vehicle) const { return Time(Time::kMax); }
  virtual void SetGetOutWaitTime(Entity& vehicle, Time time) {}
  virtual void AddGetOutUnit(Entity& vehicle, AIBrain& unit) {}
  virtual void RemoveGetOutUnit(Entity& vehicle, AIBrain& unit) {}
  // Adds the unit and sets the driver to STOPPING unless he stops or stands already.
  virtual void WaitForGetOut(Entity& vehicle, AIBrain& unit) {}
  virtual bool IsInGetOutList(const Entity& vehicle, const AIBrain& unit) const { return false; }
  // Asks the machine that owns a remote vehicle to wait for the unit.
  virtual void AskWaitForGetOut(Entity& vehicle, AIBrain& unit) {}

  // ---- Collision tests and places.
  // The free fraction (0 .. 1) of the straight way of the mover from `from` to `to`: the line
  // half a metre above the two points is tested against the geometry of the world's objects
  // along it (not the mover's own, nor what rides on it or what it rides on); the fraction is
  // where the line first enters one of them, 1 when it enters none.
  virtual float FreeFraction(const Entity& mover, const Vector3& from, const Vector3& to) const;
  // Whether the mover placed at `at` (on a copy of its state) touches the other object: their
  // geometry levels or their proxies meet (FindObjectContacts; both poses are undone after).
  // Objects without a geometry level touch nothing.
  virtual bool Touches(Entity& mover, const Vector3& at, Object& other) const;
  // Whether the unit still has a way to go (the base: his vehicle still moves).
  virtual bool HasPathLeft(const AIBrain& unit) const;
  // The point moved to a usable place for the unit (AIBrain::FindFreePosition; where none is
  // found it stays), on the road or ground surface there.
  virtual Vector3 PlaceFor(const AIBrain& unit, const Vector3& point) const;

  // ---- Suppliers. The reservation, the entity served now and the queue of waiting units.
  virtual Object* GetAlloc(const EntityAI& supplier) const;
  virtual void SetAlloc(EntityAI& supplier, Object* vehicle);
  virtual Object* GetSupplying(const EntityAI& supplier) const;
  virtual void RequestSupply(EntityAI& supplier, AIBrain& unit);
  virtual void ReleaseSupply(EntityAI& supplier, AIBrain& unit);
  // The supply point (the model point "memoryPointSupply", else the origin) in world space.
  virtual Vector3 SupplyPoint(const Entity& supplier) const;

  // ---- Needs of the served entity (0: none) and the user actions that meet them. Healing is
  // the entity's heal need (EntityAI::GetHealNeed); ammunition the vehicle's rearm need.
  virtual float GetHealNeed(const EntityAI& entity) const;
  virtual float GetRepairNeed(const EntityAI& entity) const;
  virtual float GetFuelNeed(const EntityAI& entity) const;
  virtual float GetAmmoNeed(const EntityAI& entity) const;
  // A soldier's need of magazines for his own weapons (EntityAI::GetAmmoNeed).
  virtual float GetWeaponAmmoNeed(const EntityAI& entity) const;
  // The worst damage of the entity's hit points.
  virtual float GetWorstHitDamage(const EntityAI& entity) const;
  // Whether the supplier holds a non-empty magazine that one of the soldier's weapons loads and
  // that fits his free magazine room.
  virtual bool HasFittingMagazine(const EntityAI& supplier, const EntityAI& soldier) const;
  // Whether the object is free (not carried, not in a container) and not deleted from the world.
  virtual bool IsFreeInWorld(const Object& object) const;
  // The attendance link the group sets on a patient or a damaged vehicle to the medic or
  // engineer it sends.
  virtual bool HasAttendance(const EntityAI& entity) const;
  virtual void ClearAttendance(EntityAI& entity);
  // The user action of that value on the object, performed by the entity for the unit. The
  // base hands the supply actions to the supplier's record: HEAL, REPAIR, REFUEL and REARM are
  // served by the object to the performer, HEAL SOLDIER and REPAIR VEHICLE by the performer to
  // the object; an action the supplier serves already is in progress. Any other action (first
  // aid, drop, bag and assembly actions) is started by the performer on the object, or on
  // himself without one, and is in progress while his user-action move is pending.
  virtual bool IsActionInProgress(const EntityAI& performer, int action, const AIBrain& unit) const;
  // A ladder action (kUALadderUp .. kUALadderOnUp) is started only by StartLadderAction: without
  // its ladder it is not started.
  virtual void StartAction(EntityAI& performer, int action, Object* object, AIBrain& unit);
  // The ladder action on the building's ladder, from its top end or its bottom end, started by
  // the performer for the unit as the action menu does.
  virtual void StartLadderAction(EntityAI& performer, int action, Object& building, int ladder, bool top,
                                 AIBrain& unit);
};

// Whether the user action is one of the four ladder actions that start a climb.
inline bool IsLadderAction(int action) { return action >= kUALadderUp && action <= kUALadderOnUp; }

// Never null; the base until the world installs its own.
CommandVehicleServices& GCommandVehicleServices();
// Installs services (null puts the base back); the ones replaced.
CommandVehicleServices* SetCommandVehicleServices(CommandVehicleServices* services);

// The command type a user action stands for: HEAL, REPAIR, REFUEL, REARM, HEAL SOLDIER, FIRST
// AID, 22 ("TakeBag"), 23 ("Assemble"), 24 ("DisAssemble"), REPAIR VEHICLE; ACTION for any other.
int ActionToCommandType(int action);
