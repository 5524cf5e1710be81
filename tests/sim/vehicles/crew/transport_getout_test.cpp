// Leaving a vehicle by its get-out activity: the GetOut action gives the soldier one activity in
// the vehicle's list (choosing it again reuses it), anyone but the camera's person leaves at the
// vehicle's next AI step, the camera's person after a fade of 1/3 s with the camera following him
// out; the activity waits while the vehicle may not be left (unless it ejects), a LOCKED vehicle
// keeps a player's AI follower in, the get-out queue lets its units out through the activity, the
// activity saves and loads, and turning out of the gunner's view switches to the internal one.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/crew/transport_getout.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace transport_getout_test {

// The world's objects by saved id.
class SavedObjects : public DamageServices {
public:
  SoftLink<Object> ObjectLink(ObjectId id) const override {
    auto it = objects.find(id.Value());
    return it == objects.end() ? SoftLink<Object>() : SoftLink<Object>(it->second);
  }
  std::map<int, Object*> objects;
};

// The camera's person and view mode, and what the vehicle asked of the camera.
class ViewRecorder : public ArmedViewServices {
public:
  ViewRecorder() : previous_(SetArmedViewServices(this)) {}
  ~ViewRecorder() override { SetArmedViewServices(previous_); }
  const Entity* PlayerPerson() const override { return person; }
  int ViewMode() const override { return mode; }
  void CameraFollows(Object* object) override { followed = object; }
  void SwitchViewModeNow(int m) override {
    mode = m;
    switches++;
  }
  const Entity* person = nullptr;
  int mode = 0;
  Object* followed = nullptr;
  int switches = 0;

private:
  ArmedViewServices* previous_;
};

Ref<Person> Soldier(bool player) {
  Ref<Person> person(new Person());
  AIBrain* brain = new AIBrain(person.GetRef());
  brain->SetPlayer(player);
  person->SetBrain(brain);
  return person;
}

Ref<TransportType> TruckType() {
  Ref<TransportType> type(new TransportType("truck"));
  type->transportSoldier = 3;
  type->_fuelCapacity = 100.0f;
  return type;
}

int GetOutActivities(const Transport& vehicle) {
  int n = 0;
  for (int i = 0; i < vehicle.Activities().Size(); i++) {
    if (dynamic_cast<const ActivityGetOut*>(vehicle.Activities()[i].GetRef())) n++;
  }
  return n;
}

class TransportGetOut : public ::testing::Test {
protected:
  void SetUp() override {
    truck = new Transport(type.GetRef());
    driver = Soldier(false);
    player = Soldier(true);
    rider = Soldier(false);
    truck->GetInDriver(driver.GetRef(), false);
    truck->GetInCargo(player.GetRef(), false, 0);
    truck->GetInCargo(rider.GetRef(), false, 1);
    view.person = player.GetRef();
  }
  void GetOut(Person& soldier) {
    truck->PerformAction(ActionBasic(ATGetOut, truck.GetRef()), soldier.GetBrain());
  }
  Ref<TransportType> type = TruckType();
  Ref<Transport> truck;
  Ref<Person> driver, player, rider;
  ViewRecorder view;
};

TEST_F(TransportGetOut, TheCamerasPersonLeavesAfterTheFadeAndEveryoneElseAtTheNextStep) {
  GetOut(*player);
  GetOut(*player);
  GetOut(*rider);
  ASSERT_EQ(GetOutActivities(*truck), 2) << "one activity per person, choosing again reuses it";
  EXPECT_TRUE(truck->ContainsPerson(player.GetRef())) << "nobody leaves before the vehicle's AI step";

  truck->Entity::SimulateAI(0.1f, 0);
  EXPECT_FALSE(truck->ContainsPerson(rider.GetRef())) << "the rider goes at once";
  EXPECT_TRUE(rider->GetBrain()->IsFreeSoldier());
  ASSERT_TRUE(truck->ContainsPerson(player.GetRef())) << "the camera's person fades first";
  const ActivityGetOut* fade = truck->FindGetOutActivity(player.GetRef());
  ASSERT_NE(fade, nullptr);
  EXPECT_NEAR(fade->GetProgress(), 0.3f, 1e-5f);
  EXPECT_EQ(view.followed, nullptr);

  truck->Entity::SimulateAI(0.1f, 0);
  truck->Entity::SimulateAI(0.1f, 0);
  EXPECT_TRUE(truck->ContainsPerson(player.GetRef())) << "0.9 of the fade";
  truck->Entity::SimulateAI(0.1f, 0);
  EXPECT_FALSE(truck->ContainsPerson(player.GetRef()));
  EXPECT_TRUE(player->GetBrain()->IsFreeSoldier());
  EXPECT_EQ(view.followed, player.GetRef()) << "the camera follows the player out";
  EXPECT_EQ(GetOutActivities(*truck), 0);
  EXPECT_EQ(truck->GetDriver(), driver.GetRef());
  EXPECT_EQ(truck->GetCargo(0), nullptr);
}

