// Visual states: the scale rules of the setters, blending two states, the cached inverse of an
// entity state and its rebuild when several drawing threads ask for it at once.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "entity/visual_state.hpp"

namespace {

Matrix3 RotationY(float a) {
  Matrix3 m;
  m.SetRotationY(a);
  return m;
}

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(VisualState, VirtualSetScaleDropsTheRotationFrameBaseSetScaleKeepsIt) {
  Ref<ObjectVisualState> s(new ObjectVisualState());
  s->SetOrientation(RotationY(0.7f));
  s->SetScale(2.0f);
  EXPECT_EQ(s->Orientation(), Matrix3(Vector3(2, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 2)));
  EXPECT_EQ(s->Scale(), 2.0f);

  Ref<ObjectVisualState> k(new ObjectVisualState());
  k->SetOrientation(RotationY(0.7f));
  k->FrameBase::SetScale(2.0f);
  ExpectNear(k->Orientation().Direction(), RotationY(0.7f).Direction() * 2.0f);
  EXPECT_EQ(k->Scale(), 2.0f);
}

struct UniformCase {
  float aside2, up2, direction2;
  bool staysUniform;
};

class UniformCheck : public ::testing::TestWithParam<UniformCase> {};

TEST_P(UniformCheck, OrthogonalAxesWithinAThousandthStayUniform) {
  const UniformCase c = GetParam();
  Ref<ObjectVisualState> s(new ObjectVisualState());
  const Matrix3 m(Vector3(std::sqrt(c.aside2), 0, 0), Vector3(0, std::sqrt(c.up2), 0),
                  Vector3(0, 0, std::sqrt(c.direction2)));
  s->SetTransformCheckUniform(Matrix4P(m, Vector3(1, 2, 3)));
  EXPECT_EQ(s->IsUniform(), c.staysUniform);
  if (c.staysUniform) {
    EXPECT_NEAR(s->Scale(), std::sqrt(c.direction2), 1e-6f);
  } else {
    EXPECT_NEAR(s->Scale(), std::sqrt((c.aside2 + c.up2 + c.direction2) / 3.0f), 1e-5f);
  }
}

INSTANTIATE_TEST_SUITE_P(Axes, UniformCheck,
                         ::testing::Values(UniformCase{4.0f, 4.0005f, 4.0009f, true}, UniformCase{4.0f, 4.0f, 4.0f, true},
                                           UniformCase{4.0f, 4.0f, 4.002f, false}, UniformCase{1.0f, 4.0f, 1.0f, false}));

TEST(VisualState, SkewedSettersMeasureScaleAndBound) {
  Ref<ObjectVisualState> s(new ObjectVisualState());
  const Matrix3 skew(Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 0, 2));
  s->SetOrientationPossiblySkewed(skew);
  EXPECT_FALSE(s->IsUniform());
  // mean of 1, 2, 4 = 7/3; bound = 4 + 2 * |aside . up| = 6.
  EXPECT_NEAR(s->Scale(), std::sqrt(7.0f / 3.0f), 1e-5f);
  EXPECT_NEAR(s->BoundScale(), std::sqrt(6.0f), 1e-5f);
}

TEST(VisualState, EqualOrientationsAreTakenWholeFromTheNearerState) {
  Ref<ObjectVisualState> a(new ObjectVisualState());
  Ref<ObjectVisualState> b(new ObjectVisualState());
  a->SetScale(2.0f);
  b->SetTransformPossiblySkewed(Matrix4P(a->Orientation(), Vector3(10, 0, 0)));  // same orientation, measured
  Ref<ObjectVisualState> out(new ObjectVisualState());
  a->Interpolate(*b, 0.5f, *out);
  EXPECT_EQ(out->Position(), Vector3(5, 0, 0));
  EXPECT_EQ(out->BoundScale(), a->BoundScale());  // A's at 0.5
  a->Interpolate(*b, 0.51f, *out);
  EXPECT_EQ(out->BoundScale(), b->BoundScale());  // B's above it
}

TEST(VisualState, DifferentOrientationsBlendAlongTheShorterArc) {
  Ref<ObjectVisualState> a(new ObjectVisualState());
  Ref<ObjectVisualState> b(new ObjectVisualState());
  a->SetOrientation(RotationY(0.2f));
  // 6.0 rad is the same as -0.283 rad: the short way passes through about -0.04 rad.
  b->SetOrientation(RotationY(6.0f));
  Ref<ObjectVisualState> out(new ObjectVisualState());
  a->Interpolate(*b, 0.5f, *out);
  const float expected = (0.2f + (6.0f - 2.0f * 3.14159265f)) * 0.5f;
  ExpectNear(out->Orientation().Direction(), RotationY(expected).Direction(), 1e-3f);
  EXPECT_EQ(out->Scale(), 1.0f);
  EXPECT_EQ(out->BoundScale(), 1.0f);
}

