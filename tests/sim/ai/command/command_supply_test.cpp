// The supply and action machine, run through the subgroup's command machine over suppliers
// whose needs, reservations and actions the test scripts.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

class ScriptedSupplyServices : public CommandVehicleServices {
public:
  Object* GetAlloc(const EntityAI& s) const override {
    auto it = alloc.find(&s);
    return it == alloc.end() ? nullptr : it->second;
  }
  void SetAlloc(EntityAI& s, Object* v) override { alloc[&s] = v; }
  void ReleaseSupply(EntityAI& s, AIBrain& unit) override {
    if (GetAlloc(s) == unit.GetVehicle()) alloc[&s] = nullptr;
  }
  float GetHealNeed(const EntityAI&) const override { return need; }
  float GetRepairNeed(const EntityAI&) const override { return need; }
  float GetFuelNeed(const EntityAI&) const override { return need; }
  float GetAmmoNeed(const EntityAI&) const override { return need; }
  float GetWeaponAmmoNeed(const EntityAI&) const override { return need; }
  float GetWorstHitDamage(const EntityAI&) const override { return need; }
  bool HasFittingMagazine(const EntityAI&, const EntityAI&) const override { return fits; }
  bool HasAttendance(const EntityAI&) const override { return attended; }
  bool IsActionInProgress(const EntityAI&, int action, const AIBrain&) const override {
    return !started.empty() && started.back() == action;
  }
  void StartAction(EntityAI&, int action, Object* object, AIBrain&) override {
    started.push_back(action);
    startedOn.push_back(object);
  }
  void StartLadderAction(EntityAI&, int action, Object& building, int ladder, bool top, AIBrain&) override {
    started.push_back(action);
    climbs.push_back({&building, ladder, top});
  }

  std::map<const EntityAI*, Object*> alloc;
  float need = 0.0f;
  bool fits = false, attended = false;
  std::vector<int> started;
  std::vector<const Object*> startedOn;
  struct Climb {
    const Object* building;
    int ladder;
    bool top;
  };
  std::vector<Climb> climbs;
};

class SupplyCommandTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    center = new AICenter(TWest, 1);
    saved_ = SetCommandVehicleServices(&supply);
  }
  void TearDown() override {
    SetCommandVehicleServices(saved_);
    AITest::TearDown();
  }
  void NewGroup() {
    group = new AIGroup();
    center->AddGroup(group.GetRef());
  }
  AIUnit* Soldier(const Vector3& at) {
    Ref<Person> person(new Person(Type("soldier")));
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
  // A supplier of the kind, its commander alive in a group of his own.
  ai_test::TestVehicle* Supplier(const Vector3& at, void (*kind)(EntityAIType&)) {
    EntityAIType* type = Type("supplier");
    kind(*type);
    ai_test::TestVehicle* s = Vehicle(type, at, TWest);
    s->commander = UnitOf(s, TWest);
    return s;
  }
  void Seat(AIUnit* unit, Entity* vehicle) {
    unit->GetPerson()->SetInVehicle(1);
    unit->GetPerson()->SetInVehicleLink(vehicle);
  }
  AISubgroup* Main() { return group->GetMainSubgroup(); }
  void Give(int type, Object* target, int action = 0) {
    Command c;
    c.message = static_cast<CommandMessage>(type);
    c.target = PinnedSoftLink<Object>(target);
    c.action = action;
    c.time = now + 100.0f;
    c.context = CCAuto;
    Main()->ReceiveCommand(c);
  }
  std::string StateName() { return Main()->HasCommand() ? Main()->GetFSM(Main()->Size() - 1)->GetStateName() : "none"; }
  // The answer once the command ended within the steps, else -1 (it goes on).
  int RunToEnd(int steps) {
    for (int i = 0; i < steps && Main()->HasCommand(); i++) Main()->RunCommands();
    return Main()->HasCommand() ? -1 : Main()->LastAnswer();
  }

  Ref<AICenter> center;
  Ref<AIGroup> group;
  RefArray<Entity> persons;
  ScriptedSupplyServices supply;

private:
  CommandVehicleServices* saved_ = nullptr;
};