TEST_F(TransportGetOut, TheActivityWaitsWhileTheVehicleMayNotBeLeftUnlessItEjects) {
  const struct {
    const char* what;
    float speed;
    bool engine;
    UIActionType action;
    bool leavesMoving;  // at the first step after the vehicle sped up
  } cases[] = {
      {"GetOut waits for the vehicle to stop", 2.0f, false, ATGetOut, false},
      {"Eject chosen while stopped with the engine on leaves moving", 2.0f, true, ATEject, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    view.person = nullptr;
    if (c.engine) truck->EngineOn();
    truck->PerformAction(ActionBasic(c.action, truck.GetRef()), rider->GetBrain());
    ASSERT_EQ(GetOutActivities(*truck), 1);
    EXPECT_EQ(truck->FindGetOutActivity(rider.GetRef())->GetEject(), c.action == ATEject);
    truck->SetSpeed(Vector3(0.0f, 0.0f, c.speed));
    truck->Entity::SimulateAI(0.1f, 0);
    EXPECT_EQ(!truck->ContainsPerson(rider.GetRef()), c.leavesMoving);
    truck->SetSpeed(Vector3(0.0f, 0.0f, 0.0f));
    truck->Entity::SimulateAI(0.1f, 0);
    EXPECT_FALSE(truck->ContainsPerson(rider.GetRef())) << "stopped, he leaves";
    EXPECT_EQ(GetOutActivities(*truck), 0);
  }
}

TEST_F(TransportGetOut, AnEjectFromAMovingVehicleLeavesAtOnceAndTakesTheCameraAlong) {
  truck->SetSpeed(Vector3(0.0f, 0.0f, 3.0f));
  truck->PerformAction(ActionBasic(ATEject, truck.GetRef()), player->GetBrain());
  EXPECT_FALSE(truck->ContainsPerson(player.GetRef()));
  EXPECT_EQ(GetOutActivities(*truck), 0);
  EXPECT_EQ(view.followed, player.GetRef());
}

TEST_F(TransportGetOut, ALockedVehicleKeepsAPlayersFollowerInButLetsThePlayerOut) {
  Ref<AIGroup> group(new AIGroup());
  group->AddUnit(player->GetBrain());
  group->AddUnit(rider->GetBrain());
  group->SetLeader(player->GetBrain());
  truck->lock = Transport::kLocked;
  truck->AddGetOutUnit(rider->GetBrain());
  EXPECT_FALSE(truck->UnitGetOut(rider->GetBrain(), false));
  EXPECT_TRUE(truck->ContainsPerson(rider.GetRef()));
  EXPECT_FALSE(truck->IsGettingOut(rider->GetBrain())) << "a refused unit leaves the get-out list";
  // Led by an AI leader the follower may go.
  group->SetLeader(driver->GetBrain());
  EXPECT_TRUE(truck->UnitGetOut(rider->GetBrain(), false));
  // The player himself always may (a locked vehicle offers him no action, a script may ask).
  EXPECT_TRUE(truck->UnitGetOut(player->GetBrain(), false));
  // Nobody dead gets out this way.
  driver->GetBrain()->SetLifeState(AIBrain::kLifeDead);
  EXPECT_FALSE(truck->UnitGetOut(driver->GetBrain(), false));
  EXPECT_EQ(truck->GetDriver(), driver.GetRef());
}

TEST_F(TransportGetOut, TheCameraFollowsThePlayersPersonWhateverHisUnitsFlag) {
  // The world knows its player by his person; his unit need not carry the player flag.
  player->GetBrain()->SetPlayer(false);
  ASSERT_TRUE(truck->UnitGetOut(rider->GetBrain(), false));
  EXPECT_EQ(view.followed, nullptr) << "someone else's leaving keeps the camera";
  ASSERT_TRUE(truck->UnitGetOut(player->GetBrain(), false));
  EXPECT_EQ(view.followed, player.GetRef());
}

// Ground at a height of 5 m, roads included.
class RaisedGround : public LandscapeSurface {
public:
  RaisedGround() : previous_(SetLandscapeSurface(this)) {}
  ~RaisedGround() override { SetLandscapeSurface(previous_); }
  float SurfaceY(float, float, float* dX, float* dZ) const override {
    if (dX) *dX = 0.0f;
    if (dZ) *dZ = 0.0f;
    return 5.0f;
  }
  float RoadSurfaceY(const Vector3& p, float* dX, float* dZ) const override { return SurfaceY(p.x, p.z, dX, dZ); }

private:
  const LandscapeSurface* previous_;
};

TEST_F(TransportGetOut, TheSoldierStandsOnTheGroundBelowHisGetOutPlace) {
  // The truck has no get-in memory points: the fallback place lies a metre above its origin.
  RaisedGround ground;
  struct Case {
    float truckY;
    bool eject;
    float expectY;
  } cases[] = {
      {5.8f, false, 5.0f},   // standing on the ground
      {4.5f, false, 5.0f},   // sunk in: the place lies below the ground
      {5.8f, true, 5.0f},    // an ejection through the door of a ground vehicle
      {40.0f, false, 5.0f},  // a door far above the ground still lets out onto it
      {40.0f, true, 41.0f},  // an ejection high above keeps its height
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "truck at " << c.truckY << (c.eject ? ", eject" : ""));
    Ref<Transport> vehicle(new Transport(type.GetRef()));
    vehicle->SetTransform(Matrix4P(M3Identity, Vector3(10.0f, c.truckY, 20.0f)));
    Ref<Person> soldier = Soldier(false);
    vehicle->GetInCargo(soldier.GetRef(), false, 0);
    ASSERT_TRUE(vehicle->UnitGetOut(soldier->GetBrain(), c.eject));
    EXPECT_FLOAT_EQ(soldier->Position().y, c.expectY);
    EXPECT_FLOAT_EQ(soldier->Position().x, 10.0f);
    EXPECT_FLOAT_EQ(soldier->Position().z, 20.0f);
  }
}

