// What an armed entity answers the AI and the sensors: its commander's skill, its side and
// damage state once dead, how visible and audible it is, and its path cost factor.

#include <gtest/gtest.h>

#include "core/math/random_generator.hpp"
#include "core/math/time_values.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/weapons/weapons_state.hpp"

namespace {

// An entity whose engine may run.
class Engined : public EntityAIFull {
public:
  Engined(EntityType* type, LODShape* shape) : EntityAIFull(type, shape) {}
  // Replaces the entity's own answer with a field, so that a case can switch the engine without
  // simulating anything.
  bool EngineRunning() const override { return engine; }
  bool engine = false;
};

// An entity that drives itself: its own brain is its driver's.
class ServiceDriven : public EntityAIFull {
public:
  ServiceDriven(EntityType* type, LODShape* shape) : EntityAIFull(type, shape) {}
  AIBrain* PersonBrain() const override { return brain.GetRef(); }
  // Tied to the brain, so leaving the brain unset is enough to make an entity without a driver.
  // The cast is needed because the query is const but hands out a mutable entity.
  Entity* DriverPerson() const override { return brain ? const_cast<ServiceDriven*>(this) : nullptr; }
  Ref<AIBrain> brain;
};

// A surface whose road state is the same everywhere.
class ServiceRoad : public LandscapeSurface {
public:
  // Ignores the position, so the cases need not place the entity on any real road.
  int RoadStateAt(const Vector3&, float) const override { return road; }
  int road = 0;
};

}  // namespace