void RepairTruck(EntityAIType& t) { t._transportRepair = 1000.0f; }
void FuelTruck(EntityAIType& t) { t._transportFuel = 1000.0f; }
void EmptyRepairTruck(EntityAIType& t) { t._engineer = true; }
void Ambulance(EntityAIType& t) { t._attendant = true; }
void CarWithoutAttendant(EntityAIType& t) { t._transportAmmo = 1000.0f; }
void AmmoBox(EntityAIType& t) { t._transportAmmo = 1000.0f; }
void PlainCar(EntityAIType&) {}

// The end checks of the supply types, with the leader's vehicle 50 m from the supplier: a need
// met ends in success, an unusable supplier in failure, anything else goes on (-1).
TEST_F(SupplyCommandTest, EachSupplyEndsByItsNeedAndItsSupplier) {
  struct Case {
    const char* name;
    int type;
    void (*supplier)(EntityAIType&);
    bool onFoot;
    float need;
    bool fits;
    int answer;
  } cases[] = {
      {"REPAIR at 0.05", CmdRepair, RepairTruck, false, 0.05f, false, AICommandCompleted},
      {"REPAIR at 0.06", CmdRepair, RepairTruck, false, 0.06f, false, -1},
      {"REPAIR at 0.06 without repair cargo", CmdRepair, EmptyRepairTruck, false, 0.06f, false, AICommandFailed},
      {"REFUEL at 0.01", CmdRefuel, FuelTruck, false, 0.01f, false, AICommandCompleted},
      {"REFUEL at 0.02", CmdRefuel, FuelTruck, false, 0.02f, false, -1},
      {"HEAL at 0.01", CmdHeal, Ambulance, true, 0.01f, false, AICommandCompleted},
      {"HEAL at 0.02", CmdHeal, Ambulance, true, 0.02f, false, -1},
      {"HEAL at 0.02 from no attendant", CmdHeal, CarWithoutAttendant, true, 0.02f, false, AICommandFailed},
      {"REARM in a vehicle at 0.01", CmdRearm, AmmoBox, false, 0.01f, false, AICommandCompleted},
      {"REARM in a vehicle at 0.02", CmdRearm, AmmoBox, false, 0.02f, false, -1},
      {"REARM on foot, no fitting magazine", CmdRearm, AmmoBox, true, 0.5f, false, AICommandCompleted},
      {"REARM on foot, a fitting magazine", CmdRearm, AmmoBox, true, 0.5f, true, -1},
      {"ACTION without an action", CmdAction, PlainCar, true, 0.0f, false, AICommandFailed},
  };
  for (const Case& c : cases) {
    NewGroup();
    AIUnit* leader = Soldier(Vector3(0, 0, 50));
    if (!c.onFoot) Seat(leader, Vehicle(Type("car"), Vector3(0, 0, 50), TWest));
    ai_test::TestVehicle* s = Supplier(Vector3(0, 0, 0), c.supplier);
    supply.need = c.need;
    supply.fits = c.fits;
    Give(c.type, s);
    EXPECT_EQ(RunToEnd(6), c.answer) << c.name << " in " << StateName();
    // Within 70 m the supplier is reserved for the served vehicle while the supply goes on, and
    // given back at its end.
    EXPECT_EQ(supply.alloc[s], c.answer == -1 ? leader->GetVehicle() : nullptr) << c.name;
  }
}

TEST_F(SupplyCommandTest, RepairVehicleEndsAt06AndLeavesTheCommanderLow) {
  struct Case {
    float damage;
    int answer;
  } cases[] = {{0.61f, -1}, {0.6f, AICommandCompleted}};
  for (const Case& c : cases) {
    NewGroup();
    Soldier(Vector3(0, 0, 50));
    AIUnit* driver = Soldier(Vector3(0, 0, 0));
    ai_test::TestVehicle* damaged = Vehicle(Type("car"), Vector3(0, 0, 0), TWest);
    damaged->commander = driver;
    supply.need = c.damage;
    Give(CmdRepairVehicle, damaged);
    EXPECT_EQ(RunToEnd(6), c.answer) << c.damage;
    EXPECT_EQ(group->GetHealthState(driver), c.answer == -1 ? AIGroup::kReportNormal : AIGroup::kReportLow) << c.damage;
  }
}

