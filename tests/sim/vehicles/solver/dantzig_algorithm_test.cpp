#include "sim/vehicles/solver/dantzig_algorithm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/math/vector3.hpp"

namespace {

// A problem given directly as A and q (row-major, three rows per contact), with the contact
// frames the solver rotates; records what the solver hands to ApplySolution.
class GivenProblem : public DantzigAlgorithm {
public:
  GivenProblem(uint32_t contacts, std::vector<float> a, std::vector<float> q0, float mu = 0.4f)
      : contacts_(contacts), a_(std::move(a)), q_(std::move(q0)), mu_(mu), dirs_(contacts * 3) {
    for (uint32_t k = 0; k < contacts; ++k) {
      dirs_[3 * k + 0] = Vector3(0.0f, 1.0f, 0.0f);
      dirs_[3 * k + 1] = Vector3(1.0f, 0.0f, 0.0f);
      dirs_[3 * k + 2] = Vector3(0.0f, 0.0f, 1.0f);
    }
    bodyCount = 2;
  }

  bool applied = false;
  std::vector<float> solution;
  uint32_t clampedAtEnd = 0;

  // The friction impulse of contact k in the world (the frame may have been rotated).
  Vector3 Friction(uint32_t k) const {
    return dirs_[3 * k + 1] * solution[3 * k + 1] + dirs_[3 * k + 2] * solution[3 * k + 2];
  }
  float Normal(uint32_t k) const { return solution[3 * k]; }

protected:
  bool InitProblem(bool& allSeparating) override {
    if (!CreateContactRows(contacts_) || !AllocateProblem()) return false;
    for (uint32_t i = 0; i < n; ++i) rowStorage[i].mu = mu_;
    allSeparating = true;
    for (uint32_t k = 0; k < contacts_; ++k) {
      for (uint32_t a = 0; a < 3; ++a) q[3 * k + a] = q_[3 * k + a];
      if (q[3 * k] < 0.0f) allSeparating = false;
      const float t1 = q[3 * k + 1], t2 = q[3 * k + 2];
      if (t1 * t1 + t2 * t2 > 1e-6f) {
        const float size = std::sqrt(t1 * t1 + t2 * t2);
        for (uint32_t a = 1; a < 3; ++a) {
          rowStorage[3 * k + a].slideDir[0] = t1 / size;
          rowStorage[3 * k + a].slideDir[1] = t2 / size;
        }
      }
    }
    if (allSeparating) return true;
    // Added into the zeros the solver sets up, as the contact resolver builds its A.
    for (uint32_t i = 0; i < n * n; ++i) A[i] += a_[i];
    return FinishProblem();
  }

  void ApplySolution(float* x) override {
    applied = true;
    clampedAtEnd = bound[0];
    // The solution is in the current order; store it by original row.
    solution.assign(n, 0.0f);
    for (uint32_t i = 0; i < n; ++i) solution[rows[i]->origIndex] = x[i];
  }