// A due bail-out sends each living AI soldier out through his unit's get-out: he leaves the
// get-out list, a stopping driver goes back to WAIT, and his group drops its assignments to the
// vehicle, also of a unit already outside; the player stays in. A LOCKED vehicle of a group a
// player leads keeps the AI follower in, as his own get-out would.
TEST_F(TransportGetOut, ABailOutGoesThroughTheUnitsGetOutAndTheGroupLeavesTheVehicle) {
  Ref<AIGroup> group(new AIGroup());
  Ref<Person> walker = Soldier(false);
  for (Person* p : {driver.GetRef(), rider.GetRef(), walker.GetRef()}) group->AddUnit(p->GetBrain());
  group->SetLeader(driver->GetBrain());
  truck->SetDriverAssigned(driver->GetBrain());
  truck->SetCargoAssigned(1, rider->GetBrain());
  truck->SetCargoAssigned(2, walker->GetBrain());
  for (Person* p : {driver.GetRef(), rider.GetRef(), walker.GetRef()}) p->GetBrain()->SetVehicleAssigned(truck.GetRef());
  truck->AddGetOutUnit(rider->GetBrain());
  driver->GetBrain()->SetPlanningState(AIBrain::kPlanStopping);
  const Time at(100000);
  truck->ScheduleBailOut(at);
  ASSERT_TRUE(truck->BailOutIfDue(truck->BailOutTime()));

  EXPECT_FALSE(truck->ContainsPerson(driver.GetRef()));
  EXPECT_FALSE(truck->ContainsPerson(rider.GetRef()));
  EXPECT_EQ(truck->GetCargo(0), player.GetRef()) << "the player stays";
  EXPECT_FALSE(truck->IsGettingOut(rider->GetBrain()));
  EXPECT_EQ(driver->GetBrain()->GetPlanningState(), AIBrain::kPlanWait);
  for (Person* p : {driver.GetRef(), rider.GetRef(), walker.GetRef()}) {
    EXPECT_EQ(p->GetBrain()->GetVehicleAssigned(), nullptr);
  }
  EXPECT_EQ(truck->GetDriverAssigned(), nullptr);
  EXPECT_EQ(truck->GetCargoAssigned(1), nullptr);
  EXPECT_EQ(truck->GetCargoAssigned(2), nullptr);

  Ref<Transport> locked(new Transport(type.GetRef()));
  Ref<Person> follower = Soldier(false);
  locked->GetInCargo(player.GetRef(), false, 0);
  locked->GetInCargo(follower.GetRef(), false, 1);
  Ref<AIGroup> led(new AIGroup());
  led->AddUnit(player->GetBrain());
  led->AddUnit(follower->GetBrain());
  led->SetLeader(player->GetBrain());
  follower->GetBrain()->SetVehicleAssigned(locked.GetRef());
  locked->lock = Transport::kLocked;
  locked->ScheduleBailOut(at);
  ASSERT_TRUE(locked->BailOutIfDue(locked->BailOutTime()));
  EXPECT_EQ(locked->GetCargo(1), follower.GetRef());
  EXPECT_EQ(follower->GetBrain()->GetVehicleAssigned(), locked.GetRef());
}

