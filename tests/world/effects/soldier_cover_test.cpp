// A soldier's hidden value and light level as the world installs them: the landscape's covering
// cells hide him, open ground does not.

#include <gtest/gtest.h>

#include "../world_fixture.hpp"
#include "soldier/soldier.hpp"

namespace {

class SoldierCover : public world_test::WorldTest {};

TEST_F(SoldierCover, CoveringCellsOfTheLandscapeHideASoldier) {
  ASSERT_GT(landscape_->GetLandRange(), 4);
  Ref<Man> open(new Man(nullptr));
  open->SetPosition(Vector3(125.0f, 0.0f, 125.0f));
  EXPECT_FLOAT_EQ(open->GetHiddenValue(10.0f), 1.0f);
  EXPECT_FLOAT_EQ(open->GetHiddenValue(500.0f), 1.0f);
  EXPECT_FLOAT_EQ(open->GetLightLevel(), 0.0f);  // no lights in the scene

  // Forest cells (geography bit 3) all around a second soldier; the first keeps his cached
  // values while he stands still.
  for (int z = 0; z < landscape_->GetLandRange(); z++) {
    for (int x = 0; x < landscape_->GetLandRange(); x++) landscape_->SetGeography(x, z, 1u << 3);
  }
  Ref<Man> hidden(new Man(nullptr));
  hidden->SetPosition(Vector3(125.0f, 0.0f, 125.0f));
  EXPECT_FLOAT_EQ(hidden->GetHiddenValue(10.0f), 1.0f - 0.7f);
  EXPECT_FLOAT_EQ(hidden->GetHiddenValue(500.0f), 1.0f - 0.9f);
  EXPECT_FLOAT_EQ(open->GetHiddenValue(10.0f), 1.0f);
}

// What the AI reads of a soldier in the forest with nothing near him: the concealment falls from
// 0.3 within 50 m along a line to 0.1 from 300 m on. Other cell flags give no cover.
TEST_F(SoldierCover, ConcealmentInTheForestByViewingDistance) {
  for (int z = 0; z < landscape_->GetLandRange(); z++) {
    for (int x = 0; x < landscape_->GetLandRange(); x++) {
      landscape_->SetEnvironment(x, z, 0xff);
      landscape_->SetGeography(x, z, 0xffff & ~(1u << 3));
    }
  }
  Ref<Man> soldier(new Man(nullptr));
  soldier->SetPosition(Vector3(125.0f, 0.0f, 125.0f));
  EntityAI& seen = *soldier;
  EXPECT_FLOAT_EQ(seen.GetConcealment(100.0f), 1.0f);

  for (int z = 0; z < landscape_->GetLandRange(); z++) {
    for (int x = 0; x < landscape_->GetLandRange(); x++) landscape_->SetGeography(x, z, 1u << 3);
  }
  Ref<Man> hidden(new Man(nullptr));
  hidden->SetPosition(Vector3(125.0f, 0.0f, 125.0f));
  EntityAI& covered = *hidden;
  const struct {
    float distance, concealment;
  } kCases[] = {{0.0f, 0.3f}, {50.0f, 0.3f}, {175.0f, 0.2f}, {300.0f, 0.1f}, {1000.0f, 0.1f}};
  for (const auto& c : kCases) EXPECT_NEAR(covered.GetConcealment(c.distance), c.concealment, 1e-6f) << c.distance;
}

}  // namespace
