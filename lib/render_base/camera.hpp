#pragma once

// Camera: the scene's view. A placed frame (aside, up and direction columns and a position) with
// a perspective projection, a near and a far clip distance and three auxiliary distances; from
// them UpdateProjection derives the projection matrices, the screen-area factors and the eight
// clip planes, which the visibility tests below read.
//
// Frame preparation places the scene's camera on the camera object every frame, sets the
// perspective and calls UpdateProjection; title effects and 3-D interface objects build cameras
// of their own. The planes are undefined until the first UpdateProjection.
//
// Clip flags name the planes by bit: 1 near, 2 far, 4 left, 8 right, 16 top, 32 bottom. Right is
// the side of the aside vector (+x in view space), top the side of the up vector. A plane's
// inside is the positive side (normal . p + d > 0).
//
// Main thread only.

#include <cstdint>

#include "core/math/frame_base.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/plane.hpp"
#include "core/math/vector3.hpp"

class Engine;

// The engine whose screen size a camera projects to when UpdateProjection is given none (the
// world installs its engine; without one the screen counts as 800 x 600).
void SetDefaultCameraEngine(Engine* engine);

enum CameraClipFlag : int {
  kClipNear = 1,
  kClipFar = 2,
  kClipLeft = 4,
  kClipRight = 8,
  kClipTop = 16,
  kClipBottom = 32,
  kClipAll = 0x3f,
};

// The projection a camera is given where nothing places it for a frame yet (an island was just
// loaded): near and far plane in metres and the field of view (the tangent factor of the
// engine's half-angles, 0.7 as every object's default view).
struct CameraDefaults {
  float nearPlane = 0.07f;
  float farPlane = 1250.0f;
  float fieldOfView = 0.7f;
};
extern CameraDefaults GCameraDefaults;

class Camera : public FrameBase {
public:
  Camera() = default;

  // ---- Placement
  // The world position and orientation of the view; the orientation is expected to be a
  // rotation (the planes take its columns as they are).
  void SetTransform(const Matrix4P& transform);
  void SetPosition(const Vector3& position);
  void SetOrientation(const Matrix3& orientation);
  // World to camera space (the general inverse of the transform).
  const Matrix4P& GetInvTransform() const { return invTransform_; }

  // The velocity of the object that carries the camera (metres per second) and one further
  // value of it, both written by frame preparation.
  const Vector3& Speed() const { return speed_; }
  void SetSpeed(const Vector3& speed) { speed_ = speed; }
  float ExtraValue() const { return extraValue_; }
  void SetExtraValue(float value) { extraValue_ = value; }

  // ---- Projection
  // Stores the values; cLeft is limited to at most 10, then to at least 0.01 (cTop is kept as
  // given). Call UpdateProjection next.
  void SetPerspective(float nearDist, float farDist, float cLeft, float cTop, float auxA, float auxB, float auxC);
  // Stores the distances (cLeft and cTop stay) and recomputes with the world's engine.
  void SetClipRange(float nearDist, float farDist, float auxA, float auxB, float auxC);
  // Recomputes the inverse tangents, the matrices, the planes and the area factors; with no
  // engine the world's engine gives the screen size (800 x 600 when there is none).
  void UpdateProjection(Engine* engine = nullptr);

  float Near() const { return near_; }
  // The near distance the view was set up with (SetPerspective); SetClipRange moves only Near().
  float PerspectiveNear() const { return perspectiveNear_; }
  float Far() const { return far_; }
  float Left() const { return cLeft_; }
  float Top() const { return cTop_; }
  float InvLeft() const { return invCLeft_; }
  float InvTop() const { return invCTop_; }
  float AuxA() const { return auxA_; }
  float AuxB() const { return auxB_; }
  float AuxC() const { return auxC_; }

  const Matrix4P& ScreenProjection() const { return screenProjection_; }
  const Matrix4P& Projection() const { return projection_; }
  const Matrix4P& InvFovScale() const { return invFovScale_; }
  const Matrix4P& FovScale() const { return fovScale_; }
  float AreaFactor() const { return areaFactor_; }
  float InvAreaFactor() const { return invAreaFactor_; }
  // World to normalised view space (x and y divided by cLeft and cTop).
  const Matrix4P& ScaledInvTransform() const { return scaledInvTransform_; }
  // The inverse of the orientation part of the scaled inverse transform (for directions).
  const Matrix3& ScaledInvOrientation() const { return scaledInvOrientation_; }
  // Normalised view space to world.
  const Matrix4P& ScaledTransform() const { return scaledTransform_; }

