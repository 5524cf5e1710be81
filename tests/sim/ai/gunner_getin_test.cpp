#include <gtest/gtest.h>

#include "ai_fixture.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_brain_getin.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/control/soldier_activities.hpp"
#include "sim/soldier/person.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// The camera's unit as the test sets it, and where the camera went.
class CameraView : public ArmedViewServices {
public:
  const AIBrain* CameraBrain() const override { return brain; }
  void CameraGetsIn(Object* vehicle) override {
    into = vehicle;
    switches++;
  }
  const AIBrain* brain = nullptr;
  Object* into = nullptr;
  int switches = 0;
};

// What the session is asked to do with a vehicle kept elsewhere.
class GetInRequests : public INetworkManager {
public:
  void AskForGetIn(Person* soldier, Entity* vehicle, int position, Turret* turret, int cargoIndex) override {
    asked++;
    this->soldier = soldier;
    this->vehicle = vehicle;
    this->position = position;
    this->turret = turret;
    this->cargoIndex = cargoIndex;
  }
  int asked = 0;
  Person* soldier = nullptr;
  Entity* vehicle = nullptr;
  int position = -9;
  Turret* turret = nullptr;
  int cargoIndex = -9;
};

int FadeIns(const Entity& vehicle) {
  int n = 0;
  for (int i = 0; i < vehicle.Activities().Size(); i++) {
    if (dynamic_cast<const ActivityFadeIn*>(vehicle.Activities()[i].GetRef())) n++;
  }
  return n;
}

// A WEST truck with a driver's seat and a primary gunner's turret. Its driver rides in a
// subgroup of his own; the gunner-to-be stands beside it in another, both apart from the
// group's leader, who walks 50 m away and is still on his way in.
class GunnerGetInTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    savedView_ = SetArmedViewServices(&view);
    savedNetwork_ = SetNetworkManager(&network);
  }
  void TearDown() override {
    SetNetworkManager(savedNetwork_);
    SetArmedViewServices(savedView_);
    AITest::TearDown();
  }
  void Build() {
    type = new TransportType("truck");
    truck = new Transport(type.GetRef());
    truck->SetTrueSide(TWest);
    gun = truck->AddTurret(new TurretType(true));
    center = new AICenter(TWest, 1);
    group = new AIGroup();
    center->AddGroup(group.GetRef());
    leader = Soldier(Vector3(0, 0, 50));
    group->SetLeader(leader);
    group->GetMainSubgroup()->SelectLeader(leader);
    driver = Soldier(Vector3(0, 0, 0));
    truck->SetDriver(driver->GetPerson());
    driver->GetPerson()->SetInVehicle(1);
    driver->GetPerson()->SetInVehicleLink(truck.GetRef());
    group->SplitOff(*driver);
    gunner = Soldier(Vector3(2, 0, 0));
    group->SplitOff(*gunner);
    truck->UnitStartsGetIn(leader, now);
    truck->UnitStartsGetIn(gunner, now);
    view = CameraView();
    network = GetInRequests();
  }
  AIUnit* Soldier(const Vector3& at) {
    Ref<Person> person(new Person());
    person->SetPosition(at);
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons.Add(Ref<Entity>(person.GetRef()));
    group->AddUnit(unit.GetRef());
    return unit.GetRef();
  }

  CameraView view;
  GetInRequests network;
  Ref<TransportType> type;
  Ref<Transport> truck;
  Turret* gun = nullptr;
  Ref<AICenter> center;
  Ref<AIGroup> group;
  AIUnit* leader = nullptr;
  AIUnit* driver = nullptr;
  AIUnit* gunner = nullptr;
  RefArray<Entity> persons;

private:
  ArmedViewServices* savedView_ = nullptr;
  INetworkManager* savedNetwork_ = nullptr;
};

