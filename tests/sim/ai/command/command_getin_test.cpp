// The GET IN and GET OUT machines, run through the subgroup's command machine over a vehicle
// whose crew services the test scripts: whether it stands, where its boarding position lies,
// its get-out list and the free part of a straight way.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "terrain/landscape.hpp"
#include "tests/sim/ai/ai_fixture.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

class ScriptedCrewServices : public CommandVehicleServices {
public:
  bool IsTransport(const Object* object) const override { return object && object == vehicle; }
  bool IsAbleToMove(const Entity&) const override { return ableToMove; }
  bool IsStopped(const Entity&) const override { return stopped; }
  Vector3 GetInPosition(const Entity& v, const AIBrain&) const override { return v.Position() + boardingOffset; }
  bool CanGetIn(const Entity&, const Entity*) const override { return room; }
  void OfferGetIn(Entity&, AIBrain&) override { offers++; }
  void CancelGetIn(Entity&, AIBrain&) override { cancels++; }
  bool ProcessGetIn(Entity& v, AIBrain& unit) override {
    if (!room) return false;
    unit.GetPerson()->SetInVehicle(1);
    unit.GetPerson()->SetInVehicleLink(&v);
    return true;
  }
  void AddGetOutUnit(Entity&, AIBrain& unit) override { Add(unit); }
  void WaitForGetOut(Entity&, AIBrain& unit) override { Add(unit); }
  void RemoveGetOutUnit(Entity&, AIBrain& unit) override { getOut.erase(std::remove(getOut.begin(), getOut.end(), &unit), getOut.end()); }
  bool IsInGetOutList(const Entity&, const AIBrain& unit) const override {
    return std::find(getOut.begin(), getOut.end(), &unit) != getOut.end();
  }
  Time GetOutWaitTime(const Entity&) const override { return getOutWait; }
  void SetGetOutWaitTime(Entity&, Time t) override { getOutWait = t; }
  float FreeFraction(const Entity& mover, const Vector3& from, const Vector3& to) const override {
    return worldWay ? CommandVehicleServices::FreeFraction(mover, from, to) : freeFraction;
  }

  const Object* vehicle = nullptr;
  bool ableToMove = true, stopped = true, room = true;
  Vector3 boardingOffset{3.0f, 0.0f, 0.0f};
  float freeFraction = 1.0f;
  // The free part of a way from the shipped line test through the world's objects.
  bool worldWay = false;
  int offers = 0, cancels = 0;
  std::vector<const AIBrain*> getOut;
  Time getOutWait{Time::kMax};

private:
  void Add(AIBrain& unit) {
    if (!IsInGetOutList(*static_cast<const Entity*>(vehicle), unit)) getOut.push_back(&unit);
  }
};

class GetInCommandTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    center = new AICenter(TWest, 1);
    saved_ = SetCommandVehicleServices(&crew);
  }
  void TearDown() override {
    SetCommandVehicleServices(saved_);
    AITest::TearDown();
  }
  // A fresh group with a vehicle at the origin, for each case of a table.
  void NewGroup() {
    group = new AIGroup();
    center->AddGroup(group.GetRef());
    truck = Vehicle(Type("truck"), Vector3(0, 0, 0), TWest);
    crew = ScriptedCrewServices();
    crew.vehicle = truck;
  }
  AIUnit* Soldier(const Vector3& at, bool assigned = true, EntityAIType* type = nullptr) {
    if (!type) type = Type("soldier");
    type->_precision = 1.0f;
    Ref<Person> person(new Person(type));
    person->SetPosition(at);
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons.Add(Ref<Entity>(person.GetRef()));
    group->AddUnit(unit.GetRef());
    if (!group->GetLeader()) {
      group->SetLeader(unit.GetRef());
      group->GetMainSubgroup()->SelectLeader(unit.GetRef());
    }
    if (assigned) unit->SetVehicleAssigned(truck);
    return unit.GetRef();
  }
  void Seat(AIUnit* unit, Entity* vehicle) {
    unit->GetPerson()->SetInVehicle(1);
    unit->GetPerson()->SetInVehicleLink(vehicle);
  }
  void Unseat(AIUnit* unit) {
    unit->GetPerson()->SetInVehicle(0);
    unit->GetPerson()->SetInVehicleLink(nullptr);
  }
  AISubgroup* Main() { return group->GetMainSubgroup(); }
  void Give(CommandMessage type, Object* target) {
    Command c;
    c.message = type;
    c.target = PinnedSoftLink<Object>(target);
    c.context = CCAuto;
    Main()->ReceiveCommand(c);
  }
  std::string StateName() { return Main()->HasCommand() ? Main()->GetFSM(Main()->Size() - 1)->GetStateName() : "none"; }
  // Runs the machine until its top command is in the state (true) or the steps are spent.
  bool RunUntil(const char* state, int steps) {
    for (int i = 0; i < steps && StateName() != state; i++) Main()->RunCommands();
    return StateName() == state;
  }

  Ref<AICenter> center;
  Ref<AIGroup> group;
  ai_test::TestVehicle* truck = nullptr;
  RefArray<Entity> persons;
  ScriptedCrewServices crew;

