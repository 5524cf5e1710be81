// Triggers: their areas, who activates them, seizing by strength, countdowns, statements,
// synchronisation flags, radio activation from the network and the saved form.
#include "sim/effects/triggers/detector.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/random_generator.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "tests/config/config_test_support.hpp"

namespace {

// A world of a few vehicles, the side centres and their target knowledge.
class FakeWorld : public DetectorWorld {
public:
  // previous_ is the last member, so the lists and maps exist before the world is installed. The
  // destructor puts the former world back, which lets each test have its own.
  FakeWorld() : previous_(SetDetectorWorld(this)) {}
  ~FakeWorld() override { SetDetectorWorld(previous_); }

  void VisitVehicles(void (*fn)(Entity*, void*), void* context) const override {
    for (Entity* e : vehicles) fn(e, context);
  }
  // A side missing from the map has no centre. Tests use this to reach the branches where a
  // trigger can't decide.
  const AICenter* Center(int side) const override {
    auto it = centers.find(side);
    return it == centers.end() ? nullptr : it->second.GetRef();
  }
  // The target list is shared by all sides; the side only decides the return value. False means
  // there is no centre to ask, while true with an empty list means a centre that knows of nothing.
  // The trigger treats these differently: the first ends its check without a change, the second
  // counts as not detected.
  bool VisitTargets(int side, void (*fn)(const DetectorTarget&, void*), void* context) const override {
    if (Center(side) == nullptr) return false;
    for (const DetectorTarget& t : targets) fn(t, context);
    return true;
  }
  float ThreatSum(const Entity* entity) const override {
    auto it = threat.find(entity);
    return it == threat.end() ? 0.0f : it->second;
  }
  // An entity without an entry has never fired, expressed as the earliest time there is, so that
  // any "fired lately" test fails for it.
  Time LastShotTime(const Entity* entity) const override {
    auto it = lastShot.find(entity);
    return it == lastShot.end() ? Time(Time::kMin) : it->second;
  }
  void SetTitleEffect(int titleType, int titleEffect, const RStringCT& title) override { titles.push_back(title.CStr()); }
  Entity* StaticObject(int id) const override {
    auto it = statics.find(id);
    return it == statics.end() ? nullptr : it->second;
  }
  // Environment and music calls go into one list with a prefix, so a test can check their order as
  // well as their names.
  void SetEnvironmentSound(const RStringCT& name) override { music.push_back(std::string("env ") + name.CStr()); }
  void PlayMusic(const RStringCT& track) override { music.push_back(std::string("play ") + track.CStr()); }
  void StopMusic() override { music.push_back("stop"); }
  // The number 7 stands for the player's object here.
  bool IsPlayerValue(const GameValue& value) const override {
    // The type is tested first, so GetScalar is called on numbers alone and a text or an array
    // simply is not the player.
    return !(value.GetType() & SCALAR).IsEmpty() && value.GetScalar() == 7.0f;
  }
  bool IsPlayerAlive() const override { return playerAlive; }

  // Bare pointers: the fixture's units_ owns the entities, so clearing this list takes them out of
  // the world without destroying them.
  std::vector<Entity*> vehicles;
  std::map<int, Ref<AICenter>> centers;
  std::vector<DetectorTarget> targets;
  std::map<const Entity*, float> threat;
  std::map<const Entity*, Time> lastShot;
  std::vector<std::string> titles;
  std::map<int, Entity*> statics;
  std::vector<std::string> music;
  bool playerAlive = true;

private:
  DetectorWorld* previous_;
};

// Members are destroyed in reverse order, so the trigger goes while the random generator it points
// to and the world it asks are still there. Several tests never call SetArea; they count on the
// area a new Detector starts with to hold points a few metres off and to leave out one 80 m away.
class DetectorTest : public ::testing::Test {
protected:
  DetectorTest() {
    savedNow_ = now;
    // The clock stands still unless a test moves it, which lets countdown ends be compared for
    // equality with now plus a length.
    now = Time(1000000);
    // The module tables are global. They are emptied before and after each test, since tests check
    // exact row counts and positions in them.
    GAIModuleTables().Clear();
    trigger->SetPosition(Vector3(100.0f, 0.0f, 100.0f));
    trigger->SetRandom(&random);
  }
  ~DetectorTest() override {
    GAIModuleTables().Clear();
    now = savedNow_;
  }

  // A unit of the side standing at the offset from the trigger, in the world's vehicle list.
  EntityAI* Unit(int side, float dx, float dz, EntityAIType* ofType = nullptr) {
    // Without a type of its own the unit is a plain soldier, which presence tests count.
    Ref<EntityAI> e(new EntityAI(ofType ? ofType : soldierType.GetRef()));
    e->SetTargetSide(side);
    e->SetPosition(Vector3(100.0f + dx, 0.0f, 100.0f + dz));
    // Kept for the whole test, so pointers used as keys in the threat and shot maps stay valid and
    // unique even after a test clears the vehicle list.
    units_.push_back(e);
    world.vehicles.push_back(e.GetRef());
    return e.GetRef();
  }
  // The centre is friendly to its own side alone: 1 for itself and 0 for the other three sides. A
  // second call for the same side replaces the centre in the world, which owns it; the returned
  // pointer is only borrowed.
  AICenter* Center(int side) {
    Ref<AICenter> c(new AICenter(side, 1));
    for (int s = 0; s < 4; s++) c->SetFriendship(s, s == side ? 1.0f : 0.0f);
    world.centers[side] = c;
    return c.GetRef();
  }