// Bailing out, each living gunner ejects on his own: out through his unit's get-out at his
// turret's get-out place, his unit forgets the vehicle (his turret and his assigned vehicle),
// group or none, and his group is not told to leave it (a walker keeps his seat). A gunner the
// lock keeps in (a player leads his group) stays, assigned as he was.
TEST_F(TransportGetOut, ABailingOutGunnerEjectsAndForgetsTheVehicle) {
  Ref<TransportType> armed = TruckType();
  armed->turretTypes = {new TurretType(true), new TurretType(false)};
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "locked, a player's group" : "unlocked");
    Ref<Transport> vehicle(new Transport(armed.GetRef()));
    vehicle->SetTransform(Matrix4P(M3Identity, Vector3(10.0f, 0.0f, 20.0f)));
    Turret* gun = vehicle->Turrets()[0].get();
    Turret* side = vehicle->Turrets()[1].get();
    Ref<Person> grouped = Soldier(false), alone = Soldier(false), walker = Soldier(false);
    Ref<AIGroup> group(new AIGroup());
    group->AddUnit(grouped->GetBrain());
    group->AddUnit(walker->GetBrain());
    if (locked) {
      group->AddUnit(player->GetBrain());
      group->SetLeader(player->GetBrain());
      vehicle->lock = Transport::kLocked;
    }
    vehicle->GetInTurret(gun, grouped.GetRef(), false);
    vehicle->GetInTurret(side, alone.GetRef(), false);
    gun->SetAssignedGunner(grouped->GetBrain());
    side->SetAssignedGunner(alone->GetBrain());
    vehicle->SetCargoAssigned(0, walker->GetBrain());
    for (Person* p : {grouped.GetRef(), alone.GetRef(), walker.GetRef()}) {
      p->GetBrain()->SetVehicleAssigned(vehicle.GetRef());
    }
    const Vector3 door = vehicle->FirstGetInPlacement(GetInPoints()).Position();
    vehicle->ScheduleBailOut(Time(100000));
    ASSERT_TRUE(vehicle->BailOutIfDue(vehicle->BailOutTime()));

    EXPECT_EQ(gun->GetGunner(), locked ? grouped.GetRef() : nullptr);
    EXPECT_EQ(gun->GetAssignedGunner(), locked ? grouped->GetBrain() : nullptr);
    EXPECT_EQ(grouped->GetBrain()->GetVehicleAssigned(), locked ? vehicle.GetRef() : nullptr);
    EXPECT_EQ(side->GetGunner(), nullptr) << "in no group, the lock keeps nobody";
    EXPECT_EQ(side->GetAssignedGunner(), nullptr);
    EXPECT_EQ(alone->GetBrain()->GetVehicleAssigned(), nullptr);
    EXPECT_TRUE(alone->GetBrain()->IsFreeSoldier());
    EXPECT_NEAR(alone->Position().x, door.x, 1e-5f) << "no offset";
    EXPECT_NEAR(alone->Position().z, door.z, 1e-5f);
    EXPECT_EQ(vehicle->GetCargoAssigned(0), walker->GetBrain());
    EXPECT_EQ(walker->GetBrain()->GetVehicleAssigned(), vehicle.GetRef());
  }
}