TEST_F(GunnerGetInTest, SeatsOrAsksJoinsTheCrewAndTakesTheCameraInOnlyForTheCamerasUnit) {
  enum Camera { kNone, kGunner, kOther };
  struct Case {
    const char* what;
    bool local, canMove, turretLocal;
    Camera camera;
    bool seated, asked, stopped, cameraIn;
  };
  const Case cases[] = {
      {"local, the camera's unit", true, true, true, kGunner, true, false, false, true},
      {"local, another unit's camera", true, true, true, kOther, true, false, false, false},
      {"local, no camera unit", true, true, true, kNone, true, false, false, false},
      {"local, cannot move", true, false, true, kGunner, true, false, true, true},
      {"remote with a local turret, the camera's unit", false, true, true, kGunner, false, true, false, true},
      {"remote with a remote turret, the camera's unit", false, true, false, kGunner, false, true, false, false},
      {"remote, cannot move", false, false, false, kOther, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build();
    truck->SetLocal(c.local);
    gun->SetLocal(c.turretLocal);
    truck->SetUpsideDown(!c.canMove);
    view.brain = c.camera == kGunner ? gunner : c.camera == kOther ? static_cast<AIBrain*>(driver) : nullptr;
    truck->getinTime = Time(5);
    const int plan = gunner->GetPlanningState();

    gunner->GetInAsGunner(truck.GetRef());

    EXPECT_EQ(gun->GetGunner() == gunner->GetPerson(), c.seated);
    EXPECT_EQ(truck->IsGettingIn(gunner), !c.local) << "the owner takes him off the get-in list";
    EXPECT_EQ(network.asked, c.asked ? 1 : 0);
    if (c.asked) {
      EXPECT_EQ(network.soldier, gunner->GetPerson());
      EXPECT_EQ(network.vehicle, truck.GetRef());
      EXPECT_EQ(network.position, INetworkManager::kGetInPositionGunner);
      EXPECT_EQ(network.turret, nullptr);
      EXPECT_EQ(network.cargoIndex, -1);
    }
    EXPECT_EQ(gunner->GetPlanningState(), c.stopped ? AIBrain::kPlanStopped : plan);
    // The driver is still stopping for the units coming: the deadline stays as the get-in rules
    // left it, movable or not.
    EXPECT_EQ(truck->getinTime, Time(5));
    EXPECT_EQ(view.switches, c.cameraIn ? 1 : 0);
    EXPECT_EQ(view.into, c.cameraIn ? static_cast<Object*>(truck.GetRef()) : nullptr);
    EXPECT_EQ(FadeIns(*truck), c.cameraIn ? 1 : 0);
    if (c.seated) {
      EXPECT_EQ(gunner->GetSubgroup(), driver->GetSubgroup()) << "the seated gunner joins the driver's subgroup";
      EXPECT_EQ(driver->GetSubgroup()->GetLeader(), driver);
    } else {
      EXPECT_NE(gunner->GetSubgroup(), driver->GetSubgroup()) << "not aboard yet";
    }
    EXPECT_NE(leader->GetSubgroup(), driver->GetSubgroup()) << "the leader on foot stays where he is";
  }
}

// A gunner boarding a truck that cannot move gives the units still coming (the leader 50 m away:
// 30 s + 2 x 50 m) their time again, as they got it when they set out: only while the driver
// stands STOPPED for them, and never less than they were given.
TEST_F(GunnerGetInTest, AnImmobileVehiclesGetInDeadlineKeepsToTheGetInRules) {
  const struct {
    const char* what;
    int driverState;
    float before;  // seconds after now; negative: never
    float after;
  } cases[] = {
      {"stopping: never stays never", AIBrain::kPlanStopping, -1.0f, -1.0f},
      {"stopping: a set deadline stays", AIBrain::kPlanStopping, 10.0f, 10.0f},
      {"stopped: a nearer deadline is put off", AIBrain::kPlanStopped, 10.0f, 130.0f},
      {"stopped: a later deadline is not cut short", AIBrain::kPlanStopped, 200.0f, 200.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Build();
    truck->SetUpsideDown(true);
    ASSERT_FALSE(truck->IsAbleToMove());
    driver->SetPlanningState(c.driverState);
    truck->getinTime = c.before < 0.0f ? Time(Time::kMax) : now + c.before;
    gunner->GetInAsGunner(truck.GetRef());
    ASSERT_EQ(gun->GetGunner(), gunner->GetPerson());
    EXPECT_EQ(truck->getinTime, c.after < 0.0f ? Time(Time::kMax) : now + c.after);
  }
}

TEST_F(GunnerGetInTest, ASubgroupWhoseLeaderNoLongerCommandsHisVehicleChoosesAnother) {
  Build();
  // Both in the driver's subgroup already: no join elects anew.
  driver->GetSubgroup()->AddUnit(gunner);
  ASSERT_EQ(driver->GetSubgroup()->GetLeader(), driver);
  // The gunner's turret outranks the driver's seat: once the gunner is aboard, he commands.
  gun->GetType()->commanding = 1.0f;
  type->driverIsCommander = false;
  gunner->GetInAsGunner(truck.GetRef());
  ASSERT_EQ(gunner->GetSubgroup(), driver->GetSubgroup());
  EXPECT_EQ(gunner->GetSubgroup()->GetLeader(), gunner);
}

TEST_F(GunnerGetInTest, TheCrewGathersInTheCommandersSubgroupOrInThatOfAUnitAboard) {
  Build();
  JoinSubgroupFunc join(*truck);
  EXPECT_EQ(join.Target(group.GetRef()), driver->GetSubgroup()) << "the commanding driver's own";
  EXPECT_EQ(join.Target(nullptr), nullptr);
  // A group with nobody aboard has nowhere to gather.
  Ref<AIGroup> other(new AIGroup());
  center->AddGroup(other.GetRef());
  EXPECT_EQ(join.Target(other.GetRef()), nullptr);
  // The commander is of another group. A subgroup led on foot holds a unit aboard: his.
  auto unitOf = [&](AIGroup& g, bool inTruck) {
    Ref<Person> person(new Person());
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons.Add(Ref<Entity>(person.GetRef()));
    g.AddUnit(unit.GetRef());
    if (inTruck) {
      person->SetInVehicle(1);
      person->SetInVehicleLink(truck.GetRef());
    }
    return unit.GetRef();
  };
  AIUnit* walking = unitOf(*other, false);
  other->GetMainSubgroup()->SelectLeader(walking);
  AIUnit* aboard = unitOf(*other, true);
  ASSERT_EQ(aboard->GetSubgroup(), other->GetMainSubgroup());
  EXPECT_EQ(join.Target(other.GetRef()), other->GetMainSubgroup());
  // Once he leads a subgroup of his own, that one.
  AISubgroup* own = other->SplitOff(*aboard);
  EXPECT_EQ(join.Target(other.GetRef()), own);
}

// The shipped wiring: the soldier's get-in move ends in the unit's gunner get-in, and the GET IN
// command boards a unit assigned to the gunner's turret there (a soldier through that move).
TEST_F(GunnerGetInTest, TheGetInMoveAndTheGetInCommandSeatTheAssignedGunnerThroughIt) {
  GetInVehicleFunctions* previousFunctions = GetGetInVehicleFunctions();
  CommandVehicleServices* previousServices = SetCommandVehicleServices(nullptr);
  InstallTransportGetInFunctions();
  InstallTransportCommandServices();
  constexpr int kGunnerPosition = 4;
  {
    Build();
    GetInVehicleFunctions& functions = *GetGetInVehicleFunctions();
    EXPECT_TRUE(functions.PrepareGetIn(*truck, kGunnerPosition, -1));
    view.brain = gunner;
    functions.FinishGetIn(*truck, *static_cast<Person*>(gunner->GetPerson()), kGunnerPosition, -1);
    EXPECT_EQ(gun->GetGunner(), gunner->GetPerson());
    EXPECT_EQ(gunner->GetSubgroup(), driver->GetSubgroup());
    EXPECT_EQ(FadeIns(*truck), 1);
    EXPECT_FALSE(functions.PrepareGetIn(*truck, kGunnerPosition, -1)) << "taken now";
  }
  {
    Build();
    gun->SetAssignedGunner(gunner);
    gunner->SetVehicleAssigned(truck.GetRef());
    // A person without the soldier's get-in move sits at once.
    EXPECT_TRUE(GCommandVehicleServices().ProcessGetIn(*truck, *gunner));
    EXPECT_EQ(gun->GetGunner(), gunner->GetPerson()) << "the gunner's seat, not the cargo";
  }
  {
    // A soldier starts his get-in move for the gunner's position.
    Build();
    Ref<ManType> manType(new ManType("Soldier"));
    Ref<Man> man(new Man(manType.GetRef(), 0));
    Ref<AIUnit> unit(new AIUnit(man.GetRef()));
    man->SetBrain(unit.GetRef());
    group->AddUnit(unit.GetRef());
    gun->SetAssignedGunner(unit.GetRef());
    EXPECT_TRUE(GCommandVehicleServices().ProcessGetIn(*truck, *unit));
    ASSERT_EQ(man->Activities().Size(), 1);
    const auto* move = dynamic_cast<const ActivityGetIn*>(man->Activities()[0].GetRef());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->GetPosition(), kGunnerPosition);
    EXPECT_EQ(gun->GetGunner(), nullptr) << "seated when the move ends";
    group->RemoveUnit(unit.GetRef());
  }
  SetGetInVehicleFunctions(previousFunctions);
  SetCommandVehicleServices(previousServices);
}

}  // namespace
