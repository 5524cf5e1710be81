// The commander's orders inside a vehicle: what reaches the intercom, what is merged or dropped
// there, and what the driver and the gunner do once an order has been transmitted.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/math/time_values.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/car/car_pilots.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "tests/sim/vehicles/commands/crew_intercom_text.hpp"

namespace transport_commands_test {

Ref<Person> Crewman(bool player = false) {
  Ref<Person> person(new Person());
  auto* brain = new AIBrain(person.GetRef());
  brain->SetAnyPlayer(player);
  person->SetBrain(brain);
  return person;
}

// Shots are recorded instead of fired.
class ShotCountingTank : public Transport {
public:
  explicit ShotCountingTank(TransportType* type) : Transport(type) {}
  bool FireWeapon(TurretContext& context, int slot, Entity* target) override {
    shots.push_back(slot);
    return true;
  }
  std::vector<int> shots;
};

// A tank with driver, gunner and commander; the gunner's seat has a single-shot cannon (slot 0)
// and an automatic machine gun (slot 1), both loaded.
struct Crew {
  Ref<TransportType> type{new TransportType("tank")};
  Ref<ShotCountingTank> tank;
  Ref<Person> driver = Crewman(), gunner = Crewman(), commander = Crewman();

  explicit Crew(bool withDriver = true, bool playerGunner = false) {
    Ref<TurretType> gun(new TurretType(true)), cupola(new TurretType(false, true));
    cupola->commanding = 2.0f;
    type->turretTypes = {gun, cupola};
    type->maxSpeed = 72.0f;
    tank = new ShotCountingTank(type.GetRef());
    if (playerGunner) gunner = Crewman(true);
    if (withDriver) tank->GetInDriver(driver.GetRef(), false);
    tank->GetInGunner(gunner.GetRef(), false);
    tank->GetInCommander(commander.GetRef(), false);
    tank->SetEffectiveCommander(commander.GetRef());
    AddWeapon("cannon", false);
    AddWeapon("mg", true);
    Weapons().currentWeapon = 0;
  }
  WeaponsState& Weapons() { return tank->Turrets()[0]->GetWeapons(); }
  void AddWeapon(const char* name, bool autoFire) {
    Ref<WeaponType> weapon(new WeaponType(name));
    Ref<WeaponModeType> mode(new WeaponModeType(name));
    mode->autoFire = autoFire;
    Ref<MagazineType> magazine(new MagazineType(name, 10));
    MagazineSlot slot;
    slot.weapon = weapon;
    slot.weaponMode = mode;
    slot.magazine = new Magazine(magazine.GetRef());
    slot.magazine->SetAmmo(10);
    Weapons().weapons.push_back(weapon);
    Weapons().magazineSlots.push_back(slot);
  }
  RadioChannel& Radio() { return *tank->GetRadio(); }
  void TransmitAll() { crew_intercom_test::TransmitAll(Radio()); }
  std::string Queue() { return crew_intercom_test::QueueText(Radio()); }
};

TEST(CrewCommands, DriverOrdersChangeTheCommandStateWhenTransmitted) {
  const struct {
    const char* what;
    std::vector<int> orders;
    bool driver;
    int commandState, turnState;
  } cases[] = {
      {"forward", {SCForward}, true, Transport::kCmdForward, Transport::kTurnNone},
      {"faster", {SCFast}, true, Transport::kCmdFast, Transport::kTurnNone},
      {"back", {SCBack}, true, Transport::kCmdBack, Transport::kTurnNone},
      {"stop then left", {SCStop, SCLeft}, true, Transport::kCmdStop, Transport::kTurnLeft},
      {"left from nothing, commander not leading", {SCLeft}, true, Transport::kCmdForward, Transport::kTurnLeft},
      {"right", {SCSlow, SCRight}, true, Transport::kCmdSlow, Transport::kTurnRight},
      {"forward without a driver", {SCForward}, false, Transport::kCmdNone, Transport::kTurnNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Crew crew(c.driver);
    Person* receiver = c.driver ? crew.driver.GetRef() : crew.gunner.GetRef();
    for (int cmd : c.orders) {
      crew.tank->SendSimpleCommand(receiver, cmd);
      crew.TransmitAll();
    }
    EXPECT_EQ(crew.tank->commandState, c.commandState);
    EXPECT_EQ(crew.tank->turnState, c.turnState);
  }
}

TEST(CrewCommands, LeftFromNothingStopsWhenTheCommanderLeadsHisGroup) {
  Crew crew;
  Ref<AIGroup> group(new AIGroup());
  crew.commander->GetBrain()->SetGroup(group.GetRef());
  group->SetLeader(crew.commander->GetBrain());
  crew.tank->SendSimpleCommand(crew.driver.GetRef(), SCLeft);
  crew.TransmitAll();
  EXPECT_EQ(crew.tank->commandState, Transport::kCmdStop);
  EXPECT_EQ(crew.tank->turnState, Transport::kTurnLeft);
  crew.commander->GetBrain()->SetGroup(nullptr);
}

TEST(CrewCommands, MovementOrdersReplaceWaitingOnesButNotPastAFireOrder) {
  Crew crew;
  Person* d = crew.driver.GetRef();
  Person* g = crew.gunner.GetRef();
  crew.tank->SendSimpleCommand(d, SCSlow);
  crew.tank->SendSimpleCommand(d, SCSlow);
  EXPECT_EQ(crew.Queue(), "259:4");
  crew.tank->SendSimpleCommand(d, SCFast);
  EXPECT_EQ(crew.Queue(), "259:3");
  // A waiting FIRE ends the search: the movement order before it stays.
  crew.tank->SendSimpleCommand(g, SCFire);
  crew.tank->SendSimpleCommand(d, SCBack);
  EXPECT_EQ(crew.Queue(), "259:3 259:7 259:2");
  // Stopping the turn drops the waiting turns and azimuth orders after the FIRE.
  crew.tank->SendSimpleCommand(d, SCLeft);
  crew.tank->SendAzimut(1.0f);
  crew.tank->SendStopTurning(1.0f);
  EXPECT_EQ(crew.Queue(), "259:3 259:7 259:2 263");
  // The commander gives no simple order to himself.
  crew.tank->SendSimpleCommand(crew.commander.GetRef(), SCStop);
  EXPECT_EQ(crew.Queue(), "259:3 259:7 259:2 263");
}

TEST(CrewCommands, MoveOrdersReachTheDriverOnlyForFarPoints) {
  Crew crew;
  crew.tank->SendMove(crew.tank->Position() + Vector3(1.5f, 0.0f, 0.0f));
  EXPECT_EQ(crew.Queue(), "");
  EXPECT_EQ(crew.commander->GetBrain()->GetPlanningState(), AIBrain::kPlanOK) << "there already";
  const Vector3 far = crew.tank->Position() + Vector3(0.0f, 0.0f, 50.0f);
  crew.tank->SendMove(far);
  EXPECT_EQ(crew.Queue(), "256");
  crew.TransmitAll();
  EXPECT_EQ(crew.tank->commandState, Transport::kCmdMove);
  EXPECT_EQ(crew.tank->commandPos, far);
  crew.tank->SendFormation();
  crew.TransmitAll();
  EXPECT_EQ(crew.tank->commandState, Transport::kCmdNone);
}

TEST(CrewCommands, AzimuthOrdersTurnToTheAngleAndStopTurningPlacesTheTargetAhead) {
  Crew crew;
  crew.tank->SendAzimut(1.5707964f);
  crew.TransmitAll();
  EXPECT_EQ(crew.tank->commandState, Transport::kCmdForward);
  EXPECT_EQ(crew.tank->turnState, Transport::kTurnAbs);
  EXPECT_NEAR(crew.tank->commandDir.x, 1.0f, 1e-6f);
  crew.tank->SendStopTurning(0.0f);
  crew.TransmitAll();
  // At rest: 30 m + 72 km/h x 0.1388889 along the new direction (north); the turn is over.
  EXPECT_EQ(crew.tank->turnState, Transport::kTurnNone);
  EXPECT_NEAR(crew.tank->commandPos.z - crew.tank->Position().z, 40.0f, 1e-3f);
  EXPECT_NEAR(crew.tank->commandPos.x - crew.tank->Position().x, 0.0f, 1e-3f);
}

TEST(CrewCommands, FireOrdersChangeTheGunnersFireRecord) {
  Crew crew;
  Ref<Person> enemy(new Person());
  crew.tank->SendFire(crew.gunner.GetRef(), enemy.GetRef());
  crew.tank->SendFire(crew.gunner.GetRef(), enemy.GetRef());
  EXPECT_EQ(crew.Queue(), "257");
  crew.TransmitAll();
  const WeaponsState& w = crew.Weapons();
  EXPECT_EQ(w.fireTarget.GetLink(), enemy.GetRef());
  EXPECT_EQ(w.fireGunner.GetLink(), crew.gunner.GetRef());
  EXPECT_EQ(w.fireMode, 0);
  EXPECT_FALSE(w.firePrepareOnly);
  EXPECT_TRUE(w.fireCommanded);
  EXPECT_EQ(w.fireInitState, 1);  // a target the gunner knows nothing of counts as ALIVE

  // A target order for the same target sends nothing; one for the vehicle itself changes
  // nothing when it arrives.
  crew.tank->SendTarget(crew.gunner.GetRef(), enemy.GetRef());
  EXPECT_EQ(crew.Queue(), "");
  crew.tank->SendTarget(crew.gunner.GetRef(), crew.tank.GetRef());
  crew.tank->SendTarget(crew.gunner.GetRef(), nullptr);
  EXPECT_EQ(crew.Queue(), "260");
  crew.TransmitAll();
  EXPECT_EQ(w.fireTarget.GetLink(), nullptr);
  EXPECT_EQ(w.fireInitState, 1);  // ALIVE without a target
  EXPECT_FALSE(w.fireCommanded);
  RadioMessageVTarget self(crew.tank.GetRef(), crew.gunner.GetRef(), crew.tank.GetRef());
  self.Transmitted(4);
  EXPECT_EQ(w.fireTarget.GetLink(), nullptr);
}

TEST(CrewCommands, FireAndCeaseFireAtTheSeat) {
  {
    SCOPED_TRACE("AI gunner");
    Crew crew;
    crew.tank->SendSimpleCommand(crew.gunner.GetRef(), SCCeaseFire);
    crew.TransmitAll();
    EXPECT_TRUE(crew.tank->IsHoldingFire(crew.tank->Turrets()[0].get()));
    crew.tank->SendSimpleCommand(crew.gunner.GetRef(), SCFire);
    crew.TransmitAll();
    EXPECT_EQ(crew.tank->shots, std::vector<int>{0});
    // An automatic weapon is only released to fire on its own.
    crew.Weapons().currentWeapon = 1;
    crew.tank->SendSimpleCommand(crew.gunner.GetRef(), SCFire);
    crew.TransmitAll();
    EXPECT_EQ(crew.tank->shots, std::vector<int>{0});
    EXPECT_FALSE(crew.Weapons().firePrepareOnly);
    // A reloading cannon, then an empty one, make the gunner report back.
    crew.Weapons().currentWeapon = 0;
    Magazine& shells = *crew.Weapons().magazineSlots[0].magazine;
    Ref<AmmoType> shell(new AmmoType("shell"));
    shell->simulation = AmmoShotShell;
    shells.GetType()->ammo = shell;
    shells.reload = 2.0f;
    crew.tank->SendSimpleCommand(crew.gunner.GetRef(), SCFire);
    crew.Radio().Simulate(1.0f, false);
    EXPECT_EQ(crew.Queue(), "264");
    EXPECT_EQ(crew.tank->shots, std::vector<int>{0});
    crew.TransmitAll();
    shells.reload = 0.0f;
    shells.SetAmmo(0);
    crew.tank->SendSimpleCommand(crew.gunner.GetRef(), SCFire);
    crew.Radio().Simulate(1.0f, false);
    EXPECT_EQ(crew.Queue(), "264");
  }
  {
    SCOPED_TRACE("player gunner");
    Crew crew(true, true);
    crew.tank->SendSimpleCommand(crew.gunner.GetRef(), SCCeaseFire);
    crew.tank->SendSimpleCommand(crew.gunner.GetRef(), SCFire);
    crew.TransmitAll();
    EXPECT_FALSE(crew.tank->IsHoldingFire(crew.tank->Turrets()[0].get()));
    EXPECT_TRUE(crew.tank->shots.empty());
  }
}

// A manual-fire order to a gunner who died: his group reports him lost first (its radio gets
// the report), and the order still goes out.
TEST(CrewCommands, AManualFireOrderToADeadGunnerHasHisGroupReportHimLost) {
  Crew crew;
  Ref<AIGroup> group(new AIGroup());
  for (Person* p : {crew.driver.GetRef(), crew.gunner.GetRef(), crew.commander.GetRef()}) group->AddUnit(p->GetBrain());
  crew.tank->SendSimpleCommand(crew.gunner.GetRef(), SCManualFire);
  EXPECT_EQ(group->GetRadio().QueuedMessageCount(), 0) << "alive";
  crew.TransmitAll();
  crew.gunner->GetBrain()->SetLifeState(AIBrain::kLifeDead);
  crew.tank->SendSimpleCommand(crew.gunner.GetRef(), SCCancelManualFire);
  EXPECT_EQ(group->GetRadio().QueuedMessageCount(), 1);
  EXPECT_EQ(crew.Queue(), std::to_string(kMsgVSimpleCommand) + ":" + std::to_string(SCCancelManualFire));
}

TEST(CrewCommands, LoadOrdersMergeAndSkipTheWeaponAlreadyChosen) {
  Crew crew;
  Person* g = crew.gunner.GetRef();
  crew.tank->SendLoad(g, 0);
  EXPECT_EQ(crew.Queue(), "");
  crew.tank->SendLoad(g, 1);
  crew.tank->SendLoad(g, 1);
  EXPECT_EQ(crew.Queue(), "261");
  crew.TransmitAll();
  EXPECT_EQ(crew.Weapons().currentWeapon, 1);
  EXPECT_EQ(crew.Weapons().fireMode, 1);

  Crew player(true, true);
  RadioMessageVLoad load(player.tank.GetRef(), player.gunner.GetRef(), 1);
  load.Transmitted(4);
  EXPECT_EQ(player.Weapons().currentWeapon, 0);
}

TEST(CrewCommands, KeyCommandsResolveFromTheDrivingState) {
  const struct {
    int cmd, state;
    float speed;  // along the vehicle's forward axis
    int resolved;
  } cases[] = {
      {SCKeyUp, Transport::kCmdBack, 0, SCStop},      {SCKeyUp, Transport::kCmdStop, 0, SCForward},
      {SCKeyUp, Transport::kCmdForward, 0, SCFast},   {SCKeyUp, Transport::kCmdMove, -0.5f, SCStop},
      {SCKeyUp, Transport::kCmdNone, 0.05f, SCForward}, {SCKeyDown, Transport::kCmdSlow, 0, SCStop},
      {SCKeyDown, Transport::kCmdStop, 0, SCBack},    {SCKeyDown, Transport::kCmdMove, 0.5f, SCStop},
      {SCKeySlow, Transport::kCmdBack, 0, SCStop},    {SCKeySlow, Transport::kCmdFast, 0, SCSlow},
      {SCKeyFast, Transport::kCmdBack, 0, SCStop},    {SCKeyFast, Transport::kCmdStop, 0, SCFast},
      {SCLeft, Transport::kCmdBack, 0, SCLeft},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cmd) + " in " + std::to_string(c.state));
    Crew crew;
    crew.tank->commandState = c.state;
    crew.tank->SetSpeed(crew.tank->Orientation().Direction() * c.speed);
    RadioMessageVSimpleCommand message(crew.tank.GetRef(), crew.driver.GetRef(), c.cmd);
    EXPECT_EQ(message.ResolveCommand(), c.resolved);
  }
  // KEY FIRE: FIRE while the seat only prepares, CEASE FIRE once an automatic weapon fires.
  Crew crew;
  RadioMessageVSimpleCommand keyFire(crew.tank.GetRef(), crew.gunner.GetRef(), SCKeyFire);
  EXPECT_EQ(keyFire.ResolveCommand(), SCFire);
  crew.Weapons().firePrepareOnly = false;
  EXPECT_EQ(keyFire.ResolveCommand(), SCFire);
  crew.Weapons().currentWeapon = 1;
  EXPECT_EQ(keyFire.ResolveCommand(), SCCeaseFire);
}

