/*
 * Checks vector lengths, normalising, products, projection, inverse rotation and box growth
 * against small hand-worked values. Exact comparison is used where the result must be bit-equal,
 * and a tolerance where rounding may differ. The last test also counts the error reports that a
 * failed finiteness check sends to the frame functions.
 */
#include "core/math/vector3.hpp"

#include <cfloat>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/math/matrix3.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

TEST(Vector3, SizeIsZeroForTinyAndPassesOverflowThrough) {
  // The square of 1e-20 is about 1e-40, too small for a normal float, and the length is given as
  // exactly 0. At the other end 1e30 squared overflows, and the infinity is returned rather than
  // hidden.
  EXPECT_EQ(Vector3(1e-20f, 0, 0).Size(), 0.0f);
  EXPECT_NEAR(Vector3(3, 4, 12).Size(), 13.0f, 1e-5f);
  EXPECT_NEAR(Vector3(3, 100, 4).SizeXZ(), 5.0f, 1e-5f);
  EXPECT_TRUE(std::isinf(Vector3(1e30f, 0, 0).Size()));
  EXPECT_NEAR(Vector3(1, 2, 3).Distance(Vector3(4, 6, 3)), 5.0f, 1e-5f);
  // DistanceB counts y: 9 + 196 + 16 = 221, a length of about 14.87. DistanceXZ below drops y,
  // leaving the root of 9 + 16, which is 5.
  EXPECT_NEAR(Vector3::DistanceB(Vector3(1, 7, 3), Vector3(4, -7, 7)), std::sqrt(9.0f + 196 + 16), 1e-4f);
  EXPECT_NEAR(Vector3(1, 7, 3).DistanceXZ(Vector3(4, -7, 7)), 5.0f, 1e-5f);
}

TEST(Vector3, NormalizeLeavesTinyVectorsAlone) {
  Vector3 tiny(1e-20f, 0, 0);
  tiny.Normalize();
  EXPECT_EQ(tiny, Vector3(1e-20f, 0, 0));
  // A return of 0 tells the caller that the vector was too short to scale and still holds its old
  // value.
  EXPECT_EQ(tiny.NormalizeSize(), 0.0f);
  EXPECT_EQ(tiny, Vector3(1e-20f, 0, 0));

  Vector3 v(0, 3, 4);
  v.Normalize();
  EXPECT_NEAR(v.y, 0.6f, 1e-6f);
  EXPECT_NEAR(v.z, 0.8f, 1e-6f);

  float sq = 0;
  // The optional output receives the squared length before scaling, here 4 and not 2.
  const Vector3 n = Vector3(0, 0, -2).Normalized(&sq);
  EXPECT_EQ(sq, 4.0f);
  EXPECT_NEAR(n.z, -1.0f, 1e-6f);

  Vector3 exact(0, 3, 4);
  // NormalizeSize returns the length from before scaling, so a caller gets direction and distance
  // from one call.
  EXPECT_EQ(exact.NormalizeSize(), 5.0f);
  EXPECT_FLOAT_EQ(exact.y, 0.6f);
  EXPECT_FLOAT_EQ(exact.z, 0.8f);
}

TEST(Vector3, CrossProductIsRightHanded) {
  EXPECT_EQ(Vector3(1, 0, 0).CrossProduct(Vector3(0, 1, 0)), Vector3(0, 0, 1));
  EXPECT_EQ(Vector3(0, 1, 0).CrossProduct(Vector3(0, 0, 1)), Vector3(1, 0, 0));
}

TEST(Vector3, CosAngleAndProject) {
  // A zero vector has no direction; the answer is 0 instead of the NaN that dividing by its length
  // would give.
  EXPECT_EQ(Vector3::CosAngle(VZero, Vector3(1, 0, 0)), 0.0f);
  EXPECT_NEAR(Vector3::CosAngle(Vector3(2, 0, 0), Vector3(1, 1, 0)), std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(Vector3::CosAngle(Vector3(2, 0, 0), Vector3(-5, 0, 0)), -1.0f, 1e-6f);
  // The target need not have unit length: the dot product 8 over the squared length 4 gives 2, and
  // 2 times (0, 2, 0) is (0, 4, 0).
  const Vector3 p = Vector3::Project(Vector3(3, 4, 5), Vector3(0, 2, 0));
  EXPECT_EQ(p, Vector3(0, 4, 0));
}

TEST(Vector3, SetInverseRotateIsTransposedMultiply) {
  // The inverse of a pure rotation is its transpose, so rotating and then rotating back must
  // return the start vector. This would not hold for a matrix with scale.
  Matrix3 m;
  m.SetRotationY(0.7f);
  const Vector3 v(1, 2, 3);
  Vector3 back;
  back.SetInverseRotate(m * v, m);
  EXPECT_NEAR(back.x, 1, 1e-6f);
  EXPECT_NEAR(back.y, 2, 1e-6f);
  EXPECT_NEAR(back.z, 3, 1e-6f);
}

TEST(Vector3, MinMaxBox) {
  Vector3 lo(1, 1, 1), hi(2, 2, 2);
  // The point lowers the minimum in x and raises the maximum in y; its z of 1.5 lies inside the
  // box and changes neither corner.
  Vector3::SetMinMax(lo, hi, Vector3(0, 5, 1.5f));
  EXPECT_EQ(lo, Vector3(0, 1, 1));
  EXPECT_EQ(hi, Vector3(2, 5, 2));
  Vector3 m;
  m.SetMin(Vector3(1, -2, 3), Vector3(0, 4, 3));
  EXPECT_EQ(m, Vector3(0, -2, 3));
  m.SetMax(Vector3(1, -2, 3), Vector3(0, 4, 3));
  EXPECT_EQ(m, Vector3(1, 4, 3));
}

TEST(Vector3, IsFiniteReportsOnlyFirstBadComponent) {
  // The recorder must exist before the checks so that it catches their reports. The second vector
  // has two bad components, yet the total is one report.
  test_support::RecordingFrameFunctions frame;
  EXPECT_TRUE(Vector3(1, 2, 3).IsFinite());
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(Vector3(inf, std::numeric_limits<float>::quiet_NaN(), 0).IsFinite());
  EXPECT_EQ(frame.Reports().size(), 1u);
}

}  // namespace
