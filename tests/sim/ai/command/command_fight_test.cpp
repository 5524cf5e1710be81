// The machines of the commands that fight: ATTACK's approach, its withdrawal from placed
// charges and a player's attack, FIRE by magazine slot, and FIRE AT POSITION's end and the
// marker it removes.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command_fire.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/threat/ai_attack_evaluation.hpp"
#include "sim/ai/threat/ai_attack_fire_mission.hpp"
#include "sim/ai/threat/ai_attack_position.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

// The base answers, with the firing place, charges and marker test set by the test.
class ScriptedFire : public CommandFireServices {
public:
  bool FindAttackPosition(const EntityAI& shooter, const TargetNormal& target, Vector3& position) const override {
    if (!fixedAttackPosition) return CommandFireServices::FindAttackPosition(shooter, target, position);
    position = attackPosition;
    return true;
  }
  float GetPrecision(const EntityAI&) const override { return precision; }
  bool HasPlacedCharges(const EntityAI& shooter) const override {
    return shippedCharges ? CommandFireServices::HasPlacedCharges(shooter) : charges;
  }
  void DetonateCharges(EntityAI& shooter) override {
    detonations++;
    charges = false;
    if (shippedCharges) CommandFireServices::DetonateCharges(shooter);
  }
  bool CanFireAt(const EntityAI& shooter, const TargetNormal& target, float seconds) const override {
    return canFire && CommandFireServices::CanFireAt(shooter, target, seconds);
  }
  bool IsFireMissionMarker(const Object& object) const override { return &object == marker; }
  EntityAI* CreateFireMissionMarker(const char* className, const Vector3& at) override {
    markerClass = className;
    EntityAI* made = makeMarker ? makeMarker(at) : nullptr;
    marker = made;
    return made;
  }
  int FireAt(EntityAI& shooter, const TargetNormal& target, int slot) override {
    shots++;
    return 1;
  }
  void DeleteObject(Object& object) override {
    deleted++;
    if (auto* entity = dynamic_cast<Entity*>(&object)) entity->SetDelete();
  }

  bool fixedAttackPosition = false;
  Vector3 attackPosition{0.0f, 0.0f, 0.0f};
  float precision = 10.0f;
  bool charges = false;
  // The charges as the program answers them: the soldier's own placed pipe bombs.
  bool shippedCharges = false;
  bool canFire = true;
  int detonations = 0;
  const Object* marker = nullptr;
  int deleted = 0;
  std::function<EntityAI*(const Vector3&)> makeMarker;
  std::string markerClass;
  int shots = 0;
};

class FightCommandTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    saved_ = SetCommandFireServices(&fire);
    center = new AICenter(TWest, 1);
    for (int s = TEast; s <= TGuerrila; s++) center->SetFriendship(s, s == TWest ? 1.0f : 0.0f);
    // Fired from 50 to 425 m: the mode's window, 0.75 of its ends and 0.25 of its middle.
    mode_ = new WeaponModeType("this");
    mode_->maxRange = 500.0f;
    mode_->midRange = 200.0f;
    mode_->minRangeProbab = mode_->midRangeProbab = 0.5f;
    mode_->maxRangeProbab = 0.3f;
    mode_->reloadTime = 0.1f;
    muzzle_ = new MuzzleType("this");
    muzzle_->modes.Add(mode_);
    muzzle_->enableAttack = true;
    rifle_ = new WeaponType("Rifle");
    rifle_->muzzles.Add(muzzle_);
    rifleman_ = Type("rifleman");
    rifleman_->_weapons.Add(rifle_);
    rifleman_->_armor = 3.0f;
    bullets_ = new MagazineType("bullets", 30);
    bullets_->ammo = new AmmoType(nullptr);
    bullets_->ammo->hit = 10.0f;
    bullets_->ammo->cost = 1.0f;
    bullets_->initSpeed = 900.0f;
    bullets_->maxLeadSpeed = 100.0f;
    NewGroup();
  }
  // The rifle loaded with a full magazine in a new slot of the entity's own weapons.
  void Arm(EntityAIFull& entity) {
    MagazineSlot slot;
    slot.weapon = rifle_;
    slot.muzzle = muzzle_;
    slot.weaponMode = mode_;
    slot.magazine = new Magazine(bullets_.GetRef());
    slot.magazine->SetAmmo(30);
    entity.GetWeapons().magazineSlots.push_back(slot);
  }
  void TearDown() override {
    SetCommandFireServices(saved_);
    AITest::TearDown();
  }
  void NewGroup() {
    group = new AIGroup();
    center->AddGroup(group.GetRef());
  }
  AIUnit* Soldier(const Vector3& at, EntityAIType* type = nullptr) {
    Ref<Person> person(new Person(type ? type : rifleman_));
    person->SetPosition(at);
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons.Add(Ref<Entity>(person.GetRef()));
    group->AddUnit(unit.GetRef());
    if (!group->GetLeader()) {
      group->SetLeader(unit.GetRef());
      group->GetMainSubgroup()->SelectLeader(unit.GetRef());
    }
    return unit.GetRef();
  }
  // Seats the unit in a gun of the type, where he stands.
  ai_test::TestVehicle* Seat(AIUnit* unit, EntityAIType* type) {
    ai_test::TestVehicle* vehicle = Vehicle(type, unit->GetPerson()->Position(), TWest);
    unit->GetPerson()->SetInVehicle(1);
    unit->GetPerson()->SetInVehicleLink(vehicle);
    vehicle->commander = unit;  // its only crew commands it
    return vehicle;
  }
  // The group's knowledge of an east rifleman at the position.
  TargetNormal* Enemy(const Vector3& at) {
    ai_test::TestVehicle* v = Vehicle(rifleman_, at, TEast);
    TargetNormal* target = group->GetTargets().Add(0, new TargetNormal(v));
    target->type = rifleman_;
    target->side = TEast;
    target->isKnown = true;
    target->delay = now - 1.0f;
    target->position = at;
    target->posAccuracy = 1.0f;
    target->lastSeen = now;
    return target;
  }
  void Give(AISubgroup* subgroup, CommandMessage type, TargetNormal* target, int intParam = -1) {
    Command c;
    c.message = type;
    c.targetE = target;
    c.target = PinnedSoftLink<Object>(target ? static_cast<Object*>(target->GetObject()) : nullptr);
    c.intParam = intParam;
    c.context = CCAuto;
    subgroup->ReceiveCommand(c);
  }
  static std::string State(AISubgroup* subgroup) {
    if (!subgroup->HasCommand()) return "done";
    return subgroup->GetFSM(subgroup->Size() - 1)->GetStateName();
  }
  // A magazine of `rounds` in a new slot of the entity's gunner weapons.
  void Load(EntityAIFull& entity, int rounds) {
    Ref<MagazineType> type(new MagazineType("mag", 10));
    magazineTypes.Add(type);
    MagazineSlot slot;
    slot.magazine = new Magazine(type.GetRef());
    slot.magazine->SetAmmo(rounds);
    entity.GetWeapons().magazineSlots.push_back(slot);
  }

  ScriptedFire fire;
  Ref<WeaponModeType> mode_;
  Ref<MuzzleType> muzzle_;
  Ref<MagazineType> bullets_;
  Ref<AICenter> center;
  Ref<AIGroup> group;
  RefArray<Entity> persons;
  RefArray<MagazineType> magazineTypes;
  Ref<WeaponType> rifle_;
  EntityAIType* rifleman_ = nullptr;