// The dead thrown out by the type's ejection keys lose their seat assignments and their
// assigned vehicle, and leave the get-out list.
TEST_F(TransportGetOut, TheDeadThrownOutAreNoLongerAssignedToTheVehicle) {
  Ref<TransportType> bodies = TruckType();
  bodies->ejectDeadDriver = true;
  bodies->ejectDeadCargo = true;
  Ref<Transport> vehicle(new Transport(bodies.GetRef()));
  Ref<Person> deadDriver = Soldier(false), deadRider = Soldier(false);
  vehicle->GetInDriver(deadDriver.GetRef(), false);
  vehicle->GetInCargo(deadRider.GetRef(), false, 2);
  vehicle->SetDriverAssigned(deadDriver->GetBrain());
  vehicle->SetCargoAssigned(2, deadRider->GetBrain());
  vehicle->AddGetOutUnit(deadRider->GetBrain());
  for (Person* p : {deadDriver.GetRef(), deadRider.GetRef()}) {
    p->GetBrain()->SetVehicleAssigned(vehicle.GetRef());
    p->SetIsDead(true);
  }
  vehicle->CrewReactions(Time(100000));
  EXPECT_EQ(vehicle->GetDriver(), nullptr);
  EXPECT_EQ(vehicle->GetCargo(2), nullptr);
  EXPECT_EQ(vehicle->GetDriverAssigned(), nullptr);
  EXPECT_EQ(vehicle->GetCargoAssigned(2), nullptr);
  EXPECT_FALSE(vehicle->IsGettingOut(deadRider->GetBrain()));
  for (Person* p : {deadDriver.GetRef(), deadRider.GetRef()}) EXPECT_EQ(p->GetBrain()->GetVehicleAssigned(), nullptr);
}

TEST_F(TransportGetOut, TheGetOutQueueLetsItsUnitsOutThroughTheActivity) {
  view.person = nullptr;
  driver->GetBrain()->SetPlanningState(AIBrain::kPlanStopped);
  truck->UnitStartsGetOut(rider->GetBrain());
  truck->UnitStartsGetOut(player->GetBrain());
  ASSERT_TRUE(truck->ProcessGetOutQueue(Time(1000)));
  EXPECT_EQ(GetOutActivities(*truck), 1);
  EXPECT_FALSE(truck->ProcessGetOutQueue(Time(1500))) << "the next one follows 2 s later";
  truck->Entity::SimulateAI(0.1f, 0);
  EXPECT_EQ(truck->CargoCount(), 1);
  EXPECT_EQ(truck->GettingOutCount(), 1) << "the one who left is off the list";
  ASSERT_TRUE(truck->ProcessGetOutQueue(Time(3000)));
  truck->Entity::SimulateAI(0.1f, 0);
  EXPECT_EQ(truck->CargoCount(), 0);
  EXPECT_FALSE(truck->ProcessGetOutQueue(Time(5000)));
  EXPECT_EQ(driver->GetBrain()->GetPlanningState(), AIBrain::kPlanWait) << "nobody waits: the driver drives on";
}