  FakeWorld world;
  RandomGenerator random{12345};
  Ref<EntityAIType> soldierType{new EntityAIType("soldier")};
  Ref<Detector> trigger{new Detector()};
  std::vector<Ref<EntityAI>> units_;

private:
  Time savedNow_;
};

TEST_F(DetectorTest, AreasNormaliseTheirAxesAndTestPoints) {
  // a < b swaps the axes and turns the area by a quarter: the same ellipse.
  trigger->SetArea(30.0f, 60.0f, 0.0f, false);
  // 30 x 60 at angle 0 becomes 60 x 30 at 90 degrees, so the long axis lies along z. The point at
  // z = 159 is 59 from the centre and inside, 161 is outside; along x the limit is 30, so 129 is
  // in and 131 is out.
  EXPECT_FLOAT_EQ(trigger->A(), 60.0f);
  EXPECT_FLOAT_EQ(trigger->B(), 30.0f);
  EXPECT_FLOAT_EQ(trigger->SinAngle(), 1.0f);
  EXPECT_NEAR(trigger->CosAngle(), 0.0f, 1e-6f);
  EXPECT_TRUE(trigger->IsInside(Vector3(100.0f, 0.0f, 159.0f)));
  EXPECT_FALSE(trigger->IsInside(Vector3(100.0f, 0.0f, 161.0f)));
  EXPECT_TRUE(trigger->IsInside(Vector3(129.0f, 0.0f, 100.0f)));
  EXPECT_FALSE(trigger->IsInside(Vector3(131.0f, 0.0f, 100.0f)));

  struct Case {
    float a, b;
    bool rectangular;
    Vector3 offset;
    bool inside;
  };
  // The offset (0.9, 0.9) is about 1.27 from the centre: a circle of radius 1 would refuse it, so
  // this case shows that the rectangle tests each axis separately.
  const Case cases[] = {
      {1.0f, 1.0f, false, Vector3(0.0f, 2.0f, 0.0f), false},   // height counts in an ellipse
      {1.0f, 1.0f, false, Vector3(0.9f, 0.0f, 0.0f), true},
      {1.0f, 1.0f, true, Vector3(0.0f, 2.0f, 0.0f), true},     // not in a rectangle
      {1.0f, 1.0f, true, Vector3(0.9f, 0.0f, 0.9f), true},
      {1.0f, 1.0f, true, Vector3(1.1f, 0.0f, 0.0f), false},
      {5.0f, 0.0f, true, Vector3(0.0f, 0.0f, 0.0f), false},    // a zero axis holds nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " x " << c.b << (c.rectangular ? " rectangle" : " ellipse"));
    trigger->SetArea(c.a, c.b, 0.0f, c.rectangular);
    // Equal axes make a circle, whose foci meet in the centre: sqrt(a * a - b * b) is zero.
    if (!c.rectangular && c.a == c.b) {
      EXPECT_EQ(trigger->Focal(), 0.0f);
    }
    EXPECT_EQ(trigger->IsInside(Vector3(100.0f, 0.0f, 100.0f) + c.offset), c.inside);
  }
  // The ends of the long axis, of small and large ellipses at any angle, are inside up to the
  // rounding of the lengths; a tenth of a per cent farther they are not.
  for (const float a : {1.0f, 60.0f, 2500.0f}) {
    for (const float angle : {0.0f, 37.0f, 90.0f}) {
      SCOPED_TRACE(testing::Message() << "a " << a << ", angle " << angle);
      trigger->SetArea(a, 0.4f * a, angle, false);
      // The long axis as a direction in the world. The minus sign on the sine matters: with the
      // other sign the points at 37 degrees would lie off the axis and the narrow ellipse would
      // not hold them.
      const Vector3 axis(trigger->CosAngle(), 0.0f, -trigger->SinAngle());
      for (const float sign : {1.0f, -1.0f}) {
        // The factor scales the tolerance with the size: for a = 2500 the inner point is 0.25
        // short of the end and the outer one 2.5 beyond it, for a = 1 only 0.0001 and 0.001.
        EXPECT_TRUE(trigger->IsInside(Vector3(100.0f, 0.0f, 100.0f) + axis * (sign * a * 0.9999f)));
        EXPECT_FALSE(trigger->IsInside(Vector3(100.0f, 0.0f, 100.0f) + axis * (sign * a * 1.001f)));
      }
    }
  }
}

TEST_F(DetectorTest, SidePresenceFillsTheListAndDecides) {
  trigger->SetArea(20.0f, 20.0f, 0.0f, false);
  Unit(1, 5.0f, 0.0f);    // west, inside
  Unit(0, 50.0f, 0.0f);   // east, outside
  struct Case {
    int type;
    int eastInside;
    bool result;
  };
  for (const Case& c : {Case{ASATPresent, 0, false}, Case{ASATNotPresent, 0, true}, Case{ASATPresent, 2, true},
                        Case{ASATNotPresent, 2, false}}) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", east inside " << c.eastInside);
    while (static_cast<int>(world.vehicles.size()) > 2) world.vehicles.pop_back();
    // The units stand at -3 and -6, well within the radius of 20. Those of the case before were
    // taken off the list above, leaving the first two vehicles.
    for (int i = 0; i < c.eastInside; i++) Unit(0, -3.0f * (i + 1), 0.0f);
    // A new trigger for each case, so that no active state carries over from the one before.
    Ref<Detector> d(new Detector());
    d->SetPosition(trigger->Position());
    d->SetArea(20.0f, 20.0f, 0.0f, false);
    d->SetActivation(ASAEast, c.type, true);
    d->Check();
    EXPECT_EQ(d->IsActive(), c.result);
    // The list holds units of the watched side only: the west unit inside is not in it. It is
    // filled for a "not present" trigger as well, where two units listed mean a false result.
    EXPECT_EQ(d->ThisListCount(), c.eastInside);
  }
}

// A world that only visits one vehicle at a time still has its whole list tested: more
// vehicles than one gathered run, none listed twice.
TEST_F(DetectorTest, PresenceCoversAListLongerThanARun) {
  trigger->SetArea(20.0f, 20.0f, 0.0f, false);
  trigger->SetActivation(ASAWest, ASATPresent, true);
  std::set<const Entity*> inside;
  for (int i = 0; i < 130; i++) {
    // Even numbers stand inside and odd ones 80 m away, so 65 of the 130 count and the two kinds
    // alternate along the list.
    EntityAI* u = Unit(1, i % 2 == 0 ? 1.0f : 80.0f, 0.0f);
    if (i % 2 == 0) inside.insert(u);
  }
  trigger->Check();
  std::set<const Entity*> listed;
  for (int i = 0; i < trigger->ThisListCount(); i++) listed.insert(trigger->ThisListItem(i));
  // The set drops duplicates and the count does not. A count of 65 together with a set equal to
  // the 65 expected units rules out both a missed vehicle and one listed twice.
  EXPECT_EQ(trigger->ThisListCount(), 65);
  EXPECT_EQ(listed, inside);
}

TEST_F(DetectorTest, MarkerTargetsNeverCountAndDeadOnesNeither) {
  Ref<EntityAIType> laser(new EntityAIType("laser"));
  laser->laserTarget = true;
  Ref<EntityAIType> artillery(new EntityAIType("artillery"));
  artillery->artilleryTarget = true;
  Unit(1, 1.0f, 0.0f, laser.GetRef());
  Unit(1, 2.0f, 0.0f, artillery.GetRef());
  // Total damage 1 is a dead unit. It is an ordinary soldier of the right side, so being dead is
  // the sole reason it isn't counted.
  Unit(1, 3.0f, 0.0f)->SetTotalDamage(1.0f);
  for (int by : {ASAWest, ASAAnybody}) {
    trigger->SetActivation(by, ASATPresent, true);
    trigger->Check();
    EXPECT_EQ(trigger->ThisListCount(), 0) << by;
    EXPECT_FALSE(trigger->IsActive());
  }
  // The trigger still watches for anybody, from the last turn of the loop. The three earlier
  // vehicles remain in the area, so a count of one shows they are passed over and don't block the
  // live soldier.
  Unit(1, 4.0f, 0.0f);
  trigger->Check();
  EXPECT_EQ(trigger->ThisListCount(), 1);
  EXPECT_TRUE(trigger->IsActive());
}

