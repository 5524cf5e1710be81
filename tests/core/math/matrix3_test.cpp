/*
 * Checks Matrix3, which keeps its three axes aside, up and direction as columns and multiplies
 * column vectors from the left. The cases go from storage order through rotations, frames built
 * from two vectors, products and inverses to the scale measures. Results that pass through roots
 * or trigonometry are compared with a tolerance, while small-integer arithmetic is compared
 * exactly. Several checks multiply a result back or compare two routes to the same matrix, so they
 * hold without a table of expected elements.
 */
#include "core/math/matrix3.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace {

constexpr float kHalfPi = 1.5707964f;

void ExpectNear(const Vector3& a, const Vector3& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

void ExpectNear(const Matrix3& a, const Matrix3& b, float tol = 1e-5f) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.Get(r, c), b.Get(r, c), tol) << "(" << r << "," << c << ")";
}

TEST(Matrix3, StoresColumnsAsideUpDirection) {
  const Matrix3 m(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
  EXPECT_EQ(m.Get(1, 0), 2.0f);  // row 1 of the aside column
  EXPECT_EQ(m.Get(0, 2), 7.0f);
  // A row takes one component from each column, here the z values 3, 6 and 9.
  EXPECT_EQ(m.Row(2), Vector3(3, 6, 9));
  // M * v = aside * v.x + up * v.y + direction * v.z
  EXPECT_EQ(m * Vector3(1, 0, 0), Vector3(1, 2, 3));
  EXPECT_EQ(m * Vector3(1, 1, 1), Vector3(12, 15, 18));
}

// Each rotation of a quarter turn applied to known axes.
struct RotationCase {
  const char* name;
  // A pointer to the setter lets one loop run all three rotations.
  void (Matrix3::*set)(float);
  Vector3 from;
  Vector3 to;
};

TEST(Matrix3, QuarterTurnRotationsMapKnownAxes) {
  const RotationCase cases[] = {
      {"Y: x to z", &Matrix3::SetRotationY, Vector3(1, 0, 0), Vector3(0, 0, 1)},
      {"Y: z to -x", &Matrix3::SetRotationY, Vector3(0, 0, 1), Vector3(-1, 0, 0)},
      {"X: y to z", &Matrix3::SetRotationX, Vector3(0, 1, 0), Vector3(0, 0, 1)},
      {"X: z to -y", &Matrix3::SetRotationX, Vector3(0, 0, 1), Vector3(0, -1, 0)},
      {"Z: x to y", &Matrix3::SetRotationZ, Vector3(1, 0, 0), Vector3(0, 1, 0)},
      {"Z: y to -x", &Matrix3::SetRotationZ, Vector3(0, 1, 0), Vector3(-1, 0, 0)},
  };
  for (const RotationCase& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix3 m;
    (m.*c.set)(kHalfPi);
    // kHalfPi is rounded to float, so its cosine is not quite 0 and the mapped axes match only
    // within a tolerance.
    ExpectNear(m * c.from, c.to);
    EXPECT_NEAR(m.Determinant(), 1.0f, 1e-6f);
  }
}

// SetRotationY turns the other way round than a rotation about +y by the axis form: it takes
// x towards +z, as SetRotationX takes y towards +z and SetRotationZ takes x towards +y.
TEST(Matrix3, AxisRotationMatchesAxisAlignedRotations) {
  for (float a : {0.3f, -1.2f, 2.9f}) {
    Matrix3 ax, ref;
    ax.SetRotationAxis(Vector3(0, 5, 0), a);  // the axis is normalised first
    // The sign is flipped for Y alone; X and Z below take the same angle as the axis form.
    ref.SetRotationY(-a);
    ExpectNear(ax, ref);
    ax.SetRotationAxis(Vector3(1, 0, 0), a);
    ref.SetRotationX(a);
    ExpectNear(ax, ref);
    ax.SetRotationAxis(Vector3(0, 0, 1), a);
    ref.SetRotationZ(a);
    ExpectNear(ax, ref);
  }
}

TEST(Matrix3, FramesFromTwoVectorsAreOrthonormalAndKeepTheMainAxis) {
  const Vector3 d(1, 0.2f, 3);
  // d and u are not perpendicular, as their dot product is 0.1 + 0.2 + 0.9 = 1.2. The vector named
  // first in the setter keeps its direction and the other is bent to fit.
  const Vector3 u(0.1f, 1, 0.3f);
  Matrix3 m;

  m.SetDirectionAndUp(d, u);
  ExpectNear(m.Direction(), d.Normalized());
  // The order of the factors fixes the handedness: up (0,1,0) times direction (0,0,1) gives aside
  // (1,0,0). Swapped factors would give a mirrored frame with determinant -1.
  ExpectNear(m.Aside(), m.Up().CrossProduct(m.Direction()));
  EXPECT_NEAR(m.Determinant(), 1.0f, 1e-5f);

  m.SetUpAndDirection(u, d);
  ExpectNear(m.Up(), u.Normalized());
  ExpectNear(m.Aside(), m.Up().CrossProduct(m.Direction()));
  EXPECT_NEAR(m.Determinant(), 1.0f, 1e-5f);

  m.SetDirectionAndAside(d, Vector3(1, 0, 0));
  ExpectNear(m.Direction(), d.Normalized());
  ExpectNear(m.Up(), m.Direction().CrossProduct(m.Aside()));
  EXPECT_NEAR(m.Determinant(), 1.0f, 1e-5f);

  m.SetUpAndAside(u, Vector3(1, 0, 0));
  ExpectNear(m.Up(), u.Normalized());
  ExpectNear(m.Direction(), m.Aside().CrossProduct(m.Up()));
  EXPECT_NEAR(m.Determinant(), 1.0f, 1e-5f);

  Vector3 sizes;
  EXPECT_TRUE(m.IsOrthogonal(sizes));
  ExpectNear(sizes, Vector3(1, 1, 1));

  // Identity hints give the identity.
  m.SetDirectionAndUp(Vector3(0, 0, 1), Vector3(0, 1, 0));
  ExpectNear(m, M3Identity, 1e-6f);
}

TEST(Matrix3, CrossProductMatrix) {
  Matrix3 m;
  const Vector3 v(1, -2, 3), w(4, 5, -6);
  m.SetCrossProduct(v);
  // The product is (12 - 15, 12 + 6, 5 + 8) = (-3, 18, 13). These small integers are exact in
  // float, so equality can be tested.
  EXPECT_EQ(m * w, v.CrossProduct(w));
}

TEST(Matrix3, MultiplyComposesRightToLeftAndAllowsAliasing) {
  Matrix3 rx, ry;
  rx.SetRotationX(0.4f);
  ry.SetRotationY(-1.1f);
  const Vector3 v(0.3f, -2, 5);
  Matrix3 both;
  both.SetMultiply(ry, rx);
  ExpectNear(both * v, ry * (rx * v));
  Matrix3 self = ry;
  // The target is also the left operand, so elements must not be overwritten while they are still
  // needed. A tolerance of 0 asks for the same result as with a separate target.
  self.SetMultiply(self, rx);
  ExpectNear(self, both, 0);
}

TEST(Matrix3, InversesUndoTheirMatrix) {
  Matrix3 rot;
  rot.SetRotationAxis(Vector3(1, 2, 3), 0.9f);
  Matrix3 inv;
  inv.SetTranspose(rot);
  ExpectNear(inv * rot, M3Identity);

  // Rows orthogonal: scale first, then rotate on the left of it.
  Matrix3 scale;
  scale.SetDiagonal(2, 3, 0.5f);
  // Scaling on the left multiplies whole rows by 2, 3 and 0.5. The rows stay perpendicular but
  // lose their unit length, so the transpose alone is no longer the inverse.
  const Matrix3 scaledRows = scale * rot;
  inv.SetInvertScaled(scaledRows);
  ExpectNear(inv * scaledRows, M3Identity);
  ExpectNear(scaledRows * inv, M3Identity);

  Matrix3 invT, expected;
  invT.SetInvertTransposeScaled(scaledRows);
  expected.SetTranspose(inv);
  ExpectNear(invT, expected);

  // A general matrix takes the elimination path, also with a zero on the diagonal.
  const Matrix3 general(Vector3(0, 2, 1), Vector3(1, 1, 0), Vector3(3, 0, 2));
  // The determinant is -7, so an inverse exists although element (0,0) is 0; elimination without a
  // change of pivot would divide by zero.
  inv.SetInvertGeneral(general);
  ExpectNear(inv * general, M3Identity);
  ExpectNear(general * inv, M3Identity);

  // Orthogonal rows take the scaled path and agree with it.
  Matrix3 viaGeneral;
  viaGeneral.SetInvertGeneral(scaledRows);
  inv.SetInvertScaled(scaledRows);
  // Tolerance 0 demands identical elements, which a separate elimination would hardly produce
  // through its own rounding.
  ExpectNear(viaGeneral, inv, 0);
}

TEST(Matrix3, SingularMatrixInvertsAsFarAsPivotsAllow) {
  const Matrix3 singular(Vector3(1, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 2));
  Matrix3 inv;
  // The middle column is zero and offers no pivot. The other two axes must still be inverted, to 1
  // and 1/2, and no element may become infinite or NaN.
  inv.SetInvertGeneral(singular);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(inv.Get(r, c)));
  EXPECT_FLOAT_EQ(inv.Get(0, 0), 1.0f);
  EXPECT_FLOAT_EQ(inv.Get(2, 2), 0.5f);
}