// An order that reaches a dead driver does nothing, and his group expects his report within 10 s.
TEST(CrewCommands, OrdersForAGoneVehicleOrADeadReceiverDoNothing) {
  Crew crew;
  Ref<AIGroup> group(new AIGroup());
  Ref<AIUnit> unit(new AIUnit(crew.driver.GetRef()));
  crew.driver->SetBrain(unit.GetRef());
  group->AddUnit(unit.GetRef());
  unit->SetLifeState(AIBrain::kLifeDead);
  crew.tank->SendSimpleCommand(crew.driver.GetRef(), SCForward);
  ASSERT_EQ(group->GetReportTime(unit.GetRef()), Time(Time::kMax));
  crew.TransmitAll();
  EXPECT_EQ(crew.tank->commandState, Transport::kCmdNone);
  EXPECT_EQ(group->GetReportTime(unit.GetRef()), now + 10.0f);
  group->RemoveUnit(unit.GetRef());
  RadioMessageVSimpleCommand orphan(nullptr, crew.driver.GetRef(), SCForward);
  orphan.Transmitted(4);
  EXPECT_EQ(orphan.ResolveCommand(), SCForward);
}

// In a vehicle that hides its crew in combat, the AI commander turns in when his combat mode is
// above safe (or his turret always hides him) and out otherwise: in his turret when it can hide
// him, in the driver's seat when he drives.
TEST(CrewCommands, TheAICommanderTurnsInForCombat) {
  struct Case {
    const char* name;
    bool driving;
    int mode;
    bool canHide, forceHide;
    float wanted;  // the seat's wanted hatch after the step, from 0.5
  };
  for (const Case& c : {Case{"turret, safe", false, AIBrain::kCombatSafe, true, false, 0.0f},
                        Case{"turret, combat", false, AIBrain::kCombatCombat, true, false, 1.0f},
                        Case{"turret always hides", false, AIBrain::kCombatSafe, true, true, 1.0f},
                        Case{"turret cannot hide", false, AIBrain::kCombatCombat, false, false, 0.5f},
                        Case{"driving, combat", true, AIBrain::kCombatCombat, true, false, 1.0f},
                        Case{"driving, safe", true, AIBrain::kCombatSafe, true, false, 0.0f}}) {
    SCOPED_TRACE(c.name);
    Crew crew;
    crew.type->hideProxyInCombat = true;
    Turret* cupola = crew.tank->CommanderTurret();
    ASSERT_NE(cupola, nullptr);
    crew.type->turretTypes[1]->canHideGunner = c.canHide;
    crew.type->turretTypes[1]->forceHideGunner = c.forceHide;
    cupola->crewHiddenWanted = 0.5f;
    crew.tank->driverHiddenWanted = 0.5f;
    Person& commander = c.driving ? *crew.driver : *crew.commander;
    commander.GetBrain()->SetCombatMode(c.mode);
    crew.tank->AICommander(*commander.GetBrain());
    EXPECT_EQ(c.driving ? crew.tank->driverHiddenWanted : cupola->crewHiddenWanted, c.wanted);
    EXPECT_EQ(c.driving ? cupola->crewHiddenWanted : crew.tank->driverHiddenWanted, 0.5f) << "the other seat";
  }
}