TEST_F(DetectorTest, DetectionHasALastSeenLimitThatASingleVehicleHasNot) {
  // The activation type names the side that detects, here west, so it is west's centre that must
  // exist; the target itself is an east unit.
  Center(1);
  EntityAI* east = Unit(0, 5.0f, 0.0f);
  DetectorTarget t;
  t.object = east;
  t.side = 0;
  t.position = east->Position();
  // 120 s is too old for a side trigger, while the 90 s used further down is recent enough: the
  // limit lies between them.
  t.lastSeen = now - 120.0f;
  world.targets.push_back(t);
  trigger->SetActivation(ASAEast, ASATWestDetected, true);
  trigger->Check();
  EXPECT_EQ(trigger->ThisListCount(), 0);
  EXPECT_FALSE(trigger->IsActive());

  // The vehicle is entered in vehiclesMap before it is attached.
  GAIModuleTables().vehiclesMap.Add(SoftLink<Object>(east));
  trigger->AttachVehicle(east);
  EXPECT_EQ(trigger->GetActivationBy(), ASAVehicle);
  trigger->SetActivation(ASAVehicle, ASATWestDetected, true);
  trigger->Check();
  EXPECT_EQ(trigger->ThisListCount(), 1);
  EXPECT_TRUE(trigger->IsActive());

  // Seen 90 s ago the side trigger holds it too; without the centre it stands still.
  world.targets[0].lastSeen = now - 90.0f;
  // The fixture's trigger watches a single vehicle by now, so the side rule needs a trigger of its
  // own.
  Ref<Detector> side(new Detector());
  side->SetPosition(trigger->Position());
  side->SetActivation(ASAEast, ASATWestDetected, true);
  side->Check();
  EXPECT_TRUE(side->IsActive());
  // With no centre VisitTargets returns false. The targets are emptied too, so that staying active
  // can only come from the check ending early and not from old knowledge.
  world.centers.clear();
  world.targets.clear();
  side->Check();
  EXPECT_TRUE(side->IsActive());
}

TEST_F(DetectorTest, AttachingNoVehicleClearsOnlyAVehicleTrigger) {
  Entity* car = Unit(1, 0.0f, 0.0f);
  GAIModuleTables().vehiclesMap.Add(SoftLink<Object>(car));
  trigger->AttachVehicle(car);
  EXPECT_EQ(trigger->GetActivationBy(), ASAVehicle);
  EXPECT_EQ(trigger->GetAttachedVehicle(), car);
  // Detaching turns a vehicle trigger into one that nobody activates. Further down the same call
  // on an east trigger leaves its activation as it is, so it is harmless on triggers of other
  // kinds.
  trigger->AttachVehicle(nullptr);
  EXPECT_EQ(trigger->GetActivationBy(), ASANone);
  trigger->SetActivation(ASAEast, ASATPresent, true);
  trigger->AttachVehicle(nullptr);
  EXPECT_EQ(trigger->GetActivationBy(), ASAEast);
  EXPECT_EQ(trigger->GetAssignedVehicle(), -1);
}

TEST_F(DetectorTest, GroupTriggersWatchEveryUnitOfTheGroup) {
  Center(1);
  Ref<AIGroup> group(new AIGroup());
  // Slots without units: nobody is present, and nobody is unknown.
  group->AddUnit(nullptr);
  group->AddUnit(nullptr);
  struct Case {
    int type;
    bool result;
  };
  // Each call builds a new trigger, so results don't depend on earlier calls. The activation is
  // set after the group is assigned, and the expectation confirms that it stands.
  const auto check = [&](int by, int type) {
    Ref<Detector> d(new Detector());
    d->SetPosition(trigger->Position());
    d->AssignGroup(group.GetRef());
    d->SetActivation(by, type, true);
    EXPECT_EQ(d->GetActivationBy(), by);
    d->Check();
    return d;
  };
  // With no unit in any slot "all present" is refused, "not present" holds, and "all detected"
  // holds too, because there is no unit that fails it. Keep this difference between the first and
  // the last when changing the loop over units.
  EXPECT_FALSE(check(ASAGroup, ASATPresent)->IsActive());
  EXPECT_TRUE(check(ASAGroup, ASATNotPresent)->IsActive());
  EXPECT_TRUE(check(ASAGroup, ASATWestDetected)->IsActive());

  // Two units, one inside: not the whole group; the member and the leader inside count.
  std::vector<Ref<AIBrain>> brains;
  for (float dx : {1.0f, 80.0f}) {
    Ref<AIBrain> unit(new AIBrain());
    // The brain is what the group holds; the person it drives is the entity whose position is
    // tested and which ends up in the trigger's list.
    unit->SetPerson(Unit(1, dx, 0.0f));
    group->AddUnit(unit.GetRef());
    brains.push_back(unit);
  }
  // The leader is the unit at 1 m, the one inside.
  group->SetLeader(brains[0].GetRef());
  EXPECT_FALSE(check(ASAGroup, ASATPresent)->IsActive());
  Ref<Detector> member = check(ASAMember, ASATPresent);
  EXPECT_TRUE(member->IsActive());
  ASSERT_EQ(member->ThisListCount(), 1);
  EXPECT_EQ(member->ThisListItem(0), brains[0]->GetPerson());
  EXPECT_TRUE(check(ASALeader, ASATPresent)->IsActive());
  // Moving the second unit to the trigger's centre completes the group; now both persons are
  // listed.
  brains[1]->GetPerson()->SetPosition(trigger->Position());
  Ref<Detector> whole = check(ASAGroup, ASATPresent);
  EXPECT_TRUE(whole->IsActive());
  EXPECT_EQ(whole->ThisListCount(), 2);
  // Detected: each unit must be known inside.
  EXPECT_FALSE(check(ASAGroup, ASATWestDetected)->IsActive());
}