// The units gone since they were listed leave the lists of those getting in and out, the others
// kept; each list is kept so whatever the other holds.
TEST_F(TransportGetOut, UnitsGoneFromTheWorldLeaveTheGetInAndGetOutLists) {
  for (const bool gettingIn : {true, false}) {
    SCOPED_TRACE(gettingIn ? "getting in" : "getting out");
    Ref<Transport> vehicle(new Transport(type.GetRef()));
    Ref<Person> first = Soldier(false), gone = Soldier(false), last = Soldier(false);
    for (Person* p : {first.GetRef(), gone.GetRef(), last.GetRef()}) {
      if (gettingIn) {
        vehicle->UnitStartsGetIn(p->GetBrain(), Time(1000));
      } else {
        vehicle->AddGetOutUnit(p->GetBrain());
      }
    }
    const auto count = [&] { return gettingIn ? vehicle->GettingInCount() : vehicle->GettingOutCount(); };
    ASSERT_EQ(count(), 3);
    gone->SetBrain(nullptr);
    vehicle->CompactCrewMovement();
    EXPECT_EQ(count(), 2);
    for (Person* p : {first.GetRef(), last.GetRef()}) {
      EXPECT_TRUE(gettingIn ? vehicle->IsGettingIn(p->GetBrain()) : vehicle->IsGettingOut(p->GetBrain()));
    }
    EXPECT_EQ(gettingIn ? vehicle->GettingOutCount() : vehicle->GettingInCount(), 0);
  }
}

TEST_F(TransportGetOut, TheActivitySavesItsPersonEjectAndProgress) {
  SavedObjects objects;
  DamageServices* previous = SetDamageServices(&objects);
  player->SetObjectId(ObjectId(7));
  objects.objects[7] = player.GetRef();
  ActivityGetOut::Register();
  view.person = player.GetRef();
  truck->AddActivity(new ActivityGetOut(player.GetRef(), true));
  truck->Entity::SimulateAI(0.1f, 0);
  const ActivityGetOut* stepped = truck->FindGetOutActivity(player.GetRef());
  ASSERT_NE(stepped, nullptr);
  ParamArchiveSave save(20);
  ASSERT_EQ(const_cast<ActivityGetOut*>(stepped)->Serialize(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  Ref<EntityActivity> made(CreateEntityActivity("GetOut"));
  auto* loaded = dynamic_cast<ActivityGetOut*>(made.GetRef());
  ASSERT_NE(loaded, nullptr);
  for (int pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
    ParamArchiveLoad load;
    ASSERT_TRUE(load.LoadStream(in));
    load.SetPass(pass);
    ASSERT_EQ(loaded->Serialize(load), LSOK) << text;
  }
  EXPECT_EQ(loaded->GetPerson(), player.GetRef());
  EXPECT_TRUE(loaded->GetEject());
  EXPECT_NEAR(loaded->GetProgress(), 0.3f, 1e-5f);
  SetDamageServices(previous);
}

TEST_F(TransportGetOut, TurningOutOfTheGunnersViewSwitchesToTheInternalOneAtOnce) {
  type->hideProxyInCombat = true;
  const struct {
    const char* what;
    UIActionType action;
    int mode;
    bool cameraOnHim;
    int expectedMode;
  } cases[] = {
      {"turn out in the gunner's view", ATTurnOut, 1, true, 0},
      {"turn in keeps the gunner's view", ATTurnIn, 1, true, 1},
      {"the external view stays", ATTurnOut, 2, true, 2},
      {"someone else's turn out leaves the camera alone", ATTurnOut, 1, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view.mode = c.mode;
    view.switches = 0;
    view.person = c.cameraOnHim ? driver.GetRef() : player.GetRef();
    truck->PerformAction(ActionBasic(c.action, truck.GetRef()), driver->GetBrain());
    EXPECT_EQ(view.mode, c.expectedMode);
    EXPECT_EQ(truck->driverHiddenWanted, c.action == ATTurnIn ? 1.0f : 0.0f);
  }
}

}  // namespace transport_getout_test