private:
  CommandFireServices* saved_ = nullptr;
};

TEST_F(FightCommandTest, OnlyAnAttackingSideSubgroupFormsALine) {
  AIUnit* leader = Soldier(Vector3(0, 0, 0));
  AIUnit* other = Soldier(Vector3(5, 0, 0));
  TargetNormal* enemy = Enemy(Vector3(100, 0, 0));
  AISubgroup* main = group->GetMainSubgroup();
  main->SetFormation(FormWedge);
  AISubgroup* side = group->SplitOff(*other);
  ASSERT_NE(side, main);
  side->SetFormation(FormWedge);
  Give(main, CmdAttack, enemy);
  Give(side, CmdAttack, enemy);
  main->RunCommands();
  side->RunCommands();
  EXPECT_EQ(main->GetFormation(), FormWedge);
  EXPECT_EQ(side->GetFormation(), FormLine);
  // Every unit of an attacking subgroup is assigned its target.
  EXPECT_EQ(leader->GetTargetAssigned(), enemy);
  EXPECT_EQ(other->GetTargetAssigned(), enemy);
}

// ATTACK AND FIRE lets every unit of the subgroup fire at its target while the command runs;
// ATTACK only assigns it.
TEST_F(FightCommandTest, AttackAndFireAllowsEveryUnitToFireAtTheTargetWhileItRuns) {
  struct Case {
    CommandMessage type;
    bool allowed;
  };
  for (const Case& c : {Case{CmdAttack, false}, Case{CmdAttackAndFire, true}}) {
    NewGroup();
    AIUnit* leader = Soldier(Vector3(0, 0, 0));
    AIUnit* other = Soldier(Vector3(5, 0, 0));
    TargetNormal* enemy = Enemy(Vector3(100, 0, 0));
    AISubgroup* main = group->GetMainSubgroup();
    Give(main, c.type, enemy);
    main->RunCommands();
    ASSERT_EQ(other->GetTargetAssigned(), enemy);
    EXPECT_EQ(leader->GetTargetEnableFire() == enemy, c.allowed) << c.type;
    EXPECT_EQ(other->GetTargetEnableFire() == enemy, c.allowed) << c.type;
    // The command ends: the permission goes with it.
    main->ClearAllCommands();
    EXPECT_EQ(other->GetTargetEnableFire(), nullptr) << c.type;
  }
}