TEST_F(DetectorTest, SeizingWeighsFriendlyAgainstEnemyStrength) {
  Center(1);
  struct Case {
    float friendly, enemy;
    float firedAgo;  // < 0: never fired
    bool result;
  };
  // 10 against 6 is a ratio of about 1.67 and seizes, 9 against 6 is exactly 1.5 and does not: the
  // strength must exceed one and a half times the enemy's. Enemy fire 5 s ago prevents seizing,
  // fire 15 s ago no longer does. Against no enemy any strength is enough, but an area with no
  // strength at all is not seized.
  const Case cases[] = {
      {10.0f, 6.0f, -1.0f, true}, {9.0f, 6.0f, -1.0f, false}, {10.0f, 6.0f, 5.0f, false},
      {10.0f, 6.0f, 15.0f, true}, {1.0f, 0.0f, -1.0f, true},  {0.0f, 0.0f, -1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.friendly << " against " << c.enemy << ", fired " << c.firedAgo);
    // The units of the case before live on in units_, so a new unit can't take an old address and
    // with it an old map entry.
    world.vehicles.clear();
    world.threat.clear();
    world.lastShot.clear();
    // A strength of zero places no unit at all instead of one that weighs nothing.
    if (c.friendly > 0.0f) world.threat[Unit(1, 2.0f, 0.0f)] = c.friendly;
    if (c.enemy > 0.0f) {
      Entity* enemy = Unit(0, -2.0f, 0.0f);
      world.threat[enemy] = c.enemy;
      if (c.firedAgo >= 0.0f) world.lastShot[enemy] = now - c.firedAgo;
    }
    Unit(3, 0.0f, 1.0f);  // civilians weigh nothing
    Ref<Detector> d(new Detector());
    d->SetPosition(trigger->Position());
    d->SetActivation(ASAWestSeized, ASATPresent, true);
    d->Check();
    EXPECT_EQ(d->IsActive(), c.result);
  }
  // Without the seizing side's centre the area is never seized.
  world.centers.clear();
  world.vehicles.clear();
  world.threat[Unit(1, 2.0f, 0.0f)] = 10.0f;
  trigger->SetActivation(ASAWestSeized, ASATPresent, true);
  trigger->Check();
  EXPECT_FALSE(trigger->IsActive());
  // Seizing by detection without the detecting centre ends the check: an active trigger stays
  // so (a false result would have deactivated it).
  Center(1);
  // The detecting side is east, and only west has a centre here.
  trigger->SetActivation(ASAWestSeized, ASATEastDetected, true);
  // Set directly, so that an ended check and a false result can be told apart: both would leave an
  // inactive trigger inactive.
  trigger->SetActive(true);
  trigger->Check();
  EXPECT_TRUE(trigger->IsActive());
}

TEST_F(DetectorTest, CountdownLengths) {
  // Minimum, middle and maximum, then whether the countdown can be interrupted.
  trigger->SetTimeout(10.0f, 20.0f, 30.0f, true);
  trigger->SetActivation(ASAWestSeized, ASATPresent, true);
  // The ratio is the friendly strength over 1.5 times the enemy's. At 1, where seizing just
  // begins, the maximum applies; at 2 the middle; the greater the superiority, the shorter the
  // wait. 300 against 1 is a ratio of 200, which comes close to the minimum, and no enemy at all
  // gives the minimum without a division by zero.
  EXPECT_FLOAT_EQ(trigger->CountdownLength(1.5f * 4.0f, 4.0f), 30.0f);  // ratio 1
  EXPECT_FLOAT_EQ(trigger->CountdownLength(3.0f * 4.0f, 4.0f), 20.0f);  // ratio 2
  EXPECT_FLOAT_EQ(trigger->CountdownLength(5.0f, 0.0f), 10.0f);         // no enemy
  EXPECT_LT(trigger->CountdownLength(300.0f, 1.0f), 11.0f);
  // Other triggers draw from their generator.
  trigger->SetActivation(ASAWest, ASATPresent, true);
  // Same seed as the fixture's generator. The first draws agree only because the seizing lengths
  // above took no number from it; a draw added to that branch would shift the sequence and fail
  // here.
  RandomGenerator copy(12345);
  const float expected = copy.Gauss(10.0f, 20.0f, 30.0f);
  EXPECT_FLOAT_EQ(trigger->CountdownLength(0.0f, 0.0f), expected);
}

TEST_F(DetectorTest, CountdownsAndTransitions) {
  trigger->SetArea(10.0f, 10.0f, 0.0f, false);
  trigger->SetActivation(ASAWest, ASATPresent, true);
  EntityAI* west = Unit(1, 1.0f, 0.0f);

  // A maximum below 0.1 s activates at once.
  trigger->SetTimeout(0.0f, 0.0f, 0.05f, true);
  trigger->Simulate(0.5f, 0);
  EXPECT_TRUE(trigger->IsActive());
  EXPECT_FALSE(trigger->IsCountingDown());
  // Repeating: leaving deactivates.
  west->SetPosition(Vector3(200.0f, 0.0f, 200.0f));
  trigger->Simulate(0.5f, 0);
  EXPECT_FALSE(trigger->IsActive());

  // A countdown the unit's leaving interrupts, and one it does not.
  for (bool interruptable : {true, false}) {
    SCOPED_TRACE(interruptable ? "interruptable" : "not interruptable");
    // Three equal limits leave nothing to chance: the random length is exactly 2 s.
    trigger->SetTimeout(2.0f, 2.0f, 2.0f, interruptable);
    west->SetPosition(Vector3(101.0f, 0.0f, 100.0f));
    trigger->Simulate(0.5f, 0);
    EXPECT_TRUE(trigger->IsCountingDown());
    EXPECT_EQ(trigger->GetCountdown(), now + 2.0f);
    west->SetPosition(Vector3(200.0f, 0.0f, 200.0f));
    // The clock has not moved, so a countdown that stops here was stopped by the unit's leaving
    // and not by running out.
    trigger->Simulate(0.5f, 0);
    EXPECT_EQ(trigger->IsCountingDown(), !interruptable);
    // 2.5 s is past the 2 s countdown. In the interruptable case nothing is pending any more and,
    // with nobody inside, nothing new starts.
    now = now + 2.5f;
    trigger->Simulate(0.5f, 0);
    // Activated when the countdown ran out; the following check found nobody and, repeating,
    // deactivated again: the deactivation statement tells.
    EXPECT_FALSE(trigger->IsCountingDown());
  }

  // A trigger that does not repeat stays active.
  trigger->SetActivation(ASAWest, ASATPresent, false);
  // Zero limits take the countdown out, so each Check below shows its result at once.
  trigger->SetTimeout(0.0f, 0.0f, 0.0f, true);
  west->SetPosition(Vector3(101.0f, 0.0f, 100.0f));
  trigger->Check();
  EXPECT_TRUE(trigger->IsActive());
  west->SetPosition(Vector3(200.0f, 0.0f, 200.0f));
  trigger->Check();
  EXPECT_TRUE(trigger->IsActive());
}