  Vector3* GetDirection(uint32_t contact, int axis) override { return &dirs_[3 * contact + static_cast<uint32_t>(axis)]; }

private:
  uint32_t contacts_;
  std::vector<float> a_;
  std::vector<float> q_;
  float mu_;
  std::vector<Vector3> dirs_;
};

std::vector<float> Diagonal(uint32_t n, float value) {
  std::vector<float> a(n * n, 0.0f);
  for (uint32_t i = 0; i < n; ++i) a[i * n + i] = value;
  return a;
}

TEST(DantzigAlgorithm, ApproachingContactWithoutTangentialSpeedStopsByItsNormalAlone) {
  GivenProblem p(1, Diagonal(3, 2.0f), {-4.0f, 0.0f, 0.0f});
  EXPECT_EQ(p.Solve(), 1);
  ASSERT_TRUE(p.applied);
  EXPECT_EQ(p.Normal(0), 2.0f);  // -q / A
  EXPECT_EQ(p.solution[1], 0.0f);
  EXPECT_EQ(p.solution[2], 0.0f);
  EXPECT_EQ(p.clampedAtEnd, 1u) << "the friction rows are never driven";
}

TEST(DantzigAlgorithm, SeparatingOrBarelyTouchingContactsApplyNothing) {
  // Every normal velocity positive.
  GivenProblem separating(2, Diagonal(6, 1.0f), {0.5f, -3.0f, 0.0f, 0.0f, 1.0f, 0.0f});
  EXPECT_EQ(separating.Solve(), 1);
  EXPECT_FALSE(separating.applied);
  // Approaching slower than the tolerance.
  GivenProblem slow(1, Diagonal(3, 1.0f), {-0.5e-5f, 0.0f, 0.0f});
  EXPECT_EQ(slow.Solve(), 1);
  EXPECT_FALSE(slow.applied);
}

TEST(DantzigAlgorithm, SlidingContactEndsOnTheRimOfItsCone) {
  // Approaching at 1 and sliding at 2 along axis 1: stopping the slide would need more than mu
  // times the normal impulse, so the friction sits on the rim against the sliding.
  GivenProblem p(1, Diagonal(3, 1.0f), {-1.0f, -2.0f, 0.0f});
  EXPECT_EQ(p.Solve(), 1);
  ASSERT_TRUE(p.applied);
  EXPECT_NEAR(p.Normal(0), 1.0f, 1e-5f);
  const Vector3 f = p.Friction(0);
  EXPECT_NEAR(f.Size(), 0.4f * p.Normal(0), 1e-5f);
  EXPECT_NEAR(f.x, 0.4f, 1e-5f) << "against the sliding along +x";
}

TEST(DantzigAlgorithm, SlowSlideIsStoppedInsideTheCone) {
  GivenProblem p(1, Diagonal(3, 1.0f), {-1.0f, 0.0f, -0.2f});
  EXPECT_EQ(p.Solve(), 1);
  ASSERT_TRUE(p.applied);
  EXPECT_NEAR(p.Normal(0), 1.0f, 1e-5f);
  const Vector3 f = p.Friction(0);
  EXPECT_NEAR(f.z, 0.2f, 1e-5f);
  EXPECT_NEAR(f.x, 0.0f, 1e-5f);
}

TEST(DantzigAlgorithm, CoupledContactsKeepEveryNormalVelocityNonNegative) {
  // Two contacts of one body (normal rows coupled by 0.5): the faster one pushes the slower
  // one apart, and both end with x >= 0, w >= 0, x w = 0.
  std::vector<float> a = Diagonal(6, 1.0f);
  a[0 * 6 + 3] = a[3 * 6 + 0] = 0.5f;
  const std::vector<float> q0 = {-2.0f, 0.0f, 0.0f, -0.5f, 0.0f, 0.0f};
  GivenProblem p(2, a, q0);
  EXPECT_EQ(p.Solve(), 1);
  ASSERT_TRUE(p.applied);
  for (uint32_t k = 0; k < 2; ++k) {
    const uint32_t i = 3 * k;
    float wn = q0[i];
    for (uint32_t j = 0; j < 6; ++j) wn += a[i * 6 + j] * p.solution[j];
    EXPECT_GE(p.Normal(k), 0.0f);
    EXPECT_GE(wn, -1e-5f);
    EXPECT_NEAR(p.Normal(k) * wn, 0.0f, 1e-5f);
  }
  EXPECT_NEAR(p.Normal(0), 2.0f, 1e-5f);
  EXPECT_EQ(p.Normal(1), 0.0f);
}

TEST(DantzigAlgorithm, SingularGroupAppliesNothing) {
  // A contact whose normal impulse changes no velocity: the solution is not finite.
  std::vector<float> a = Diagonal(3, 1.0f);
  a[0] = 0.0f;
  GivenProblem p(1, a, {-1.0f, 0.0f, 0.0f});
  EXPECT_EQ(p.Solve(), 1);
  EXPECT_FALSE(p.applied);
}

// Runs another solve from inside ApplySolution, as a resolver that applies damage could.
class NestingProblem : public GivenProblem {
public:
  using GivenProblem::GivenProblem;
  GivenProblem* inner = nullptr;

protected:
  void ApplySolution(float* x) override {
    if (inner) inner->Solve();
    GivenProblem::ApplySolution(x);
  }
};

// A box of unit mass and inertia resting on `contacts` points of its bottom face, falling at
// 1 m/s while it slides and spins: the coupled problem of one body.
template <class Problem = GivenProblem>
Problem SlidingBox(uint32_t contacts, float slideX, float slideZ, float mu = 0.5f) {
  const uint32_t n = 3 * contacts;
  const Vector3 dirs[3] = {Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)};
  std::vector<Vector3> points;
  for (uint32_t k = 0; k < contacts; ++k) {
    points.emplace_back(-1.0f + 0.7f * static_cast<float>(k), -0.5f, 0.3f * static_cast<float>(k % 2));
  }
  std::vector<float> a(n * n, 0.0f), q0(n, 0.0f);
  const Vector3 velocity(slideX, -1.0f, slideZ), spin(0.0f, 0.3f, 0.0f);
  for (uint32_t k = 0; k < contacts; ++k) {
    const Vector3 v = velocity + spin.CrossProduct(points[k]);
    for (uint32_t i = 0; i < 3; ++i) q0[3 * k + i] = dirs[i].DotProduct(v) * (i == 0 ? 1.2f : 1.0f);
    for (uint32_t m = 0; m < contacts; ++m) {
      for (uint32_t j = 0; j < 3; ++j) {
        const Vector3 r = dirs[j] + points[m].CrossProduct(dirs[j]).CrossProduct(points[k]);
        for (uint32_t i = 0; i < 3; ++i) a[(3 * k + i) * n + 3 * m + j] = dirs[i].DotProduct(r);
      }
    }
  }
  return Problem(contacts, a, q0, mu);
}