// A soldier whose group holds fire keeps his assigned target without shooting, unless he was
// allowed to fire at that very target.
TEST_F(FightCommandTest, ASoldierHoldingFireShootsOnlyAtTheTargetHeWasAllowedToFireAt) {
  Ref<ManType> type(new ManType("Soldier"));
  Ref<Man> man(new Man(type.GetRef(), 0));
  Ref<AIUnit> unit(new AIUnit(man.GetRef()));
  man->SetBrain(unit.GetRef());
  persons.Add(Ref<Entity>(man.GetRef()));
  group->AddUnit(unit.GetRef());
  TargetNormal* enemy = Enemy(Vector3(100, 0, 0));
  TargetNormal* other = Enemy(Vector3(120, 0, 0));
  unit->SetTargetAssigned(enemy);
  unit->SetSemaphore(SemaphoreGreen);
  unit->AimAtAssignedTarget();
  EXPECT_EQ(man->GetFireTarget(), nullptr);
  // Allowed to fire at another target only: still held.
  unit->SetTargetEnableFire(other);
  unit->AimAtAssignedTarget();
  EXPECT_EQ(man->GetFireTarget(), nullptr);
  unit->SetTargetEnableFire(enemy);
  unit->AimAtAssignedTarget();
  EXPECT_EQ(man->GetFireTarget(), enemy->GetObject());
  EXPECT_FALSE(man->GetWeapons().firePrepareOnly);
  // The permission taken back: he stops.
  unit->SetTargetEnableFire(nullptr);
  unit->AimAtAssignedTarget();
  EXPECT_EQ(man->GetFireTarget(), nullptr);
  EXPECT_TRUE(man->GetWeapons().firePrepareOnly);
}

TEST_F(FightCommandTest, TheApproachHandsOverWithinTenTimesThePrecisionFrom200To1000Metres) {
  struct Case {
    float precision;
    std::string state;  // with the firing place 250 m off
  };
  const Case cases[] = {{10.0f, "FarMove"}, {50.0f, "Move"}, {150.0f, "Move"}};
  for (const Case& c : cases) {
    NewGroup();
    Soldier(Vector3(0, 0, 0));
    TargetNormal* enemy = Enemy(Vector3(600, 0, 0));
    fire.fixedAttackPosition = true;
    fire.attackPosition = Vector3(250, 0, 0);
    fire.precision = c.precision;
    AISubgroup* main = group->GetMainSubgroup();
    Give(main, CmdAttack, enemy);
    main->RunCommands();  // Init: the target is there, off to the approach
    ASSERT_EQ(State(main), "FarMove") << c.precision;
    main->RunCommands();
    EXPECT_EQ(State(main), c.state) << c.precision;
    EXPECT_EQ(main->GetWantedPosition().x, 250.0f) << c.precision;
  }
  // With p = 150 the reach stays 1000 m: 1100 m off keeps approaching.
  NewGroup();
  Soldier(Vector3(0, 0, 0));
  TargetNormal* enemy = Enemy(Vector3(1500, 0, 0));
  fire.attackPosition = Vector3(1100, 0, 0);
  AISubgroup* main = group->GetMainSubgroup();
  Give(main, CmdAttack, enemy);
  main->RunCommands();
  main->RunCommands();
  EXPECT_EQ(State(main), "FarMove");
}

// The attack the leader's vehicle is set on keeps its firing place: the rifle (fired from 50
// to 425 m) fights from 425 m on the line to the target, with the second place at the
// window's middle; a sideways step of the leader does not move the place, and a target that
// leaves it behind pulls it to seven tenths of 425 m from where it will be.
TEST_F(FightCommandTest, TheAttackKeepsItsFiringPlaceUntilTheTargetLeavesItBehind) {
  AIUnit* leader = Soldier(Vector3(0, 0, 0));
  auto* vehicle = DynCast<EntityAIFull>(leader->GetVehicle());
  ASSERT_NE(vehicle, nullptr);
  Arm(*vehicle);
  TargetNormal* enemy = Enemy(Vector3(1000, 0, 0));
  AISubgroup* main = group->GetMainSubgroup();
  Give(main, CmdAttack, enemy);
  main->RunCommands();
  main->RunCommands();
  ASSERT_EQ(vehicle->attackTarget.GetLink(), enemy);
  EXPECT_NEAR(main->GetWantedPosition().x, 575.0f, 0.01f);
  EXPECT_NEAR(main->GetWantedPosition().z, 0.0f, 0.01f);
  EXPECT_NEAR(vehicle->attackEconomicalPos.x, 762.5f, 0.01f);
  const Time started = vehicle->attackStartTime;
  EXPECT_EQ(started, now);

  vehicle->SetPosition(Vector3(0, 0, 300));
  now += 2.0f;
  main->RunCommands();
  main->RunCommands();
  EXPECT_NEAR(main->GetWantedPosition().x, 575.0f, 0.01f);
  EXPECT_NEAR(main->GetWantedPosition().z, 0.0f, 0.01f);
  // The same target again goes on with the search begun.
  EXPECT_EQ(vehicle->attackStartTime, started);

  enemy->position = Vector3(1500, 0, 0);
  enemy->lastSeen = now;
  main->RunCommands();
  main->RunCommands();
  EXPECT_NEAR(main->GetWantedPosition().x, 1202.5f, 0.01f);
  EXPECT_NEAR(vehicle->attackEconomicalPos.x, 1287.5f, 0.01f);
}

