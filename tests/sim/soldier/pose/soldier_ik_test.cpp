// The two-bone arm solver: where the elbow goes (the present bend or the rest bend for a
// nearly straight arm), a target out of reach, partial weights, targets too near the
// shoulder, and posing the arm bones of a level.

#include <gtest/gtest.h>

#include <cmath>

#include "model/shape.hpp"
#include "sim/soldier/pose/soldier_ik.hpp"

namespace {

// Upper arm and forearm of one bone each along x from the origin; the arm bends toward -z.
IKEngine Arm(float upper, float fore) {
  IKEngine arm;
  AutoArray<float> weights;
  weights.Add(1.0f);
  weights.Add(0.0f);
  arm.SetRestPose(Vector3(0, 0, 0), Vector3(upper, 0, 0), Vector3(upper + fore, 0, 0), Vector3(0, 0, -1), 0, weights);
  return arm;
}

// The target that puts the rest wrist at `wrist`.
Matrix4P WristAt(const IKEngine& arm, const Vector3& wrist) {
  Matrix4P t;
  t.SetTranslation(wrist - arm.wristPoint);
  return t;
}

bool Finite(const Matrix4P& m) {
  for (int i = 0; i < 12; i++) {
    if (!std::isfinite(m.Element(i))) return false;
  }
  return true;
}

TEST(IKEngineTest, TheElbowTakesThePresentBendOrTheRestBendOfANearlyStraightArm) {
  const IKEngine arm = Arm(0.3f, 0.3f);
  const Vector3 goal(0.5f, 0.2f, 0.0f);
  struct Case {
    float offset;      // the present elbow's distance from the shoulder-wrist line
    bool restBend;     // within 0.17 of the upper arm's length (0.051)
  };
  for (const Case c : {Case{0.045f, true}, Case{0.06f, false}}) {
    SCOPED_TRACE(c.offset);
    Matrix4P chain[2] = {M4Identity, M4Identity};
    chain[0].SetRotationZ(std::asin(c.offset / 0.3f));
    arm.Solve(chain, 2, M4Identity, WristAt(arm, goal), 1.0f);
    const Vector3 elbow = chain[0].TransformPoint(arm.elbowPoint);
    const Vector3 wrist = chain[1].TransformPoint(arm.wristPoint);
    EXPECT_NEAR(elbow.Size(), 0.3f, 1e-4f);
    EXPECT_NEAR((wrist - goal).Size(), 0.0f, 1e-4f);
    if (c.restBend) {
      // Out of the arm's plane, on the side the rest bend gives (the pole points at -z).
      EXPECT_GT(elbow.z, 0.1f);
    } else {
      // In the plane of the present bend, above the line.
      EXPECT_NEAR(elbow.z, 0.0f, 1e-5f);
      EXPECT_GT(elbow.y * goal.x - elbow.x * goal.y, 0.0f);
    }
  }
}

TEST(IKEngineTest, ATargetOutOfReachStretchesTheArmTowardIt) {
  const IKEngine arm = Arm(0.3f, 0.3f);
  Matrix4P chain[2] = {M4Identity, M4Identity};
  chain[0].SetRotationZ(0.5f);
  const Vector3 goal(0.0f, 1.0f, 0.0f);
  arm.Solve(chain, 2, M4Identity, WristAt(arm, goal), 1.0f);
  const Vector3 elbow = chain[0].TransformPoint(arm.elbowPoint);
  const Vector3 wrist = chain[1].TransformPoint(arm.wristPoint);
  EXPECT_NEAR(elbow.y, 0.3f - 1e-4f, 1e-5f);
  EXPECT_LT(std::hypot(elbow.x, elbow.z), 0.01f);
  EXPECT_NEAR(wrist.y, 0.6f, 1e-3f);
  EXPECT_LT(std::hypot(wrist.x, wrist.z), 0.02f);
}

TEST(IKEngineTest, HalfTheWeightBlendsEveryMatrixHalfWay) {
  const IKEngine arm = Arm(0.3f, 0.3f);
  Matrix4P before[2] = {M4Identity, M4Identity};
  before[0].SetRotationZ(0.4f);
  const Matrix4P target = WristAt(arm, Vector3(0.3f, 0.1f, 0.3f));
  Matrix4P full[2] = {before[0], before[1]};
  Matrix4P half[2] = {before[0], before[1]};
  arm.Solve(full, 2, M4Identity, target, 1.0f);
  arm.Solve(half, 2, M4Identity, target, 0.5f);
  for (int b = 0; b < 2; b++) {
    for (int i = 0; i < 12; i++) {
      EXPECT_NEAR(half[b].Element(i), 0.5f * (before[b].Element(i) + full[b].Element(i)), 1e-6f) << b << " " << i;
    }
  }
}

TEST(IKEngineTest, TargetsNearerThanTheForearmAllowsGiveAFiniteArm) {
  // The forearm is longer than the upper arm: no elbow reaches targets nearer than 0.2.
  const IKEngine arm = Arm(0.2f, 0.4f);
  struct Case {
    const char* what;
    Vector3 goal;
  };
  for (const Case& c : {Case{"at the shoulder", Vector3(0, 0, 0)}, Case{"half the difference", Vector3(0.1f, 0, 0)},
                        Case{"just off the line", Vector3(0.08f, 0.06f, 0)}}) {
    SCOPED_TRACE(c.what);
    Matrix4P chain[2] = {M4Identity, M4Identity};
    chain[0].SetRotationZ(0.3f);
    const Matrix4P posed = chain[0];
    arm.Solve(chain, 2, M4Identity, WristAt(arm, c.goal), 1.0f);
    EXPECT_TRUE(Finite(chain[0]) && Finite(chain[1]));
    // The forearm starts where the upper arm ends, within the upper arm's reach.
    const Vector3 elbow = chain[1].TransformPoint(arm.elbowPoint);
    EXPECT_LE(elbow.Size(), 0.2f + 1e-4f);
    if (c.goal.SquareSize() == 0.0f) {
      EXPECT_EQ(chain[0], posed);
    }
  }
}

// A target placed by hand; the hand is left alone.
class FixedTarget : public IKAnimationParam {
public:
  explicit FixedTarget(const Matrix4P& t) : t_(t) {}
  Matrix4P GetWristTarget(const AutoArray<Matrix4P>&, const Shape&, int) const override { return t_; }
  void ApplyHand(AutoArray<Matrix4P>&, const Shape&, const Matrix4P&, int, const AutoArray<int>&, float) const override {}

private:
  Matrix4P t_;
};

TEST(IKAnimationTest, TheArmOfALevelReachesTheTargetAndALevelWithoutTheShoulderStaysAsPosed) {
  // Skeleton bones: 0 shoulder, 1 upper arm, 2 forearm, 3 wrist; level bone i for bone i.
  IKAnimation arm;
  static_cast<IKEngine&>(arm) = Arm(0.3f, 0.3f);
  arm.shoulderBone = 0;
  arm.armBones.Add(1);
  arm.armBones.Add(2);
  arm.wristBone = 3;
  Shape level;
  level.SkeletonToSubSkeleton().Resize(4);
  for (int b = 0; b < 4; b++) level.SkeletonToSubSkeleton()[b].Add(b);
  AutoArray<Matrix4P> matrices;
  matrices.Resize(4);
  for (Matrix4P& m : matrices) m = M4Identity;
  const Matrix4P target = WristAt(arm, Vector3(0.4f, 0.3f, 0.1f));
  arm.Apply(matrices, level, 1.0f, FixedTarget(target));
  EXPECT_NEAR((matrices[2].TransformPoint(arm.wristPoint) - Vector3(0.4f, 0.3f, 0.1f)).Size(), 0.0f, 1e-4f);
  EXPECT_EQ(matrices[3], target);

  Shape noShoulder;
  noShoulder.SkeletonToSubSkeleton().Resize(4);
  for (int b = 1; b < 4; b++) noShoulder.SkeletonToSubSkeleton()[b].Add(b);
  for (Matrix4P& m : matrices) m = M4Identity;
  arm.Apply(matrices, noShoulder, 1.0f, FixedTarget(target));
  for (const Matrix4P& m : matrices) EXPECT_EQ(m, M4Identity);
}

}  // namespace