// The AI commander's step: a commander who does not lead his subgroup ends the driver's command
// (over the intercom, or at once when he drives himself); one who leads keeps it.
TEST(CrewCommands, TheAICommanderEndsTheDriversCommandOnceHeNoLongerLeads) {
  {
    SCOPED_TRACE("not leading: a formation order, only while the intercom is idle");
    Crew crew;
    crew.tank->commandState = Transport::kCmdForward;
    crew.tank->SendSimpleCommand(crew.driver.GetRef(), SCSlow);
    crew.tank->AICommander(*crew.commander->GetBrain());
    EXPECT_EQ(crew.Queue(), std::to_string(kMsgVSimpleCommand) + ":4");
    crew.TransmitAll();
    EXPECT_EQ(crew.tank->commandState, Transport::kCmdSlow);
    crew.tank->AICommander(*crew.commander->GetBrain());
    EXPECT_EQ(crew.Queue(), std::to_string(kMsgVFormation));
    crew.TransmitAll();
    EXPECT_EQ(crew.tank->commandState, Transport::kCmdNone);
    crew.tank->AICommander(*crew.commander->GetBrain());
    EXPECT_EQ(crew.Queue(), "");
  }
  {
    SCOPED_TRACE("the commander drives");
    Crew crew;
    crew.tank->SetEffectiveCommander(crew.driver.GetRef());
    crew.tank->commandState = Transport::kCmdFast;
    crew.tank->AICommander(*crew.driver->GetBrain());
    EXPECT_EQ(crew.tank->commandState, Transport::kCmdNone);
    EXPECT_EQ(crew.Queue(), "");
  }
  {
    SCOPED_TRACE("leading his group");
    Crew crew;
    Ref<AIGroup> group(new AIGroup());
    crew.commander->GetBrain()->SetGroup(group.GetRef());
    group->SetLeader(crew.commander->GetBrain());
    crew.tank->commandState = Transport::kCmdStop;
    crew.tank->AICommander(*crew.commander->GetBrain());
    EXPECT_EQ(crew.tank->commandState, Transport::kCmdStop);
    EXPECT_EQ(crew.Queue(), "");
    crew.commander->GetBrain()->SetGroup(nullptr);
  }
}

