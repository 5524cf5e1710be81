#pragma once

// 3x3 single-precision orientation matrix, stored as three columns: aside (the frame's x axis),
// up (y axis) and direction (z axis). Element (row r, column c) is float 3c + r, so the nine
// floats are aside.x, aside.y, aside.z, up.x, ... M * v = aside * v.x + up * v.y + direction * v.z.
//
// Rotation senses (angles in radians):
//   SetRotationX(a): up = (0, cos a, sin a), direction = (0, -sin a, cos a)
//   SetRotationY(a): aside = (cos a, 0, sin a), direction = (-sin a, 0, cos a)
//   SetRotationZ(a): aside = (cos a, sin a, 0), up = (-sin a, cos a, 0)
//
// A plain value type (36 bytes, no heap, no virtuals). Every Set* operation is safe when an
// argument is the matrix itself.

#include <cmath>
#include <utility>

#include "core/math/math_utils.hpp"
#include "core/math/vector3.hpp"

class Matrix3 {
public:
  constexpr Matrix3() = default;
  constexpr Matrix3(const Vector3& aside, const Vector3& up, const Vector3& direction)
      : _aside(aside), _up(up), _direction(direction) {}

  const Vector3& Aside() const { return _aside; }
  const Vector3& Up() const { return _up; }
  const Vector3& Direction() const { return _direction; }
  void SetAside(const Vector3& v) { _aside = v; }
  void SetUp(const Vector3& v) { _up = v; }
  void SetDirection(const Vector3& v) { _direction = v; }

  // Column c (0 aside, 1 up, 2 direction).
  const Vector3& Column(int c) const { return c == 0 ? _aside : c == 1 ? _up : _direction; }
  Vector3& Column(int c) { return c == 0 ? _aside : c == 1 ? _up : _direction; }
  Vector3 Row(int r) const { return Vector3(_aside[r], _up[r], _direction[r]); }
  float Get(int r, int c) const { return Column(c)[r]; }
  void Set(int r, int c, float v) { Column(c)[r] = v; }
  float operator()(int r, int c) const { return Get(r, c); }