private:
  CommandVehicleServices* saved_ = nullptr;
};

TEST_F(GetInCommandTest, APlayerLedGetInNeverMovesTheSubgroupAndSucceedsOnceHeSits) {
  NewGroup();
  AIUnit* player = Soldier(Vector3(40, 0, 0), false);
  player->SetPlayer(true);
  Give(CmdGetIn, truck);
  for (int i = 0; i < 5; i++) Main()->RunCommands();
  EXPECT_EQ(StateName(), "GetIn");
  EXPECT_EQ(crew.offers, 1) << "the vehicle waits for him";
  Seat(player, truck);
  Main()->RunCommands();
  Main()->RunCommands();
  EXPECT_FALSE(Main()->HasCommand());
  EXPECT_EQ(Main()->GoPlannedCount(), 0);
  EXPECT_EQ(Main()->GoDirectCount(), 0);
  EXPECT_EQ(crew.cancels, 1) << "and stops waiting once the command ends";
}

TEST_F(GetInCommandTest, AnAIGetInWalksToTheMeetingPointThenStraightInAndSucceedsSeated) {
  NewGroup();
  AIUnit* leader = Soldier(Vector3(60, 0, 0));
  Give(CmdGetIn, truck);
  Main()->RunCommands();
  ASSERT_EQ(StateName(), "Move");
  // The stopped truck is met on the circle of 1.4 R + 3.5 (R = 0) toward the boarding position.
  EXPECT_NEAR(Main()->GetWantedPosition().x, 3.5f, 1e-4f);
  EXPECT_NEAR(Main()->GetWantedPosition().z, 0.0f, 1e-4f);
  Main()->RunCommands();
  EXPECT_EQ(StateName(), "Move") << "45 m from the meeting point, farther than 2.5 R + 15";
  leader->GetPerson()->SetPosition(Vector3(5, 0, 0));
  ASSERT_TRUE(RunUntil("Walk", 3)) << "on foot, GetOut passes at once";
  Main()->RunCommands();
  ASSERT_EQ(StateName(), "Direct") << "the door test passes beside the boarding position";
  EXPECT_EQ(Main()->GoDirectCount(), 1);
  EXPECT_NEAR(Main()->GetWantedPosition().x, 3.0f, 1e-4f);
  leader->GetPerson()->SetPosition(Vector3(3.5f, 0, 0));
  Main()->RunCommands();
  EXPECT_EQ(StateName(), "GetIn") << "within his precision of the boarding position";
  EXPECT_EQ(leader->GetPlanningMode(), PMDoNotPlan);
  for (int i = 0; i < 3 && Main()->HasCommand(); i++) Main()->RunCommands();
  ASSERT_FALSE(Main()->HasCommand()) << StateName();
  EXPECT_EQ(leader->GetVehicle(), truck);
  EXPECT_EQ(Main()->LastAnswer(), AICommandCompleted);
}

TEST_F(GetInCommandTest, OnlyALeaderFarFromTheVehicleOrdersHisUnitsIn) {
  struct Case {
    float distance;
    int getInOrders;
  } cases[] = {{150.0f, 0}, {250.0f, 1}};
  for (const Case& c : cases) {
    NewGroup();
    AIUnit* leader = Soldier(Vector3(0, 0, c.distance));
    AIUnit* other = Soldier(Vector3(5, 0, c.distance));
    Give(CmdGetIn, truck);
    Main()->RunCommands();
    ASSERT_EQ(StateName(), "Move");
    EXPECT_EQ(leader->GetInOrders(), c.getInOrders) << c.distance;
    EXPECT_EQ(other->GetInOrders(), c.getInOrders) << c.distance;
  }
}