TEST(EntityServices, CaseTable) {
  // Inputs come first, then the expected answers. The fields are filled by position, so a new one
  // must be added to every row as well.
  struct Case {
    const char* what;
    float radius, camouflage, audible, speed;
    bool engine, dead;
    float visibility, audibility;
    int side;  // -1: the entity's own side
    float damageState;
  };
  // In "fast", 3 x 30 / 5 = 18 is capped at 8 and multiplied by camouflage 0.5 to give 4, while
  // the sound is 1.5 + 0.6 x 6 = 5.1. In the slow case 3 x 1 stays below 5 x 1, so the camouflage
  // counts unchanged, yet the sound already follows the moving rule: 1.5 + 0.6 x 0.2 = 1.62, even
  // with the engine off.
  const Case cases[] = {
      // Standing: the camouflage itself; heard at 0.75 x audible with the engine on, 0.1 x off.
      {"standing, engine off", 5.0f, 1.0f, 2.0f, 0.0f, false, false, 1.0f, 0.2f, -1, 0.0f},
      {"standing, engine on", 5.0f, 1.0f, 2.0f, 0.0f, true, false, 1.0f, 1.5f, -1, 0.0f},
      // r 5 at 10 m/s, camouflage 1: min(30 / 5, 8) = 6; heard a x (1.5 + min(4, 0.6 x 2)).
      {"moving", 5.0f, 1.0f, 1.0f, 10.0f, true, false, 6.0f, 2.7f, -1, 0.0f},
      {"fast", 5.0f, 0.5f, 1.0f, 30.0f, true, false, 4.0f, 5.1f, -1, 0.0f},
      {"slow under 3s > r c", 5.0f, 1.0f, 1.0f, 1.0f, false, false, 1.0f, 1.62f, -1, 0.0f},
      // Dead: side 3 for targets, damage state 1.
      {"dead", 5.0f, 1.0f, 1.0f, 0.0f, false, true, 1.0f, 0.1f, 3, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<EntityAIType> type = new EntityAIType("ServiceTruck");
    type->camouflage = c.camouflage;
    type->audible = c.audible;
    Ref<LODShape> model = new LODShape;
    model->SetBoundingSphere(c.radius);
    Ref<Engined> e = new Engined(type, model);
    e->engine = c.engine;
    e->SetSpeed(Vector3(0.0f, 0.0f, c.speed));
    // A total damage of 1 is what makes the entity dead for the side and damage state checks
    // below.
    if (c.dead) e->SetTotalDamage(1.0f);
    EXPECT_FLOAT_EQ(e->GetVisibility(), c.visibility);
    EXPECT_FLOAT_EQ(e->GetAudibility(), c.audibility);
    // Side 1 differs from the 3 that a dead entity reports, so the check can tell the two apart.
    e->SetTargetSide(1);
    EXPECT_EQ(e->GetSideForTargets(), c.side < 0 ? 1 : c.side);
    EXPECT_FLOAT_EQ(e->GetDamageState(), c.damageState);
    // No commander: skill 0.2, its inverse 5.
    EXPECT_FLOAT_EQ(e->GetCommanderSkill(0), 0.2f);
    EXPECT_FLOAT_EQ(e->GetCommanderSkillInverse(0), 5.0f);
  }
}

// The flag matters for kind 0 only, where it doubles the factor from 1 to 2. Kind 1 stays at 1
// although the flag is set, and kinds 2 and 3 give 4.
TEST(EntityServices, CostFactorByKind) {
  struct Case {
    int kind;
    bool flag;
    float factor;
  };
  const Case cases[] = {{0, true, 2.0f}, {0, false, 1.0f}, {1, true, 1.0f}, {2, false, 4.0f}, {3, true, 4.0f}};
  for (const Case& c : cases) {
    Ref<EntityAIType> type = new EntityAIType("CostThing");
    type->typeClass = c.kind;
    Ref<LODShape> model = new LODShape;
    Ref<EntityAIFull> e = new EntityAIFull(type, model);
    EXPECT_FLOAT_EQ(e->GetCostFactor(c.flag), c.factor) << c.kind << " " << c.flag;
  }
}

// The lookup climbs from the entity's type towards its parents until the accuracy reaches what a
// type asks for. At 0.29 HeavyTank's 0.3 is not met, so Tank answers, and at 0.3 exactly HeavyTank
// does.
TEST(EntityServices, TheTypeAndSideOthersTakeItForAtAnAccuracy) {
  // All (0, side 4) <- Tank (inherits 0, side 4) <- HeavyTank (0.3, side 0): a plain type
  // between them that is not armed is passed over.
  Ref<EntityAIType> all = new EntityAIType("All");
  all->typicalSide = 4;
  Ref<EntityType> plain = new EntityType("PlainBetween", all);
  // The parent is a plain EntityType, so the climb crosses a link that cannot itself be an answer.
  Ref<EntityAIType> tank = new EntityAIType("Tank", plain);
  tank->typicalSide = 4;
  Ref<EntityAIType> heavy = new EntityAIType("HeavyTank", tank);
  heavy->accuracy = 0.3f;
  heavy->typicalSide = 0;
  Ref<LODShape> model = new LODShape;
  Ref<EntityAIFull> e = new EntityAIFull(heavy, model);
  // The true side differs from the typical side of each type and from the captive's 3, so every
  // expected side points to one source.
  e->SetTrueSide(1);
  struct Case {
    float accuracy;
    const EntityAIType* type;
    int side;
  };
  // The side comes from the apparent type up to an accuracy of 1. At 1.5 the true side 1 shows
  // instead, while the type remains HeavyTank.
  const Case cases[] = {
      {0.0f, tank.GetRef(), 4},  {0.29f, tank.GetRef(), 4}, {0.3f, heavy.GetRef(), 0},
      {1.0f, heavy.GetRef(), 0}, {1.5f, heavy.GetRef(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accuracy);
    EXPECT_EQ(e->ApparentType(c.accuracy), c.type);
    EXPECT_EQ(e->ApparentSide(c.accuracy), c.side);
  }
  // A captive shows CIV only until he is made out, and not while his type shows no side (4).
  e->SetCaptive(true);
  const Case captive[] = {
      {0.0f, tank.GetRef(), 4}, {0.3f, heavy.GetRef(), 3}, {1.49f, heavy.GetRef(), 3}, {1.5f, heavy.GetRef(), 1},
  };
  // Only the side is compared here. The type column is filled in because the struct is shared with
  // the table above.
  for (const Case& c : captive) {
    SCOPED_TRACE(c.accuracy);
    EXPECT_EQ(e->ApparentSide(c.accuracy), c.side);
  }
}

// Alert needs a driver who is in danger or in combat mode 3, 4 or 5. Fast needs a driver, a road
// state other than 0 and a speed that reaches the limit.
TEST(EntityServices, DriverQueriesCaseTable) {
  struct Case {
    const char* what;
    bool driver;
    int combatMode;
    float dangerFor;  // seconds from now the driver's danger lasts (negative: passed)
    int road;
    // The speed is given to the entity, and fastAt is the limit passed to the query. The last case
    // has both at 10, which shows that reaching the limit is enough.
    float speed, fastAt;
    bool alert, fast;
  };
  const Case cases[] = {
      {"no driver", false, 1, 10.0f, 1, 20.0f, 10.0f, false, false},
      {"safe and careless", true, 1, -5.0f, 1, 20.0f, 10.0f, false, true},
      {"in danger", true, 1, 5.0f, 1, 20.0f, 10.0f, true, true},
      {"aware", true, 3, -5.0f, 0, 20.0f, 10.0f, true, false},
      {"stealth", true, 5, -5.0f, 1, 5.0f, 10.0f, true, false},
      {"combat, on a bridge, at the speed", true, 4, -5.0f, 2, 10.0f, 10.0f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<EntityAIType> type = new EntityAIType("ServiceTruck");
    Ref<LODShape> model = new LODShape;
    model->SetBoundingSphere(3.0f);
    Ref<ServiceDriven> e = new ServiceDriven(type, model);
    Ref<AIBrain> brain = new AIBrain(e);
    brain->SetCombatMode(c.combatMode);
    // A negative offset puts the end of the danger before the current time, so the danger is
    // already over.
    brain->SetDangerUntil(now + c.dangerFor);
    // The brain is set up in every case but attached only when there should be a driver, so the
    // first row checks that its settings have no effect.
    if (c.driver) e->brain = brain;
    e->SetSpeed(Vector3(0.0f, 0.0f, c.speed));
    ServiceRoad road;
    road.road = c.road;
    // The surface is a global setting and road lives only for this pass of the loop, so the former
    // surface has to be put back before the pass ends.
    const LandscapeSurface* saved = SetLandscapeSurface(&road);
    // Both answers are taken while the test surface is installed and compared once it is gone.
    const bool alert = e->IsDriverAlert();
    const bool fast = e->IsDrivingFast(c.fastAt);
    SetLandscapeSurface(saved);
    EXPECT_EQ(alert, c.alert);
    EXPECT_EQ(fast, c.fast);
    e->brain = nullptr;
  }
  Ref<EntityAIType> type = new EntityAIType("Gun");
  Ref<LODShape> model = new LODShape;
  Ref<EntityAIFull> gun = new EntityAIFull(type, model);
  EXPECT_FALSE(gun->IsArtilleryTarget());
  // The gun exists already when the flag changes, so the answer has to be read from the type at
  // each query rather than stored at construction.
  type->artilleryTarget = true;
  EXPECT_TRUE(gun->IsArtilleryTarget());
}

// A second generator with the same seed foretells the draws: the constructor takes the first value
// and each reroll takes one more. An additional draw anywhere in between would shift the sequence
// and fail the test.
TEST(EntityServices, RerollFireRandomDrawsTheNextWeaponsValueFromConstructionOn) {
  Ref<EntityAIType> type = new EntityAIType("Gun");
  Ref<LODShape> model = new LODShape;
  // A stream of the weapons' own, so that only their draws count.
  RandomGenerator stream(4242);
  RandomGenerator* const previous = SetWeaponsRandom(&stream);
  RandomGenerator copy(4242);
  const float drawn = copy.RandomValue();
  const float first = copy.RandomValue();
  const float second = copy.RandomValue();
  // Constructed only after the stream is installed, since construction itself takes a value from
  // it.
  Ref<EntityAIFull> gun = new EntityAIFull(type, model);
  EXPECT_FLOAT_EQ(gun->FireTimingRandom(), drawn);
  gun->RerollFireRandom();
  EXPECT_FLOAT_EQ(gun->FireTimingRandom(), first);
  gun->RerollFireRandom();
  EXPECT_FLOAT_EQ(gun->FireTimingRandom(), second);
  // The stream is a local object, so the global pointer must not keep referring to it after the
  // test.
  SetWeaponsRandom(previous);
}

namespace {

// Records the requests sent to the owner of a remote entity.
class MaxHitZoneRequests : public DamageServices {
public:
  // Installs itself for its own lifetime and remembers the former services, which the destructor
  // puts back.
  MaxHitZoneRequests() : previous_(SetDamageServices(this)) {}
  ~MaxHitZoneRequests() override { SetDamageServices(previous_); }
  void AskForSetMaxHitZoneDamage(Object& object, float value) override {
    asked = &object;
    value_ = value;
  }
  Object* asked = nullptr;
  // Starts outside the range of the limits used, so a request that never came cannot pass for one
  // with the value 0.
  float value_ = -1.0f;

private:
  DamageServices* previous_;
};

}  // namespace

// The remote half runs first. It must leave the zones untouched, so the same starting damage then
// serves the local half.
TEST(EntityServices, SetMaxHitZoneDamageLowersTheZonesAboveItHereAndAsksTheOwnerElsewhere) {
  struct Case {
    const char* what;
    float limit;
    float before[3], after[3];
  };
  // The limit only lowers: 0.8 and 1.0 drop to 0.5 while 0.2 stays, and a zone exactly at the
  // limit keeps its value.
  const Case cases[] = {
      {"some above", 0.5f, {0.2f, 0.8f, 1.0f}, {0.2f, 0.5f, 0.5f}},
      {"none above", 0.9f, {0.0f, 0.3f, 0.9f}, {0.0f, 0.3f, 0.9f}},
      {"all to zero", 0.0f, {0.1f, 0.6f, 1.0f}, {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<EntityAIType> type = new EntityAIType("Truck");
    // AddHitPoint returns the index of the new zone, which is used at once to name it. The zones
    // have to be added before the entity is made.
    for (const char* zone : {"engine", "fuel", "hull"}) type->HitPointAt(type->AddHitPoint(zone, 2.0f, 0)).name = zone;
    Ref<LODShape> model = new LODShape;
    Ref<EntityAIFull> truck = new EntityAIFull(type, model);
    // The entity must have one damage value for each hit point of its type, as the loops below
    // index all three.
    ASSERT_EQ(truck->HitDamages().Size(), 3);
    for (int i = 0; i < 3; i++) truck->SetHit(nullptr, i, c.before[i], false);
    MaxHitZoneRequests requests;
    truck->SetLocal(false);
    truck->SetMaxHitZoneDamage(c.limit);
    EXPECT_EQ(requests.asked, truck.GetRef());
    EXPECT_EQ(requests.value_, c.limit);
    for (int i = 0; i < 3; i++) EXPECT_EQ(truck->GetHitDamageRaw(i), c.before[i]) << i;
    truck->SetLocal(true);
    // Forgets the earlier request, so that a null afterwards proves the local call sent none.
    requests.asked = nullptr;
    truck->SetMaxHitZoneDamage(c.limit);
    EXPECT_EQ(requests.asked, nullptr);
    for (int i = 0; i < 3; i++) EXPECT_EQ(truck->GetHitDamageRaw(i), c.after[i]) << i;
  }
}
