// The entities the player looks at or rides are stepped up to the present, from the root of
// their attachment chain.

#include <gtest/gtest.h>

#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

TEST_F(WorldTest, TheViewedEntitiesStepFromTheRootOfTheirChains) {
  Ref<TestEntity> truck = Make(1), crate = Make(2), soldier = Make(3), other = Make(4);
  crate->AttachTo(truck);
  world_->SetCameraObject(crate);
  world_->SetPlayerPerson(soldier);
  for (TestEntity* e : {truck.GetRef(), crate.GetRef(), soldier.GetRef(), other.GetRef()}) e->SetSimulationTime(0.3f);
  world_->StepViewedEntities();
  EXPECT_EQ(truck->steps, 1);
  EXPECT_FLOAT_EQ(truck->simulated, 0.3f);
  EXPECT_EQ(soldier->steps, 1);
  EXPECT_EQ(other->steps, 0);

  EXPECT_TRUE(world_->IsViewedOrAttached(crate));
  EXPECT_TRUE(world_->IsViewedOrAttached(truck));
  EXPECT_TRUE(world_->IsViewedOrAttached(soldier));
  EXPECT_FALSE(world_->IsViewedOrAttached(other));
  EXPECT_FALSE(world_->IsViewedOrAttached(nullptr));
  crate->AttachTo(nullptr);
}

}  // namespace
}  // namespace world_test
