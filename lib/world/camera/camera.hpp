#pragma once

// Camera: the scene's view. Least form: its position and speed, which the world's lists read to
// decide which entities are near the viewer. The camera Parts grow it into the full camera with
// its projection and clipping.
//
// Main thread only.

#include "core/math/vector3.hpp"

class Camera {
public:
  const Vector3& Position() const { return position_; }
  void SetPosition(const Vector3& position) { position_ = position; }
  const Vector3& Speed() const { return speed_; }
  void SetSpeed(const Vector3& speed) { speed_ = speed; }

private:
  Vector3 position_{0.0f, 0.0f, 0.0f};
  Vector3 speed_{0.0f, 0.0f, 0.0f};
};