TEST_F(GetInCommandTest, AMovingVehicleIsMet30MetresAlongWorldXFromWhereItWillBe) {
  const Vector3 speeds[] = {Vector3(10, 0, 0), Vector3(0, 0, 10), Vector3(-7, 0, 7)};
  for (const Vector3& speed : speeds) {
    NewGroup();
    Soldier(Vector3(0, 0, -300));
    truck->SetSpeed(speed);
    crew.stopped = false;
    Give(CmdGetIn, truck);
    Main()->RunCommands();
    const Vector3 expected = truck->Position() + truck->Speed() * 2.0f + Vector3(30, 0, 0);
    EXPECT_NEAR(Main()->GetWantedPosition().x, expected.x, 1e-3f) << speed.x << ", " << speed.z;
    EXPECT_NEAR(Main()->GetWantedPosition().z, expected.z, 1e-3f) << speed.x << ", " << speed.z;
  }
}

// From "Walk", beside the vehicle (within 3.5 m of the meeting point at (3.5, 0, 0)): he boards
// only on the side of his boarding position (3, 0, 0) and with less than a metre of his way
// blocked.
TEST_F(GetInCommandTest, TheDoorTestBoardsOnlyFromTheBoardingSideWithAFreeWay) {
  struct Case {
    const char* name;
    Vector3 at;
    float freeFraction;
    const char* next;
  } cases[] = {
      {"outside the boarding position", Vector3(5, 0, 0), 1.0f, "Direct"},
      {"two metres out, 0.8 m of them blocked", Vector3(5, 0, 0), 0.6f, "Direct"},
      {"two metres out, 1.2 m of them blocked", Vector3(5, 0, 0), 0.4f, "Walk"},
      {"round the vehicle at 104 degrees", Vector3(2.5f, 0, -2), 1.0f, "Walk"},
      {"round the vehicle at 46 degrees", Vector3(5, 0, 2.071f), 1.0f, "Walk"},
      {"round the vehicle at 40 degrees", Vector3(5, 0, 1.678f), 1.0f, "Direct"},
  };
  for (const Case& c : cases) {
    NewGroup();
    AIUnit* leader = Soldier(c.at);
    crew.freeFraction = c.freeFraction;
    Give(CmdGetIn, truck);
    ASSERT_TRUE(RunUntil("Walk", 4)) << c.name;
    Main()->RunCommands();
    EXPECT_EQ(StateName(), c.next) << c.name;
    if (std::string(c.next) == "Walk") {
      // Arriving by his path boards all the same.
      leader->SetPlanningState(AIBrain::kPlanOK);
      Main()->RunCommands();
      EXPECT_EQ(StateName(), "Direct") << c.name;
    }
  }
}

// The same door test with the way measured through the world: a wall by the door, across his
// way from (5, 0, 0) to the boarding position (3, 0, 0), keeps him walking; a step just at the
// door, which blocks the last 0.3 m, does not.
TEST_F(GetInCommandTest, TheDoorTestMeasuresHisWayAgainstTheObjectsByTheDoor) {
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(16, 50.0f);
  struct Case {
    const char* name;
    float x0, x1;  // the obstacle's extent along x (none when equal)
    const char* next;
  } cases[] = {
      {"nothing by the door", 0.0f, 0.0f, "Direct"},
      {"a wall across his way", 3.9f, 4.1f, "Walk"},
      {"a step at the door", 2.9f, 3.3f, "Direct"},
      {"a wall behind him", 5.5f, 5.7f, "Direct"},
  };
  int number = 0;
  for (const Case& c : cases) {
    Ref<Object> obstacle;
    if (c.x1 > c.x0) {
      const float half = (c.x1 - c.x0) * 0.5f;
      Ref<LODShape> model = landscape_test::ModelOf(
          "wall", {{landscape_test::BoxGeometry({{{-half, 0, -1}, {half, 2, 1}}}), Resolution::kGeometry}});
      obstacle = landscape_test::StaticAt(model, Vector3(c.x0 + half, 0, 0), ++number);
      land.AddObject(obstacle);
    }
    NewGroup();
    crew.worldWay = true;
    AIUnit* leader = Soldier(Vector3(5, 0, 0));
    Give(CmdGetIn, truck);
    ASSERT_TRUE(RunUntil("Walk", 4)) << c.name;
    Main()->RunCommands();
    EXPECT_EQ(StateName(), c.next) << c.name;
    (void)leader;
    if (obstacle) land.RemoveObject(obstacle);
  }
}

