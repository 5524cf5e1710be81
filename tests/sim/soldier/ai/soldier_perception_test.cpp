// What observers take of a soldier: his size as a target, the state they remember of him and
// how far it changed, the drawn box of a model level, and a move's speed by name.

#include <gtest/gtest.h>

#include <cmath>

#include "model/animation_context.hpp"
#include "model/shape_bank.hpp"
#include "sim/soldier/pose/soldier_visual_state.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/sim/soldier/soldier_model_fixture.hpp"

namespace {

const char* kPerceptionClasses = R"(
class SeenGraph {
  class ManActions { Default = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = ""; };
    class StandActions : NoActions { upDegree = 10; Default = "Stand"; };
  };
  class BlendAnims { empty[] = {}; };
  class States {
    class Stand : MoveBase { speed = 0.25; connectTo[] = {"Short", 1}; };
    class Short : MoveBase { speed = -0.5; looped = 0; connectTo[] = {"Stand", 1}; };
  };
};
class CfgVehicles {
  class SeenMan { scope = 2; model = "test\\seenman"; simulation = "soldier"; moves = "SeenGraph"; };
};
)";

// One level: a box from (-0.5, 0, -0.2) to (0.5, 1.8, 0.2), centred at (0, 0.9, 0).
void FillBox(LODShape& model) {
  Ref<Shape> body = new Shape;
  body->AddVertex(Vector3(-0.5f, 0.0f, -0.2f), Vector3(0, 1, 0), 0, 0, 0);
  body->AddVertex(Vector3(0.5f, 1.8f, 0.2f), Vector3(0, 1, 0), 0, 0, 0);
  body->RecalculateBounds();
  model.AddShape(body.GetRef(), 1.0f);
  model.SetBoundingSphere(1.2f);
}

class SoldierPerception : public soldier_test::SoldierModelFixture {
protected:
  void SetUp() override { MakeSoldier(kPerceptionClasses, "SeenMan", FillBox); }
};

TEST_F(SoldierPerception, TargetSizeIsAShareOfTheBoundingRadius) {
  EXPECT_FLOAT_EQ(man_->GetTargetSize(), 1.2f * 0.2293578f);
  // Any other armed entity answers a quarter of its radius.
  EXPECT_FLOAT_EQ(man_->EntityAI::GetTargetSize(), man_->GetRadius() * 0.25f);
}

TEST_F(SoldierPerception, TheSeenStateAddsMovementHeightAndLean) {
  man_->SetPosition(Vector3(10.0f, 2.0f, 20.0f));
  man_->groundContactPos = Vector3(10.0f, 2.0f, 20.0f);
  State().aimPosition = Vector3(10.0f, 3.5f, 20.0f);
  man_->leanZRot = 0.1f;
  EntitySeenState saved;
  man_->GetSeenState(saved);
  EXPECT_EQ(saved.position, Vector3(10.0f, 2.0f, 20.0f));
  EXPECT_FLOAT_EQ(saved.heightOffset, 1.5f);
  EXPECT_FLOAT_EQ(saved.lean, 0.1f);
  EXPECT_EQ(man_->SeenStateDifference(saved), 0.0f);

  // 3 m moved, 1 m lower aim (going prone), lean from 0.1 to -0.2.
  man_->SetPosition(Vector3(13.0f, 2.0f, 20.0f));
  man_->groundContactPos = Vector3(13.0f, 2.0f, 20.0f);
  State().aimPosition = Vector3(13.0f, 2.5f, 20.0f);
  man_->leanZRot = -0.2f;
  EXPECT_NEAR(man_->SeenStateDifference(saved), 3.0f + 1.0f + 0.3f, 1e-5f);
  // Crouching in place is a change as well, where a plain entity would see none.
  man_->SetPosition(saved.position);
  man_->groundContactPos = saved.position;
  man_->leanZRot = saved.lean;
  State().aimPosition = Vector3(10.0f, 2.9f, 20.0f);
  EXPECT_NEAR(man_->SeenStateDifference(saved), 0.6f, 1e-5f);
  EXPECT_EQ(man_->EntityAI::SeenStateDifference(saved), 0.0f);
}

TEST_F(SoldierPerception, TheDrawnBoxOfALevelIsGrownAboutItsCentre) {
  const Shape& level = *model_->GetLevelLocked(0);
  AnimationContext context;
  man_->Animate(context, 0, false, nullptr, 1.0f);
  ASSERT_TRUE(context.BoundsSet());
  const Vector3 lo = context.BoundsMin(), hi = context.BoundsMax();
  EXPECT_FLOAT_EQ(lo.x, -1.0f);
  EXPECT_FLOAT_EQ(hi.x, 1.0f);
  EXPECT_FLOAT_EQ(lo.y, 0.9f - 1.2f * 0.9f);
  EXPECT_FLOAT_EQ(hi.y, 0.9f + 1.2f * 0.9f);
  EXPECT_FLOAT_EQ(lo.z, -0.6f);
  EXPECT_FLOAT_EQ(hi.z, 0.6f);
  EXPECT_FLOAT_EQ(context.BoundsRadius(), level.BRadius() * 3.0f);
}

TEST_F(SoldierPerception, AMovesSpeedIsFoundByName) {
  struct Case {
    const char* name;
    float speed;
  };
  for (const Case& c : {Case{"Stand", 0.25f}, Case{"Short", 2.0f}, Case{"NoSuchMove", 1.0f}, Case{"", 1.0f}}) {
    EXPECT_FLOAT_EQ(man_->GetMoveSpeed(c.name), c.speed) << c.name;
  }
}

}  // namespace
