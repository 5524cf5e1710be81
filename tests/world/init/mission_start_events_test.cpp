// What the start of a mission queues runs before its first step.

#include <gtest/gtest.h>

#include "entity/entity_services.hpp"
#include "entity/postponed_event.hpp"
#include "mission/arcade_template.hpp"
#include "tests/world/init/init_fixture.hpp"

namespace {

class CountingEvent : public IPostponedEvent {
public:
  explicit CountingEvent(int& runs) : runs_(runs) {}
  void Execute() override { runs_++; }

private:
  int& runs_;
};

// The mission's init scripts raise an event (a handler of a unit they touched).
class QueueingFlow : public world_init_test::RecordingFlow {
public:
  void RunMissionInitScripts() override { GEntityServices().AddPostponedEvent(new CountingEvent(runs)); }
  int runs = 0;
};

class MissionStartEvents : public world_init_test::InitTest {};

TEST_F(MissionStartEvents, TheQueueRunsWhenTheMissionStarts) {
  QueueingFlow flow;
  MissionFlowFunctions* previous = SetMissionFlowFunctions(&flow);
  ArcadeTemplate mission;
  EXPECT_TRUE(world_->InitMission(World::kModeSingle, mission));
  SetMissionFlowFunctions(previous);
  EXPECT_EQ(flow.runs, 1);
  EXPECT_EQ(world_->GetPostponedEventCount(), 0);
}

}  // namespace
