// The planning of a unit whose vehicle cannot take up a planned way yet (a soldier finishing a
// move): a way of more than one leg is not planned anew until it can; a single leg is.

#include <gtest/gtest.h>

#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "terrain/landscape.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

// A person who answers whether he is ready as the test says.
class BusyPerson : public Person {
public:
  using Person::Person;
  bool IsReadyToMove() const override { return ready; }
  bool ready = true;
};

class UnitReadyToMove : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    center = new AICenter(TWest, 1);
    group = new AIGroup();
    center->AddGroup(group.GetRef());
    land.InitTerrainGrid(16, 50.0f);
    previous = TheLandscape;
    TheLandscape = &land;
    EntityAIType* type = Type("soldier");
    type->maxSpeed = 18.0f;
    person = new BusyPerson(type);
    person->SetPosition(Vector3(20, 0, 20));
    Ref<AIUnit> made(new AIUnit(person.GetRef()));
    person->SetBrain(made.GetRef());
    group->AddUnit(made.GetRef());
    group->SetLeader(made.GetRef());
    group->GetMainSubgroup()->SelectLeader(made.GetRef());
    unit = made.GetRef();
  }
  void TearDown() override {
    TheLandscape = previous;
    AITest::TearDown();
  }
  // Think steps 100 ms apart; whether any answered true.
  bool Steps(int steps) {
    bool answered = false;
    for (int i = 0; i < steps; i++) {
      now = now + 0.1f;
      if (unit->Think(TPStrategic)) answered = true;
    }
    return answered;
  }

  Landscape land{nullptr, nullptr};
  Landscape* previous = nullptr;
  Ref<AICenter> center;
  Ref<AIGroup> group;
  Ref<BusyPerson> person;
  AIUnit* unit = nullptr;
};

TEST_F(UnitReadyToMove, AWayOfMoreThanOneLegIsPlannedAnewOnlyOnceHisVehicleIsReady) {
  EXPECT_TRUE(static_cast<const EntityAI&>(*person).EntityAI::IsReadyToMove()) << "any vehicle is ready";
  Command c;
  c.message = CmdMove;
  c.destination = Vector3(320, 0, 20);
  c.context = CCAuto;
  group->GetMainSubgroup()->ReceiveCommand(c);
  for (int i = 0; i < 3; i++) group->GetMainSubgroup()->RunCommands();
  Steps(20);
  ASSERT_EQ(unit->GetPlanningState(), AIBrain::kPlanBusy);
  // The way he walks, made one of two legs round something in the middle.
  Path& path = unit->GetPath();
  ASSERT_GE(path.Size(), 2);
  const Vector3 from = path[0].pos, to = path.EndPosition();
  path.Clear();
  path.Add(from, 0.0f);
  path.Add(Vector3(170, 0, 60), 160.0f);
  path.Add(to, 320.0f);
  const Time planned = path.GetSearchTime();

  // Busy, he keeps the way he has: the replan waits.
  person->ready = false;
  unit->Replan();
  EXPECT_FALSE(Steps(20));
  EXPECT_EQ(unit->GetPlanningState(), AIBrain::kPlanWait);
  EXPECT_EQ(path.Size(), 3);
  EXPECT_EQ(path.GetSearchTime(), planned);

  // Ready again, he plans it anew.
  person->ready = true;
  Steps(20);
  EXPECT_EQ(unit->GetPlanningState(), AIBrain::kPlanBusy);
  EXPECT_GT(path.GetSearchTime(), planned);

  // A single leg (the plain way the planner found) is planned anew busy or not.
  ASSERT_EQ(path.Size(), 2);
  const Time second = path.GetSearchTime();
  person->ready = false;
  unit->Replan();
  Steps(20);
  EXPECT_EQ(unit->GetPlanningState(), AIBrain::kPlanBusy);
  EXPECT_GT(path.GetSearchTime(), second);
}

}  // namespace