TEST(DantzigAlgorithm, SolvesOneAfterAnotherOrOneInsideAnotherDoNotShareState) {
  GivenProblem first = SlidingBox(4, 2.0f, 0.5f);
  ASSERT_EQ(first.Solve(), 1);
  ASSERT_TRUE(first.applied);
  ASSERT_GT(first.clampedAtEnd, 1u);
  const auto expectSameAsFirst = [&first](const GivenProblem& p, const char* what) {
    ASSERT_TRUE(p.applied) << what;
    EXPECT_EQ(p.solution, first.solution) << what;
    EXPECT_EQ(p.clampedAtEnd, first.clampedAtEnd) << what;
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(p.Friction(k), first.Friction(k)) << what;
  };
  // Larger, smaller and other sliding problems in between leave the next solve of the same
  // problem as it was, bit for bit.
  for (const uint32_t contacts : {9u, 1u, 3u}) {
    GivenProblem between = SlidingBox(contacts, -1.0f, 3.0f, 0.3f);
    EXPECT_EQ(between.Solve(), 1);
    GivenProblem again = SlidingBox(4, 2.0f, 0.5f);
    ASSERT_EQ(again.Solve(), 1);
    expectSameAsFirst(again, "after another solve");
  }
  // A solve inside another keeps to arrays of its own: both give what they give alone.
  GivenProblem innerAlone = SlidingBox(3, 0.0f, -2.0f);
  ASSERT_EQ(innerAlone.Solve(), 1);
  ASSERT_TRUE(innerAlone.applied);
  GivenProblem inner = SlidingBox(3, 0.0f, -2.0f);
  NestingProblem outer = SlidingBox<NestingProblem>(4, 2.0f, 0.5f);
  outer.inner = &inner;
  ASSERT_EQ(outer.Solve(), 1);
  expectSameAsFirst(outer, "the outer solve");
  EXPECT_EQ(inner.solution, innerAlone.solution);
}

TEST(DantzigAlgorithm, MinNonNegativeAndSmallestRoot) {
  EXPECT_EQ(MinNonNegative(-1.0f, 2.0f), 2.0f);
  EXPECT_EQ(MinNonNegative(3.0f, -1.0f), 3.0f);
  EXPECT_EQ(MinNonNegative(3.0f, 2.0f), 2.0f);
  EXPECT_EQ(MinNonNegative(-3.0f, -2.0f), -2.0f);
  float t = 0.0f, t2 = 0.0f;
  SmallestRoot(1.0f, -3.0f, 2.0f, t, t2);  // roots 1 and 2
  EXPECT_EQ(t, 1.0f);
  EXPECT_EQ(t2, 2.0f);
  SmallestRoot(1.0f, 1.0f, -2.0f, t, t2);  // roots -2 and 1
  EXPECT_EQ(t, 1.0f);
  EXPECT_EQ(t2, -2.0f);
  SmallestRoot(1.0f, 0.0f, 1.0f, t, t2);  // none
  EXPECT_EQ(t, -1.0f);
  EXPECT_EQ(t2, -1.0f);
  SmallestRoot(0.0f, 2.0f, -1.0f, t, t2);
  EXPECT_EQ(t, 0.5f);
  EXPECT_EQ(t2, -1.0f);
}

}  // namespace