TEST_F(SupplyCommandTest, ADropWeaponGoesFromMoveStraightToSupplyAndSucceedsWithoutMoving) {
  NewGroup();
  AIUnit* leader = Soldier(Vector3(0, 0, 50));
  Give(CmdAction, leader->GetPerson(), kUADropWeapon);
  EXPECT_EQ(StateName(), "Init");
  Main()->RunCommands();
  EXPECT_EQ(StateName(), "Move");
  Main()->RunCommands();
  EXPECT_EQ(StateName(), "Succeed") << "through Supply, which performed the action";
  EXPECT_EQ(supply.started, std::vector<int>{kUADropWeapon});
  EXPECT_EQ(RunToEnd(2), AICommandCompleted);
  EXPECT_EQ(Main()->GoDirectCount(), 0);
}

// An ACTION is performed on the object it names, and on its target when it names none.
TEST_F(SupplyCommandTest, AnActionIsPerformedOnItsOwnObjectElseOnItsTarget) {
  for (bool ownObject : {false, true}) {
    NewGroup();
    supply.started.clear();
    supply.startedOn.clear();
    AIUnit* leader = Soldier(Vector3(0, 0, 50));
    ai_test::TestVehicle* box = Vehicle(Type("box"), Vector3(0, 0, 51), TWest);
    Command c;
    c.message = CmdAction;
    c.target = PinnedSoftLink<Object>(leader->GetPerson());
    c.action = kUADropMagazine;
    if (ownObject) c.actionObject = PinnedSoftLink<Object>(box);
    c.time = now + 100.0f;
    c.context = CCAuto;
    Main()->ReceiveCommand(c);
    EXPECT_EQ(RunToEnd(6), AICommandCompleted) << ownObject;
    ASSERT_EQ(supply.startedOn.size(), 1u) << ownObject;
    EXPECT_EQ(supply.startedOn[0], ownObject ? static_cast<Object*>(box) : leader->GetPerson()) << ownObject;
  }
}

// A building with one ladder, its bottom 4 m east of the building's origin and its top 6 m
// above that.
class LadderHouse : public ai_test::TestVehicle {
public:
  using TestVehicle::TestVehicle;
  bool GetLadderEnds(int ladder, Vector3& top, Vector3& bottom) const override {
    if (ladder != 0) return false;
    bottom = Position() + Vector3(4, 0, 0);
    top = bottom + Vector3(0, 6, 0);
    return true;
  }
};

// A ladder ACTION goes to the ladder's end that the command names (by default the end its action
// starts from), straight there from beside the building, and climbs that ladder from that end;
// a ladder the building does not have is the building's supply point and nothing is climbed.
TEST_F(SupplyCommandTest, ALadderActionGoesToItsLadderEndAndClimbsFromThere) {
  struct Case {
    const char* name;
    int action;
    int ladder;
    int end;
    Vector3 point;
    bool climbs;
    // Where he stands, beside the building within 3.5 m of where he approaches it.
    Vector3 at;
  } cases[] = {
      {"up from the bottom", kUALadderOnUp, 0, Command::kLadderEndOfAction, Vector3(4, 0, 0), true, Vector3(6, 0, 0)},
      {"down from the top", kUALadderOnDown, 0, Command::kLadderEndOfAction, Vector3(4, 6, 0), true, Vector3(6, 0, 0)},
      {"up, named from the top", kUALadderUp, 0, Command::kLadderTop, Vector3(4, 6, 0), true, Vector3(6, 0, 0)},
      {"down, named from the bottom", kUALadderDown, 0, Command::kLadderBottom, Vector3(4, 0, 0), true, Vector3(6, 0, 0)},
      {"a ladder the building lacks", kUALadderOnUp, 3, Command::kLadderEndOfAction, Vector3(0, 0, 0), false,
       Vector3(0, 0, 5)},
  };
  for (const Case& c : cases) {
    NewGroup();
    supply.started.clear();
    supply.climbs.clear();
    AIUnit* leader = Soldier(c.at);
    Ref<LadderHouse> house(new LadderHouse(Type("house")));
    Command command;
    command.message = CmdAction;
    command.target = PinnedSoftLink<Object>(house.GetRef());
    command.action = c.action;
    command.actionLadder = c.ladder;
    command.actionLadderEnd = c.end;
    command.time = now + 100.0f;
    command.context = CCAuto;
    Main()->ReceiveCommand(command);
    Main()->RunCommands();
    ASSERT_EQ(StateName(), "Move") << c.name;
    leader->SetPlanningState(AIBrain::kPlanOK);
    Main()->RunCommands();
    ASSERT_EQ(StateName(), "Direct") << c.name;
    EXPECT_NEAR((Main()->GetWantedPosition() - c.point).Size(), 0.0f, 1e-4f) << c.name;
    leader->GetPerson()->SetPosition(c.point + Vector3(0.3f, 0, 0));
    Main()->RunCommands();
    EXPECT_EQ(StateName(), "Succeed") << c.name << ": a climb starts at once";
    ASSERT_EQ(supply.climbs.size(), c.climbs ? 1u : 0u) << c.name;
    if (c.climbs) {
      EXPECT_EQ(supply.climbs[0].building, house.GetRef()) << c.name;
      EXPECT_EQ(supply.climbs[0].ladder, 0) << c.name;
      EXPECT_EQ(supply.climbs[0].top, c.point.y > 0.0f) << c.name;
    }
    EXPECT_TRUE(supply.started.size() == supply.climbs.size()) << c.name << ": no other action";
  }
}