// A field the leader cannot stand on: the meeting point moves to the centre of the nearest
// landscape square he can stand on, and stays where it is on one he can.
class MarshType : public EntityAIType {
public:
  using EntityAIType::EntityAIType;
  float GetFieldCost(int geography, int) const override { return (geography & 4) != 0 ? 1e30f : 1.0f; }
};

// The ground rises 1 m in 10 towards east, so the moved point stands higher than the first.
TEST_F(GetInCommandTest, TheMeetingPointIsMovedToAFieldTheLeaderCanStandOnAtItsHeight) {
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(16, 50.0f);
  for (int x = 0; x < 16; x++) {
    for (int z = 0; z < 16; z++) land.SetHeight(x, z, 5.0f * static_cast<float>(x));
  }
  Landscape* previous = TheLandscape;
  TheLandscape = &land;
  Ref<MarshType> marsh(new MarshType("marsh walker"));
  struct Case {
    const char* name;
    bool blocked;
    Vector3 meeting;
  } cases[] = {
      // The truck at (400, 40, 400), its boarding position 3 m east: met 3.5 m east of it.
      {"firm ground", false, Vector3(403.5f, 40.35f, 400)},
      // Every square is marsh but (9, 8), whose centre is (475, 425), 47.5 m up.
      {"in the marsh", true, Vector3(475, 47.5f, 425)},
  };
  for (const Case& c : cases) {
    for (int x = 0; x < 16; x++) {
      for (int z = 0; z < 16; z++) land.SetGeography(x, z, c.blocked && !(x == 9 && z == 8) ? 4 : 0);
    }
    NewGroup();
    truck->SetPosition(Vector3(400, 40, 400));
    Soldier(Vector3(400, 40, 700), true, marsh.GetRef());
    Give(CmdGetIn, truck);
    Main()->RunCommands();
    ASSERT_EQ(StateName(), "Move") << c.name;
    EXPECT_NEAR((Main()->GetWantedPosition() - c.meeting).Size(), 0.0f, 1e-3f) << c.name;
  }
  TheLandscape = previous;
}

// The shipped contact test of "Direct": a man a little over a metre beside a truck's side is
// well inside its bounding sphere but touches nothing; moved 0.1 m he meets the truck only when
// the gap is under 0.1 m and he faces it.
TEST_F(GetInCommandTest, TheContactTestMeetsTheShapesNotTheirSpheres) {
  // The truck: 2.5 m wide, 2.5 m high, 8 m long about its origin (radius about 4.9 m).
  Ref<LODShape> truckModel = landscape_test::ModelOf(
      "truck", {{landscape_test::BoxGeometry({{{-1.25f, 0, -4}, {1.25f, 2.5f, 4}}}), Resolution::kGeometry}});
  Ref<LODShape> manModel = landscape_test::ModelOf(
      "man", {{landscape_test::BoxGeometry({{{-0.25f, 0, -0.25f}, {0.25f, 1.8f, 0.25f}}}), Resolution::kGeometry}});
  ASSERT_GT(truckModel->BoundingSphere(), 4.5f);
  struct Case {
    const char* name;
    float x;       // his centre's distance east of the truck's
    float facing;  // his heading along x: -1 towards the truck, +1 away
    bool touches;
  } cases[] = {
      {"a metre from its side", 2.5f, -1.0f, false},
      {"5 cm from its side, facing it", 1.55f, -1.0f, true},
      {"5 cm from its side, facing away", 1.55f, 1.0f, false},
      {"15 cm from its side", 1.65f, -1.0f, false},
      {"pressed into it, facing away", 1.3f, 1.0f, true},
      {"pressed into it, facing it", 1.3f, -1.0f, true},
  };
  Ref<Entity> truckEntity = landscape_test::EntityAt(truckModel, Vector3(100, 0, 100));
  for (const Case& c : cases) {
    Ref<Entity> man = landscape_test::EntityAt(manModel, Vector3(100 + c.x, 0, 100));
    Matrix4P pose = M4Identity;
    pose.SetDirectionAndUp(Vector3(c.facing, 0, 0), Vector3(0, 1, 0));
    pose.SetPosition(Vector3(100 + c.x, 0, 100));
    man->SetTransform(pose);
    const Vector3 ahead = man->Position() + man->Orientation().Direction() * 0.1f;
    EXPECT_LT((ahead - truckEntity->Position()).Size(), truckModel->BoundingSphere() + manModel->BoundingSphere())
        << c.name;
    EXPECT_EQ(CommandVehicleServices().Touches(*man, ahead, *truckEntity), c.touches) << c.name;
  }
}

