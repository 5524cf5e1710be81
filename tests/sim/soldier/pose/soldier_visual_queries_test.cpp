// A soldier's size as the world asks it of a visual state: the box standing, lying and on the
// way up, grown by the moves' blended bounding sphere; a flag carrier's box; the drawn radius
// shrinking with a hidden body.

#include <gtest/gtest.h>

#include "model/shape_bank.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/sim/soldier/soldier_model_fixture.hpp"

namespace {

const char* kQueryClasses = R"(
class QueryGraph {
  class ManActions { Default = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = ""; };
    class StandActions : NoActions { upDegree = 10; Default = "Stand"; };
    class LyingActions : NoActions { upDegree = 4; Default = "Lie"; };
  };
  class BlendAnims { empty[] = {}; };
  class States {
    class Stand : MoveBase { connectTo[] = {"Lie", 1, "Big", 1}; };
    class Lie : MoveBase { actions = "LyingActions"; connectTo[] = {"Stand", 1}; };
    class Big : MoveBase { boundingSphere = 2; visibleSize = 0.5; connectTo[] = {"Stand", 1}; };
  };
};
class CfgVehicles {
  class QueryMan { scope = 2; model = "test\\queryman"; simulation = "soldier"; moves = "QueryGraph"; };
};
)";

void FillQueryModel(LODShape& model) {
  Ref<Shape> body = new Shape;
  body->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
  model.AddShape(body.GetRef(), 1.0f);
  model.SetBoundingSphere(1.2f);
}

class SoldierVisualQueries : public soldier_test::SoldierModelFixture {
protected:
  void SetUp() override { MakeSoldier(kQueryClasses, "QueryMan", FillQueryModel); }
  // The box of the current state; the radius is returned.
  float Box(Vector3* box) { return man_->GetBoundingInfo(State(), box); }
  void Blend(const char* primary, const char* secondary, float factor) {
    State().moveBlend.primary.move = MoveRef(Move(primary));
    State().moveBlend.secondary.move = MoveRef(Move(secondary));
    State().moveBlend.factor = factor;
  }
};

TEST_F(SoldierVisualQueries, TheBoxIsLowOnlyLyingWithoutQueuedMoves) {
  Vector3 box[2];
  Blend("Stand", "Stand", 1.0f);
  EXPECT_EQ(Box(box), 2.0f);
  EXPECT_EQ(box[0], Vector3(-0.8f, -0.1f, -1.15f));
  EXPECT_EQ(box[1], Vector3(0.8f, 1.9f, 1.05f));

  man_->SwitchMove(RStringCT("Lie"));
  Blend("Lie", "Lie", 1.0f);
  ASSERT_EQ(man_->Moves().GetQueue().Size(), 0);
  Box(box);
  EXPECT_FLOAT_EQ(box[1].y, 0.8f);
  // Lying with a move queued he may be getting up: the standing height.
  bool changed = false;
  ASSERT_TRUE(man_->Moves().SetTarget(man_->MovesBlend(), *type_->GetMovesType(), changed, MoveRef(Move("Stand")), false));
  ASSERT_GT(man_->Moves().GetQueue().Size(), 0);
  Box(box);
  EXPECT_FLOAT_EQ(box[1].y, 1.9f);
}

TEST_F(SoldierVisualQueries, TheBlendedBoundingSphereGrowsBoxAndRadii) {
  // Half "Big" (2) and half "Stand" (1): a sphere of 1.5 grows each side by a quarter of the
  // box's extent and gives radius 3.
  Blend("Big", "Stand", 0.5f);
  Vector3 box[2];
  EXPECT_FLOAT_EQ(Box(box), 3.0f);
  EXPECT_FLOAT_EQ(box[0].x, -0.8f - 0.4f);
  EXPECT_FLOAT_EQ(box[1].x, 0.8f + 0.4f);
  EXPECT_FLOAT_EQ(box[0].y, -0.1f - 0.5f);
  EXPECT_FLOAT_EQ(box[1].y, 1.9f + 0.5f);
  EXPECT_FLOAT_EQ(box[1].z - box[0].z, 2.2f * 1.5f);
  EXPECT_FLOAT_EQ(man_->GetCollisionRadius(State()), 3.0f);
  // The drawn radius takes the blended visible size: 1.2 x 0.75.
  EXPECT_FLOAT_EQ(man_->GetRadius(State()), 0.9f);
  Blend("Stand", "Stand", 1.0f);
  EXPECT_FLOAT_EQ(man_->GetCollisionRadius(State()), 2.0f);
}

TEST_F(SoldierVisualQueries, AHiddenBodyHasNoRadiusAndAFlagCarrierTheFlagsBox) {
  Blend("Stand", "Stand", 1.0f);
  EXPECT_FLOAT_EQ(man_->GetRadius(State()), 1.2f);
  man_->hideBody = 0.25f;
  EXPECT_FLOAT_EQ(man_->GetRadius(State()), 0.9f);
  man_->hideBody = 1.0f;
  EXPECT_EQ(man_->GetRadius(State()), 0.0f);
  man_->hideBody = 1.5f;
  EXPECT_EQ(man_->GetRadius(State()), 0.0f);

  Ref<Soldier> pole(new Soldier(type_.GetRef(), 0));
  man_->SetFlagCarrier(pole.GetRef());
  Vector3 box[2];
  EXPECT_EQ(Box(box), 3.0f);
  EXPECT_EQ(box[0], Vector3(-2.0f, -0.5f, -2.0f));
  EXPECT_EQ(box[1], Vector3(2.0f, 3.5f, 2.0f));
  EXPECT_EQ(man_->GetCollisionRadius(State()), 3.0f);
  man_->SetFlagCarrier(nullptr);
}

}  // namespace
