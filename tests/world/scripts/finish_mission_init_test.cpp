// "finishMissionInit" as a mission's init script runs it: the units of every side centre are
// prepared (LOGIC's too), and the EAST, WEST, GUER and CIV centres plan once without their
// sensor data and twice with it, in that order.

#include <string>
#include <vector>

#include "net/network_manager.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "tests/world/scripts/script_world_test.hpp"

namespace world_test {
namespace {

std::vector<std::string> gPlanning;

class PlanningCenter : public AICenter {
public:
  PlanningCenter(int side, const char* name) : AICenter(side, 1), name_(name) {}
  void InitialPlanning(bool withSensors) override {
    gPlanning.push_back(name_ + (withSensors ? " with sensors" : " without"));
  }

private:
  std::string name_;
};

class FinishMissionInit : public ScriptWorldTest<INetworkManager> {
protected:
  void TearDown() override {
    gPlanning.clear();
    ScriptWorldTest::TearDown();
  }
  // A centre of the side whose one group holds a unit without a person.
  void AddCenter(int side, const char* name) {
    Ref<AICenter> center(new PlanningCenter(side, name));
    Ref<AIGroup> group(new AIGroup());
    group->AddUnit(new AIBrain());
    center->AddGroup(group.GetRef());
    world_->SetCenter(center.GetRef());
  }
};

TEST_F(FinishMissionInit, PreparesEveryCentreAndPlansTheSidesOnceWithoutSensorsThenTwiceWith) {
  AddCenter(World::kSideLogic, "logic");
  AddCenter(World::kSideWest, "west");
  AddCenter(World::kSideEast, "east");
  EXPECT_EQ(Run("finishMissionInit"), "<null>");
  EXPECT_EQ(log_.Reports(), (std::vector<std::string>{"Unit with no person!", "Unit with no person!",
                                                      "Unit with no person!"}));
  EXPECT_EQ(gPlanning, (std::vector<std::string>{"east without", "west without", "east with sensors",
                                                 "west with sensors", "east with sensors", "west with sensors"}));
}

}  // namespace
}  // namespace world_test