// Setting the attack on a target within reach fights from where the vehicle stands, or from
// halfway; another object starts a new search; clearing unlinks the record and both places.
TEST_F(FightCommandTest, SettingAnAttackWithinReachStaysAndClearingForgetsIt) {
  AIUnit* leader = Soldier(Vector3(10, 0, 20));
  auto* vehicle = DynCast<EntityAIFull>(leader->GetVehicle());
  ASSERT_NE(vehicle, nullptr);
  Arm(*vehicle);
  TargetNormal* near = Enemy(Vector3(110, 0, 20));
  TargetNormal* far = Enemy(Vector3(1010, 0, 20));
  fire.SetAttackTarget(*vehicle, near);
  EXPECT_EQ(vehicle->attackAggresivePos, Vector3(10, 0, 20));
  EXPECT_EQ(vehicle->attackEconomicalPos, Vector3(60, 0, 20));
  Vector3 at;
  ASSERT_TRUE(fire.FindAttackPosition(*vehicle, *near, at));
  EXPECT_NEAR(at.x, 10.0f, 0.01f);
  now += 1.0f;
  fire.SetAttackTarget(*vehicle, far);
  EXPECT_EQ(vehicle->attackTarget.GetLink(), far);
  EXPECT_EQ(vehicle->attackStartTime, now);
  EXPECT_NEAR(vehicle->attackAggresivePos.x, 585.0f, 0.01f);
  fire.ClearAttackTarget(*vehicle);
  EXPECT_EQ(vehicle->attackTarget.GetLink(), nullptr);
  EXPECT_EQ(vehicle->attackAggresivePos, Vector3(0, 0, 0));
  EXPECT_EQ(vehicle->attackEconomicalPos, Vector3(0, 0, 0));
}

TEST_F(FightCommandTest, ALeaderWithChargesWithdrawsSetsThemOffOnArrivalWaitsAndAttacksAgain) {
  AIUnit* leader = Soldier(Vector3(0, 0, 0));
  TargetNormal* enemy = Enemy(Vector3(30, 0, 0));
  AISubgroup* main = group->GetMainSubgroup();
  // Nobody can fire at it: the attack waits, and the charges take over.
  fire.canFire = false;
  fire.charges = true;
  Give(main, CmdAttack, enemy);
  main->RunCommands();
  ASSERT_EQ(State(main), "Wait");
  main->RunCommands();
  ASSERT_EQ(State(main), "RunAway");
  // 100 m from the target, away from the leader.
  EXPECT_NEAR(main->GetWantedPosition().x, -70.0f, 1e-3f);
  // Not arrived yet: the charges wait.
  leader->SetPlanningState(AIBrain::kPlanWait);
  main->RunCommands();
  EXPECT_EQ(fire.detonations, 0);
  EXPECT_EQ(State(main), "RunAway");
  leader->SetPlanningState(AIBrain::kPlanOK);
  main->RunCommands();
  EXPECT_EQ(fire.detonations, 1);
  EXPECT_EQ(State(main), "WaitAfterExplo");
  fire.canFire = true;
  now = now + 14.0f;
  main->RunCommands();
  EXPECT_EQ(State(main), "WaitAfterExplo");
  now = now + 2.0f;
  main->RunCommands();
  EXPECT_EQ(State(main), "Init");
}

// A placed satchel charge 30 m ahead, as the soldier's own list holds it.
class PlacedCharge : public Entity {
public:
  PlacedCharge() : Entity(nullptr) {}
  void TouchOff() override { touchedOff = true; }
  bool touchedOff = false;
};

TEST_F(FightCommandTest, ASoldierWithAPlacedChargeWithdrawsAndSetsItOffOnArrival) {
  Ref<ManType> sapperType(new ManType("sapper"));
  Ref<Man> sapper(new Man(sapperType.GetRef(), 0));
  Ref<AIUnit> leader(new AIUnit(sapper.GetRef()));
  sapper->SetBrain(leader.GetRef());
  persons.Add(Ref<Entity>(sapper.GetRef()));
  group->AddUnit(leader.GetRef());
  group->SetLeader(leader.GetRef());
  group->GetMainSubgroup()->SelectLeader(leader.GetRef());
  Ref<PlacedCharge> charge(new PlacedCharge());
  charge->SetPosition(Vector3(30, 0, 0));
  Man::PlacedCharge placed;
  placed.shot = charge.GetRef();
  sapper->pipeBombs.Add(placed);
  TargetNormal* enemy = Enemy(Vector3(30, 0, 0));
  AISubgroup* main = group->GetMainSubgroup();
  fire.canFire = false;
  fire.shippedCharges = true;
  // Laid but not yet armed for the touch-off: the attack only waits.
  Give(main, CmdAttack, enemy);
  main->RunCommands();
  ASSERT_EQ(State(main), "Wait");
  sapper->pipeBombsPlaced = true;
  main->RunCommands();
  ASSERT_EQ(State(main), "RunAway");
  EXPECT_NEAR(main->GetWantedPosition().x, -70.0f, 1e-3f);
  leader->SetPlanningState(AIBrain::kPlanWait);
  main->RunCommands();
  EXPECT_FALSE(charge->touchedOff);
  leader->SetPlanningState(AIBrain::kPlanOK);
  main->RunCommands();
  EXPECT_TRUE(charge->touchedOff);
  EXPECT_EQ(sapper->pipeBombs.Size(), 0);
  EXPECT_EQ(State(main), "WaitAfterExplo");
  fire.canFire = true;
  now = now + 16.0f;
  main->RunCommands();
  EXPECT_EQ(State(main), "Init");
}

