#pragma once

// What the fighting command machines (ATTACK, ATTACK AND FIRE, FIRE, FIRE AT POSITION) ask of
// the armed entities: whether an entity can fight a target and from where, its gunner
// turret's magazines, its placed charges, its shots and the removal of a fire mission's
// marker. The base answers from the armed entities' own weapons and types: an entity can fight
// a target its weapons reach and harm, fires at it when it stands within their range, and
// fights from the far end of the window its best attack weapon fires from (BestFireResult), on
// the line to the target. The world may install the vehicles' own for its lifetime.
//
// Main thread only.

#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"

class AIBrain;
class Entity;
class EntityAI;
class Object;
class TargetNormal;

class CommandFireServices {
public:
  virtual ~CommandFireServices() = default;

  // Whether the entity can fire at the target within `seconds` (it carries a weapon that
  // harms the target's kind, whatever the distance).
  virtual bool CanFireAt(const EntityAI& shooter, const TargetNormal& target, float seconds) const;
  // The entity's fire evaluation with its primary gunner turret: 2 when it can fire at the
  // target from where it stands, 0 otherwise.
  virtual int EvaluateFire(const EntityAI& shooter, const TargetNormal& target, float seconds) const;
  // Whether the entity can attack the target from where it stands.
  virtual bool CanAttackFromHere(const EntityAI& shooter, const TargetNormal& target) const;
  // A firing place against the target; false without one: a gone or dead target (a dead one
  // the attack is set on also ends the attack), an entity nobody commands, a target the side
  // may not act on yet, or no attack weapon that gains against it. A target the commander does
  // not know yet is fought from where the entity stands. With a charge as the best weapon
  // it is the target's place, 3 m behind where it looks. For the target the entity's attack is
  // set on it is the place the attack search answers (ai_attack_position.hpp; false while it
  // searches); past the search's first 5 s, a search that finds nothing while no kept place is
  // still worth it (IsAttackStillWorth) also ends the attack. For another target it is the near
  // place a new attack would start from.
  virtual bool FindAttackPosition(const EntityAI& shooter, const TargetNormal& target, Vector3& position) const;
  // The entity's attack target (the machines set it and clear it). Setting a target about
  // another object than the one the attack is set on starts a new search: the near firing
  // place at the far end of the best attack weapon's window on the line to the target, the
  // second one at the window's middle (the entity's own place and halfway when the target lies
  // within the far end or no weapon gains against it); the record is linked in every case.
  // The kept results are cleared and the entity's own place is weighed at once. Clearing
  // unlinks it and zeroes both places and results. The base keeps them on entities with full
  // weapons.
  virtual void SetAttackTarget(EntityAI& shooter, TargetNormal* target);
  virtual void ClearAttackTarget(EntityAI& shooter);
  // When the entity last fired at its assigned target.
  virtual Time LastAttackTime(const EntityAI& shooter) const;
  // Whether the entity's last shot was a timed or remote charge (ammunition simulations 8 and 9).
  virtual bool LastShotWasCharge(const EntityAI& shooter) const;
  // Charges placed and not yet set off, and setting them off.
  virtual bool HasPlacedCharges(const EntityAI& shooter) const;
  virtual void DetonateCharges(EntityAI& shooter);
  // The entity's precision (m) and the height it moves at above the surface.
  virtual float GetPrecision(const EntityAI& shooter) const;
  virtual float GetMoveHeight(const EntityAI& shooter) const { return 0.0f; }
  // The primary gunner turret: whether the entity has one; whether a magazine in the slot
  // (every slot for a negative one) holds ammunition; whether such a magazine still has a burst
  // running; ending every running burst.
  virtual bool HasPrimaryGunner(const EntityAI& shooter) const;
  virtual bool HasAmmo(const EntityAI& shooter, int slot) const;
  virtual bool HasBurstRunning(const EntityAI& shooter, int slot) const;
  virtual void StopBursts(EntityAI& shooter);
  // Whether the entity's type scans for artillery targets ("artilleryScanner").
  virtual bool IsArtillery(const EntityAI& shooter) const;
  // One shot of the gunner at the target with the chosen weapon (a negative slot: the weapon
  // its fire evaluation chose): 1 fired, 0 the timing refuses for now, -1 the gunner cannot.
  virtual int FireAt(EntityAI& shooter, const TargetNormal& target, int slot);
  // A unit's permission to fire at a target (null: none); the base gives it to the unit's brain.
  virtual void SetTargetEnableFire(AIBrain& unit, TargetNormal* target);
  // Whether the object is an aiming marker that CreateFireMissionMarker made on this machine,
  // which the fire mission removes when it ends; any other object, a marker the mission placed
  // itself among them, never is.
  virtual bool IsFireMissionMarker(const Object& object) const;
  // Takes a marker back among those CreateFireMissionMarker made, as a loaded save names it.
  virtual void AdoptFireMissionMarker(Entity& marker);
  // Removes the object on every machine.
  virtual void DeleteObject(Object& object);
  // A fire mission's marker of the class at the point, created on every machine (its "Init"
  // event raised); null when the class cannot be made.
  virtual EntityAI* CreateFireMissionMarker(const char* className, const Vector3& at);
  // The unit's place near the point (false: none).
  virtual bool FindFreePosition(const AIBrain& unit, Vector3& point) const { return true; }
};

// Never null; the base until the world installs its own.
CommandFireServices& GCommandFireServices();
// Installs services (null puts the base back); the ones replaced.
CommandFireServices* SetCommandFireServices(CommandFireServices* services);

// The FSMs of ATTACK and ATTACK AND FIRE, FIRE and FIRE AT POSITION; null for any other type.
class FSM;
FSM* CreateFightCommandFSM(int type);
