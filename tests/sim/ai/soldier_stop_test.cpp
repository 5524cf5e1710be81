// A soldier's brain told to stop, through the unit services the world installs: the control
// step reports the stop to the brain, which is then stopped, and the soldier walks neither his
// path nor to his formation place until the stop is withdrawn.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai_fixture.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_soldier_services.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

class SoldierStopTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    services = MakeUnitSoldierServices();
    previous = SetSoldierAIServices(services.get());
    center = new AICenter(TWest, 1);
    type = new ManType("StoppingMan");
    type->maxSpeed = 18.0f;  // 5 m/s
    type->maxTurnAngularVelocity = 2.0f;
  }
  void TearDown() override {
    SetSoldierAIServices(previous);
    for (int i = 0; i < men.Size(); i++) men[i]->SetBrain(nullptr);
    AITest::TearDown();
  }
  void NewGroup() {
    group = new AIGroup();
    center->AddGroup(group.GetRef());
  }
  // A soldier at the point facing +z, a unit of the group (the first leads it).
  Man* NewSoldier(const Vector3& at) {
    Ref<Soldier> man(new Soldier(type.GetRef(), 0));
    man->SetPosition(at);
    men.Add(Ref<Man>(man.GetRef()));
    Ref<AIUnit> unit(new AIUnit(man.GetRef()));
    man->SetBrain(unit.GetRef());
    group->AddUnit(unit.GetRef());
    if (!group->GetLeader()) {
      group->SetLeader(unit.GetRef());
      group->GetMainSubgroup()->SelectLeader(unit.GetRef());
    }
    return man.GetRef();
  }
  static AIUnit* UnitOf(Man* man) { return dynamic_cast<AIUnit*>(man->GetBrain()); }
  static bool Walks(const Man* man) { return std::hypot(man->walkSpeedWanted, man->sideSpeedWanted) > 0.1f; }

  std::unique_ptr<SoldierAIServices> services;
  SoldierAIServices* previous = nullptr;
  Ref<AICenter> center;
  Ref<AIGroup> group;
  Ref<ManType> type;
  RefArray<Man> men;
};

TEST_F(SoldierStopTest, ToldToStopHeIsStoppedAndWalksNoFurtherUntilTheStopIsWithdrawn) {
  struct Case {
    const char* who;
    bool leader;
  } cases[] = {
      {"a leader sent 40 m north", true},
      {"a follower 40 m from his place", false},
  };
  for (const Case& c : cases) {
    NewGroup();
    Man* lead = NewSoldier(Vector3(0, 0, 0));
    Man* man = lead;
    if (c.leader) {
      Command move;
      move.message = CmdMove;
      move.destination = Vector3(0, 0, 40);
      move.context = CCAuto;
      group->GetMainSubgroup()->ReceiveCommand(move);
      ASSERT_NE(group->GetMainSubgroup()->GetTop(), nullptr) << c.who;
    } else {
      man = NewSoldier(Vector3(0, 0, -40));
    }
    AIUnit* unit = UnitOf(man);
    ASSERT_NE(unit, nullptr) << c.who;
    ASSERT_EQ(group->GetMainSubgroup()->GetLeader() == unit, c.leader) << c.who;

    ASSERT_EQ(services->GetBrainState(*unit), SoldierAIServices::BrainMoving) << c.who;
    man->AIControl(0.1f, 0);
    ASSERT_TRUE(Walks(man)) << c.who << ": on his way";

    // The stop: the first step reports it to the brain, which is then stopped; he stands.
    unit->SetPlanningState(AIBrain::kPlanStopping);
    EXPECT_EQ(services->GetBrainState(*unit), SoldierAIServices::BrainStopping) << c.who;
    man->AIControl(0.1f, 0);
    EXPECT_EQ(unit->GetPlanningState(), AIBrain::kPlanStopped) << c.who;
    EXPECT_EQ(services->GetBrainState(*unit), SoldierAIServices::BrainStopped) << c.who;
    EXPECT_FALSE(Walks(man)) << c.who << ": stopping";
    EXPECT_EQ(man->turnWanted, 0.0f) << c.who;
    man->AIControl(0.1f, 0);
    EXPECT_EQ(unit->GetPlanningState(), AIBrain::kPlanStopped) << c.who;
    EXPECT_FALSE(Walks(man)) << c.who << ": stopped";

    // The stop withdrawn, he walks on.
    unit->SetPlanningState(AIBrain::kPlanWait);
    man->AIControl(0.1f, 0);
    EXPECT_TRUE(Walks(man)) << c.who << ": on his way again";
  }
}

}  // namespace
