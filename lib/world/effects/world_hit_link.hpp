#pragma once

// The world's side of the landscape's hit effects: the landscape decides what one hit of a
// projectile or an explosion leaves (Landscape::HitEffects); the world's hit link hands the
// explosion, the craters, the debris and the record of the hit to the world's effect services,
// plays the hit sound in the world's sound scene, and finds the units within earshot that
// the alert reaches and the groups that react to the shot.
//
// The world installs its link when it is made and takes it back when it goes. Main thread only.

#include <memory>

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"

class AIBrain;
class AIGroup;
class Entity;
class EntityAI;
class LandscapeHitLink;
class Object;
class World;
struct CraterRequest;
struct HitAmmo;
struct HitPartRecord;

// What the world does with the effects of a hit. The default makes the effect entities (types
// "#explosion", "#crater" and "#crateronvehicle" of the type bank) and adds them to the world's
// distributed entity list, and a unit that an alert reaches learns of the shooter as a target
// (AddShooterTarget); the default leaves the other alert reactions to the units and groups.
class WorldEffectServices {
public:
  virtual ~WorldEffectServices() = default;
  virtual void CreateExplosion(const RStringCT& effects, EntityAI* shooter, float intensity, const Vector3& position);
  virtual void CreateCrater(const CraterRequest& crater);
  virtual void SpawnDebris(const Vector3& position, const Vector3& velocity, float heading, float dive,
                           bool vehicleHit) {}
  virtual void AddRecentHit(const Vector3& position, const HitAmmo* ammo) {}
  // A vehicle other than the shooter within the near radius of an explosion.
  virtual void NearExplosion(Entity* vehicle, float hit) {}
  // One unit that hears the shot: the event of the reaction kind (from the shooter, or from no
  // source for the commanding unit) and, for a commanding unit, the shooter as a target with
  // its accuracies and delay; `position` null when the alert carries no position.
  virtual void HearShot(AIBrain* unit, int kind, EntityAI* source, const Vector3* position) {}
  // The default adds the shooter to the unit's group knowledge (AIBrain::AddTarget): seen at
  // `position` with a position error of 200 m, or where he is (100 m below accuracy 1, 5 m
  // below 3.5, else 0.05 m) without a position; his side as it shows at `sideAccuracy`.
  virtual void AddShooterTarget(AIBrain* unit, EntityAI* shooter, float accuracy, float sideAccuracy, float delay,
                                const Vector3* position);
  // A group of a hostile side reacts to the shot of the reaction kind with its closest hearer
  // among all its units that heard it: the default is the group's threat reaction
  // (AIGroup::ReactToThreat), by which it reports being under fire and goes to combat.
  virtual void GroupReacts(AIGroup* group, int kind, AIBrain* closestHearer, const AutoArray<AIBrain*>& hearers,
                           EntityAI* shooter);
};

// The services the world's hit link uses (null puts the default back); the previous ones.
WorldEffectServices* SetWorldEffectServices(WorldEffectServices* services);
WorldEffectServices& GetWorldEffectServices();

std::unique_ptr<LandscapeHitLink> MakeWorldHitLink(World& world);

// The "HitPart" records of a blast at `position` on the object: for each named selection of its
// fire geometry (or the level the line tests use in its place) whose box centre (world space) lies within `reach`, one record per component
// (of non-zero radius, with faces) whose first point the selection holds, at that centre,
// pointing away from the blast, with the component's radius and surface (direct false).
void BlastHitPartRecords(const Object& object, Entity* shot, Entity* shooter, const Vector3& position, float reach,
                         AutoArray<HitPartRecord>& out);
