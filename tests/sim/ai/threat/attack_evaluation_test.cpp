// The weighing of one weapon against a target (range, visibility, harm, the rounds of a
// magazine, guided missiles against what they are not made for) and the best weapon over the
// seats with the window it fires from.

#include <gtest/gtest.h>

#include <cfloat>

#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/command/ai_command_fire.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/group_radio/ai_group_radio_reports.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/threat/ai_attack_evaluation.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

class AttackEvaluationTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    mode = new WeaponModeType("this");
    mode->minRange = 0.0f;
    mode->midRange = 200.0f;
    mode->maxRange = 500.0f;
    mode->minRangeProbab = mode->midRangeProbab = 0.5f;
    mode->maxRangeProbab = 0.3f;
    mode->reloadTime = 1.0f;
    muzzle = new MuzzleType("this");
    muzzle->modes.Add(mode);
    muzzle->enableAttack = true;
    weapon = new WeaponType("Gun");
    weapon->muzzles.Add(muzzle);
    ammo = new AmmoType(nullptr);
    ammo->hit = 10.0f;
    ammo->cost = 2.0f;
    magazineType = new MagazineType("rounds", 30);
    magazineType->ammo = ammo;
    magazineType->initSpeed = 900.0f;
    magazineType->maxLeadSpeed = 100.0f;
    ownType = Type("shooter");
    ownType->cost = 100.0f;
    targetType = Type("target");
    targetType->_armor = 3.0f;
    targetType->cost = 50.0f;
    shooter = Vehicle(ownType, Vector3(0, 0, 0), TWest);
    target = Vehicle(targetType, Vector3(0, 0, 100), TEast);
    commander.reset(new AIBrain(shooter));
    commander->SetCombatMode(AIBrain::kCombatCombat);
    shooter->commander = commander.get();
  }
  void Load(int rounds) {
    MagazineSlot slot;
    slot.weapon = weapon;
    slot.muzzle = muzzle;
    slot.weaponMode = mode;
    slot.magazine = new Magazine(magazineType.GetRef());
    slot.magazine->SetAmmo(rounds);
    shooter->GetWeapons().magazineSlots.push_back(slot);
  }
  bool Weigh(AttackResult& result, float distance, float visibility = 1.0f, float survival = 3600.0f) {
    TurretContext seat;
    shooter->GetPrimaryGunnerTurret(seat);
    AttackShot shot;
    shot.distance = distance;
    shot.visibility = visibility;
    shot.survivalTime = survival;
    return WhatShootResult(*shooter, result, *target, *targetType, Vector3(0, 0, 0), seat, 0, shot);
  }

  Ref<WeaponModeType> mode;
  Ref<MuzzleType> muzzle;
  Ref<WeaponType> weapon;
  Ref<AmmoType> ammo;
  Ref<MagazineType> magazineType;
  EntityAIType* ownType = nullptr;
  EntityAIType* targetType = nullptr;
  ai_test::TestVehicle* shooter = nullptr;
  ai_test::TestVehicle* target = nullptr;
  std::unique_ptr<AIBrain> commander;
};