  void SetIdentity() { *this = Matrix3(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)); }
  void SetZero() { *this = Matrix3(); }
  void SetDiagonal(float x, float y, float z) { *this = Matrix3(Vector3(x, 0, 0), Vector3(0, y, 0), Vector3(0, 0, z)); }

  void SetRotationX(float a) {
    const float s = std::sin(a), c = std::cos(a);
    SetIdentity();
    _up = Vector3(0, c, s);
    _direction = Vector3(0, -s, c);
  }
  void SetRotationY(float a) {
    const float s = std::sin(a), c = std::cos(a);
    SetIdentity();
    _aside = Vector3(c, 0, s);
    _direction = Vector3(-s, 0, c);
  }
  void SetRotationZ(float a) {
    const float s = std::sin(a), c = std::cos(a);
    SetIdentity();
    _aside = Vector3(c, s, 0);
    _up = Vector3(-s, c, 0);
  }
  // The rotations above as values.
  static Matrix3 RotationX(float a) {
    Matrix3 m;
    m.SetRotationX(a);
    return m;
  }
  static Matrix3 RotationY(float a) {
    Matrix3 m;
    m.SetRotationY(a);
    return m;
  }
  static Matrix3 RotationZ(float a) {
    Matrix3 m;
    m.SetRotationZ(a);
    return m;
  }
  // Rotation by a about the axis (normalised first; a tiny axis gives the identity), through
  // the unit quaternion (axis * sin(a/2), cos(a/2)).
  void SetRotationAxis(const Vector3& axis, float a) {
    Vector3 n = axis;
    n.Normalize();
    const float s = std::sin(a * 0.5f);
    const float w = std::cos(a * 0.5f);
    const float x = n.x * s, y = n.y * s, z = n.z * s;
    _aside = Vector3(1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w);
    _up = Vector3(2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w);
    _direction = Vector3(2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y);
  }

  // Orthonormal frames from a main axis (normalised) and a hint (made orthogonal to the main
  // axis, then normalised); the third axis is a cross product. A hint parallel to the main axis
  // leaves a degenerate (zero) axis: callers pass a hint that is not.
  void SetDirectionAndUp(const Vector3& direction, const Vector3& up) {
    const Vector3 d = direction.Normalized();
    const Vector3 u = Orthogonal(up, d);
    *this = Matrix3(u.CrossProduct(d), u, d);
  }
  void SetUpAndDirection(const Vector3& up, const Vector3& direction) {
    const Vector3 u = up.Normalized();
    const Vector3 d = Orthogonal(direction, u);
    *this = Matrix3(u.CrossProduct(d), u, d);
  }
  void SetDirectionAndAside(const Vector3& direction, const Vector3& aside) {
    const Vector3 d = direction.Normalized();
    const Vector3 a = Orthogonal(aside, d);
    *this = Matrix3(a, d.CrossProduct(a), d);
  }
  void SetUpAndAside(const Vector3& up, const Vector3& aside) {
    const Vector3 u = up.Normalized();
    const Vector3 a = Orthogonal(aside, u);
    *this = Matrix3(a, u, a.CrossProduct(u));
  }

  // The matrix with M * w = v x w.
  void SetCrossProduct(const Vector3& v) {
    *this = Matrix3(Vector3(0, v.z, -v.y), Vector3(-v.z, 0, v.x), Vector3(v.y, -v.x, 0));
  }

  // Always inlined, as Vector3's normalisations are: an out-of-line product takes its vector
  // through memory.
  __attribute__((always_inline)) Vector3 operator*(const Vector3& v) const {
    return Vector3(_aside.x * v.x + _up.x * v.y + _direction.x * v.z,
                   _aside.y * v.x + _up.y * v.y + _direction.y * v.z,
                   _aside.z * v.x + _up.z * v.y + _direction.z * v.z);
  }
  // This = a * b.
  void SetMultiply(const Matrix3& a, const Matrix3& b) {
    *this = Matrix3(a * b._aside, a * b._up, a * b._direction);
  }
  Matrix3 operator*(const Matrix3& b) const {
    Matrix3 r;
    r.SetMultiply(*this, b);
    return r;
  }
  void SetMultiplyScalar(const Matrix3& m, float s) {
    *this = Matrix3(m._aside * s, m._up * s, m._direction * s);
  }
  Matrix3 operator*(float s) const {
    Matrix3 r;
    r.SetMultiplyScalar(*this, s);
    return r;
  }
  Matrix3& operator*=(float s) { SetMultiplyScalar(*this, s); return *this; }
  Matrix3 operator+(const Matrix3& o) const { return Matrix3(_aside + o._aside, _up + o._up, _direction + o._direction); }
  Matrix3 operator-(const Matrix3& o) const { return Matrix3(_aside - o._aside, _up - o._up, _direction - o._direction); }
  Matrix3& operator+=(const Matrix3& o) { *this = *this + o; return *this; }
  Matrix3& operator-=(const Matrix3& o) { *this = *this - o; return *this; }

  bool operator==(const Matrix3& o) const { return _aside == o._aside && _up == o._up && _direction == o._direction; }
  bool operator!=(const Matrix3& o) const { return !(*this == o); }

  // Mean squared axis length: (sum of the squares of all nine elements) / 3.
  float Scale2() const { return (_aside.SquareSize() + _up.SquareSize() + _direction.SquareSize()) / 3.0f; }
  // Upper bound of the squared stretch of a vector: the largest squared axis length plus twice
  // the largest |dot product| of two different axes.
  float MaxScale2Bound() const {
    float mean;
    float bound;
    ScaleStatistics(mean, bound);
    return bound;
  }
  // Both measures at once (the mean is taken as sum * 0.33333334).
  void ScaleStatistics(float& meanScale2, float& maxScale2Bound) const {
    const float a2 = _aside.SquareSize(), u2 = _up.SquareSize(), d2 = _direction.SquareSize();
    meanScale2 = (a2 + u2 + d2) * 0.33333334f;
    const float maxLen = FloatMax(a2, FloatMax(u2, d2));
    const float au = std::fabs(_aside.DotProduct(_up));
    const float ad = std::fabs(_aside.DotProduct(_direction));
    const float ud = std::fabs(_up.DotProduct(_direction));
    maxScale2Bound = maxLen + 2.0f * FloatMax(au, FloatMax(ad, ud));
  }
  // Rescales the matrix to a mean axis length of s, keeping its rotation. A matrix whose scale
  // cannot be measured (infinite elements) becomes the diagonal (s, s, s); the zero matrix stays
  // zero.
  void SetScale(float s) {
    float k = 1.0f;
    const float s2 = Scale2();
    if (s2 > 0.0f) {
      const float r = InvSqrtFast(s2);
      if (r > 0.0f) {
        k = r;
      } else {
        SetDiagonal(s, s, s);
        return;
      }
    }
    SetMultiplyScalar(*this, k * s);
  }

  float Determinant() const { return _aside.DotProduct(_up.CrossProduct(_direction)); }

  // True when the axes are pairwise orthogonal within 0.001 (dot products scaled by one axis
  // length); then the three squared axis lengths go to squareSizes (x aside, y up, z direction).
  bool IsOrthogonal(Vector3& squareSizes) const {
    const float a2 = _aside.SquareSize();
    const float u2 = _up.SquareSize();
    if (a2 == 0.0f || u2 != u2) return false;
    const float ia = InvSqrtFast(a2);
    const float iu = InvSqrtFast(u2);
    if (!(std::fabs(_aside.DotProduct(_up)) * ia < 0.001f)) return false;
    if (!(std::fabs(_aside.DotProduct(_direction)) * ia < 0.001f)) return false;
    if (!(std::fabs(_up.DotProduct(_direction)) * iu < 0.001f)) return false;
    squareSizes = Vector3(a2, u2, _direction.SquareSize());
    return true;
  }

  // Inverse of a rotation.
  void SetTranspose(const Matrix3& m) { *this = Matrix3(m.Row(0), m.Row(1), m.Row(2)); }
  // Inverse of a matrix with mutually orthogonal rows (a rotation with scale): column i of the
  // result is row i of m divided by that row's squared length.
  void SetInvertScaled(const Matrix3& m) {
    Vector3 r0 = m.Row(0), r1 = m.Row(1), r2 = m.Row(2);
    r0 *= 1.0f / r0.SquareSize();
    r1 *= 1.0f / r1.SquareSize();
    r2 *= 1.0f / r2.SquareSize();
    *this = Matrix3(r0, r1, r2);
  }
  // The inverse transpose of such a matrix (for normals): row i of m divided by its squared
  // length, in place of row i.
  void SetInvertTransposeScaled(const Matrix3& m) {
    Vector3 r0 = m.Row(0), r1 = m.Row(1), r2 = m.Row(2);
    r0 *= 1.0f / r0.SquareSize();
    r1 *= 1.0f / r1.SquareSize();
    r2 *= 1.0f / r2.SquareSize();
    Matrix3 t(r0, r1, r2);
    SetTranspose(t);
  }
  // Any matrix: the scaled inverse when the rows are orthogonal (every off-diagonal row product
  // below 1e-6 of both diagonal ones), else Gauss-Jordan elimination with partial pivoting.
  // A singular matrix is inverted as far as its pivots allow: a column without a non-zero pivot
  // is skipped.
  void SetInvertGeneral(const Matrix3& m);

private:
  // h made orthogonal to the unit vector n, then normalised.
  static Vector3 Orthogonal(const Vector3& h, const Vector3& n) {
    return (h - n * n.DotProduct(h)).Normalized();
  }

  Vector3 _aside;
  Vector3 _up;
  Vector3 _direction;
};

inline void Vector3::SetInverseRotate(const Vector3& v, const Matrix3& m) {
  *this = Vector3(m.Aside().DotProduct(v), m.Up().DotProduct(v), m.Direction().DotProduct(v));
}

inline constexpr Matrix3 M3Identity(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1));
inline constexpr Matrix3 M3Zero{};
