#pragma once

// What the damage, destruction and physics code of objects needs of the world, the landscape,
// the network session and the effects above this library.
//
// DamageServices: the world's distributed entity list and postponed-event queue, the landscape's
// deterministic per-object random value, heights, sea level and path-planning cache, and the
// network manager's requests. The base (installed by default) stands for a single machine
// without a world: new entities are kept in its own list (Held), postponed events in its own
// queue run by ProcessPostponedEvents, the terrain is flat at height 0 and at sea level 0, and
// no network request goes anywhere. The world installs its own while it exists.
//
// DestructionFactory: the effect entities of destructions (destruction effects, destruction
// markers, engine smoke) and the apply-damage routine that queues the damage event. The effects
// library installs its factory when its entity kinds are registered; the base creates nothing
// and applies damage at once.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_array.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "entity/postponed_event.hpp"

class Entity;
class Object;
struct DamageAccumulator;
struct DestructionEffectRecord;

class DamageServices {
public:
  virtual ~DamageServices();

  // --- world
  // Adds a new effect entity to the distributed entity list, where it is simulated and drawn.
  virtual void AddDistributedEntity(Entity* entity);
  // Adds a short-lived visual effect (a drifting light) to the world's effect list, stepped
  // once a frame.
  virtual void AddVisualEffect(Entity* entity) { AddDistributedEntity(entity); }
  // Queues an event that runs after the current simulation step.
  virtual void AddPostponedEvent(IPostponedEvent* event);
  // Runs the queued events in order (RunPostponedEvents: events queued meanwhile run in the same
  // pass, up to its cap).
  virtual void ProcessPostponedEvents();

  // --- landscape
  // A value in [0, 1) from the object's id and the salt, the same on every machine.
  virtual float ObjectRandom(const Object& object, int salt) const;
  // Terrain height at (x, z) and its slopes along x and z.
  virtual float SurfaceY(float x, float z, float* dX = nullptr, float* dZ = nullptr) const;
  virtual float SeaLevel() const { return 0.0f; }
  // Size of a landscape grid square, metres.
  virtual float LandGrid() const { return 50.0f; }
  // Number of landscape grid squares along each side.
  virtual int LandRange() const { return 256; }
  // Drops the cached path-planning fields of a landscape grid square.
  virtual void DropOperCache(int x, int z) {}
  // The path planning's suppression cache learns of a line a weapon covers (its shooter, the
  // strength, the length and both ends); the base keeps none.
  virtual void AddFireLine(Object* shooter, float strength, float length, const Vector3& from, const Vector3& to) {}
  // The landscape objects of the grid cells within the radius of the position.
  virtual void ObjectsInRange(const Vector3& position, float radius, AutoArray<Object*>& out) const {}
  // An object's transform changed: the landscape moves it to its new cell and the scene drops
  // its cached shadow.
  virtual void OnObjectMoved(Object& object) {}
  // A link to the landscape object of a (negative) id.
  virtual SoftLink<Object> StaticObjectLink(ObjectId id) const;
  // A link to the object of any id known to the world (entities and landscape objects); the
  // base knows only the landscape's.
  virtual SoftLink<Object> ObjectLink(ObjectId id) const { return StaticObjectLink(id); }

  // --- network
  virtual void AskForApplyDoDamage(Object& object, Object* killer, const DamageAccumulator& damage,
                                   const RStringCT& ammo) {}
  virtual void StaticObjectDestructed(Object& object, bool immediate, bool now) {}
  virtual void AskForSetDamage(Object& object, float value) {}
  virtual void AskForSetMaxHitZoneDamage(Object& object, float value) {}
  virtual void AskForAddImpulse(Entity& entity, const Vector3& impulse, const Vector3& angularImpulse) {}
  // Announces a new local entity to the session (list kind, name, id).
  virtual void CreateVehicle(Entity& entity, int listKind, const RStringCT& name, int id) {}
  // A new vehicle of the class with a fresh object id, not yet in any world list (null when the
  // class makes none or there is no world), and adding a made vehicle to the world's simulated
  // vehicles once it is placed.
  virtual Entity* CreateVehicleWithID(const char* typeName) { return nullptr; }
  virtual void AddVehicle(Entity* entity) {}
  // A carried bag joins the world's list of entities outside the landscape grid (nothing when
  // it is there already, or without a world).
  virtual void AddOutVehicle(Entity* entity) {}
  // Takes the entity out of the world's lists: at once from the entities outside the grid, at
  // the list's next removal pass from any other list (the caller then deletes it). Whether it
  // was listed; false without a world and while the world empties its lists.
  virtual bool TakeOutOfWorldLists(Entity* entity) { return false; }
  // An object with a network id was loaded from a saved game: the session registers it.
  virtual void ObjectLoadedFromSave(Object& object) {}

  // The entities the base kept (none once another implementation is installed).
  const RefArray<Entity>& Held() const { return held_; }
  void ReleaseHeld();

private:
  RefArray<Entity> held_;
  RefArray<IPostponedEvent> events_;
};

// Never null.
DamageServices& GDamageServices();
// Installs the services (null restores the base); the previous ones.
DamageServices* SetDamageServices(DamageServices* services);

class DestructionFactory {
public:
  virtual ~DestructionFactory() = default;
  // The destruction-effects entity of records for an object, or null. The sizing values are
  // the smoke size and its scaled form, the fire size and its scaled form and the duration; the
  // extra position (model space) may be null; flag is stored with the entity.
  virtual Entity* NewDestructionEffects(const AutoArray<DestructionEffectRecord>& records, Object* owner,
                                        Object* object, float smoke, float smokeScaled, float fire,
                                        float fireScaled, float duration, const Vector3* extraPosition,
                                        bool flag) {
    return nullptr;
  }
  // A marker that runs the object's destruction over the duration (seconds), or null.
  virtual Entity* NewObjectDestructed(Object* object, float duration) { return nullptr; }
  // The smoke of a destroyed engine attached to the object, or null.
  virtual Entity* NewEngineSmoke(Object* object, Object* killer, float size1, float size2, float times,
                                 float colorShade) {
    return nullptr;
  }
  // The apply-damage routine: adds the damage, runs the hit handling and starts the destruction
  // effects on death; postponed, it queues that as an event instead. The base runs it at once.
  virtual void ApplyDoDamage(Object& object, const DamageAccumulator& damage, Object* killer,
                             const RStringCT& ammo, bool postpone);
};

// Never null.
DestructionFactory& GDestructionFactory();
// Installs the factory (null restores the base); the previous one.
DestructionFactory* SetDestructionFactory(DestructionFactory* factory);

// The creator word of the object's network id without the report a plain object's query makes:
// 1 for landscape objects and roads, the entity's own for entities, else 0.
int NetworkCreatorOf(const Object& object);

// What the apply-damage routine does when its event runs: adds the damage to the object and,
// when that killed it, starts its destruction effects with the total damage.
void RunApplyDoDamage(Object& object, const DamageAccumulator& damage, Object* killer, const RStringCT& ammo);
