#include <gtest/gtest.h>

#include <cmath>

#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

using ai_test::AITest;
using ai_test::TestVehicle;

// An EAST sensor at the origin looking north at a WEST vehicle; the sensing unit's centre
// takes WEST for an enemy.
class TargetKnowledgeTest : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    sensorType = Type("sensor");
    targetType = Type("target");
    targetType->typicalSide = TWest;
    sensor = Vehicle(sensorType, Vector3(0, 0, 0), TEast);
    unit = UnitOf(sensor, TEast);
    context.sensor = sensor;
    context.center = unit->GetGroup()->GetCenter();
    context.targets = &unit->GetGroup()->GetTargets();
  }

  // A target at `distance` metres straight ahead with its knowledge in the sensor's list.
  TargetNormal* Place(float distance, int side = TWest) {
    target = Vehicle(targetType, Vector3(0, 0, distance), side);
    return context.targets->Add(0, new TargetNormal(target));
  }
  void Sense(TargetNormal* t, float age = 0.0f) {
    t->UpdateFromSensor(unit, (target->Position() - sensor->Position()).SquareSize(), context, age);
  }

  EntityAIType* sensorType = nullptr;
  EntityAIType* targetType = nullptr;
  TestVehicle* sensor = nullptr;
  TestVehicle* target = nullptr;
  AIBrain* unit = nullptr;
  SensorContext context;
};

TEST_F(TargetKnowledgeTest, SensingRangeScaledByTheVisionFactor) {
  context.sensingRange = 100.0f;
  struct Case {
    float visionFactor, distance;
    bool known;
  };
  // Vision factor 2 narrows the range to 100 / sqrt(1.4) = 84.5 m.
  const Case cases[] = {{1, 99, true}, {1, 101, false}, {2, 84, true}, {2, 85, false}};
  for (const Case& c : cases) {
    context.visionFactor = c.visionFactor;
    TargetNormal* t = Place(c.distance);
    Sense(t);
    EXPECT_EQ(t->isKnown, c.known) << c.visionFactor << " " << c.distance;
  }
}

TEST_F(TargetKnowledgeTest, TargetsSensingCannotSee) {
  targetType->artilleryTarget = true;
  TargetNormal* artillery = Place(50);
  Sense(artillery);
  EXPECT_FALSE(artillery->isKnown);
  EXPECT_EQ(artillery->ageValue, 0.0f);  // not even looked at

  targetType->artilleryTarget = false;
  TargetNormal* hidden = Place(50);
  target->present = false;
  Sense(hidden);
  EXPECT_FALSE(hidden->isKnown);
  // A night-vision marker is seen even when not shown.
  targetType->nvTarget = true;
  Sense(hidden);
  EXPECT_TRUE(hidden->isKnown);
}

TEST_F(TargetKnowledgeTest, AccuracyFromTheValuesBeforeTheirClamps) {
  struct Case {
    const char* what;
    float visibility, hearing, camouflage, audible;
    Vector3 sensorSpeed;
    float accuracy;   // what the sensing counts as spotted
    float posError;   // 0: not known
  };
  const Case cases[] = {
      {"plain view straight ahead", 1, 1, 1, 1, {0, 0, 0}, 1.0f, 0.1f},
      // A bright view of 20 counts as 20, not as the clamped 10.
      {"view above its clamp", 20, 0, 0.01f, 1, {0, 0, 0}, 0.2f, 0},
      // Hearing of 150 counts as 150, not 120; the hearing estimate gives the error. (The
      // target stands with no engine: it is heard at 0.1 x audible, 0.02.)
      {"hearing above its clamp", 0, 150, 1, 0.2f, {0, 0, 0}, 3.0f, 70.0f},
      // 20 m/s across the line of sight at 100 m blurs the view by 10 % and masks the sound.
      {"moving sensor", 1, 1, 1, 1, {20, 0, 0}, 0.9f, 0.1f},
  };
  for (const Case& c : cases) {
    ScriptLineOfSight(c.visibility, c.hearing, 1.0f);
    targetType->camouflage = c.camouflage;
    targetType->audible = c.audible;
    sensor->SetSpeed(c.sensorSpeed);
    TargetNormal* t = Place(100);
    Sense(t);
    EXPECT_NEAR(t->spotability, c.accuracy, 1e-4f) << c.what;
    EXPECT_EQ(t->isKnown, c.posError > 0) << c.what;
    if (c.posError > 0) { EXPECT_NEAR(t->posAccuracy, c.posError, 1e-4f) << c.what; }
  }
}