TEST_F(DetectorTest, TheConditionRefinesTheResultUnlessItIsThis) {
  Unit(1, 1.0f, 0.0f);
  struct Case {
    const char* condition;
    bool active;
  };
  // The west unit is present in all cases, so "this" is true and the condition alone decides.
  // Upper and lower case don't matter, and thisList can already be counted while the condition is
  // evaluated.
  for (const Case& c : {Case{"this", true}, Case{"THIS", true}, Case{"tHiS", true}, Case{"!this", false},
                        Case{"false", false}, Case{"this && (count thisList == 1)", true}}) {
    SCOPED_TRACE(c.condition);
    Ref<Detector> d(new Detector());
    d->SetPosition(trigger->Position());
    d->SetActivation(ASAWest, ASATPresent, true);
    d->SetStatements(c.condition, "", "");
    d->Check();
    EXPECT_EQ(d->IsActive(), c.active);
  }
}

TEST_F(DetectorTest, StatementsRunOnActivationAndDeactivation) {
  EntityAI* west = Unit(1, 1.0f, 0.0f);
  trigger->SetActivation(ASAWest, ASATPresent, true);
  // A script variable reports which statement ran: the number of units listed on activation, -1 on
  // deactivation. The first shows that thisList is available to the activation statement.
  trigger->SetStatements("this", "detectorTestState = count thisList", "detectorTestState = -1");
  trigger->Check();
  EXPECT_FLOAT_EQ(GGameState().Evaluate("detectorTestState").GetScalar(), 1.0f);
  west->SetPosition(Vector3(200.0f, 0.0f, 200.0f));
  trigger->Check();
  EXPECT_FLOAT_EQ(GGameState().Evaluate("detectorTestState").GetScalar(), -1.0f);
  // The game state is shared by the whole program, so the variable is removed again.
  GGameState().Execute("detectorTestState = nil");
}

TEST_F(DetectorTest, SynchronisationFlagsFollowActivationExceptForSwitch) {
  EntityAI* west = Unit(1, 1.0f, 0.0f);
  for (int action : {kDetectorActNone, kDetectorActEnd1, kDetectorActSwitch}) {
    SCOPED_TRACE(action);
    GAIModuleTables().Clear();
    Ref<Detector> d(new Detector());
    d->SetPosition(trigger->Position());
    d->SetActivation(ASAWest, ASATPresent, true);
    d->SetAction(action);
    // Added before registering, because RegisterDetector enters the trigger under the ids it has
    // at that moment.
    d->Synchronizations().Add(2);
    RegisterDetector(d.GetRef());
    // Rows are indexed by id, so id 2 makes three rows, 0 to 2.
    ASSERT_EQ(GAIModuleTables().synchronized.Size(), 3);
    ASSERT_EQ(GAIModuleTables().sensorsMap.Size(), 1);
    // A reference into the table, read again after each check. Nothing is registered between here
    // and its last use, so the row doesn't move.
    const SynchronizedSensor& entry = GAIModuleTables().synchronized[2].sensors[0];
    EXPECT_FALSE(entry.active);  // blocking
    west->SetPosition(Vector3(101.0f, 0.0f, 100.0f));
    d->Check();
    ASSERT_TRUE(d->IsActive());
    // A switch trigger goes on blocking even while it is active: it moves its groups on by itself
    // instead of opening the synchronisation for them.
    EXPECT_EQ(entry.active, action != kDetectorActSwitch);
    west->SetPosition(Vector3(200.0f, 0.0f, 200.0f));
    d->Check();
    ASSERT_FALSE(d->IsActive());
    EXPECT_FALSE(entry.active);
  }
  // A trigger destroyed leaves SensorsMap.
  GAIModuleTables().Clear();
  Ref<Detector> gone(new Detector());
  RegisterDetector(gone.GetRef());
  RegisterDetector(trigger.GetRef());
  gone->DestroyObject();
  ASSERT_EQ(GAIModuleTables().sensorsMap.Size(), 1);
  EXPECT_EQ(GAIModuleTables().sensorsMap[0].GetLink(), trigger.GetRef());
  // Ids beyond the bound never grow the table.
  GAIModuleTables().Clear();
  Ref<Detector> far(new Detector());
  // The bound itself is already refused, as is a negative id, so valid ids run from 0 to one below
  // the bound.
  far->Synchronizations().Add(kMaxDetectorSyncId);
  far->Synchronizations().Add(-1);
  RegisterDetector(far.GetRef());
  EXPECT_EQ(GAIModuleTables().synchronized.Size(), 0);
}

TEST_F(DetectorTest, NetworkRadioActivationKeepsTheRadioRules) {
  struct Case {
    int by;
    const char* text;
    bool repeating, activeBefore;
    bool applied;
  };
  // To be applied, the activation must be a radio letter, the text must not be "null" in any case,
  // and the trigger must be inactive or repeating. The second case is active already and is
  // applied again because it repeats; the last differs in not repeating and is refused.
  const Case cases[] = {
      {ASAAlpha, "Call", false, false, true},   {ASAJuliet, "Call", true, true, true},
      {ASANone, "Call", true, false, false},    {ASAEast, "Call", true, false, false},
      {ASAAlpha, "null", true, false, false},   {ASAAlpha, "NULL", true, false, false},
      {ASAAlpha, "Call", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.by << " " << c.text);
    Ref<Detector> d(new Detector());
    d->SetActivation(c.by, ASATPresent, c.repeating);
    d->SetAction(kDetectorActEnd1);
    d->SetText(c.text);
    d->SetActive(c.activeBefore);
    EXPECT_EQ(d->RadioActivateFromNetwork(), c.applied);
    // A refusal leaves the state alone: the last case was active before and remains so.
    EXPECT_EQ(d->IsActive(), c.applied || c.activeBefore);
  }
  // The radio channel's command activates the registered triggers of its letter that accept it.
  std::vector<Ref<Detector>> radio;
  for (const char* text : {"Call", "null", "Other"}) {
    Ref<Detector> d(new Detector());
    // "Other" listens on the next letter and "null" accepts no radio, which leaves "Call" as the
    // one trigger that the command may activate.
    d->SetActivation(std::string(text) == "Other" ? ASAAlpha + 1 : ASAAlpha, ASATPresent, false);
    d->SetText(text);
    RegisterDetector(d.GetRef());
    radio.push_back(d);
  }
  // Nothing while the player is dead; then the one that accepts, told to the other machines.
  struct RadioRecorder : INetworkManager {
    void DetectorActivation(Entity* trigger) override { sent.push_back(trigger); }
    std::vector<Entity*> sent;
  } network;
  INetworkManager* const previousNetwork = SetNetworkManager(&network);
  world.playerAlive = false;
  EXPECT_EQ(ActivateRadioTriggers(ASAAlpha), 0);
  EXPECT_FALSE(radio[0]->IsActive());
  world.playerAlive = true;
  EXPECT_EQ(ActivateRadioTriggers(ASAAlpha), 1);
  // Put back before the recorder, a local object, goes out of scope.
  SetNetworkManager(previousNetwork);
  // One entry in all, so neither the attempt with the dead player nor the two refused triggers
  // sent anything.
  EXPECT_EQ(network.sent, std::vector<Entity*>{radio[0].GetRef()});
  EXPECT_TRUE(radio[0]->IsActive());
  EXPECT_FALSE(radio[1]->IsActive());
  EXPECT_FALSE(radio[2]->IsActive());
  EXPECT_EQ(ActivateRadioTriggers(ASAAlpha), 0);  // active, not repeating
  // East is a side and not a radio letter, so no trigger is looked for.
  EXPECT_EQ(ActivateRadioTriggers(ASAEast), 0);
  // A radio trigger is never tested by its checks.
  Unit(1, 0.0f, 0.0f);
  trigger->SetActivation(ASAAlpha, ASATPresent, true);
  trigger->Check();
  EXPECT_FALSE(trigger->IsActive());
  // The condition still applies to the radio, with "this" true.
  trigger->SetStatements("!this", "", "");
  trigger->RadioActivate();
  EXPECT_FALSE(trigger->IsActive());
}