// Where and how the weapon is weighed: its range is closed at both ends, a poorly seen target
// is not fired at, a weapon too weak for the target's armour is no weapon against it, and a
// magazine of 3 rounds never spends more than 3.
TEST_F(AttackEvaluationTest, AWeaponIsWeighedOnlyWithinItsRangeAgainstWhatItSeesAndHarms) {
  struct Case {
    const char* what;
    float distance, visibility, hit;
    int rounds;
    bool gains;
  };
  const Case cases[] = {
      {"at the longest range", 500.0f, 1.0f, 10.0f, 30, true},
      {"a metre beyond it", 501.0f, 1.0f, 10.0f, 30, false},
      {"seen at 0.55", 100.0f, 0.55f, 10.0f, 30, true},
      {"seen at 0.54", 100.0f, 0.54f, 10.0f, 30, false},
      {"hit / armour 0.09", 100.0f, 1.0f, 0.27f, 30, false},
      {"hit / armour 0.1", 100.0f, 1.0f, 0.3f, 30, true},
      {"an empty magazine", 100.0f, 1.0f, 10.0f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shooter->GetWeapons().magazineSlots.clear();
    ammo->hit = c.hit;
    Load(c.rounds);
    AttackResult result;
    EXPECT_EQ(Weigh(result, c.distance, c.visibility), c.gains);
    if (c.gains) {
      EXPECT_GT(result.gain, 0.0f);
      EXPECT_EQ(result.weapon, 0);
    }
  }
  // Three rounds against a target that takes many hits: at most three shots' cost.
  targetType->_armor = 300.0f;
  ammo->hit = 100.0f;
  shooter->GetWeapons().magazineSlots.clear();
  Load(3);
  AttackResult result;
  ASSERT_TRUE(Weigh(result, 100.0f));
  EXPECT_LE(result.cost, 3.0f * ammo->cost + 1e-4f);
  EXPECT_GT(result.cost, 0.0f);
}

// An air-lock missile against a tank: refused to a shooter that expects to live a minute or
// more; otherwise it costs its ammunition and twice the shooter's cost a shot.
TEST_F(AttackEvaluationTest, AnAirLockMissileAgainstATankIsRefusedUnlessTheShooterIsDoomed) {
  ammo->simulation = AmmoShotMissile;
  ammo->maxControlRange = 1000.0f;
  ammo->airLock = true;
  ammo->hit = 500.0f;
  targetType->typeClass = 1;
  targetType->_armor = 400.0f;
  Load(1);
  AttackResult result;
  EXPECT_FALSE(Weigh(result, 100.0f, 1.0f, 60.0f));
  ASSERT_TRUE(Weigh(result, 100.0f, 1.0f, 59.0f));
  EXPECT_FLOAT_EQ(result.cost, ammo->cost + 2.0f * ownType->cost);
  // The same missile made for the ground costs its ammunition alone.
  ammo->airLock = false;
  ASSERT_TRUE(Weigh(result, 100.0f, 1.0f, 3600.0f));
  EXPECT_FLOAT_EQ(result.cost, ammo->cost);
}

// The best weapon fires from its window: 0.75 of the mode's ends and 0.25 of its middle, at its
// best distance held into it. No weapon that gains leaves the window untouched.
TEST_F(AttackEvaluationTest, TheBestWeaponGivesItsWindowAndNoneLeavesItAsItWas) {
  Ref<TargetNormal> record(new TargetNormal(target));
  record->type = targetType;
  AttackResult result;
  FireRange none;
  EXPECT_FALSE(BestFireResult(*shooter, result, *record, none, 30.0f, true));
  EXPECT_EQ(none.best, 600.0f);
  EXPECT_EQ(none.near, FLT_MAX);
  EXPECT_EQ(none.far, -FLT_MAX);

  Load(30);
  FireRange range;
  ASSERT_TRUE(BestFireResult(*shooter, result, *record, range, 30.0f, true));
  EXPECT_FLOAT_EQ(range.near, 50.0f);
  EXPECT_FLOAT_EQ(range.far, 425.0f);
  EXPECT_FLOAT_EQ(range.best, 50.0f);  // the mode is best at its shortest range
  EXPECT_GT(result.Surplus(), 0.0f);
  // Only weapons meant to attack count when asked so.
  muzzle->enableAttack = false;
  FireRange unmarked;
  EXPECT_FALSE(BestFireResult(*shooter, result, *record, unmarked, 30.0f, true));
  EXPECT_TRUE(BestFireResult(*shooter, result, *record, unmarked, 30.0f, false));
  // Without a commander nobody decides to fire.
  shooter->commander = nullptr;
  FireRange alone;
  EXPECT_FALSE(BestFireResult(*shooter, result, *record, alone, 30.0f, false));
}

// The per-target weapon choice: of a gun (30 rounds, cheap) and a hand-thrown charge (one
// costly round, reaching 40 m) the gun wins while it can fire; the charge wins when the gun is
// empty or the shooter says he cannot use it now; beyond the charge's reach only the gun; with
// nothing usable no slot, and the result clear.
TEST_F(AttackEvaluationTest, TheWeaponChoiceTakesTheBestSlotThatCanFireNow) {
  Load(30);
  Ref<WeaponModeType> throwMode(new WeaponModeType("this"));
  throwMode->minRange = 0.0f;
  throwMode->midRange = 25.0f;
  throwMode->maxRange = 40.0f;
  throwMode->minRangeProbab = throwMode->midRangeProbab = throwMode->maxRangeProbab = 0.5f;
  Ref<MuzzleType> hand(new MuzzleType("this"));
  hand->modes.Add(throwMode);
  Ref<WeaponType> thrower(new WeaponType("Throw"));
  thrower->muzzles.Add(hand);
  Ref<AmmoType> charge(new AmmoType(nullptr));
  charge->hit = 12.0f;
  charge->cost = 20.0f;
  Ref<MagazineType> charges(new MagazineType("charge", 1));
  charges->ammo = charge;
  charges->initSpeed = 25.0f;
  MagazineSlot slot;
  slot.weapon = thrower;
  slot.muzzle = hand;
  slot.weaponMode = throwMode;
  slot.magazine = new Magazine(charges.GetRef());
  slot.magazine->SetAmmo(1);
  shooter->GetWeapons().magazineSlots.push_back(slot);

  // Lets through only the slots it is told to.
  class Only : public WeaponChoiceFilter {
  public:
    explicit Only(int mask) : mask_(mask) {}
    bool Usable(int slot, float& fireAngle, float& aimTime) const override {
      fireAngle = 1.0f;
      aimTime = 0.0f;
      return (mask_ >> slot) & 1;
    }

  private:
    int mask_;
  };
  Ref<TargetNormal> record(new TargetNormal(target));
  record->type = targetType;
  TurretContext seat;
  shooter->GetPrimaryGunnerTurret(seat);
  const Only both(3), gunOnly(1), chargeOnly(2), neither(0);
  struct Case {
    const char* what;
    float distance;
    int gunRounds;
    const WeaponChoiceFilter* filter;
    int chosen;
  };
  const Case cases[] = {
      {"both at 20 m", 20.0f, 30, nullptr, 0},
      {"both at 20 m, both usable", 20.0f, 30, &both, 0},
      {"the gun unusable", 20.0f, 30, &chargeOnly, 1},
      {"the gun empty", 20.0f, 0, nullptr, 1},
      {"beyond the charge's reach", 100.0f, 30, nullptr, 0},
      {"the gun empty beyond the charge's reach", 100.0f, 0, nullptr, -1},
      {"the charge unusable, the gun empty", 20.0f, 0, &gunOnly, -1},
      {"nothing usable", 20.0f, 30, &neither, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    target->SetPosition(Vector3(0, 0, c.distance));
    record->position = Vector3(0, 0, c.distance);
    shooter->GetWeapons().magazineSlots[0].magazine->SetAmmo(c.gunRounds);
    AttackResult result;
    result.gain = 1.0f;
    EXPECT_EQ(BestWeaponForTarget(*shooter, seat, *record, 30.0f, c.filter, result), c.chosen);
    EXPECT_EQ(result.weapon, c.chosen);
    if (c.chosen >= 0) {
      EXPECT_GT(result.gain, 0.0f);
    } else {
      EXPECT_EQ(result.gain, 0.0f);
    }
  }
}

// The firing place the attack search would answer: always 600 m along +z.
class FixedAttackPlace : public CommandFireServices {
public:
  bool FindAttackPosition(const EntityAI& shooter, const TargetNormal& target, Vector3& position) const override {
    position = Vector3(0, 0, 600);
    return true;
  }
};

// The unit's think tells the group of an ATTACK from the attack place once that place is worth
// more than 1.2 x firing from here + 200: out of range, not within it, never for a player, and
// only while the unit may engage at will.
TEST_F(AttackEvaluationTest, AUnitOutOfRangeOfItsTargetIsToldToAttackFromTheBetterPlace) {
  Load(30);
  targetType->cost = 100000.0f;
  Ref<AICenter> center(new AICenter(TWest, 1));
  center->SetFriendship(TEast, 0.0f);
  Ref<AIGroup> group(new AIGroup());
  center->AddGroup(group.GetRef());
  Ref<AIUnit> unit(new AIUnit(shooter));
  group->AddUnit(unit.GetRef());
  group->SelectLeader(unit.GetRef());
  shooter->commander = unit.GetRef();
  TargetNormal* record = group->GetTargets().Add(0, new TargetNormal(target));
  record->type = targetType;
  record->side = TEast;
  record->isKnown = true;
  record->delay = now - 1.0f;
  record->posAccuracy = 1.0f;
  record->lastSeen = now;
  unit->SetTargetAssigned(record);
  FixedAttackPlace place;
  CommandFireServices* previous = SetCommandFireServices(&place);
  auto notices = [&]() {
    int count = 0;
    RadioChannel& radio = group->GetRadio();
    for (int i = 0; i < radio.QueuedMessageCount(); i++) {
      auto* notice = dynamic_cast<RadioMessageNotifyCommand*>(radio.GetQueuedMessage(i));
      if (!notice) continue;
      count++;
      const Command& command = notice->GetCommand();
      EXPECT_EQ(command.message, CmdAttack);
      EXPECT_EQ(command.targetE.GetLink(), record);
      EXPECT_EQ(command.destination, Vector3(0, 0, 600));
      EXPECT_EQ(notice->GetUnits().Size(), 1);
    }
    return count;
  };
  struct Case {
    const char* what;
    float distance;
    bool player;
    int semaphore;
    int told;
  };
  const Case cases[] = {
      {"within range", 100.0f, false, SemaphoreRed, 0},
      {"player out of range", 1000.0f, true, SemaphoreRed, 0},
      {"out of range, holding formation (YELLOW)", 1000.0f, false, SemaphoreYellow, 0},
      {"out of range, engaging at will (WHITE)", 1000.0f, false, SemaphoreWhite, 1},
  };
  for (const Case& c : cases) {
    target->SetPosition(Vector3(0, 0, c.distance));
    record->position = Vector3(0, 0, c.distance);
    unit->SetPlayer(c.player);
    unit->SetSemaphore(c.semaphore);
    unit->Think(0);
    EXPECT_EQ(notices(), c.told) << c.what;
  }
  // The unit took the attack up: the next step sees it pending and tells nothing more.
  EXPECT_TRUE(group->HasPendingCommand(unit.GetRef(), CmdAttack));
  unit->Think(0);
  EXPECT_EQ(notices(), 1);
  unit->SetPlayer(false);
  SetCommandFireServices(previous);
  shooter->commander = commander.get();
  group->RemoveUnit(unit.GetRef());
}

}  // namespace

// A rifle that cannot harm an armoured car goes for its crew when the car's type leaves them
// open: the driver while the car stands, else a gunner who is alive; a closed crew, or a
// moving car with no open gunner, gives nothing.
TEST_F(AttackEvaluationTest, AWeaponTooWeakForAVehicleIsWeighedAgainstItsOpenCrew) {
  Ref<TransportType> carType(new TransportType("car"));
  carType->_armor = 1000.0f;  // hit / armour 0.01
  carType->cost = 500.0f;
  carType->turretTypes = {Ref<TurretType>(new TurretType(true))};
  EntityAIType* crewType = Type("crew");
  crewType->_armor = 3.0f;
  crewType->cost = 20.0f;
  struct Case {
    const char* what;
    bool open, driver, moving, gunner, gunnerDead, gains;
    bool gunnerTurnedIn = false;
  };
  const Case cases[] = {
      {"a closed crew", false, true, false, true, false, false},
      {"the standing car's driver", true, true, false, false, false, true},
      {"a moving car's driver", true, true, true, false, false, false},
      {"a moving car's gunner", true, true, true, true, false, true},
      {"a moving car's dead gunner", true, false, true, true, true, false},
      {"a moving car's gunner turned in", true, true, true, true, false, false, true},
  };
  Load(30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    carType->crewVulnerable = c.open;
    Ref<Transport> car(new Transport(carType.GetRef()));
    car->SetPosition(Vector3(0, 0, 100));
    Turret* gun = car->Turrets()[0].get();
    Ref<Person> driver(new Person(crewType));
    Ref<Person> gunner(new Person(crewType));
    if (c.driver) car->SetDriver(driver.GetRef());
    if (c.gunner) gun->SetGunner(gunner.GetRef());
    if (c.gunnerDead) gunner->SetIsDead(true);
    if (c.gunnerTurnedIn) {
      auto* state = DynCast<TransportVisualState>(car->GetVisualState());
      ASSERT_TRUE(state && !state->turrets.empty());
      state->turrets[0].crewHidden = 1.0f;
    }
    car->SetSpeed(Vector3(0, 0, c.moving ? 5.0f : 0.0f));
    TurretContext seat;
    shooter->GetPrimaryGunnerTurret(seat);
    AttackShot shot;
    shot.distance = 100.0f;
    AttackResult result;
    EXPECT_EQ(WhatShootResult(*shooter, result, *car, *carType, Vector3(0, 0, 0), seat, 0, shot), c.gains);
    if (c.gains) {
      EXPECT_GT(result.gain, 0.0f);
      EXPECT_GT(result.damage, 0.0f);
      EXPECT_EQ(result.weapon, 0);
    }
  }
}