TEST_F(TargetKnowledgeTest, DiscoveryDelays) {
  struct Case {
    const char* what;
    float distance;
    bool busy, forced;
    float sensorDelay, delay;
  };
  const Case cases[] = {
      {"at 100 m", 100, false, false, 1.0f, 5.0f},
      // Within 100 m the delay shrinks with the squared distance.
      {"at 50 m", 50, false, false, 0.52f, 3.8f},
      // A unit busy with another target reacts later (accuracy 1: factor 2.846).
      {"busy unit", 100, true, false, 2.846f, 5.0f},
      {"forced", 100, false, true, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    TargetNormal* other = Place(30);
    TargetNormal* t = Place(c.distance);
    unit->SetCurrentTarget(c.busy ? other : nullptr);
    context.forced = c.forced;
    Sense(t);
    ASSERT_TRUE(t->isKnown) << c.what;
    EXPECT_NEAR(t->delaySensor - now, c.sensorDelay, 0.002f) << c.what;
    EXPECT_NEAR(t->delay - now, c.delay, 0.002f) << c.what;
    EXPECT_EQ(t->delayVehicle, t->delay) << c.what;
    EXPECT_EQ(t->idSensor.GetLink(), unit) << c.what;
  }
}

TEST_F(TargetKnowledgeTest, AKnownTargetIsReactedToSoonerButNeverLater) {
  TargetNormal* t = Place(100);
  context.reactionTime = 4.0f;
  Sense(t);
  const Time first = t->delaySensor;
  EXPECT_NEAR(first - now, 4.0f, 0.002f);
  // A quicker crew sees it again: the sooner reaction is taken and the unit told.
  context.reactionTime = 1.0f;
  const int learned = unit->TargetsLearned();
  Sense(t);
  EXPECT_NEAR(t->delaySensor - now, 1.0f, 0.002f);
  EXPECT_EQ(unit->TargetsLearned(), learned + 1);
  // A slower one changes nothing.
  context.reactionTime = 8.0f;
  Sense(t);
  EXPECT_NEAR(t->delaySensor - now, 1.0f, 0.002f);
}

TEST_F(TargetKnowledgeTest, SeenTargetIsIdentified) {
  TargetNormal* t = Place(100);
  Sense(t);
  EXPECT_EQ(t->side, TWest);  // the type's side, an enemy of EAST
  EXPECT_EQ(t->sideClass, 2);
  EXPECT_EQ(t->type.GetRef(), targetType);
  EXPECT_EQ(t->accuracy, 3.0f);
  EXPECT_TRUE(t->HasSeen(unit->GetGroup()->GetId()));
  EXPECT_EQ(context.nearestEnemy2, 10000.0f);

  // The commander of a vehicle of an enemy type has surrendered: it is taken for a civilian.
  TargetNormal* second = Place(100);
  Ref<AIBrain> captive(new AIBrain(target));
  captive->SetCaptive(true);
  target->commander = captive;
  Sense(second);
  EXPECT_EQ(second->side, TCivilian);
}

TEST_F(TargetKnowledgeTest, SideIdentification) {
  struct Case {
    const char* what;
    int shownSide;  // what the target looks like below accuracy 1.5
    int trueSide;
    int storedSide;
    float storedAccuracy, a;
    int side;
    bool checked;
    float sideAccuracy;
  };
  const Case cases[] = {
      {"ENEMY below 1.5 changes the side", TEnemy, TWest, TSideUnknown, 2.0f, 1.0f, TEnemy, false, 2.0f},
      {"WEST at 1.0 below the stored accuracy", TWest, TWest, TSideUnknown, 2.0f, 1.0f, TSideUnknown, false, 2.0f},
      {"a weak report above the stored accuracy", TWest, TWest, TSideUnknown, 0.5f, 1.0f, TWest, false, 1.0f},
      {"a strong report shows the true side", TSideUnknown, TWest, TSideUnknown, 3.0f, 1.6f, TWest, true, 3.0f},
      // An enemy that looks like a friend, seen this well, gives itself away as unknown.
      {"a friend's look on an enemy", TEast, TWest, TEast, 0.0f, 1.4f, TSideUnknown, true, 1.4f},
  };
  for (const Case& c : cases) {
    targetType->typicalSide = c.shownSide;
    TargetNormal* t = Place(100, c.trueSide);
    t->side = c.storedSide;
    t->sideAccuracy = c.storedAccuracy;
    t->IdentifySide(c.a, context, false);
    EXPECT_EQ(t->side, c.side) << c.what;
    EXPECT_EQ(t->sideChecked, c.checked) << c.what;
    EXPECT_EQ(t->sideAccuracy, c.sideAccuracy) << c.what;
  }
}

TEST_F(TargetKnowledgeTest, DisclosureByAnEnemyThatKnowsUs) {
  // The target's crew belongs to a WEST group that has the sensor in its own list.
  AIBrain* enemy = UnitOf(target = Vehicle(targetType, Vector3(0, 0, 100), TWest), TWest);
  target->commander = enemy;
  TargetNormal* t = context.targets->Add(0, new TargetNormal(target));
  TargetNormal* theirs = enemy->GetGroup()->GetTargets().Add(0, new TargetNormal(sensor));

  Sense(t);
  ASSERT_TRUE(t->isKnown);
  EXPECT_FALSE(t->hasDisclosedUs);  // our own delay still runs

  now += 10.0f;
  Sense(t);
  EXPECT_FALSE(t->hasDisclosedUs);  // they do not know us yet

  theirs->isKnown = true;
  theirs->delay = now;
  Sense(t);
  EXPECT_TRUE(t->hasDisclosedUs);
  EXPECT_EQ(unit->TargetReports(), 1);
  EXPECT_EQ(unit->LastReportKind(), 3);
  EXPECT_EQ(unit->LastReportPosition(), t->position);
  Sense(t);
  EXPECT_EQ(unit->TargetReports(), 1);  // once
}

TEST_F(TargetKnowledgeTest, DeathBecomesKnownAfterTheAgeLimit) {
  TargetNormal* t = Place(100);
  Sense(t);
  context.ageLimit = 5.0f;
  target->SetTotalDamage(1.0f);
  target->SetDeathTime(now);
  now += 2.0f;
  Sense(t);
  EXPECT_FALSE(t->destroyed);
  now += 4.0f;
  Sense(t);
  EXPECT_TRUE(t->destroyed);
  EXPECT_EQ(t->side, TCivilian);
  EXPECT_EQ(t->sideClass, 0);
  EXPECT_TRUE(t->reactedToDestruction);
  EXPECT_EQ(t->destructionReports, 1);
  EXPECT_EQ(context.reportedNotices, 1);
}

TEST_F(TargetKnowledgeTest, APlayersOwnSensingWithoutAutoSpot) {
  context.ai = false;
  TargetNormal* enemy = Place(50);
  Sense(enemy);
  EXPECT_FALSE(enemy->isKnown);  // threshold 100 against at most 4
  TargetNormal* own = Place(50, TEast);
  Sense(own);
  EXPECT_TRUE(own->isKnown);  // friends from 0.6 on
}

TEST_F(TargetKnowledgeTest, SelfKnowledgeIsExact) {
  sensorType->typicalSide = TEast;
  TargetNormal* self = context.targets->Add(0, new TargetNormal(sensor));
  Ref<AIBrain> second(new AIBrain(sensor));  // a second crew member, made after the first
  self->SetSelfKnowledge(second, context, 3.0f);
  self->SetSelfKnowledge(unit, context, 3.0f);
  EXPECT_EQ(self->accuracy, 4.0f);
  EXPECT_EQ(self->sideAccuracy, 4.0f);
  EXPECT_EQ(self->spotability, 4.0f);
  EXPECT_TRUE(self->sideChecked);
  EXPECT_TRUE(self->isKnown);
  EXPECT_EQ(self->side, TEast);
  EXPECT_EQ(self->posAccuracy, 0.0f);
  EXPECT_LT(self->delay, now);
  EXPECT_LT(self->delaySensor, now);
  EXPECT_LT(self->delayVehicle, now);
  EXPECT_EQ(self->lastSeen, now + 3.0f);
  // Whichever reports last, the same unit of the vehicle stays named.
  EXPECT_EQ(self->idSensor.GetLink(), second.GetRef());
  self->SetSelfKnowledge(second, context, 3.0f);
  EXPECT_EQ(self->idSensor.GetLink(), second.GetRef());
}

TEST_F(TargetKnowledgeTest, MarkKnownSchedulesALookWithin200ms) {
  TargetNormal* t = Place(100);
  Time next = now + 5.0f;
  t->MarkKnown(context, next, 2.0f);
  EXPECT_TRUE(t->isKnown);
  EXPECT_EQ(t->side, TWest);
  EXPECT_EQ(next, now + 0.2f);
  next = now + 5.0f;
  t->MarkKnown(context, next, 2.0f);
  EXPECT_EQ(next, now + 5.0f);  // already known
}

TEST_F(TargetKnowledgeTest, LinksToGoneUnitsAndKnowledgesReadNull) {
  TargetNormal* t = Place(100);
  Ref<AIBrain> passer(new AIBrain(sensor));
  t->UpdateFromSensor(passer, 100 * 100, context, 0.0f);
  ASSERT_EQ(t->idSensor.GetLink(), passer.GetRef());
  EXPECT_EQ(passer->RefCounter(), 1);  // the knowledge does not keep its sensor alive
  passer.Free();
  EXPECT_EQ(t->idSensor.GetLink(), nullptr);
  Sense(t);  // the named sensor is gone: the update still runs

  Ref<TargetNormal> other(new TargetNormal(target));
  unit->SetCurrentTarget(other);
  unit->SetTargetAssigned(other);
  EXPECT_EQ(TargetReactionFactor(*t, unit, 0.5f), 3.0f);
  other.Free();
  EXPECT_EQ(unit->GetCurrentTarget(), nullptr);
  EXPECT_EQ(unit->GetTargetAssigned(), nullptr);
  EXPECT_EQ(TargetReactionFactor(*t, unit, 0.5f), 1.0f);
}

TEST_F(TargetKnowledgeTest, APositionRefreshNamesOnlyALivingUnitAsSensor) {
  TargetNormal* t = Place(100);
  Sense(t);
  ASSERT_EQ(t->idSensor.GetLink(), unit);
  // Ten seconds on, a better fix is taken, but the dead unit it came from is not named.
  now = now + 10.0f;
  Ref<AIBrain> dead(new AIBrain(sensor));
  dead->SetLifeState(AIBrain::kLifeDead);
  t->UpdateFromSensor(dead, 100 * 100, context, 0.0f);
  EXPECT_EQ(t->posAccuracyTime, now);
  EXPECT_EQ(t->idSensor.GetLink(), unit);
}

}  // namespace

