// The fire a soldier of the sample mission feels: the shots' flight marks the landscape's
// suppression cache, and the world's soldier services read it back for him.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/suppress_cache.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "terrain/landscape.hpp"
#include "tests/world/init/init_fixture.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

class SoldierSuppression : public DedicatedFramesWithMoves {};

TEST_F(SoldierSuppression, ALowShotIsFeltByTheSquadLeaderWithin3MetresByTheWeightOfItsShooter) {
  ASSERT_NO_FATAL_FAILURE(ReadConfig());
  ASSERT_NO_FATAL_FAILURE(StartSampleMission(*world_));

  AIBrain* leader = world_->GetCenter(World::kSideWest)->GetGroup(0)->GetLeader();
  ASSERT_NE(leader, nullptr);
  Object* self = leader->GetPerson();
  ASSERT_NE(self, nullptr);
  ASSERT_NE(TheLandscape, nullptr);
  auto* cache = dynamic_cast<SuppressCache*>(TheLandscape->GetSuppressCache());
  ASSERT_NE(cache, nullptr) << "the world installs the path planning's cache";

  // A point of the landscape's grid (the squad itself may stand beyond this one's edge).
  const float middle = 0.5f * TheLandscape->LandGrid() * TheLandscape->GetLandRange();
  const Vector3 at(middle, TheLandscape->SurfaceY(middle, middle), middle);
  const SoldierAIServices& services = GSoldierAI();
  EXPECT_EQ(services.Suppression(*leader, at), 0.0f);
  // A bullet a metre above the ground, passing the point 1 m to the side, fired by nobody.
  auto low = [&](float dz) {
    const Vector3 p(at.x + 1.0f, 0.0f, at.z + dz);
    return Vector3(p.x, TheLandscape->SurfaceY(p.x, p.z) + 1.0f, p.z);
  };
  cache->AddShot(nullptr, 10.0f, 200.0f, low(-20.0f), low(20.0f));
  EXPECT_GE(cache->GetFieldCount(), 1) << "the squares it crossed";
  EXPECT_EQ(services.Suppression(*leader, at), 0.0f) << "a shot without a shooter has no source";
  // His own round counts next to nothing, but something: it is read from the landscape's cells.
  cache->AddShot(self, 10.0f, 200.0f, low(-20.0f), low(20.0f));
  const float own = services.Suppression(*leader, at);
  EXPECT_GT(own, 0.0f);
  EXPECT_LT(own, 1e-3f);
  // 30 m away nothing of it is felt.
  EXPECT_EQ(services.Suppression(*leader, at + Vector3(30.0f, 0.0f, 0.0f)), 0.0f);
}

}  // namespace
}  // namespace world_init_test

namespace world_init_test {
namespace {

class SoldierPeekSeed : public DedicatedFramesWithMoves {};

// Each soldier of a squad peeks from cover by his own seed (a shared one would have them all
// peek in step): his group's id x 13, its side x 3 and his own id x 211.
TEST_F(SoldierPeekSeed, EachSoldierOfTheSampleSquadHasHisOwnSeedFromHisGroupSideAndId) {
  ASSERT_NO_FATAL_FAILURE(ReadConfig());
  ASSERT_NO_FATAL_FAILURE(StartSampleMission(*world_));

  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_NE(squad, nullptr);
  std::vector<int> seeds;
  for (int i = 0; i < squad->UnitSlotCount(); i++) {
    const AIBrain* unit = squad->GetUnit(i);
    if (!unit) continue;
    const int expected = squad->GetId() * 13 + squad->GetCenter()->GetSide() * 3 + unit->GetId() * 211;
    EXPECT_EQ(GSoldierAI().RandomSeed(*unit), expected) << "slot " << i;
    seeds.push_back(GSoldierAI().RandomSeed(*unit));
  }
  ASSERT_GE(seeds.size(), 2u);
  std::sort(seeds.begin(), seeds.end());
  EXPECT_EQ(std::adjacent_find(seeds.begin(), seeds.end()), seeds.end()) << "two soldiers share a seed";
}

}  // namespace
}  // namespace world_init_test