// Which pairs of differently turned states blend: only those whose frames are rotations (uniform)
// or within 0.001 of scale 1; a state with a scale of its own keeps it, taken from the nearer
// state whole.
TEST(VisualState, OnlyRotationsOrUnitScalesBlend) {
  // A frame turned by `angle` and scaled by `scale`: uniform (bound < 0) or measured (bound >= 0).
  const auto frame = [](float angle, float scale, bool uniform) {
    Ref<ObjectVisualState> s(new ObjectVisualState());
    Matrix3 m = RotationY(angle);
    m = Matrix3(m.Aside() * scale, m.Up() * scale, m.Direction() * scale);
    if (uniform) {
      s->SetTransform(Matrix4P(m, Vector3()));
    } else {
      s->SetTransformPossiblySkewed(Matrix4P(m, Vector3()));
    }
    return s;
  };
  struct Case {
    const char* what;
    float scaleA;
    bool uniformA;
    float scaleB;
    bool uniformB;
    float t;
    bool blends;
    float outScale;  // of the blend, or of the nearer state
  } cases[] = {
      {"unit rotations", 1.0f, true, 1.0f, true, 0.5f, true, 1.0f},
      {"measured unit scales", 1.0f, false, 1.0f, false, 0.5f, true, 1.0f},
      {"within a thousandth of 1", 1.0009f, false, 1.0f, false, 0.5f, true, 1.0f},
      {"a uniform scale 2", 2.0f, true, 1.0f, true, 0.5f, true, 1.0f},
      {"scale 2 with a bound, t 0.5", 2.0f, false, 1.0f, true, 0.5f, false, 2.0f},
      {"scale 2 with a bound, t 0.75", 2.0f, false, 1.0f, true, 0.75f, false, 1.0f},
      {"the other at scale 2 with a bound", 1.0f, true, 2.0f, false, 0.75f, false, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<ObjectVisualState> a = frame(0.2f, c.scaleA, c.uniformA);
    Ref<ObjectVisualState> b = frame(0.8f, c.scaleB, c.uniformB);
    ASSERT_EQ(a->IsUniform(), c.uniformA);
    Ref<ObjectVisualState> out(new ObjectVisualState());
    a->Interpolate(*b, c.t, *out);
    EXPECT_NEAR(out->Scale(), c.outScale, 1e-5f);
    if (c.blends) {
      ExpectNear(out->Orientation().Direction(), RotationY(0.2f + 0.6f * c.t).Direction(), 2e-3f);
      EXPECT_EQ(out->BoundScale(), 1.0f);
    } else {
      const ObjectVisualState& nearer = c.t > 0.5f ? *b : *a;
      EXPECT_EQ(out->Orientation(), nearer.Orientation());
      EXPECT_EQ(out->BoundScale(), nearer.BoundScale());
    }
  }
}

TEST(VisualState, EntityStateInverseIsCachedAndIdentityAtScaleZero) {
  EntityVisualState s(nullptr);
  s.SetTransform(Matrix4P(RotationY(0.5f), Vector3(4, 5, 6)));
  EXPECT_TRUE(s.IsInverseDirty());
  ExpectNear(s.PositionWorldToModel(Vector3(4, 5, 6)), Vector3(0, 0, 0));
  EXPECT_FALSE(s.IsInverseDirty());
  s.SetSpeed(RotationY(0.5f).Direction() * 3.0f);
  ExpectNear(s.ModelSpeed(), Vector3(0, 0, 3));

  s.SetScale(0.0f);
  EXPECT_EQ(s.GetInvTransform(), M4Identity);
}

// Each round moves the state and lets the drawers ask for the stale inverse together; every one
// of them must get the inverse of the new frame, not the one being rebuilt.
TEST(VisualState, DrawersAskingForAStaleInverseTogetherAllGetTheNewOne) {
  constexpr int kDrawers = 4;
  constexpr int kRounds = 2000;
  EntityVisualState s(nullptr);
  std::atomic<int> round{-1};
  std::atomic<int> done{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> drawers;
  for (int d = 0; d < kDrawers; d++) {
    drawers.emplace_back([&] {
      for (int r = 0; r < kRounds; r++) {
        // Waiting on the value (a short spin, then asleep): spinning drawers on a loaded
        // machine took the cores from the thread they waited for.
        for (int seen; (seen = round.load(std::memory_order_acquire)) < r;)
          round.wait(seen, std::memory_order_acquire);
        const Vector3 local = s.PositionWorldToModel(Vector3(static_cast<float>(r), 0.0f, 0.0f));
        if (std::fabs(local.x) > 1e-3f || std::fabs(local.z) > 1e-3f) wrong.fetch_add(1);
        done.fetch_add(1, std::memory_order_acq_rel);
        done.notify_one();
      }
    });
  }
  for (int r = 0; r < kRounds; r++) {
    s.SetTransform(Matrix4P(RotationY(0.001f * r), Vector3(static_cast<float>(r), 0.0f, 0.0f)));
    round.store(r, std::memory_order_release);
    round.notify_all();
    for (int seen; (seen = done.load(std::memory_order_acquire)) < (r + 1) * kDrawers;)
      done.wait(seen, std::memory_order_acquire);
  }
  for (std::thread& t : drawers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(VisualState, EntityStateBlendsMotionAndPhases) {
  EntityVisualState a(nullptr);
  EntityVisualState b(nullptr);
  a.SourceValues().Resize(1);
  b.SourceValues().Resize(1);
  a.SourceValues()[0].phase = 0.0f;
  b.SourceValues()[0].phase = 1.0f;
  a.SetSpeed(Vector3(0, 0, 0));
  b.SetSpeed(Vector3(4, 0, 0));
  EntityVisualState out(a);
  a.Interpolate(b, 0.25f, out);
  ExpectNear(out.Speed(), Vector3(1, 0, 0));
  EXPECT_FLOAT_EQ(out.SourceValues()[0].phase, 0.25f);
  EXPECT_TRUE(out.IsInverseDirty());
}

}  // namespace
