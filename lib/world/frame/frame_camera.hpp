#pragma once

// FrameCamera: the placed and projected view that frame preparation builds each frame: the
// camera transform, the perspective (near, far, the field-of-view tangents cLeft and cTop, three
// auxiliary distances) and the frustum planes for the visibility tests. It hands position and
// speed on to the scene's camera, which the world's lists read.
//
// Main thread only.

#include <cstdint>

#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"

class Camera;
class Engine;

// Keeps a camera transform orthonormal: axes whose squared lengths all lie within 0.1 of 1 are
// kept, an axis shorter than that (squared length below 0.1) gives the identity orientation,
// anything else is rebuilt from the direction and up axes.
void OrthonormalizeCameraTransform(Matrix4P& transform);

class FrameCamera {
public:
  // Clip flag bits of the frustum planes.
  static constexpr int kClipNear = 1, kClipFar = 2, kClipLeft = 4, kClipRight = 8, kClipTop = 16, kClipBottom = 32;
  static constexpr int kClipAll = 63;

  const Matrix4P& Transform() const { return transform_; }
  void SetTransform(const Matrix4P& transform) { transform_ = transform; }
  const Vector3& Position() const { return transform_.Position(); }
  const Vector3& Direction() const { return transform_.Direction(); }

  // Stores the perspective; cLeft is limited to 0.01..10. UpdateProjection applies it.
  void SetPerspective(float nearDist, float farDist, float cLeft, float cTop, float auxA, float auxB, float auxC);
  // Rebuilds the frustum planes from the transform and the perspective.
  void UpdateProjection(Engine* engine);

  float Near() const { return near_; }
  float Far() const { return far_; }
  float Left() const { return cLeft_; }
  float Top() const { return cTop_; }
  float AuxA() const { return auxA_; }
  float AuxB() const { return auxB_; }
  float AuxC() const { return auxC_; }

  const Vector3& Speed() const { return speed_; }
  void SetSpeed(const Vector3& speed) { speed_ = speed; }
  float ExtraValue() const { return extra_; }
  void SetExtraValue(float value) { extra_ = value; }

  // The planes against which the sphere lies wholly outside (0 when it may be seen); clipping
  // receives the planes that cut the sphere.
  int SphereClipFlags(const Vector3& centre, float radius, int* clipping = nullptr) const;

  // Copies position and speed to the scene's camera.
  void Publish(Camera& camera) const;

private:
  struct Plane {
    Vector3 normal;
    float d = 0.0f;
    float Distance(const Vector3& p) const { return normal.DotProduct(p) + d; }
  };
  Plane MakePlane(const Vector3& normal, const Vector3& through) const {
    return Plane{normal, -normal.DotProduct(through)};
  }

  Matrix4P transform_ = M4Identity;
  float near_ = 1.0f;
  float far_ = 100.0f;
  float cLeft_ = 1.0f;
  float cTop_ = 1.0f;
  float auxA_ = 1.0f;
  float auxB_ = 1.0f;
  float auxC_ = 1.0f;
  Vector3 speed_{0.0f, 0.0f, 0.0f};
  float extra_ = 0.0f;
  // near, far, left, right, top, bottom
  Plane planes_[6];
};
