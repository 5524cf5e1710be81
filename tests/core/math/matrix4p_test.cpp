/*
 * Checks Matrix4P, a 3x3 orientation plus a position held in twelve floats, and FrameBase, which
 * wraps such a transform together with its scale. Products and inverses are verified by applying
 * them to points or by composing them back to the identity. SomeTransform supplies the shared
 * rigid transform, and cases that need scale or skew are derived from it.
 */
#include "core/math/matrix4p.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "core/math/frame_base.hpp"

namespace {

void ExpectNear4P(const Vector3& a, const Vector3& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

void ExpectNear4P(const Matrix4P& a, const Matrix4P& b, float tol = 1e-5f) {
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(a.Element(i), b.Element(i), tol) << i;
}

Matrix4P SomeTransform() {
  Matrix4P t;
  t.SetRotationY(0.8f);
  Matrix4P tilt;
  tilt.SetRotationX(-0.3f);
  t.SetMultiply(t, tilt);
  // The position is set last because SetMultiply writes the whole result, position included.
  t.SetPosition(Vector3(10, -2, 5));
  return t;
}

TEST(Matrix4P, TransformsPointsWithPositionAndDirectionsWithout) {
  Matrix4P t;
  t.SetRotationZ(1.5707964f);
  t.SetPosition(Vector3(1, 2, 3));
  // The quarter turn takes (1,0,0) to (0,1,0), and adding the position gives (1,3,3). Rotate below
  // leaves the position out.
  ExpectNear4P(t.TransformPoint(Vector3(1, 0, 0)), Vector3(1, 3, 3));
  ExpectNear4P(t * Vector3(0, 1, 0), Vector3(0, 2, 3));
  ExpectNear4P(t.Rotate(Vector3(1, 0, 0)), Vector3(0, 1, 0));
  Matrix4P tr;
  tr.SetTranslation(Vector3(4, 5, 6));
  EXPECT_EQ(tr * Vector3(1, 1, 1), Vector3(5, 6, 7));
}

TEST(Matrix4P, MultiplyAppliesRightOperandFirst) {
  const Matrix4P a = SomeTransform();
  Matrix4P b;
  b.SetRotationZ(0.5f);
  b.SetPosition(Vector3(-1, 0.5f, 2));
  Matrix4P ab;
  ab.SetMultiply(a, b);
  const Vector3 p(0.3f, 4, -7);
  ExpectNear4P(ab * p, a * (b * p), 1e-4f);
}

TEST(Matrix4P, InversesGiveIdentityWhenComposed) {
  const Matrix4P rigid = SomeTransform();
  Matrix4P inv, product;
  // This inverse suits rigid transforms only; the scaled and skewed matrices below go through the
  // more general functions.
  inv.SetInvertRotation(rigid);
  product.SetMultiply(inv, rigid);
  ExpectNear4P(product, M4Identity);

  Matrix4P scale;
  scale.SetIdentity();
  Matrix3 diag;
  diag.SetDiagonal(2, 0.5f, 4);
  scale.SetOrientation(diag);
  Matrix4P scaled;
  // Scaling on the left also scales the position, from (10,-2,5) to (20,-1,20), so the inverse has
  // to undo both parts.
  scaled.SetMultiply(scale, rigid);  // orthogonal rows
  inv.SetInvertScaled(scaled);
  product.SetMultiply(inv, scaled);
  ExpectNear4P(product, M4Identity);

  Matrix4P skew = rigid;
  skew.SetOrientation(Matrix3(Vector3(1, 0.5f, 0), Vector3(0.2f, 1, 0.1f), Vector3(0, 0.3f, 2)));
  inv.SetInvertGeneral(skew);
  product.SetMultiply(skew, inv);
  ExpectNear4P(product, M4Identity);
  const Vector3 p(1, 2, 3);
  ExpectNear4P(inv * (skew * p), p, 1e-4f);
}

TEST(Matrix4P, OrthogonalizeRestoresOrthonormalAxes) {
  Matrix4P t = SomeTransform();
  // A small error is added to two axes, as accumulated rounding might do. The repair must leave
  // the position exactly as it was.
  t.SetOrientation(t.Orientation() + Matrix3(Vector3(0.01f, 0, 0), Vector3(0, 0.02f, 0.01f), VZero));
  t.Orthogonalize();
  Vector3 sizes;
  EXPECT_TRUE(t.Orientation().IsOrthogonal(sizes));
  ExpectNear4P(sizes, Vector3(1, 1, 1));
  EXPECT_EQ(t.Position(), Vector3(10, -2, 5));
}

TEST(Matrix4P, ElementWiseOperationsCoverAllTwelveFloats) {
  const Matrix4P a = SomeTransform();
  Matrix4P twice;
  twice.SetMultiplyScalar(a, 2);
  ExpectNear4P(a + a, twice, 0);
  Matrix4P acc = a;
  acc.AddMultiplied(a, 1);
  ExpectNear4P(acc, twice, 0);
  ExpectNear4P(twice - a, a, 0);
  acc = a;
  acc += a;
  ExpectNear4P(acc, twice, 0);
  EXPECT_TRUE(a.IsFinite());
  Matrix4P bad = a;
  // One NaN among the twelve elements is enough to make the whole matrix count as not finite.
  bad.SetElement(10, NAN);
  EXPECT_FALSE(bad.IsFinite());
  bad.SetZero();
  EXPECT_EQ(bad, M4Zero);
}

TEST(FrameBase, ScaleFromUniformFlagOrStatistics) {
  const FrameBase identity;
  EXPECT_EQ(identity.Transform(), M4Identity);
  EXPECT_EQ(identity.Scale(), 1.0f);
  EXPECT_TRUE(identity.IsUniform());

  Matrix4P t = SomeTransform();
  Matrix3 o = t.Orientation();
  o.SetScale(3);
  t.SetOrientation(o);
  const FrameBase uniform(t, true);
  EXPECT_NEAR(uniform.Scale(), 3.0f, 1e-4f);
  // With the uniform flag set, the bound is not measured and reads -1.
  EXPECT_EQ(uniform.BoundScale(), -1.0f);

  Matrix4P stretched;
  Matrix3 d;
  d.SetDiagonal(1, 2, 2);
  stretched.SetOrientation(d);
  const FrameBase measured(stretched, false);
  // The squared axis lengths are 1, 4 and 4. Their mean 3 gives the scale sqrt(3), and the largest
  // gives the bound sqrt(4) = 2.
  EXPECT_NEAR(measured.Scale(), std::sqrt(3.0f), 1e-6f);
  EXPECT_NEAR(measured.BoundScale(), 2.0f, 1e-6f);
  EXPECT_FALSE(measured.IsUniform());
}

}  // namespace