TEST_F(FightCommandTest, APlayersAttackOnlyFollowsTheTargetAndNeverMovesHim) {
  AIUnit* leader = Soldier(Vector3(0, 0, 0));
  leader->SetPlayer(true);
  TargetNormal* enemy = Enemy(Vector3(800, 0, 0));
  AISubgroup* main = group->GetMainSubgroup();
  Give(main, CmdAttack, enemy);
  for (int i = 0; i < 5; i++) main->RunCommands();
  EXPECT_EQ(State(main), "Attack");
  EXPECT_EQ(main->GoPlannedCount(), 0);
  // A destroyed target ends the attack as done.
  enemy->destroyed = true;
  main->RunCommands();
  main->RunCommands();
  EXPECT_EQ(State(main), "done");
  EXPECT_EQ(main->GoPlannedCount(), 0);
}

TEST_F(FightCommandTest, FireOnASlotLastsUntilThatMagazineIsEmpty) {
  AIUnit* leader = Soldier(Vector3(0, 0, 0));
  auto& person = static_cast<EntityAIFull&>(*leader->GetPerson());
  Load(person, 0);
  Load(person, 3);
  TargetNormal* enemy = Enemy(Vector3(2000, 0, 0));  // out of reach: nobody fires
  AISubgroup* main = group->GetMainSubgroup();
  Give(main, CmdFire, enemy, 1);
  for (int i = 0; i < 4; i++) main->RunCommands();
  EXPECT_EQ(State(main), "Fire");
  person.GetWeapons().Slot(1)->magazine->SetAmmo(0);
  main->RunCommands();
  main->RunCommands();
  EXPECT_EQ(State(main), "done");
  EXPECT_EQ(main->LastAnswer(), AICommandFailed);
}

TEST_F(FightCommandTest, FireAtPositionWithEmptyGunsReportsAmmunitionCriticalWithoutFailing) {
  EntityAIType* mortar = Type("mortar");
  mortar->_artilleryScanner = true;
  AIUnit* crew = Soldier(Vector3(0, 0, 0));
  Seat(crew, mortar);
  TargetNormal* position = Enemy(Vector3(1500, 0, 0));
  AISubgroup* main = group->GetMainSubgroup();
  const int answers = main->AnswerCount();
  Give(main, CmdFireAtPosition, position);
  for (int i = 0; i < 3; i++) main->RunCommands();
  EXPECT_EQ(State(main), "done");
  EXPECT_EQ(main->AnswerCount(), answers);
  RadioMessageFireStatus* status = nullptr;
  for (int i = 0; i < group->GetRadio().QueuedMessageCount(); i++) {
    if (auto* m = dynamic_cast<RadioMessageFireStatus*>(group->GetRadio().GetQueuedMessage(i))) status = m;
  }
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->GetStatus(), 1);
  EXPECT_EQ(status->GetFrom(), crew);
  // A crew on foot fails at once.
  NewGroup();
  Soldier(Vector3(0, 0, 0));
  main = group->GetMainSubgroup();
  Give(main, CmdFireAtPosition, Enemy(Vector3(1500, 0, 0)));
  for (int i = 0; i < 3; i++) main->RunCommands();
  EXPECT_EQ(main->LastAnswer(), AICommandFailed);
}

TEST_F(FightCommandTest, TheMissionsMarkerGoesWithTheLastCrewOnItAndAMissionObjectNever) {
  EntityAIType* mortar = Type("mortar");
  mortar->_artilleryScanner = true;
  for (bool isMarker : {true, false}) {
    NewGroup();
    fire.deleted = 0;
    AIUnit* first = Soldier(Vector3(0, 0, 0));
    AIUnit* second = Soldier(Vector3(20, 0, 0));
    Load(*Seat(first, mortar), 0);
    Load(*Seat(second, mortar), 0);
    TargetNormal* target = Enemy(Vector3(1500, 0, 0));
    fire.marker = isMarker ? target->GetObject() : nullptr;
    AISubgroup* one = group->GetMainSubgroup();
    AISubgroup* two = group->SplitOff(*second);
    Give(one, CmdFireAtPosition, target);
    Give(two, CmdFireAtPosition, target);
    one->RunCommands();
    two->RunCommands();
    ASSERT_EQ(second->GetTargetAssigned(), target);
    // The first crew's guns are empty: its mission ends, the other crew still has the marker.
    for (int i = 0; i < 3; i++) one->RunCommands();
    EXPECT_EQ(State(one), "done");
    EXPECT_EQ(fire.deleted, 0) << isMarker;
    for (int i = 0; i < 3; i++) two->RunCommands();
    EXPECT_EQ(State(two), "done");
    EXPECT_EQ(fire.deleted, isMarker ? 1 : 0) << isMarker;
  }
}

}  // namespace