// A soldier whose need of magazines the test sets.
class NeedyPerson : public Person {
public:
  using Person::Person;
  float GetAmmoNeed() const override { return need; }
  float need = 0.0f;
};

// On foot a soldier's ammunition report follows his need of magazines: low above 0.6, critical
// above 0.8.
TEST_F(SupplyCommandTest, ASoldierOnFootReportsHisAmmunitionByHisNeedOfMagazines) {
  NewGroup();
  Ref<NeedyPerson> person(new NeedyPerson(Type("soldier")));
  Ref<AIUnit> unit(new AIUnit(person.GetRef()));
  person->SetBrain(unit.GetRef());
  group->AddUnit(unit.GetRef());
  const struct {
    float need;
    int state;
  } cases[] = {{0.0f, AIGroup::kReportNormal}, {0.6f, AIGroup::kReportNormal}, {0.61f, AIGroup::kReportLow},
               {0.8f, AIGroup::kReportLow},   {0.81f, AIGroup::kReportCritical}};
  for (const auto& c : cases) {
    person->need = c.need;
    EXPECT_EQ(unit->GetAmmoState(), c.state) << c.need;
  }
}

// A "Gear" action at a box: the leader arrives, goes straight to it, and waits in "Supply"
// until the gear display closes, or fails 60 s after he started.
TEST_F(SupplyCommandTest, AGearActionWaitsInSupplyForTheDisplayToCloseOr60Seconds) {
  struct Case {
    bool closes;
    int answer;
  } cases[] = {{true, AICommandCompleted}, {false, AICommandFailed}};
  for (const Case& c : cases) {
    NewGroup();
    AIUnit* leader = Soldier(Vector3(0, 0, 2));
    ai_test::TestVehicle* box = Supplier(Vector3(0, 0, 0), [](EntityAIType& t) {
      t._transportAmmo = 1000.0f;
      t._supplyRadius = 5.0f;
    });
    supply.started.clear();
    Give(CmdAction, box, kUAGear);
    Main()->RunCommands();
    leader->SetPlanningState(AIBrain::kPlanOK);
    Main()->RunCommands();
    ASSERT_EQ(StateName(), "Direct");
    Main()->RunCommands();
    ASSERT_EQ(StateName(), "Supply");
    EXPECT_EQ(supply.started, std::vector<int>{kUAGear});
    for (int i = 0; i < 5; i++) Main()->RunCommands();
    EXPECT_EQ(StateName(), "Supply");
    EXPECT_EQ(supply.started.size(), 1u) << "performed once while in progress";
    if (c.closes) {
      leader->SetGearClosed(true);
    } else {
      now = now + 59.0f;
      Main()->RunCommands();
      EXPECT_EQ(StateName(), "Supply");
      now = now + 2.0f;
    }
    EXPECT_EQ(RunToEnd(3), c.answer);
  }
}

