// The order giver directing the primary gunner of a tank: the target he gives the gunner, the
// FIRE order once the gun is aimed, the load order of a new weapon, giving up a commanded target,
// and a weapon chosen for a seat through the user actions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "tests/sim/vehicles/commands/crew_intercom_text.hpp"

namespace transport_command_gunner_test {

// The aim quality and the slot the fire results offer are the test's; shots are counted.
class DirectedTank : public Transport {
public:
  explicit DirectedTank(TransportType* type) : Transport(type) {}
  bool FireWeapon(TurretContext&, int slot, Entity*) override {
    shots.push_back(slot);
    return true;
  }
  float AimQualityAt(const TurretContext&, int, const Object*) override { return quality; }
  bool SeatFireResult(const TurretContext&, const TargetNormal&, bool& canFire, float& surplus, int& slot) override {
    canFire = true;
    surplus = 0.0f;
    slot = offeredSlot;
    return true;
  }
  std::vector<int> shots;
  float quality = 1.0f;
  int offeredSlot = 0;
};

Ref<Person> Crewman() {
  Ref<Person> person(new Person());
  person->SetBrain(new AIBrain(person.GetRef()));
  return person;
}

// An east tank with driver, gunner (cannon in slot 0, automatic machine gun in slot 1) and
// commander, all of one group, and a west truck 100 m north.
class OrderGiver : public ::testing::Test {
protected:
  void SetUp() override {
    savedNow_ = now;
    now = Time(1000000);
    Ref<TurretType> gun(new TurretType(true)), cupola(new TurretType(false, true));
    cupola->commanding = 2.0f;
    type->turretTypes = {gun, cupola};
    tank = new DirectedTank(type.GetRef());
    tank->SetTrueSide(TEast);
    center = new AICenter(TEast, 1);
    center->SetFriendship(TWest, 0.0f);
    center->AddGroup(group);
    for (Person* p : {driver.GetRef(), gunner.GetRef(), commander.GetRef()}) group->AddUnit(p->GetBrain());
    tank->GetInDriver(driver.GetRef(), false);
    tank->GetInGunner(gunner.GetRef(), false);
    tank->GetInCommander(commander.GetRef(), false);
    tank->SetEffectiveCommander(commander.GetRef());
    AddWeapon("cannon", false);
    AddWeapon("mg", true);
    Weapons().currentWeapon = 0;
    truck = new EntityAI(new EntityAIType("truck"));
    truck->SetPosition(Vector3(0.0f, 0.0f, 100.0f));
    known = group->GetTargets().Add(0, new TargetNormal(truck.GetRef()));
    known->side = TWest;
    known->isKnown = true;
    known->delay = now;
  }
  void TearDown() override { now = savedNow_; }

  void AddWeapon(const char* name, bool autoFire) {
    Ref<WeaponType> weapon(new WeaponType(name));
    Ref<WeaponModeType> mode(new WeaponModeType(name));
    mode->autoFire = autoFire;
    mode->maxRange = 1000.0f;
    Ref<MagazineType> magazine(new MagazineType(name, 10));
    MagazineSlot slot;
    slot.weapon = weapon;
    slot.weaponMode = mode;
    slot.magazine = new Magazine(magazine.GetRef());
    slot.magazine->SetAmmo(10);
    Weapons().weapons.push_back(weapon);
    Weapons().magazineSlots.push_back(slot);
  }
  WeaponsState& Weapons() { return tank->Turrets()[0]->GetWeapons(); }
  RadioChannel& Radio() { return *tank->GetRadio(); }
  AIBrain& Giver() { return *commander->GetBrain(); }
  void TransmitAll() { crew_intercom_test::TransmitAll(Radio()); }
  std::string Queue() { return crew_intercom_test::QueueText(Radio()); }