TEST_F(DetectorTest, ATitleEffectPlaysOnActivation) {
  Unit(1, 0.0f, 0.0f);
  ArcadeEffects effects;
  effects.titleType = TitleText;
  effects.title = "Objective reached";
  trigger->SetEffects(effects);
  trigger->SetActivation(ASAWest, ASATPresent, true);
  trigger->Check();
  EXPECT_EQ(world.titles, (std::vector<std::string>{"Objective reached"}));
  effects.condition = "false";
  trigger->SetEffects(effects);
  // Activation effects play on the change to active, so the trigger has to be inactive before it
  // can be checked again.
  trigger->Deactivate();
  trigger->Check();
  // Still the one title from the first activation.
  EXPECT_EQ(world.titles.size(), 1u);
}

TEST_F(DetectorTest, EffectConditionsNameThePlayerOrGiveABool) {
  Unit(1, 0.0f, 0.0f);
  trigger->SetActivation(ASAWest, ASATPresent, true);
  struct Case {
    const char* condition;
    bool plays;
  };
  // A bool decides by itself. A number counts only if it is the player, 7 in this world, so 1 does
  // not mean true. An array needs the player among its elements and an empty one has none; a text
  // never plays.
  const Case cases[] = {{"true", true}, {"false", false}, {"7", true},       {"1", false},
                        {"[1, 7]", true}, {"[1, 2]", false}, {"[]", false}, {"\"text\"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    world.titles.clear();
    ArcadeEffects effects;
    effects.titleType = TitleText;
    effects.title = "Seen";
    effects.condition = c.condition;
    trigger->SetEffects(effects);
    trigger->Deactivate();
    trigger->Check();
    // The effects' condition governs the effects alone: the trigger is active in every case, also
    // where nothing plays.
    ASSERT_TRUE(trigger->IsActive());
    EXPECT_EQ(world.titles.size(), c.plays ? 1u : 0u);
  }
}

TEST_F(DetectorTest, ASwitchTriggerSendsItsGroupsPastTheSynchronisedWaypoint) {
  Ref<AIGroup> group(new AIGroup());
  Ref<AIGroup> other(new AIGroup());
  // -1 fills unused places and is skipped below. Waypoints 0 and 3 have no id, waypoint 1 has 3
  // and 2, waypoint 2 has 2.
  const int ids[4][2] = {{-1, -1}, {3, 2}, {2, -1}, {-1, -1}};  // waypoints 1 and 2 carry id 2
  for (const auto& w : ids) {
    GroupWaypoint waypoint;
    for (int id : w) {
      if (id >= 0) waypoint.synchronizations.Add(id);
    }
    group->AddWaypoint(waypoint);
    other->AddWaypoint(GroupWaypoint{});
  }
  RegisterGroupSynchronizations(group.GetRef());
  RegisterGroupSynchronizations(group.GetRef());  // entered once
  RegisterGroupSynchronizations(other.GetRef());
  // The highest id, 3, gives four rows. Row 2 has one group although two waypoints carry the id
  // and the group was registered twice; the other group has no ids and enters nothing.
  ASSERT_EQ(GAIModuleTables().synchronized.Size(), 4);
  ASSERT_EQ(GAIModuleTables().synchronized[2].groups.Size(), 1);
  Unit(1, 0.0f, 0.0f);
  trigger->SetActivation(ASAWest, ASATPresent, true);
  trigger->SetAction(kDetectorActSwitch);
  trigger->Synchronizations().Add(2);
  RegisterDetector(trigger.GetRef());
  trigger->Check();
  ASSERT_TRUE(trigger->IsActive());
  // The search stops at waypoint 1, the first with id 2, and the group goes on to the one after
  // it.
  EXPECT_EQ(group->GetCurrentWaypoint(), 2);  // the first waypoint of id 2 is 1
  EXPECT_EQ(other->GetCurrentWaypoint(), 0);
  EXPECT_FALSE(GAIModuleTables().synchronized[2].sensors[0].active);  // still blocking
  // Any other action leaves the group's waypoints alone.
  Ref<AIGroup> third(new AIGroup());
  third->AddWaypoint(GroupWaypoint{Vector3(), {}});
  GroupWaypoint synced;
  synced.synchronizations.Add(2);
  // The id is on waypoint 1, so a switch would send this group to waypoint 2 as well; a current
  // waypoint of 0 shows that it was left alone.
  third->AddWaypoint(synced);
  RegisterGroupSynchronizations(third.GetRef());
  trigger->Deactivate();
  trigger->SetAction(kDetectorActEnd1);
  trigger->Check();
  EXPECT_EQ(third->GetCurrentWaypoint(), 0);
  // A group that is gone leaves its records when the next group registers.
  group.Free();
  // Registering again both clears out the record of the freed group and leaves the third group
  // entered just once.
  RegisterGroupSynchronizations(third.GetRef());
  EXPECT_EQ(GAIModuleTables().synchronized[2].groups.Size(), 1);
}

// Declared here because tests above the definitions use them.
std::string Save(Detector& trigger);
LSError Load(const std::string& text, Ref<Detector>& into);

TEST_F(DetectorTest, StaticTriggersWatchOneLandscapeObject) {
  // A landscape object that is an AI entity counts by presence; a plain entity never does.
  Ref<EntityAI> tower(new EntityAI(soldierType.GetRef()));
  tower->SetPosition(Vector3(101.0f, 0.0f, 100.0f));
  Ref<Entity> rock(new Entity(nullptr));
  rock->SetPosition(Vector3(100.0f, 0.0f, 101.0f));
  world.statics[-70] = tower.GetRef();
  world.statics[-71] = rock.GetRef();
  struct Case {
    int id;
    int type;
    bool active;
    int listed;
  };
  // The tower is listed whether the trigger asks for presence or absence. The rock is found but,
  // not being an AI entity, counts as absent, and so does id -72, which names no object at all.
  for (const Case& c : {Case{-70, ASATPresent, true, 1}, Case{-70, ASATNotPresent, false, 1},
                        Case{-71, ASATPresent, false, 0}, Case{-71, ASATNotPresent, true, 0},
                        Case{-72, ASATNotPresent, true, 0}}) {
    SCOPED_TRACE(c.id);
    Ref<Detector> d(new Detector());
    d->SetPosition(trigger->Position());
    d->SetActivation(ASAStatic, c.type, true);
    d->AttachStatic(c.id);
    d->Check();
    EXPECT_EQ(d->GetActivationBy(), ASAStatic);
    EXPECT_EQ(d->IsActive(), c.active);
    EXPECT_EQ(d->ThisListCount(), c.listed);
  }
  // Id 0 ends the check without a change; detection needs the detecting centre.
  Ref<Detector> none(new Detector());
  none->SetPosition(trigger->Position());
  none->SetActivation(ASAStatic, ASATNotPresent, true);
  none->AttachStatic(0);
  // Active beforehand, so a check that went on and reached a false result would show.
  none->SetActive(true);
  none->Check();
  EXPECT_TRUE(none->IsActive());
  trigger->SetActivation(ASAStatic, ASATEastDetected, true);
  trigger->AttachStatic(-70);
  // There is no east centre yet, so the check ends early and the trigger stays inactive; the same
  // check succeeds once the centre exists and knows of the tower.
  trigger->Check();
  EXPECT_FALSE(trigger->IsActive());
  Center(0);
  DetectorTarget t;
  t.object = tower.GetRef();
  t.side = 1;
  t.position = tower->Position();
  t.lastSeen = now;
  world.targets.push_back(t);
  trigger->Check();
  EXPECT_TRUE(trigger->IsActive());
  EXPECT_EQ(trigger->ThisListItem(0), tower.GetRef());

  // A mission record names the object by its resolved id (idStatic is the file id).
  ArcadeSensorInfo info;
  info.activationBy = ASAStatic;
  // The two ids differ on purpose, so the test tells which of them was taken.
  info.idStatic = 12;
  info.idObject = -70;
  Ref<Detector> fromRecord(new Detector());
  fromRecord->InitFromTemplate(info);
  EXPECT_EQ(fromRecord->GetAssignedStatic(), -70);
  EXPECT_EQ(fromRecord->GetActivationBy(), ASAStatic);
}

TEST_F(DetectorTest, StatementsCompileOnceAndAgainAfterALoad) {
  Unit(1, 1.0f, 0.0f);
  trigger->SetActivation(ASAWest, ASATPresent, true);
  trigger->SetStatements("count thisList > 0", "detectorTestRuns = detectorTestRuns + 1", "");
  // The activation statement adds to this variable, so it has to hold a number before the first
  // run.
  GGameState().Execute("detectorTestRuns = 0");
  for (int i = 0; i < 4; i++) {
    trigger->Check();
    // Makes the next Check a fresh activation, so the statement runs in each of the four turns
    // while the compile count stays at one.
    trigger->Deactivate();
  }
  EXPECT_FLOAT_EQ(GGameState().Evaluate("detectorTestRuns").GetScalar(), 4.0f);
  EXPECT_EQ(trigger->CompileCount(), 1);
  // The compiled code is not saved: a loaded trigger compiles its statements and runs them.
  trigger->Deactivate();
  Ref<Detector> d;
  ASSERT_EQ(Load(Save(*trigger), d), LSOK);
  d->SetPosition(trigger->Position());
  d->Check();
  EXPECT_TRUE(d->IsActive());
  EXPECT_FLOAT_EQ(GGameState().Evaluate("detectorTestRuns").GetScalar(), 5.0f);
  GGameState().Execute("detectorTestRuns = nil");
}

TEST_F(DetectorTest, SoundAndMusicEffectsPlayOnActivation) {
  EntityAI* west = Unit(1, 0.0f, 0.0f);
  ArcadeEffects effects;
  effects.sound = "alarm";
  effects.voice = "radioCall";
  effects.soundEnv = "rain";
  effects.soundDet = "engine";
  effects.track = "march";
  trigger->SetEffects(effects);
  trigger->SetActivation(ASAWest, ASATPresent, true);
  // The sound objects are made on activation, not when the effects are set.
  EXPECT_EQ(trigger->GetSoundObject(), nullptr);
  trigger->Check();
  ASSERT_TRUE(trigger->IsActive());
  EXPECT_NE(trigger->GetSoundObject(), nullptr);
  EXPECT_NE(trigger->GetVoiceObject(), nullptr);
  EXPECT_NE(trigger->GetDynamicSound(), nullptr);
  EXPECT_EQ(world.music, (std::vector<std::string>{"env rain", "play march"}));
  // Deactivation releases the dynamic sound; the others play out.
  west->SetPosition(Vector3(300.0f, 0.0f, 300.0f));
  trigger->Check();
  EXPECT_FALSE(trigger->IsActive());
  EXPECT_EQ(trigger->GetDynamicSound(), nullptr);

  // "$NONE$" plays nothing, "$STOP$" stops the music.
  world.music.clear();
  ArcadeEffects quiet;
  quiet.track = "$STOP$";
  Ref<Detector> d(new Detector());
  d->SetPosition(trigger->Position());
  d->SetEffects(quiet);
  // The west unit has moved 200 m away on both axes, so "not present" is true at the first check.
  d->SetActivation(ASAWest, ASATNotPresent, true);
  d->Check();
  ASSERT_TRUE(d->IsActive());
  EXPECT_EQ(d->GetSoundObject(), nullptr);
  EXPECT_EQ(d->GetVoiceObject(), nullptr);
  EXPECT_EQ(world.music, (std::vector<std::string>{"stop"}));
}

// The saved text of the trigger as the class "Trigger".
std::string Save(Detector& trigger) {
  // The archive writes objects derived from SerializeClass; this adapter passes the call on to the
  // trigger, which it borrows for the length of the save.
  class Saved : public SerializeClass {
  public:
    explicit Saved(Detector& d) : detector(d) {}
    LSError Serialize(ParamArchive& ar) override { return detector.Serialize(ar); }
    Detector& detector;
  } saved(trigger);
  ParamArchiveSave save(1);
  EXPECT_EQ(save.Serialize("Trigger", saved, 1), LSOK);
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  // The length is given explicitly, so the text doesn't depend on a terminating zero in the
  // stream's buffer.
  return std::string(out.str(), out.pcount());
}

// Loads the class "Trigger" of the text into a new trigger; the load's result.
LSError Load(const std::string& text, Ref<Detector>& into) {
  // The archive reads from this file, so the file is declared first and destroyed last.
  ParamFile file;
  EXPECT_EQ(config_test::ParseText(file, text), 0);
  // Replaces what the caller's reference held, so nothing of an earlier trigger shows in the
  // loaded one. Only the first pass is run here; links to other objects, such as the group, need
  // the second.
  into = new Detector();
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Trigger"));
  ar.SetArVersion(1);
  return into->Serialize(ar);
}

// A trigger's group is saved by its side and id and found again in the second pass.
TEST_F(DetectorTest, TheAssignedGroupIsFoundAgainAfterALoad) {
  AICenter* west = Center(1);
  Ref<AIGroup> group(new AIGroup());
  west->AddGroup(group.GetRef(), 3);
  // The lookup captures a local pointer, so the former one has to be restored before the test
  // ends.
  const SavedCenterLookup previous = SetSavedCenterLookup([west](int side) { return side == 1 ? west : nullptr; });
  trigger->AssignGroup(group.GetRef());
  trigger->SetActivation(ASAGroup, ASATPresent, true);
  const std::string text = Save(*trigger);
  EXPECT_NE(text.find("class assignedGroup"), std::string::npos) << text;
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, text), 0);
  // Load is not used here, because both passes must run on the same trigger and archive.
  Ref<Detector> d(new Detector());
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Trigger"));
  ar.SetArVersion(1);
  ASSERT_EQ(d->Serialize(ar), LSOK);
  EXPECT_EQ(d->GetAssignedGroup(), nullptr);  // not before the second pass
  // The first pass has only remembered side and id; the group is looked up now, when in a real
  // load the centres exist.
  ar.SetPass(ParamArchive::PassSecond);
  ASSERT_EQ(d->Serialize(ar), LSOK);
  EXPECT_EQ(d->GetAssignedGroup(), group.GetRef());
  EXPECT_EQ(d->GetActivationBy(), ASAGroup);
  SetSavedCenterLookup(previous);
  west->RemoveGroup(group.GetRef());
}