// The base finds no firing place without a loaded weapon that gains against the target, none
// for a target nobody of the side may act on yet, and for a dead target the attack is set on
// it ends the attack; a target only the crew may act on is fought from where the vehicle
// stands.
TEST_F(FightCommandTest, NoFiringPlaceWithoutAWeaponThatGainsOrAKnownLiveTarget) {
  AIUnit* leader = Soldier(Vector3(0, 0, 0));
  auto* vehicle = DynCast<EntityAIFull>(leader->GetVehicle());
  ASSERT_NE(vehicle, nullptr);
  TargetNormal* enemy = Enemy(Vector3(1000, 0, 0));
  Vector3 at;
  EXPECT_FALSE(fire.FindAttackPosition(*vehicle, *enemy, at));  // unloaded
  Arm(*vehicle);
  ASSERT_TRUE(fire.FindAttackPosition(*vehicle, *enemy, at));
  EXPECT_NEAR(at.x, 575.0f, 0.01f);

  enemy->delay = now + 5.0f;
  enemy->delayVehicle = now + 5.0f;
  EXPECT_FALSE(fire.FindAttackPosition(*vehicle, *enemy, at));
  enemy->delayVehicle = now - 1.0f;
  ASSERT_TRUE(fire.FindAttackPosition(*vehicle, *enemy, at));
  EXPECT_EQ(at, vehicle->Position());
  enemy->delay = now - 1.0f;

  fire.SetAttackTarget(*vehicle, enemy);
  ASSERT_EQ(vehicle->attackTarget.GetLink(), enemy);
  enemy->GetObject()->SetDamage(1.0f);
  EXPECT_FALSE(fire.FindAttackPosition(*vehicle, *enemy, at));
  EXPECT_EQ(vehicle->attackTarget.GetLink(), nullptr);
}


namespace {
// A rifleman who crosses every cell at one pace (seconds per metre).
class PacedType : public EntityAIType {
public:
  PacedType(const char* name, float pace) : EntityAIType(name), pace_(pace) {}
  float GetBaseCost(int, bool, bool) const override { return pace_; }

private:
  float pace_;
};
}  // namespace

// A place is weighed only within the rifle's window (50 to 425 m) from the target, only once
// it can be reached within the two minutes an attack is weighed over, and is kept only when it
// improves the kept result by more than a third; an impassable place is never weighed.
TEST_F(FightCommandTest, ACandidatePlaceIsWeighedWithinTheWindowAndKeptOnlyWhenItIsClearlyBetter) {
  rifleman_->cost = 100.0f;
  AIUnit* leader = Soldier(Vector3(600, 0, 0));
  auto* vehicle = DynCast<EntityAIFull>(leader->GetVehicle());
  ASSERT_NE(vehicle, nullptr);
  Arm(*vehicle);
  TargetNormal* enemy = Enemy(Vector3(1000, 0, 0));
  vehicle->attackTarget = enemy;
  struct Case {
    float x;
    int flags;
    bool kept;
  };
  const Case cases[] = {
      {560.0f, 0, false},                                         // 440 m: beyond the window
      {620.0f, kCandidateInRange | kCandidateImproved, true},     // 20 m ahead
      {620.0f, kCandidateInRange, false},                         // the same result again
      {600.0f, kCandidateInRange, false},                         // better, but not by a third
      {700.0f, kCandidateInRange, false},                         // 100 s away: too late to fight
      {960.0f, 0, false},                                         // 40 m: inside the window
  };
  for (const Case& c : cases) {
    const EntityAIFull::AttackScore before = vehicle->attackBestNear;
    EXPECT_EQ(TestAttackCandidate(*vehicle, *enemy, Vector3(c.x, 0, 0), 0.0f), c.flags) << c.x;
    EXPECT_EQ(vehicle->attackBestNear.gain != before.gain, c.kept) << c.x;
  }
  EXPECT_NEAR(vehicle->attackAggresivePos.x, 620.0f, 0.01f);
  EXPECT_GT(ToAttackResult(vehicle->attackBestNear).Net(), 0.0f);

  Ref<PacedType> mired(new PacedType("mired", 2e10f));
  mired->_weapons.Add(rifle_);
  mired->cost = 100.0f;
  NewGroup();
  auto* stuck = DynCast<EntityAIFull>(Soldier(Vector3(600, 0, 0), mired.GetRef())->GetVehicle());
  ASSERT_NE(stuck, nullptr);
  Arm(*stuck);
  EXPECT_EQ(TestAttackCandidate(*stuck, *enemy, Vector3(600, 0, 0), 0.0f), 0);
}

// A place nearly as good as firing from the best distance is answered at once; otherwise the
// search goes on for its first 5 s and then answers the best place it found, within the window.
// The scout, worth a tenth of his target, risks little on his way; a rifleman worth as much as
// his target does not come close enough to the ideal from 400 m.
TEST_F(FightCommandTest, TheSearchAnswersANearlyIdealPlaceAtOnceAndElseSearchesFiveSeconds) {
  rifleman_->cost = 100.0f;
  Ref<PacedType> scout(new PacedType("scout", 0.1f));
  scout->_weapons.Add(rifle_);
  scout->cost = 10.0f;
  for (float start : {940.0f, 600.0f}) {
    NewGroup();
    AIUnit* leader = Soldier(Vector3(start, 0, 0), start == 940.0f ? scout.GetRef() : rifleman_);
    auto* vehicle = DynCast<EntityAIFull>(leader->GetVehicle());
    ASSERT_NE(vehicle, nullptr);
    Arm(*vehicle);
    TargetNormal* enemy = Enemy(Vector3(1000, 0, 0));
    fire.SetAttackTarget(*vehicle, enemy);
    const Time started = now;
    Vector3 at;
    const bool atOnce = fire.FindAttackPosition(*vehicle, *enemy, at);
    EXPECT_EQ(atOnce, start == 940.0f) << start;
    if (atOnce) {
      EXPECT_NEAR(at.x, 940.0f, 0.01f);
      continue;
    }
    now = started + 4.9f;
    EXPECT_FALSE(fire.FindAttackPosition(*vehicle, *enemy, at));
    now = started + 6.5f;
    ASSERT_TRUE(fire.FindAttackPosition(*vehicle, *enemy, at));
    const float d = std::sqrt((at - enemy->position).SquareSizeXZ());
    EXPECT_GT(d, 50.0f);
    EXPECT_LT(d, 425.0f);
    EXPECT_GT(ToAttackResult(vehicle->attackBestNear).Net(), 0.0f);
    now = started;
  }
}