  Time savedNow_;
  Ref<TransportType> type{new TransportType("tank")};
  Ref<DirectedTank> tank;
  Ref<AICenter> center;
  Ref<AIGroup> group{new AIGroup()};
  Ref<Person> driver = Crewman(), gunner = Crewman(), commander = Crewman();
  Ref<EntityAI> truck;
  TargetNormal* known = nullptr;
};

const std::string kTarget = std::to_string(kMsgVTarget);
const std::string kLoad = std::to_string(kMsgVLoad);
const std::string kFire = std::to_string(kMsgVSimpleCommand) + ":" + std::to_string(SCFire);

TEST_F(OrderGiver, GivesTheGunnerHisTargetAndOrdersFireOnceTheGunIsAimed) {
  // The crew step directs the gunner.
  tank->SimulateAI(0.1f, 0);
  EXPECT_EQ(tank->commanderFire.target.GetLink(), truck.GetRef());
  EXPECT_EQ(tank->commanderFire.gunner.GetLink(), gunner.GetRef());
  EXPECT_EQ(tank->commanderFire.weapon, 0);
  EXPECT_FALSE(tank->commanderFire.commanded);
  // The cannon is loaded already: only the target order.
  EXPECT_EQ(Queue(), kTarget);
  tank->DirectPrimaryGunner(Giver());
  EXPECT_EQ(Queue(), kTarget) << "nothing more while the intercom speaks";
  TransmitAll();
  EXPECT_EQ(Weapons().fireTarget.GetLink(), truck.GetRef());
  EXPECT_TRUE(Weapons().firePrepareOnly);

  tank->quality = 0.74f;
  tank->DirectPrimaryGunner(Giver());
  EXPECT_EQ(Queue(), "") << "not aimed yet";
  tank->quality = 0.75f;
  truck->SetPosition(Vector3(0.0f, 0.0f, 1500.0f));
  tank->DirectPrimaryGunner(Giver());
  EXPECT_EQ(Queue(), "") << "out of reach";
  truck->SetPosition(Vector3(0.0f, 0.0f, 100.0f));
  tank->DirectPrimaryGunner(Giver());
  EXPECT_EQ(Queue(), kFire);
  TransmitAll();
  EXPECT_EQ(tank->shots, std::vector<int>{0});
}

// Without a primary gunner's turret the order giver directs the seat the vehicle names as its
// primary gunner's (here a kind whose own weapons the driver fires): the target goes to him.
TEST_F(OrderGiver, DirectsTheVehiclesOwnSeatWithoutAPrimaryGunnersTurret) {
  class OwnSeatTank : public DirectedTank {
  public:
    using DirectedTank::DirectedTank;
    bool GetPrimaryGunnerTurret(TurretContext& context) const override {
      if (!DirectedTank::GetPrimaryGunnerTurret(context)) return false;
      if (!context.turret) context.gunner = DynCast<Person>(GetDriver());
      return true;
    }
  };
  Ref<TransportType> ownType(new TransportType("apc"));
  Ref<TurretType> cupola(new TurretType(false, true));
  cupola->commanding = 2.0f;
  ownType->turretTypes = {cupola};
  Ref<OwnSeatTank> apc(new OwnSeatTank(ownType.GetRef()));
  Ref<Person> crewDriver = Crewman(), crewCommander = Crewman();
  for (Person* p : {crewDriver.GetRef(), crewCommander.GetRef()}) group->AddUnit(p->GetBrain());
  apc->GetInDriver(crewDriver.GetRef(), false);
  apc->GetInCommander(crewCommander.GetRef(), false);
  ASSERT_EQ(apc->PrimaryGunnerTurret(), nullptr);
  apc->DirectPrimaryGunner(*crewCommander->GetBrain());
  EXPECT_EQ(apc->commanderFire.target.GetLink(), truck.GetRef());
  EXPECT_EQ(apc->commanderFire.gunner.GetLink(), crewDriver.GetRef());
  EXPECT_EQ(crew_intercom_test::QueueText(*apc->GetRadio()), kTarget);
}

// The gunner's own search under an AI order giver: a single-shot weapon he picks only aims until
// the order giver's FIRE; one that fires on its own goes at once, and a seat no AI order giver
// directs is not held in prepare-only.
TEST_F(OrderGiver, TheGunnersOwnChoiceOfASingleShotWeaponWaitsForTheOrdersFire) {
  const struct {
    const char* what;
    int offeredSlot;
    bool playerGiver;
    bool prepareOnly;
    size_t shots;
  } cases[] = {
      {"cannon under the AI commander", 0, false, true, 0},
      {"machine gun under the AI commander", 1, false, false, 1},
      // The player's own FIRE key fires it.
      {"cannon under a player commander", 0, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tank->offeredSlot = c.offeredSlot;
    Giver().SetAnyPlayer(c.playerGiver);
    Weapons().currentWeapon = -1;
    Weapons().fireTarget = SoftLink<Object>();
    Weapons().firePrepareOnly = true;
    TurretContext seat;
    ASSERT_TRUE(tank->FindTurret(gunner.GetRef(), seat));
    ASSERT_TRUE(tank->SelectGunnerTarget(seat));
    EXPECT_EQ(Weapons().fireTarget.GetLink(), truck.GetRef());
    EXPECT_EQ(Weapons().currentWeapon, c.offeredSlot);
    EXPECT_EQ(Weapons().firePrepareOnly, c.prepareOnly);
    tank->shots.clear();
    tank->AIGunner(seat, 0.1f);
    EXPECT_EQ(tank->shots.size(), c.shots);
  }
  Giver().SetAnyPlayer(false);
}

// The crew step: with the gunner's own pick of the cannon, the first shot comes with the order
// giver's FIRE, when it is transmitted; the same when the truck is the target his group leader
// assigned him (as an AI leader does with every target his group knows).
TEST_F(OrderGiver, TheCrewStepFiresTheCannonOnlyOnTheOrderGiversFire) {
  for (const bool assigned : {false, true}) {
    SCOPED_TRACE(assigned ? "the assigned target" : "the seat's own pick");
    tank->commanderFire = Transport::CommanderFireRecord();
    tank->shots.clear();
    Weapons().currentWeapon = -1;
    Weapons().fireTarget = SoftLink<Object>();
    Weapons().firePrepareOnly = true;
    Giver().SetTargetAssigned(assigned ? known : nullptr);
    bool ordered = false;
    for (int step = 0; step < 20 && tank->shots.empty(); step++) {
      tank->SimulateAI(0.1f, 0);
      ASSERT_TRUE(tank->shots.empty()) << "the gunner fired before any order, step " << step;
      ordered = ordered || Queue().find(kFire) != std::string::npos;
      TransmitAll();
    }
    EXPECT_EQ(tank->commanderFire.commanded, assigned);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(tank->shots, std::vector<int>{0});
  }
  Giver().SetTargetAssigned(nullptr);
}

// A fire order records the target's state as the gunner's group knows it.
TEST_F(OrderGiver, AFireOrderRecordsTheTargetsStateAsTheGunnerKnowsIt) {
  Ref<TransportType> enemyType(new TransportType("enemy tank"));
  enemyType->turretTypes = {Ref<TurretType>(new TurretType(true))};
  const struct {
    const char* what;
    bool gunnerAboard, destroyed;
    int sideClass;
    int state;
  } cases[] = {
      {"an empty enemy tank", false, false, 2, 2},
      {"an enemy tank whose gunner can fire, no driver", true, false, 2, 4},
      {"a tank known destroyed", false, true, 2, 0},
      {"a tank not known as an enemy", false, false, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Transport> enemy(new Transport(enemyType.GetRef()));
    Ref<Person> enemyGunner = Crewman();
    if (c.gunnerAboard) enemy->GetInGunner(enemyGunner.GetRef(), false);
    TargetNormal* enemyKnown = group->GetTargets().Add(0, new TargetNormal(enemy.GetRef()));
    enemyKnown->isKnown = true;
    enemyKnown->delay = now;
    enemyKnown->lastSeen = now;
    enemyKnown->destroyed = c.destroyed;
    enemyKnown->sideClass = c.sideClass;
    tank->SendFire(gunner.GetRef(), enemy.GetRef());
    TransmitAll();
    EXPECT_EQ(Weapons().fireTarget.GetLink(), enemy.GetRef());
    EXPECT_EQ(Weapons().fireInitState, c.state);
  }
  // Something the group does not know is ALIVE to it.
  EXPECT_EQ(Transport::KnownTargetState(gunner->GetBrain(), tank.GetRef()), 1);
}

// A target set on the seat (by a script, say) stays while the order giver knows of none.
TEST_F(OrderGiver, LeavesTheSeatsOwnTargetWhileHeKnowsOfNone) {
  known->isKnown = false;
  Weapons().fireTarget = SoftLink<Object>(truck.GetRef());
  tank->DirectPrimaryGunner(Giver());
  EXPECT_EQ(tank->commanderFire.target.GetLink(), nullptr);
  EXPECT_EQ(Queue(), "");
  EXPECT_EQ(Weapons().fireTarget.GetLink(), truck.GetRef());
}

// Watch orders, once spoken, turn the gunner's eyes: onto the truck as his group knows it, then
// onto a position; a target his group does not know leaves the position watched.
TEST_F(OrderGiver, WatchOrdersTurnTheGunnersEyesWhenTransmitted) {
  AIBrain& eyes = *gunner->GetBrain();
  known->lastSeen = now;
  tank->SendWatchTarget(gunner.GetRef(), truck.GetRef());
  EXPECT_EQ(Queue(), std::to_string(kMsgVWatchTgt));
  EXPECT_EQ(eyes.GetWatchMode(), WMNo) << "nothing before it is spoken";
  TransmitAll();
  EXPECT_EQ(eyes.GetWatchMode(), WMTgt);
  EXPECT_EQ(eyes.GetWatchTarget(), known);

  const Vector3 hill(300.0f, 0.0f, 400.0f);
  tank->SendWatchPos(gunner.GetRef(), hill);
  EXPECT_EQ(Queue(), std::to_string(kMsgVWatchPos));
  TransmitAll();
  EXPECT_EQ(eyes.GetWatchMode(), WMPos);
  EXPECT_EQ(eyes.GetWatchPosition().x, hill.x);
  EXPECT_EQ(eyes.GetWatchPosition().z, hill.z);

  Ref<EntityAI> stranger(new EntityAI(new EntityAIType("truck")));
  tank->SendWatchTarget(gunner.GetRef(), stranger.GetRef());
  TransmitAll();
  EXPECT_EQ(eyes.GetWatchMode(), WMPos);
}

TEST_F(OrderGiver, OrdersANewWeaponLoadedOnce) {
  tank->offeredSlot = 1;
  tank->DirectPrimaryGunner(Giver());
  EXPECT_EQ(Queue(), kLoad);
  TransmitAll();
  EXPECT_EQ(Weapons().currentWeapon, 1);
  Weapons().currentWeapon = 0;
  tank->DirectPrimaryGunner(Giver());
  EXPECT_EQ(Queue(), kTarget) << "the load was ordered already: only the target";
}

// A target the order giver's unit was assigned is given up once it is no longer assigned and
// known only weakly or as a friend; a well-known enemy is kept.
TEST_F(OrderGiver, GivesUpACommandedTargetNoLongerAssignedThatIsWeakOrFriendly) {
  const struct {
    const char* what;
    bool isKnown;
    int side;
    bool kept;
  } cases[] = {
      {"well-known enemy", true, TWest, true},
      {"known only weakly", false, TWest, false},
      {"a friend", true, TEast, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tank->commanderFire = Transport::CommanderFireRecord();
    known->isKnown = true;
    known->side = TWest;
    Giver().SetTargetAssigned(known);
    Giver().SetTargetEnableFire(known);
    tank->DirectPrimaryGunner(Giver());
    EXPECT_TRUE(tank->commanderFire.commanded);
    Giver().SetTargetAssigned(nullptr);
    known->isKnown = c.isKnown;
    known->side = c.side;
    tank->DirectPrimaryGunner(Giver());
    EXPECT_EQ(tank->commanderFire.target.GetLink() != nullptr, c.kept);
    EXPECT_EQ(Giver().GetTargetEnableFire() != nullptr, c.kept);
    TransmitAll();
  }
}

TEST_F(OrderGiver, LeavesAnAutomaticGunnerToHisOwnChoiceUnlessHeHardlyKnowsTheTarget) {
  Weapons().currentWeapon = 1;
  tank->offeredSlot = 1;
  tank->commanderFire.lastWeapon = 1;
  Giver().SetTargetAssigned(known);
  tank->DirectPrimaryGunner(Giver());
  EXPECT_EQ(Queue(), "");
  known->delay = now + 10.0f;  // the group learns of it in 10 s: level 2
  tank->DirectPrimaryGunner(Giver());
  EXPECT_EQ(Queue(), kTarget);
  Giver().SetTargetAssigned(nullptr);
}

// A weapon chosen for a seat: the seat's own gunner and a commander firing under manual fire
// select it at once; the commander otherwise orders the gunner to load it.
TEST_F(OrderGiver, AWeaponChosenForTheSeatIsLoadedByWhoMayOrOrdered) {
  {
    SCOPED_TRACE("the gunner, through the switch-weapon action");
    ActionWeaponIndex action(ATSwitchWeapon, tank.GetRef(), gunner.GetRef(), 1);
    tank->PerformAction(action, gunner->GetBrain());
    EXPECT_EQ(Weapons().currentWeapon, 1);
    EXPECT_EQ(Queue(), "");
  }
  TurretContext seat;
  ASSERT_TRUE(tank->FindTurret(gunner.GetRef(), seat));
  {
    SCOPED_TRACE("the commander");
    tank->LoadWeapon(&Giver(), seat, 0);
    EXPECT_EQ(Weapons().currentWeapon, 1);
    EXPECT_EQ(Queue(), kLoad);
    TransmitAll();
    EXPECT_EQ(Weapons().currentWeapon, 0);
  }
  {
    SCOPED_TRACE("the commander under manual fire");
    tank->manualFire = true;
    tank->LoadWeapon(&Giver(), seat, 1);
    EXPECT_EQ(Weapons().currentWeapon, 1);
    EXPECT_EQ(Queue(), "");
  }
}

}  // namespace transport_command_gunner_test