namespace {

// What the world tells of a unit's view of the target: whether he sees it now, and for how long
// he has not.
class SightServices : public ArmedViewServices {
public:
  float TargetVisibility(const AIBrain*, const Object*, float) const override { return visible ? 1.0f : 0.0f; }
  float TargetUnseenFor(const AIBrain*, const Object*) const override { return unseen; }
  bool visible = true;
  float unseen = 0.0f;
};

// A position is good enough to fire at while its error stays below twice the round's indirect
// hit range plus half the target's size (0.5 m without a shape). A unit that does not see the
// target now counts 0.005 of its distance (here 100 m) for every second since he last did, at
// least one; one that never saw it may not fire at it.
TEST_F(TargetKnowledgeTest, APositionIsAccurateEnoughToFireAtWithinTheRoundsReach) {
  TargetNormal* t = Place(100.0f);
  SightServices sight;
  ArmedViewServices* saved = SetArmedViewServices(&sight);
  Ref<AmmoType> ammo(new AmmoType("A_Test"));
  const float never = 3.4028235e38f;
  const struct { bool visible; float unseen, error, range; bool accurate; } cases[] = {
      {true, 0.0f, 0.4f, 0.0f, true},    {true, 0.0f, 0.6f, 0.0f, false},   {true, 0.0f, 2.0f, 1.0f, true},
      {false, 10.0f, 0.0f, 0.0f, false}, {false, 10.0f, 0.0f, 2.0f, false}, {false, 10.0f, 0.0f, 3.0f, true},
      {false, 0.2f, 0.0f, 0.0f, false},  {false, 0.2f, 0.0f, 0.3f, true},   {true, never, 0.0f, 10.0f, false}};
  for (const auto& c : cases) {
    sight.visible = c.visible, sight.unseen = c.unseen;
    t->posAccuracy = c.error, t->posAccuracyTime = now;
    ammo->indirectHitRange = c.range;
    EXPECT_EQ(t->IsPositionAccurateFor(ammo.GetRef(), unit), c.accurate) << c.visible << " " << c.unseen << " " << c.error << " " << c.range;
  }
  // Without a unit only the record's error counts.
  sight.visible = false, sight.unseen = never;
  t->posAccuracy = 0.4f;
  EXPECT_TRUE(t->IsPositionAccurateFor(nullptr, nullptr));
  SetArmedViewServices(saved);
}

TEST(AIBrainLifeStates, AliveAndAwake) {
  struct Case {
    int state;
    bool alive, awake;
  };
  const Case cases[] = {
      {AIBrain::kLifeAlive, true, true},          {AIBrain::kLifeDead, false, false},
      {AIBrain::kLifeDeadRespawn, false, false},  {AIBrain::kLifeDeadSwitching, false, false},
      {AIBrain::kLifeAsleep, true, true},         {AIBrain::kLifeUnconscious, true, false},
  };
  for (const Case& c : cases) {
    AIBrain brain;
    brain.SetLifeState(c.state);
    EXPECT_EQ(brain.IsAlive(), c.alive) << c.state;
    EXPECT_EQ(brain.IsAwake(), c.awake) << c.state;
  }
}

TEST_F(TargetKnowledgeTest, ASensingPassKnowsEveryEntityOnceAndOnlyLivingUnitsSense) {
  AIGroup* group = unit->GetGroup();
  TestVehicle* a = Vehicle(targetType, Vector3(0, 0, 100), TWest);
  TestVehicle* b = Vehicle(targetType, Vector3(0, 0, 200), TWest);
  AutoArray<EntityAI*> candidates;
  candidates.Add(sensor);
  candidates.Add(a);
  candidates.Add(b);
  group->SenseTargets(candidates, 0.0f);
  group->SenseTargets(candidates, 0.0f);
  EXPECT_EQ(group->GetTargets().Count(0), 3);
  ASSERT_NE(group->GetTargets().Find(a), nullptr);
  EXPECT_EQ(group->GetTargets().Find(a)->GetObject(), a);
  EXPECT_TRUE(group->GetTargets().Find(a)->isKnown);
  EXPECT_EQ(group->GetTargets().Find(sensor)->accuracy, 4.0f);  // its own vehicle, exactly

  // A knowledge whose object is gone is found for nothing.
  Ref<TargetNormal> gone;
  {
    Ref<TestVehicle> passing(new TestVehicle(targetType));
    gone = group->GetTargets().Add(1, new TargetNormal(passing));
    EXPECT_EQ(group->GetTargets().Find(passing), gone.GetRef());
  }
  EXPECT_EQ(gone->GetObject(), nullptr);

  // A unit waiting for its respawn is dead: it senses nothing new.
  TestVehicle* c = Vehicle(targetType, Vector3(0, 0, 300), TWest);
  candidates.Add(c);
  unit->SetLifeState(AIBrain::kLifeDeadRespawn);
  group->SenseTargets(candidates, 0.0f);
  ASSERT_NE(group->GetTargets().Find(c), nullptr);
  EXPECT_FALSE(group->GetTargets().Find(c)->isKnown);
  EXPECT_EQ(group->CountAliveUnits(), 0);
}

}  // namespace