// A leading commander who drives holds the vehicle while he waits and sends it along his plan
// while he moves on it; a leading commander beside the driver leaves the driver to his own plan
// (only the driving unit plans, so the commander's WAIT says nothing).
TEST(CrewCommands, TheLeadingAICommanderHoldsOrMovesTheVehicleByHisPlan) {
  // The commander's planned destination; a commander beside the driver sends it by intercom
  // ("256", the move order) unless the command already lies within the type's precision of it.
  const struct {
    const char* what;
    bool drives;
    int state;
    int commandState;
    Vector3 commandPos;
    const char* queue;
  } cases[] = {
      {"waiting", true, AIBrain::kPlanWait, Transport::kCmdStop, Vector3(0.0f, 0.0f, 0.0f), ""},
      {"moving on his plan", true, AIBrain::kPlanBusy, Transport::kCmdMove, Vector3(0.0f, 0.0f, 50.0f), ""},
      {"planning", true, AIBrain::kPlanPlanning, Transport::kCmdNone, Vector3(0.0f, 0.0f, 0.0f), ""},
      {"beside the driver, waiting", false, AIBrain::kPlanWait, Transport::kCmdStop, Vector3(0.0f, 0.0f, 0.0f), ""},
      {"beside the driver, moving", false, AIBrain::kPlanBusy, Transport::kCmdNone, Vector3(0.0f, 0.0f, 0.0f),
       "256"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Crew crew;
    Person* leader = c.drives ? crew.driver.GetRef() : crew.commander.GetRef();
    AIBrain* brain = leader->GetBrain();
    crew.tank->SetEffectiveCommander(leader);
    Ref<AIGroup> group(new AIGroup());
    brain->SetGroup(group.GetRef());
    group->SetLeader(brain);
    brain->SetPlanningState(c.state);
    brain->SetPlannedPosition(Vector3(0.0f, 0.0f, 50.0f));
    crew.tank->AICommander(*brain);
    EXPECT_EQ(crew.tank->commandState, c.commandState);
    EXPECT_NEAR((crew.tank->commandPos - c.commandPos).SquareSize(), 0.0f, 1e-6f);
    EXPECT_EQ(crew.Queue(), c.queue);
    if (*c.queue) {
      // Sent once while the order waits on the intercom; it moves the driver when spoken.
      crew.tank->AICommander(*brain);
      EXPECT_EQ(crew.Queue(), c.queue);
      crew.TransmitAll();
      EXPECT_EQ(crew.tank->commandState, Transport::kCmdMove);
      EXPECT_NEAR((crew.tank->commandPos - Vector3(0.0f, 0.0f, 50.0f)).SquareSize(), 0.0f, 1e-6f);
      // A new destination within the vehicle's precision of the command is set without an order.
      crew.type->_precision = 5.0f;
      brain->SetPlannedPosition(Vector3(0.0f, 0.0f, 53.0f));
      crew.tank->AICommander(*brain);
      EXPECT_EQ(crew.Queue(), "");
      EXPECT_NEAR(crew.tank->commandPos.z, 53.0f, 1e-6f);
    }
    brain->SetGroup(nullptr);
  }
}

// In a type that hides its crew in combat the AI commander closes his hatch above "SAFE" and
// opens it at "SAFE" or below, unless his turret forces it shut; the crew step runs it.
TEST(CrewCommands, TheAICommandersHatchFollowsHisCombatMode) {
  const struct {
    const char* what;
    bool hides, forced;
    int combatMode;
    float wanted;
  } cases[] = {
      {"safe opens", true, false, AIBrain::kCombatSafe, 0.0f},
      {"careless opens", true, false, AIBrain::kCombatCareless, 0.0f},
      {"aware closes", true, false, AIBrain::kCombatAware, 1.0f},
      {"combat closes", true, false, AIBrain::kCombatCombat, 1.0f},
      {"forced shut when safe", true, true, AIBrain::kCombatSafe, 1.0f},
      {"a type that never hides keeps the hatch", false, false, AIBrain::kCombatCombat, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Crew crew;
    crew.type->hideProxyInCombat = c.hides;
    Turret& cupola = *crew.tank->Turrets()[1];
    crew.type->turretTypes[1]->canHideGunner = true;
    crew.type->turretTypes[1]->forceHideGunner = c.forced;
    cupola.crewHiddenWanted = 0.5f;
    crew.commander->GetBrain()->SetCombatMode(c.combatMode);
    crew.tank->SimulateAI(0.1f, 0);
    EXPECT_FLOAT_EQ(cupola.crewHiddenWanted, c.wanted);
  }
  {
    SCOPED_TRACE("a player commander is left alone");
    Crew crew;
    crew.type->hideProxyInCombat = true;
    Turret& cupola = *crew.tank->Turrets()[1];
    crew.type->turretTypes[1]->canHideGunner = true;
    cupola.crewHiddenWanted = 0.0f;
    crew.commander->GetBrain()->SetAnyPlayer(true);
    crew.commander->GetBrain()->SetCombatMode(AIBrain::kCombatCombat);
    crew.tank->SimulateAI(0.1f, 0);
    EXPECT_FLOAT_EQ(cupola.crewHiddenWanted, 0.0f);
  }
}

// The driver's wish under a standing order: none without one (the vehicle's own steering);
// turning keeps the speed and turns a quarter of pi (mirrored backing up); STOP turns to the
// ordered direction and then stands; the others head for a point ahead, no faster than the
// order's share of a tenth of the top speed.
TEST(CrewCommands, StandingOrdersSteerTheDriver) {
  const struct {
    const char* what;
    std::vector<int> orders;
    float forwardSpeed;
    float speed, heading;
  } cases[] = {
      {"forward", {SCForward}, 0.0f, 2.0f, 0.0f},
      {"slow", {SCSlow}, 0.0f, 1.0f, 0.0f},
      {"fast", {SCFast}, 0.0f, 4.0f, 0.0f},
      {"back", {SCBack}, 0.0f, -2.0f, 0.0f},
      {"forward then left", {SCForward, SCLeft}, 3.0f, 3.0f, -0.7853982f},
      {"forward then right", {SCForward, SCRight}, 3.0f, 3.0f, 0.7853982f},
      {"right while backing up", {SCBack, SCRight}, -2.0f, -2.0f, -0.7853982f},
      {"stop", {SCStop}, 0.0f, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Crew crew;
    crew.type->_fuelCapacity = 100.0f;
    DynCast<TransportVisualState>(crew.tank->GetVisualState())->fuel = 50.0f;
    float speed = -1.0f, heading = -1.0f;
    EXPECT_FALSE(crew.tank->CommandSteering(speed, heading));
    for (int cmd : c.orders) {
      crew.tank->SendSimpleCommand(crew.driver.GetRef(), cmd);
      crew.TransmitAll();
    }
    crew.tank->SetSpeed(crew.tank->Orientation().Direction() * c.forwardSpeed);
    ASSERT_TRUE(crew.tank->CommandSteering(speed, heading));
    EXPECT_NEAR(speed, c.speed, 1e-4f);
    EXPECT_NEAR(heading, c.heading, 1e-4f);
    // Only heading for the point starts the engine.
    EXPECT_EQ(crew.tank->IsEngineOn(), c.speed != 0.0f && c.heading == 0.0f);
  }
  {
    SCOPED_TRACE("stop and turn to the east, then stand once facing it");
    Crew crew;
    crew.tank->SendSimpleCommand(crew.driver.GetRef(), SCStop);
    crew.TransmitAll();
    crew.tank->StopTurning(1.5707964f);
    float speed = -1.0f, heading = 0.0f;
    ASSERT_TRUE(crew.tank->CommandSteering(speed, heading));
    EXPECT_FLOAT_EQ(speed, 0.0f);
    EXPECT_NEAR(heading, 1.5707964f, 1e-4f);
    EXPECT_EQ(crew.tank->turnState, Transport::kTurnAbs);
    crew.tank->SetDirectionAndUp(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(crew.tank->CommandSteering(speed, heading));
    EXPECT_NEAR(heading, 0.0f, 1e-4f);
    EXPECT_EQ(crew.tank->turnState, Transport::kTurnNone);
  }
  {
    SCOPED_TRACE("a move to a point: the driver plans his way there and drives his path");
    Crew crew;
    crew.tank->SetMoveCommand(Vector3(0.0f, 0.0f, 100.0f));
    float speed = 0.0f, heading = 0.0f;
    EXPECT_FALSE(crew.tank->CommandSteering(speed, heading));
    EXPECT_NEAR((crew.driver->GetBrain()->GetPlannedPosition() - Vector3(0.0f, 0.0f, 100.0f)).SquareSize(), 0.0f, 1e-6f);
  }
  {
    SCOPED_TRACE("a move the driver gave himself plans nothing more");
    Crew crew;
    crew.tank->SetEffectiveCommander(crew.driver.GetRef());
    crew.tank->commandState = Transport::kCmdMove;
    crew.tank->commandPos = Vector3(0.0f, 0.0f, 100.0f);
    const Vector3 before = crew.driver->GetBrain()->GetPlannedPosition();
    float speed = 0.0f, heading = 0.0f;
    EXPECT_FALSE(crew.tank->CommandSteering(speed, heading));
    EXPECT_EQ((crew.driver->GetBrain()->GetPlannedPosition() - before).SquareSize(), 0.0f);
  }
}

// A stop asked of the vehicle holds its AI driver in STOPPING until the crew step lets him stop
// (STOPPED); withdrawn, a STOPPING driver drives on. Whether the driver has stopped follows his
// state, the speed for a player driver.
TEST(CrewCommands, AStopHoldsTheDriverUntilHeHasStopped) {
  const struct {
    const char* what;
    bool stop;
    int before, after;
  } stops[] = {
      {"asked from waiting", true, AIBrain::kPlanWait, AIBrain::kPlanStopping},
      {"asked while stopped", true, AIBrain::kPlanStopped, AIBrain::kPlanStopped},
      {"withdrawn while stopping", false, AIBrain::kPlanStopping, AIBrain::kPlanWait},
      {"withdrawn once stopped", false, AIBrain::kPlanStopped, AIBrain::kPlanStopped},
  };
  for (const auto& c : stops) {
    SCOPED_TRACE(c.what);
    Crew crew;
    crew.driver->GetBrain()->SetPlanningState(c.before);
    crew.tank->SetStop(c.stop);
    EXPECT_EQ(crew.tank->stopped, c.stop);
    EXPECT_EQ(crew.driver->GetBrain()->GetPlanningState(), c.after);
  }
  const struct {
    const char* what;
    bool player;
    int state;
    float speed;
    bool stopped;
  } tests[] = {
      {"stopping at rest", false, AIBrain::kPlanStopping, 0.0f, false},
      {"stopped while rolling", false, AIBrain::kPlanStopped, 3.0f, true},
      {"waiting, rolling", false, AIBrain::kPlanWait, 0.6f, false},
      {"waiting, all but still", false, AIBrain::kPlanWait, 0.4f, true},
      {"a player stopping at rest", true, AIBrain::kPlanStopping, 0.0f, true},
  };
  for (const auto& c : tests) {
    SCOPED_TRACE(c.what);
    Crew crew;
    crew.driver->GetBrain()->SetAnyPlayer(c.player);
    crew.driver->GetBrain()->SetPlanningState(c.state);
    crew.tank->SetSpeed(Vector3(0.0f, 0.0f, c.speed));
    EXPECT_EQ(crew.tank->IsDriverStopped(), c.stopped);
  }
  Crew empty(false);
  empty.tank->SetSpeed(Vector3(0.0f, 0.0f, 5.0f));
  EXPECT_TRUE(empty.tank->IsDriverStopped());
}

// Ending the command sends the driver on to where the order left him, and a commander split off
// his group's main subgroup goes back to it.
TEST(CrewCommands, EndingTheCommandRejoinsTheMainSubgroupAndSendsTheDriverOn) {
  Crew crew;
  Ref<AIGroup> group(new AIGroup());
  Ref<AIUnit> unit(new AIUnit(crew.commander.GetRef()));
  crew.commander->SetBrain(unit.GetRef());
  Ref<Person> leader(new Person());
  Ref<AIUnit> leaderUnit(new AIUnit(leader.GetRef()));
  leader->SetBrain(leaderUnit.GetRef());
  group->AddUnit(leaderUnit.GetRef());
  group->AddUnit(unit.GetRef());
  group->SetLeader(leaderUnit.GetRef());
  Ref<AISubgroup> split(group->SplitOff(*unit));
  ASSERT_NE(split.GetRef(), group->GetMainSubgroup());
  crew.tank->SetMoveCommand(Vector3(10.0f, 0.0f, 200.0f));
  crew.tank->SendFormation();
  crew.TransmitAll();
  EXPECT_EQ(crew.tank->commandState, Transport::kCmdNone);
  EXPECT_EQ(unit->GetSubgroup(), group->GetMainSubgroup());
  const AIBrain& driver = *crew.driver->GetBrain();
  EXPECT_EQ(driver.WantedPositionSets(), 1);
  EXPECT_EQ(driver.GetWantedPosition(), Vector3(10.0f, 0.0f, 200.0f));
  // Back to the formation: he plans no way of his own, and plans anew now.
  EXPECT_EQ(driver.GetWantedMode(), PMDoNotPlan);
  EXPECT_TRUE(driver.IsWantedForced());
  for (AIUnit* u : {unit.GetRef(), leaderUnit.GetRef()}) group->RemoveUnit(u);
}

// A driver whose movement is switched off stands under any order.
TEST(CrewCommands, ADriverWhoseMovementIsSwitchedOffStands) {
  Crew crew;
  Ref<AIUnit> unit(new AIUnit(crew.driver.GetRef()));
  crew.driver->SetBrain(unit.GetRef());
  crew.tank->SendSimpleCommand(crew.driver.GetRef(), SCFast);
  crew.TransmitAll();
  float speed = 0.0f, heading = 0.0f;
  ASSERT_TRUE(crew.tank->CommandSteering(speed, heading));
  EXPECT_GT(speed, 0.0f);
  unit->SetDisabledAI(DAMove);
  ASSERT_TRUE(crew.tank->CommandSteering(speed, heading));
  EXPECT_EQ(speed, 0.0f);
  EXPECT_EQ(heading, 0.0f);
}

// The keys of the player who commands the tank from the cupola.
class CommanderKeysInput : public CarDriverInput {
public:
  bool ControlsCommander(const Entity& person) const override { return &person == commander; }
  CarKeys Keys() override { return keys; }
  float FireKey() override { return fire; }
  const Entity* commander = nullptr;
  CarKeys keys;
  float fire = 0.0f;
};

// A player commanding from another seat orders the crew with the driving and fire keys, once
// per press; letting go of a turn key stops the turn. The crew step reads the keys.
TEST(CrewCommands, ThePlayerCommandersKeysOrderTheCrew) {
  Crew crew;
  crew.commander->GetBrain()->SetAnyPlayer(true);
  CommanderKeysInput input;
  input.commander = crew.commander.GetRef();
  CarDriverInput* previous = SetCarDriverInput(&input);
  const std::string simple = std::to_string(kMsgVSimpleCommand) + ":";
  const struct {
    const char* what;
    float CarKeys::*key;  // null: none held
    float fire;
    std::string queue;
    int commandState, turnState;
  } steps[] = {
      {"forward pressed", &CarKeys::forward, 0.0f, simple + "9", Transport::kCmdForward, Transport::kTurnNone},
      {"forward held", &CarKeys::forward, 0.0f, "", Transport::kCmdForward, Transport::kTurnNone},
      {"left pressed", &CarKeys::left, 0.0f, simple + "5", Transport::kCmdForward, Transport::kTurnLeft},
      {"left let go", nullptr, 0.0f, std::to_string(kMsgVStopTurning), Transport::kCmdForward, Transport::kTurnNone},
      {"fire pressed", nullptr, 1.0f, simple + "13", Transport::kCmdForward, Transport::kTurnNone},
      {"faster", &CarKeys::fastForward, 0.0f, simple + "12", Transport::kCmdFast, Transport::kTurnNone},
      {"back", &CarKeys::back, 0.0f, simple + "10", Transport::kCmdStop, Transport::kTurnNone},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    input.keys = CarKeys();
    if (step.key) input.keys.*step.key = 1.0f;
    input.fire = step.fire;
    crew.tank->SimulateAI(0.1f, 0);
    EXPECT_EQ(crew.Queue(), step.queue);
    crew.TransmitAll();
    EXPECT_EQ(crew.tank->commandState, step.commandState);
    EXPECT_EQ(crew.tank->turnState, step.turnState);
  }
  {
    SCOPED_TRACE("under manual fire the fire key orders nothing");
    crew.tank->manualFire = true;
    input.keys = CarKeys();
    input.fire = 0.0f;
    crew.tank->SimulateAI(0.1f, 0);
    input.fire = 1.0f;
    crew.tank->SimulateAI(0.1f, 0);
    EXPECT_EQ(crew.Queue(), "");
  }
  {
    SCOPED_TRACE("a player who drives himself orders nothing");
    Crew driving;
    driving.driver->GetBrain()->SetAnyPlayer(true);
    driving.tank->SetEffectiveCommander(driving.driver.GetRef());
    input.commander = driving.driver.GetRef();
    input.keys = CarKeys();
    input.keys.forward = 1.0f;
    input.fire = 1.0f;
    driving.tank->SimulateAI(0.1f, 0);
    EXPECT_EQ(driving.Queue(), "");
  }
  SetCarDriverInput(previous);
}

}  // namespace transport_commands_test
