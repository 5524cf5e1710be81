#pragma once

// A placed frame: a Matrix4P transform with its uniform scale and a bound of how far its
// orientation can stretch a vector. Objects, visual states and the camera build on it.
//
// boundScale < 0 marks a frame known to be a rotation with one scale on all axes; then scale is
// simply the length of the direction axis. Otherwise scale is the square root of the mean
// squared axis length and boundScale the square root of Matrix3::MaxScale2Bound.

#include <cmath>

#include "core/math/matrix4p.hpp"

class FrameBase {
public:
  // Identity transform, scale 1, uniform.
  FrameBase() : _transform(M4Identity) {}
  // With uniform set, the transform is trusted to be a uniformly scaled rotation.
  FrameBase(const Matrix4P& transform, bool uniform) : _transform(transform) {
    if (uniform) {
      _scale = _transform.Direction().Size();
      _boundScale = -1.0f;
    } else {
      float mean2;
      float bound2;
      _transform.Orientation().ScaleStatistics(mean2, bound2);
      _scale = std::sqrt(mean2);
      _boundScale = std::sqrt(bound2);
    }
  }

  const Matrix4P& Transform() const { return _transform; }
  const Matrix3& Orientation() const { return _transform.Orientation(); }
  const Vector3& Position() const { return _transform.Position(); }
  float Scale() const { return _scale; }
  float BoundScale() const { return _boundScale; }
  bool IsUniform() const { return _boundScale < 0.0f; }

  // Rescales the orientation to the scale s, keeping its rotation; a non-uniform frame's bound
  // grows by the same factor (it stays unmeasured when the old scale was 0).
  void SetScale(float s) {
    if (!IsUniform() && _scale > 0.0f) _boundScale *= s / _scale;
    Matrix3 orientation = _transform.Orientation();
    orientation.SetScale(s);
    _transform.SetOrientation(orientation);
    _scale = s;
  }

protected:
  Matrix4P _transform;
  float _scale = 1.0f;
  float _boundScale = -1.0f;
};
