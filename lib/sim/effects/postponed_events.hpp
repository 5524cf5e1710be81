#pragma once

// The postponed events of respawn and healing, run by the world's postponed-event queue after
// the step that raised them (the handler calls and the deferred damage have theirs in
// sim/armed/entity_ai_events.cpp and sim/effects/destruction/destruction_effects.cpp).
//
// Respawn: the network component that respawned a soldier or a vehicle queues an event that
// asks the new unit's "Respawn" handlers for a place ([x, y, height] as scripts write it), or
// its "MPRespawn" handlers when it has some (run on every machine), moves it there when the answer lies farther than about 3.16 m from the origin, and settles the old
// body or wreck through the component.
//
// Healing: a soldier's "HealSoldier" or "FirstAid" action queues an event that offers the
// "HandleHeal" event to the treated soldier and, unless a handler of "HealSoldier" takes the
// treatment over, lets the medic start healing.
//
// Main thread only.

#include "core/containers/ref_count.hpp"

class Entity;
class EntityAI;
class IPostponedEvent;
class Person;

// What the respawn events ask of the network component that queued them.
class RespawnComponent : public RefCount {
public:
  // Sends the moved unit's position to the other machines at once.
  virtual void SendUpdateNow(EntityAI& unit) {}
  // Deletes the old body on every machine; the base deletes it here.
  virtual void DeleteBody(Entity& body);
  // Keeps the old body (or wreck) to remove later.
  virtual void AddBodyToRemove(Entity& body) {}
  virtual void AddWreckToRemove(Entity& wreck) {}
};

// The event of a soldier's respawn: the new unit, his old body, and whether the body goes at
// once (else the component removes it later).
IPostponedEvent* NewSoldierRespawnEvent(RespawnComponent* component, EntityAI* unit, Entity* body, bool deleteBody);
// The event of a vehicle's respawn: the new vehicle and the wreck of the old one.
IPostponedEvent* NewVehicleRespawnEvent(RespawnComponent* component, EntityAI* vehicle, Entity* wreck);

// The two healing actions.
enum HealingKind : int { HealingHealSoldier, HealingFirstAid };
// A copy of the healing action: its kind and the soldier it treats.
struct HealingAction {
  HealingKind kind = HealingHealSoldier;
  Person* treated = nullptr;
};
// The event of a healing action of `medic` (runs nothing once the medic is gone).
IPostponedEvent* NewHealingEvent(Person* medic, const HealingAction& action);
// The healing step itself: "HandleHeal" ([treated, medic, kind is HealSoldier]) offered to the
// treated soldier; for "HealSoldier" a handler answering true ends the action; otherwise the
// medic starts healing. True when the medic started.
bool RunHealingStep(Person& medic, const HealingAction& action);