TEST(Matrix3, ScaleMeasuresAndSetScale) {
  Matrix3 m;
  m.SetDiagonal(1, 2, 3);
  // Scale2 is the mean of the squared axis lengths, (1 + 4 + 9) / 3, and the bound is the largest
  // of them, 9.
  EXPECT_FLOAT_EQ(m.Scale2(), 14.0f / 3.0f);
  EXPECT_FLOAT_EQ(m.MaxScale2Bound(), 9.0f);
  const Matrix3 skew(Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 0, 1));
  // The longest axis has squared length 2 and its dot product with the aside axis is 1, so the
  // bound is 2 + 2 * 1 = 4. It may exceed the true largest stretch but not fall below it.
  EXPECT_FLOAT_EQ(skew.MaxScale2Bound(), 2.0f + 2.0f * 1.0f);
  float mean, bound;
  skew.ScaleStatistics(mean, bound);
  EXPECT_NEAR(mean, 4.0f / 3.0f, 1e-6f);
  EXPECT_FLOAT_EQ(bound, 4.0f);

  Matrix3 rot;
  rot.SetRotationAxis(Vector3(0.3f, 1, -0.2f), 1.3f);
  Matrix3 scaled = rot;
  scaled.SetScale(2);
  EXPECT_NEAR(scaled.Aside().Size(), 2.0f, 1e-4f);
  EXPECT_NEAR(scaled.Up().Size(), 2.0f, 1e-4f);
  EXPECT_NEAR(scaled.Direction().Size(), 2.0f, 1e-4f);
  ExpectNear(scaled.Direction() * 0.5f, rot.Direction(), 1e-5f);  // rotation kept

  Matrix3 zero = M3Zero;
  zero.SetScale(2);
  EXPECT_EQ(zero, M3Zero);

  Matrix3 huge(Vector3(INFINITY, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1));
  // An infinite axis leaves no usable scale to correct, so the matrix is replaced by a plain
  // diagonal of 3. The zero matrix above is left as it is.
  huge.SetScale(3);
  Matrix3 diag;
  diag.SetDiagonal(3, 3, 3);
  EXPECT_EQ(huge, diag);
}