// Two subgroups head for one fuel truck: the first within 70 m reserves it; the other waits in
// "Alloc" while within 105 m and moves on once the reservation is given back.
TEST_F(SupplyCommandTest, TheFirstWithin70MetresReservesTheSupplierAndTheOtherWaits) {
  ai_test::TestVehicle* truck = Supplier(Vector3(0, 0, 0), FuelTruck);
  supply.need = 0.5f;
  NewGroup();
  AIUnit* first = Soldier(Vector3(0, 0, 60));
  AIGroup* firstGroup = group.GetRef();
  Ref<AIGroup> keepFirst = group;
  Give(CmdRefuel, truck);
  Main()->RunCommands();
  Main()->RunCommands();
  EXPECT_EQ(supply.alloc[truck], first->GetVehicle());
  NewGroup();
  AIUnit* second = Soldier(Vector3(0, 0, -80));
  Give(CmdRefuel, truck);
  Main()->RunCommands();
  Main()->RunCommands();
  EXPECT_EQ(StateName(), "Move") << "80 m off: not yet near enough to ask";
  second->GetPerson()->SetPosition(Vector3(0, 0, -65));
  Main()->RunCommands();
  EXPECT_EQ(StateName(), "Alloc");
  for (int i = 0; i < 3; i++) Main()->RunCommands();
  EXPECT_EQ(StateName(), "Alloc") << "waits within 105 m";
  EXPECT_EQ(supply.alloc[truck], first->GetVehicle());
  // The first one's command ends: the reservation is given back.
  firstGroup->GetMainSubgroup()->FailCommand();
  for (int i = 0; i < 2; i++) firstGroup->GetMainSubgroup()->RunCommands();
  EXPECT_FALSE(firstGroup->GetMainSubgroup()->HasCommand());
  EXPECT_EQ(supply.alloc[truck], nullptr);
  Main()->RunCommands();
  EXPECT_EQ(StateName(), "Move");
  Main()->RunCommands();
  EXPECT_EQ(supply.alloc[truck], second->GetVehicle());
}

// A rifleman whose pouches hold `room` magazines.
class Rifleman : public EntityAIFull {
public:
  explicit Rifleman(EntityType* type) : EntityAIFull(type) {}
  bool CanTakeMagazine(const MagazineType*, std::vector<Ref<Magazine>>& drop) const override {
    drop.clear();
    return static_cast<int>(GetWeapons().magazines.size()) < room;
  }
  float GetAmmoNeed() const override { return GetWeapons().magazines.empty() ? 1.0f : 0.0f; }
  int room = 1;
};

// The shipped services answer from the entities themselves: the soldier's own need, a crate's
// magazine that his rifle loads and that fits, and whether a bag still lies free in the world.
TEST(ShippedSupplyServices, AnswerTheSoldiersNeedTheFittingMagazineAndTheFreeObject) {
  CommandVehicleServices& services = GCommandVehicleServices();
  Ref<MagazineType> ball(new MagazineType("ball")), shell(new MagazineType("shell"));
  ball->count = 30;
  shell->count = 5;
  Ref<MuzzleType> muzzle(new MuzzleType("rifleMuzzle"));
  muzzle->magazines.Add(ball);
  muzzle->modes.Add(Ref<WeaponModeType>(new WeaponModeType("single")));
  Ref<WeaponType> rifle(new WeaponType("rifle"));
  rifle->type = 1;
  rifle->muzzles.Add(muzzle);
  Ref<EntityAIType> crateType(new EntityAIType("crate")), manType(new EntityAIType("man"));
  crateType->_transportMaxMagazines = 10;
  Ref<EntityAIFull> crate(new EntityAIFull(crateType.GetRef()));
  Ref<Rifleman> man(new Rifleman(manType.GetRef()));
  man->GetWeapons().AddWeapon(nullptr, rifle.GetRef(), false, false);

  EXPECT_EQ(services.GetWeaponAmmoNeed(*man), 1.0f);
  crate->AddMagazineCargoGlobal(shell.GetRef(), 2);
  EXPECT_FALSE(services.HasFittingMagazine(*crate, *man)) << "his rifle does not load shells";
  crate->AddMagazineCargoGlobal(ball.GetRef(), 1);
  EXPECT_TRUE(services.HasFittingMagazine(*crate, *man));
  crate->GetMagazineCargo().back()->SetAmmo(0);
  EXPECT_FALSE(services.HasFittingMagazine(*crate, *man)) << "an empty magazine";
  crate->GetMagazineCargo().back()->SetAmmo(30);
  man->room = 0;
  EXPECT_FALSE(services.HasFittingMagazine(*crate, *man)) << "no room for it";

  EXPECT_TRUE(services.IsFreeInWorld(*crate));
  crate->SetContainment(1);
  EXPECT_FALSE(services.IsFreeInWorld(*crate)) << "carried or in a container";
  crate->SetContainment(0);
  crate->SetDelete();
  EXPECT_FALSE(services.IsFreeInWorld(*crate)) << "gone from the world";
}