// In "Direct" a leader inside the truck's bounding sphere but short of his boarding position,
// touching nothing, goes on to it instead of boarding where he stands.
TEST_F(GetInCommandTest, DirectBoardsOnlyAtTheBoardingPositionWhenNothingIsTouched) {
  Ref<LODShape> truckModel = landscape_test::ModelOf(
      "truck", {{landscape_test::BoxGeometry({{{-1.25f, 0, -4}, {1.25f, 2.5f, 4}}}), Resolution::kGeometry}});
  struct Case {
    const char* name;
    Vector3 at;
    const char* next;
  } cases[] = {
      // The boarding position is (3, 0, 0); his precision is 1 m.
      {"1.5 m short of it, inside the sphere", Vector3(4.5f, 0, 0), "Direct"},
      {"at it", Vector3(3.2f, 0, 0), "GetIn"},
  };
  for (const Case& c : cases) {
    NewGroup();
    Ref<ai_test::TestVehicle> shaped(new ai_test::TestVehicle(Type("truck"), truckModel));
    shaped->SetPosition(Vector3(0, 0, 0));
    shaped->SetTrueSide(TWest);
    persons.Add(Ref<Entity>(shaped.GetRef()));
    truck = shaped.GetRef();
    crew.vehicle = truck;
    ASSERT_LT(c.at.Size(), truck->GetRadius()) << c.name;
    Soldier(c.at);
    Give(CmdGetIn, truck);
    ASSERT_TRUE(RunUntil("Direct", 6)) << c.name;
    Main()->RunCommands();
    EXPECT_EQ(StateName(), c.next) << c.name;
  }
}

TEST_F(GetInCommandTest, DirectGoesBackToWalkWhenTheBoardingPositionDrifts) {
  struct Case {
    float drift;
    const char* next;
  } cases[] = {{2.9f, "Direct"}, {3.0f, "Walk"}};
  for (const Case& c : cases) {
    NewGroup();
    Soldier(Vector3(5, 0, 0));
    Give(CmdGetIn, truck);
    ASSERT_TRUE(RunUntil("Direct", 6));
    crew.boardingOffset = crew.boardingOffset + Vector3(0, 0, c.drift);
    Main()->RunCommands();
    EXPECT_EQ(StateName(), c.next) << c.drift;
  }
}

TEST_F(GetInCommandTest, AGetInFailsForAVehicleNotAssignedUnableToMoveOrWithoutRoom) {
  struct Case {
    const char* name;
    bool assigned, ableToMove, room;
  } cases[] = {
      {"not the leader's assigned vehicle", false, true, true},
      {"unable to move", true, false, true},
      {"no place for him", true, true, false},
  };
  for (const Case& c : cases) {
    NewGroup();
    Soldier(Vector3(8, 0, 0), c.assigned);
    crew.ableToMove = c.ableToMove;
    crew.room = c.room;
    Give(CmdGetIn, truck);
    for (int i = 0; i < 6 && Main()->HasCommand(); i++) Main()->RunCommands();
    EXPECT_FALSE(Main()->HasCommand()) << c.name << " stays in " << StateName();
    EXPECT_EQ(Main()->LastAnswer(), AICommandFailed) << c.name;
  }
}

// The vehicle waits for the leader while the GET IN is on top: a command pushed over it
// withdraws him, its end announces him again.
TEST_F(GetInCommandTest, TheVehicleWaitsOnlyWhileTheGetInIsOnTop) {
  NewGroup();
  Soldier(Vector3(60, 0, 0));
  Give(CmdGetIn, truck);
  EXPECT_EQ(crew.offers, 1);
  Command wait;
  wait.message = CmdWait;
  wait.context = CCAuto;
  wait.time = now - 1.0f;
  Main()->ReceiveCommand(wait);
  EXPECT_EQ(crew.cancels, 1);
  for (int i = 0; i < 4 && Main()->Size() > 1; i++) Main()->RunCommands();
  EXPECT_EQ(crew.offers, 2);
  EXPECT_EQ(StateName(), "Move");
}