TEST(Matrix3, IsOrthogonalRejectsSkewAndDegenerateAxes) {
  Vector3 sizes(-1, -1, -1);
  const Matrix3 skew(Vector3(1, 0, 0), Vector3(0.01f, 1, 0), Vector3(0, 0, 1));
  EXPECT_FALSE(skew.IsOrthogonal(sizes));
  EXPECT_EQ(sizes, Vector3(-1, -1, -1));  // untouched on failure
  // Zero axes have zero dot products, so perpendicularity alone would accept them; their missing
  // length is what gets them refused.
  EXPECT_FALSE(M3Zero.IsOrthogonal(sizes));
  Matrix3 scaled;
  scaled.SetDiagonal(2, 3, 4);
  EXPECT_TRUE(scaled.IsOrthogonal(sizes));
  // The sizes are squared lengths: 2, 3 and 4 come back as 4, 9 and 16.
  EXPECT_EQ(sizes, Vector3(4, 9, 16));
}

TEST(Matrix3, ArithmeticOperators) {
  const Matrix3 a(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
  Matrix3 b = a + a;
  EXPECT_EQ(b, a * 2.0f);
  b -= a;
  EXPECT_EQ(b, a);
  b += a;
  b *= 0.5f;
  EXPECT_EQ(b, a);
  EXPECT_EQ(a - a, M3Zero);
}

}  // namespace