// With a charge as the best weapon the place to go is the target itself, 3 m behind where it
// looks, even for an attack that would otherwise search.
TEST_F(FightCommandTest, AChargeIsPlacedBehindTheTarget) {
  AIUnit* leader = Soldier(Vector3(0, 0, 0));
  auto* vehicle = DynCast<EntityAIFull>(leader->GetVehicle());
  ASSERT_NE(vehicle, nullptr);
  Arm(*vehicle);
  TargetNormal* enemy = Enemy(Vector3(1000, 0, 0));
  for (bool charge : {false, true}) {
    bullets_->ammo->simulation = charge ? AmmoShotPipeBomb : AmmoShotBullet;
    fire.ClearAttackTarget(*vehicle);
    Vector3 at;
    ASSERT_TRUE(fire.FindAttackPosition(*vehicle, *enemy, at));
    EXPECT_EQ(at.x == 1000.0f && at.z == -3.0f, charge) << at.x << " " << at.z;
  }
}

// A fire mission: the west leader orders his mortar crew to fire at a point 400 m away. The
// order places the west side's marker there, which the group knows as an enemy object; the
// crew gets a subgroup of its own, fires, waits for the burst to end, reports the mission
// complete and the marker goes. A resistance side hostile to the east marks for the west.
TEST_F(FightCommandTest, AFireMissionMarksThePointAndTheMortarFiresAtItUntilTheRoundsAreOut) {
  EntityAIType* markerType = Type("marker");
  fire.makeMarker = [&](const Vector3& at) -> EntityAI* { return Vehicle(markerType, at, TEast); };
  EntityAIType* mortar = Type("mortar");
  mortar->_artilleryScanner = true;
  mortar->_weapons.Add(rifle_);
  AIUnit* leader = Soldier(Vector3(0, 0, 0));
  AIUnit* crew = Soldier(Vector3(20, 0, 0));
  ai_test::TestVehicle* gun = Seat(crew, mortar);
  gun->commander = crew;
  Arm(*gun);
  gun->GetWeapons().Slot(0)->magazine->SetAmmo(1);
  gun->GetWeapons().Slot(0)->magazine->burstLeft = 1;

  AutoArray<AIUnit*> units;
  units.Add(crew);
  ASSERT_TRUE(OrderFireAtPosition(*leader, units, Vector3(400, 0, 0)));
  EXPECT_EQ(fire.markerClass, "ArtilleryTargetW");
  ASSERT_NE(fire.marker, nullptr);
  TargetNormal* target = group->GetTargets().Find(const_cast<EntityAI*>(static_cast<const EntityAI*>(fire.marker)));
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->side, TEast);
  for (int k = 0; k < 32 && !group->GetRadio().IsEmpty(); k++) group->GetRadio().Simulate(5.0f, false);
  AISubgroup* mission = crew->GetSubgroup();
  ASSERT_NE(mission, group->GetMainSubgroup());
  EXPECT_EQ(State(mission), "Init");
  mission->RunCommands();
  mission->RunCommands();
  EXPECT_EQ(fire.shots, 1);
  EXPECT_EQ(State(mission), "FireEnd");
  mission->RunCommands();
  EXPECT_EQ(State(mission), "FireEnd");  // the burst still runs
  gun->GetWeapons().Slot(0)->magazine->burstLeft = 0;
  for (int i = 0; i < 3 && State(mission) != "done"; i++) mission->RunCommands();
  EXPECT_EQ(State(mission), "done");
  EXPECT_EQ(fire.deleted, 1);
  RadioMessageFireStatus* status = nullptr;
  for (int i = 0; i < group->GetRadio().QueuedMessageCount(); i++) {
    if (auto* m = dynamic_cast<RadioMessageFireStatus*>(group->GetRadio().GetQueuedMessage(i))) status = m;
  }
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->GetStatus(), 0);

  Ref<AICenter> resistance(new AICenter(TGuerrila, 1));
  resistance->SetFriendship(TWest, 1.0f);
  resistance->SetFriendship(TEast, 0.0f);
  resistance->SetFriendship(TGuerrila, 1.0f);
  EXPECT_STREQ(FireMissionMarkerClass(*resistance), "ArtilleryTargetW");
  resistance->SetFriendship(TEast, 1.0f);
  EXPECT_STREQ(FireMissionMarkerClass(*resistance), "ArtilleryTarget");
}

