#pragma once

// 4x3 single-precision transform: a Matrix3 orientation (aside, up, direction columns)
// followed by a Vector3 position, twelve floats in all. A point p is transformed as
// orientation * p + position; a direction only by the orientation.
//
// A plain value type (48 bytes, no heap, no virtuals). Every Set* operation is safe when an
// argument is the transform itself.

#include <cmath>

#include "core/math/matrix3.hpp"
#include "core/math/vector3.hpp"

class Matrix4P {
public:
  constexpr Matrix4P() = default;
  constexpr Matrix4P(const Matrix3& orientation, const Vector3& position)
      : _orientation(orientation), _position(position) {}

  const Matrix3& Orientation() const { return _orientation; }
  const Vector3& Position() const { return _position; }
  const Vector3& Aside() const { return _orientation.Aside(); }
  const Vector3& Up() const { return _orientation.Up(); }
  const Vector3& Direction() const { return _orientation.Direction(); }
  void SetOrientation(const Matrix3& m) { _orientation = m; }
  void SetPosition(const Vector3& p) { _position = p; }

  // Float i of the twelve (0..8 the orientation in column order, 9..11 the position).
  float Element(int i) const { return i < 9 ? _orientation.Get(i % 3, i / 3) : _position[i - 9]; }
  void SetElement(int i, float v) {
    if (i < 9) _orientation.Set(i % 3, i / 3, v);
    else _position[i - 9] = v;
  }

  void SetIdentity() { *this = Matrix4P(M3Identity, VZero); }
  void SetZero() { *this = Matrix4P(); }
  void SetTranslation(const Vector3& p) { *this = Matrix4P(M3Identity, p); }
  void SetRotationX(float a) { _orientation.SetRotationX(a); _position = VZero; }
  void SetRotationY(float a) { _orientation.SetRotationY(a); _position = VZero; }
  void SetRotationZ(float a) { _orientation.SetRotationZ(a); _position = VZero; }
  void SetDirectionAndUp(const Vector3& direction, const Vector3& up) {
    _orientation.SetDirectionAndUp(direction, up);
    _position = VZero;
  }

  // orientation * p + position.
  __attribute__((always_inline)) Vector3 TransformPoint(const Vector3& p) const { return _orientation * p + _position; }
  Vector3 operator*(const Vector3& p) const { return TransformPoint(p); }
  // orientation * v (no translation).
  Vector3 Rotate(const Vector3& v) const { return _orientation * v; }

  // This = a * b: b applied first.
  void SetMultiply(const Matrix4P& a, const Matrix4P& b) {
    Matrix3 o;
    o.SetMultiply(a._orientation, b._orientation);
    const Vector3 p = a._orientation * b._position + a._position;
    _orientation = o;
    _position = p;
  }
  Matrix4P operator*(const Matrix4P& b) const {
    Matrix4P r;
    r.SetMultiply(*this, b);
    return r;
  }

  // Rebuilds an orthonormal orientation from the current direction and up.
  void Orthogonalize() { _orientation.SetDirectionAndUp(_orientation.Direction(), _orientation.Up()); }

  // Inverses: the orientation is inverted as its Matrix3 routine says, then
  // position = -(inverse orientation * position).
  void SetInvertRotation(const Matrix4P& m) {
    Matrix3 o;
    o.SetTranspose(m._orientation);
    SetInverted(o, m._position);
  }
  void SetInvertScaled(const Matrix4P& m) {
    Matrix3 o;
    o.SetInvertScaled(m._orientation);
    SetInverted(o, m._position);
  }
  void SetInvertGeneral(const Matrix4P& m) {
    Matrix3 o;
    o.SetInvertGeneral(m._orientation);
    SetInverted(o, m._position);
  }

  // Element-wise on all twelve floats.
  void SetMultiplyScalar(const Matrix4P& m, float s) {
    *this = Matrix4P(m._orientation * s, m._position * s);
  }
  // This += m * s.
  void AddMultiplied(const Matrix4P& m, float s) {
    _orientation += m._orientation * s;
    _position += m._position * s;
  }
  Matrix4P operator+(const Matrix4P& o) const { return Matrix4P(_orientation + o._orientation, _position + o._position); }
  Matrix4P operator-(const Matrix4P& o) const { return Matrix4P(_orientation - o._orientation, _position - o._position); }
  Matrix4P& operator+=(const Matrix4P& o) { *this = *this + o; return *this; }

  bool operator==(const Matrix4P& o) const { return _orientation == o._orientation && _position == o._position; }
  bool operator!=(const Matrix4P& o) const { return !(*this == o); }

  // True when all twelve floats are finite (no report line).
  bool IsFinite() const {
    for (int i = 0; i < 12; ++i)
      if (!std::isfinite(static_cast<double>(Element(i)))) return false;
    return true;
  }

private:
  void SetInverted(const Matrix3& inverse, const Vector3& position) {
    _position = -(inverse * position);
    _orientation = inverse;
  }

  Matrix3 _orientation;
  Vector3 _position;
};

inline constexpr Matrix4P M4Identity(M3Identity, VZero);
inline constexpr Matrix4P M4Zero{};