  const Plane& RightPlane() const { return rightPlane_; }
  const Plane& LeftPlane() const { return leftPlane_; }
  const Plane& BottomPlane() const { return bottomPlane_; }
  const Plane& TopPlane() const { return topPlane_; }
  const Plane& NearPlane() const { return nearPlane_; }
  const Plane& FarPlane() const { return farPlane_; }
  const Plane& AuxPlaneA() const { return auxPlaneA_; }
  const Plane& AuxPlaneB() const { return auxPlaneB_; }
  // The plane facing the camera at `distance` along the view: normal -direction.
  Plane FarPlaneAt(float distance) const;

  // ---- Visibility tests
  // The planes against which the sphere lies wholly outside (distance <= -radius); non-zero
  // means invisible. clipNeeded, when given, receives the planes the sphere is not wholly inside
  // of. The far plane is the caller's.
  int SphereClipFlags(const Vector3& centre, float radius, const Plane& farPlane, int* clipNeeded = nullptr) const;
  int SphereClipFlags(const Vector3& centre, float radius, float farDistance, int* clipNeeded = nullptr) const;
  // The planes a ray along the direction leaves through (normal . direction < 0).
  int DirectionClipFlags(const Vector3& direction, const Plane& farPlane) const;
  int DirectionClipFlags(const Vector3& direction, float farDistance) const;
  // True when the segment a-b, thickened by the radius, lies wholly outside the frustum.
  bool IsSegmentOutside(const Vector3& a, const Vector3& b, float radius, const Plane& farPlane) const;
  bool IsSegmentOutside(const Vector3& a, const Vector3& b, float radius, float farDistance) const;
  // The subset of `mask` of planes (the camera's own far plane for bit 2) against which the
  // whole axis-aligned box lies outside.
  int BoxOutsidePlanes(const Vector3& minimum, const Vector3& maximum, int mask) const;

  // The six planes with the camera's own far plane: the planes the sphere lies wholly outside
  // of (distance <= -radius); `crossed`, when given, receives the planes the sphere is not
  // wholly inside of (touches or crosses).
  int IsSphereClipped(const Vector3& centre, float radius, int* crossed = nullptr) const;
  // An object's frustum test: its bounding sphere first, then, for the planes of `mask` that
  // the sphere crosses, its box (`box`: lowest and highest corner in the space of
  // `boxTransform`, which may rotate and scale). True when the object lies wholly outside a
  // plane; `mask` keeps only the planes the object crosses (those it lies wholly inside of
  // leave it).
  bool ClipTest(const Vector3& centre, float radius, const Matrix4P& boxTransform, const Vector3* box,
                int& mask) const;
  // The box part of ClipTest: for each plane of `mask`, the box's centre distance against its
  // projected half size; returns the planes the box lies wholly outside of, and planes the box
  // lies wholly inside of leave `mask`.
  int BoxPlaneTest(const Matrix4P& boxTransform, const Vector3* box, int& mask) const;

private:
  void UpdateInverse();

  Matrix4P invTransform_ = M4Identity;
  Matrix4P screenProjection_ = M4Identity;
  Matrix4P projection_ = M4Identity;
  Matrix4P invFovScale_ = M4Identity;
  Matrix4P fovScale_ = M4Identity;
  float areaFactor_ = 1.0f;
  float invAreaFactor_ = 1.0f;
  Matrix4P scaledInvTransform_ = M4Identity;
  Matrix3 scaledInvOrientation_ = M3Identity;
  Matrix4P scaledTransform_ = M4Identity;
  float near_ = 1.0f;
  float perspectiveNear_ = 1.0f;
  float far_ = 100.0f;
  float cLeft_ = 1.0f;
  float cTop_ = 1.0f;
  float auxA_ = 1.0f;
  float auxB_ = 1.0f;
  float auxC_ = 1.0f;
  float invCTop_ = 1.0f;
  float invCLeft_ = 1.0f;
  Plane rightPlane_, leftPlane_, bottomPlane_, topPlane_;
  Plane nearPlane_, farPlane_;
  Plane auxPlaneA_, auxPlaneB_;
  Vector3 speed_{0.0f, 0.0f, 0.0f};
  float extraValue_ = 0.0f;
};
