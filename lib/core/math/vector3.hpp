#pragma once

// Three-component single-precision vector: positions, directions, speeds. y is the vertical
// axis, x-z the horizontal plane. A plain value type (12 bytes, trivially copyable, no heap),
// kept inline because every simulation step runs through it.
//
// "Tiny" below means a squared length at or below FLT_MIN: such vectors have length 0 and are
// left alone by normalisation instead of blowing up to infinities.

#include <cfloat>
#include <cmath>

#include "core/math/math_utils.hpp"

class Matrix3;

class Vector3 {
public:
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3() = default;
  constexpr Vector3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}

  // Component i (0 x, 1 y, 2 z).
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
  float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }

  Vector3 operator+(const Vector3& o) const { return Vector3(x + o.x, y + o.y, z + o.z); }
  Vector3 operator-(const Vector3& o) const { return Vector3(x - o.x, y - o.y, z - o.z); }
  Vector3 operator-() const { return Vector3(-x, -y, -z); }
  Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
  Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }

  // Exact component comparison.
  bool IsEqual(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator==(const Vector3& o) const { return IsEqual(o); }
  bool operator!=(const Vector3& o) const { return !IsEqual(o); }

  float DotProduct(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
  // Right-handed: (1,0,0) x (0,1,0) = (0,0,1); with aside x, up y, direction z, up x direction
  // is the aside.
  Vector3 CrossProduct(const Vector3& o) const {
    return Vector3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
  }

  float SquareSize() const { return x * x + y * y + z * z; }
  float SquareSizeXZ() const { return x * x + z * z; }

  // Length through InvSqrtFast (about 22 correct bits); 0 when tiny; a squared length that
  // overflowed past FLT_MAX is returned as is (infinity stays infinity).
  float Size() const { return SizeFromSquare(SquareSize()); }
  float SizeXZ() const { return SizeFromSquare(SquareSizeXZ()); }
  float Distance(const Vector3& o) const { return (*this - o).Size(); }
  float DistanceXZ(const Vector3& o) const { return (*this - o).SizeXZ(); }
  static float DistanceB(const Vector3& a, const Vector3& b) { return a.Distance(b); }

  // Unit length through InvSqrtFast; a tiny vector is left unchanged. Both normalisations are
  // always inlined: a call takes the vector through memory, and a caller that has just stored
  // it a component at a time waits for the stores before the call can read it back whole.
  __attribute__((always_inline)) void Normalize() {
    const float sq = SquareSize();
    if (sq <= FLT_MIN) return;
    *this *= InvSqrtFast(sq);
  }
  // The normalised copy; the squared length of this vector goes to *squareSize when given.
  __attribute__((always_inline)) Vector3 Normalized(float* squareSize = nullptr) const {
    const float sq = SquareSize();
    if (squareSize) *squareSize = sq;
    if (sq <= FLT_MIN) return *this;
    return *this * InvSqrtFast(sq);
  }
  // Exact normalisation (true square root); returns the old length, 0 (and no change) when tiny.
  float NormalizeSize() {
    const float sq = SquareSize();
    if (sq <= FLT_MIN) return 0.0f;
    const float size = std::sqrt(sq);
    *this *= 1.0f / size;
    return size;
  }

  // Cosine of the angle between a and b; 0 when either is of zero length.
  static float CosAngle(const Vector3& a, const Vector3& b) {
    const float sq = a.SquareSize() * b.SquareSize();
    if (sq <= 0.0f) return 0.0f;
    return a.DotProduct(b) * InvSqrtFast(sq);
  }
  // The part of v along onto. onto must not be of zero length.
  static Vector3 Project(const Vector3& v, const Vector3& onto) {
    return onto * (v.DotProduct(onto) / onto.SquareSize());
  }

  // CheckNumber of x, y and z, stopping at the first failure (one report line at most).
  bool IsFinite() const { return CheckNumber(x) && CheckNumber(y) && CheckNumber(z); }

  // This = M^T * v: the components of v along M's aside, up and direction columns.
  // Defined in core/matrix3.hpp.
  void SetInverseRotate(const Vector3& v, const Matrix3& m);

  // Component-wise minimum / maximum with o, in place.
  void SaturateMin(const Vector3& o) { x = FloatMin(x, o.x); y = FloatMin(y, o.y); z = FloatMin(z, o.z); }
  void SaturateMax(const Vector3& o) { x = FloatMax(x, o.x); y = FloatMax(y, o.y); z = FloatMax(z, o.z); }
  void SetMin(const Vector3& a, const Vector3& b) { *this = a; SaturateMin(b); }
  void SetMax(const Vector3& a, const Vector3& b) { *this = a; SaturateMax(b); }
  // Widens the box [min, max] so that it holds p.
  static void SetMinMax(Vector3& min, Vector3& max, const Vector3& p) {
    min.SaturateMin(p);
    max.SaturateMax(p);
  }

private:
  static float SizeFromSquare(float sq) {
    if (sq <= FLT_MIN) return 0.0f;
    if (sq > FLT_MAX) return sq;
    return sq * InvSqrtFast(sq);
  }
};

inline Vector3 operator*(float s, const Vector3& v) { return v * s; }

inline constexpr Vector3 VZero(0.0f, 0.0f, 0.0f);