// A leader in another vehicle first gets a GET OUT of his own from the group, and the GET IN
// waits for it in "GetOut".
TEST_F(GetInCommandTest, ALeaderInAnotherVehicleIsGivenAGetOutFirst) {
  NewGroup();
  AIUnit* leader = Soldier(Vector3(5, 0, 0));
  ai_test::TestVehicle* car = Vehicle(Type("car"), Vector3(5, 0, 0), TWest);
  Seat(leader, car);
  const int ids = group->GetNextCommandId();
  Give(CmdGetIn, truck);
  Main()->RunCommands();
  Main()->RunCommands();
  ASSERT_EQ(Main()->Size(), 2);
  EXPECT_EQ(Main()->GetTask(1)->message, CmdGetOut);
  EXPECT_EQ(Main()->GetTask(1)->context, CCAutoSilent);
  EXPECT_EQ(Main()->GetTask(1)->id, ids);
  EXPECT_EQ(group->GetNextCommandId(), ids + 1);
  EXPECT_TRUE(group->HasPendingCommand(leader, CmdGetOut));
  EXPECT_EQ(Main()->GetFSM(0)->GetStateName(), std::string("GetOut"));
  // Out of the car, the GET OUT ends and the GET IN walks on.
  Unseat(leader);
  for (int i = 0; i < 6 && Main()->Size() > 1; i++) Main()->RunCommands();
  ASSERT_EQ(Main()->Size(), 1);
  EXPECT_EQ(Main()->GetTask(0)->message, CmdGetIn);
  EXPECT_EQ(StateName(), "Walk");
}

TEST_F(GetInCommandTest, AGetOutEndsOnceTheLeaderIsOutAndFailsWhenTheVehicleDropsHimInside) {
  struct Case {
    const char* name;
    bool dropped;
    int answer;
  } cases[] = {{"let out", false, AICommandCompleted}, {"dropped from the list inside", true, AICommandFailed}};
  for (const Case& c : cases) {
    NewGroup();
    AIUnit* leader = Soldier(Vector3(0, 0, 0));
    Seat(leader, truck);
    Give(CmdGetOut, nullptr);
    EXPECT_EQ(crew.getOut.size(), 1u) << c.name;
    EXPECT_EQ(crew.getOutWait, now + 2.0f) << c.name << ": a driverless vehicle lets him out within 2 s";
    for (int i = 0; i < 3; i++) Main()->RunCommands();
    ASSERT_EQ(StateName(), "GetOut") << c.name << ": he waits inside while listed";
    if (c.dropped) {
      crew.getOut.clear();
    } else {
      crew.getOut.clear();
      Unseat(leader);
    }
    for (int i = 0; i < 3 && Main()->HasCommand(); i++) Main()->RunCommands();
    EXPECT_FALSE(Main()->HasCommand()) << c.name << " stays in " << StateName();
    EXPECT_EQ(Main()->LastAnswer(), c.answer) << c.name;
  }
}

// The group's get-in orders: a unit ordered in gets a GET IN of his assigned vehicle, a seated
// unit that may not ride a GET OUT of his; each in a subgroup of his own, once.
TEST_F(GetInCommandTest, TheGroupOrdersInTheAssignedAndOutThoseWhoMayNotRide) {
  NewGroup();
  AIUnit* rider = Soldier(Vector3(0, 0, 0));
  AIUnit* walker = Soldier(Vector3(60, 0, 0));
  AIUnit* idle = Soldier(Vector3(70, 0, 0), false);
  Seat(rider, truck);
  walker->OrderGetIn(true);
  idle->OrderGetIn(true);
  rider->AllowGetIn(false);
  group->UpdateGetIn();
  group->UpdateGetIn();
  ASSERT_NE(rider->GetSubgroup(), walker->GetSubgroup());
  ASSERT_EQ(walker->GetSubgroup()->Size(), 1);
  EXPECT_EQ(walker->GetSubgroup()->GetTop()->message, CmdGetIn);
  EXPECT_EQ(walker->GetSubgroup()->GetTop()->target.GetLink(), truck);
  ASSERT_EQ(rider->GetSubgroup()->Size(), 1);
  EXPECT_EQ(rider->GetSubgroup()->GetTop()->message, CmdGetOut);
  EXPECT_FALSE(idle->GetSubgroup()->HasCommand()) << "no vehicle assigned";
}

}  // namespace