// Records the actions started on it and answers whether its user-action move is pending.
class Performer : public EntityAIFull {
public:
  explicit Performer(EntityType* type) : EntityAIFull(type) {}
  void StartUIAction(const Action& action, AIBrain* unit) override {
    started.push_back({static_cast<int>(action.GetType()), action.GetTarget()});
    if (const auto* ladder = dynamic_cast<const ActionLadderPos*>(&action)) {
      lastLadder.reset(static_cast<ActionLadderPos*>(ladder->Clone()));
    }
  }
  bool IsActionInProgress(int function) const override { return function == 4 && busy; }
  std::vector<std::pair<int, EntityAI*>> started;
  std::unique_ptr<ActionLadderPos> lastLadder;
  bool busy = false;
};

// An action no supplier serves goes to the performer's own action step, on the object or on
// himself, and stays in progress while his move is pending.
TEST(ShippedSupplyServices, StartTheOtherActionsThroughThePerformer) {
  CommandVehicleServices& services = GCommandVehicleServices();
  Ref<EntityAIType> type(new EntityAIType("man"));
  Ref<Performer> medic(new Performer(type.GetRef())), patient(new Performer(type.GetRef()));
  Ref<AIBrain> brain(new AIBrain(medic.GetRef()));
  AIBrain& unit = *brain;
  services.StartAction(*medic, kUAFirstAid, patient.GetRef(), unit);
  services.StartAction(*medic, kUADropWeapon, nullptr, unit);
  ASSERT_EQ(medic->started.size(), 2u);
  EXPECT_EQ(medic->started[0], std::make_pair(int{kUAFirstAid}, static_cast<EntityAI*>(patient.GetRef())));
  EXPECT_EQ(medic->started[1], std::make_pair(int{kUADropWeapon}, static_cast<EntityAI*>(medic.GetRef())));
  EXPECT_FALSE(services.IsActionInProgress(*medic, kUAFirstAid, unit));
  medic->busy = true;
  EXPECT_TRUE(services.IsActionInProgress(*medic, kUATakeBag, unit));
  EXPECT_FALSE(services.IsActionInProgress(*medic, kUARepairVehicle, unit)) << "a supply record's action";
}

// A ladder action reaches the building as the ladder it names, from the end asked for; without
// a ladder the plain action path starts nothing (the building reads every ladder action as one
// naming its ladder).
TEST(ShippedSupplyServices, StartALadderActionOnlyWithItsLadder) {
  CommandVehicleServices& services = GCommandVehicleServices();
  Ref<EntityAIType> type(new EntityAIType("man"));
  Ref<Performer> man(new Performer(type.GetRef())), house(new Performer(type.GetRef()));
  Ref<AIBrain> brain(new AIBrain(man.GetRef()));
  services.StartAction(*man, kUALadderOnUp, house.GetRef(), *brain);
  EXPECT_TRUE(man->started.empty());
  services.StartLadderAction(*man, kUALadderOnDown, *house, 2, true, *brain);
  ASSERT_EQ(man->started.size(), 1u);
  EXPECT_EQ(man->started[0], std::make_pair(int{kUALadderOnDown}, static_cast<EntityAI*>(house.GetRef())));
  ASSERT_NE(man->lastLadder, nullptr);
  EXPECT_EQ(man->lastLadder->GetLadder(), 2);
  EXPECT_EQ(man->lastLadder->GetPosition(), 1);
}

}  // namespace