// An attack is still worth going on with while a kept place is worth a tenth of the best fire
// result: the near place by its net value, the second by its surplus.
TEST_F(FightCommandTest, AnAttackIsStillWorthItWhileAKeptPlaceIsWorthATenthOfTheBestFire) {
  rifleman_->cost = 100.0f;
  AIUnit* leader = Soldier(Vector3(600, 0, 0));
  auto* vehicle = DynCast<EntityAIFull>(leader->GetVehicle());
  ASSERT_NE(vehicle, nullptr);
  Arm(*vehicle);
  TargetNormal* enemy = Enemy(Vector3(1000, 0, 0));
  EXPECT_FALSE(IsAttackStillWorth(*vehicle)) << "set on nothing";
  vehicle->attackTarget = enemy;
  AttackResult best;
  FireRange range;
  ASSERT_TRUE(BestFireResult(*vehicle, best, *enemy, range, 30.0f, true));
  ASSERT_GT(best.Net(), 0.0f);
  ASSERT_GT(best.Surplus(), best.Net());
  struct Case {
    const char* what;
    float nearGain, secondGain;
    bool worth;
  };
  const Case cases[] = {
      {"nothing kept", 0.0f, 0.0f, false},
      {"the near place at a tenth", 0.1f * best.Net(), 0.0f, true},
      {"the near place just under", 0.099f * best.Net(), 0.0f, false},
      {"the second place at a tenth of the surplus", 0.0f, 0.1f * best.Surplus(), true},
      {"the second place at a tenth of the net value", 0.0f, 0.1f * best.Net(), false},
  };
  for (const Case& c : cases) {
    AttackResult near, second;
    near.gain = c.nearGain;
    second.gain = c.secondGain;
    vehicle->attackBestNear = ToAttackScore(near);
    vehicle->attackBestSecond = ToAttackScore(second);
    EXPECT_EQ(IsAttackStillWorth(*vehicle), c.worth) << c.what;
  }
}

// A rifleman who can reach no place to fire from searches for the first 5 s and then gives the
// attack up, so that setting it again starts a new search from where he stands.
TEST_F(FightCommandTest, AnAttackThatFindsNoPlaceWorthItEndsAfterItsFirstSearch) {
  rifleman_->cost = 100.0f;
  Ref<PacedType> mired(new PacedType("mired", 2e10f));
  mired->_weapons.Add(rifle_);
  mired->cost = 100.0f;
  AIUnit* leader = Soldier(Vector3(600, 0, 0), mired.GetRef());
  auto* vehicle = DynCast<EntityAIFull>(leader->GetVehicle());
  ASSERT_NE(vehicle, nullptr);
  Arm(*vehicle);
  TargetNormal* enemy = Enemy(Vector3(1000, 0, 0));
  fire.SetAttackTarget(*vehicle, enemy);
  const Time started = now;
  Vector3 at;
  now = started + 4.9f;
  EXPECT_FALSE(fire.FindAttackPosition(*vehicle, *enemy, at));
  EXPECT_EQ(vehicle->attackTarget.GetLink(), enemy) << "still searching";
  now = started + 6.5f;
  EXPECT_FALSE(fire.FindAttackPosition(*vehicle, *enemy, at));
  EXPECT_EQ(vehicle->attackTarget.GetLink(), nullptr);
  fire.SetAttackTarget(*vehicle, enemy);
  EXPECT_EQ(vehicle->attackStartTime, now);
  now = started;
}

// A blast of 40 m (min(4 x 10, 100 x 10 x 0.05)) around the target: an enemy beside it adds its
// worth to the gain, a friend within the blast six times his worth to the cost and an unknown
// side half of it; what lies beyond the blast, is gone or not yet known does not count, and
// a blast under 4 m counts nothing.
TEST_F(FightCommandTest, TheBlastAroundTheTargetCountsTheEnemiesGainedAndTheFriendsRisked) {
  rifleman_->cost = 10.0f;
  AIUnit* leader = Soldier(Vector3(0, 0, 0));
  TargetNormal* enemy = Enemy(Vector3(1000, 0, 0));
  auto known = [&](const Vector3& at, int side) {
    TargetNormal* t = Enemy(at);
    t->side = side;
    return t;
  };
  known(Vector3(1005, 0, 0), TEast);                  // share 1: +10
  known(Vector3(1000, 0, 20), TWest);                 // share 100 / 3 x 0.25, at most 1: -60
  known(Vector3(1030, 0, 0), TSideUnknown);           // share 100 / 3 / 9, at most 1: -5
  known(Vector3(1041, 0, 0), TEast);                  // beyond the blast
  known(Vector3(995, 0, 0), TEast)->vanished = true;  // gone
  known(Vector3(995, 0, 5), TEast)->delay = now + 5.0f;
  AmmoType shell(nullptr);
  shell.indirectHit = 100.0f;
  shell.indirectHitRange = 10.0f;
  AttackResult result;
  result.gain = 1.0f;
  AddSplash(*leader, result, *enemy, shell);
  EXPECT_FLOAT_EQ(result.gain, 11.0f);
  EXPECT_FLOAT_EQ(result.cost, 65.0f);
  // An enemy 2 m from the target: a blast of 3.5 m counts nothing, one of 4 m counts him.
  known(Vector3(1002, 0, 0), TEast);
  shell.indirectHitRange = 1.0f;
  for (float hit : {70.0f, 80.0f}) {
    shell.indirectHit = hit;
    AttackResult small;
    AddSplash(*leader, small, *enemy, shell);
    EXPECT_EQ(small.gain, hit == 80.0f ? 10.0f : 0.0f) << hit;
    EXPECT_EQ(small.cost, 0.0f) << hit;
  }
}