TEST_F(DetectorTest, SavedFormRules) {
  // The angle of a 3-4-5 triangle: sine 0.6 and cosine 0.8. With a greater than b the axes are not
  // swapped, so the saved sine is that of the angle given.
  trigger->SetArea(40.0f, 30.0f, 36.869897f, false);
  trigger->SetActivation(ASAWestSeized, ASATNotPresent, false);
  trigger->SetTimeout(1.0f, 2.0f, 3.0f, true);
  trigger->SetAction(kDetectorActEnd2);
  trigger->Synchronizations().Add(4);
  trigger->SetActive(true);
  trigger->GetVars().VarSetHere("reached", GameValue(3.0f), true);
  const std::string text = Save(*trigger);
  Ref<Detector> d;
  ASSERT_EQ(Load(text, d), LSOK);
  EXPECT_NEAR(d->SinAngle(), 0.6f, 1e-5f);
  EXPECT_FLOAT_EQ(d->Focal(), std::sqrt(40.0f * 40.0f - 30.0f * 30.0f));
  EXPECT_EQ(d->GetActivationBy(), ASAWestSeized);
  EXPECT_EQ(d->GetActivationKind(), ASATNotPresent);
  EXPECT_EQ(d->GetAction(), kDetectorActEnd2);
  EXPECT_TRUE(d->IsActive());
  ASSERT_EQ(d->GetSynchronizations().Size(), 1);
  EXPECT_EQ(d->GetSynchronizations()[0], 4);
  GameValue reached;
  ASSERT_TRUE(d->GetVars().VarGet("reached", reached));
  EXPECT_EQ(reached.GetScalar(), 3.0f);

  // An older save, written out by hand: no cosine (it comes from the sine), "WIN" for END1,
  // a countdown 5 s ahead, no "Variables".
  const char* kOlder =
      "class Trigger { Transform[] = {1,0,0,0,1,0,0,0,1,100,0,100}; oid = 0; type = \"\"; shape = \"\";"
      " targetSide = \"CIV\"; invisible = 0; editorSimulationDisabled = 0;"
      " a = 40; b = 30; sinAngle = 0.6; rectangular = 0; activationBy = \"WEST\"; activationType = \"PRESENT\";"
      " repeating = 1; timeoutMin = 0; timeoutMid = 0; timeoutMax = 0; interruptable = 1; action = \"WIN\";"
      " assignedVehicle = -1; text = \"\"; expCond = \"this\"; expActiv = \"\"; expDesactiv = \"\";"
      " class Effects {}; countdown = 5; active = 0; activeCountdown = 1; };";
  ASSERT_EQ(Load(kOlder, d), LSOK);
  // sqrt(1 - 0.6 * 0.6) = 0.8.
  EXPECT_NEAR(d->CosAngle(), 0.8f, 1e-6f);
  EXPECT_EQ(d->GetAction(), kDetectorActEnd1);
  EXPECT_EQ(d->GetActivationBy(), ASAWest);
  EXPECT_TRUE(d->IsCountingDown());
  // The countdown is saved as the seconds remaining and is added to the clock at load, so it
  // doesn't depend on the time of the save.
  EXPECT_EQ(d->GetCountdown(), now + 5.0f);

  // Without its effects class the save's structure is wrong.
  const size_t effects = text.find("class Effects");
  ASSERT_NE(effects, std::string::npos);
  std::string broken = text;
  // Cuts from the class name through its closing brace and semicolon, so that the rest still
  // parses and the load alone finds the error. It takes the first "};" after the name, which is
  // right as long as the effects class has no class within it.
  broken.erase(effects, text.find("};", effects) + 2 - effects);
  EXPECT_EQ(Load(broken, d), LSStructure);
}

}  // namespace