// A hit, even one too weak for the "Hit" event, tells the commander of the vehicle hit who fired:
// a faint knowledge of the shooter's vehicle with its side, placed where the hit was taken,
// reacted to after 0.8 s over the "SpotTime" skill. A player's commander, a dead one, no damage
// or a shooter without a commander teach nothing.
TEST_F(TargetKnowledgeTest, AHitTeachesTheCommanderOfTheShooter) {
  const struct {
    const char* name;
    float damage;
    bool player, dead, shooterCommanded, learns;
  } cases[] = {
      {"slight hit", 0.04f, false, false, true, true},
      {"no damage", 0.0f, false, false, true, false},
      {"player commands", 0.04f, true, false, true, false},
      {"commander dead", 0.04f, false, true, true, false},
      {"shooter without a commander", 0.04f, false, false, false, false},
  };
  for (const auto& c : cases) {
    TestVehicle* victim = Vehicle(sensorType, Vector3(10, 0, 20), TEast);
    AIBrain* brain = UnitOf(victim, TEast);
    victim->commander = brain;
    brain->SetAbility(5, 0.5f);
    brain->SetPlayer(c.player);
    if (c.dead) brain->SetLifeState(AIBrain::kLifeDead);
    TestVehicle* shooter = Vehicle(targetType, Vector3(0, 0, 500), TWest);
    if (c.shooterCommanded) shooter->commander = UnitOf(shooter, TWest);
    DamageAccumulator hit;
    hit.total = c.damage;
    RunApplyDoDamage(*victim, hit, shooter, RStringCT("B_556"));
    const TargetNormal* known = brain->GetGroup()->GetTargets().Find(shooter);
    ASSERT_EQ(known != nullptr, c.learns) << c.name;
    if (!known) continue;
    EXPECT_TRUE(known->isKnown);
    EXPECT_EQ(known->side, TWest) << "the side is told";
    EXPECT_FLOAT_EQ(known->accuracy, 0.1f);
    EXPECT_FLOAT_EQ(known->posAccuracy, 15.0f);
    EXPECT_FLOAT_EQ(known->position.z, 20.0f) << "placed where the hit was taken";
    EXPECT_EQ(known->delay, now + 1.6f);
    EXPECT_EQ(brain->TargetsLearned(), 1);
  }
}
